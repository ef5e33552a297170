/*
 * Compares a file's last-write time with the ShutdownTime value in the registry to tell whether a
 * shutdown came after the write. Each helper reads one timestamp and logs its own failure. The
 * public function returns false if either read fails, and otherwise true with the verdict in
 * *rebooted.
 */
#include "reboot/shutdown_time.h"

#include "platform/scoped_types.h"
#include "run/log/log.h"

const wchar_t kShutdownTimeKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Windows";
const wchar_t kShutdownTimeValue[] = L"ShutdownTime";

namespace {

bool ReadLastWriteTime(LPCWSTR filePath, FILETIME* lastWrite) {
  // FILE_SHARE_WRITE lets the open succeed while another handle has the file open for writing.
  // Only the timestamp is read.
  ScopedHandle file(::CreateFileW(filePath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    LOG_ERROR(L"CreateFile failed. Error (%lu)", ::GetLastError());
    return false;
  }
  if (!::GetFileTime(file.get(), nullptr, nullptr, lastWrite)) {
    LOG_ERROR(L"GetFileTime failed. Error (%lu)", ::GetLastError());
    return false;
  }
  return true;
}

bool ReadShutdownTime(FILETIME* shutdownTime) {
  ScopedRegKey key;
  LONG status = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kShutdownTimeKey, 0, KEY_READ, key.address());
  if (status != ERROR_SUCCESS) {
    LOG_ERROR(L"RegOpenKeyEx failed - errorMsg(%ld).", status);
    return false;
  }
  // size starts at 8, the FILETIME size. A larger stored value makes the query fail with
  // ERROR_MORE_DATA rather than write past the struct.
  DWORD size = sizeof(*shutdownTime);
  status = ::RegQueryValueExW(key.get(), kShutdownTimeValue, nullptr, nullptr,
                              reinterpret_cast<BYTE*>(shutdownTime), &size);
  if (status != ERROR_SUCCESS) {
    LOG_ERROR(L"RegQueryValueEx failed - errorMsg(%ld).", status);
    return false;
  }
  return true;
}

}  // namespace

bool CheckingSystemRebootedAfterInstResModified(LPCWSTR filePath, bool* rebooted) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // Cleared first, so every failure path below leaves *rebooted false.
  if (rebooted != nullptr) *rebooted = false;
  if (filePath == nullptr || rebooted == nullptr) {
    LOG_ERROR(L"Invalid arguments.");
    return false;
  }
  FILETIME lastWrite = {};
  if (!ReadLastWriteTime(filePath, &lastWrite)) return false;
  FILETIME shutdownTime = {};
  if (!ReadShutdownTime(&shutdownTime)) return false;

  // Strictly earlier only: equal timestamps count as not rebooted.
  if (::CompareFileTime(&lastWrite, &shutdownTime) < 0) {
    LOG_INFO(L"System is rebooted after InstRes.LST file modified.");
    *rebooted = true;
  } else {
    LOG_INFO(L"System is not rebooted after InstRes.LST file modified.");
  }
  return true;
}
