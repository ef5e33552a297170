"""The table of the signature gate that the scenarios of each client-agent
job run through (the service pack, the relay setup, the minor-upgrade pack,
the agent setup): which copy of the test double the job gets, the signature
policy it meets, and the gate's verdict read back from the log. Each copy is
published with a manifest made for it, so that only the signature tells a
refused file from a good one.

Under Wine WinVerifyTrust does not check that a self-signed certificate
chains to a trusted root: both test signers of the build verify here, and the
policy's list of trusted signers is what tells them apart (the policy lists
the trusted test signer in every row)."""

import re

import pytest

from signature_policy import AUDIT, SignaturePolicy

# id: (the copy of the double (an attribute of harness.Signing), audit mode,
#      the gate's reason for refusing it, None when it runs)
GATE_CASES = {
    "trusted-signer": ("signed_double", False, None),
    "unsigned": ("unsigned_double", False, "not signed (0x800B0100)"),
    "other-signer": ("other_signer_double", False, "its signer is not trusted (0x00000000)"),
    "changed-after-signing": ("tampered_double", False,
                              "its signature does not verify (0x80096010)"),
    "audit-unsigned": ("unsigned_double", True, None),
}

AUDIT_LINE = "runs although not signed (0x800B0100)."


@pytest.fixture
def policy():
    policy = SignaturePolicy()
    yield policy
    policy.clear()


def arrange(folder, policy, case):
    """Sets the policy of the case (the trusted test signer listed, audit
    mode where the case says so) and returns the bytes the job is to get."""
    variant, audit, _ = GATE_CASES[case]
    policy.trust(folder.signing.thumbprint("trusted"))
    if audit:
        policy.mode(AUDIT)
    return getattr(folder.signing, variant).read_bytes()


def verdicts(messages, name):
    """The gate's lines about the file name (any folder): ("refused", reason),
    ("audit", rest of the line) or ("trusted", None), in order."""
    found = []
    file = re.escape("\\" + name)
    for line in messages:
        if match := re.fullmatch(rf"\(.*{file}\) is not run: (.*)\.", line):
            found.append(("refused", match.group(1)))
        elif match := re.fullmatch(rf"Audit mode: \(.*{file}\) (.*)", line):
            found.append(("audit", match.group(1)))
        elif re.fullmatch(rf"\(.*{file}\) may run: signed by a trusted signer\.", line):
            found.append(("trusted", None))
    return found


def expected_verdicts(case):
    """What verdicts() reads for a job that reached the gate once."""
    _, audit, refusal = GATE_CASES[case]
    if refusal is not None:
        return [("refused", refusal)]
    return [("audit", AUDIT_LINE)] if audit else [("trusted", None)]
