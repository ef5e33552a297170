// Where a download is written before it is complete: a work file named after
// the URL and the local path, in the work folder set by Setupdatepath, or
// beside the local path when no work folder was set (no resume then).
#pragma once

#include <windows.h>

struct WorkFiles {
  wchar_t data[MAX_PATH];    // the bytes received so far
  wchar_t resume[MAX_PATH];  // the validator the server gave for them
  bool resumable;            // kept across calls (only in the work folder)
};

// Sets the work folder; null or empty clears it. A folder whose path leaves
// no room for the work file names is refused (and the folder cleared).
bool SetWorkFolder(const wchar_t* folder);

// Fills files for one download; false when the paths do not fit.
bool BuildWorkFiles(const wchar_t* url, const wchar_t* localPath, WorkFiles* files);

// Deletes both work files of one download.
void DeleteWorkFiles(const WorkFiles& files);

// Deletes every work file of the library in the work folder.
bool DiscardAllWorkFiles();
