"""The signature policy as an administrator (or Group Policy) sets it, in the
64-bit view of HKLM\\SOFTWARE\\Policies\\Vexa\\vexabldn. Under Wine
WinVerifyTrust does not check that a certificate chains to a trusted root,
so both test signers (harness.Signing) verify here: the policy's list of
trusted signers is what tells them apart. Refusing an untrusted root is a
check only Windows makes."""

import subprocess

from harness import checked, reg_query, wine_env

REG64 = "C:\\windows\\system32\\reg.exe"
POLICY_KEY = "HKLM\\SOFTWARE\\Policies\\Vexa\\vexabldn"
SIGNERS_KEY = POLICY_KEY + "\\TrustedSigners"
ENFORCE, AUDIT = 1, 2


def _reg(*args):
    result = subprocess.run(["wine", REG64, *args], env=wine_env(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    return checked(result, "reg.exe")


class SignaturePolicy:
    """Sets the policy for one test and takes it away again (the policy key's
    other values, such as the tenant key, are left alone)."""

    def __init__(self):
        self.clear()

    def clear(self):
        _reg("delete", POLICY_KEY, "/v", "SignatureMode", "/f")
        _reg("delete", SIGNERS_KEY, "/f")

    def mode(self, value):
        assert _reg("add", POLICY_KEY, "/v", "SignatureMode", "/t", "REG_DWORD", "/d",
                    str(value), "/f").returncode == 0

    def trust(self, *thumbprints):
        for index, thumbprint in enumerate(thumbprints, 1):
            assert _reg("add", SIGNERS_KEY, "/v", str(index), "/d", thumbprint,
                        "/f").returncode == 0

    def mode_value(self):
        return reg_query(POLICY_KEY, "SignatureMode", REG64)
