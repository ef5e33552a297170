"""The client agent's service pack (-casp with capatch.ini, -cassp with
caspatch.ini) through the real vexabldn.exe: the manifest and the executable
on the scripted loopback server, the test double as the service-pack
executable, the signature gate before its start, and the result file, events
and data store item read back. That the executable is held from its check
until it has started is the unit tests' to show
(ServicePackJobTest.ExecutableIsHeldUntilItHasStarted): no other program
runs in between that could try to change it."""

import hashlib
import time

import pytest

from gate_table import GATE_CASES, arrange, expected_verdicts, verdicts
from gate_table import policy  # noqa: F401 (the signature policy of one test)
from install_bed import (FAILURE, GUARD_EVENT, STATUS_EVENT, SUCCESS, HeldEvent, hold, in_order,
                         reboot_marker)
from service_pack_bed import (OPTION_EVENT, SP_EVENT, SP_NAME, SWITCHES, downloaded_flag,
                              hold_unset, publish_sp, sp_manifest, sp_messages, sp_result,
                              sp_starts)


# --- a service pack from start to end -------------------------------------------

@pytest.mark.parametrize("switch,md5,sha256", [
    ("-casp", str.lower, None),
    ("-cassp", str.upper, None),
    ("-casp", str.lower, str.upper),
], ids=["casp", "cassp-md5-in-capitals", "casp-sha256-in-capitals"])
def test_service_pack_is_downloaded_verified_started_and_reported(bed, switch, md5, sha256):
    manifest_name = SWITCHES[switch]
    url1 = publish_sp(bed, "sp1", manifest_name, md5=md5(hashlib.md5(bed.double).hexdigest()),
                      sha256=sha256 and sha256(hashlib.sha256(bed.double).hexdigest()))
    url2 = bed.server.url("sp2")
    events = hold(bed, SP_EVENT, OPTION_EVENT, seconds=60)

    assert bed.run(url1, url2, switch) == SUCCESS

    # Both files from the first URL; the second was never needed.
    assert [r.path for r in bed.server.requests] == [f"/sp1/{manifest_name}", f"/sp1/{SP_NAME}"]
    assert bed.folder.path(SP_NAME).read_bytes() == bed.double
    assert bed.folder.path(manifest_name).exists()
    # Started once, hidden, by its own quoted path, and not waited for.
    starts = sp_starts(bed, 1)
    assert len(starts) == 1
    command = starts[0]["commandline"]
    assert command.startswith('"') and command.lower().endswith(f"\\{SP_NAME}\"")
    assert starts[0]["showwindow"] == "0"
    assert downloaded_flag(bed) == "01000000"
    # Reported to the agent.
    assert sp_result(bed) == 0
    assert events[SP_EVENT].was_set()
    assert events[OPTION_EVENT].was_set()
    messages = sp_messages(bed)
    assert messages[0] == "start." and messages[-1] == "end."
    calling = [m for m in messages if m.startswith("Calling DownloadFile")]
    assert len(calling) == 1
    assert calling[0].startswith(f"Calling DownloadFile, Url1 ({url1}/{manifest_name}), "
                                 f"Url2 ({url2}/{manifest_name}), FilePath (")
    assert calling[0].lower().endswith(f"\\{manifest_name})")
    assert "both URLS are same." not in messages
    assert "InstallVEXASP returns(1)" in bed.messages()


# --- downloads that fail or do not verify ------------------------------------------

def flipped(data):
    changed = bytearray(data)
    changed[len(changed) // 2] ^= 0x5A
    return bytes(changed)


def sha256_value(bed, form):
    """The double's SHA-256 text with its last bit changed ("one-bit-off") or
    a digit more ("65-digits")."""
    digest = bytearray(hashlib.sha256(bed.double).digest())
    if form == "one-bit-off":
        digest[-1] ^= 0x01
    return digest.hex() + ("0" if form == "65-digits" else "")


NO_MD5 = b"[download]\r\nsvpack=vexasp.exe\r\n[filelength]\r\nsvpack=00000010\r\n" \
         b"[checksum1]\r\nsvpack=00000000\r\n"

DOWNLOAD_FAILURES = {
    # name: (what the server has -> URL, code, log line, executable asked for)
    "manifest-missing": (lambda bed: bed.server.url("sp1"), 581, "DownloadFile failed.", False),
    "manifest-without-md5": (lambda bed: publish_sp(bed, "sp1", "capatch.ini", manifest=NO_MD5),
                             591, "GetServicePackInfo failed.", False),
    "executable-missing": (lambda bed: publish_sp(bed, "sp1", "capatch.ini", served=False),
                           581, "DownloadFile failed.", True),
    "length": (lambda bed: publish_sp(bed, "sp1", "capatch.ini", served=bed.double + b"x"),
               603, "CheckFileConsistency failed.", True),
    "crc": (lambda bed: publish_sp(bed, "sp1", "capatch.ini", served=flipped(bed.double)),
            605, "CheckFileConsistency failed.", True),
    "md5": (lambda bed: publish_sp(bed, "sp1", "capatch.ini", md5="0" * 32),
            607, "CheckFileConsistency failed.", True),
    # Length, CRC-32 and MD5 right, the SHA-256 one bit off or no digest: as
    # the MD5 mismatch.
    "sha256": (lambda bed: publish_sp(bed, "sp1", "capatch.ini",
                                      sha256=sha256_value(bed, "one-bit-off")),
               607, "CheckFileConsistency failed.", True),
    "sha256-65-digits": (lambda bed: publish_sp(bed, "sp1", "capatch.ini",
                                                sha256=sha256_value(bed, "65-digits")),
                         607, "CheckFileConsistency failed.", True),
}


@pytest.mark.parametrize("case", list(DOWNLOAD_FAILURES))
def test_failed_download_or_verification_leaves_nothing_behind(bed, case):
    publish, code, line, executable_asked = DOWNLOAD_FAILURES[case]
    url1 = publish(bed)
    events = hold(bed, SP_EVENT, seconds=30)
    option_event_unset = hold_unset(bed, OPTION_EVENT)

    assert bed.run(url1, url1, "-casp") == FAILURE

    assert line in sp_messages(bed)
    assert sp_messages(bed)[-1] == "end."
    assert sp_result(bed) == code
    assert bool(bed.server.requests_for(f"sp1/{SP_NAME}")) == executable_asked
    assert not bed.folder.path("capatch.ini").exists()
    assert not bed.folder.path(SP_NAME).exists(), "the next run downloads it again"
    assert downloaded_flag(bed) is None
    assert sp_starts(bed, 0) == []
    assert f"InstallVEXASP failed({code})" in bed.messages()
    assert option_event_unset()
    assert events[SP_EVENT].was_set()


# --- a service pack downloaded before ---------------------------------------------

@pytest.mark.parametrize("manifest_present", [True, False], ids=["reused", "manifest-missing"])
def test_downloaded_flag_uses_the_local_files_without_the_server(bed, manifest_present):
    bed.folder.run("agentcfg.exe", "item", "set", "56", "01000000", check=True)
    if manifest_present:
        bed.folder.path("caspatch.ini").write_bytes(sp_manifest(SP_NAME, bed.double))
    bed.folder.path(SP_NAME).write_bytes(bed.double)
    url = publish_sp(bed, "sp1", "caspatch.ini")
    events = hold(bed, SP_EVENT, seconds=30)
    bed.server.expect_none()

    assert bed.run(url, bed.server.url("sp2"), "-cassp") == (SUCCESS if manifest_present
                                                             else FAILURE)

    bed.server.check()
    assert not any(m.startswith("Calling DownloadFile") for m in sp_messages(bed))
    assert len(sp_starts(bed, 1 if manifest_present else 0)) == (1 if manifest_present else 0)
    assert sp_result(bed) == (0 if manifest_present else 591)
    if not manifest_present:
        assert "GetServicePackInfo failed." in sp_messages(bed)
    assert bed.folder.path(SP_NAME).exists()
    assert downloaded_flag(bed) == "01000000", "never cleared"
    assert events[SP_EVENT].was_set()


# Item 56 says the files were verified, but the executable is no longer the
# one that was: changed on the disk (same length: the CRC-32 tells), or
# replaced with its manifest by an unsigned program (only the signature
# tells). Both files are deleted, item 56 cleared, and the service pack is
# downloaded, checked and started in the same run.
@pytest.mark.parametrize("case,failure", [("changed-on-the-disk", 605),
                                          ("replaced-by-an-unsigned-program", 607)])
def test_reused_service_pack_that_fails_its_checks_is_downloaded_again(bed, case, failure):
    bed.folder.run("agentcfg.exe", "item", "set", "56", "01000000", check=True)
    if case == "changed-on-the-disk":
        local = flipped(bed.double)
        assert len(local) == len(bed.double)
        bed.folder.path("caspatch.ini").write_bytes(sp_manifest(SP_NAME, bed.double))
    else:
        local = bed.folder.signing.unsigned_double.read_bytes()
        bed.folder.path("caspatch.ini").write_bytes(sp_manifest(SP_NAME, local))
    bed.folder.path(SP_NAME).write_bytes(local)
    url = publish_sp(bed, "sp1", "caspatch.ini")
    events = hold(bed, SP_EVENT, OPTION_EVENT, seconds=60)
    bed.server.expect("sp1/caspatch.ini", f"sp1/{SP_NAME}", times=1)

    assert bed.run(url, bed.server.url("sp2"), "-cassp") == SUCCESS

    bed.server.check()
    messages = sp_messages(bed)
    in_order(messages, ["CheckFileConsistency failed." if failure == 605
                        else "Signature check failed."])
    assert any(m.startswith("Downloaded service pack (") and
               m.endswith(f"\\{SP_NAME}) failed its checks ({failure}): downloading it again.")
               for m in messages), messages
    assert verdicts(bed.messages(), SP_NAME)[-1] == ("trusted", None)
    assert bed.folder.path(SP_NAME).read_bytes() == bed.double
    assert bed.folder.path("caspatch.ini").read_bytes() == sp_manifest(SP_NAME, bed.double)
    assert len(sp_starts(bed, 1)) == 1
    assert downloaded_flag(bed) == "01000000"
    assert sp_result(bed) == 0
    assert events[SP_EVENT].was_set()
    assert events[OPTION_EVENT].was_set()


# A flag holding anything but the 1 the program stores (a value of another
# writer, a damaged item) is no proof that the files were verified: they are
# fetched and verified again, and the flag is stored as 1.
@pytest.mark.parametrize("stored", ["02000000", "ffffffff", "01000001"],
                         ids=["two", "all-ones", "one-and-high-bits"])
def test_downloaded_flag_other_than_one_downloads_again(bed, stored):
    bed.folder.run("agentcfg.exe", "item", "set", "56", stored, check=True)
    bed.folder.path("caspatch.ini").write_bytes(sp_manifest(SP_NAME, b"stale files"))
    bed.folder.path(SP_NAME).write_bytes(b"stale files")
    url = publish_sp(bed, "sp1", "caspatch.ini")
    events = hold(bed, SP_EVENT, seconds=30)

    assert bed.run(url, bed.server.url("sp2"), "-cassp") == SUCCESS

    assert bed.server.requests_for("sp1/caspatch.ini")
    assert bed.server.requests_for(f"sp1/{SP_NAME}")
    assert len(sp_starts(bed, 1)) == 1
    assert bed.folder.path(SP_NAME).read_bytes() == bed.double
    assert sp_result(bed) == 0
    assert downloaded_flag(bed) == "01000000"
    assert events[SP_EVENT].was_set()


# --- the signature gate --------------------------------------------------------------

# A first run: the executable, which matches the manifest made for it, starts
# only through the signature gate. A refused one ends as one that failed its
# consistency check: 607 in "SPResult.ini" with its event, both files
# deleted, item 56 not set, nothing started, no option-change event. Audit
# mode only logs. (Wine does not check a self-signed certificate's chain:
# the policy's list of trusted signers tells the two test signers apart.)
@pytest.mark.parametrize("case", list(GATE_CASES))
def test_service_pack_starts_only_through_the_signature_gate(bed, policy, case):
    executable = arrange(bed.folder, policy, case)
    url1 = publish_sp(bed, "sp1", "capatch.ini", served=executable,
                      manifest=sp_manifest(SP_NAME, executable))
    events = hold(bed, SP_EVENT, seconds=60)
    refused = GATE_CASES[case][2] is not None
    option_event = HeldEvent(bed, OPTION_EVENT, seconds=300)

    code = bed.run(url1, url1, "-casp")

    assert verdicts(bed.messages(), SP_NAME) == expected_verdicts(case)
    assert events[SP_EVENT].was_set()
    if refused:
        assert code == FAILURE
        assert sp_result(bed) == 607
        assert "Signature check failed." in sp_messages(bed)
        assert not bed.folder.path("capatch.ini").exists()
        assert not bed.folder.path(SP_NAME).exists(), "the next run downloads it again"
        assert downloaded_flag(bed) is None
        assert sp_starts(bed, 0) == []
        assert "InstallVEXASP failed(607)" in bed.messages()
        assert bed.folder.probe("unset", OPTION_EVENT) == 0
    else:
        assert code == SUCCESS
        assert sp_result(bed) == 0
        assert len(sp_starts(bed, 1)) == 1
        assert bed.folder.path(SP_NAME).read_bytes() == executable
        assert downloaded_flag(bed) == "01000000"
        assert option_event.was_set()


# --- URLs ---------------------------------------------------------------------------

def test_urls_differing_only_in_case_are_one_url(bed):
    url1 = bed.server.url("sp")
    url2 = url1.upper()                      # HTTP://127.0.0.1:<port>/SP: another path
    events = hold(bed, SP_EVENT, seconds=30)

    assert bed.run(url1, url2, "-casp") == FAILURE

    assert "both URLS are same." in sp_messages(bed)
    paths = {r.path for r in bed.server.requests}
    assert paths == {"/sp/capatch.ini"}, paths
    assert sp_result(bed) == 581
    assert events[SP_EVENT].was_set()


def test_service_pack_urls_with_product_urls_run_both_jobs(bed):
    product_url = bed.publish("av")
    bed.installer(ecd=1)
    sp1 = publish_sp(bed, "sp1", "capatch.ini")
    sp2 = bed.server.url("sp2")
    events = hold(bed, STATUS_EVENT, SP_EVENT, OPTION_EVENT, seconds=60)

    assert bed.run(f"{sp1}[#^#]{product_url}", f"{sp2}[#^#]{product_url}", "-casp") == SUCCESS

    in_order(bed.messages(), ["Also need to install AV", f"SP Urls:({sp1}) ({sp2})",
                              "calling InstallVEXASP.", "calling CorvaneInstaller",
                              "InstallVEXASP returns(1)"])
    # The service pack's guard was gone before the product job tested it.
    assert "CV Installation is already in progress." not in bed.messages("CorvaneInstaller")
    assert bed.server.requests_for(f"sp1/{SP_NAME}")
    assert len(sp_starts(bed, 1)) == 1
    assert sp_result(bed) == 0
    assert len(bed.installer_runs()) == 1
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert events[SP_EVENT].was_set()
    assert events[OPTION_EVENT].was_set()
    assert events[STATUS_EVENT].was_set()


# --- refused before anything is fetched ------------------------------------------

REFUSALS = {
    "second-installation": ("guard", 574, "CV Installation is already in progress."),
    "restart-pending": (reboot_marker, 575, "Machine is not rebooted since last Inst / UnInst."),
    "guard-not-creatable": ("mutex", 576, "CreateEventEx failed."),
}


@pytest.mark.parametrize("case", list(REFUSALS))
def test_refused_service_pack_fetches_nothing(bed, case):
    arrange, code, line = REFUSALS[case]
    url = publish_sp(bed, "sp1", "capatch.ini")
    if arrange == "guard":
        HeldEvent(bed, GUARD_EVENT, seconds=60)
    elif arrange == "mutex":
        bed.background.append(bed.folder.start_probe("mutex", GUARD_EVENT, "60"))
        time.sleep(1.5)
    else:
        arrange(bed)
    events = hold(bed, SP_EVENT, seconds=30)
    option_event_unset = hold_unset(bed, OPTION_EVENT)
    bed.server.expect_none()

    assert bed.run(url, bed.server.url("sp2"), "-casp") == FAILURE

    assert line in sp_messages(bed)
    assert sp_messages(bed)[-1] == "end."
    bed.server.check()
    assert sp_result(bed) == code
    assert sp_starts(bed, 0) == []
    assert downloaded_flag(bed) is None
    assert option_event_unset()
    assert events[SP_EVENT].was_set()
