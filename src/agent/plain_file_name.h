// File names that a server's manifest hands the program to join to its own
// folder.
#pragma once

// True when name can be joined to a folder without leaving it: not empty,
// not "." or "..", and free of path separators and drive colons.
bool IsPlainFileName(const wchar_t* name);
