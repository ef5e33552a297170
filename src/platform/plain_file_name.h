// File names that a server's manifest hands the program to join to one of
// its folders and to a URL.
#pragma once

// True for a bare file name: not empty, not "." or "..", without a folder
// separator, drive colon, control character or other character a file name
// cannot hold, not ending in a dot or a blank (Windows drops them, so
// "crypt32.dll." opens "crypt32.dll"), and not a device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$,
// COM1 to COM9, LPT1 to LPT9, the superscript digits one to three included,
// with or without an extension), which opens the device in any folder.
// Anything that could lead out of the folder, change the URL or open a
// device is refused.
bool IsPlainFileName(const wchar_t* name);

// True for a name that must never be written, started or deleted on a
// server's word, in any case: the files that the suite and the program keep
// in the program folder, the agent's folders and build\ (the program, the
// suite's programs and libraries, the system libraries the program imports
// and would find in its own folder first, the tenant file, scanchk.dat, the
// INI and result files, the log and its folder, the build manifests), and any
// short-name alias: an 8.3 name with a tilde in its base ("VEXAMI~1.DLL" on
// Windows, "VEXA~Q1X.DLL" under Wine). An alias is refused whatever file it
// would reach, so no look-up in the folder is needed and a file that comes
// later cannot be reached through one either.
bool IsSuiteFileName(const wchar_t* name);

// True for the name of a file that a manifest hands the program to store in
// one of its folders and start: a plain file name ending in ".exe" that is no
// suite file name.
bool IsManifestProgramName(const wchar_t* name);
