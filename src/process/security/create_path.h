// Creating a folder together with every missing folder above it.
#pragma once

// Creates each missing folder along path (a trailing backslash is optional).
// True when the folder exists afterwards. A path that does not fit in a path
// buffer is refused.
bool CreatePath(const wchar_t* path);
