// The snooze times the consent prompt may ask for: whole minutes, listed
// comma-separated in "snoozetimes" of section
// "ADMIN_CONSOLE_CLIENT_AGENT_ADV_SECTION" in config\vexaadv.ini.
#pragma once

#include <windows.h>

#include <string>

// The list used when the setting is missing or empty.
extern const wchar_t kDefaultSnoozeTimes[];

// The longest snooze that one wait in milliseconds can hold.
constexpr DWORD kMaxSnoozeMinutes = 0xFFFFFFFFUL / 60000;

// Reads the "snoozetimes" text into *snoozeTimes (at most 1039
// characters). Fails, with the text empty, when the program folder is
// unknown or the value is missing or empty.
bool GetClientSnoozeTimers(std::wstring* snoozeTimes);

// True when minutes is in snoozeTimes, a comma-separated list. A piece
// counts only when it is a decimal number from 1 to kMaxSnoozeMinutes
// (blanks around it allowed): anything else, or 0, is no snooze time.
bool IsListedSnoozeTime(const std::wstring& snoozeTimes, DWORD minutes);

// True when minutes is one of the configured snooze times (the default list
// when none is configured).
bool VerifySnoozeTime(DWORD minutes);
