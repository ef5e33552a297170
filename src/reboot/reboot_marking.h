// Marking the computer for a restart after an installation that needs one.
#pragma once

// Writes the reboot marker with installationResult, queues its deletion for
// the next boot, and then either restarts the computer (an automatic major
// upgrade the user already consented to, result 126: about five minutes
// later, after the progress window was told and the auto-upgrade state set
// to 3) or shows the restart message. False, with the progress window told
// of the failure, when the marker cannot be written or its deletion queued.
bool PutRebootRequired(int installationResult);

// The pause before the automatic restart.
constexpr unsigned long kAutoRestartDelayMs = 300000;
