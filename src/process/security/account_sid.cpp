/*
 * Builds the Administrators or Everyone SID without looking up an account name. On 64-bit systems
 * it uses CreateWellKnownSid, resolved at run time from the already loaded advapi32.dll, into a
 * process-heap buffer. Otherwise it uses AllocateAndInitializeSid. GetAccountSid reports which
 * path it took in *fromAuthority, and FreeAccountSid picks FreeSid or HeapFree by that flag, so a
 * SID and its flag must stay together.
 */
#include "process/security/account_sid.h"

#include "platform/os_version.h"
#include "platform/scoped_types.h"
#include "run/log/log.h"

namespace {

using CreateWellKnownSidFn = BOOL(WINAPI*)(WELL_KNOWN_SID_TYPE, PSID, PSID, DWORD*);

bool CreateWellKnownAccountSid(bool administrators, PSID* sid) {
  // GetModuleHandleW neither loads the module nor takes a reference, so this fails when
  // advapi32.dll is not already in the process.
  HMODULE advapi32 = ::GetModuleHandleW(L"advapi32.dll");
  if (advapi32 == nullptr) {
    LOG_ERROR(L"GetAccountSid: advapi32.dll not loaded (Err = %u)", ::GetLastError());
    return false;
  }
  CreateWellKnownSidFn pfnCreateWellKnownSid =
      reinterpret_cast<CreateWellKnownSidFn>(::GetProcAddress(advapi32, "CreateWellKnownSid"));
  if (pfnCreateWellKnownSid == nullptr) {
    LOG_ERROR(L"GetAccountSid: CreateWellKnownSid not found (Err = %u)", ::GetLastError());
    return false;
  }
  // SECURITY_MAX_SID_SIZE fits any SID, so one call suffices with no size retry.
  DWORD size = SECURITY_MAX_SID_SIZE;
  ScopedHeapMem buffer(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!buffer) {
    LOG_ERROR(L"GetAccountSid: HeapAlloc failed (Err = %u)", ::GetLastError());
    return false;
  }
  // Any request other than administrators yields the Everyone SID.
  const WELL_KNOWN_SID_TYPE type = administrators ? WinBuiltinAdministratorsSid : WinWorldSid;
  if (!pfnCreateWellKnownSid(type, nullptr, buffer.get(), &size)) {
    LOG_ERROR(L"GetAccountSid: CreateWellKnownSid() failed (Err = %u)", ::GetLastError());
    *sid = nullptr;
    return false;
  }
  *sid = buffer.release();  // the caller frees it with FreeAccountSid
  return true;
}

bool AllocateAccountSid(bool administrators, PSID* sid) {
  SID_IDENTIFIER_AUTHORITY worldAuthority = SECURITY_WORLD_SID_AUTHORITY;
  SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
  const BOOL allocated =
      administrators ? ::AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, sid)
                     : ::AllocateAndInitializeSid(&worldAuthority, 1, SECURITY_WORLD_RID, 0, 0, 0,
                                                  0, 0, 0, 0, sid);
  if (!allocated) {
    LOG_ERROR(L"GetAccountSid: AllocateAndInitializeSid() failed (Err = %u)", ::GetLastError());
    *sid = nullptr;
    return false;
  }
  return true;
}

}  // namespace

bool GetAccountSid(const wchar_t* accountName, PSID* sid, bool* fromAuthority) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  if (accountName == nullptr || sid == nullptr || fromAuthority == nullptr) {
    LOG_ERROR(L"GetAccountSid : Invalid input to function");
    return false;
  }
  *sid = nullptr;
  *fromAuthority = false;
  // The name is matched without regard to case. The result is true with a null SID and
  // fromAuthority false, so callers must check the SID; FreeAccountSid accepts the null.
  if (::lstrcmpiW(accountName, L"Administrator") == 0) {
    LOG_INFO(L"GetAccountSid: no SID is built for (%s)", accountName);
    return true;
  }

  // Any name other than Administrators, in any case, yields Everyone.
  const bool administrators = ::lstrcmpiW(accountName, L"Administrators") == 0;
  if (Is64BitOS()) {
    if (!CreateWellKnownAccountSid(administrators, sid)) return false;
  } else {
    // fromAuthority is set only after a successful allocation, so a failure leaves it false with a
    // null SID.
    if (!AllocateAccountSid(administrators, sid)) return false;
    *fromAuthority = true;
  }
  LOG_INFO(L"GetAccountSid: Success");
  return true;
}

void FreeAccountSid(PSID sid, bool fromAuthority) {
  // A null SID, as from the Administrator case or a failed build, is ignored.
  if (sid == nullptr) return;
  if (fromAuthority) {
    ::FreeSid(sid);
  } else {
    ::HeapFree(::GetProcessHeap(), 0, sid);
  }
}
