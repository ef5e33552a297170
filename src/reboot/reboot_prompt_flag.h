// The prompt-shown flag of the reboot marker: the prompt for a failed
// uninstallation is shown once per marker.
#pragma once

// True when the marker's flag at offset 38 was already 1. Otherwise writes 1
// there (a 38-byte marker grows to 42 bytes) and returns false; also false
// when the marker cannot be opened.
bool IsRebootPromptAlreadyShown();
