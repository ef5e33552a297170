// Helpers for the reboot tests: a recording stand-in for the restart calls,
// the session list Wine lacks, a chosen Windows edition, the agent's
// settings, and save-and-restore guards for the machine-wide values.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/os_info_source.h"
#include "process/session/user_session_api.h"
#include "reboot/reboot_system.h"
#include "support/test_double.h"
#include "support/test_support.h"

namespace reboot_test {

using test_double::Record;

// Stands in for the restart calls, the pause and the service stop, and
// writes down each call in order; the platform facts of the 9x path are
// chosen by the test. Only one lives at a time.
class RecordingRebootSystem {
 public:
  RecordingRebootSystem() { current_ = this; }
  ~RecordingRebootSystem() { current_ = nullptr; }
  RecordingRebootSystem(const RecordingRebootSystem&) = delete;
  RecordingRebootSystem& operator=(const RecordingRebootSystem&) = delete;

  // Answers.
  bool isNT = true;
  std::wstring windowsFolder;  // empty: GetWindowsDirectory fails
  BOOL shellResult = TRUE;
  BOOL initiateResult = TRUE;
  BOOL stopResult = TRUE;
  // Stop the agent through the real call (a double stands for its program).
  bool realServiceStop = false;
  // Look for a running message program for real. Off by default: other
  // tests start programs of the same name at any time.
  bool realProcessCheck = false;
  // Appended to each record: the state a test wants to see at that moment.
  std::function<std::string()> snapshot;

  // "stop", "sleep 300000", "initiate machine=- message=- timeout=0 force=0
  // reboot=1", "shell <file>|<verb>|<parameters>|show=0|wait=0", each
  // followed by " [snapshot]" when a snapshot is set.
  std::vector<std::string> calls;

 private:
  void Add(const std::string& call) {
    calls.push_back(snapshot ? call + " [" + snapshot() + "]" : call);
  }
  static bool IsNT() { return current_->isNT; }
  static UINT WindowsFolder(LPWSTR folder, UINT size) {
    const std::wstring& f = current_->windowsFolder;
    if (f.empty() || f.size() >= size) {
      ::SetLastError(ERROR_PATH_NOT_FOUND);
      return f.empty() ? 0 : static_cast<UINT>(f.size() + 1);
    }
    std::wcscpy(folder, f.c_str());
    return static_cast<UINT>(f.size());
  }
  static void Sleep(DWORD milliseconds) { current_->Add("sleep " + std::to_string(milliseconds)); }
  static BOOL InitiateShutdown(LPWSTR machine, LPWSTR message, DWORD timeout, BOOL force,
                               BOOL reboot) {
    current_->Add(std::string("initiate machine=") + (machine ? "set" : "-") +
                  " message=" + (message ? "set" : "-") + " timeout=" + std::to_string(timeout) +
                  " force=" + std::to_string(force) + " reboot=" + std::to_string(reboot));
    if (!current_->initiateResult) ::SetLastError(ERROR_ACCESS_DENIED);
    return current_->initiateResult;
  }
  static BOOL ShellExecute(LPCWSTR file, LPCWSTR verb, LPCWSTR parameters, int show, DWORD wait,
                           DWORD* exitCode) {
    current_->Add("shell " + testing_support::Narrow(file) + "|" + testing_support::Narrow(verb) +
                  "|" + testing_support::Narrow(parameters) + "|show=" + std::to_string(show) +
                  "|wait=" + std::to_string(wait));
    *exitCode = 0;
    if (!current_->shellResult) ::SetLastError(ERROR_FILE_NOT_FOUND);
    return current_->shellResult;
  }
  static BOOL StopService() {
    current_->Add("stop");
    if (current_->realServiceStop) return RealRebootSystem().stopAgentService();
    return current_->stopResult;
  }

  static bool IsProcessRunning(LPCWSTR imageName) {
    return current_->realProcessCheck && RealRebootSystem().isProcessRunning(imageName);
  }

  static inline RecordingRebootSystem* current_ = nullptr;
  RebootSystem system_ = {IsNT,         WindowsFolder, Sleep,           InitiateShutdown,
                          ShellExecute, StopService,   IsProcessRunning};
  ScopedRebootSystemForTest override_{&system_};
};

// The shutdown program the restart paths start.
inline std::string ShutdownCall() {
  wchar_t folder[MAX_PATH] = {};
  ::GetSystemDirectoryW(folder, MAX_PATH);
  return "shell " + testing_support::Narrow(folder) + "\\shutdown.exe|open|/r /t 0|show=0|wait=0";
}

// Wine enumerates no sessions: this reports the test's own session as the
// active console; tokens and the launch stay real.
class ActiveConsoleSession {
 public:
  ActiveConsoleSession() {
    DWORD session = 1;
    ::ProcessIdToSessionId(::GetCurrentProcessId(), &session);
    info_.SessionId = session;
    info_.pWinStationName = const_cast<LPWSTR>(L"Console");
    info_.State = WTSActive;
  }

 private:
  static HMODULE LoadSystemLibrary(LPCWSTR fileName) {
    wchar_t path[MAX_PATH] = {};
    ::GetSystemDirectoryW(path, MAX_PATH);
    return ::LoadLibraryW((std::wstring(path) + L"\\" + fileName).c_str());
  }
  static BOOL WINAPI Enumerate(HANDLE, DWORD, DWORD, PWTS_SESSION_INFOW* sessions, DWORD* count) {
    *sessions = &info_;
    *count = 1;
    return TRUE;
  }
  static void WINAPI FreeMemory(PVOID) {}
  static FARPROC Resolve(HMODULE module, LPCSTR name) {
    const std::string n = name;
    if (n == "WTSEnumerateSessionsW") return reinterpret_cast<FARPROC>(Enumerate);
    if (n == "WTSFreeMemory") return reinterpret_cast<FARPROC>(FreeMemory);
    return ::GetProcAddress(module, name);
  }

  static inline WTS_SESSION_INFOW info_ = {};
  UserSessionApi api_ = {LoadSystemLibrary, Resolve, [] { return false; }};
  ScopedUserSessionApiForTest override_{&api_};
};

// Makes the OS tests see a chosen Windows: version, product type, suite.
class ChosenWindows {
 public:
  ChosenWindows(DWORD major, DWORD minor, BYTE productType, WORD suite = 0) {
    major_ = major;
    minor_ = minor;
    productType_ = productType;
    suite_ = suite;
    source_ = {[]() -> RtlGetVersionFn { return GetVersion; },
               []() -> RtlVerifyVersionInfoFn { return Verify; },
               []() -> GetNativeSystemInfoFn { return NativeInfo; }, GetVersionEx, Metrics};
  }

 private:
  static void Fill(OSVERSIONINFOW* info) {
    info->dwMajorVersion = major_;
    info->dwMinorVersion = minor_;
    info->dwBuildNumber = 2600;
    info->dwPlatformId = VER_PLATFORM_WIN32_NT;
    if (info->dwOSVersionInfoSize >= sizeof(OSVERSIONINFOEXW)) {
      auto* ex = reinterpret_cast<OSVERSIONINFOEXW*>(info);
      ex->wProductType = productType_;
      ex->wSuiteMask = suite_;
    }
  }
  static LONG WINAPI GetVersion(OSVERSIONINFOW* info) {
    Fill(info);
    return 0;
  }
  static BOOL WINAPI GetVersionEx(OSVERSIONINFOW* info) {
    Fill(info);
    return TRUE;
  }
  static LONG WINAPI Verify(OSVERSIONINFOEXW* wanted, ULONG, ULONGLONG) {
    const bool equal = wanted->dwMajorVersion == major_ && wanted->dwMinorVersion == minor_;
    return equal ? 0 : static_cast<LONG>(0xC0000059);
  }
  static void WINAPI NativeInfo(SYSTEM_INFO* info) {
    info->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  }
  static int WINAPI Metrics(int) { return 0; }

  static inline DWORD major_ = 10;
  static inline DWORD minor_ = 0;
  static inline BYTE productType_ = VER_NT_WORKSTATION;
  static inline WORD suite_ = 0;
  OsInfoSource source_ = {};  // filled in by the constructor
  ScopedOsInfoSourceForTest override_{&source_};
};

// The agent's settings file that vexamisc.dll reads beside itself.
inline std::wstring AgentIni() { return testing_support::ProgramFolder() + L"config\\agent.ini"; }

inline void SetAgentSetting(const wchar_t* section, const wchar_t* key, int value) {
  ::WritePrivateProfileStringW(section, key, std::to_wstring(value).c_str(), AgentIni().c_str());
}

inline int AgentSetting(const wchar_t* section, const wchar_t* key) {
  return static_cast<int>(::GetPrivateProfileIntW(section, key, -1, AgentIni().c_str()));
}

inline void SetUpgradeState(int upgradeType, int autoUpgrade) {
  SetAgentSetting(L"DATA_FOR_UPGRADE", L"upgradetype", upgradeType);
  SetAgentSetting(L"DATA_FOR_UPGRADE", L"autoupgrade", autoUpgrade);
}

inline std::wstring ShortPath(const std::wstring& path) {
  wchar_t buffer[MAX_PATH] = {};
  ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
  return buffer;
}

// The message program's command line for message: the program's folder in
// short form, as the program names it.
inline std::string MessageCommandLine(const std::wstring& program, const char* message) {
  return "\"" + testing_support::Narrow(ShortPath(program)) + "\" " + message;
}

// The marker in the program folder, its long path.
inline std::wstring MarkerPath() { return testing_support::ProgramFolder() + L"InstRes.LST"; }

// A marker as the program writes it: text, code and, when given, the flag.
inline std::vector<unsigned char> MarkerBytes(const std::wstring& text, int code,
                                              const DWORD* flag = nullptr) {
  std::vector<unsigned char> bytes(34, 0);
  for (size_t i = 0; i < text.size() && i < 16; ++i) {
    bytes[2 * i] = static_cast<unsigned char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(text[i] >> 8);
  }
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(code >> (8 * i)));
  if (flag != nullptr) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<unsigned char>(*flag >> (8 * i)));
  }
  return bytes;
}

}  // namespace reboot_test
