// Removing a folder with everything in it, never through a link. Whatever is
// a reparse point (a junction, a symbolic link, a mount point) is removed as
// the link itself and never entered, so a link planted in a folder the
// program removes as SYSTEM cannot lead the removal into another folder.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

// Removes folder (a trailing backslash is optional) and all it holds: files
// (read-only ones too), subfolders one by one, and links as links. A folder
// that is itself a link is only unlinked. True when the folder is gone
// afterwards (also when it was not there); otherwise *error gets the Win32
// error of the first step that failed. Every failure is logged.
bool RemoveFolderTree(const wchar_t* folder, DWORD* error);

// Reads a path's attributes as GetFileAttributesW does, without following a
// final link.
using FileAttributesFn = DWORD (*)(const wchar_t* path);

// Test seam: while the object lives, RemoveFolderTree reads the attributes of
// each entry through read instead of GetFileAttributesW (null: the real
// call), so that a test can show an ordinary folder as a junction; Wine makes
// no junctions. The previous reader comes back when the object goes.
class ScopedFileAttributesForTest : ScopedOverride<FileAttributesFn> {
 public:
  explicit ScopedFileAttributesForTest(FileAttributesFn read);
};
