// The logged-on user's consent to an agent upgrade that restarts the machine
// by itself: the prompt, its snoozes and the latest upgrade time.
#pragma once

#include <windows.h>

// Asks the user (REBOOTUI.EXE in the user's session) until consent, a
// refusal or the latest upgrade time; consentGiven skips the asking.
// goAhead receives 1 when the upgrade may proceed, else 0. Returns true when
// it may proceed.
bool LaunchConsentPromt(BYTE* goAhead, BYTE consentGiven);
