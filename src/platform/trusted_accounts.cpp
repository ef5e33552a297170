#include "platform/trusted_accounts.h"

#include <sddl.h>

#include "platform/wide_string.h"

namespace {

// LocalSystem, the Administrators group and TrustedInstaller
// (NT SERVICE\TrustedInstaller).
const wchar_t* const kTrustedAccountSids[] = {
    L"S-1-5-18",
    L"S-1-5-32-544",
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
};

}  // namespace

bool TrustedAccounts::Load(DWORD* error, const wchar_t** failedCall) {
  static_assert(sizeof(kTrustedAccountSids) / sizeof(kTrustedAccountSids[0]) == kWellKnownCount,
                "one slot per well-known account");
  for (size_t index = 0; index < kWellKnownCount; ++index) {
    PSID sid = nullptr;
    if (!::ConvertStringSidToSidW(kTrustedAccountSids[index], &sid)) {
      *error = ::GetLastError();
      *failedCall = L"ConvertStringSidToSid";
      return false;
    }
    wellKnown_[index].reset(sid);
  }
  ScopedHandle token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.address())) {
    *error = ::GetLastError();
    *failedCall = L"OpenProcessToken";
    return false;
  }
  DWORD size = 0;
  if (!::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size) &&
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    *error = ::GetLastError();
    *failedCall = L"GetTokenInformation (TokenUser)";
    return false;
  }
  tokenUser_.reset(::HeapAlloc(::GetProcessHeap(), HEAP_ZERO_MEMORY, size));
  if (!tokenUser_) {
    *error = ERROR_NOT_ENOUGH_MEMORY;
    *failedCall = L"HeapAlloc";
    return false;
  }
  if (!::GetTokenInformation(token.get(), TokenUser, tokenUser_.get(), size, &size)) {
    *error = ::GetLastError();
    *failedCall = L"GetTokenInformation (TokenUser)";
    return false;
  }
  ownAccount_ = static_cast<TOKEN_USER*>(tokenUser_.get())->User.Sid;
  return true;
}

bool TrustedAccounts::Holds(PSID sid) const {
  if (sid == nullptr || !::IsValidSid(sid)) return false;
  if (ownAccount_ != nullptr && ::EqualSid(sid, ownAccount_)) return true;
  for (const ScopedLocalMem& account : wellKnown_) {
    if (account && ::EqualSid(sid, account.get())) return true;
  }
  return false;
}

void SidToText(PSID sid, wchar_t* text, size_t size) {
  wchar_t* converted = nullptr;
  if (sid == nullptr || !::ConvertSidToStringSidW(sid, &converted)) {
    CopyWide(text, size, L"an unreadable SID");
    return;
  }
  ScopedLocalMem holder(converted);
  CopyWide(text, size, converted);
}
