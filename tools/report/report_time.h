// The times of the report: log times (milliseconds since 1601-01-01, local
// time as the log holds it) written out and read from the command line.
#pragma once

#include <string>

// "2026-12-13 17:52:33.513" (withDate) or "17:52:33.513".
std::wstring LogTimeText(long long timeMs, bool withDate);

// "2026-12-13T17:52:33.513", for JSON.
std::string LogTimeIso(long long timeMs);

// A duration in words for people: "850 ms", "4.2 s", "3 min 05 s", "1 h 02 min".
std::wstring DurationText(long long milliseconds);

// Reads "YYYY-MM-DD HH:MM" or "YYYY-MM-DD HH:MM:SS" (also with a "T"
// between date and time). *precisionMs is 60000 or 1000: the span the text
// names. False when the text is no such time.
bool ParseRunTime(const std::wstring& text, long long* timeMs, long long* precisionMs);
