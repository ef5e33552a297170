/*
 * Tells whether a token belongs to the built-in Administrators group. The token is first
 * duplicated as an impersonation token, the kind CheckTokenMembership checks. It is then checked
 * against the Administrators SID built under the NT authority. The duplicate and the SID are both
 * freed by scoped holders.
 */
#include "process/session/user_admin.h"

#include "platform/scoped_types.h"
#include "run/log/log.h"

namespace {

// Lets ScopedResource free a SID from AllocateAndInitializeSid with FreeSid.
struct SidTraits {
  using Type = PSID;
  static Type Invalid() { return nullptr; }
  static void Close(Type sid) { ::FreeSid(sid); }
};
using ScopedSid = ScopedResource<SidTraits>;

}  // namespace

BOOL IsUserAdmin(HANDLE token, DuplicateTokenExFn pfnDuplicateTokenEx, bool* isAdmin) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (token == nullptr || pfnDuplicateTokenEx == nullptr || isAdmin == nullptr) {
    LOG_ERROR(L"Invalid parameters.");
    return FALSE;
  }
  ScopedHandle duplicate;
  if (!pfnDuplicateTokenEx(token, MAXIMUM_ALLOWED, nullptr, SecurityDelegation, TokenImpersonation,
                           duplicate.address())) {
    LOG_ERROR(L"pfnDuplicateToken failed.");
    return FALSE;
  }
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  ScopedSid administrators;
  // Two sub-authorities: the built-in domain, then the Administrators alias.
  if (!::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0,
                                  administrators.address())) {
    LOG_ERROR(L"AllocateAndInitializeSid failed.");
    return FALSE;
  }
  BOOL member = FALSE;
  if (!::CheckTokenMembership(duplicate.get(), administrators.get(), &member)) {
    LOG_ERROR(L"CheckTokenMembership failed.");
    return FALSE;
  }
  *isAdmin = member != FALSE;
  LOG_INFO(member ? L"Is of administrator group." : L"Is not of administrator group.");
  return TRUE;
}
