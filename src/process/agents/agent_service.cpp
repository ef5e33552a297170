/*
 * Stops and reconfigures the Windows service of one client agent version, whose name comes from
 * the packed version through FormatAgentServiceName. Both public calls open the service manager
 * and the service through OpenAgentService and hold both handles in scoped owners, so every return
 * path closes them. They report the first failing Win32 error through an optional pointer that
 * starts at ERROR_SUCCESS. Stopping reads the status, waits out a pending stop, sends a stop
 * control and polls until stopped. Each pause goes through PollSleep, which a test can redirect.
 */
#include "process/agents/agent_service.h"

#include <winsvc.h>

#include "platform/scoped_types.h"
#include "process/agents/agent_names.h"
#include "run/log/log.h"

namespace {

// Access for the stop path only: status queries and the stop control, with no right to change the
// configuration.
constexpr DWORD kStopAccess = SERVICE_QUERY_STATUS | SERVICE_ENUMERATE_DEPENDENTS | SERVICE_STOP;

// Null means the real Sleep; only ScopedServicePollSleepForTest sets it, and it puts back the
// earlier value when it goes.
ServicePollSleepFn g_pollSleep = nullptr;

void PollSleep(DWORD milliseconds) {
  if (g_pollSleep != nullptr) {
    g_pollSleep(milliseconds);
  } else {
    ::Sleep(milliseconds);
  }
}

void SetError(DWORD* error, DWORD value) {
  if (error != nullptr) *error = value;
}

// Opens the service manager with all access and the service of version with
// access. Logs under the caller's name.
bool OpenAgentService(const char* caller, WORD version, DWORD access, ScopedServiceHandle* manager,
                      ScopedServiceHandle* service, DWORD* error) {
  wchar_t name[kAgentNameSize] = {};
  // A version the name formatter rejects never reaches the service manager; it counts as a bad
  // parameter.
  if (!FormatAgentServiceName(UnpackAgentVersion(version), name, kAgentNameSize)) {
    SetError(error, ERROR_INVALID_PARAMETER);
    return false;
  }
  manager->reset(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
  if (!manager->valid()) {
    DWORD lastError = ::GetLastError();
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"OpenSCManager Failed %lu", lastError);
    SetError(error, lastError);
    return false;
  }
  // The caller owns both scoped handles, so the manager stays open for as long as the service
  // handle is used.
  service->reset(::OpenServiceW(manager->get(), name, access));
  if (!service->valid()) {
    DWORD lastError = ::GetLastError();
    VEXA_LOG_AS(caller, LOG_LEVEL_ERROR, L"OpenService Failed %lu", lastError);
    SetError(error, lastError);
    return false;
  }
  return true;
}

bool QueryStatus(SC_HANDLE service, SERVICE_STATUS_PROCESS* status, DWORD* error) {
  DWORD needed = 0;
  // Asks for the process form of the status; the size passed is that of one
  // SERVICE_STATUS_PROCESS.
  if (!::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(status),
                              sizeof(*status), &needed)) {
    DWORD lastError = ::GetLastError();
    LOG_ERROR(L"QueryServiceStatusEx failed (%d)", static_cast<int>(lastError));
    SetError(error, lastError);
    return false;
  }
  return true;
}

// Sleeps the current wait hint and queries again while the state is state.
bool WaitWhileInState(SC_HANDLE service, DWORD state, SERVICE_STATUS_PROCESS* status,
                      DWORD* error) {
  // dwWaitHint comes from the service itself, so a hint of 0 makes this loop query again without
  // pausing.
  while (status->dwCurrentState == state) {
    PollSleep(status->dwWaitHint);
    if (!QueryStatus(service, status, error)) return false;
  }
  return true;
}

// Waits until the state is stopped.
bool WaitUntilStopped(SC_HANDLE service, SERVICE_STATUS_PROCESS* status, DWORD* error) {
  // Any state other than stopped keeps the loop going, running included; only a stopped state or a
  // failed query ends it.
  while (status->dwCurrentState != SERVICE_STOPPED) {
    PollSleep(status->dwWaitHint);
    if (!QueryStatus(service, status, error)) return false;
  }
  return true;
}

}  // namespace

ScopedServicePollSleepForTest::ScopedServicePollSleepForTest(ServicePollSleepFn sleep)
    : ScopedOverride(g_pollSleep, sleep) {}

bool StopClientAgentService(WORD version, DWORD* error) {
  LOG_INFO(L"Started.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Finished.");
  SetError(error, ERROR_SUCCESS);
  ScopedServiceHandle manager;
  ScopedServiceHandle service;
  if (!OpenAgentService(__func__, version, kStopAccess, &manager, &service, error)) return false;

  SERVICE_STATUS_PROCESS status = {};
  if (!QueryStatus(service.get(), &status, error)) return false;
  // A service that is already stopped counts as success, and no control is sent.
  if (status.dwCurrentState == SERVICE_STOPPED) {
    LOG_INFO(L"Service is already stopped.");
    return true;
  }
  // A stop already under way is waited out first, so no second stop control goes to a service that
  // is stopping.
  if (!WaitWhileInState(service.get(), SERVICE_STOP_PENDING, &status, error)) return false;
  if (status.dwCurrentState != SERVICE_STOPPED) {
    SERVICE_STATUS controlStatus = {};
    if (!::ControlService(service.get(), SERVICE_CONTROL_STOP, &controlStatus)) {
      DWORD lastError = ::GetLastError();
      LOG_ERROR(L"ControlService Failed %lu", lastError);
      SetError(error, lastError);
      return false;
    }
    // Seeds the poll loop from the control's reply, so the first pause uses the service's own
    // hint: a hint of 3000 sleeps 3 s before the first query.
    status.dwCurrentState = controlStatus.dwCurrentState;
    status.dwWaitHint = controlStatus.dwWaitHint;
    if (!WaitUntilStopped(service.get(), &status, error)) return false;
  }
  LOG_INFO(L"Service stopped successfully.");
  return true;
}

bool UpdateClientAgentServiceStatus(WORD version, DWORD mode, DWORD* error) {
  LOG_INFO(L"Started.");
  ScopedExitLog exitLog(__func__, __FILE__, __LINE__, L"Finished.");
  SetError(error, ERROR_SUCCESS);
  DWORD startType = 0;
  // Only these two modes map to start types; any other value fails before any handle is opened.
  if (mode == AGENT_SERVICE_MODE_AUTO_START) {
    startType = SERVICE_AUTO_START;
  } else if (mode == AGENT_SERVICE_MODE_DISABLE) {
    startType = SERVICE_DISABLED;
  } else {
    LOG_ERROR(L"Invalid mode (%lu).", mode);
    SetError(error, ERROR_INVALID_PARAMETER);
    return false;
  }
  ScopedServiceHandle manager;
  ScopedServiceHandle service;
  if (!OpenAgentService(__func__, version, SERVICE_CHANGE_CONFIG, &manager, &service, error)) {
    return false;
  }
  // SERVICE_NO_CHANGE and the nulls leave the service type, error control, path, group, tag,
  // dependencies, account, password and display name as they are.
  if (!::ChangeServiceConfigW(service.get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
    DWORD lastError = ::GetLastError();
    LOG_ERROR(L"ChangeServiceConfig Failed %lu", lastError);
    SetError(error, lastError);
    return false;
  }
  return true;
}
