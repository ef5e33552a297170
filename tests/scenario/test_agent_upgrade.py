"""The client-agent upgrade (-caupg) and migration (-camgt) through the real
vexabldn.exe: the upgrade manifest and packages on the scripted loopback
server, the setup double as the new agent's setup, the vexasrvc.exe double
as the old agent's service program, the updater helper stand-in on its pipe
and a service "Client Agent 10.13" of the stand-in for the old agent's
service. The tenant configuration "clagnt.dat" is sealed and opened with
the system's openssl (Blowfish, ECB, the suite's key). The new agent's setup
starts only through the signature gate, held from its check until it has
started; the old agent's stop, which runs in between, shows the hold."""

import shutil

import pytest

from gate_table import GATE_CASES, arrange, expected_verdicts, verdicts
from gate_table import policy  # noqa: F401 (the signature policy of one test)
from harness import to_windows_path
from install_bed import STATUS_EVENT, hold, in_order, ini_text, records
from upgrade_bed import (PRODUCT_PACKAGE, PROGRESS_DONE, PROGRESS_FAILED, SERVICE_AUTO_START,
                         SERVICE_DEMAND_START, SERVICE_DISABLED, SETUP, UP_EVENT,
                         in_order_by_start, open_tenant, publish_with_product_package, seal_tenant,
                         stored_flag, upgrade_manifest)
from upgrade_bed import bed  # noqa: F401 (the upgrade bed in place of the install bed)

SUCCESS, FAILURE = 1, 0


# --- the upgrade that succeeds ---------------------------------------------------

@pytest.mark.parametrize("product,fetched", [
    ("CVNTDESK.EXE", False),   # the product package is only fetched for an automatic restart
    ("cvntdesk.exe", True),    # in other letters it is an ordinary package
], ids=["product-skipped", "lower-case-fetched"])
def test_upgrade_downloads_prepares_and_starts_the_new_agent(bed, product, fetched):
    product_data = b"protection product package " * 50
    url, packages = bed.publish(product=(product, product_data))
    bed.installed_tenant()
    bed.agent_service()
    bed.start_helper(requests=2)
    events = hold(bed.bed, UP_EVENT, seconds=60)
    # Each from the first URL once; the product package only when fetched.
    bed.bed.server.expect("up/vexadef.ini", f"up/{SETUP}", *([f"up/{product}"] if fetched else []),
                          times=1)

    assert bed.bed.run(url, bed.bed.server.url("other"), "-caupg") == SUCCESS

    # The manifest and the packages came from the first URL into the agent's
    # download folder and were verified.
    messages = bed.bed.messages()
    assert (bed.download_folder / "vexadef.ini").read_bytes() == upgrade_manifest(packages)
    assert (bed.download_folder / SETUP).read_bytes() == bed.bed.double
    assert bool(bed.bed.server.requests_for(f"up/{product}")) == fetched
    assert (bed.download_folder / product).exists() == fetched
    if fetched:
        assert (bed.download_folder / product).read_bytes() == product_data
    else:
        assert "Auto Reboot:Not Found so lets not download AV" in messages
    assert not bed.bed.server.requests_for("other/vexadef.ini")
    assert "CheckFileConsistency failed." not in messages
    # clagnt.dat: the installed agent's settings, "detectOtherAV" off, the
    # keys the program does not know kept, in both copies.
    for path in (bed.download_folder / "clagnt.dat", bed.folder.path("clagnt.dat")):
        tenant = open_tenant(path)
        assert tenant["detectOtherAV"] == 0, path
        assert tenant["operatorNote"] == "kept as it is"
        assert (tenant["tenantId"], tenant["groupId"], tenant["locale"]) == \
            ("T-7731", "G-2209", "de")
    assert bed.item(54) == stored_flag(1)
    assert bed.item(76) is None
    # The old agent stopped and its service disabled, with the helper's leave.
    assert bed.agent_runs() == [" -stop"]
    assert bed.helper_requests() == [(3, SERVICE_DEMAND_START, 1), (4, SERVICE_DISABLED, 1)]
    # The new agent's setup started silently from the download folder.
    runs = bed.setup_runs()
    assert len(runs) == 1
    assert runs[0]["commandline"] == f'"{runs[0]["path"]}" /silent'
    assert runs[0]["path"].lower().endswith("\\agenttemp\\" + SETUP)
    # Reported: 0 and the event; the minor-upgrade mark.
    assert bed.result() == 0
    assert events[UP_EVENT].was_set()
    assert bed.bed.advanced_settings().get("minorupgrade") == "1"
    in_order(messages, ["UPGRADE CASE.", "Auto Reboot is False.", "New vexabldn.",
                        "Not Migration case going to copy the clagnt.dat in temp.",
                        "updating the detectotherAV flag2",
                        "UpgradeType Value:-0, Auto Upgrade:0",
                        "UpgradeType Value:-3",
                        "Download Success case so returning from InstallVEXASP.",
                        "InstallVEXASP returns(1)"])


# --- the signature gate ---------------------------------------------------------

# The setup, which matches the manifest made for it, starts only through the
# signature gate, which it meets right after its check, before the user is
# asked and the old agent touched. A refused setup ends as one that failed
# its check: 607 in "UPResult.ini" with its event, the packages and the
# manifest removed, item 54 not set, the old agent never stopped. Audit mode
# only logs. (Wine does not check a self-signed certificate's chain: the
# policy's list of trusted signers tells the two test signers apart.)
@pytest.mark.parametrize("case", list(GATE_CASES))
def test_agent_setup_starts_only_through_the_signature_gate(bed, policy, case):
    setup = arrange(bed.folder, policy, case)
    url, _ = bed.publish(setup=setup)
    bed.installed_tenant()
    bed.agent_service()
    bed.start_helper(requests=2)
    events = hold(bed.bed, UP_EVENT, seconds=60)
    refused = GATE_CASES[case][2] is not None

    code = bed.bed.run(url, url, "-caupg")

    messages = bed.bed.messages()
    assert verdicts(messages, SETUP) == expected_verdicts(case)
    assert events[UP_EVENT].was_set()
    if refused:
        assert code == FAILURE
        assert bed.result() == 607
        assert sorted(p.name for p in bed.download_folder.iterdir()) == []
        assert bed.item(54) is None
        assert bed.agent_runs() == [], "the old agent was never stopped"
        assert bed.setup_runs(count=0) == []
        in_order(messages, ["Signature check failed.",
                            "DownloadAndInstallCA failed for new client agent with error : (607).",
                            "InstallVEXASP returns(0)"])
    else:
        assert code == SUCCESS
        assert bed.result() == 0
        assert (bed.download_folder / SETUP).read_bytes() == setup
        assert bed.item(54) == stored_flag(1)
        assert bed.agent_runs() == [" -stop"]
        assert len(bed.setup_runs()) == 1


# The setup is held from its check until it has started: the old agent's
# service program, which the upgrade runs with -stop in between, cannot open
# it for writing (the double records what its open met: 32, a sharing
# violation). A setup reused from an earlier download is held the same way.
@pytest.mark.parametrize("reused", [False, True], ids=["downloaded", "reused"])
def test_agent_setup_is_held_while_the_old_agent_stops(bed, reused):
    url, packages = bed.publish()
    if reused:
        bed.folder.run("agentcfg.exe", "item", "dword", "54", "1", check=True)
        bed.download_folder.mkdir()
        (bed.download_folder / "vexadef.ini").write_bytes(upgrade_manifest(packages))
        (bed.download_folder / SETUP).write_bytes(bed.bed.double)
        bed.bed.server.expect_none()
    bed.installed_tenant()
    bed.agent_service()
    bed.start_helper(requests=2)
    bed.folder.path("vexasrvc.exe.tryopen").write_text(to_windows_path(bed.download_folder / SETUP))
    events = hold(bed.bed, UP_EVENT, seconds=60)

    assert bed.bed.run(url, url, "-caupg") == SUCCESS

    if reused:
        bed.bed.server.check()
    stops = bed.bed.agent_restarts()
    assert [run["commandline"] for run in stops] == [" -stop"]
    assert stops[0]["tryopen"] == "32"
    assert len(bed.setup_runs()) == 1
    assert bed.result() == 0
    assert events[UP_EVENT].was_set()


# --- the setup that cannot start: the old agent comes back ------------------------

@pytest.mark.parametrize("automatic", [False, True], ids=["upgrade", "automatic-restart"])
def test_setup_that_cannot_start_brings_the_old_agent_back(bed, tmp_path, automatic):
    """Also after the user's consent to an upgrade with automatic restart:
    then the progress window is told of the failure."""
    # Verified like any package and signed by the trusted test signer, but a
    # library, no program: neither launcher can start it.
    url, _ = bed.publish(setup=bed.folder.signing.signed(
        bed.folder.path("vexres.dll").read_bytes()))
    bed.installed_tenant()
    bed.agent_service()
    if automatic:
        bed.agreed_automatic_restart(tmp_path / "profile")
    bed.start_helper(requests=4)
    events = hold(bed.bed, UP_EVENT, PROGRESS_DONE, PROGRESS_FAILED, seconds=120)

    assert bed.bed.run(url, url, "-caupg") == FAILURE

    assert bed.result() == 573
    assert events[UP_EVENT].was_set()
    assert bed.folder.probe("unset", PROGRESS_DONE) == 0
    if automatic:
        assert events[PROGRESS_FAILED].was_set()
        in_order_by_start(bed.bed.messages(), [
            "Auto Reboot is True.", "Consent ALready have so just launch progress bar.",
            "PsShellExecFile failed, Critical : ", "Stopping progress bar in case upgrade Faild.",
            "So starting old client agent again."])
    else:
        assert bed.folder.probe("unset", PROGRESS_FAILED) == 0
    # Stopped and disabled, then enabled again and started with -start.
    runs = bed.agent_runs()
    assert len(runs) == 2 and runs[0] == " -stop"
    assert runs[1].startswith('"') and runs[1].lower().endswith('\\vexasrvc.exe" -start'), runs
    assert bed.helper_requests() == [(3, SERVICE_DEMAND_START, 1), (4, SERVICE_DISABLED, 1),
                                     (3, SERVICE_DISABLED, 1), (4, SERVICE_AUTO_START, 1)]
    in_order_by_start(bed.bed.messages(), [
        "ExecFile failed, Fallback to psshellexec", "PsShellExecFile failed, Critical : ",
        "DownloadAndInstallCA failed for new client agent with error : (573).",
        "So starting old client agent again.",
        "ExecFile successful. Client Agent started successfully.",
        "InstallVEXASP returns(0)"])
    assert bed.item(54) == stored_flag(1), "the verified download is kept for the next run"
    assert "minorupgrade" not in bed.bed.advanced_settings()


# --- the product package of an upgrade with automatic restart ----------------------


def test_automatic_restart_leaves_the_product_package_for_the_product_job(bed, tmp_path):
    """The upgrade with automatic restart fetches the product package into
    the product's all-users profile folder, with a copy of the manifest
    beside it, not into the agent's download folder; the product job of the
    restarted upgrade then installs that package without asking the server."""
    profile = tmp_path / "profile"
    product = bed.bed.double              # the package is the product's setup: the double
    url, manifest_text = publish_with_product_package(bed, product)
    bed.installed_tenant()
    bed.agent_service()
    bed.agreed_automatic_restart(profile)
    bed.start_helper(requests=2)
    events = hold(bed.bed, UP_EVENT, seconds=60)

    assert bed.bed.run(url, url, "-caupg") == SUCCESS

    assert sorted(p.name for p in profile.iterdir()) == [PRODUCT_PACKAGE, "vexadef.ini"]
    assert (profile / PRODUCT_PACKAGE).read_bytes() == product
    assert (profile / "vexadef.ini").read_bytes() == manifest_text
    assert not (bed.download_folder / PRODUCT_PACKAGE).exists()
    assert (bed.download_folder / SETUP).read_bytes() == bed.bed.double
    assert bed.result() == 0
    assert events[UP_EVENT].was_set()
    assert len(bed.setup_runs()) == 1
    in_order(bed.bed.messages(), ["Auto Reboot is True.", "Auto Reboot:Found For AV",
                                  "InstallVEXASP returns(1)"])

    # The product job of the same upgrade: the package moved into build\ and installed.
    requests = len(bed.bed.server.requests)
    bed.bed.installer(ecd=1, name=PRODUCT_PACKAGE)
    status = hold(bed.bed, STATUS_EVENT, seconds=60)
    assert bed.bed.run(bed.bed.server.url("b1"), bed.bed.server.url("b2")) == SUCCESS
    assert len(bed.bed.server.requests) == requests, "nothing downloaded"
    assert sorted(p.name for p in profile.iterdir()) == []
    runs = bed.bed.installer_runs(name=PRODUCT_PACKAGE)
    assert len(runs) == 1 and runs[0]["path"].lower().endswith("\\build\\cvntdesk.exe")
    assert bed.bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert status[STATUS_EVENT].was_set()


def test_product_package_that_fails_its_check_is_removed(bed, tmp_path):
    """The package fetched into the profile folder differs from the manifest:
    it is removed there, the agent's packages and manifest are removed from
    its download folder, and the old agent is never stopped."""
    profile = tmp_path / "profile"
    product = b"protection product package " * 50
    changed = bytearray(product)
    changed[len(changed) // 2] ^= 0x5A
    url, _ = publish_with_product_package(bed, product, served=bytes(changed))
    bed.installed_tenant()
    bed.agent_service()
    bed.agreed_automatic_restart(profile)
    bed.start_helper(requests=2)
    events = hold(bed.bed, UP_EVENT, seconds=60)

    assert bed.bed.run(url, url, "-caupg") == FAILURE

    assert bed.bed.server.requests_for(f"up/{PRODUCT_PACKAGE}")
    assert not (profile / PRODUCT_PACKAGE).exists()
    assert sorted(p.name for p in bed.download_folder.iterdir()) == []
    assert bed.result() == 607
    assert events[UP_EVENT].was_set()
    assert bed.item(54) is None
    assert bed.agent_runs() == []
    assert bed.setup_runs(count=0) == []
    in_order(bed.bed.messages(), ["Auto Reboot:Found For AV", "CheckFileConsistency failed.",
                                  "InstallVEXASP returns(0)"])


# --- the migration --------------------------------------------------------------

def test_migration_leaves_both_tenant_files_to_the_agent(bed):
    url, _ = bed.publish()
    bed.installed_tenant()
    bed.download_folder.mkdir()
    seal_tenant(bed.download_folder / "clagnt.dat", {"tenantId": "T-NEW", "detectOtherAV": 1})
    tenant_files = [bed.folder.path("clagnt.dat"), bed.download_folder / "clagnt.dat"]
    before = [(path.read_bytes(), path.stat().st_mtime_ns) for path in tenant_files]
    events = hold(bed.bed, UP_EVENT, seconds=60)

    assert bed.bed.run(url, url, "-camgt") == SUCCESS

    assert [(path.read_bytes(), path.stat().st_mtime_ns) for path in tenant_files] == before
    assert bed.item(76) == stored_flag(1)
    assert bed.item(54) is None
    assert bed.agent_runs() == [" -stop"]
    assert len(bed.setup_runs()) == 1
    assert bed.result() == 0
    assert events[UP_EVENT].was_set()
    assert "minorupgrade" not in bed.bed.advanced_settings()
    messages = bed.bed.messages()
    in_order(messages, [
        "Migration CASE.",
        "Migration case don't copy the clagnt.dat in temp it is already copied by CA.",
        "Migration case so not calling  PrepareCAPackgerConfig.",
        "UpgradeType Value:-7", "Migration:Updating upresult.ini for event."])
    assert "Start" not in bed.bed.messages("PrepareCAPackgerConfig")


# --- a download that an earlier run verified ----------------------------------------

def test_downloaded_flag_uses_the_local_manifest_without_the_server(bed):
    bed.folder.run("agentcfg.exe", "item", "dword", "54", "1", check=True)
    bed.download_folder.mkdir()
    # The local manifest lacks the agent setup's section.
    (bed.download_folder / "vexadef.ini").write_bytes(
        upgrade_manifest([("CVAV32", "CVNTDESK.EXE", b"product")]))
    url, _ = bed.publish()
    events = hold(bed.bed, UP_EVENT, seconds=60)
    bed.bed.server.expect_none()

    assert bed.bed.run(url, url, "-caupg") == FAILURE

    bed.bed.server.check()
    assert bed.result() == 591
    assert events[UP_EVENT].was_set()
    assert "GetServicePackInfoEx failed for section (CLAGNT32)" in bed.bed.messages()
    assert bed.agent_runs() == [], "the old agent was never stopped"
    assert bed.setup_runs(0) == []


# Item 54 says the packages were verified, but the setup is no longer the one
# that was: changed on the disk (same length: the MD5 tells), or replaced
# with its manifest by an unsigned program (only the signature tells). The
# packages and the manifest are deleted, item 54 cleared, and the upgrade
# downloaded, checked and started in the same run.
@pytest.mark.parametrize("case", ["changed-on-the-disk", "replaced-by-an-unsigned-program"])
def test_reused_agent_setup_that_fails_its_checks_is_downloaded_again(bed, case):
    url, packages = bed.publish()
    bed.folder.run("agentcfg.exe", "item", "dword", "54", "1", check=True)
    bed.download_folder.mkdir()
    if case == "changed-on-the-disk":
        local = bytearray(bed.bed.double)
        local[len(local) // 2] ^= 0x5A
        local_packages = packages
    else:
        local = bed.folder.signing.unsigned_double.read_bytes()
        local_packages = [("CLAGNT32", SETUP, bytes(local))] + packages[1:]
    (bed.download_folder / "vexadef.ini").write_bytes(upgrade_manifest(local_packages))
    (bed.download_folder / SETUP).write_bytes(bytes(local))
    bed.installed_tenant()
    bed.agent_service()
    bed.start_helper(requests=2)
    events = hold(bed.bed, UP_EVENT, seconds=60)
    # The manifest and the setup once each; the product package is skipped.
    bed.bed.server.expect("up/vexadef.ini", f"up/{SETUP}", times=1)

    assert bed.bed.run(url, url, "-caupg") == SUCCESS

    bed.bed.server.check()
    messages = bed.bed.messages()
    in_order(messages, [
        "CheckFileConsistency failed." if case == "changed-on-the-disk"
        else "Signature check failed.",
        f"Downloaded setup ({SETUP}) failed its checks (607): downloading again.",
        "InstallVEXASP returns(1)"])
    assert verdicts(messages, SETUP)[-1] == ("trusted", None)
    assert (bed.download_folder / SETUP).read_bytes() == bed.bed.double
    assert (bed.download_folder / "vexadef.ini").read_bytes() == upgrade_manifest(packages)
    assert bed.item(54) == stored_flag(1)
    assert bed.agent_runs() == [" -stop"]
    assert len(bed.setup_runs()) == 1
    assert bed.result() == 0
    assert events[UP_EVENT].was_set()


@pytest.mark.parametrize("stored", ["2", "4294967295"])
def test_downloaded_flag_other_than_one_asks_the_server_again(bed, stored):
    # Only the 1 the program stores means "verified": the local manifest is
    # not trusted and the manifest is fetched again (here from a folder of
    # the server that has none).
    bed.folder.run("agentcfg.exe", "item", "dword", "54", stored, check=True)
    bed.download_folder.mkdir()
    (bed.download_folder / "vexadef.ini").write_bytes(
        upgrade_manifest([("CVAV32", "CVNTDESK.EXE", b"product")]))
    url = bed.bed.server.url("empty")
    events = hold(bed.bed, UP_EVENT, seconds=60)

    assert bed.bed.run(url, url, "-caupg") == FAILURE

    assert bed.bed.server.requests_for("empty/vexadef.ini")
    assert "GetServicePackInfoEx failed for section (CLAGNT32)" not in bed.bed.messages()
    assert "DownloadFile failed." in bed.bed.messages()
    assert bed.result() not in (0, 591)
    assert events[UP_EVENT].was_set()
    assert bed.agent_runs() == []


# --- not enough room for the second package -----------------------------------------

def test_no_room_for_the_second_package_removes_what_was_fetched(bed):
    setup = bed.bed.double
    url, _ = bed.publish(product=("cvntdesk.exe", b"p" * (4 * len(setup))))
    shutil.copy(bed.folder.tools_dir / "vexadl.exe", bed.folder.root)

    # Room for the setup twice over, not for the product package.
    out = bed.folder.run("vexadl.exe", "--free-bytes", 3 * len(setup), "agent", url, url, 3,
                         timeout=300, check=True).stdout.decode().split()

    assert out == ["result", "0", "error", "522", "stopped", "0"]
    assert bed.bed.server.requests_for(f"up/{SETUP}"), "the first package was fetched"
    assert not bed.bed.server.requests_for("up/cvntdesk.exe")
    assert sorted(p.name for p in bed.download_folder.iterdir()) == []
    assert "IsDiskFreeSpaceAvailable failed." in bed.bed.messages()
    assert bed.item(54) is None
    assert bed.agent_runs() == []


def test_automatic_restart_without_a_product_folder_fails_and_removes_what_was_fetched(bed):
    # An upgrade that restarts the computer by itself brings the product
    # package along into the product's download folder; when the agent cannot
    # name that folder, the upgrade fails for want of room for it, before
    # anyone is asked and before the old agent is touched.
    url, _ = bed.publish()
    bed.installed_tenant()
    bed.automatic_restart(product_folder=False)
    events = hold(bed.bed, UP_EVENT, seconds=60)

    assert bed.bed.run(url, url, "-caupg") == FAILURE

    assert bed.result() == 522
    assert events[UP_EVENT].was_set()
    assert bed.bed.server.requests_for(f"up/{SETUP}"), "the agent setup was fetched first"
    assert not bed.bed.server.requests_for("up/CVNTDESK.EXE")
    assert sorted(p.name for p in bed.download_folder.iterdir()) == []
    assert bed.item(54) is None
    assert bed.agent_runs() == []
    assert bed.setup_runs(count=0) == []
    in_order(bed.bed.messages(), [
        "Auto Reboot is True.", "GetNorvaleAllUsersProfilePath Failed.",
        "Auto Reboot:AV download path unknown, no room for the AV package.",
        "InstallVEXASP returns(0)"])
    assert "LaunchConsentPromt Condition Satisfied" not in bed.bed.messages()


# --- an automatic restart needs the user's consent --------------------------------

def test_upgrade_that_cannot_ask_for_consent_leaves_the_old_agent_alone(bed):
    # An automatic major upgrade: the user must agree first. No one is logged
    # on (Wine lists no user session), so the prompt cannot be shown and the
    # upgrade stops before the old agent is touched.
    url, packages = bed.publish()
    bed.installed_tenant()
    product_folder = bed.automatic_restart()
    shutil.copy(bed.folder.path("testdouble.exe"), bed.folder.path("REBOOTUI.EXE"))
    events = hold(bed.bed, UP_EVENT, seconds=60)

    assert bed.bed.run(url, url, "-caupg") == FAILURE

    # Downloaded and prepared, the product package with a copy of the
    # manifest in the product's folder, but nothing stopped, disabled or
    # started.
    assert (bed.download_folder / SETUP).read_bytes() == bed.bed.double
    assert (product_folder / "CVNTDESK.EXE").read_bytes() == packages[1][2]
    assert (product_folder / "vexadef.ini").read_bytes() == upgrade_manifest(packages)
    assert bed.item(54) == stored_flag(1)
    assert bed.agent_runs() == []
    assert bed.setup_runs(count=0) == []
    assert records(bed.folder.path("REBOOTUI.EXE.record")) == []
    # The failure has no code of its own: the result file keeps 0 and is
    # reported; the consent is not recorded as given.
    assert bed.result() == 0
    assert events[UP_EVENT].was_set()
    in_order(bed.bed.messages(), [
        "Auto Reboot is True.", "UpgradeType Value:-2, Auto Upgrade:1",
        "LaunchConsentPromt Condition Satisfied", "Failed to launch the consent prompt.",
        "InstallVEXASP returns(0)"])
    assert any(line.startswith("CreateProcess Failed with return code ")
               and line.endswith(", Waiting for user logon")
               for line in bed.bed.messages("LaunchConsentPromt"))
    agent_ini = ini_text(bed.folder.path("config", "agent.ini")) or ""
    assert "autoupgrade=1" in agent_ini.replace(" ", "").lower()
