/*
 * Decides whether a file or folder can be changed only by trusted accounts. CheckAdminOnlyAccess
 * opens the object without write or delete sharing and loads the TrustedAccounts set. It then
 * reads the owner and DACL from the open handle, or through a reader installed by
 * ScopedObjectSecurityForTest, and passes the descriptor to Judge. Judge refuses a missing,
 * invalid or untrusted owner and a missing DACL. JudgeDacl then walks the entries and refuses any
 * effective allow entry that grants change rights to an account outside the set or one it cannot
 * read. On success the open handle can go to the caller, so the object stays fixed while it is
 * used.
 */
#include "process/security/admin_only_access.h"

#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <utility>

#include "platform/trusted_owner.h"
#include "run/log/log.h"

namespace {

// Null means the real GetSecurityInfo read.
ReadObjectSecurityFn g_testReadObjectSecurity = nullptr;

// Reading through the handle, not by path, ties the descriptor to the exact object that was opened
// and locked.
DWORD ReadWithGetSecurityInfo(HANDLE object, PSECURITY_DESCRIPTOR* descriptor) {
  return ::GetSecurityInfo(object, SE_FILE_OBJECT,
                           OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, nullptr, nullptr,
                           nullptr, nullptr, descriptor);
}

// Deny entries only remove rights, so they can never let another account change the object;
// JudgeDacl skips them.
bool IsDenyEntry(BYTE type) {
  return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
         type == ACCESS_DENIED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

// Entries of these kinds hold their SID right after the mask.
bool HoldsSidAfterMask(BYTE type) {
  // Object-type allow entries carry optional GUIDs between the mask and the SID, so their SID does
  // not sit at SidStart. They are refused at the check for such types.
  return type == ACCESS_ALLOWED_ACE_TYPE || type == ACCESS_ALLOWED_CALLBACK_ACE_TYPE;
}

AdminOnlyVerdict JudgeDacl(const wchar_t* path, PACL dacl, const TrustedAccounts& trusted,
                           DWORD* error) {
  // A DACL with no entries grants nothing and passes as kAdminOnly.
  for (DWORD index = 0; index < dacl->AceCount; ++index) {
    void* entry = nullptr;
    if (!::GetAce(dacl, index, &entry)) {
      *error = ::GetLastError();
      LOG_ERROR(L"GetAce (%s, %lu) failed - Error Code (%lu).", path, index, *error);
      return AdminOnlyVerdict::kNotChecked;
    }
    const ACE_HEADER* header = static_cast<const ACE_HEADER*>(entry);
    // Inherit-only entries apply to children, not to this object, so they are not judged here.
    if ((header->AceFlags & INHERIT_ONLY_ACE) != 0 || IsDenyEntry(header->AceType)) continue;
    // Every kind of entry keeps its mask right after the header.
    ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
    // Only bits in kAdminOnlyChangeRights count. An entry whose mask shares none of them is passed
    // whatever else it grants.
    const DWORD rights = allowed->Mask & kAdminOnlyChangeRights;
    if (rights == 0) continue;
    // When change rights sit in an entry whose SID cannot be found at this offset, the object is
    // refused rather than guessed about.
    if (!HoldsSidAfterMask(header->AceType)) {
      LOG_ERROR(L"(%s): entry %lu, of type %u, grants rights 0x%08lX to an account not read here.",
                path, index, static_cast<unsigned>(header->AceType), rights);
      return AdminOnlyVerdict::kWritableByOthers;
    }
    PSID sid = &allowed->SidStart;
    // An invalid SID falls through to refusal, the same as an untrusted one.
    if (::IsValidSid(sid) && trusted.Holds(sid)) continue;
    LOG_ERROR(L"(%s): entry %lu grants (%s) the rights 0x%08lX.", path, index, SidText(sid).c_str(),
              rights);
    return AdminOnlyVerdict::kWritableByOthers;
  }
  // This is reached only when every entry was skipped or granted its rights to a trusted account.
  return AdminOnlyVerdict::kAdminOnly;
}

AdminOnlyVerdict Judge(const wchar_t* path, PSECURITY_DESCRIPTOR descriptor,
                       const TrustedAccounts& trusted, DWORD* error) {
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  // The owner is judged first because an owner can always rewrite the DACL. A trusted DACL under
  // an untrusted owner therefore proves nothing.
  if (!::GetSecurityDescriptorOwner(descriptor, &owner, &defaulted)) {
    *error = ::GetLastError();
    LOG_ERROR(L"GetSecurityDescriptorOwner (%s) failed - Error Code (%lu).", path, *error);
    return AdminOnlyVerdict::kNotChecked;
  }
  if (owner == nullptr || !::IsValidSid(owner)) {
    LOG_ERROR(L"(%s) has no owner.", path);
    return AdminOnlyVerdict::kUntrustedOwner;
  }
  if (!trusted.Holds(owner)) {
    LOG_ERROR(L"(%s) is owned by (%s).", path, SidText(owner).c_str());
    return AdminOnlyVerdict::kUntrustedOwner;
  }
  BOOL present = FALSE;
  PACL dacl = nullptr;
  if (!::GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
    *error = ::GetLastError();
    LOG_ERROR(L"GetSecurityDescriptorDacl (%s) failed - Error Code (%lu).", path, *error);
    return AdminOnlyVerdict::kNotChecked;
  }
  // An absent or null DACL grants everyone full access, so it gets its own verdict.
  if (!present || dacl == nullptr) return AdminOnlyVerdict::kNoDacl;
  return JudgeDacl(path, dacl, trusted, error);
}

}  // namespace

ScopedObjectSecurityForTest::ScopedObjectSecurityForTest(ReadObjectSecurityFn read)
    : ScopedOverride(g_testReadObjectSecurity, read) {}

// The default branch also covers values outside the enumeration.
const wchar_t* AdminOnlyVerdictText(AdminOnlyVerdict verdict) {
  switch (verdict) {
    case AdminOnlyVerdict::kAdminOnly:
      return L"only trusted accounts may change it";
    case AdminOnlyVerdict::kUntrustedOwner:
      return L"its owner is not a trusted account";
    case AdminOnlyVerdict::kNoDacl:
      return L"it has no access list, so anyone may change it";
    case AdminOnlyVerdict::kWritableByOthers:
      return L"its access list lets another account change it";
    case AdminOnlyVerdict::kNotChecked:
    default:
      return L"its owner and access list could not be checked";
  }
}

bool CheckAdminOnlyAccess(const wchar_t* path, ScopedHandle* held, AdminOnlyVerdict* verdict,
                          DWORD* error) {
  LOG_INFO(L"start.");
  LOG_EXIT_ON_RETURN();
  AdminOnlyVerdict ignoredVerdict = AdminOnlyVerdict::kNotChecked;
  // Both verdict and error are optional; locals absorb them so the code below can write freely.
  if (verdict == nullptr) verdict = &ignoredVerdict;
  DWORD ignoredError = ERROR_SUCCESS;
  if (error == nullptr) error = &ignoredError;
  *verdict = AdminOnlyVerdict::kNotChecked;
  *error = ERROR_SUCCESS;
  // The caller's handle is dropped first, so a failure never leaves it holding an object.
  if (held != nullptr) held->reset();
  if (path == nullptr || path[0] == L'\0') {
    LOG_ERROR(L"Invalid Parameters.");
    *error = ERROR_INVALID_PARAMETER;
    return false;
  }
  // No FILE_SHARE_WRITE and no FILE_SHARE_DELETE: while the handle is open
  // no one can write, rename or delete the object. Folders open only with
  // backup semantics; for files the flag changes nothing.
  ScopedHandle object(::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!object) {
    *error = ::GetLastError();
    LOG_ERROR(L"CreateFile (%s) failed - Error Code (%lu).", path, *error);
    return false;
  }
  TrustedAccounts trusted;
  const wchar_t* step = L"";
  // step names the part of the loading that failed, for the log.
  if (!trusted.Load(error, &step)) {
    LOG_ERROR(L"%s failed - Error Code (%lu).", step, *error);
    return false;
  }

  const ReadObjectSecurityFn read =
      g_testReadObjectSecurity != nullptr ? g_testReadObjectSecurity : ReadWithGetSecurityInfo;
  PSECURITY_DESCRIPTOR raw = nullptr;
  const DWORD readError = read(object.get(), &raw);
  // ScopedLocalMem takes the descriptor even when the reader reported an error, so returned memory
  // is freed.
  ScopedLocalMem descriptor(raw);
  // A reader that claims success but returns no descriptor counts as failure with
  // ERROR_INVALID_SECURITY_DESCR.
  if (readError != ERROR_SUCCESS || !descriptor) {
    *error = readError != ERROR_SUCCESS ? readError : ERROR_INVALID_SECURITY_DESCR;
    LOG_ERROR(L"GetSecurityInfo (%s) failed - Error Code (%lu).", path, *error);
    return false;
  }
  *verdict = Judge(path, descriptor.get(), trusted, error);
  if (*verdict != AdminOnlyVerdict::kAdminOnly) {
    // Policy refusals carry no system error, so they get ERROR_ACCESS_DENIED. kNotChecked keeps
    // the API error set inside Judge.
    if (*error == ERROR_SUCCESS) *error = ERROR_ACCESS_DENIED;
    LOG_ERROR(L"(%s) is refused: %s.", path, AdminOnlyVerdictText(*verdict));
    return false;
  }
  LOG_INFO(L"(%s): %s.", path, AdminOnlyVerdictText(*verdict));
  // The handle moves only on success, keeping the sharing lock for the caller; otherwise it closes
  // at return.
  if (held != nullptr) *held = std::move(object);
  return true;
}
