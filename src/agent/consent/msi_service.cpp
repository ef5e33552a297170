/*
 * Tells whether the Windows Installer service is mid-installation by opening it through the
 * service control manager and reading its process status. IsInstallerBusyStatus holds the test and
 * IsMSIServiceRunning runs the query. ScopedInstallerServiceName swaps g_serviceName for a test
 * and restores the earlier name when destroyed.
 */
#include "agent/consent/msi_service.h"

#include "platform/scoped_types.h"
#include "run/log/log.h"

const wchar_t kInstallerServiceName[] = L"MSIServer";

namespace {

const wchar_t* g_serviceName = kInstallerServiceName;

}  // namespace

bool IsInstallerBusyStatus(const SERVICE_STATUS_PROCESS& status) {
  // Both are exact equalities, so a running service that accepts any control besides shutdown
  // counts as idle.
  return status.dwCurrentState == SERVICE_RUNNING &&
         status.dwControlsAccepted == SERVICE_ACCEPT_SHUTDOWN;
}

bool IsMSIServiceRunning() {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // Connecting is all a status query needs.
  ScopedServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) {
    LOG_ERROR(L"OpenSCManager() FAILED with error(%u).", ::GetLastError());
    return false;
  }
  ScopedServiceHandle service(::OpenServiceW(manager.get(), g_serviceName, SERVICE_QUERY_STATUS));
  if (!service) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_SERVICE_DOES_NOT_EXIST) {
      LOG_ERROR(L"MSI service doesn't exist, cannot proceed.");
    } else {
      LOG_ERROR(L"OpenService() FAILED with error(%u).", error);
    }
    // Any open failure, a missing service included, reports not busy, so it does not hold the
    // upgrade back.
    return false;
  }
  SERVICE_STATUS_PROCESS status = {};
  DWORD needed = 0;
  if (!::QueryServiceStatusEx(service.get(), SC_STATUS_PROCESS_INFO,
                              reinterpret_cast<BYTE*>(&status), sizeof(status), &needed)) {
    LOG_ERROR(L"QueryServiceStatusEx() FAILED with error(%u).", ::GetLastError());
    // A failed query also reports not busy.
    return false;
  }
  LOG_DEBUG(L"MSI service state (%u), controls accepted (%u).", status.dwCurrentState,
            status.dwControlsAccepted);
  if (!IsInstallerBusyStatus(status)) return false;
  LOG_INFO(L"MSI Service is running, can not proceed further, returning true.");
  return true;
}

ScopedInstallerServiceName::ScopedInstallerServiceName(const wchar_t* name)
    : previous_(g_serviceName) {
  g_serviceName = name;
}

ScopedInstallerServiceName::~ScopedInstallerServiceName() { g_serviceName = previous_; }
