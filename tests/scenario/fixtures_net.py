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
