/*
 * Reads the stored tenant configuration from disk and replaces it. Reading takes the whole file in
 * one ReadFile call, bounds its size and hands the bytes to DecryptTenantText. Replacing writes
 * the new text to a sibling ".new" file, flushes it and moves it over the original, deleting the
 * sibling on any failure.
 */
#include "agent/tenant_file.h"

#include <cstring>
#include <vector>

#include "agent/tenant_text.h"
#include "platform/scoped_types.h"
#include "run/log.h"

namespace {

const wchar_t kNewFileSuffix[] = L".new";

bool WriteWholeFile(const std::wstring& path, const std::string& text) {
  // CREATE_ALWAYS truncates a ".new" file left by an earlier failed run. Sharing only read access
  // keeps other writers out while the file is being filled.
  ScopedHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    VEXA_LOG_AS("ReplaceTenantFile", LOG_LEVEL_ERROR, L"CreateFile failed for (%s) - errorcode(%lu).",
                path.c_str(), ::GetLastError());
    return false;
  }
  DWORD written = 0;
  if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
      written != text.size()) {
    VEXA_LOG_AS("ReplaceTenantFile", LOG_LEVEL_ERROR,
                L"WriteFile failed for (%s), %lu of %lu bytes - errorcode(%lu).", path.c_str(),
                written, static_cast<DWORD>(text.size()), ::GetLastError());
    return false;
  }
  // Flushing before the move makes the moved file's content reach the disk, not just its name.
  if (!::FlushFileBuffers(file.get())) {
    VEXA_LOG_AS("ReplaceTenantFile", LOG_LEVEL_ERROR,
                L"FlushFileBuffers failed for (%s) - errorcode(%lu).", path.c_str(),
                ::GetLastError());
    return false;
  }
  return true;
}

}  // namespace

bool ReadTenantClientInfo(const wchar_t* path, char* json, DWORD size) {
  LOG_INFO(L"start.");
  if (path == nullptr || path[0] == L'\0' || json == nullptr || size == 0) {
    LOG_ERROR(L"Invalid Parameters.");
    LOG_INFO(L"end.");
    return false;
  }
  // The caller's buffer starts empty, so a failure leaves no earlier text in it.
  json[0] = '\0';
  // FILE_SHARE_WRITE lets the read open the file even while another handle has it open for
  // writing.
  ScopedHandle file(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    LOG_ERROR(L"CreateFile failed for (%s) - errorcode(%lu).", path, ::GetLastError());
    LOG_INFO(L"end.");
    return false;
  }
  // One byte more than the file may hold, to tell a larger file apart.
  std::vector<char> stored(kTenantTextSize + 1, '\0');
  DWORD read = 0;
  // The read asks for kTenantTextSize + 1 bytes. For example, a 2049-byte file reads 2049 bytes
  // and fails the size check below, while a 2048-byte file passes.
  if (!::ReadFile(file.get(), stored.data(), kTenantTextSize + 1, &read, nullptr)) {
    LOG_ERROR(L"ReadFile failed for (%s) - errorcode(%lu).", path, ::GetLastError());
    LOG_INFO(L"end.");
    return false;
  }
  // The handle is closed before deciphering, so the file is not held open during that work.
  file.reset();
  if (read == 0 || read > kTenantTextSize) {
    LOG_ERROR(L"(%s) holds %S bytes: the file must hold 1 to %lu.", path,
              read == 0 ? "no" : "too many", kTenantTextSize);
    LOG_INFO(L"end.");
    return false;
  }
  const bool ok = DecryptTenantText(stored.data(), read, json, size);
  if (!ok) LOG_ERROR(L"DecryptTenantText failed for (%s).", path);
  LOG_INFO(L"end.");
  return ok;
}

bool ReplaceTenantFile(const wchar_t* path, const std::string& text) {
  LOG_INFO(L"start.");
  if (path == nullptr || path[0] == L'\0') {
    LOG_ERROR(L"Invalid Parameters.");
    LOG_INFO(L"end.");
    return false;
  }
  const std::wstring newPath = std::wstring(path) + kNewFileSuffix;
  if (!WriteWholeFile(newPath, text)) {
    ::DeleteFileW(newPath.c_str());
    LOG_INFO(L"end.");
    return false;
  }
  // MOVEFILE_REPLACE_EXISTING swaps the finished file in over the old one. MOVEFILE_WRITE_THROUGH
  // returns only once the move has been flushed.
  if (!::MoveFileExW(newPath.c_str(), path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    LOG_ERROR(L"MoveFileEx failed from (%s) to (%s) - errorcode(%lu).", newPath.c_str(), path,
              ::GetLastError());
    ::DeleteFileW(newPath.c_str());
    LOG_INFO(L"end.");
    return false;
  }
  LOG_INFO(L"end.");
  return true;
}
