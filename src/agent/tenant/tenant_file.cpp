/*
 * Reads the enciphered tenant file and replaces it. ReadTenantClientInfo reads at most
 * kTenantTextSize bytes and hands them to DecryptTenantText. ReplaceTenantFile writes the text
 * whole to "<path>.new", saves the file's DACL and attributes, swaps the files with ReplaceFileW
 * and reapplies what it saved. If the swap fails and the original is gone, it moves the new file
 * in; otherwise it falls back to OverwriteInPlace, which keeps the old bytes to put back.
 */
#include "agent/tenant/tenant_file.h"

#include <cstring>
#include <vector>

#include "agent/tenant/tenant_text.h"
#include "platform/scoped_types.h"
#include "run/log/log.h"

namespace {

const char kLogFunction[] = "ReplaceTenantFile";

const wchar_t kNewFileSuffix[] = L".new";

bool WriteWholeFile(const std::wstring& path, const std::string& text) {
  // CREATE_ALWAYS truncates a ".new" left by an earlier run. Readers are allowed, other writers
  // are not.
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"CreateFile failed for (%s) - errorcode(%lu).",
                path.c_str(), ::GetLastError());
    return false;
  }
  DWORD written = 0;
  // A short write fails too, since a partly written file must never replace the original.
  if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"WriteFile failed for (%s), %lu of %lu bytes - errorcode(%lu).", path.c_str(),
                written, static_cast<DWORD>(text.size()), ::GetLastError());
    return false;
  }
  // The flush puts the whole text on disk before ReplaceFile moves it into the file's place.
  if (!::FlushFileBuffers(file.get())) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"FlushFileBuffers failed for (%s) - errorcode(%lu).", path.c_str(),
                ::GetLastError());
    return false;
  }
  return true;
}

// The access list and attributes of a file, to be given to the file that
// takes its place.
struct FileKeeping {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  std::vector<BYTE> security;  // a self-relative descriptor with the DACL
};

FileKeeping KeepFileSecurityAndAttributes(const wchar_t* path) {
  FileKeeping kept;
  kept.attributes = ::GetFileAttributesW(path);
  DWORD needed = 0;
  ::GetFileSecurityW(path, DACL_SECURITY_INFORMATION, nullptr, 0, &needed);
  if (needed != 0) {
    kept.security.resize(needed);
    if (!::GetFileSecurityW(path, DACL_SECURITY_INFORMATION, kept.security.data(), needed,
                            &needed)) {
      VEXA_LOG_AS(kLogFunction, LOG_LEVEL_WARN,
                  L"GetFileSecurity failed for (%s) - errorcode(%lu).", path, ::GetLastError());
      // A DACL that cannot be read is dropped rather than applied half-filled.
      kept.security.clear();
    }
  }
  return kept;
}

void RestoreFileSecurityAndAttributes(const wchar_t* path, const FileKeeping& kept) {
  if (!kept.security.empty() && !::SetFileSecurityW(path, DACL_SECURITY_INFORMATION,
                                                    const_cast<BYTE*>(kept.security.data()))) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_WARN, L"SetFileSecurity failed for (%s) - errorcode(%lu).",
                path, ::GetLastError());
  }
  // Attributes that could not be read, or that already match, are left alone.
  if (kept.attributes != INVALID_FILE_ATTRIBUTES && ::GetFileAttributesW(path) != kept.attributes &&
      !::SetFileAttributesW(path, kept.attributes)) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_WARN,
                L"SetFileAttributes failed for (%s) - errorcode(%lu).", path, ::GetLastError());
  }
}

// Writes text over the content of the existing file at path, with other
// writers denied; puts the old content back when the write fails.
bool OverwriteInPlace(const wchar_t* path, const std::string& text) {
  ScopedHandle file(::CreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR, L"CreateFile failed for (%s) - errorcode(%lu).",
                path, ::GetLastError());
    return false;
  }
  // The old content, so that a failed write can be undone: the file holds at
  // most kTenantTextSize bytes; a larger one is not overwritten.
  std::vector<char> old(kTenantTextSize + 1, '\0');
  DWORD oldSize = 0;
  if (!::ReadFile(file.get(), old.data(), kTenantTextSize + 1, &oldSize, nullptr) ||
      oldSize > kTenantTextSize) {
    VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
                L"ReadFile failed for (%s), %lu bytes - errorcode(%lu).", path, oldSize,
                ::GetLastError());
    return false;
  }
  // Seeks to the start, writes, truncates with SetEndOfFile so a shorter text leaves no tail of
  // old content, then flushes. Any failing step makes the result false.
  auto writeContent = [&file](const char* data, DWORD size) {
    DWORD written = 0;
    return ::SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) == 0 &&
           ::WriteFile(file.get(), data, size, &written, nullptr) && written == size &&
           ::SetEndOfFile(file.get()) && ::FlushFileBuffers(file.get());
  };
  if (writeContent(text.data(), static_cast<DWORD>(text.size()))) return true;
  // The error is taken before the restore attempt, whose own calls would overwrite the last error.
  const DWORD error = ::GetLastError();
  const bool restored = writeContent(old.data(), oldSize);
  VEXA_LOG_AS(kLogFunction, LOG_LEVEL_ERROR,
              L"WriteFile failed for (%s) - errorcode(%lu); old content %S.", path, error,
              restored ? "put back" : "could not be put back");
  return false;
}

}  // namespace

bool ReadTenantClientInfo(const wchar_t* path, char* json, DWORD size) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // Size 0 is refused because json[0] is cleared right after, so a failure before deciphering
  // leaves json empty.
  if (path == nullptr || path[0] == L'\0' || json == nullptr || size == 0) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  json[0] = '\0';
  // Write sharing lets the file be read while another handle, such as the running agent's, has it
  // open for writing.
  ScopedHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    LOG_ERROR(L"CreateFile failed for (%s) - errorcode(%lu).", path, ::GetLastError());
    return false;
  }
  // One byte more than the file may hold, to tell a larger file apart.
  std::vector<char> stored(kTenantTextSize + 1, '\0');
  DWORD read = 0;
  if (!::ReadFile(file.get(), stored.data(), kTenantTextSize + 1, &read, nullptr)) {
    LOG_ERROR(L"ReadFile failed for (%s) - errorcode(%lu).", path, ::GetLastError());
    return false;
  }
  // The handle is closed before deciphering, so it is held no longer than the read.
  file.reset();
  // Example: with kTenantTextSize at N, a file of N + 1 bytes or more reads N + 1 bytes and fails.
  // An empty file fails too.
  if (read == 0 || read > kTenantTextSize) {
    LOG_ERROR(L"(%s) holds %S bytes: the file must hold 1 to %lu.", path,
              read == 0 ? "no" : "too many", kTenantTextSize);
    return false;
  }
  const bool ok = DecryptTenantText(stored.data(), read, json, size);
  if (!ok) LOG_ERROR(L"DecryptTenantText failed for (%s).", path);
  return ok;
}

bool ReplaceTenantFile(const wchar_t* path, const std::string& text) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (path == nullptr || path[0] == L'\0') {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  // Example: "C:\data\clagnt.dat" gets its new text in "C:\data\clagnt.dat.new", in the same
  // folder as the file it replaces.
  const std::wstring newPath = std::wstring(path) + kNewFileSuffix;
  if (!WriteWholeFile(newPath, text)) {
    ::DeleteFileW(newPath.c_str());
    return false;
  }
  // Taken before and set again after the replacement: Windows' ReplaceFile
  // keeps them itself, an emulation may not.
  const FileKeeping kept = KeepFileSecurityAndAttributes(path);
  // No backup file is requested. REPLACEFILE_WRITE_THROUGH asks for the swap to reach the disk
  // before the call returns.
  if (::ReplaceFileW(path, newPath.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr)) {
    RestoreFileSecurityAndAttributes(path, kept);
    return true;
  }
  const DWORD replaceError = ::GetLastError();
  // Without a backup name a failed replacement may leave the new file alone
  // under its name: it is complete, so it takes the file's place.
  if (::GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    LOG_ERROR(L"ReplaceFile failed for (%s) and removed it - errorcode(%lu).", path, replaceError);
    if (!::MoveFileExW(newPath.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      LOG_ERROR(L"MoveFileEx failed from (%s) to (%s) - errorcode(%lu).", newPath.c_str(), path,
                ::GetLastError());
      return false;
    }
    return true;
  }
  LOG_WARN(L"ReplaceFile failed for (%s) - errorcode(%lu): writing it in place.", path,
           replaceError);
  // The file is still there, so its content is rewritten in place. The ".new" copy is deleted
  // whether or not that works.
  const bool written = OverwriteInPlace(path, text);
  ::DeleteFileW(newPath.c_str());
  return written;
}
