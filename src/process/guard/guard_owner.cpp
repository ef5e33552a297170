/*
 * Turns the owner verdict of JudgeKernelObjectOwner into a yes or no for one guard event, and logs
 * the reason for every verdict other than trusted.
 */
#include "process/guard/guard_owner.h"

#include <string>

#include "platform/os_version.h"
#include "platform/trusted_owner.h"
#include "run/log/log.h"

bool IsGuardOwnerTrusted(HANDLE event, const wchar_t* eventName) {
  if (!IsNTPlatform()) return true;  // the 9x family keeps no owner
  std::wstring owner;
  DWORD error = ERROR_SUCCESS;
  const wchar_t* step = L"";
  // step names the failed stage for the log and starts empty; a verdict outside the enum falls to
  // the default branch and is refused like kNotChecked.
  switch (JudgeKernelObjectOwner(event, &owner, &error, &step)) {
    case OwnerVerdict::kTrusted:
      return true;
    case OwnerVerdict::kUntrusted:
      LOG_ERROR(
          L"Event (%s) is owned by (%s), not a trusted account: not an installation's - "
          L"Error Code (%lu).",
          eventName, owner.c_str(), static_cast<DWORD>(ERROR_INVALID_OWNER));
      return false;
    case OwnerVerdict::kNotChecked:
    default:
      LOG_ERROR(L"Event (%s): %s failed - Error Code (%lu); not taken for an installation's.",
                eventName, step, error);
      return false;
  }
}
