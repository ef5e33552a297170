"""Fault matrix, the machine around the program: a drive too small for the
build, a local build whose cleaner was changed, a corrupt "MSICONF.DAT", an
unreadable "scanchk.dat", a read-only backup log, many runs logging at
once and folders of the product prepared by a local user. The real vexabldn.exe, the codes it reports, the files of others left
as they were, and a rerun that completes once the fault is gone."""

import os
import re
import stat
import zlib

import pytest

from fault_bed import DRIVE_BYTES, Untouched, rerun_completes
from install_bed import (DOWNLOAD_FAILED_EVENT, FAILURE, SETUP_NAME, STATUS_EVENT, SUCCESS,
                         SUITE_VERSION, actions, hold, managed_product, reg_value,
                         seed_present_build, wait_for)
from report_causes import check_report_cause


def check_exit(bed, url1, url2, outcome, ini, record, untouched):
    """Runs the job; checks its exit, its codes, the status event and the
    files of others; returns the status record."""
    events = hold(bed, STATUS_EVENT, seconds=60)
    assert bed.run(url1, url2) == outcome
    assert bed.error_ini() == ini
    found = bed.status_record()
    assert (found or {}).get("ecd") == record
    assert events[STATUS_EVENT].was_set()
    untouched.check()
    return found


# --- 7: a drive too small for the build -------------------------------------------


def test_drive_too_small_for_the_build_then_a_rerun(small_drive_bed):
    """The manifest names a build larger than the drive's free space: 522 in
    the INI, action and record 24, nothing fetched, no download-failed event;
    once the server publishes a build that fits, the rerun installs it."""
    bed = small_drive_bed
    bed.installer(ecd=1)
    bed.server.add_file("b1/vexadef.ini", "".join(
        f"[{section}]\r\nfilename={SETUP_NAME}\r\nfilelength={DRIVE_BYTES}\r\n"
        f"checksum=0123456789abcdef0123456789abcdef\r\n"
        for section in ("CVAV32", "CVAV64")).encode())
    bed.server.add_file(f"b1/{SETUP_NAME}", bed.double)
    bed.folder.run("agentcfg.exe", "set", "agent", "AGENT_FLAGS", "ptpstatus", "1", check=True)
    untouched = Untouched(bed)
    url1, url2 = bed.server.url("b1"), bed.server.url("b2")
    events = hold(bed, DOWNLOAD_FAILED_EVENT, seconds=60)

    check_exit(bed, url1, url2, FAILURE, {"ERROR": 522}, 24, untouched)

    assert bed.status_record()["dtl"] == "avisdtl23"
    assert actions(bed)[-2:] == ["Downloading {p} Build.", "Disk space not avalible."]
    assert "Insufficient disk space." in bed.messages()
    assert not bed.server.requests_for(f"b1/{SETUP_NAME}")
    assert not bed.folder.path("build", SETUP_NAME).exists()
    assert bed.installer_runs() == []
    assert not events[DOWNLOAD_FAILED_EVENT].was_set()
    check_report_cause(bed, "drive_too_small_for_the_build")
    rerun_completes(bed, bed.publish("b1"), url2, untouched)


# --- 20: a present build whose cleaner was changed ---------------------------------

def test_changed_cleaner_of_a_present_build_is_507_then_a_rerun(bed):  # noqa: F811
    """buildinf.ini and the build agree, clean.exe does not: 507 with the
    corrupt-setup message, nothing fetched, nothing run, nothing deleted;
    once clean.exe is as recorded again the present build is installed."""
    seed_present_build(bed)
    cleaner = bed.folder.path("clean.exe").read_bytes()
    bed.folder.path("clean.exe").write_bytes(cleaner + b"\0")
    bed.installer(ecd=1)
    untouched = Untouched(bed)
    url1, url2 = bed.server.url("b1"), bed.server.url("b2")
    bed.server.expect_none()

    record = check_exit(bed, url1, url2, FAILURE, {"ERROR": 507}, 507, untouched)

    assert record["dtl"] == "avisdtl9"
    messages = bed.messages()
    assert "CLEAN checksum MISMATCH." in messages
    assert "Preparing to show file corrupt message." in messages
    bed.server.check()
    assert bed.installer_runs() == []
    assert bed.folder.path("clean.exe").read_bytes() == cleaner + b"\0", "left as found"
    assert bed.folder.path("build", SETUP_NAME).read_bytes() == bed.double
    check_report_cause(bed, "changed_cleaner_of_a_present_build")

    bed.folder.path("clean.exe").write_bytes(cleaner)
    rerun_completes(bed, url1, url2, untouched)
    bed.server.check()   # the present build is installed


# --- 28: a corrupt MSICONF.DAT -----------------------------------------------------

def resealed(data):
    """The file with the CRC-32 at offset 4 made right for what follows it."""
    return data[:4] + zlib.crc32(data[8:]).to_bytes(4, "little") + data[8:]


def flipped(data, offset):
    return data[:offset] + bytes([data[offset] ^ 0x01]) + data[offset + 1:]


MSICONF_FORMS = {
    "byte-changed-after-the-header": lambda intact: flipped(intact, 100),
    "checksum-changed": lambda intact: flipped(intact, 4),
    "one-byte-short-with-its-checksum": lambda intact: resealed(intact[:-1]),
    "header-only": lambda intact: intact[:8],
    "empty": lambda intact: b"",
}


@pytest.mark.parametrize("form", list(MSICONF_FORMS))
def test_corrupt_product_information_then_a_rerun(bed, form):  # noqa: F811
    """The installer reports another edition (102) of a product that belongs
    to the suite at the agent's version, but the agent's MSICONF.DAT is
    refused: the agent's version is unknown, so the product counts as one the
    suite cannot recognise (562, restart marked, nothing marked as the
    suite's); the file is left as found. Restarted and mended, a rerun
    installs."""
    managed_product(bed)
    intact = bed.folder.path("MSICONF.DAT").read_bytes()
    assert len(intact) == 2650 and resealed(intact) == intact, "the reader's layout"
    corrupt = MSICONF_FORMS[form](intact)
    bed.folder.path("MSICONF.DAT").write_bytes(corrupt)
    bed.installer(ecd=102)
    url1, url2 = bed.publish("b1"), bed.server.url("b2")
    untouched = Untouched(bed)

    check_exit(bed, url1, url2, FAILURE, {"ERROR": 562, "INSTALL": 102}, 102, untouched)

    messages = bed.messages()
    assert "CFGetClientVersion failed." in messages
    assert "AV is not of TDM." in messages
    assert bed.folder.path("InstRes.LST").exists(), "restart marked"
    assert bed.folder.path("MSICONF.DAT").read_bytes() == corrupt
    assert bed.product_value("AdminConsoleVersion") is None
    check_report_cause(bed, "corrupt_product_information")

    bed.restarted()
    bed.folder.path("MSICONF.DAT").write_bytes(intact)
    rerun_completes(bed, url1, url2, untouched)


# --- 29: an unreadable scanchk.dat -------------------------------------------------


def scanchk_forms(intact):
    return {
        "empty": b"",
        "cut-before-the-signature": intact[:300],
        "cut-inside-the-signature": intact[:344],
        "bad-signature": intact[:338] + b"BN@7" + intact[342:],
        "no-product-tag": intact[:862],
    }


@pytest.mark.parametrize("form", ["empty", "cut-before-the-signature", "cut-inside-the-signature",
                                  "bad-signature", "no-product-tag"])
def test_unreadable_product_tags_use_the_built_in_names(bed, default_product_key,  # noqa: F811
                                                        form):
    """The program folder's scanchk.dat cannot be read: the job goes on with
    the built-in company and product names (the suite's marks land in their
    key, the install actions name no product) and installs; the file is left
    as found."""
    intact = bed.folder.path("scanchk.dat").read_bytes()
    damaged = scanchk_forms(intact)[form]
    bed.folder.path("scanchk.dat").write_bytes(damaged)
    bed.installer(ecd=1)
    untouched = Untouched(bed)

    check_exit(bed, bed.publish("b1"), bed.server.url("b2"), SUCCESS,
               {"ERROR": 568, "INSTALL": 1}, 1, untouched)

    assert "ReadProductInfo failed." in bed.messages()
    assert reg_value(default_product_key, "CType") == "4"
    assert reg_value(default_product_key, "AdminConsoleVersion") == SUITE_VERSION
    assert bed.product_value("AdminConsoleVersion") is None, "the test's own key untouched"
    assert bed.actions()[0] == "Downloading  Build."
    assert bed.folder.path("scanchk.dat").read_bytes() == damaged
    assert len(bed.installer_runs()) == 1
    check_report_cause(bed, "unreadable_product_tags")


# --- 22, 23: the log ---------------------------------------------------------------

PREFIX = re.compile(r"\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}:[0-9A-F]{8} vexabldn\.exe +"
                    r"\[(ERROR|INFO|WARN|DEBUG)\] ")
SUFFIX = re.compile(r" \[\S+ \S+:\d+\]\r\n\Z")


def torn_lines(text):
    """The entries of a log text that are not whole: an entry starts with the
    prefix at the start of a line and ends with the source suffix and a line
    end (a message may hold line ends of its own); no prefix may stand
    anywhere else."""
    assert text == "" or text.endswith("\r\n")
    starts = [match.start() for match in PREFIX.finditer(text)]
    torn = [] if text == "" or starts[:1] == [0] else [text[:starts[0] if starts else None]]
    for begin, end in zip(starts, starts[1:] + [len(text)]):
        entry = text[begin:end]
        if not (text[begin - 2:begin] in ("", "\r\n") and SUFFIX.search(entry)):
            torn.append(entry)
    return torn


def test_read_only_backup_log_is_replaced_at_the_rotation(bed):  # noqa: F811
    """The log has reached its limit and the backup is read-only: the first
    line of the run rotates anyway (the old log becomes the backup, the run
    logs into a new file) and the job is not disturbed."""
    limit = 400000
    bed.folder.enable_log(size=limit)
    old_line = "01-01 00:00:00.000:00000001 vexabldn.exe  [INFO] an earlier run [x.cpp f:1]\r\n"
    old_log = (old_line * (limit // (2 * len(old_line)) + 1)).encode("utf-16-le")
    backup = bed.folder.path("EventLog", "vexabldn.bak")
    bed.folder.path("EventLog", "vexabldn.log").write_bytes(old_log)
    backup.write_bytes("an older backup\r\n".encode("utf-16-le"))
    backup.chmod(0o444)
    bed.installer(ecd=1)
    untouched = Untouched(bed)

    check_exit(bed, bed.publish("b1"), bed.server.url("b2"), SUCCESS,
               {"ERROR": 568, "INSTALL": 1}, 1, untouched)

    assert backup.read_bytes() == old_log
    current = bed.folder.log_text()
    assert "Starting VEXABLDN on (" in current.split("\r\n", 1)[0]
    assert "an earlier run" not in current
    assert torn_lines(current) == []
    assert len(current.encode("utf-16-le")) < limit
    check_report_cause(bed, "read_only_backup_log")


def test_many_runs_logging_at_once_lose_no_line(bed):  # noqa: F811
    """While one job waits for its installer, twelve more start at once: each
    ends with 501 and writes no status record; the log rotates once under
    them and the log and its backup together hold every line of every run,
    whole. The first job completes."""
    url1, url2 = bed.publish("b1"), bed.server.url("b2")
    bed.installer(ecd=1, sleep=60000)
    first = bed.start(url1, url2)
    bed.background.append(first)
    wait_for(lambda: bed.installer_runs(), "the installer never started")
    # A limit that the runs below pass once: the second half of their lines
    # goes to a new log.
    size = len(bed.folder.log_text().encode("utf-16-le"))
    bed.folder.enable_log(size=size + 30000)
    untouched = Untouched(bed)

    runs = 12
    others = [bed.start(url1, url2) for _ in range(runs)]
    assert [process.wait(timeout=300) for process in others] == [FAILURE] * runs
    assert first.poll() is None, "the installer sleeps longer than the others run"
    assert not bed.folder.path("INSTSTS.JSON").exists(), "no status record from the others"
    assert first.wait(timeout=300) == SUCCESS

    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert bed.status_record() == {"ecd": 1}
    untouched.check()
    backup = bed.folder.log_text("vexabldn.bak")
    current = bed.folder.log_text()
    assert len(backup.encode("utf-16-le")) >= size + 30000 > len(current.encode("utf-16-le"))
    assert torn_lines(backup) == [] and torn_lines(current) == []
    text = backup + current
    assert text.count("Starting VEXABLDN on (") == runs + 1
    assert text.count("CV Installation is already in progress.") == runs
    assert text.count("end(successful).") == 1
    assert len(bed.installer_runs()) == 1
    check_report_cause(bed, "many_runs_logging_at_once")


# --- folders prepared by a local user before the run ---------------------------------

def install_folder_of_another_user(bed):
    folder = bed.folder.root.parent / "Corvane"
    folder.mkdir()
    os.chown(folder, 65534, 65534)
    return folder


def product_folder_writable_by_everyone(bed):
    bed.product_folder.chmod(0o777)
    return bed.product_folder


PREPARED_FOLDERS = {
    # name: (arrange, needs root, exit, INI, record)
    "install-folder-of-another-user": (install_folder_of_another_user, True, FAILURE,
                                       {"ERROR": 505}, 505),
    "product-folder-writable-by-everyone": (product_folder_writable_by_everyone, False, SUCCESS,
                                            {"ERROR": 568, "INSTALL": 1}, 1),
}


@pytest.mark.parametrize("case", list(PREPARED_FOLDERS))
def test_prepared_folder_then_a_rerun(bed, case):  # noqa: F811
    """A folder of the product prepared by a local user: one of another owner
    is refused before the installer, one opened to everyone is cut to read
    and execute; the product's files stay as they were either way."""
    arrange, needs_root, outcome, ini, record = PREPARED_FOLDERS[case]
    if needs_root and os.geteuid() != 0:
        pytest.skip("making a folder of another Unix user needs root")
    bed.installer(ecd=1)
    url1, url2 = bed.publish("b1"), bed.server.url("b2")
    folder = arrange(bed)
    untouched = Untouched(bed)
    try:
        check_exit(bed, url1, url2, outcome, ini, record, untouched)

        assert not folder.stat().st_mode & stat.S_IWOTH
        assert len(bed.installer_runs()) == (1 if outcome == SUCCESS else 0)
        check_report_cause(bed, case)
    finally:
        os.chown(folder, os.geteuid(), os.getegid())
    rerun_completes(bed, url1, url2, untouched)
