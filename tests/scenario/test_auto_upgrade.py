"""The protection product job in an automatic major upgrade that the user
agreed to (upgrade type 2, auto-upgrade 2 in the agent's upgrade record),
through the real vexabldn.exe: the build the agent's upgrade left in the
product's all-users profile folder ("vexadef.ini" and "CVNTDESK.EXE") is
copied into build\\ instead of being downloaded, and deleted from the
profile folder, when no account but SYSTEM, Administrators,
TrustedInstaller and the program's own can change the folder or either
file, and the copied setup matches the copied manifest; otherwise the
build is downloaded. The progress window of the
upgrade is told of the job's failure through "Global\\ProgressBarFailEvent".

Wine derives a file's owner and DACL from its Unix owner and mode bits: a
file of the user Wine runs as is owned by the program's own account, one of
another Unix user by ANONYMOUS LOGON, and "others may write" (o+w) is a
grant of writing and deleting to Everyone. Every other owner and DACL is
left to the unit tests of the admin-only access test."""

import os
import pwd
import stat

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


def test_build_in_the_profile_folder_is_copied_and_installed(bed, profile):
    leave_build(bed, profile)
    # A mode no umask gives a new file: the copies must not keep it.
    for name in ("vexadef.ini", PROFILE_SETUP):
        (profile / name).chmod(0o604)
    bed.installer(ecd=1)
    events = hold(bed, STATUS_EVENT, seconds=60)
    bed.server.expect_none()   # nothing downloaded

    assert bed.run(bed.server.url("b1"), bed.server.url("b2")) == SUCCESS

    bed.server.check()
    assert sorted(p.name for p in profile.iterdir()) == [], "deleted once copied"
    build = bed.folder.path("build")
    assert (build / "vexadef.ini").read_bytes() == manifest(SETUP_NAME, bed.double)
    assert (build / SETUP_NAME).read_bytes() == bed.double
    for name in ("vexadef.ini", SETUP_NAME):
        assert stat.S_IMODE((build / name).stat().st_mode) != 0o604, "the profile's access list"
    assert not (build / PROFILE_SETUP).exists(), "the setup file takes the manifest's name"
    runs = bed.installer_runs()
    assert len(runs) == 1 and runs[0]["path"].lower().endswith(f"\\build\\{SETUP_NAME}")
    driver = bed.messages("CorvaneInstaller")
    in_order(driver, ["Auto upgrade case so copying the file",
                      f"Build Info successfull, Setup Name is {SETUP_NAME}.",
                      "CV file copied and verified successfully.",
                      "RunCorvaneInstaller successful."])
    assert "Going for AV download." not in driver
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert events[STATUS_EVENT].was_set()


def setup_differing_from_manifest(profile):
    setup = bytearray((profile / PROFILE_SETUP).read_bytes())
    setup[len(setup) // 2] ^= 0xFF
    (profile / PROFILE_SETUP).write_bytes(bytes(setup))


def writable_by_everyone(path):
    path.chmod(path.stat().st_mode | stat.S_IWOTH)


def owned_by_another_user(path):
    if os.geteuid() != 0:
        pytest.skip("giving a file to another user needs root")
    os.chown(path, pwd.getpwnam("nobody").pw_uid, -1)


NOT_CHECKED = "its owner and access list could not be checked (error code:2)"
WRITABLE = "its access list lets another account change it (error code:5)"
OTHER_OWNER = "its owner is not a trusted account (error code:5)"
BOTH = ("vexadef.ini", PROFILE_SETUP)

FALLBACKS = {
    # name: (files in the profile folder, what is changed then, the driver's line
    #        ({profile}: the profile folder), files left in the profile)
    "no-setup-file": (("vexadef.ini",), None,
                      f"Auto Update: ({{profile}}\\{PROFILE_SETUP}) is not used: {NOT_CHECKED}.",
                      ["vexadef.ini"]),
    "no-manifest": ((PROFILE_SETUP,), None,
                    f"Auto Update: ({{profile}}\\vexadef.ini) is not used: {NOT_CHECKED}.",
                    [PROFILE_SETUP]),
    "no-profile-folder": ((), None, "GetNorvaleAllUsersProfilePath failed. Error (1168)", []),
    "setup-differs-from-manifest": (
        BOTH, setup_differing_from_manifest,
        f"Auto Update: the copied setup file ({SETUP_NAME}) does not match its manifest.",
        sorted(BOTH)),
    "folder-writable-by-everyone": (
        BOTH, writable_by_everyone,
        f"Auto Update: ({{profile}}\\) is not used: {WRITABLE}.", sorted(BOTH)),
    "setup-writable-by-everyone": (
        BOTH, lambda profile: writable_by_everyone(profile / PROFILE_SETUP),
        f"Auto Update: ({{profile}}\\{PROFILE_SETUP}) is not used: {WRITABLE}.", sorted(BOTH)),
    "manifest-of-another-user": (
        BOTH, lambda profile: owned_by_another_user(profile / "vexadef.ini"),
        f"Auto Update: ({{profile}}\\vexadef.ini) is not used: {OTHER_OWNER}.", sorted(BOTH)),
}


@pytest.mark.parametrize("case", list(FALLBACKS))
def test_build_that_cannot_be_used_is_downloaded(bed, profile, case):
    """The build in the profile folder is refused (missing, not matching its
    manifest, or within reach of other accounts): nothing of it stays in
    build\\, the profile folder keeps what it had, and the build is
    downloaded from the first URL and installed."""
    files, change, line, left = FALLBACKS[case]
    leave_build(bed, profile, files)
    if change is not None:
        change(profile)
    if case == "no-profile-folder":
        bed.folder.run("agentcfg.exe", "unset", "agent", "FOLDERS", "allusersprofile",
                       check=True)
    url1 = bed.publish("b1")
    bed.server.expect("b1/vexadef.ini", f"b1/{SETUP_NAME}", times=1)
    bed.installer(ecd=1)
    events = hold(bed, STATUS_EVENT, seconds=60)

    assert bed.run(url1, bed.server.url("b2")) == SUCCESS

    bed.server.check()
    in_order(bed.messages("CorvaneInstaller"), ["Auto upgrade case so copying the file",
                                                line.format(profile=to_windows_path(profile)),
                                                "Going for AV download.",
                                                f"AV Downloaded from {url1}/{SETUP_NAME} URL"])
    assert bed.folder.path("build", SETUP_NAME).read_bytes() == bed.double
    assert not bed.folder.path("build", PROFILE_SETUP).exists()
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
