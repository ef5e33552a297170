"""The relay client upgrade (-carpupg) and the protection product's minor
upgrade through the real vexabldn.exe: builds and packs on the scripted
loopback server, the test double standing for the relay setup and for the
minor-upgrade pack, the signature gate before each start, and what the
program leaves read back. That the setup and the pack are held from their
check until the launcher has returned is the unit tests' to show
(RelayUpgradeTest.SetupTheGateRefusesIsDeletedAndNotStarted,
MinorUpgradeTest.VerifiedPackRunsAndWaitsAndOnlyTheManifestGoes): no other
program runs in between, and a running program's file is locked against
writes by Wine as by Windows, so a test could not tell the hold from that."""

import hashlib
import time
import zlib

import pytest

from gate_table import GATE_CASES, arrange, expected_verdicts, verdicts
from gate_table import policy  # noqa: F401 (the signature policy of one test)
from install_bed import FAILURE, STATUS_EVENT, SUCCESS, HeldEvent, manifest, records

PACK_NAME = "minorpack.exe"


def wait_for_records(path, count=1, seconds=60):
    """A child the program did not wait for writes its record on its own time."""
    deadline = time.time() + seconds
    while len(records(path)) < count:
        assert time.time() < deadline, f"no record in {path}"
        time.sleep(0.2)
    return records(path)


# --- relay client upgrade (install ID 4) ---------------------------------------

@pytest.mark.parametrize("setup_name,quoted", [
    # The program names its folder in the short form, which has no blank.
    ("rpsetup.exe", False),
    ("relay setup.exe", True),
], ids=["plain-name", "name-with-a-blank"])
def test_relay_upgrade_starts_the_setup_silently_and_writes_no_result(relay_bed, setup_name,
                                                                       quoted):
    bed = relay_bed
    assert " " in str(bed.folder.root)
    url = bed.server.url("relay")
    bed.server.add_file("relay/vexadef.ini",
                        manifest(setup_name, bed.double, sections=("CLAGNT32", "CLAGNT64")))
    bed.server.add_file(f"relay/{setup_name}", bed.double)

    assert bed.run(url, url, "-carpupg") == SUCCESS

    starts = wait_for_records(bed.folder.path(setup_name + ".record"))
    assert len(starts) == 1
    setup, _, arguments = starts[0]["commandline"].rpartition(" ")
    assert arguments == "/silent"
    if quoted:
        assert setup.startswith('"') and setup.endswith(f'\\{setup_name}"'), setup
    else:
        assert " " not in setup and setup.endswith(f"\\{setup_name}"), setup
    assert starts[0]["showwindow"] == "0"
    assert bed.folder.path(setup_name).read_bytes() == bed.double, "the build stays"
    messages = bed.messages()
    assert "calling InstallVEXASP." in messages
    assert "InstallVEXASP returns(1)" in messages
    assert bed.messages("UpgradeRpClient")[-1] == "end."
    assert bed.messages("InstallVEXASP")[-1] == "end."
    for name in ("SPResult.ini", "UPResult.ini", "vexabldn.ini"):
        assert not bed.folder.path(name).exists(), name
    assert "start." not in bed.messages("CorvaneInstaller")


def test_relay_upgrade_without_a_build_on_the_server_fails_without_a_result(relay_bed):
    bed = relay_bed
    url = bed.server.url("missing")

    assert bed.run(url, url, "-carpupg") == FAILURE

    assert "DownloadCVBuild2 failed." in bed.messages("UpgradeRpClient")
    assert "InstallVEXASP failed(525)" in bed.messages()
    for name in ("SPResult.ini", "UPResult.ini"):
        assert not bed.folder.path(name).exists(), name


# The setup, which matches the manifest made for it, starts only through the
# signature gate. A refused setup is deleted like a build that fails its
# check; the job reports nothing but its exit code and the download's code
# in the log. Audit mode only logs. (Wine does not check a self-signed
# certificate's chain: the policy's list of trusted signers tells the two
# test signers apart.)
@pytest.mark.parametrize("case", list(GATE_CASES))
def test_relay_setup_starts_only_through_the_signature_gate(relay_bed, policy, case):
    bed = relay_bed
    setup = arrange(bed.folder, policy, case)
    url = bed.server.url("relay")
    bed.server.add_file("relay/vexadef.ini",
                        manifest("rpsetup.exe", setup, sections=("CLAGNT32", "CLAGNT64")))
    bed.server.add_file("relay/rpsetup.exe", setup)
    refused = GATE_CASES[case][2] is not None

    code = bed.run(url, url, "-carpupg")

    assert verdicts(bed.messages(), "rpsetup.exe") == expected_verdicts(case)
    for name in ("SPResult.ini", "UPResult.ini", "vexabldn.ini"):
        assert not bed.folder.path(name).exists(), name
    if refused:
        assert code == FAILURE
        assert not bed.folder.path("rpsetup.exe").exists(), "deleted like a corrupt build"
        assert records(bed.folder.path("rpsetup.exe.record")) == []
        assert any(m.startswith("Relay setup (") and m.endswith("\\rpsetup.exe) is not started.")
                   for m in bed.messages("UpgradeRpClient"))
        assert "InstallVEXASP failed(101)" in bed.messages(), "the download's own code"
    else:
        assert code == SUCCESS
        assert len(wait_for_records(bed.folder.path("rpsetup.exe.record"))) == 1
        assert bed.folder.path("rpsetup.exe").read_bytes() == setup


# --- minor upgrade through the protection product job ---------------------------

def pack_manifest(data, served=None):
    """minupg.ini for the pack data; served (other bytes) goes on the server."""
    text = (f"[download]\r\nsvpack={PACK_NAME}\r\n"
            f"[filelength]\r\nsvpack={len(data):08X}\r\n"
            f"[checksum1]\r\nsvpack={zlib.crc32(data):08X}\r\n"
            f"[checksum2]\r\nsvpack={hashlib.md5(data).hexdigest()}\r\n")
    return text.encode()


def publish_pack(bed, manifest_data, served):
    bed.server.add_file("minor/minupg.ini", pack_manifest(manifest_data))
    bed.server.add_file(f"minor/{PACK_NAME}", served)
    return bed.server.url("minor")


def minor_upgrade_agent(bed):
    """The agent asks for a minor upgrade; no build lies in the program folder."""
    bed.folder.run("agentcfg.exe", "set", "agent", "DATA_FOR_UPGRADE", "upgradetype", "1",
                   check=True)


def test_minor_upgrade_pack_is_verified_run_and_waited_for(bed):
    minor_upgrade_agent(bed)
    url = publish_pack(bed, bed.double, bed.double)
    events = {STATUS_EVENT: HeldEvent(bed, STATUS_EVENT, seconds=60)}
    # Manifest and pack from the first URL once; no mirror, no build.
    bed.server.expect("minor/minupg.ini", f"minor/{PACK_NAME}", times=1)

    assert bed.run(url, bed.server.url("mirror")) == SUCCESS

    # Waited for: the pack's record is there when the program has ended.
    starts = records(bed.folder.path(PACK_NAME + ".record"))
    assert len(starts) == 1
    assert starts[0]["commandline"].startswith('"')
    assert starts[0]["commandline"].lower().endswith(f'\\{PACK_NAME}"')
    assert bed.server.requests_for("minor/minupg.ini")
    assert not bed.server.requests_for("mirror/minupg.ini")
    assert not bed.server.requests_for("minor/vexadef.ini"), "no build is fetched"
    assert not bed.folder.path("minupg.ini").exists(), "the manifest goes"
    assert bed.folder.path(PACK_NAME).read_bytes() == bed.double, "the pack stays"
    driver = bed.messages("CorvaneInstaller")
    assert "This is minor upgrade, hence installing the upgrade pack" in driver
    assert bed.messages("ApplyMinorUpgrade")[-1] == "end."
    assert bed.installer_runs() == []
    assert bed.error_ini() == {}, "a minor upgrade writes no error number"
    assert "CorvaneInstaller successful." in bed.messages()
    assert events[STATUS_EVENT].was_set()


def test_corrupted_minor_upgrade_pack_is_deleted_and_its_code_reported(bed):
    minor_upgrade_agent(bed)
    corrupted = bytearray(bed.double)
    corrupted[len(corrupted) // 2] ^= 0xFF
    url = publish_pack(bed, bed.double, bytes(corrupted))
    events = {STATUS_EVENT: HeldEvent(bed, STATUS_EVENT, seconds=60)}

    assert bed.run(url, url) == FAILURE

    assert bed.server.requests_for(f"minor/{PACK_NAME}")
    assert not bed.folder.path(PACK_NAME).exists(), "the pack is deleted"
    assert not bed.folder.path("minupg.ini").exists(), "and so is its manifest"
    assert not bed.folder.path(PACK_NAME + ".record").exists(), "never run"
    assert "CheckFileConsistency failed." in bed.messages("ApplyMinorUpgrade")
    assert "InstallVEXASP failed." in bed.messages("CorvaneInstaller")
    # 605: the CRC-32 differs (the length is the same).
    assert "ERROR CODE:-(605)" in bed.messages()
    assert bed.error_ini() == {"ERROR": 605, "INSTALL": 0}
    assert bed.status_record() is None
    assert bed.product_value("AdminConsoleVersion") is None
    assert events[STATUS_EVENT].was_set()


# The pack, which matches the manifest made for it, runs only through the
# signature gate. A refused pack ends as one that failed its consistency
# check: ERROR 607 and INSTALL 0, pack and manifest deleted, no status
# record. Audit mode only logs.
@pytest.mark.parametrize("case", list(GATE_CASES))
def test_minor_upgrade_pack_runs_only_through_the_signature_gate(bed, policy, case):
    minor_upgrade_agent(bed)
    pack = arrange(bed.folder, policy, case)
    url = publish_pack(bed, pack, pack)
    events = {STATUS_EVENT: HeldEvent(bed, STATUS_EVENT, seconds=60)}
    refused = GATE_CASES[case][2] is not None

    code = bed.run(url, url)

    assert verdicts(bed.messages(), PACK_NAME) == expected_verdicts(case)
    assert not bed.folder.path("minupg.ini").exists(), "the manifest goes either way"
    assert bed.installer_runs() == []
    if refused:
        assert code == FAILURE
        assert not bed.folder.path(PACK_NAME).exists(), "the pack is deleted"
        assert records(bed.folder.path(PACK_NAME + ".record")) == []
        assert "Signature check failed." in bed.messages("ApplyMinorUpgrade")
        assert "ERROR CODE:-(607)" in bed.messages()
        assert bed.error_ini() == {"ERROR": 607, "INSTALL": 0}
        assert bed.status_record() is None
    else:
        assert code == SUCCESS
        assert len(records(bed.folder.path(PACK_NAME + ".record"))) == 1, "run and waited for"
        assert bed.folder.path(PACK_NAME).read_bytes() == pack
        assert bed.error_ini() == {}
    assert events[STATUS_EVENT].was_set()
