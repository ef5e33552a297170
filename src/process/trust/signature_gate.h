// The gate before every start of a program that the process did not get from
// Windows itself (setups, packs, the cleaner, uninstallers): the program file
// is held (HeldFile) and passes only when its Authenticode signature verifies
// with WinVerifyTrust over the whole chain (revocation from the local cache
// only, so a computer without Internet access still installs) and, when the
// signature policy lists signers, its signer certificate is one of them. In
// audit mode every check is made and logged and nothing is refused.
#pragma once

#include <windows.h>

#include "process/trust/held_file.h"
#include "process/trust/signature_policy.h"

enum class SignatureVerdict {
  kTrusted,          // signed, verified, and by a signer the policy trusts
  kUnsigned,         // no signature at all
  kBadSignature,     // a signature that does not verify (changed file, bad chain, revoked...)
  kUntrustedSigner,  // verified, but its signer is not on the policy's list
  kNotChecked,       // the file could not be held or the check could not be made
};

// What the verdict says, for log lines ("not signed", ...).
const wchar_t* SignatureVerdictText(SignatureVerdict verdict);

// Checks the held file against policy. True when the program may start:
// trusted, or any verdict in audit mode. *verdict gets what the check found,
// *trustError WinVerifyTrust's result (or the HRESULT of a Win32 error).
// Logs the outcome, and a refusal with its reason.
bool PassSignatureGate(const HeldFile& file, const SignaturePolicy& policy,
                       SignatureVerdict* verdict, LONG* trustError);

// Holds path and passes it through the gate with the policy of the moment.
// False (enforce mode only) leaves nothing held. In audit mode a file that
// cannot be held is let through unheld, with its log line.
bool HoldAndAuthenticate(const wchar_t* path, HeldFile* file, SignatureVerdict* verdict);
