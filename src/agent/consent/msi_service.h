// Whether the Windows Installer service is in the middle of an installation,
// which an agent upgrade must not interrupt.
#pragma once

#include <windows.h>
#include <winsvc.h>

// The service asked: "MSIServer".
extern const wchar_t kInstallerServiceName[];

// The look of the installer service while an installation is in progress:
// running (4) and accepting exactly the shutdown control (4).
bool IsInstallerBusyStatus(const SERVICE_STATUS_PROCESS& status);

// True when the installer service is busy. A service that cannot be opened
// or queried (also a missing one) counts as not busy; every failure is logged.
bool IsMSIServiceRunning();

// Test only: name is the service asked while this object lives; the name in
// force before comes back when it goes. name must outlive the object.
class ScopedInstallerServiceName {
 public:
  explicit ScopedInstallerServiceName(const wchar_t* name);
  ~ScopedInstallerServiceName();
  ScopedInstallerServiceName(const ScopedInstallerServiceName&) = delete;
  ScopedInstallerServiceName& operator=(const ScopedInstallerServiceName&) = delete;

 private:
  const wchar_t* previous_;
};
