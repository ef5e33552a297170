// Files and folders by path: whether they exist, and paths joined in the
// program's fixed buffers. A joined path that does not fit is refused, never
// cut: a shortened path would name another file.
#pragma once

#include <cstddef>

// Something (file or folder) exists at path.
bool PathExists(const wchar_t* path);
// A file, not a folder, exists at path.
bool FileExists(const wchar_t* path);
// A folder exists at path (with or without a final backslash).
bool FolderExists(const wchar_t* path);

// out = folder, a backslash unless folder is empty or already ends with one,
// then name (which may itself hold subfolders, "build\vexadef.ini"). out
// holds capacity characters with the terminator and may be folder itself
// (name must not lie in out).
// False, with out empty, when an argument is missing or the result does not fit.
bool JoinPath(wchar_t* out, size_t capacity, const wchar_t* folder, const wchar_t* name);
