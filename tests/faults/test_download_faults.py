"""Fault matrix, the download: the real vexabldn.exe (the protection product
job, "vexabldn.exe URL1 URL2") against servers that fail, with the codes it
reports, the files of others left as they were, and a rerun that completes
once the fault is gone."""

import hashlib

import pytest

from fault_bed import (Untouched, agent_flag, closed_port_url, rerun_completes,
                       wait_for_killed_run_to_go)
from install_bed import (FAILURE, SETUP_NAME, STATUS_EVENT, SUCCESS, actions, hold, manifest,
                         wait_for)
from report_causes import check_report_cause

DOWNLOAD_FAILED = 525


def failed_download(bed, url1, url2, ini_error, untouched, last_actions):
    """Runs the job into a download failure and checks what it reports."""
    events = hold(bed, STATUS_EVENT, seconds=60)
    assert bed.run(url1, url2) == FAILURE
    assert bed.error_ini() == {"ERROR": ini_error}
    assert bed.status_record()["ecd"] == DOWNLOAD_FAILED
    assert actions(bed)[-len(last_actions):] == last_actions
    assert bed.installer_runs() == []
    assert not bed.folder.path("build", SETUP_NAME).exists(), "no build taken"
    assert events[STATUS_EVENT].was_set()
    untouched.check()


def test_both_servers_refused_then_a_rerun(bed):
    bed.installer(ecd=1)
    untouched = Untouched(bed)
    failed_download(bed, closed_port_url("b1"), closed_port_url("b2"), DOWNLOAD_FAILED, untouched,
                    ["Downloading {p} Build.", "Downloading {p} Build failed."])
    check_report_cause(bed, "both_servers_refused")
    rerun_completes(bed, bed.publish("b1"), bed.server.url("b2"), untouched)


def test_manifest_missing_on_both_servers_then_a_rerun(bed):
    bed.installer(ecd=1)
    untouched = Untouched(bed)
    url1, url2 = bed.server.url("b1"), bed.server.url("b2")
    failed_download(bed, url1, url2, DOWNLOAD_FAILED, untouched,
                    ["Downloading {p} Build.", "Downloading {p} Build failed."])
    check_report_cause(bed, "manifest_missing_on_both_servers")
    bed.publish("b1")
    rerun_completes(bed, url1, url2, untouched)


def test_build_file_missing_without_the_alternate_location(bed):
    """The manifest names a file the first server lacks; the second has it,
    but the manifest does not allow it: 104, the second server never asked."""
    bed.installer(ecd=1)
    url1 = bed.publish("b1")
    url2 = bed.publish("b2")
    (bed.server.root / "b1" / SETUP_NAME).unlink()
    untouched = Untouched(bed)
    bed.server.expect("b1/vexadef.ini", f"b1/{SETUP_NAME}")   # the second server never asked
    failed_download(bed, url1, url2, 104, untouched,
                    ["Downloading {p} Build.", "Server file not found.",
                     "Downloading {p} Build failed."])
    bed.server.check()
    check_report_cause(bed, "build_file_missing_without_the_alternate_location")
    bed.server.expect_any()
    bed.publish("b1")
    rerun_completes(bed, url1, url2, untouched)


def test_build_file_missing_with_the_alternate_location(bed):
    """The same with UA_USE_ALT_DOWN_LOC=1: the build comes from the second
    server in the same run."""
    bed.installer(ecd=1)
    allow = b"[UA_DATA_SECTION]\r\nUA_USE_ALT_DOWN_LOC=1\r\n"
    for path in ("b1", "b2"):
        bed.server.add_file(f"{path}/vexadef.ini", manifest(SETUP_NAME, bed.double) + allow)
    bed.server.add_file(f"b2/{SETUP_NAME}", bed.double)
    untouched = Untouched(bed)
    events = hold(bed, STATUS_EVENT, seconds=60)

    assert bed.run(bed.server.url("b1"), bed.server.url("b2")) == SUCCESS

    assert bed.server.requests_for(f"b1/{SETUP_NAME}")
    assert bed.server.requests_for(f"b2/{SETUP_NAME}")
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert len(bed.installer_runs()) == 1
    assert events[STATUS_EVENT].was_set()
    untouched.check()
    check_report_cause(bed, "build_file_missing_with_the_alternate_location")


def test_connection_dropped_mid_file_then_a_rerun_resumes(bed):
    bed.installer(ecd=1)
    url1 = bed.publish("b1")
    url2 = bed.server.url("b2")
    half = len(bed.double) // 2
    bed.server.fault(f"b1/{SETUP_NAME}", drop_after=half, times=1)
    untouched = Untouched(bed)
    failed_download(bed, url1, url2, 107, untouched,
                    ["Downloading {p} Build.", "Downloading {p} Build failed."])
    check_report_cause(bed, "connection_dropped_mid_file")

    rerun_completes(bed, url1, url2, untouched)
    resumed = bed.server.requests_for(f"b1/{SETUP_NAME}")[-1]
    assert resumed.header("Range") == f"bytes={half}-", "the rerun asks only for the rest"


def served_build_fails_verification(bed, row, served, manifest_text, code, line=None,
                                    sha256=None):
    """The server sends a build that does not match its manifest: it is
    fetched, refused (the check logs line, when given) and deleted, and never
    marked as downloaded for the agent; the report tells the cause of its
    row. The rerun's manifest carries sha256 when given."""
    bed.installer(ecd=1)
    bed.server.add_file("b1/vexadef.ini", manifest_text)
    bed.server.add_file(f"b1/{SETUP_NAME}", served)
    untouched = Untouched(bed)
    url1, url2 = bed.server.url("b1"), bed.server.url("b2")
    failed_download(bed, url1, url2, code, untouched,
                    ["Downloading {p} Build.", "Downloading {p} Build failed."])
    assert bed.server.requests_for(f"b1/{SETUP_NAME}"), "the served build was fetched"
    assert agent_flag(bed.folder, "avbuilddownloaded") in (None, "0")
    if line is not None:
        assert line in bed.messages("VerifyBuildConsistency")
    check_report_cause(bed, row)
    bed.publish("b1", sha256=sha256)
    rerun_completes(bed, url1, url2, untouched)


def test_one_corrupted_byte_in_the_build_then_a_rerun(bed):
    corrupted = bytearray(bed.double)
    corrupted[len(corrupted) // 3] ^= 0x01
    served_build_fails_verification(bed, "one_corrupted_byte_in_the_build", bytes(corrupted),
                                    manifest(SETUP_NAME, bed.double), 101)


@pytest.mark.parametrize("value", ["one-bit-off", "63-digits"])
def test_build_whose_sha256_differs_from_the_manifest_then_a_rerun(bed, value):
    """The served build is the one the manifest's length and MD5 name, but
    the manifest's SHA-256 differs in one bit, or is no digest: as the
    corrupted byte; the rerun's manifest carries the right SHA-256."""
    digest = hashlib.sha256(bed.double).hexdigest()
    if value == "one-bit-off":
        wrong = digest[:-1] + format(int(digest[-1], 16) ^ 1, "x")
        line = f"SHA-256 mismatch In INI ({wrong}), From file ({digest})"
    else:
        wrong, line = digest[:-1], "SHA-256 In INI is not 64 hexadecimal digits."
    served_build_fails_verification(bed, "build_whose_sha256_differs", bed.double,
                                    manifest(SETUP_NAME, bed.double, sha256=wrong), 101,
                                    line=line, sha256=digest)


def test_build_of_the_wrong_length_then_a_rerun(bed):
    longer = bed.double + b"\0"
    text = manifest(SETUP_NAME, longer).replace(
        f"filelength={len(longer)}".encode(), f"filelength={len(bed.double)}".encode())
    served_build_fails_verification(bed, "build_of_the_wrong_length", longer, text, 101)


@pytest.mark.parametrize("variant", ["unsigned", "tampered"])
def test_build_refused_by_the_signature_gate_then_a_rerun(bed, variant):
    """A build that matches its manifest but carries no valid signature (the
    manifest written for the file as served) ends as a corrupt download."""
    served = getattr(bed.folder.signing, f"{variant}_double").read_bytes()
    served_build_fails_verification(bed, "build_refused_by_the_signature_gate", served,
                                    manifest(SETUP_NAME, served), 101)


def test_killed_hard_during_the_download_then_a_rerun(bed):
    """Killed while the build trickles in: no part of the build at its
    place, and the next run completes."""
    bed.installer(ecd=1)
    url1 = bed.publish("b1")
    url2 = bed.server.url("b2")
    bed.server.fault(f"b1/{SETUP_NAME}", delay=0.5, chunk=32 * 1024, times=1)
    untouched = Untouched(bed)
    process = bed.start(url1, url2)
    bed.background.append(process)
    wait_for(lambda: bed.server.requests_for(f"b1/{SETUP_NAME}"), "the build was never asked for")
    wait_for(lambda: any(bed.folder.path("temp").rglob("*.part")), "nothing arrived")

    process.kill()
    process.wait(timeout=60)

    wait_for_killed_run_to_go(bed)
    assert not bed.folder.path("build", SETUP_NAME).exists(), "a part taken for the build"
    assert bed.installer_runs() == []
    untouched.check()
    check_report_cause(bed, "killed_hard_during_the_download")
    rerun_completes(bed, url1, url2, untouched)


def test_slow_body_still_completes(bed):
    """A server that sends the build in small pieces with pauses well within
    the library's silence limit: the download completes."""
    bed.installer(ecd=1)
    url1 = bed.publish("b1")
    bed.server.fault(f"b1/{SETUP_NAME}", delay=0.25, chunk=48 * 1024)
    untouched = Untouched(bed)
    events = hold(bed, STATUS_EVENT, seconds=120)
    assert bed.run(url1, bed.server.url("b2")) == SUCCESS
    assert hashlib.md5(bed.folder.path("build", SETUP_NAME).read_bytes()).digest() == \
        hashlib.md5(bed.double).digest()
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert events[STATUS_EVENT].was_set()
    untouched.check()
    check_report_cause(bed, "slow_body_still_completes")


def test_server_that_never_answers_ends_within_the_time_outs(bed):
    """The build's server takes the request and never answers: the library
    gives up after its 60 seconds of silence and the job ends (105 or 102),
    it does not hang; a rerun completes."""
    bed.installer(ecd=1)
    url1 = bed.publish("b1")
    url2 = bed.server.url("b2")
    bed.server.fault(f"b1/{SETUP_NAME}", silent=180, times=1)
    untouched = Untouched(bed)
    events = hold(bed, STATUS_EVENT, seconds=200)
    assert bed.run(url1, url2, timeout=180) == FAILURE
    assert bed.error_ini()["ERROR"] in (102, 105)
    assert bed.status_record()["ecd"] == DOWNLOAD_FAILED
    assert events[STATUS_EVENT].was_set()
    untouched.check()
    check_report_cause(bed, "server_that_never_answers")
    rerun_completes(bed, url1, url2, untouched)
