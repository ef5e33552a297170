"""Fault matrix, the installer: the real vexabldn.exe with a build that
downloads well and an installer that fails, leaves a stale result, cannot
start, or outlives a killed program."""

import pytest

from fault_bed import Untouched, rerun_completes, wait_for_killed_run_to_go
from install_bed import FAILURE, SETUP_NAME, STATUS_EVENT, SUITE_VERSION, actions, hold, wait_for
from report_causes import check_report_cause


def failed_install(bed, ini, record, untouched, runs=1):
    """Runs the job into an installer failure and checks what it reports."""
    url1, url2 = bed.publish("b1"), bed.server.url("b2")
    events = hold(bed, STATUS_EVENT, seconds=60)
    assert bed.run(url1, url2) == FAILURE
    assert bed.error_ini() == ini
    assert (bed.status_record() or {}).get("ecd") == record
    assert len(bed.installer_runs()) == runs
    assert bed.product_value("AdminConsoleVersion") is None, "the suite's mark taken back"
    assert bed.agent_restarts() == []
    assert events[STATUS_EVENT].was_set()
    untouched.check()
    return url1, url2


def test_killed_hard_while_waiting_for_the_installer_then_a_rerun(bed):
    """Killed while the installer runs: nothing reported, the installer ends
    on its own, and the next run takes the downloaded build and installs."""
    url1, url2 = bed.publish("b1"), bed.server.url("b2")
    bed.installer(ecd=1, sleep=5000)
    untouched = Untouched(bed)
    process = bed.start(url1, url2)
    bed.background.append(process)
    wait_for(lambda: bed.installer_runs(), "the installer never started")

    process.kill()
    process.wait(timeout=60)

    wait_for_killed_run_to_go(bed)
    assert not bed.folder.path("vexabldn.ini").exists(), "nothing reported by a killed run"
    wait_for(lambda: bed.status_record() is not None, "the installer did not finish")
    untouched.check()
    # The installer may still be ending.
    check_report_cause(bed, "killed_hard_while_waiting_for_the_installer", still=False)
    requests = len(bed.server.requests_for(f"b1/{SETUP_NAME}"))

    rerun_completes(bed, url1, url2, untouched)
    assert len(bed.server.requests_for(f"b1/{SETUP_NAME}")) == requests, \
        "the verified build is not fetched again"
    assert bed.product_value("AdminConsoleVersion") == SUITE_VERSION


def test_stale_result_file_is_not_taken_for_this_installers(bed):
    """The installer leaves no result; the result file of an earlier run is
    there: 555, not that run's result."""
    bed.folder.path("INSTSTS.JSON").write_bytes(b'{"ecd":1}')
    bed.installer(exitcode=0)
    untouched = Untouched(bed)
    url1, url2 = failed_install(bed, {"ERROR": 555, "INSTALL": 0}, 1, untouched)
    check_report_cause(bed, "stale_result_file")
    rerun_completes(bed, url1, url2, untouched)


def test_installer_exit_131_then_a_rerun(bed):
    bed.installer(exitcode=131)
    untouched = Untouched(bed)
    url1, url2 = failed_install(bed, {"ERROR": 557, "INSTALL": 0}, 131, untouched)
    assert actions(bed)[-1] == "Installation data file is corrupt."
    check_report_cause(bed, "installer_exit_131")
    rerun_completes(bed, url1, url2, untouched)


def test_installer_that_cannot_start_then_a_rerun(bed):
    """The verified setup file is no program: neither launcher starts it (552).
    It is a library (the resource library) signed by the trusted test signer,
    so that it is refused by both launchers (ERROR_BAD_EXE_FORMAT), not for
    its signature."""
    bed.installer(ecd=1)
    library = bed.folder.signing.signed(bed.folder.path("vexres.dll").read_bytes())
    bed.publish("b1", data=library)
    untouched = Untouched(bed)
    url1, url2 = bed.server.url("b1"), bed.server.url("b2")
    events = hold(bed, STATUS_EVENT, seconds=60)
    assert bed.run(url1, url2) == FAILURE
    assert bed.error_ini() == {"ERROR": 552, "INSTALL": 0}
    assert bed.status_record()["ecd"] == 552
    assert bed.installer_runs() == []
    assert bed.product_value("AdminConsoleVersion") is None
    assert events[STATUS_EVENT].was_set()
    untouched.check()
    check_report_cause(bed, "installer_that_cannot_start")
    # The server publishes the real setup file: a changed manifest, a new download.
    rerun_completes(bed, bed.publish("b1"), url2, untouched)


MALFORMED_RESULTS = {
    "empty": b"",
    "not-json": b"ecd=1\r\n",
    "array": b'[{"ecd":1}]',
    "no-ecd": b'{"result":1}',
    "ecd-negative": b'{"ecd":-1}',
    "ecd-fraction": b'{"ecd":1.5}',
    "ecd-text": b'{"ecd":"1"}',
    "ecd-past-32-bits": b'{"ecd":4294967296}',
    "byte-order-mark": b'\xef\xbb\xbf{"ecd":1}',
    "utf-16": '{"ecd":1}'.encode("utf-16"),
    "nested-too-deep": b'{"ecd":1,"x":' + b"[" * 5000 + b"]" * 5000 + b"}",
    "cut-short": b'{"ecd":1',
}


@pytest.mark.parametrize("form", list(MALFORMED_RESULTS))
def test_malformed_result_of_the_installer_then_a_rerun(bed, form):
    """The installer leaves a result file the program cannot read: 555, never
    success; no status record replaces the installer's file."""
    raw = MALFORMED_RESULTS[form]
    bed.installer(raw=raw)
    untouched = Untouched(bed)
    url1, url2 = bed.publish("b1"), bed.server.url("b2")
    events = hold(bed, STATUS_EVENT, seconds=60)
    assert bed.run(url1, url2) == FAILURE
    assert bed.error_ini() == {"ERROR": 555, "INSTALL": 0}
    assert bed.folder.path("INSTSTS.JSON").read_bytes() == raw
    assert len(bed.installer_runs()) == 1
    assert bed.product_value("AdminConsoleVersion") is None, "the suite's mark taken back"
    assert bed.agent_restarts() == []
    assert events[STATUS_EVENT].was_set()
    untouched.check()
    check_report_cause(bed, "malformed_result_of_the_installer")
    rerun_completes(bed, url1, url2, untouched)
