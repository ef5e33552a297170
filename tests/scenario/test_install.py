"""The protection product job through the real vexabldn.exe: a fresh program
folder, the build on the scripted loopback server, the setup double as the
product installer, and everything the program leaves read back."""

import hashlib
import re
import shutil
import subprocess
import time

import pytest

from harness import to_windows_path, wine_env
from install_bed import (DOWNLOAD_FAILED_EVENT, DOWNLOAD_STATUS_EVENT, FAILURE, GUARD_EVENT,
                         SETUP_NAME, STATUS_EVENT, SUCCESS, SUITE_VERSION, HeldEvent, HeldFirstRun,
                         actions, hold, in_order, inconsistent_build, ini_text, managed_product,
                         minor_upgrade, no_install_folder, no_suite_version, reboot_marker,
                         records, seed_present_build, UNINSTALLER, wait_for)
from net_bed import partial_download_kept, seed_partial_download


# --- the program's main job, step by step -------------------------------------

def test_typical_request_downloads_installs_marks_and_restarts_the_agent(bed):
    url1 = bed.publish("b1")
    url2 = bed.server.url("b2")
    bed.installer(ecd=1)
    events = hold(bed, STATUS_EVENT, DOWNLOAD_STATUS_EVENT)
    seed_partial_download(bed.folder)
    bed.server.expect("b1/vexadef.ini", f"b1/{SETUP_NAME}", times=1)   # the second URL unasked

    assert bed.run(url1, url2) == SUCCESS

    # 1. The command line was checked and the protection product job chosen.
    messages = bed.messages()
    assert f"COMMAND LINE:-({url1} {url2})" in messages
    # 2. No other installation, no pending restart; the build had to be fetched.
    driver = bed.messages("CorvaneInstaller")
    in_order(driver, ["start.", "calling IsBuildAvailable.", "IsAVDownloaded:(0)",
                      "calling DownloadCVBuild2.", "Going for AV download."])
    # 3. The manifest and the setup file came from the first URL and were verified.
    assert bed.folder.path("build", SETUP_NAME).read_bytes() == bed.double
    assert bed.server.requests_for(f"b1/{SETUP_NAME}")
    assert not bed.server.requests_for("b2/vexadef.ini")
    assert f"AV Downloaded from {url1}/{SETUP_NAME} URL" in driver
    timing = bed.advanced_settings()
    assert int(timing["avdlend"]) >= int(timing["avdlstart"]) > 0
    assert events[DOWNLOAD_STATUS_EVENT].was_set()
    # 4. The installation folder beside the program folder; the product key
    #    marked with the suite version before the installer ran.
    install_folder = to_windows_path(bed.folder.root.parent / "Corvane") + "\\"
    assert f"Installation Path ({install_folder})" in driver
    # 5. The setup file ran with the installation folder and left its result.
    runs = bed.installer_runs()
    assert len(runs) == 1
    # The program folder is in its short form: "<...>\build\vexasetup.exe".
    setup, _, arguments = runs[0]["commandline"].partition('" ')
    assert setup.startswith('"') and setup.lower().endswith("\\build\\" + SETUP_NAME)
    assert arguments == f'"{install_folder}\\\\\\"'
    assert "ecd: 1" in bed.messages()
    # 6. Result 1: the product key marked under trust, the agent restarted.
    assert bed.product_value("CType") == "4"
    assert bed.product_value("AdminConsoleVersion") == SUITE_VERSION
    version = f"AdminConsoleVersion={SUITE_VERSION}"
    assert bed.trust_calls() == [
        "trust CType=absent AdminConsoleVersion=absent",     # the suite version, before
        f"untrust CType=absent {version}",
        f"trust CType=absent {version}",                     # the marks after result 1
        f"untrust CType=4 {version}",
        f"trust CType=4 {version}",                          # held to the driver's end
        f"untrust CType=4 {version}",
    ]
    restarts = bed.agent_restarts()
    assert len(restarts) == 1 and restarts[0]["commandline"].endswith(" -restart")
    in_order(bed.messages("TakeAction"), ["INSTALLATION RESULT (1)", "CV Installation successful.",
                                          "ExecFile successful. Client Agent restarted "
                                          "successfully."])
    # 7. Recorded for the agent: 568, the installer's result, the actions, the event.
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert bed.status_record() == {"ecd": 1}, "the installer's own result stays"
    assert actions(bed) == ["Downloading {p} Build.", "Downloading {p} Build Successful.",
                            "Calling {p} Installation.", "{p} Installation Successful."]
    assert events[STATUS_EVENT].was_set()
    assert "end(successful)." in driver
    assert not partial_download_kept(bed.folder), "the work folder is emptied after success"


def test_typical_request_with_the_manifests_sha256_installs(bed):
    """vexadef.ini carries the build's SHA-256 (in capitals): read with the
    other values, checked in the same read as the MD5, and the build installed
    as without it."""
    digest = hashlib.sha256(bed.double).hexdigest()
    url1 = bed.publish("b1", sha256=digest.upper())
    bed.installer(ecd=1)
    events = hold(bed, STATUS_EVENT)
    bed.server.expect("b1/vexadef.ini", f"b1/{SETUP_NAME}", times=1)

    assert bed.run(url1, bed.server.url("b2")) == SUCCESS

    bed.server.check()
    assert f"SHA-256 ({digest.upper()})" in bed.messages("GetBuildInfo")
    assert not [m for m in bed.messages("VerifyBuildConsistency") if "SHA-256" in m]
    assert bed.folder.path("build", SETUP_NAME).read_bytes() == bed.double
    assert len(bed.installer_runs()) == 1
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert bed.status_record() == {"ecd": 1}
    assert actions(bed) == ["Downloading {p} Build.", "Downloading {p} Build Successful.",
                            "Calling {p} Installation.", "{p} Installation Successful."]
    assert events[STATUS_EVENT].was_set()


def test_present_build_is_installed_without_asking_the_server(bed):
    seed_present_build(bed)
    bed.installer(ecd=1)
    events = hold(bed, STATUS_EVENT)
    bed.server.expect_none()

    assert bed.run("1") == SUCCESS

    bed.server.check()
    assert "COMMAND LINE:-(1)" in bed.messages()
    timing = bed.advanced_settings()
    assert timing["avdlend"] == timing["avdlstart"]
    assert timing["avdlurlsrc"] == "0"
    assert len(bed.installer_runs()) == 1
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert bed.folder.path("clean.exe").exists(), "nothing downloaded, nothing removed"
    assert events[STATUS_EVENT].was_set()


# --- every way the driver stops before or at the installer ---------------------


FAILURES = {
    # name: (arrange, url1 from the published build?, INI "ERROR", record ecd, log line)
    "empty-url": (None, "", 500, 500, "Invalid Parameters."),
    "url-of-512": (None, "http://127.0.0.1/" + "u" * 495, 500, 500, "Invalid Parameters."),
    # The error-number INI is the running installation's: left alone.
    "guard-held": ("guard", None, None, None, "CV Installation is already in progress."),
    "guard-not-creatable": ("mutex", None, 503, 503, "CreateEventEx failed."),
    "restart-pending": (reboot_marker, None, 502, 502,
                        "Machine is not rebooted since last Inst / UnInst."),
    "build-inconsistent": (inconsistent_build, None, 507, 507, "IsBuildAvailable failed."),
    "manifest-missing": ("unpublished", None, 525, 525, "DownloadCVBuild2 failed."),
    "no-install-folder": (no_install_folder, None, 505, 505, "GetAlternatePath  failed."),
    # No minupg.ini on the server: both URLs fail.
    "minor-upgrade-failed": (minor_upgrade, None, 581, None, "InstallVEXASP failed."),
}


@pytest.mark.parametrize("case", list(FAILURES))
def test_driver_failure_is_recorded_and_reported(bed, case):
    arrange, url1, ini_error, record, line = FAILURES[case]
    published = bed.publish("b1") if arrange != "unpublished" else bed.server.url("b1")
    bed.installer(ecd=1)
    if arrange == "guard":
        HeldEvent(bed, GUARD_EVENT, seconds=60)
    elif arrange == "mutex":
        bed.background.append(bed.folder.start_probe("mutex", GUARD_EVENT, "60"))
        time.sleep(1.5)
    elif callable(arrange):
        arrange(bed)
    # Without a signal the holder gives up after its time: keep it short then.
    events = hold(bed, STATUS_EVENT, seconds=12 if case == "guard-held" else 60)
    seed_partial_download(bed.folder)

    assert bed.run(published if url1 is None else url1, bed.server.url("b2")) == FAILURE

    assert line in bed.messages("CorvaneInstaller")
    ini = bed.error_ini()
    assert ini.get("ERROR") == ini_error
    assert ("INSTALL" in ini) == (case == "minor-upgrade-failed")
    assert bed.installer_runs() == []
    status = bed.status_record()
    assert (status or {}).get("ecd") == record, status
    assert bed.product_value("AdminConsoleVersion") is None
    # The status event tells the agent, except when another installation runs.
    assert events[STATUS_EVENT].was_set() == (case != "guard-held")
    assert partial_download_kept(bed.folder), "only a successful job empties the work folder"


# Any user may create the guard, or a known version's variant, before the
# program runs. Wine keeps the owner a descriptor names, so the squatter's
# event is one of ANONYMOUS LOGON: open to all, open for waiting and reading
# only, or closed to the program but for waiting.
SQUATTERS = {
    # name: (suffix, SDDL, the function that logs it, a part of its line)
    "everyone-full": ("", "O:AND:(A;;GA;;;WD)", "IsGuardOwnerTrusted",
                      "is owned by (S-1-5-7), not a trusted account"),
    "wait-and-read": ("", "O:AND:(A;;0x00120000;;;WD)", "IsGuardOwnerTrusted",
                      "is owned by (S-1-5-7), not a trusted account"),
    "wait-only": ("", "O:AND:(A;;0x00100000;;;WD)", "JudgeExisting",
                  "refuses even its owner's reading - Error Code (5)"),
    "version-variant": (" 10.13", "O:AND:(A;;GA;;;WD)", "IsGuardOwnerTrusted",
                        "is owned by (S-1-5-7), not a trusted account"),
}


@pytest.mark.parametrize("case", list(SQUATTERS))
def test_guard_of_an_untrusted_owner_does_not_stop_the_installation(bed, case):
    suffix, sddl, function, line = SQUATTERS[case]
    url1 = bed.publish("b1")
    bed.installer(ecd=1)
    HeldEvent(bed, GUARD_EVENT + suffix, seconds=60, sddl=sddl)
    events = hold(bed, STATUS_EVENT)

    assert bed.run(url1, bed.server.url("b2")) == SUCCESS

    assert any(line in message for message in bed.messages(function)), bed.messages(function)
    going_on = "The guard event is held by an account that is not trusted; going on without a guard"
    assert any(going_on in message for message in bed.messages("ActOnExisting")) == (suffix == "")
    assert "CV Installation is already in progress." not in bed.messages("CorvaneInstaller")
    assert len(bed.installer_runs()) == 1
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert events[STATUS_EVENT].was_set()
    assert bed.folder.probe("exists", GUARD_EVENT + suffix) == 0, "the squatter's is untouched"


def test_failed_download_tells_the_agent_where_it_came_from(bed):
    bed.folder.run("agentcfg.exe", "set", "agent", "AGENT_FLAGS", "ptpstatus", "1", check=True)
    bed.folder.run("agentcfg.exe", "item", "set", "40", b"127.0.0.1\0".hex(), check=True)
    url1 = bed.publish("b1")
    (bed.server.root / "b1" / SETUP_NAME).unlink()     # the manifest names a missing file
    events = hold(bed, STATUS_EVENT, DOWNLOAD_FAILED_EVENT, seconds=60)

    assert bed.run(url1, url1) == FAILURE

    assert events[DOWNLOAD_FAILED_EVENT].was_set()
    stored = bed.folder.run("agentcfg.exe", "item", "get", "65", check=True)
    assert stored.stdout.decode().strip().lower().endswith("02000000")
    assert actions(bed) == [
        "Downloading {p} Build.", "Server file not found.", "Downloading {p} Build failed."]
    assert bed.status_record()["ecd"] == 525
    assert bed.error_ini() == {"ERROR": 104}
    assert events[STATUS_EVENT].was_set()


# --- what the program does with each installation result -----------------------


RESULTS = [
    # (installer: ecd or exit code, arrange, exit, INI ERROR, INI INSTALL, restart marked,
    #  AdminConsoleVersion afterwards)
    pytest.param({"ecd": 1}, no_suite_version, FAILURE, 561, 1, False, None,
                 id="1-no-suite-version"),
    pytest.param({"ecd": 102}, managed_product, SUCCESS, 564, 102, False, "12.5",
                 id="102-suite"),
    pytest.param({"ecd": 102}, None, FAILURE, 562, 102, True, None, id="102-other"),
    pytest.param({"ecd": 106}, None, FAILURE, 562, 106, True, None, id="106"),
    pytest.param({"ecd": 109}, None, FAILURE, 562, 109, True, None, id="109"),
    pytest.param({"ecd": 110}, None, FAILURE, 567, 110, True, None, id="110"),
    pytest.param({"exitcode": 117}, None, FAILURE, 704, 0, False, None, id="117"),
    pytest.param({"ecd": 126}, None, FAILURE, 566, 126, True, None, id="126"),
    pytest.param({"ecd": 134}, None, FAILURE, 562, 134, True, None, id="134-other"),
    pytest.param({"exitcode": 131}, None, FAILURE, 557, 0, False, None, id="131"),
    pytest.param({"exitcode": 138}, None, FAILURE, 703, 0, True, None, id="138"),
    pytest.param({"ecd": 2}, None, FAILURE, 563, 2, False, None, id="unknown"),
]


@pytest.mark.parametrize("installer,arrange,exit_code,ini_error,ini_install,restart,version",
                         RESULTS)
def test_installation_result_is_acted_on(bed, installer, arrange, exit_code, ini_error,
                                         ini_install, restart, version):
    url1 = bed.publish("b1")
    bed.installer(**installer)
    if arrange:
        arrange(bed)
    events = hold(bed, STATUS_EVENT, seconds=60)

    assert bed.run(url1, bed.server.url("b2")) == exit_code

    assert len(bed.installer_runs()) == 1
    assert bed.error_ini() == {"ERROR": ini_error, "INSTALL": ini_install}
    assert bed.folder.path("InstRes.LST").exists() == restart
    assert bed.product_value("AdminConsoleVersion") == version
    assert bed.agent_restarts() == [], "the agent restarts only after result 1"
    assert events[STATUS_EVENT].was_set()
    if ini_error == 561:
        # The failure replaces the installer's "ecd" 1 in the status record.
        assert bed.status_record()["ecd"] == 561


ONE_MIB = 1024 * 1024


@pytest.mark.parametrize("size", [ONE_MIB, ONE_MIB + 1], ids=["1-mib", "1-mib-and-a-byte"])
def test_installation_result_file_of_up_to_one_mib_is_read(bed, size):
    """The installer's result file is read whole up to 1 MiB; one byte more
    and it is not read at all (555), the file left as the installer wrote it."""
    url1 = bed.publish("b1")
    document = b'{"ecd":1' + b" " * (size - len(b'{"ecd":1}')) + b"}"
    assert len(document) == size
    bed.installer(raw=document)
    events = hold(bed, STATUS_EVENT, seconds=60)

    read = size <= ONE_MIB
    assert bed.run(url1, bed.server.url("b2")) == (SUCCESS if read else FAILURE)

    assert len(bed.installer_runs()) == 1
    assert bed.folder.path("INSTSTS.JSON").read_bytes() == document
    too_large = f"Installation result file of {size} bytes is larger than {ONE_MIB} bytes."
    assert (too_large in bed.messages()) == (not read)
    assert ("ecd: 1" in bed.messages()) == read
    if read:
        assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
        assert bed.product_value("AdminConsoleVersion") == SUITE_VERSION
        assert len(bed.agent_restarts()) == 1
    else:
        assert bed.error_ini() == {"ERROR": 555, "INSTALL": 0}
        assert bed.product_value("AdminConsoleVersion") is None, "the suite's mark taken back"
        assert bed.agent_restarts() == []
    assert events[STATUS_EVENT].was_set()


@pytest.mark.parametrize("signed", [True, False], ids=["signed-cleaner", "unsigned-cleaner"])
def test_other_edition_is_removed_before_the_restart(bed, signed):
    """Result 106: the on-line service and the uninstaller of the installed
    edition run from its folder; the cleaner runs only with a valid signature."""
    url1 = bed.publish("b1")
    signing = bed.folder.signing
    cleaner = signing.signed_double if signed else signing.unsigned_double
    bed.server.add_file("b1/clean.exe", cleaner.read_bytes())
    bed.installer(ecd=106)
    for name in ("ONLNSVC.EXE", "UNINST.EXE"):
        (bed.product_folder / name).write_bytes(bed.double)
    window = bed.product_folder.parent / "online" / "vexaonline.exe"
    window.parent.mkdir()
    shutil.copy(bed.folder.path("vexaonline.exe"), window)
    bed.background.append(subprocess.Popen(
        ["wine", str(window)], env=wine_env(), stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    deadline = time.time() + 60
    while not records(str(window) + ".record"):
        assert time.time() < deadline, "the on-line window did not come up"
        time.sleep(0.2)
    events = hold(bed, STATUS_EVENT, seconds=60)

    assert bed.run(url1, bed.server.url("b2")) == FAILURE

    assert records(str(window) + ".record")[0].get("message") == "1078", "closed by 0x436"
    product = to_windows_path(bed.product_folder) + "\\"
    service = records(bed.product_folder / "ONLNSVC.EXE.record")
    assert [r["commandline"] for r in service] == [f'"{product}ONLNSVC.EXE" -remove']
    uninstall = records(bed.product_folder / "UNINST.EXE.record")
    assert len(uninstall) == 1 and uninstall[0]["commandline"].endswith(" -s")
    assert bed.server.requests_for("b1/clean.exe")
    cleaner = [r["commandline"] for r in records(bed.folder.path("clean.exe.record"))]
    assert len(cleaner) == (1 if signed else 0)
    if signed:
        assert re.fullmatch(r'"[^"]*\\clean\.exe" /silent', cleaner[0], re.IGNORECASE), cleaner
    assert not bed.folder.path("clean.exe").exists(), "removed with the downloaded build's files"
    assert actions(bed)[-3:] == ["UnInstallation call successful.", "Calling CVClean.",
                                 "Reboot Required."]
    assert bed.error_ini() == {"ERROR": 562, "INSTALL": 106}
    assert events[STATUS_EVENT].was_set()


# --- the command line ------------------------------------------------------------

@pytest.mark.parametrize("args,line", [
    ((), "Insufficent Command Line Arguments."),
    (("2",), "Insufficent Command Line Arguments."),
    (("http://a/", "http://b/", "-casp1"), "Invalid Command Line Arguments."),
    (("http://a/" + "u" * 504, "http://b/"),
     "Improper Command line (URL length are too long:-URL1(513) and URL2(9))."),
], ids=["none", "single-2", "unknown-switch", "url-of-513"])
def test_rejected_command_line_ends_before_any_job(bed, args, line):
    assert bed.run(*args) == FAILURE
    assert line in bed.messages()
    assert "start." not in bed.messages("CorvaneInstaller")
    for leftover in ("vexabldn.ini", "SPResult.ini", "UPResult.ini", "InstAct.lst",
                     "INSTSTS.JSON"):
        assert not bed.folder.path(leftover).exists(), leftover


def result_ini(bed, name):
    return ini_text(bed.folder.path(name))


@pytest.mark.parametrize("switch,result_file,event,code", [
    # Nothing is published: each job fails to fetch its manifest (581).
    ("-casp", "SPResult.ini", "Global\\CV_Sp_Upgrd_Status", 581),
    ("-CASSP", "SPResult.ini", "Global\\CV_Sp_Upgrd_Status", 581),
    ("-caupg", "UPResult.ini", "Global\\CV_Up_Upgrd_Status", 581),
    ("-camgt", "UPResult.ini", "Global\\CV_Up_Upgrd_Status", 581),
    ("-carpupg", None, None, None),
])
def test_client_agent_job_is_reported_by_its_install_id(bed, switch, result_file, event, code):
    held = hold(bed, event, seconds=60) if event else {}
    url = bed.server.url("sp")

    assert bed.run(url, url, switch) == FAILURE

    assert "calling InstallVEXASP." in bed.messages()
    assert "InstallVEXASP returns(0)" in bed.messages()
    for name in ("SPResult.ini", "UPResult.ini"):
        text = result_ini(bed, name)
        if name == result_file:
            assert f"[UPGRD_RESULT_INFO]\nInstallResult={code}" in text, text
        else:
            assert text is None, name
    if event:
        assert held[event].was_set()
    assert ("Migration:Updating upresult.ini for event." in bed.messages()) == (switch == "-camgt")
    assert "start." not in bed.messages("CorvaneInstaller")


def test_extra_arguments_after_the_switch_make_a_product_job(bed):
    url1 = bed.publish("b1")
    bed.installer(ecd=1)
    hold(bed, STATUS_EVENT, seconds=60)
    assert bed.run(url1, bed.server.url("b2"), "-casp", "extra") == SUCCESS
    assert "calling InstallVEXASP." not in bed.messages()
    assert not bed.folder.path("SPResult.ini").exists()


def test_service_pack_urls_carry_a_product_install(bed):
    product_url = bed.publish("av")
    bed.installer(ecd=1)
    sp1, sp2 = bed.server.url("sp1"), bed.server.url("sp2")
    events = hold(bed, STATUS_EVENT, "Global\\CV_Sp_Upgrd_Status", seconds=60)

    assert bed.run(f"{sp1}[#^#]{product_url}", f"{sp2}[#^#]{product_url}", "-casp") == FAILURE

    messages = bed.messages()
    in_order(messages, ["Also need to install AV", f"SP Urls:({sp1}) ({sp2})",
                        f"AV Urls:({product_url}) ({product_url})", "calling InstallVEXASP.",
                        "calling CorvaneInstaller", "InstallVEXASP returns(0)"])
    assert len(bed.installer_runs()) == 1, "the product job follows the failed service pack"
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert "InstallResult=581" in result_ini(bed, "SPResult.ini"), "nothing at sp1 nor sp2"
    assert events[STATUS_EVENT].was_set()
    assert events["Global\\CV_Sp_Upgrd_Status"].was_set()


def stored_item(bed, number):
    """A data store item as hexadecimal text, None when not stored."""
    result = bed.folder.run("agentcfg.exe", "item", "get", number)
    return result.stdout.decode().strip().lower() if result.returncode == 0 else None


@pytest.mark.parametrize("job", ["product", "product-after-service-pack"])
def test_status_event_no_one_created(bed, job):
    """No one created "Global\\CVAV_Installation_Status": after its one retry
    (5 s later) the product job stores item 47, the pending status the agent
    reads later. The product job that follows a service pack (-casp with
    "SP[#^#]PRODUCT" URLs) signals without that fallback: no item 47."""
    product_url = bed.publish("av")
    bed.installer(ecd=1)
    if job == "product":
        args, outcome = (product_url, bed.server.url("b2")), SUCCESS
    else:
        # Nothing at sp1 or sp2: the service pack fails (581), its product job installs.
        sp1, sp2 = bed.server.url("sp1"), bed.server.url("sp2")
        args, outcome = (f"{sp1}[#^#]{product_url}", f"{sp2}[#^#]{product_url}", "-casp"), FAILURE

    assert bed.run(*args) == outcome

    assert len(bed.installer_runs()) == 1
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    messages = bed.messages()
    first_try = "OpenEvent failed Error (2): hEvtAvInstallStatus found null"
    if job == "product":
        in_order(messages, ["ERROR CODE:-(568)", first_try,
                            "OpenEvent failed in second attempt. Error (2): "
                            "hEvtAvInstallStatus found null",
                            "CorvaneInstaller successful."])
        assert stored_item(bed, 47) == "01"
    else:
        in_order(messages, ["calling CorvaneInstaller", first_try,
                            "OpenEvent failed ( Global\\CVAV_Installation_Status ) error (2)",
                            "InstallVEXASP returns(0)"])
        assert not any(line.startswith("OpenEvent failed in second attempt.")
                       for line in messages)
        assert stored_item(bed, 47) is None


def test_a_program_named_like_the_uninstaller_elsewhere_is_not_waited_for(bed, tmp_path):
    """Any user may start a program named aguninst.exe: one running from
    another folder than an agent's is not the agents' uninstaller, so the job
    neither waits for it under its guard nor minds it, and installs."""
    url1, url2 = bed.publish("b1"), bed.server.url("b2")
    bed.installer(ecd=1)
    folder = tmp_path / "elsewhere"
    folder.mkdir()
    impostor = folder / UNINSTALLER
    shutil.copy(bed.folder.path("testdouble.exe"), impostor)
    (folder / f"{UNINSTALLER}.sleep").write_text("600000")
    process = subprocess.Popen(["wine", str(impostor)], env=wine_env(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bed.background.append(process)
    wait_for(lambda: records(f"{impostor}.record"), "the impostor did not start")

    assert bed.run(url1, url2, timeout=180) == SUCCESS

    messages = bed.messages()
    assert f"Waiting for process ({UNINSTALLER}) to exit." not in messages
    assert any(line.endswith(f"\\{UNINSTALLER}): not counted.")
               and f"\\elsewhere\\{UNINSTALLER}" in line for line in messages), messages
    assert len(bed.installer_runs()) == 1
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert process.poll() is None, "left alone, still running"


def test_second_start_while_the_first_holds_the_guard(bed, tmp_path):
    """The first run holds the guard while it waits, before its installer,
    for a running agent uninstaller (held until the test ends it: no sleep
    decides the outcome). A second start ends at once with 501: nothing
    fetched, no status record or event of its own; the first then installs."""
    url1, url2 = bed.publish("b1"), bed.server.url("b2")
    bed.installer(ecd=1)
    status = HeldEvent(bed, STATUS_EVENT, seconds=300)
    first = HeldFirstRun(bed, tmp_path, url1, url2)
    assert bed.folder.probe("exists", GUARD_EVENT) == 0, "the first run holds the guard"
    log_before = len(bed.messages())
    bed.server.expect("b1/vexadef.ini", f"b1/{SETUP_NAME}", times=1)   # the first run's

    assert bed.run(url1, url2) == FAILURE

    second = bed.messages()[log_before:]
    in_order(second, ["CV Installation is already in progress.", "end(failed).",
                      "ERROR CODE:-(501)", "CorvaneInstaller failed."])
    assert not any(line.startswith("Json data") for line in second), "no status record"
    assert not bed.folder.path("INSTSTS.JSON").exists()
    assert not bed.folder.path("vexabldn.ini").exists(), "the first's, deleted at its start"
    assert bed.folder.probe("unset", STATUS_EVENT) == 0, "the second set the status event"
    bed.server.check()
    assert bed.installer_runs() == []
    assert bed.folder.probe("exists", GUARD_EVENT) == 0, "the first run still holds the guard"

    assert first.release() == SUCCESS
    assert len(bed.installer_runs()) == 1
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert bed.status_record() == {"ecd": 1}
    assert status.was_set()
