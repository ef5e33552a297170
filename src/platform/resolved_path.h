// Whether an open file or folder is the entry its path names, and not what a
// link under that name leads to. A junction or symbolic link shows the
// reparse attribute on Windows; this test also catches a link that a system
// shows without it (Wine shows a Unix symbolic link as its target), by
// comparing resolved paths.
#pragma once

#include <windows.h>

// True when the resolved path of object (GetFinalPathNameByHandleW) is the
// resolved path of path's folder followed by path's last name (no case);
// false when they differ or either cannot be read.
bool IsTheNamedEntry(HANDLE object, const wchar_t* path);
