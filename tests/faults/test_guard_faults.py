"""Fault matrix, the guard and the pending restart: a second start while an
installation runs, a restart still pending after an installation that
needed one, and a restart marker that outlived the restart."""

import os
import subprocess
import time

import pytest

from fault_bed import SHUTDOWN_KEY, Untouched, pending_action_stored, reg64, rerun_completes
from harness import wine_env
from install_bed import (FAILURE, GUARD_EVENT, SETUP_NAME, STATUS_EVENT, SUCCESS, HeldFirstRun,
                         hold, ini_text)
from report_causes import check_report_cause

MARKER = "InstRes.LST"
NATIVE_RESTART = 110


SP_RESULT = ("SPResult.ini", "Global\\CV_Sp_Upgrd_Status")
UP_RESULT = ("UPResult.ini", "Global\\CV_Up_Upgrd_Status")
SECOND_STARTS = {
    # name: (switch or None, URLs carry a product job, result INI and its event,
    #        the entry point's lines with the codes)
    "product": (None, False, None, ["ERROR CODE:-(501)"]),
    "service-pack": ("-casp", False, SP_RESULT, ["InstallVEXASP failed(574)"]),
    "agent-upgrade": ("-caupg", False, UP_RESULT, ["InstallVEXASP failed(574)"]),
    # The service pack is refused, then its product job is refused too.
    "service-pack-with-product": ("-casp", True, SP_RESULT,
                                  ["InstallVEXASP failed(574)", "CorvaneInstaller failed(501)"]),
}


@pytest.mark.parametrize("case", list(SECOND_STARTS))
def test_second_start_while_the_first_runs_then_a_third(bed, tmp_path, case):
    """A second start while the first holds the guard: it ends at once with
    its code for "already in progress" (501 for a product job, 574 in the
    result INI of a client-agent job), leaves the first's "vexabldn.ini"
    alone, writes no status record, sets no status event and stores no
    pending action; the first completes (568, result 1) and a third run
    completes after it."""
    switch, carries_product, result, code_lines = SECOND_STARTS[case]
    url1, url2 = bed.publish("b1"), bed.server.url("b2")
    bed.installer(ecd=1)
    # The agent folder's uninstaller that holds the first run is the test's own.
    owns = ["aguninst.exe*"] + ([result[0].lower()] if result else [])
    untouched = Untouched(bed, also_owns=owns)
    events = hold(bed, STATUS_EVENT, *([result[1]] if result else []), seconds=300)
    first = HeldFirstRun(bed, tmp_path, url1, url2)
    bed.server.expect("b1/vexadef.ini", f"b1/{SETUP_NAME}", times=1)   # the first run's
    log_before = len(bed.messages())

    if switch is None:
        second = (url1, url2)
    else:
        sp1, sp2 = bed.server.url("sp1"), bed.server.url("sp2")
        second = ((f"{sp1}[#^#]{url1}", f"{sp2}[#^#]{url2}") if carries_product
                  else (sp1, sp2)) + (switch,)
    assert bed.run(*second) == FAILURE

    messages = bed.messages()[log_before:]
    assert "CV Installation is already in progress." in messages
    for line in code_lines:
        assert line in messages, messages
    assert not any(line.startswith("Json data") for line in messages), "no status record"
    assert not bed.folder.path("INSTSTS.JSON").exists()
    assert not bed.folder.path("vexabldn.ini").exists(), "the first's INI (deleted at its start)"
    if result:
        text = ini_text(bed.folder.path(result[0]))
        assert "[UPGRD_RESULT_INFO]\nInstallResult=574" in text, text
        assert events[result[1]].was_set()
    assert bed.folder.probe("unset", STATUS_EVENT) == 0, "the second set the status event"
    assert not pending_action_stored(bed)
    bed.server.check()   # the second asked no server
    assert bed.installer_runs() == []
    assert bed.folder.probe("exists", GUARD_EVENT) == 0, "the first's guard is held on"
    untouched.check()
    # The report of the second, the last run, while the first still runs.
    check_report_cause(bed, f"second_start_{case}", still=False)

    assert first.release() == SUCCESS
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert bed.status_record() == {"ecd": 1}
    assert len(bed.installer_runs()) == 1
    assert events[STATUS_EVENT].was_set()
    assert not pending_action_stored(bed)
    untouched.check()
    bed.server.expect_any()
    rerun_completes(bed, url1, url2, untouched)


# --- a restart still pending ------------------------------------------------------

def marker_bytes(code):
    return "Reboot Required.\0".encode("utf-16-le") + code.to_bytes(4, "little")


def pending_renames(bed):
    """The prefix's pending file-rename list, one string a line; None when absent."""
    result = bed.folder.run("vexareboot.exe", "pending")
    if result.returncode == 3:
        return None
    assert result.returncode == 0, result.stderr
    return result.stdout.decode("utf-8").splitlines()


def leave_pending_restart(bed):
    """Runs the job into an installer result that needs a restart: the marker
    is written and its deletion queued as the restart's work. Returns the
    URLs and the files of others taken before the run."""
    url1, url2 = bed.publish("b1"), bed.server.url("b2")
    bed.installer(ecd=NATIVE_RESTART)
    untouched = Untouched(bed)
    events = hold(bed, STATUS_EVENT, seconds=60)
    assert bed.run(url1, url2) == FAILURE
    assert bed.error_ini() == {"ERROR": 567, "INSTALL": NATIVE_RESTART}
    assert bed.folder.path(MARKER).read_bytes() == marker_bytes(NATIVE_RESTART)
    queued = pending_renames(bed)
    assert queued is not None and len(queued) == 2, queued
    assert queued[0].startswith("\\??\\") and queued[0].lower().endswith("\\instres.lst"), queued
    assert queued[1] == "", "a deletion has an empty target"
    assert events[STATUS_EVENT].was_set()
    untouched.check()
    check_report_cause(bed, "installation_needing_a_restart")
    return url1, url2, untouched


def check_restart_still_pending(bed, url1, url2, untouched):
    """Runs the job with the marker in place and the restart not shown to
    have happened: 502, its status record and event, the prompt for the
    marker's result attempted, no download, no installer, the marker kept."""
    marker = bed.folder.path(MARKER)
    stat = marker.stat()
    runs, requests = len(bed.installer_runs()), len(bed.server.requests)
    untouched.take()
    events = hold(bed, STATUS_EVENT, seconds=60)
    log_before = len(bed.messages())

    assert bed.run(url1, url2) == FAILURE

    assert bed.error_ini() == {"ERROR": 502}
    record = bed.status_record()
    assert isinstance(record.pop("dt"), int), record
    assert record == {"app": 1, "dtl": "avisdtl12", "ecd": 502, "hr": "avishr2"}
    assert events[STATUS_EVENT].was_set()
    messages = bed.messages()[log_before:]
    assert "Machine is not rebooted since last Inst / UnInst." in messages
    # The prompt for the marker's result; Wine lists no user session to show it in.
    assert "preparing to show native message." in messages
    prompt = [line for line in messages if line.startswith("Exe path with command line: (")]
    assert len(prompt) == 1 and prompt[0].endswith(
        '\\REBOOTUI.EXE" VEXABLDN=MSG_MANUAL_REBOOT_NATIVE)'), prompt
    assert any(line.startswith("LP_CreateProcessInContextOfLogedUser Failed.")
               for line in messages)
    assert len(bed.installer_runs()) == runs
    assert len(bed.server.requests) == requests, "nothing downloaded"
    assert marker.read_bytes() == marker_bytes(NATIVE_RESTART)
    assert marker.stat().st_mtime_ns == stat.st_mtime_ns
    untouched.check()
    check_report_cause(bed, "restart_still_pending")
    return messages


def test_pending_restart_stops_the_next_run(bed):
    """A restart marker left by an installation that needed a restart, its
    deletion still queued: the next run ends with 502 and leaves the marker
    and the queue as they were."""
    url1, url2, untouched = leave_pending_restart(bed)
    queued = pending_renames(bed)

    messages = check_restart_still_pending(bed, url1, url2, untouched)
    assert any(line.startswith("Pending rename entry exist for(") for line in messages)
    assert pending_renames(bed) == queued


# --- a marker that outlived the restart ----------------------------------------------

def wine_restart():
    """Carries out the queued file operations, as a restart would."""
    subprocess.run(["wine", "wineboot", "-r"], env=wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180, check=True)


def filetime_hex(unix_seconds):
    ticks = int((unix_seconds + 11644473600) * 10_000_000)
    return ticks.to_bytes(8, "little").hex()


def set_shutdown_time(unix_seconds):
    """The last shutdown time as Windows records it (Wine writes none)."""
    assert reg64("add", SHUTDOWN_KEY, "/v", "ShutdownTime", "/t", "REG_BINARY", "/d",
                 filetime_hex(unix_seconds), "/f") == 0


SHUTDOWN_TIMES = {
    # name: last shutdown relative to the marker's last write (seconds), None: none recorded
    "no-shutdown-time": None,
    "shutdown-before-the-marker": -3600,
    "shutdown-after-the-marker": 60,
}


@pytest.mark.parametrize("case", list(SHUTDOWN_TIMES))
def test_marker_left_after_the_restart(bed, restart, case):
    """The restart carried out the queue, but the marker is back (its
    deletion failed): with its old bytes and last-write time and nothing
    queued, the last shutdown time decides. A shutdown after the marker's
    write: the marker is deleted and the install goes on. No shutdown time,
    or one before the write: the restart is still pending (502); once a
    later shutdown is recorded, a rerun deletes the marker and completes."""
    url1, url2, untouched = leave_pending_restart(bed)
    marker = bed.folder.path(MARKER)
    written = marker.stat()

    wine_restart()
    assert not marker.exists()
    assert pending_renames(bed) is None, "the restart empties the list"
    marker.write_bytes(marker_bytes(NATIVE_RESTART))
    os.utime(marker, ns=(written.st_atime_ns, written.st_mtime_ns))
    offset = SHUTDOWN_TIMES[case]
    if offset is not None:
        set_shutdown_time(written.st_mtime + offset)

    if offset is None or offset < 0:
        messages = check_restart_still_pending(bed, url1, url2, untouched)
        assert any(line.startswith("Pending rename entry not exist for(") for line in messages)
        if offset is None:
            assert "RegQueryValueEx failed - errorMsg(2)." in messages, "no shutdown time"
        else:
            assert "System is not rebooted after InstRes.LST file modified." in messages
        set_shutdown_time(max(time.time(), written.st_mtime + 60))

    rerun_completes(bed, url1, url2, untouched)
    assert not marker.exists()
    assert any(line.startswith("InstRes.LST file deleted so reboot is not required")
               for line in bed.messages())
