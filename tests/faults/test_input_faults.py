"""Fault matrix, what the program is given: manifests without their section
or with values it cannot use, no log folder, URLs at and past the length
the command line admits."""

import hashlib
import shutil

import pytest

from fault_bed import TENANT_FILE, Untouched, rerun_completes
from install_bed import FAILURE, SETUP_NAME, STATUS_EVENT, SUCCESS, hold, manifest
from report_causes import check_report_cause


def section(name, length, checksum, title="CVAV32"):
    return f"[{title}]\r\nfilename={name}\r\nfilelength={length}\r\nchecksum={checksum}\r\n"


def run_and_check(bed, ini, record, untouched, url1=None, url2=None, outcome=FAILURE):
    """Runs the job; checks its exit, its codes, the status event and the
    files of others."""
    url1 = url1 or bed.server.url("b1")
    url2 = url2 or bed.server.url("b2")
    events = hold(bed, STATUS_EVENT, seconds=60)
    assert bed.run(url1, url2) == outcome
    assert bed.error_ini() == ini
    assert (bed.status_record() or {}).get("ecd") == record
    assert events[STATUS_EVENT].was_set()
    untouched.check()


def test_manifest_without_its_section_then_a_rerun(bed):
    bed.installer(ecd=1)
    bed.server.add_file("b1/vexadef.ini", manifest(SETUP_NAME, bed.double, sections=("CLAGNT32",)))
    bed.server.add_file(f"b1/{SETUP_NAME}", bed.double)
    untouched = Untouched(bed)
    run_and_check(bed, {"ERROR": 531}, 525, untouched)   # the driver's 525 over the 531
    assert not bed.server.requests_for(f"b1/{SETUP_NAME}")
    check_report_cause(bed, "manifest_without_its_section")
    rerun_completes(bed, bed.publish("b1"), bed.server.url("b2"), untouched)


def values(double):
    """A refused manifest: the download records 531 in the INI and the status
    record, then the driver its 525 over the record."""
    md5 = hashlib.md5(double).hexdigest()
    return {
        # name, length, checksum -> INI ERROR, record, build file asked for
        "length-not-a-number": (SETUP_NAME, "abc", md5, {"ERROR": 101}, 525, True),
        "name-of-300-characters": ("s" * 296 + ".exe", len(double), md5, {"ERROR": 531}, 525,
                                   False),
        "name-leaving-the-build-folder": (f"..\\{TENANT_FILE}", len(double), md5,
                                          {"ERROR": 531}, 525, False),
        "name-of-a-device": ("COM1", len(double), md5, {"ERROR": 531}, 525, False),
        # Only the first 32 characters of the checksum count.
        "checksum-of-100-characters": (SETUP_NAME, len(double), md5 + "f" * 68,
                                       {"ERROR": 568, "INSTALL": 1}, 1, True),
    }


@pytest.mark.parametrize("case", ["length-not-a-number", "name-of-300-characters",
                                  "name-leaving-the-build-folder", "name-of-a-device",
                                  "checksum-of-100-characters"])
def test_manifest_values_it_cannot_use(bed, case):
    name, length, checksum, ini, record, asked = values(bed.double)[case]
    bed.installer(ecd=1)
    text = section(name, length, checksum) + section(name, length, checksum, "CVAV64")
    bed.server.add_file("b1/vexadef.ini", text.encode())
    bed.server.add_file(f"b1/{SETUP_NAME}", bed.double)
    bed.server.add_file(TENANT_FILE, b"served in place of the agent's file")
    untouched = Untouched(bed)
    outcome = SUCCESS if ini.get("INSTALL") == 1 else FAILURE
    run_and_check(bed, ini, record, untouched, outcome=outcome)
    assert bool(bed.server.requests_for(f"b1/{SETUP_NAME}")) == asked
    assert not bed.server.requests_for(TENANT_FILE)
    check_report_cause(bed, f"manifest_{case}")
    if outcome == FAILURE:
        rerun_completes(bed, bed.publish("b1"), bed.server.url("b2"), untouched)


def test_no_log_folder_changes_nothing_but_the_log(bed):
    """Without "EventLog" the job runs as ever and writes no log."""
    shutil.rmtree(bed.folder.path("EventLog"))
    bed.installer(ecd=1)
    url1 = bed.publish("b1")
    untouched = Untouched(bed)
    run_and_check(bed, {"ERROR": 568, "INSTALL": 1}, 1, untouched, url1=url1, outcome=SUCCESS)
    assert not bed.folder.path("EventLog").exists()
    assert len(bed.installer_runs()) == 1
    check_report_cause(bed, "no_log_folder")


def test_url_of_512_characters_is_refused_by_the_job_then_a_rerun(bed):
    bed.installer(ecd=1)
    untouched = Untouched(bed)
    url = bed.server.url("b1/") + "u" * (512 - len(bed.server.url("b1/")))
    assert len(url) == 512
    bed.server.expect_none()
    run_and_check(bed, {"ERROR": 500}, 500, untouched, url1=url)
    bed.server.check()
    check_report_cause(bed, "url_of_512_characters")
    bed.server.expect_any()
    rerun_completes(bed, bed.publish("b1"), bed.server.url("b2"), untouched)


def test_url_of_513_characters_is_refused_by_the_command_line_then_a_rerun(bed):
    bed.installer(ecd=1)
    untouched = Untouched(bed)
    url = bed.server.url("b1/") + "u" * (513 - len(bed.server.url("b1/")))
    assert len(url) == 513
    bed.server.expect_none()
    assert bed.run(url, bed.server.url("b2")) == FAILURE
    for name in ("vexabldn.ini", "INSTSTS.JSON", "InstAct.lst"):
        assert not bed.folder.path(name).exists(), name
    bed.server.check()
    bed.server.expect_any()
    untouched.check()
    check_report_cause(bed, "url_of_513_characters")
    rerun_completes(bed, bed.publish("b1"), bed.server.url("b2"), untouched)
