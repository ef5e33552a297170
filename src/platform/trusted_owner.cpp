#include "platform/trusted_owner.h"

#include <aclapi.h>
#include <sddl.h>

#include "platform/wide_format.h"

namespace {

ReadObjectSecurityFn g_testReadKernelObjectSecurity = nullptr;

// LocalSystem, the Administrators group and TrustedInstaller
// (NT SERVICE\TrustedInstaller).
const wchar_t* const kTrustedAccountSids[] = {
    L"S-1-5-18",
    L"S-1-5-32-544",
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
};

// The owner is asked for as well as the descriptor: Wine leaves it out of
// the descriptor when it is not.
DWORD ReadKernelObjectWithGetSecurityInfo(HANDLE object, PSECURITY_DESCRIPTOR* descriptor) {
  PSID owner = nullptr;
  return ::GetSecurityInfo(object, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                           nullptr, nullptr, descriptor);
}

}  // namespace

bool TrustedAccounts::Load(DWORD* error, const wchar_t** step) {
  static_assert(sizeof(kTrustedAccountSids) / sizeof(kTrustedAccountSids[0]) == kWellKnownCount,
                "one slot per trusted account");
  for (size_t index = 0; index < kWellKnownCount; ++index) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(kTrustedAccountSids[index], &sid)) {
      *error = ::GetLastError();
      *step = L"ConvertStringSidToSid";
      return false;
    }
    wellKnown_[index].reset(sid);
  }
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.address())) {
    *error = ::GetLastError();
    *step = L"OpenProcessToken";
    return false;
  }
  if (!ReadTokenItem(token.get(), TokenUser, &tokenUser_, error, step) ||
      !ReadTokenItem(token.get(), TokenOwner, &tokenOwner_, error, step)) {
    return false;
  }
  ownAccount_ = static_cast<TOKEN_USER*>(tokenUser_.get())->User.Sid;
  ownDefaultOwner_ = static_cast<TOKEN_OWNER*>(tokenOwner_.get())->Owner;
  return true;
}

bool TrustedAccounts::ReadTokenItem(HANDLE token, TOKEN_INFORMATION_CLASS kind, ScopedHeapMem* item,
                                    DWORD* error, const wchar_t** step) {
  const wchar_t* name =
      kind == TokenUser ? L"GetTokenInformation (TokenUser)" : L"GetTokenInformation (TokenOwner)";
  DWORD size = 0;
  if (!::GetTokenInformation(token, kind, nullptr, 0, &size) &&
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    *error = ::GetLastError();
    *step = name;
    return false;
  }
  item->reset(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!*item) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    *step = L"HeapAlloc";
    return false;
  }
  if (!::GetTokenInformation(token, kind, item->get(), size, &size)) {
    *error = ::GetLastError();
    *step = name;
    return false;
  }
  return true;
}

bool TrustedAccounts::Holds(PSID sid) const {
  if (sid == nullptr || !::IsValidSid(sid)) return false;
  if (ownAccount_ != nullptr && ::EqualSid(sid, ownAccount_)) return true;
  if (ownDefaultOwner_ != nullptr && ::EqualSid(sid, ownDefaultOwner_)) return true;
  for (const ScopedLocalMem& account : wellKnown_) {
    if (account && ::EqualSid(sid, account.get())) return true;
  }
  return false;
}

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (sid == nullptr || !::ConvertSidToStringSidW(sid, &text)) return L"an unreadable SID";
  ScopedLocalMem holder(text);
  return text;
}

ScopedKernelObjectSecurityForTest::ScopedKernelObjectSecurityForTest(ReadObjectSecurityFn read)
    : ScopedOverride(g_testReadKernelObjectSecurity, read) {}

OwnerVerdict JudgeKernelObjectOwner(HANDLE object, std::wstring* ownerText, DWORD* error,
                                    const wchar_t** step) {
  ownerText->clear();
  *error = ERROR_SUCCESS;
  *step = L"";
  TrustedAccounts trusted;
  if (!trusted.Load(error, step)) return OwnerVerdict::kNotChecked;
  const ReadObjectSecurityFn read = g_testReadKernelObjectSecurity != nullptr
                                        ? g_testReadKernelObjectSecurity
                                        : ReadKernelObjectWithGetSecurityInfo;
  PSECURITY_DESCRIPTOR raw = nullptr;
  const DWORD readError = read(object, &raw);
  ScopedLocalMem descriptor(raw);
  if (readError != ERROR_SUCCESS || !descriptor) {
    *error = readError != ERROR_SUCCESS ? readError : ERROR_INVALID_SECURITY_DESCR;
    *step = L"GetSecurityInfo";
    return OwnerVerdict::kNotChecked;
  }
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  if (!::GetSecurityDescriptorOwner(descriptor.get(), &owner, &defaulted)) {
    *error = ::GetLastError();
    *step = L"GetSecurityDescriptorOwner";
    return OwnerVerdict::kNotChecked;
  }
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
  if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &raw,
                                                              nullptr)) {
    *error = ::GetLastError();
    return false;
  }
  descriptor->reset(raw);
  return true;
}
