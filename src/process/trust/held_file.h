// A program file held open from its checks until it has started: opened for
// reading and shared for reading only, so that while it is held no one else
// can write it, rename it, delete it or replace it. What was checked through
// the handle is what a process started from the path runs.
#pragma once

#include <windows.h>

#include <string>

#include "platform/scoped_types.h"

class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(HeldFile&&) = default;
  HeldFile& operator=(HeldFile&&) = default;

  // Opens path (an existing file, no folder) and holds it. On failure
  // nothing is held and *error holds the Win32 error. Logs a failure.
  bool Open(const wchar_t* path, DWORD* error);

  // Lets the file go (also when the object goes).
  void Release();

  bool held() const { return file_.valid(); }
  HANDLE handle() const { return file_.get(); }
  const std::wstring& path() const { return path_; }

 private:
  ScopedHandle file_;
  std::wstring path_;
};
