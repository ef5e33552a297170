/*
 * Checks and repairs the access list of the product folder before the program uses it.
 * SecureProductFolder turns the argument into a path, opens the folder to read its security
 * descriptor and refuses it unless TrustedAccounts holds the owner. It then takes one of two
 * paths. A missing or NULL DACL is replaced whole from kNullDaclReplacementSddl. Otherwise
 * PlanRepair copies every entry, cutting the shared groups' allow entries that carry a bit of
 * kAdminOnlyChangeRights, and only when something was cut does BuildAcl pack the copies into a new
 * list that SetRepairedDacl writes by name. Each failing step stores a Win32 code in *error and
 * logs it.
 */
#include "process/security/product_folder_repair.h"

#include <sddl.h>

#include <string>
#include <vector>

#include "platform/scoped_types.h"
#include "platform/trusted_accounts.h"
#include "process/security/admin_folder.h"
#include "process/security/admin_only_access.h"
#include "process/security/folder_argument.h"
#include "run/log/log.h"

namespace {

// Everyone, Users and Authenticated Users.
const wchar_t* const kSharedGroupSids[] = {L"S-1-1-0", L"S-1-5-32-545", L"S-1-5-11"};

// What replaces a NULL DACL.
const wchar_t kNullDaclReplacementSddl[] =
    L"D:(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;WD)(A;OICI;0x1200a9;;;BU)"
    L"(A;OICI;0x1200a9;;;AU)";

// Text form of a SID for log messages, built in a fixed 256-character buffer.
std::wstring SidText(PSID sid) {
  wchar_t text[256] = {};
  SidToText(sid, text, 256);
  return text;
}

// Builds each shared-group SID from its string form on every call and compares it with sid. A
// string that fails to convert is skipped, so that group never matches. ScopedLocalMem frees each
// converted SID before the next pass or the return.
bool IsSharedGroup(PSID sid) {
  for (const wchar_t* text : kSharedGroupSids) {
    PSID group = nullptr;
    if (!::ConvertStringSidToSidW(text, &group)) continue;
    ScopedLocalMem holder(group);
    if (::EqualSid(sid, group)) return true;
  }
  return false;
}

// The entries of the new DACL, each a copy of an old one, some with a new mask.
struct RepairPlan {
  // Each element is one whole ACE, copied byte for byte and AceSize long, in the order the new
  // DACL will hold them.
  std::vector<std::vector<BYTE>> entries;
  // How many allow entries had their mask cut; zero means the DACL is left untouched.
  size_t repaired = 0;
  // Whether the new DACL is set as protected, which is also when the inherited entries were
  // appended to entries.
  bool protect = false;
};

// Walks the DACL in order and sorts each copied entry into two groups. The folder's own entries go
// straight into plan->entries. Inherited ones are gathered apart and appended after all own
// entries, and only when the DACL ends up protected, so own entries still come first. Example: an
// own entry grants Everyone full control and an inherited one grants Users modify. Both are cut,
// inheritedRepaired becomes true and protect is set. The new list then holds the Everyone entry,
// then the Users entry with INHERITED_ACE cleared. A GetAce failure stops the walk before anything
// is written.
bool PlanRepair(const wchar_t* path, PACL dacl, bool wasProtected, RepairPlan* plan, DWORD* error) {
  std::vector<std::vector<BYTE>> inherited;
  bool inheritedRepaired = false;
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* raw = nullptr;
    if (!::GetAce(dacl, index, &raw)) {
      *error = ::GetLastError();
      LOG_ERROR(L"GetAce (%s, %lu) failed - Error Code (%lu).", path, index, *error);
      return false;
    }
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(raw);
    // The copy is edited, never the live ACE, so the descriptor read from the folder stays as it
    // was.
    std::vector<BYTE> entry(static_cast<const BYTE*>(raw),
                            static_cast<const BYTE*>(raw) + header->AceSize);
    ACE_HEADER* copy = reinterpret_cast<ACE_HEADER*>(entry.data());
    const bool isInherited = (copy->AceFlags & INHERITED_ACE) != 0;
    // Only plain allow entries are checked; deny, audit and object entries pass through unchanged,
    // even when they name a shared group.
    if (copy->AceType == ACCESS_ALLOWED_ACE_TYPE) {
      ACCESS_ALLOWED_ACE* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(copy);
      PSID sid = &allowed->SidStart;
      // A mask is cut only when it holds at least one admin-only right. An entry that grants only
      // reading keeps its exact mask and is not counted.
      if ((allowed->Mask & kAdminOnlyChangeRights) != 0 && ::IsValidSid(sid) &&
          IsSharedGroup(sid)) {
        LOG_WARN(L"(%s): entry %lu%s grants (%s) the rights 0x%08lX: cut to read and execute.",
                 path, index, isInherited ? L" (inherited)" : L"", SidText(sid).c_str(),
                 allowed->Mask);
        // The whole mask is replaced, not just the offending bits. The flags, including the
        // inheritance flags, stay as copied.
        allowed->Mask = kSharedFolderReadExecute;
        ++plan->repaired;
        if (isInherited) inheritedRepaired = true;
      }
    }
    if (isInherited) {
      // Entries written into a protected DACL become the folder's own, so the flag is cleared.
      // When the DACL stays unprotected these copies are dropped, and the parent supplies the
      // inherited entries again.
      copy->AceFlags &= ~INHERITED_ACE;
      inherited.push_back(std::move(entry));
    } else {
      plan->entries.push_back(std::move(entry));
    }
  }
  // The parent's entries come back by themselves unless the DACL is
  // protected; one that itself needed the repair can only be kept out so.
  plan->protect = wasProtected || inheritedRepaired;
  if (plan->protect) {
    for (std::vector<BYTE>& entry : inherited) plan->entries.push_back(std::move(entry));
  }
  return true;
}

// Sizes the list exactly: the ACL header plus the sum of the entry sizes. AddAce with MAXDWORD
// then appends each entry at the end, in plan order, and no space is left over. On failure acl may
// still hold the allocation, which ScopedHeapMem frees.
bool BuildAcl(const RepairPlan& plan, ScopedHeapMem* acl, DWORD* error) {
  DWORD size = sizeof(ACL);
  for (const std::vector<BYTE>& entry : plan.entries) size += static_cast<DWORD>(entry.size());
  acl->reset(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!*acl) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    LOG_ERROR(L"HeapAlloc failed - Error Code (%lu).", *error);
    return false;
  }
  PACL list = static_cast<PACL>(acl->get());
  if (!::InitializeAcl(list, size, ACL_REVISION)) {
    *error = ::GetLastError();
    LOG_ERROR(L"InitializeAcl failed - Error Code (%lu).", *error);
    return false;
  }
  for (const std::vector<BYTE>& entry : plan.entries) {
    // ACL_REVISION_DS would be needed for object entries; AddAce raises the
    // list's revision itself when one comes.
    if (!::AddAce(list, ACL_REVISION, MAXDWORD, const_cast<BYTE*>(entry.data()),
                  static_cast<DWORD>(entry.size()))) {
      *error = ::GetLastError();
      LOG_ERROR(L"AddAce failed - Error Code (%lu).", *error);
      return false;
    }
  }
  return true;
}

// Chooses the protected or unprotected flag explicitly, so the folder's inheritance from its
// parent is set either way rather than left as it was. The code from SetNamedDacl is passed on
// unchanged.
bool SetRepairedDacl(const std::wstring& path, PACL dacl, bool protect, DWORD* error) {
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (protect ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const DWORD setError = SetNamedDacl(path.c_str(), what, dacl);
  if (setError != ERROR_SUCCESS) {
    *error = setError;
    LOG_ERROR(L"SetNamedSecurityInfo (%s) failed - Error Code (%lu).", path.c_str(), *error);
    return false;
  }
  return true;
}

// Replaces a missing DACL with the fixed SDDL list, set unprotected so the parent's inheritable
// entries are added to it. dacl points into descriptor, so descriptor must stay alive until
// SetRepairedDacl returns.
bool ReplaceNullDacl(const std::wstring& path, DWORD* error) {
  LOG_WARN(
      L"(%s) has no access list: SYSTEM and Administrators get full control, the others "
      L"read and execute.",
      path.c_str());
  PSECURITY_DESCRIPTOR raw = nullptr;
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(kNullDaclReplacementSddl,
                                                              SDDL_REVISION_1, &raw, nullptr)) {
    *error = ::GetLastError();
    LOG_ERROR(L"ConvertStringSecurityDescriptorToSecurityDescriptor failed - Error Code (%lu).",
              *error);
    return false;
  }
  ScopedLocalMem descriptor(raw);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) {
    *error = ::GetLastError();
    LOG_ERROR(L"GetSecurityDescriptorDacl failed - Error Code (%lu).", *error);
    return false;
  }
  return SetRepairedDacl(path, dacl, false, error);
}

// Reads the folder's owner, DACL and its control bits.
bool ReadFolderSecurity(const std::wstring& path, ScopedLocalMem* descriptor, DWORD* error) {
  // Opens the folder itself with only READ_CONTROL and full sharing, so others using the folder
  // are not blocked. FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a directory.
  ScopedHandle folder(::CreateFileW(path.c_str(), READ_CONTROL,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!folder) {
    *error = ::GetLastError();
    LOG_ERROR(L"CreateFile (%s) failed - Error Code (%lu).", path.c_str(), *error);
    return false;
  }
  PSECURITY_DESCRIPTOR raw = nullptr;
  // The descriptor is taken over before the check, so it is freed on every path. A success that
  // leaves raw null becomes ERROR_INVALID_SECURITY_DESCR, so true never comes with a null
  // descriptor.
  const DWORD readError = ReadObjectSecurity(folder.get(), &raw);
  descriptor->reset(raw);
  if (readError != ERROR_SUCCESS || !*descriptor) {
    *error = readError != ERROR_SUCCESS ? readError : ERROR_INVALID_SECURITY_DESCR;
    LOG_ERROR(L"GetSecurityInfo (%s) failed - Error Code (%lu).", path.c_str(), *error);
    return false;
  }
  return true;
}

// Loads the trusted accounts anew on each call, and a load failure logs the name of the call that
// Load reports. When the descriptor has no owner, the refusal message says no one.
bool CheckOwner(const std::wstring& path, PSECURITY_DESCRIPTOR descriptor, DWORD* error) {
  TrustedAccounts trusted;
  const wchar_t* failedCall = L"";
  if (!trusted.Load(error, &failedCall)) {
    LOG_ERROR(L"%s failed - Error Code (%lu).", failedCall, *error);
    return false;
  }
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) {
    *error = ::GetLastError();
    LOG_ERROR(L"GetSecurityDescriptorOwner (%s) failed - Error Code (%lu).", path.c_str(), *error);
    return false;
  }
  if (!trusted.Holds(owner)) {
    *error = ERROR_ACCESS_DENIED;
    LOG_ERROR(L"(%s) is refused: it is owned by (%s), not a trusted account - Error Code (%lu).",
              path.c_str(), owner != nullptr ? SidText(owner).c_str() : L"no one", *error);
    return false;
  }
  return true;
}

}  // namespace

bool SecureProductFolder(const wchar_t* folder, DWORD* error) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  DWORD ignored = ERROR_SUCCESS;
  // A null error is allowed: the codes then go to a local that is discarded, so every step below
  // can write *error without checking.
  if (error == nullptr) error = &ignored;
  std::wstring path;
  // On false the helper has already set *error, and nothing else is done.
  if (!TakeFolderArgument(__func__, folder, &path, error)) return false;

  ScopedLocalMem descriptor;
  if (!ReadFolderSecurity(path, &descriptor, error)) return false;
  if (!CheckOwner(path, descriptor.get(), error)) return false;

  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) {
    *error = ::GetLastError();
    LOG_ERROR(L"GetSecurityDescriptorDacl (%s) failed - Error Code (%lu).", path.c_str(), *error);
    return false;
  }
  // An absent or NULL DACL takes the replacement path and returns its result; no entry-by-entry
  // planning happens then.
  if (!present || dacl == nullptr) return ReplaceNullDacl(path, error);

  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  if (!::GetSecurityDescriptorControl(descriptor.get(), &control, &revision)) {
    *error = ::GetLastError();
    LOG_ERROR(L"GetSecurityDescriptorControl (%s) failed - Error Code (%lu).", path.c_str(),
              *error);
    return false;
  }
  RepairPlan plan;
  // The protected bit decides whether inherited entries are copied in as the folder's own.
  if (!PlanRepair(path.c_str(), dacl, (control & SE_DACL_PROTECTED) != 0, &plan, error)) {
    return false;
  }
  // Nothing is written when no entry was cut, so a folder that is already repaired is only read.
  if (plan.repaired == 0) {
    LOG_INFO(L"(%s): no entry lets the shared groups change it.", path.c_str());
    return true;
  }
  ScopedHeapMem acl;
  if (!BuildAcl(plan, &acl, error)) return false;
  // The DACL is protected only when plan.protect is set; otherwise it is written unprotected.
  if (!SetRepairedDacl(path, static_cast<PACL>(acl.get()), plan.protect, error)) return false;
  LOG_INFO(L"(%s): %u entries repaired to read and execute, passed on to its files.", path.c_str(),
           static_cast<unsigned>(plan.repaired));
  return true;
}
