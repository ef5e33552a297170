#include "process/guard/single_instance.h"

#include <windows.h>

#include "platform/scoped_types.h"
#include "process/guard/event_name.h"
#include "process/agents/known_agent_versions.h"
#include "run/log/log.h"

namespace {

bool CanOpenEvent(const wchar_t* eventName) {
  ScopedHandle event(::OpenEventW(EVENT_ALL_ACCESS, FALSE, eventName));
  return event.valid();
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

  if (CanOpenEvent(eventName)) {
    LOG_INFO(L"OpenEvent successful.");
    return true;
  }
  DWORD lastError = ::GetLastError();

  for (size_t row = 0; row < kKnownAgentVersionCount; ++row) {
    wchar_t versionedName[kEventNameCapacity];
    if (!BuildVersionedEventName(eventName, KnownAgentVersions[row], versionedName,
                                 kEventNameCapacity)) {
      continue;  // too long to be the name of any event of ours
    }
    if (CanOpenEvent(versionedName)) {
      LOG_INFO(L"OpenEvent successful.");
      return true;
    }
    lastError = ::GetLastError();
  }

  LOG_INFO(L"OpenEvent failed - Error Code (%d).", static_cast<int>(lastError));
  return false;
}
