// The logged-on user's consent to an agent upgrade that restarts the machine
// by itself: the prompt, its snoozes and the latest upgrade time.
#pragma once

#include <windows.h>

// Asks the user (REBOOTUI.EXE in the user's session) until consent, a
// refusal or the latest upgrade time; consentGiven skips the asking.
// goAhead receives 1 when the upgrade may proceed, else 0. Returns true when
// it may proceed.
//
// A snooze longer than the time left before the latest upgrade time is cut
// to exactly that time. The current time counts to the nearest minute, so
// after such a wait the deadline may still lie ahead (the prompt is then
// shown again); as soon as a reading after a wait has reached it, the asking
// ends and the upgrade goes ahead with PROGRESSBAR.EXE shown, unless the
// Windows Installer is busy.
bool LaunchConsentPromt(BYTE* goAhead, BYTE consentGiven);
