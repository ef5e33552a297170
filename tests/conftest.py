"""The one conftest of the scenario tests (tests/scenario) and the fault
matrix (tests/faults), which pytest loads for either folder: the
command-line options, the notes of reruns and skips, and the fixtures both
use (fresh program folders, the build's test signers, the scripted servers
and proxies, the install bed). The harness, the beds and their helpers are
modules of tests/scenario (harness.py, install_bed.py, upgrade_bed.py,
service_pack_bed.py, ...), which this file puts on the import path of both
suites with tests/support (code_signing.py); fixtures of the
fault rows alone are in tests/faults/conftest.py. tests/pytest.ini makes
tests/ the root of both runs, so that this file is found."""

import os
import sys
import uuid
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent / "scenario"))
sys.path.insert(0, str(Path(__file__).resolve().parent / "support"))

from harness import ProgramFolder, Signing  # noqa: E402
from install_bed import open_bed  # noqa: E402
from net_bed import PROXY_ONLY_HOST, PROXY_PASSWORD, PROXY_USER, self_signed_certificate  # noqa: E402
from servers import LOOPBACK, FileServer, TestProxy  # noqa: E402


def pytest_addoption(parser):
    parser.addoption("--bin-dir", action="store", required=True,
                     help="build/bin with the programs and DLLs")
    parser.addoption("--test-tools-dir", action="store", required=True,
                     help="folder with the test helper programs (vexaprobe.exe)")
    parser.addoption("--wine-prefix", action="store", required=True,
                     help="the build's own Wine prefix, used unless VEXA_WINEPREFIX names one")


def pytest_configure(config):
    # The build's own prefix, or the one VEXA_WINEPREFIX names; never the
    # user's default prefix nor one WINEPREFIX happens to name: the tests
    # change services, HKLM and C:\.
    os.environ["WINEPREFIX"] = os.path.abspath(os.environ.get("VEXA_WINEPREFIX") or
                                               config.getoption("--wine-prefix"))


def _note(text):
    """Reruns and skips go to the file VEXA_TEST_NOTES names (set by
    scripts/test.sh, which prints them in its summary): CTest does not show
    the output of a passing run."""
    path = os.environ.get("VEXA_TEST_NOTES")
    if path:
        with open(path, "a", encoding="utf-8") as notes:
            notes.write(text + "\n")


def pytest_runtest_logreport(report):
    if report.outcome == "rerun":
        reason = str(report.longrepr).strip().splitlines()[-1] if report.longrepr else ""
        _note(f"rerun: scenario {report.nodeid}: {reason}")
    elif report.skipped:
        longrepr = report.longrepr
        reason = longrepr[2] if isinstance(longrepr, tuple) else str(longrepr)
        _note(f"skipped: scenario {report.nodeid}: {reason}")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    """Keeps the outcome of the test's call for the fixtures' teardown."""
    outcome = yield
    report = outcome.get_result()
    if report.when == "call":
        item.vexa_call_passed = report.passed


def _passed(request):
    return getattr(request.node, "vexa_call_passed", False)


@pytest.fixture
def program_folder(tmp_path, request):
    folder = ProgramFolder(tmp_path / "program",
                           request.config.getoption("--bin-dir"),
                           request.config.getoption("--test-tools-dir"))
    yield folder


@pytest.fixture
def signing(request):
    """The build's test signers, their thumbprints and the variants of the
    test double (harness.Signing); a program folder has the same as .signing."""
    return Signing(request.config.getoption("--test-tools-dir"))


@pytest.fixture
def unique_name():
    return "vexatest_" + uuid.uuid4().hex[:12]


# --- the scripted servers and proxies, all on 127.0.0.1 ----------------------------
# A server a test made strict (expect(), expect_none()) is checked after the
# test passed: a request not expected, or an expected one that did not come,
# fails it.

def _serve(request, root, tls=None):
    root.mkdir()
    server = FileServer(root, tls=tls)
    yield server
    server.close()
    if _passed(request):
        server.check()


@pytest.fixture
def file_server(tmp_path, request):
    yield from _serve(request, tmp_path / "served")


@pytest.fixture
def self_signed_server(tmp_path, request):
    """An https file server whose certificate no authority vouches for."""
    yield from _serve(request, tmp_path / "served-tls", tls=self_signed_certificate(tmp_path))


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


# --- the install bed (install_bed.py) -------------------------------------------

@pytest.fixture
def bed(program_folder, file_server, tmp_path):
    yield from open_bed(program_folder, file_server, tmp_path)


@pytest.fixture
def relay_bed(request, file_server, tmp_path):
    """The install bed in a program folder whose path holds a blank."""
    folder = ProgramFolder(tmp_path / "relay agent", request.config.getoption("--bin-dir"),
                           request.config.getoption("--test-tools-dir"))
    yield from open_bed(folder, file_server, tmp_path)
