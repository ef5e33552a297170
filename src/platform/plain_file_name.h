// File names that a server's manifest hands the program to join to one of
// its folders and to a URL.
#pragma once

// True for a bare file name: not empty, not "." or "..", and without a
// folder separator, drive colon, control character or other character a
// file name cannot hold. Anything that could lead out of the folder or
// change the URL is refused.
bool IsPlainFileName(const wchar_t* name);
