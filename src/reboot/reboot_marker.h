// The reboot marker "InstRes.LST" in the program folder: the text
// "Reboot Required." with its terminator (34 bytes), the installation result
// that asked for the restart (4 bytes) and, once the prompt for a failed
// uninstallation was shown, a 4-byte flag.
#pragma once

#include <windows.h>

extern const wchar_t kRebootMarkerName[];    // "InstRes.LST"
extern const wchar_t kRebootRequiredText[];  // "Reboot Required."

constexpr long kRebootTextBytes = 34;  // 17 wide characters
constexpr long kRebootCodeOffset = 34;
constexpr long kPromptShownOffset = 38;
constexpr long kRebootMarkerSize = 38;  // text and code, as written

// Program folder (short form) + "InstRes.LST"; path holds MAX_PATH characters.
// False when the program folder cannot be determined or the path does not fit.
bool GetRebootMarkerPath(LPWSTR path);

// Reads the text and the installation result from the marker at markerPath.
// False (no restart required) when the marker is missing, shorter than
// kRebootMarkerSize bytes or holds another text (compared without regard to
// case, up to its first terminator).
bool ReadRebootMarker(LPCWSTR markerPath, int* installationResult);

// "\??\" + marker path, the form the pending file-rename list holds.
constexpr size_t kPendingEntryNameSize = MAX_PATH + 4;
bool BuildPendingRenameEntryName(LPCWSTR markerPath, LPWSTR entryName, size_t capacity);
