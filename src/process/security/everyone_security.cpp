/*
 * Builds a SECURITY_ATTRIBUTES whose descriptor holds a DACL with a single grant to the Everyone
 * SID, and releases those pieces later. The Advapi32 entry points are bound at run time:
 * BindSecurityFunctions takes the module already mapped or loads it by its full system path,
 * records it in g_advapi32 and fills a SecurityFunctions table. CreateSecurityAttributeForEveryone
 * then builds the SID, the ACL and the descriptor in that order, each resting on the one before.
 * FreeSecurityAttributeForEveryone looks FreeSid up again in the recorded module, so it can free
 * only after a Create call has bound it; both paths release through ReleaseItems.
 */
#include "process/security/everyone_security.h"

#include <aclapi.h>

#include <cstring>

#include "platform/library_load.h"
#include "platform/system_folder.h"
#include "run/log/log.h"

namespace {

using AllocateAndInitializeSidFn = BOOL(WINAPI*)(PSID_IDENTIFIER_AUTHORITY, BYTE, DWORD, DWORD,
                                                 DWORD, DWORD, DWORD, DWORD, DWORD, DWORD, PSID*);
using SetEntriesInAclWFn = DWORD(WINAPI*)(ULONG, PEXPLICIT_ACCESS_W, PACL, PACL*);
using InitializeSecurityDescriptorFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, DWORD);
using SetSecurityDescriptorDaclFn = BOOL(WINAPI*)(PSECURITY_DESCRIPTOR, BOOL, PACL, BOOL);
using FreeSidFn = PVOID(WINAPI*)(PSID);

// Advapi32 stays mapped for the life of the process; the handle is kept so
// that the free function finds FreeSid in the same module.
HMODULE g_advapi32 = nullptr;

// Create uses the table only after BindSecurityFunctions has found all five entries; on a failed
// bind some of them may be set and others null.
struct SecurityFunctions {
  AllocateAndInitializeSidFn pfnAllocateAndInitializeSid;
  SetEntriesInAclWFn pfnSetEntriesInAclW;
  InitializeSecurityDescriptorFn pfnInitializeSecurityDescriptor;
  SetSecurityDescriptorDaclFn pfnSetSecurityDescriptorDacl;
  FreeSidFn pfnFreeSid;
};

bool BindSecurityFunctions(SecurityFunctions* functions) {
  // GetModuleHandleW maps nothing; the load from the system folder's full path runs only when
  // Advapi32 is not mapped yet.
  HMODULE advapi32 = ::GetModuleHandleW(L"Advapi32.dll");
  wchar_t path[MAX_PATH] = {};
  if (advapi32 == nullptr && GetSystemFilePath(L"advapi32.dll", path, MAX_PATH)) {
    advapi32 = LoadLibraryByFullPath(path);
  }
  if (advapi32 == nullptr) {
    LOG_ERROR(L"Advapi32.dll not loaded - Error Code (%d).", static_cast<int>(::GetLastError()));
    return false;
  }
  // Recorded before the look-ups, so g_advapi32 is set even when a later look-up fails and the
  // bind returns false.
  g_advapi32 = advapi32;

  functions->pfnAllocateAndInitializeSid = reinterpret_cast<AllocateAndInitializeSidFn>(
      ::GetProcAddress(advapi32, "AllocateAndInitializeSid"));
  functions->pfnSetEntriesInAclW =
      reinterpret_cast<SetEntriesInAclWFn>(::GetProcAddress(advapi32, "SetEntriesInAclW"));
  functions->pfnInitializeSecurityDescriptor = reinterpret_cast<InitializeSecurityDescriptorFn>(
      ::GetProcAddress(advapi32, "InitializeSecurityDescriptor"));
  functions->pfnSetSecurityDescriptorDacl = reinterpret_cast<SetSecurityDescriptorDaclFn>(
      ::GetProcAddress(advapi32, "SetSecurityDescriptorDacl"));
  functions->pfnFreeSid = reinterpret_cast<FreeSidFn>(::GetProcAddress(advapi32, "FreeSid"));
  if (functions->pfnAllocateAndInitializeSid == nullptr ||
      functions->pfnSetEntriesInAclW == nullptr ||
      functions->pfnInitializeSecurityDescriptor == nullptr ||
      functions->pfnSetSecurityDescriptorDacl == nullptr || functions->pfnFreeSid == nullptr) {
    LOG_ERROR(L"Security functions not found - Error Code (%d).",
              static_cast<int>(::GetLastError()));
    return false;
  }
  return true;
}

// Null until some BindSecurityFunctions call has found the module.
FreeSidFn FindFreeSid() {
  if (g_advapi32 == nullptr) return nullptr;
  return reinterpret_cast<FreeSidFn>(::GetProcAddress(g_advapi32, "FreeSid"));
}

// Releases whatever of the three items is set and clears them, so that a
// later free of the same items finds nothing to release twice.
void ReleaseItems(FreeSidFn pfnFreeSid, PSID* sid, PACL* acl, PSECURITY_DESCRIPTOR* descriptor) {
  // The descriptor comes from LocalAlloc and the ACL from SetEntriesInAclW, which hands it out for
  // LocalFree; the SID came from AllocateAndInitializeSid and goes back through FreeSid.
  if (*descriptor != nullptr) ::LocalFree(*descriptor);
  *descriptor = nullptr;
  if (*acl != nullptr) ::LocalFree(*acl);
  *acl = nullptr;
  if (*sid != nullptr) pfnFreeSid(*sid);
  *sid = nullptr;
}

}  // namespace

bool CreateSecurityAttributeForEveryone(SECURITY_ATTRIBUTES* record, PSID* sid, PACL* acl,
                                        PSECURITY_DESCRIPTOR* descriptor, DWORD accessMask) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  // The outputs are cleared before any work, so every failure below leaves the caller holding
  // nulls.
  if (record == nullptr || sid == nullptr || acl == nullptr || descriptor == nullptr) {
    LOG_ERROR(L"Invalid Parameters.");
    return false;
  }
  std::memset(record, 0, sizeof(*record));
  *sid = nullptr;
  *acl = nullptr;
  *descriptor = nullptr;

  SecurityFunctions functions;
  if (!BindSecurityFunctions(&functions)) return false;

  SID_IDENTIFIER_AUTHORITY worldAuthority = SECURITY_WORLD_SID_AUTHORITY;
  // One sub-authority under the world authority gives S-1-1-0, Everyone; with a count of 1 the
  // seven trailing zeros are not read.
  if (!functions.pfnAllocateAndInitializeSid(&worldAuthority, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0,
                                             0, 0, sid)) {
    LOG_ERROR(L"AllocateAndInitializeSid failed - Error Code (%d).",
              static_cast<int>(::GetLastError()));
    *sid = nullptr;
    return false;
  }

  EXPLICIT_ACCESS_W entry;
  std::memset(&entry, 0, sizeof(entry));
  entry.grfAccessPermissions = accessMask;
  entry.grfAccessMode = GRANT_ACCESS;
  entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
  entry.Trustee.pMultipleTrustee = nullptr;
  entry.Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
  entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  entry.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
  // With TRUSTEE_IS_SID the name field holds the SID pointer itself; the cast only fits the
  // field's type.
  entry.Trustee.ptstrName = static_cast<LPWSTR>(*sid);
  // A null old ACL means the new ACL holds just this one entry; the call allocates it and stores
  // it in *acl.
  const DWORD aclResult = functions.pfnSetEntriesInAclW(1, &entry, nullptr, acl);
  if (aclResult != ERROR_SUCCESS) {
    LOG_ERROR(L"SetEntriesInAcl failed - Error Code (%d).", static_cast<int>(aclResult));
    *acl = nullptr;
    // The ACL pointer was cleared just above, so only the SID is released here.
    ReleaseItems(functions.pfnFreeSid, sid, acl, descriptor);
    return false;
  }

  *descriptor = ::LocalAlloc(LPTR, SECURITY_DESCRIPTOR_MIN_LENGTH);
  // SECURITY_DESCRIPTOR_MIN_LENGTH is the size of an absolute descriptor, and LPTR zero-fills it
  // before InitializeSecurityDescriptor writes the revision.
  if (*descriptor == nullptr) {
    LOG_ERROR(L"LocalAlloc failed - Error Code (%d).", static_cast<int>(::GetLastError()));
    ReleaseItems(functions.pfnFreeSid, sid, acl, descriptor);
    return false;
  }
  if (!functions.pfnInitializeSecurityDescriptor(*descriptor, SECURITY_DESCRIPTOR_REVISION)) {
    LOG_ERROR(L"InitializeSecurityDescriptor failed - Error Code (%d).",
              static_cast<int>(::GetLastError()));
    ReleaseItems(functions.pfnFreeSid, sid, acl, descriptor);
    return false;
  }
  // The absolute descriptor stores a pointer to *acl rather than a copy, so the ACL must live as
  // long as the descriptor is used; that is why the caller holds all three items.
  if (!functions.pfnSetSecurityDescriptorDacl(*descriptor, TRUE, *acl, FALSE)) {
    LOG_ERROR(L"SetSecurityDescriptorDacl failed - Error Code (%d).",
              static_cast<int>(::GetLastError()));
    ReleaseItems(functions.pfnFreeSid, sid, acl, descriptor);
    return false;
  }

  // The record only points at the caller's descriptor, and handles created with it are not
  // inheritable.
  record->nLength = sizeof(SECURITY_ATTRIBUTES);
  record->lpSecurityDescriptor = *descriptor;
  record->bInheritHandle = FALSE;
  return true;
}

// The three items arrive by value, so the clearing in ReleaseItems affects only these copies; the
// caller's own variables keep their former values.
bool FreeSecurityAttributeForEveryone(SECURITY_ATTRIBUTES* record, PSID sid, PACL acl,
                                      PSECURITY_DESCRIPTOR descriptor) {
  if (record == nullptr) return false;
  FreeSidFn pfnFreeSid = FindFreeSid();
  if (pfnFreeSid == nullptr) {
    LOG_ERROR(L"FreeSid not found - Error Code (%d).", static_cast<int>(::GetLastError()));
    return false;
  }
  ReleaseItems(pfnFreeSid, &sid, &acl, &descriptor);
  return true;
}
