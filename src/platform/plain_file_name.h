// File names that a server's manifest hands the program to join to one of
// its folders and to a URL.
#pragma once

// True for a bare file name: not empty, not "." or "..", without a folder
// separator, drive colon, control character or other character a file name
// cannot hold, and not a device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// COM1 to COM9, LPT1 to LPT9, the superscript digits one to three included,
// with or without an extension), which opens the device in any folder.
// Anything that could lead out of the folder, change the URL or open a
// device is refused.
bool IsPlainFileName(const wchar_t* name);
