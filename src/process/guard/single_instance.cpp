#include "process/guard/single_instance.h"

#include <windows.h>

#include "platform/scoped_types.h"
#include "process/guard/event_name.h"
#include "process/guard/guard_owner.h"
#include "process/agents/known_agent_versions.h"
#include "run/log/log.h"

namespace {

// True when the event can be opened and a trusted account owns it; a
// squatter's event is logged and counts as absent. *lastError gets the
// error of a failed open.
bool IsHeldByInstallation(const wchar_t* eventName, DWORD* lastError) {
  ScopedHandle event(::OpenEventW(kGuardTestRights, FALSE, eventName));
  if (!event) {
    *lastError = ::GetLastError();
    return false;
  }
  if (IsGuardOwnerTrusted(event.get(), eventName)) return true;
  *lastError = ERROR_INVALID_OWNER;
  return false;
}

}  // namespace

bool IsAlreadyRunning(const wchar_t* name) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  wchar_t eventName[kEventNameCapacity];
  if (name == nullptr || !BuildEventName(name, eventName, kEventNameCapacity)) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }

  DWORD lastError = ERROR_SUCCESS;
  if (IsHeldByInstallation(eventName, &lastError)) {
    LOG_INFO(L"OpenEvent successful.");
    return true;
  }

  for (size_t row = 0; row < kKnownAgentVersionCount; ++row) {
    wchar_t versionedName[kEventNameCapacity];
    if (!BuildVersionedEventName(eventName, KnownAgentVersions[row], versionedName,
                                 kEventNameCapacity)) {
      continue;  // too long to be the name of any event of ours
    }
    if (IsHeldByInstallation(versionedName, &lastError)) {
      LOG_INFO(L"OpenEvent successful.");
      return true;
    }
  }

  LOG_INFO(L"OpenEvent failed - Error Code (%d).", static_cast<int>(lastError));
  return false;
}
