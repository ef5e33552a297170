"""The build's test signers and the signed variants of the test double.

The program starts only setup files, packs, cleaners and uninstallers whose
Authenticode signature verifies and, where the signature policy lists
trusted signers, whose signer certificate's SHA-256 thumbprint is listed.
Under Wine any self-signed code-signing certificate verifies, so two such
certificates tell the tests' signers apart; both are made once per build
tree in build/tests/signing/:

  trusted_signer.pem, .key, .sha256   "Vexa Test Code Signing", which signs
                                      bin/testdouble.exe and every copy of it
  other_signer.pem, .key, .sha256     "Vexa Other Test Signer"

Each .sha256 holds the certificate's thumbprint as the policy lists it: the
SHA-256 of the DER certificate as 64 lower-case hex digits, no line end.
Beside them the variants of the double:

  unsigned_double.exe       the double as linked, before it was signed
  signed_double.exe         a copy of the signed double (trusted signer)
  other_signer_double.exe   the double signed by the other signer
  tampered_double.exe       the signed double with one byte of its code
                            section changed afterwards: its signature no
                            longer verifies (TRUST_E_BAD_DIGEST); the byte
                            is in the section's padding, so it still runs
                            where a signature is only audited

The build runs this file as a command (tests/CMakeLists.txt,
suite/CMakeLists.txt); the scenario harness imports it (harness.py).

  code_signing.py signers DIR                 makes the two signers unless present
  code_signing.py sign-double DIR PROGRAM     keeps PROGRAM as DIR/unsigned_double.exe,
                                              then signs PROGRAM in place (trusted)
  code_signing.py variants DIR SIGNED         makes the other three variants from
                                              the signed double and the unsigned one
  code_signing.py sign DIR SIGNER FILE [OUT]  signs FILE in place, or into OUT
                                              (SIGNER: trusted or other)
"""

import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

SIGNERS = {"trusted": "Vexa Test Code Signing", "other": "Vexa Other Test Signer"}
UNSIGNED = "unsigned_double.exe"
SIGNED = "signed_double.exe"
OTHER_SIGNER = "other_signer_double.exe"
TAMPERED = "tampered_double.exe"


def _files(folder, signer):
    if signer not in SIGNERS:
        raise ValueError(f"unknown signer {signer!r} (trusted or other)")
    base = Path(folder) / f"{signer}_signer"
    return base.with_suffix(".pem"), base.with_suffix(".key"), base.with_suffix(".sha256")


def certificate(folder, signer):
    """The signer's certificate (PEM)."""
    return _files(folder, signer)[0]


def thumbprint_file(folder, signer):
    return _files(folder, signer)[2]


def thumbprint(folder, signer):
    """The signer's SHA-256 thumbprint, 64 lower-case hex digits."""
    return thumbprint_file(folder, signer).read_text(encoding="ascii").strip()


def _run(*args):
    result = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, timeout=600)
    if result.returncode != 0:
        raise RuntimeError(f"{' '.join(map(str, args))} failed ({result.returncode}):\n"
                           f"{result.stdout.decode(errors='replace')}")
    return result.stdout


def _replace(data_or_path, target, mode=0o755):
    """Writes target (bytes, or a copy of a file) through a temporary file
    beside it, so that it is never seen half written."""
    target = Path(target)
    handle, temporary = tempfile.mkstemp(dir=target.parent, prefix=target.name + ".")
    os.close(handle)
    try:
        if isinstance(data_or_path, bytes):
            Path(temporary).write_bytes(data_or_path)
        else:
            shutil.copyfile(data_or_path, temporary)
        os.chmod(temporary, mode)
        os.replace(temporary, target)
    except BaseException:
        Path(temporary).unlink(missing_ok=True)
        raise


def make_signers(folder):
    """Makes each signer whose files are not all there (a new key and
    certificate change its thumbprint)."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for signer, name in SIGNERS.items():
        pem, key, sha256 = _files(folder, signer)
        if pem.exists() and key.exists() and sha256.exists():
            continue
        with tempfile.TemporaryDirectory(dir=folder) as work:
            new_pem, new_key = Path(work) / "cert.pem", Path(work) / "key.pem"
            _run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-sha256",
                 "-days", "3650", "-subj", f"/CN={name}",
                 "-addext", "keyUsage=critical,digitalSignature",
                 "-addext", "extendedKeyUsage=codeSigning",
                 "-keyout", str(new_key), "-out", str(new_pem))
            der = _run("openssl", "x509", "-in", str(new_pem), "-outform", "DER")
            os.replace(new_key, key)
            os.replace(new_pem, pem)
            _replace(hashlib.sha256(der).hexdigest().encode("ascii"), sha256, 0o644)


def _signature_entry(data):
    """File offset of the certificate-table entry of a PE image's data
    directory."""
    header = int.from_bytes(data[0x3C:0x40], "little")
    if data[:2] != b"MZ" or data[header:header + 4] != b"PE\0\0":
        raise ValueError("not a PE image")
    optional = header + 24
    magic = int.from_bytes(data[optional:optional + 2], "little")
    return optional + (128 if magic == 0x10B else 144)


def is_signed(path):
    data = Path(path).read_bytes()
    entry = _signature_entry(data)
    return int.from_bytes(data[entry + 4:entry + 8], "little") != 0


def sign(folder, signer, path, out=None):
    """Signs the PE file path with the signer's certificate, in place or
    into out (a signature it had is replaced); returns the signed file."""
    pem, key, _ = _files(folder, signer)
    path, out = Path(path), Path(out or path)
    with tempfile.TemporaryDirectory(dir=out.parent) as work:
        source = path
        if is_signed(path):
            source = Path(work) / "unsigned.exe"
            _run("osslsigncode", "remove-signature", "-in", str(path), "-out", str(source))
        signed = Path(work) / "signed.exe"
        _run("osslsigncode", "sign", "-certs", str(pem), "-key", str(key), "-h", "sha256",
             "-n", "Vexa test program", "-in", str(source), "-out", str(signed))
        _replace(signed, out)
    return out


def tampered(data):
    """The image with one byte of its code section changed: in the section's
    padding behind its code where there is any (so the program still runs),
    else in the middle of the code."""
    header = int.from_bytes(data[0x3C:0x40], "little")
    sections = int.from_bytes(data[header + 6:header + 8], "little")
    table = header + 24 + int.from_bytes(data[header + 20:header + 22], "little")
    for index in range(sections):
        entry = table + 40 * index
        virtual_size = int.from_bytes(data[entry + 8:entry + 12], "little")
        raw_size = int.from_bytes(data[entry + 16:entry + 20], "little")
        raw = int.from_bytes(data[entry + 20:entry + 24], "little")
        characteristics = int.from_bytes(data[entry + 36:entry + 40], "little")
        if characteristics & 0x20 and raw_size:           # IMAGE_SCN_CNT_CODE
            offset = raw + (virtual_size if virtual_size < raw_size else raw_size // 2)
            changed = bytearray(data)
            changed[offset] ^= 0x5A
            return bytes(changed)
    raise ValueError("no code section")


def sign_double(folder, program):
    """Keeps the double as linked as the unsigned variant, then signs it in
    place. When signing fails the program is removed, so that the next
    build links it again instead of keeping it unsigned."""
    folder = Path(folder)
    try:
        _replace(Path(program), folder / UNSIGNED)
        sign(folder, "trusted", program)
    except BaseException:
        Path(program).unlink(missing_ok=True)
        raise


def make_variants(folder, signed_double):
    folder = Path(folder)
    _replace(Path(signed_double), folder / SIGNED)
    _replace(tampered(Path(signed_double).read_bytes()), folder / TAMPERED)
    sign(folder, "other", folder / UNSIGNED, folder / OTHER_SIGNER)


def main(argv):
    commands = {"signers": (make_signers, 1), "sign-double": (sign_double, 2),
                "variants": (make_variants, 2), "sign": (sign, 3)}
    if not argv or argv[0] not in commands:
        sys.exit(__doc__)
    command, count = commands[argv[0]]
    arguments = argv[1:]
    if not (len(arguments) == count or (argv[0] == "sign" and len(arguments) == 4)):
        sys.exit(__doc__)
    command(*arguments)


if __name__ == "__main__":
    main(sys.argv[1:])
