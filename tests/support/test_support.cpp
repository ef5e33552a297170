/*
 * Implements the file, text and security helpers shared by the unit tests. TempFolder gives each
 * test a fresh folder under the program folder's "tmp", named from the process id and a
 * per-process counter, and removes it with RemoveTree when it goes. WriteBytes, WriteText and
 * ReadBytes move whole files as bytes. Narrow and Widen convert between UTF-16 and UTF-8.
 * AllowedEntries renders a DACL as text for comparison.
 */
#include "support/test_support.h"

#include <sddl.h>

#include <cstdio>

#include "platform/module_path.h"

namespace testing_support {

std::wstring ProgramFolder() {
  wchar_t folder[MAX_PATH] = {};
  GetModuleFolder(folder, MAX_PATH);
  return folder;
}

TempFolder::TempFolder() {
  // With the process id the counter keeps names apart, e.g. the second folder of process 4200 is
  // "t4200_2\".
  static unsigned counter = 0;
  wchar_t name[64];
  _snwprintf(name, 64, L"t%lu_%u\\", ::GetCurrentProcessId(), ++counter);
  // _snwprintf leaves no terminator when the text fills the buffer.
  name[63] = L'\0';
  path_ = ProgramFolder() + L"tmp\\";
  ::CreateDirectoryW(path_.c_str(), nullptr);
  path_ += name;
  // Clears a folder of the same name left by an earlier run.
  RemoveTree(path_);
  ::CreateDirectoryW(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
  RemoveTree(path_);
  // The shared parent goes with the last folder in it.
  ::RemoveDirectoryW((ProgramFolder() + L"tmp").c_str());
}

bool WriteBytes(const std::wstring& path, const std::vector<unsigned char>& bytes) {
  FILE* file = _wfopen(path.c_str(), L"wb");
  if (file == nullptr) return false;
  // An empty vector skips fwrite and leaves an empty file.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose is checked because buffered writes can fail only when flushed.
  return std::fclose(file) == 0 && ok;
}

bool WriteText(const std::wstring& path, const std::string& text) {
  return WriteBytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

std::vector<unsigned char> ReadBytes(const std::wstring& path) {
  std::vector<unsigned char> bytes;
  FILE* file = _wfopen(path.c_str(), L"rb");
  // A missing file gives an empty vector, the same as an empty file.
  if (file == nullptr) return bytes;
  unsigned char block[4096];
  size_t count = 0;
  while ((count = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.insert(bytes.end(), block, block + count);
  }
  std::fclose(file);
  return bytes;
}

bool FileExists(const std::wstring& path) {
  return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void RemoveTree(const std::wstring& path) {
  std::wstring folder = path;
  // Both "a\b\" and "a\b" give the pattern "a\b\*".
  if (!folder.empty() && folder.back() == L'\\') folder.pop_back();
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring child = folder + L"\\" + name;
      if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        RemoveTree(child);
      } else {
        ::SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileW(child.c_str());
      }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
  }
  ::RemoveDirectoryW(folder.c_str());
}

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return std::string();
  // The first call, with no buffer, returns the byte count. The second fills the string. Empty
  // text returns early because a zero length makes the call fail.
  int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                    nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], bytes,
                        nullptr, nullptr);
  return out;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return std::wstring();
  int chars =
      ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(chars), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], chars);
  return out;
}

std::vector<std::wstring> AllowedEntries(PSECURITY_DESCRIPTOR descriptor) {
  std::vector<std::wstring> entries;
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (descriptor == nullptr ||
      !::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) || dacl == nullptr) {
    return entries;
  }
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!::GetAce(dacl, index, &entry)) break;
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
    // Other ACE types become "other", so positions still match the DACL.
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) {
      entries.push_back(L"other");
      continue;
    }
    ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    wchar_t* sid = nullptr;
    // A SID that cannot be converted shows as "?".
    std::wstring text = ::ConvertSidToStringSidW(&allowed->SidStart, &sid) ? sid : L"?";
    if (sid != nullptr) ::LocalFree(sid);
    wchar_t mask[16] = {};
    // Entries read "<SID>:0x" plus eight capital hex digits, e.g. "S-1-5-18:0x001F01FF".
    _snwprintf(mask, 15, L"0x%08lX", allowed->Mask);
    entries.push_back(text + L":" + mask);
  }
  return entries;
}

}  // namespace testing_support
