// The installation result file "INSTSTS.JSON" that the setup file leaves in
// the client agent folder: where it is, and whether this run wrote it.
#pragma once

#include <windows.h>

// Capacity, in characters, of the result file path.
constexpr size_t kResultFilePathSize = 512;

// The client agent folder + "INSTSTS.JSON"; without a registered agent folder
// the parent of the system folder (the Windows folder) + "INSTSTS.JSON".
// False with *error 554 when neither folder is known or the path does not fit.
bool LocateInstallationResultFile(wchar_t* path, DWORD* error);

// What the result file looked like before the setup file was started.
struct ResultFileState {
  wchar_t path[kResultFilePathSize];  // empty when the file could not be located
  bool known;                         // false: the file could not be examined
  bool present;
  FILETIME lastWrite;
  ULARGE_INTEGER size;
  FILETIME noted;  // when the state was taken
};

// Notes the state of the result file just before the setup file starts.
void NoteResultFileState(ResultFileState* state);

// True when the open result file at path was written after the state was
// noted: it was absent then, or its last-write time or size changed. When the
// file was not examined then (or lay elsewhere), only a last-write time from
// after the note counts. A rewrite that leaves time (within the file system's
// resolution) and size alone counts as not written: that fails safe.
bool IsResultFileWrittenSince(const ResultFileState& before, const wchar_t* path, HANDLE file);
