/*
 * Load builds the trusted list. It converts the three well-known SID strings into SIDs held in
 * wellKnown_, then reads the process token's user and default owner into heap buffers and points
 * ownAccount_ and ownDefaultOwner_ into them. Holds compares a SID with those two and with the
 * well-known ones using EqualSid. Before a successful Load, or after a failed one, only the SIDs
 * already converted can match. SidToText and SidText render a SID for log lines, with a fixed
 * phrase when it cannot be converted.
 */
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

bool TrustedAccounts::Load(DWORD* error, const wchar_t** step) {
  static_assert(sizeof(kTrustedAccountSids) / sizeof(kTrustedAccountSids[0]) == kWellKnownCount,
                "one slot per trusted account");
  for (size_t index = 0; index < kWellKnownCount; ++index) {
    PSID sid = nullptr;
    // A failure part way leaves the earlier slots filled.
    if (!::ConvertStringSidToSidW(kTrustedAccountSids[index], &sid)) {
      *error = ::GetLastError();
      *step = L"ConvertStringSidToSid";
      return false;
    }
    // wellKnown_ takes ownership of the SID that ConvertStringSidToSidW allocated.
    wellKnown_[index].reset(sid);
  }
  ScopedHandle token;
  // TOKEN_QUERY is enough to read the user and the owner.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.address())) {
    *error = ::GetLastError();
    *step = L"OpenProcessToken";
    return false;
  }
  if (!ReadTokenItem(token.get(), TokenUser, &tokenUser_, error, step) ||
      !ReadTokenItem(token.get(), TokenOwner, &tokenOwner_, error, step)) {
    return false;
  }
  // Both SIDs point into tokenUser_ and tokenOwner_. Those buffers live in the same object, so the
  // pointers stay valid as long as it does.
  ownAccount_ = static_cast<TOKEN_USER*>(tokenUser_.get())->User.Sid;
  ownDefaultOwner_ = static_cast<TOKEN_OWNER*>(tokenOwner_.get())->Owner;
  return true;
}

bool TrustedAccounts::ReadTokenItem(HANDLE token, TOKEN_INFORMATION_CLASS kind, ScopedHeapMem* item,
                                    DWORD* error, const wchar_t** step) {
  const wchar_t* name =
      kind == TokenUser ? L"GetTokenInformation (TokenUser)" : L"GetTokenInformation (TokenOwner)";
  DWORD size = 0;
  // The first call has no buffer and only reports the size needed. It is expected to fail with
  // ERROR_INSUFFICIENT_BUFFER; any other error stops here.
  if (!::GetTokenInformation(token, kind, nullptr, 0, &size) &&
      ::GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
    *error = ::GetLastError();
    *step = name;
    return false;
  }
  // A zeroed allocation of exactly the reported size, which the second call fills.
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
  // Null or malformed SIDs never match, and they never reach EqualSid.
  if (sid == nullptr || !::IsValidSid(sid)) return false;
  if (ownAccount_ != nullptr && ::EqualSid(sid, ownAccount_)) return true;
  if (ownDefaultOwner_ != nullptr && ::EqualSid(sid, ownDefaultOwner_)) return true;
  for (const ScopedLocalMem& account : wellKnown_) {
    // Slots left empty by a failed Load are skipped.
    if (account && ::EqualSid(sid, account.get())) return true;
  }
  return false;
}

void SidToText(PSID sid, wchar_t* text, size_t size) {
  wchar_t* converted = nullptr;
  if (sid == nullptr || !::ConvertSidToStringSidW(sid, &converted)) {
    // CopyWide refuses rather than cuts, so a buffer too small for the text is left empty.
    CopyWide(text, size, L"an unreadable SID");
    return;
  }
  // holder owns the string that ConvertSidToStringSidW allocated until the function returns.
  ScopedLocalMem holder(converted);
  CopyWide(text, size, converted);
}

std::wstring SidText(PSID sid) {
  wchar_t* text = nullptr;
  if (sid == nullptr || !::ConvertSidToStringSidW(sid, &text)) return L"an unreadable SID";
  ScopedLocalMem holder(text);
  // The std::wstring copy is made before holder goes out of scope.
  return text;
}
