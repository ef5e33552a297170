// Bounded copies into the fixed path buffers the program passes around.
// Each refuses (and leaves an empty string) rather than cutting a path.
#pragma once

#include <cstddef>

// Copies source into buffer of capacity characters (terminator included).
bool CopyWide(wchar_t* buffer, size_t capacity, const wchar_t* source);
// Appends source to the text in buffer.
bool AppendWide(wchar_t* buffer, size_t capacity, const wchar_t* source);
// Appends a backslash unless the text is empty or already ends with one.
bool AppendBackslash(wchar_t* buffer, size_t capacity);
bool EndsWithBackslash(const wchar_t* text);
// A path from a drive root ("C:\...") or a UNC share ("\\server\..."):
// never resolved against the current or the Windows folder.
bool IsFullPath(const wchar_t* path);
