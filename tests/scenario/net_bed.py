"""What the download tests meet around the scripted servers (whose fixtures
are in tests/conftest.py): the host name only the test proxy resolves, the
proxy account, the partial download of an earlier run in the work folder,
and a self-signed certificate for an https server."""

import shutil
import subprocess

import pytest

PROXY_ONLY_HOST = "builds.vexa.test"   # resolves only through the test proxy
PROXY_USER = "vexa-proxy-user"
PROXY_PASSWORD = "Pw-7f3c9e-secret"

# A partial download as wirenet.dll keeps it in the program folder's
# temp\download (docs/wirenet.md): the bytes so far and their resume note,
# named "wn" + 16 hexadecimal digits. CleanDownTemp removes both.
PARTIAL_NAMES = ("wn0123456789ABCDEF.part", "wn0123456789ABCDEF.rsum")


def seed_partial_download(folder):
    """Leaves a partial download of an earlier run in folder's work folder."""
    work = folder.path("temp", "download")
    work.mkdir(parents=True, exist_ok=True)
    for name in PARTIAL_NAMES:
        (work / name).write_bytes(b"kept from an earlier run")


def partial_download_kept(folder):
    """True when the seeded partial download is still there, False when it
    was discarded (both of its files)."""
    present = [folder.path("temp", "download", name).exists() for name in PARTIAL_NAMES]
    assert present[0] == present[1], "the partial download and its note go together"
    return present[0]


def self_signed_certificate(tmp_path):
    """(certificate file, key file) of a certificate for 127.0.0.1 that no
    authority vouches for."""
    # scripts/setup.sh installs openssl; a bed without it is broken, not a skip.
    if shutil.which("openssl") is None:
        pytest.fail("openssl is missing (scripts/setup.sh installs it)")
    cert, key = tmp_path / "server.crt", tmp_path / "server.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", str(key), "-out", str(cert)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    return str(cert), str(key)
