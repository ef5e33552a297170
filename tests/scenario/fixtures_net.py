"""Fixtures for the download tests: the scripted file server and proxies,
all on 127.0.0.1, stopped at the end of each test. Import them into a test
module (from fixtures_net import file_server, ...)."""

import shutil
import subprocess

import pytest

from servers import LOOPBACK, FileServer, TestProxy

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


@pytest.fixture
def file_server(tmp_path):
    root = tmp_path / "served"
    root.mkdir()
    server = FileServer(root)
    yield server
    server.close()


@pytest.fixture
def proxy(file_server):
    server = TestProxy({PROXY_ONLY_HOST: (LOOPBACK, file_server.port)})
    yield server
    server.close()


@pytest.fixture
def auth_proxy(file_server):
    server = TestProxy({PROXY_ONLY_HOST: (LOOPBACK, file_server.port)},
                       user=PROXY_USER, password=PROXY_PASSWORD)
    yield server
    server.close()


@pytest.fixture
def self_signed_server(tmp_path):
    """An https file server whose certificate no authority vouches for."""
    # scripts/setup.sh installs openssl; a bed without it is broken, not a skip.
    if shutil.which("openssl") is None:
        pytest.fail("openssl is missing (scripts/setup.sh installs it)")
    cert, key = tmp_path / "server.crt", tmp_path / "server.key"
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", str(key), "-out", str(cert)],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
    root = tmp_path / "served-tls"
    root.mkdir()
    server = FileServer(root, tls=(str(cert), str(key)))
    yield server
    server.close()
