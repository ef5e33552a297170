// Well-known SIDs built without an account-name look-up, for systems where
// the accounts bear localised names.
#pragma once

#include <windows.h>

// "Administrators" (any case) gives the built-in Administrators SID;
// "Administrator" builds nothing (true, sid null); any other name gives the
// Everyone SID. fromAuthority tells how to release it: true means FreeSid,
// false means the process heap.
bool GetAccountSid(const wchar_t* accountName, PSID* sid, bool* fromAuthority);

// Releases a SID from GetAccountSid (or from the process heap) by the flag.
void FreeAccountSid(PSID sid, bool fromAuthority);
