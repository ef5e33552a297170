// Reading a whole file that the program may still be writing: opened for
// reading only, sharing reading, writing and deletion, so the program's next
// write, rotation or clean-up is never held up by the report.
#pragma once

#include <windows.h>

#include <string>

// The bytes of path as they are now. False with the Win32 error in *error
// when the file cannot be opened or read (ERROR_FILE_NOT_FOUND or
// ERROR_PATH_NOT_FOUND when it is absent). lastWrite, when given, gets the
// file's last-write time.
bool ReadSharedFile(const std::wstring& path, std::string* bytes, DWORD* error,
                    FILETIME* lastWrite = nullptr);

// Whether a file (not a folder) of that name exists.
bool SharedFileExists(const std::wstring& path);

// Whether an error of ReadSharedFile means only that the file is not there.
bool IsAbsentFileError(DWORD error);

// Bytes of UTF-16LE text as wide characters: a leading byte-order mark is
// skipped, an odd last byte dropped (*oddByte says so when given).
std::wstring WideFromUtf16Le(const std::string& bytes, bool* oddByte = nullptr);

// programFolder with a backslash at its end (unless empty or already there).
std::wstring WithTrailingBackslash(const std::wstring& programFolder);
