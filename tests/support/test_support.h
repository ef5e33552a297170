// Helpers shared by the unit tests.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

// The folder of the running test program, ending in a backslash. Every test
// program runs from a fresh copy of the program folder.
std::wstring ProgramFolder();

// A fresh empty folder under the program folder, removed with its contents
// when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  // Path ending in a backslash.
  const std::wstring& path() const { return path_; }
  std::wstring File(const wchar_t* name) const { return path_ + name; }

 private:
  std::wstring path_;
};

bool WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes);
bool WriteText(const std::wstring& path, const std::string& text);
std::vector<unsigned char> ReadBytes(const std::wstring& path);
bool FileExists(const std::wstring& path);
void RemoveTree(const std::wstring& path);

std::string Narrow(const std::wstring& text);  // UTF-8
std::wstring Widen(const std::string& text);   // from UTF-8

// The allow entries of a descriptor's DACL in their order, each as
// "<SID>:0x<mask>" ("S-1-5-18:0x001F0003"); any other kind of entry as
// "other". Empty for no DACL.
std::vector<std::wstring> AllowedEntries(PSECURITY_DESCRIPTOR descriptor);

}  // namespace testing_support
