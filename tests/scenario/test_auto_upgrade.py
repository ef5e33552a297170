"""The protection product job in an automatic major upgrade that the user
agreed to (upgrade type 2, auto-upgrade 2 in the agent's upgrade record),
through the real vexabldn.exe: the build the agent's upgrade left in the
product's all-users profile folder ("vexadef.ini" and "CVNTDESK.EXE") is
moved into build\\ instead of being downloaded, the download is the
fallback when that fails, and the progress window of the upgrade is told
of the job's failure through "Global\\ProgressBarFailEvent"."""

import pytest

from harness import to_windows_path
from install_bed import FAILURE, SETUP_NAME, STATUS_EVENT, SUCCESS, hold, in_order, manifest

PROFILE_SETUP = "CVNTDESK.EXE"
PROGRESS_DONE = "Global\\ProgressBarEvent"
PROGRESS_FAILED = "Global\\ProgressBarFailEvent"


@pytest.fixture
def profile(bed, tmp_path):
    """The automatic major upgrade with consent, and the product's all-users
    profile folder (empty) as the agent names it."""
    folder = tmp_path / "profile"
    folder.mkdir()
    for section, key, value in (("FOLDERS", "allusersprofile", to_windows_path(folder)),
                                ("DATA_FOR_UPGRADE", "upgradetype", "2"),
                                ("DATA_FOR_UPGRADE", "autoupgrade", "2")):
        bed.folder.run("agentcfg.exe", "set", "agent", section, key, value, check=True)
    return folder


def leave_build(bed, profile, files=("vexadef.ini", PROFILE_SETUP)):
    """The build as the agent's upgrade leaves it in the profile folder; the
    manifest names the setup file "vexasetup.exe"."""
    if "vexadef.ini" in files:
        (profile / "vexadef.ini").write_bytes(manifest(SETUP_NAME, bed.double))
    if PROFILE_SETUP in files:
        (profile / PROFILE_SETUP).write_bytes(bed.double)


def test_build_in_the_profile_folder_is_moved_and_installed(bed, profile):
    leave_build(bed, profile)
    bed.installer(ecd=1)
    events = hold(bed, STATUS_EVENT, seconds=60)
    bed.server.expect_none()   # nothing downloaded

    assert bed.run(bed.server.url("b1"), bed.server.url("b2")) == SUCCESS

    bed.server.check()
    assert sorted(p.name for p in profile.iterdir()) == [], "moved, not copied"
    build = bed.folder.path("build")
    assert (build / "vexadef.ini").read_bytes() == manifest(SETUP_NAME, bed.double)
    assert (build / SETUP_NAME).read_bytes() == bed.double
    assert not (build / PROFILE_SETUP).exists(), "the setup file takes the manifest's name"
    runs = bed.installer_runs()
    assert len(runs) == 1 and runs[0]["path"].lower().endswith(f"\\build\\{SETUP_NAME}")
    driver = bed.messages("CorvaneInstaller")
    in_order(driver, ["Auto upgrade case so copying the file",
                      f"Build Info successfull, Setup Name is {SETUP_NAME}.",
                      "CV file moved successfully.", "RunCorvaneInstaller successful."])
    assert "Going for AV download." not in driver
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert events[STATUS_EVENT].was_set()


FALLBACKS = {
    # name: (files in the profile folder, the driver's line, files left in the profile)
    "no-setup-file": (("vexadef.ini",), "CV file moved Failed with error code:2.", []),
    "no-manifest": ((PROFILE_SETUP,), "ini Move Failed with error code:2.", [PROFILE_SETUP]),
    "no-profile-folder": ((), "GetNorvaleAllUsersProfilePath failed. Error (1168)", []),
}


@pytest.mark.parametrize("case", list(FALLBACKS))
def test_build_that_cannot_be_moved_is_downloaded(bed, profile, case):
    files, line, left = FALLBACKS[case]
    leave_build(bed, profile, files)
    if case == "no-profile-folder":
        bed.folder.run("agentcfg.exe", "unset", "agent", "FOLDERS", "allusersprofile",
                       check=True)
    url1 = bed.publish("b1")
    bed.installer(ecd=1)
    events = hold(bed, STATUS_EVENT, seconds=60)

    assert bed.run(url1, bed.server.url("b2")) == SUCCESS

    in_order(bed.messages("CorvaneInstaller"), ["Auto upgrade case so copying the file", line,
                                                "Going for AV download.",
                                                f"AV Downloaded from {url1}/{SETUP_NAME} URL"])
    assert bed.server.requests_for(f"b1/{SETUP_NAME}")
    assert bed.folder.path("build", SETUP_NAME).read_bytes() == bed.double
    assert sorted(p.name for p in profile.iterdir()) == left
    assert len(bed.installer_runs()) == 1
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert events[STATUS_EVENT].was_set()


PROGRESS = [
    # (installer, exit, INI ERROR, INI INSTALL, progress window told of a failure)
    pytest.param({"ecd": 1}, SUCCESS, 568, 1, False, id="installed"),
    pytest.param({"exitcode": 117}, FAILURE, 704, 0, True, id="setup-corrupt-117"),
    pytest.param({"ecd": 2}, FAILURE, 563, 2, True, id="unknown-result"),
    pytest.param({"exitcode": 131}, FAILURE, 557, 0, True, id="setup-failed-131"),
    pytest.param({"raw": b""}, FAILURE, 555, 0, True, id="result-unreadable"),
]


@pytest.mark.parametrize("installer,outcome,ini_error,ini_install,failed", PROGRESS)
def test_progress_window_is_told_of_a_failure(bed, profile, installer, outcome, ini_error,
                                              ini_install, failed):
    """Each failure after the installer ran sets the progress window's
    failure event; an installed product sets neither event (the success
    event belongs to the restart that follows a result 126)."""
    leave_build(bed, profile)
    bed.installer(**installer)
    events = hold(bed, STATUS_EVENT, PROGRESS_DONE, PROGRESS_FAILED, seconds=120)

    assert bed.run(bed.server.url("b1"), bed.server.url("b2")) == outcome

    assert bed.error_ini() == {"ERROR": ini_error, "INSTALL": ini_install}
    assert bed.folder.probe("unset", PROGRESS_DONE) == 0
    if failed:
        assert events[PROGRESS_FAILED].was_set()
        assert "Stopping progress bar in case upgrade Faild." in bed.messages("StopProgressbar")
    else:
        assert bed.folder.probe("unset", PROGRESS_FAILED) == 0
        assert bed.messages("StopProgressbar") == []
    assert events[STATUS_EVENT].was_set()
