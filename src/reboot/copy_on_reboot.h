// Replacing or deleting a file at the next boot: MoveFileExW with delayed
// action on the NT family, the "rename" section of "wininit.ini" in the
// Windows folder on the 9x family.
#pragma once

#include <windows.h>

// The size, in wide characters, in which the "rename" section is read and
// rebuilt.
constexpr DWORD kRenameSectionSize = 20000;

// Queues the replacement of target by source, or with a null target the
// deletion of source, for the next boot. True unless source is null or, on
// the 9x family, "wininit.ini" cannot be located or created or the deletion
// cannot be queued; a failed MoveFileExW is logged only.
bool CopyOnReboot(LPCWSTR source, LPCWSTR target);

// 9x family: puts the line "NUL=<path>" first in the "rename" section, the
// older lines behind it; whole old lines are dropped from the end when the
// section would not fit kRenameSectionSize characters. Does nothing (true)
// on the NT family. False when the line was not queued.
bool DeleteFileOnReboot_9X(LPCWSTR path);
