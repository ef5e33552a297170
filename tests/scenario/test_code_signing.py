"""The build's test signing (tests/support/code_signing.py), on which every
run of a setup file, pack, cleaner or uninstaller rests: which signer each
variant of the test double carries, read back from the file with openssl;
that the thumbprint files name those signers as openssl shows them; that a
changed file no longer verifies; and that the signed, the re-signed and the
changed doubles still run."""

import hashlib
import os
import subprocess

import pytest

from install_bed import records


def run(*args, check=True):
    return subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, timeout=300,
                          check=check)


def carried_signer(path, work):
    """The SHA-256 thumbprint of the signer certificate a program carries
    (the first certificate of its signature), None when it carries none."""
    signature = work / "signature.der"
    signature.unlink(missing_ok=True)
    extracted = run("osslsigncode", "extract-signature", "-in", str(path), "-out",
                    str(signature), check=False)
    if extracted.returncode != 0:
        assert b"No signature found" in extracted.stdout + extracted.stderr, extracted
        return None
    certificates = run("openssl", "pkcs7", "-inform", "DER", "-in", str(signature),
                       "-print_certs").stdout
    der = subprocess.run(["openssl", "x509", "-outform", "DER"], input=certificates,
                         capture_output=True, timeout=60, check=True).stdout
    return hashlib.sha256(der).hexdigest()


def verifies(path, certificate):
    """The signature is intact and made by the certificate's key."""
    return run("osslsigncode", "verify", "-in", str(path), "-CAfile", str(certificate),
               check=False).returncode == 0


def padded(signing):
    """The double as linked with 64 KiB of noise behind it, signed afterwards."""
    return signing.signed(signing.unsigned_double.read_bytes() + os.urandom(65536))


VARIANTS = {
    # name: (the file's bytes, the signer it carries, signature intact)
    "bin-double": (lambda s, folder: folder.path("testdouble.exe").read_bytes(), "trusted", True),
    "signed-double": (lambda s, folder: s.signed_double.read_bytes(), "trusted", True),
    "other-signer-double": (lambda s, folder: s.other_signer_double.read_bytes(), "other", True),
    "tampered-double": (lambda s, folder: s.tampered_double.read_bytes(), "trusted", False),
    "unsigned-double": (lambda s, folder: s.unsigned_double.read_bytes(), None, False),
    "padded-then-signed": (lambda s, folder: padded(s), "trusted", True),
    "re-signed-by-other": (lambda s, folder: s.signed(s.signed_double.read_bytes(), "other"),
                           "other", True),
}


@pytest.mark.parametrize("variant", list(VARIANTS))
def test_each_variant_carries_its_signer(program_folder, tmp_path, variant):
    make, signer, intact = VARIANTS[variant]
    signing = program_folder.signing
    path = tmp_path / f"{variant}.exe"
    path.write_bytes(make(signing, program_folder))

    if signer is None:
        assert carried_signer(path, tmp_path) is None
        return
    assert carried_signer(path, tmp_path) == signing.thumbprint(signer)
    assert verifies(path, signing.certificate(signer)) == intact
    other = "other" if signer == "trusted" else "trusted"
    assert not verifies(path, signing.certificate(other))


def test_thumbprint_files_are_what_openssl_shows(signing):
    shown = {}
    for signer, name in (("trusted", "Vexa Test Code Signing"),
                         ("other", "Vexa Other Test Signer")):
        certificate = str(signing.certificate(signer))
        text = run("openssl", "x509", "-in", certificate, "-noout", "-subject", "-fingerprint",
                   "-sha256", "-ext", "keyUsage,extendedKeyUsage").stdout.decode()
        assert f"CN = {name}" in text
        assert "Digital Signature" in text and "Code Signing" in text
        fingerprint = text.split("Fingerprint=", 1)[1].split()[0]
        shown[signer] = fingerprint.replace(":", "").lower()
        assert signing.thumbprint_file(signer).read_bytes() == shown[signer].encode()
        assert signing.thumbprint(signer) == shown[signer]
    assert shown["trusted"] != shown["other"]


def test_signed_and_changed_doubles_still_run(program_folder):
    """The double re-signed by the other signer, padded and signed, and
    changed after signing (a byte of its code section's padding) still
    starts and records, so that a test of a signature only audited sees it
    run."""
    signing = program_folder.signing
    programs = {"other.exe": signing.signed(signing.signed_double.read_bytes(), "other"),
                "padded.exe": padded(signing),
                "tampered.exe": signing.tampered_double.read_bytes()}
    for name, data in programs.items():
        program_folder.path(name).write_bytes(data)
        program_folder.path(f"{name}.exitcode").write_text("7")

        assert program_folder.run(name, "/silent").returncode == 7, name

        starts = records(program_folder.path(f"{name}.record"))
        assert len(starts) == 1, name
        assert starts[0]["commandline"].endswith(f'{name}" /silent'), starts
