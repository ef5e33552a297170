// Libraries the program loads at run time. The program runs as SYSTEM from a
// folder that others may reach, so no library is ever looked for along a
// search path: each is named by its full path, code libraries find their own
// dependencies only in their folder and the system folder, and a library
// that the program only reads texts from is mapped as data, so that none of
// its code runs.
#pragma once

#include <windows.h>

#include "platform/scoped_override.h"

// The Windows calls behind this room; tests put recorders in through
// ScopedLibraryLoadApiForTest to see what the program asks Windows for.
struct LibraryLoadApi {
  HMODULE(WINAPI* loadLibraryEx)(LPCWSTR path, HANDLE file, DWORD flags);
  // Null where Windows lacks it (Windows Vista and 7 without update
  // KB2533623); the LOAD_LIBRARY_SEARCH_* flags come with it.
  BOOL(WINAPI* setDefaultDllDirectories)(DWORD directoryFlags);
  BOOL(WINAPI* setDllDirectory)(LPCWSTR path);
};

// Where Windows may look for the program's libraries for the rest of the
// run: the system folder and the program folder (SetDefaultDllDirectories,
// where Windows has it), and never the current folder (SetDllDirectoryW
// with an empty text) or the PATH. Called first thing at start. False when
// a call that exists failed, with its Win32 error in *error; a missing
// SetDefaultDllDirectories is no failure. Logs nothing: the log is not open
// yet.
bool RestrictLibrarySearch(DWORD* error);

// True for a drive path ("C:\...") or a UNC path ("\\server\share\..."):
// the only paths the loaders below take.
bool IsFullLibraryPath(const wchar_t* path);

// Loads the code library at path, a full path, with its dependencies looked
// for in its own folder and the system folder. Null with ERROR_BAD_PATHNAME
// for an empty or relative path, else null with the loader's error.
HMODULE LoadLibraryByFullPath(const wchar_t* path);

// Maps the library at path (a full path) as a data file and image resource:
// its resources can be read (LoadStringW, FindResourceW), nothing of it runs
// and none of its dependencies is loaded. Errors as LoadLibraryByFullPath.
HMODULE LoadLibraryAsResources(const wchar_t* path);

// The flags each loader passes to LoadLibraryExW.
constexpr DWORD kResourceLibraryLoadFlags =
    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE;
constexpr DWORD kCodeLibraryLoadFlags =
    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32;
// Where the search flags are missing: the library's own folder first; the
// current folder is left out by SetDllDirectoryW(L"").
constexpr DWORD kCodeLibraryLoadFlagsWithoutSearchFlags = LOAD_WITH_ALTERED_SEARCH_PATH;
constexpr DWORD kDefaultLibraryDirectories =
    LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_APPLICATION_DIR;

class ScopedLibraryLoadApiForTest : public ScopedOverride<const LibraryLoadApi*> {
 public:
  explicit ScopedLibraryLoadApiForTest(const LibraryLoadApi* api);
};
