// Real services for the agent service tests: the service stand-in
// vexasvcstub.exe installed under a chosen name, and App Paths entries. Every
// service and key is removed when its guard goes, also after a failed check.
#pragma once

#include <windows.h>
#include <winsvc.h>

#include <string>

#include "platform/scoped_types.h"
#include "support/test_support.h"

namespace process_test {

// A service of its own process running vexasvcstub.exe from the program
// folder. Options are appended to its command line (e.g. "--stop-ms 1200",
// "--accept 4").
// The user control that stops vexasvcstub.exe whatever controls it accepts.
constexpr DWORD kStopAnywayControl = 128;

class TestService {
 public:
  TestService(const std::wstring& name, const std::wstring& options = L"",
              DWORD startType = SERVICE_DEMAND_START)
      : name_(name) {
    manager_.reset(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
    if (!manager_) return;
    Remove();  // a leftover of an earlier, broken run
    std::wstring command = L"\"" + testing_support::ProgramFolder() + L"vexasvcstub.exe\"" +
                           (options.empty() ? L"" : L" " + options);
    service_.reset(::CreateServiceW(manager_.get(), name.c_str(), name.c_str(), SERVICE_ALL_ACCESS,
                                    SERVICE_WIN32_OWN_PROCESS, startType, SERVICE_ERROR_IGNORE,
                                    command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  }
  ~TestService() { Remove(); }
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  bool created() const { return service_.valid(); }

  // Starts the service and waits until it runs.
  bool Start() {
    if (!service_ || !::StartServiceW(service_.get(), 0, nullptr)) return false;
    return WaitForState(SERVICE_RUNNING);
  }

  DWORD State() const {
    SERVICE_STATUS status = {};
    if (!service_ || !::QueryServiceStatus(service_.get(), &status)) return 0;
    return status.dwCurrentState;
  }

  bool WaitForState(DWORD state, DWORD timeout = 15000) const {
    for (DWORD waited = 0; waited < timeout; waited += 50) {
      if (State() == state) return true;
      ::Sleep(50);
    }
    return State() == state;
  }

  // The start type and command line as the service manager holds them.
  bool ReadConfig(DWORD* startType, std::wstring* binaryPath) const {
    BYTE buffer[8192] = {};
    DWORD needed = 0;
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
    if (!service_ || !::QueryServiceConfigW(service_.get(), config, sizeof buffer, &needed)) {
      return false;
    }
    *startType = config->dwStartType;
    *binaryPath = config->lpBinaryPathName != nullptr ? config->lpBinaryPathName : L"";
    return true;
  }

 private:
  // Stops and deletes the service of that name, whoever created it.
  void Remove() {
    ScopedServiceHandle service(::OpenServiceW(manager_.get(), name_.c_str(), SERVICE_ALL_ACCESS));
    service_.reset();
    if (!service) return;
    SERVICE_STATUS status = {};
    // A stand-in that refuses STOP (--accept) still stops on the user control.
    if (::ControlService(service.get(), SERVICE_CONTROL_STOP, &status) ||
        ::ControlService(service.get(), kStopAnywayControl, &status)) {
      for (int i = 0; i < 300 && ::QueryServiceStatus(service.get(), &status) &&
                      status.dwCurrentState != SERVICE_STOPPED;
           ++i) {
        ::Sleep(50);
      }
    }
    ::DeleteService(service.get());
  }

  std::wstring name_;
  ScopedServiceHandle manager_;
  ScopedServiceHandle service_;
};

constexpr wchar_t kTestAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";

// An App Paths subkey with a "Path" value, written through the given view
// (0 for the default one); removed on leaving.
class AppPathsEntry {
 public:
  explicit AppPathsEntry(const std::wstring& name, const std::wstring& path = L"C:\\Agent\\",
                         REGSAM view = 0)
      : key_(std::wstring(kTestAppPathsKey) + name), view_(view) {
    Remove();
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_SET_VALUE | view,
                          nullptr, &key, nullptr) != ERROR_SUCCESS) {
      return;
    }
    created_ =
        ::RegSetValueExW(key, L"Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                         static_cast<DWORD>((path.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    ::RegCloseKey(key);
  }
  ~AppPathsEntry() { Remove(); }
  AppPathsEntry(const AppPathsEntry&) = delete;
  AppPathsEntry& operator=(const AppPathsEntry&) = delete;

  bool created() const { return created_; }
  const std::wstring& key() const { return key_; }

  // Replaces the "Path" value with raw data of any type.
  bool SetPath(DWORD type, const void* data, DWORD bytes) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_SET_VALUE | view_, &key) !=
        ERROR_SUCCESS) {
      return false;
    }
    LONG result = ::RegSetValueExW(key, L"Path", 0, type, static_cast<const BYTE*>(data), bytes);
    ::RegCloseKey(key);
    return result == ERROR_SUCCESS;
  }

 private:
  void Remove() { ::RegDeleteKeyExW(HKEY_LOCAL_MACHINE, key_.c_str(), view_, 0); }

  std::wstring key_;
  REGSAM view_;
  bool created_ = false;
};

}  // namespace process_test
