/*
 * JudgeKernelObjectOwner loads the trusted accounts, then reads the object's security descriptor
 * through the test reader or GetSecurityInfo. It takes the owner from the descriptor and asks
 * TrustedAccounts::Holds about it. A failure in any read gives kNotChecked; a missing or invalid
 * owner gives kUntrusted. BuildSharedObjectDescriptor writes an SDDL string that grants access to
 * SYSTEM, the Administrators group and, when othersRights is nonzero, Everyone, and converts that
 * string into a descriptor.
 */
#include "platform/trusted_owner.h"

#include <aclapi.h>
#include <sddl.h>

#include "platform/wide_format.h"

namespace {

// Null means the GetSecurityInfo reader is used. Set only through
// ScopedKernelObjectSecurityForTest, and read on each JudgeKernelObjectOwner call.
ReadObjectSecurityFn g_testReadKernelObjectSecurity = nullptr;

// The owner is asked for as well as the descriptor: Wine leaves it out of
// the descriptor when it is not.
DWORD ReadKernelObjectWithGetSecurityInfo(HANDLE object, PSECURITY_DESCRIPTOR* descriptor) {
  // owner points into *descriptor. It is requested only so that the owner is included, and is not
  // used here.
  PSID owner = nullptr;
  return ::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                           nullptr, nullptr, descriptor);
}

}  // namespace

ScopedKernelObjectSecurityForTest::ScopedKernelObjectSecurityForTest(ReadObjectSecurityFn read)
    : ScopedOverride(g_testReadKernelObjectSecurity, read) {}

OwnerVerdict JudgeKernelObjectOwner(HANDLE object, std::wstring* ownerText, DWORD* error,
                                    const wchar_t** step) {
  // Outputs are reset first, so the trusted and untrusted paths report ERROR_SUCCESS and an empty
  // step.
  ownerText->clear();
  *error = ERROR_SUCCESS;
  *step = L"";
  TrustedAccounts trusted;
  // Load fills in *error and *step itself.
  if (!trusted.Load(error, step)) return OwnerVerdict::kNotChecked;
  const ReadObjectSecurityFn read = g_testReadKernelObjectSecurity != nullptr
                                        ? g_testReadKernelObjectSecurity
                                        : ReadKernelObjectWithGetSecurityInfo;
  PSECURITY_DESCRIPTOR raw = nullptr;
  const DWORD readError = read(object, &raw);
  // The descriptor is taken into ScopedLocalMem before the error check, so one returned along with
  // an error is still held.
  ScopedLocalMem descriptor(raw);
  if (readError != ERROR_SUCCESS || !descriptor) {
    *error = readError != ERROR_SUCCESS ? readError : ERROR_INVALID_SECURITY_DESCR;
    *step = L"GetSecurityInfo";
    return OwnerVerdict::kNotChecked;
  }
  // owner points into the descriptor and is valid only while descriptor lives.
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted)) {
    *error = ::GetLastError();
    *step = L"GetSecurityDescriptorOwner";
    return OwnerVerdict::kNotChecked;
  }
  // An object with no owner is judged untrusted, not unchecked.
  if (owner == nullptr || !::IsValidSid(owner)) {
    *ownerText = L"no owner";
    return OwnerVerdict::kUntrusted;
  }
  *ownerText = SidText(owner);
  return trusted.Holds(owner) ? OwnerVerdict::kTrusted : OwnerVerdict::kUntrusted;
}

bool BuildSharedObjectDescriptor(DWORD adminRights, DWORD othersRights, ScopedLocalMem* descriptor,
                                 DWORD* error) {
  // P: the DACL takes no inherited entry.
  wchar_t sddl[160] = {};
  // SY, BA and WD are the SDDL aliases for LocalSystem, Administrators and Everyone. %08lX writes
  // each access mask as eight hex digits.
  const int written =
      othersRights != 0
          ? FormatWide(sddl, 160, L"D:P(A;;0x%08lX;;;SY)(A;;0x%08lX;;;BA)(A;;0x%08lX;;;WD)",
                       adminRights, adminRights, othersRights)
          : FormatWide(sddl, 160, L"D:P(A;;0x%08lX;;;SY)(A;;0x%08lX;;;BA)", adminRights,
                       adminRights);
  if (written < 0) {
    *error = ERROR_INSUFFICIENT_BUFFER;
    return false;
  }
  PSECURITY_DESCRIPTOR raw = nullptr;
  // The string has no O: part, so the descriptor carries no owner.
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &raw,
                                                              nullptr)) {
    *error = ::GetLastError();
    return false;
  }
  descriptor->reset(raw);
  return true;
}
