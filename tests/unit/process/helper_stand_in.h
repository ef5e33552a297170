// The updater helper stand-in vexauphelper.exe of the program folder, started
// with chosen options for one test and ended with it, and the requests it
// recorded in vexauphelper.ini.
#pragma once

#include <windows.h>

#include <string>

#include "platform/scoped_types.h"
#include "support/test_support.h"

namespace process_test {

// A pipe name no other test uses.
inline std::wstring UniquePipeName() {
  static LONG counter = 0;
  return L"\\\\.\\pipe\\vexatest_uphelper_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
         std::to_wstring(::InterlockedIncrement(&counter));
}

class HelperStandIn {
 public:
  // options: the stand-in's command line (docs/uphelper.md). Returns once its
  // pipe is there (busy or listening).
  explicit HelperStandIn(const std::wstring& options)
      : record_(testing_support::ProgramFolder() + L"vexauphelper.ini") {
    ::DeleteFileW(record_.c_str());
    std::wstring command =
        L"\"" + testing_support::ProgramFolder() + L"vexauphelper.exe\" " + options;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!::CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                          nullptr, &startup, &info)) {
      return;
    }
    ::CloseHandle(info.hThread);
    process_.reset(info.hProcess);
    for (int i = 0; i < 200 && !ready_; ++i) {
      ready_ = Number(L"HELPER", L"ready") == 1;
      if (!ready_ && ::WaitForSingleObject(process_.get(), 25) == WAIT_OBJECT_0) break;
    }
  }
  ~HelperStandIn() {
    if (process_ && ::WaitForSingleObject(process_.get(), 2000) != WAIT_OBJECT_0) {
      ::TerminateProcess(process_.get(), 1);
      ::WaitForSingleObject(process_.get(), 5000);
    }
    ::DeleteFileW(record_.c_str());
  }
  HelperStandIn(const HelperStandIn&) = delete;
  HelperStandIn& operator=(const HelperStandIn&) = delete;

  bool ready() const { return ready_; }

  // Waits for the stand-in to end after its last request; its exit code.
  DWORD Finish() {
    DWORD code = 999;
    if (process_ && ::WaitForSingleObject(process_.get(), 10000) == WAIT_OBJECT_0) {
      ::GetExitCodeProcess(process_.get(), &code);
    }
    return code;
  }

  // A value of the record, "" when absent.
  std::wstring Text(const std::wstring& section, const wchar_t* key) const {
    wchar_t value[2048] = {};
    ::GetPrivateProfileStringW(section.c_str(), key, L"", value, 2048, record_.c_str());
    return value;
  }
  // A number of the record, -1 when absent.
  long long Number(const std::wstring& section, const wchar_t* key) const {
    std::wstring text = Text(section, key);
    return text.empty() ? -1 : std::stoll(text);
  }
  static std::wstring Request(int number) { return L"REQUEST_" + std::to_wstring(number); }

 private:
  std::wstring record_;
  ScopedHandle process_;
  bool ready_ = false;
};

}  // namespace process_test
