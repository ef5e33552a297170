// What the downloads ask of the disk before a file is fetched. Sizes are 64
// bits wide: twice a file length above 2 GiB does not fit in 32 bits, and a
// wrapped figure would let a download start on a disk that is too small.
#pragma once

#include <windows.h>

#include <cstddef>

// Twice the file length, for callers that keep a copy beside the download.
ULONGLONG RequiredFreeSpace(ULONGLONG fileLength);

// Twice what is still missing of a file of which existingLength bytes are
// already on disk (negative when the file on disk is longer); logged only.
LONGLONG RemainingFreeSpaceEstimate(ULONGLONG fileLength, ULONGLONG existingLength);

// The drive root of folder: the text up to and including its first
// backslash ("C:\" for "C:\Program Files\..."), as an ANSI string of at most
// rootSize bytes with its terminator. Fails when there is no backslash or
// the result does not fit.
bool GetDriveRootAnsi(const wchar_t* folder, char* root, size_t rootSize);
