// vexasvcstub.exe: a real Win32 service (own process) that stands for the
// client agent's service in tests. It registers under whatever name it was
// installed with, reports START_PENDING then RUNNING, and on STOP reports
// STOP_PENDING with a wait hint and rising checkpoints for a chosen time
// before it reports STOPPED and exits (docs/agentservice.md).
//
// Options, from the service's command line:
//   --stop-ms N     time the stop takes, in milliseconds (default 0)
//   --wait-hint N   wait hint reported while stopping (default 1000)
//   --accept N      controls accepted while running (default 1, STOP); the
//                   user control 128 stops it whatever it accepts
#include <windows.h>

#include <cwchar>
#include <cwctype>

namespace {

struct StopOptions {
  DWORD stopMilliseconds = 0;
  DWORD waitHint = 1000;
  DWORD controlsAccepted = SERVICE_ACCEPT_STOP;
};

// Passed on by the service manager whatever the service accepts: the way a
// test stops a service that refuses STOP.
constexpr DWORD kStopAnywayControl = 128;

constexpr DWORD kCheckpointStep = 100;  // a new checkpoint at least this often

StopOptions g_options;
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
HANDLE g_stopRequested = nullptr;
LONG g_checkpoint = 0;  // the handler and the service thread both report

bool ParseNumber(const wchar_t* text, DWORD* value) {
  if (text == nullptr || !std::iswdigit(text[0])) return false;
  wchar_t* end = nullptr;
  unsigned long number = std::wcstoul(text, &end, 10);
  if (*end != L'\0') return false;
  *value = static_cast<DWORD>(number);
  return true;
}

bool ParseOptions(int argc, wchar_t** argv, StopOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const wchar_t* value = i + 1 < argc ? argv[i + 1] : nullptr;
    if (std::wcscmp(argv[i], L"--stop-ms") == 0 && ParseNumber(value, &options->stopMilliseconds)) {
      ++i;
    } else if (std::wcscmp(argv[i], L"--wait-hint") == 0 &&
               ParseNumber(value, &options->waitHint)) {
      ++i;
    } else if (std::wcscmp(argv[i], L"--accept") == 0 &&
               ParseNumber(value, &options->controlsAccepted)) {
      ++i;
    } else {
      return false;
    }
  }
  return true;
}

void Report(DWORD state, DWORD waitHint) {
  SERVICE_STATUS status = {};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? g_options.controlsAccepted : 0;
  status.dwWin32ExitCode = NO_ERROR;
  status.dwWaitHint = waitHint;
  status.dwCheckPoint = (state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING)
                            ? static_cast<DWORD>(::InterlockedIncrement(&g_checkpoint))
                            : 0;
  ::SetServiceStatus(g_statusHandle, &status);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN ||
      control == kStopAnywayControl) {
    Report(SERVICE_STOP_PENDING, g_options.waitHint);
    ::SetEvent(g_stopRequested);
    return NO_ERROR;
  }
  if (control == SERVICE_CONTROL_INTERROGATE) return NO_ERROR;
  return ERROR_CALL_NOT_IMPLEMENTED;
}

// Stop-pending for the chosen time, a new checkpoint at each step.
void StopSlowly() {
  DWORD remaining = g_options.stopMilliseconds;
  while (remaining > 0) {
    DWORD step = remaining < kCheckpointStep ? remaining : kCheckpointStep;
    ::Sleep(step);
    remaining -= step;
    Report(SERVICE_STOP_PENDING, g_options.waitHint);
  }
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
  // argv[0] is the name the service was installed and started under.
  const wchar_t* name = argc > 0 ? argv[0] : L"";
  g_stopRequested = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_stopRequested == nullptr) return;
  g_statusHandle = ::RegisterServiceCtrlHandlerExW(name, Handler, nullptr);
  if (g_statusHandle == nullptr) return;
  Report(SERVICE_START_PENDING, 1000);
  Report(SERVICE_RUNNING, 0);
  ::WaitForSingleObject(g_stopRequested, INFINITE);
  StopSlowly();
  ::CloseHandle(g_stopRequested);
  Report(SERVICE_STOPPED, 0);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (!ParseOptions(argc, argv, &g_options)) return 2;
  wchar_t anyName[] = L"";  // an own-process service: the name is not compared
  SERVICE_TABLE_ENTRYW table[] = {{anyName, ServiceMain}, {nullptr, nullptr}};
  return ::StartServiceCtrlDispatcherW(table) ? 0 : 1;
}
