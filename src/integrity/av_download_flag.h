// The agent's flag that marks the protection-product build as downloaded.
#pragma once

// Clears the flag when it is set; called when a downloaded build is
// rejected or the server publishes a different build. A flag that cannot be
// read counts as clear, and a clear flag is left alone.
void CheckAndTurnOFFAVDownlodedFlag();
