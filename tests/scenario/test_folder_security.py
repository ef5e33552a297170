"""Folders a local user may have prepared before the program, which runs as
SYSTEM, works in them: the installed product's folder and the installation
folder opened to everyone by an earlier version or owned by another user,
the uninstaller's copy planted in the shared temp folder or in its own
folder, the fallback log folder c:\\EventLog made by another user or holding a
link. Each attack runs the real vexabldn.exe and checks that it had no
effect and that nothing of the suite was changed or lost.

Wine maps a folder's access list to its mode bits (chmod o+w reads as an
Everyone write entry; a folder of another Unix user as owned by ANONYMOUS
LOGON) and makes no junctions: the links, and the access lists the program
sets, are shown by the unit tests of tests/unit/process/folder_security_test.cpp."""

import os
import shutil
import stat
import subprocess
from pathlib import Path

import pytest

from harness import ProgramFolder, to_windows_path, wine_env
from install_bed import FAILURE, SUCCESS, SUITE_VERSION, records

NOBODY = 65534
UNINSTALLER_FILES = ["uninst.exe", "uninst.dll", "onlnmf.dll", "hfstub.dll",
                     "BCGPStyle2007Silver1210.dll", "BCGCBPRO1210u90.dll", "mfc90u.dll",
                     "msvcr90.dll", "Microsoft.VC90.CRT.manifest", "Microsoft.VC90.MFC.manifest",
                     "gdiplus.dll", "msvcp90.dll", "unsrtm.dat", "uinstres.dll", "unrescom.dll"]


def others_may_write(path):
    return bool(Path(path).stat().st_mode & stat.S_IWOTH)


def install_folder(bed):
    return bed.folder.root.parent / "Corvane"


def everyone_writes_install_folder(bed):
    folder = install_folder(bed)
    folder.mkdir()
    (folder / "scanner.dll").write_bytes(b"the product's own")
    folder.chmod(0o777)
    return folder


def everyone_writes_product_folder(bed):
    (bed.product_folder / "scanner.dll").write_bytes(b"the product's own")
    bed.product_folder.chmod(0o777)
    return bed.product_folder


def other_user_owns_install_folder(bed):
    folder = everyone_writes_install_folder(bed)
    folder.chmod(0o755)
    os.chown(folder, NOBODY, NOBODY)
    return folder


def other_user_owns_product_folder(bed):
    (bed.product_folder / "scanner.dll").write_bytes(b"the product's own")
    os.chown(bed.product_folder, NOBODY, NOBODY)
    return bed.product_folder


ATTACKS = {
    # name: (arrange, needs root, exit code, INI "ERROR", the installer runs,
    #        self-protection loaded, the folder writable by others afterwards).
    # The installed product's folder refused: vexaspi.dll is not loaded from
    # it; the installation goes on without the self-protection's trust.
    "install-folder-everyone-writes": (everyone_writes_install_folder, False, SUCCESS, 568, True,
                                       True, False),
    "product-folder-everyone-writes": (everyone_writes_product_folder, False, SUCCESS, 568, True,
                                       True, False),
    "install-folder-of-another-user": (other_user_owns_install_folder, True, FAILURE, 505, False,
                                       False, False),
    "product-folder-of-another-user": (other_user_owns_product_folder, True, SUCCESS, 568, True,
                                       False, False),
}


@pytest.mark.parametrize("case", list(ATTACKS))
def test_prepared_product_folder_is_repaired_or_refused(bed, case):
    arrange, needs_root, exit_code, ini_error, installs, trusted, writable = ATTACKS[case]
    if needs_root and os.geteuid() != 0:
        pytest.skip("making a folder of another Unix user needs root")
    url1 = bed.publish("b1")
    bed.installer(ecd=1)
    folder = arrange(bed)
    owner = folder.stat().st_uid
    try:
        code = bed.run(url1, bed.server.url("b2"))

        assert code == exit_code
        assert bed.error_ini().get("ERROR") == ini_error
        assert bool(bed.installer_runs()) == installs
        assert bool(bed.trust_calls()) == trusted, bed.trust_calls()
        assert others_may_write(folder) == writable, oct(folder.stat().st_mode)
        assert folder.stat().st_uid == owner, "the owner is never changed"
        assert (folder / "scanner.dll").read_bytes() == b"the product's own"
        text = bed.folder.log_text()
        if trusted:
            assert "cut to read and execute" in text
            assert bed.product_value("AdminConsoleVersion") == SUITE_VERSION
        else:
            assert "is refused: it is owned by (S-1-5-7)" in text
    finally:
        os.chown(folder, os.geteuid(), os.getegid())
        folder.chmod(0o755)


# --- the uninstaller's copy -------------------------------------------------------

def wine_temp_folder(bed):
    """The program's %TEMP% as a Unix path."""
    echoed = subprocess.run(["wine", "C:\\windows\\system32\\cmd.exe", "/c", "echo %TEMP%"],
                            env=wine_env(), stdin=subprocess.DEVNULL, capture_output=True,
                            timeout=60).stdout.decode(errors="replace").strip()
    unix = subprocess.run(["winepath", "-u", echoed], env=wine_env(), stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60).stdout.decode().strip()
    return Path(unix)


def product_of_version_12(bed):
    bed.folder.run("vexafixture.exe", "scanchk",
                   to_windows_path(bed.product_folder) + "\\scanchk.dat", "--company",
                   "VexaScenario", "--product", bed.id, "--major", "12", "--minor", "0",
                   check=True)
    for name in UNINSTALLER_FILES:
        (bed.product_folder / name).write_bytes(name.encode())
    (bed.product_folder / "uninst.exe").write_bytes(bed.double)
    (bed.product_folder / "uinsmain.exe").write_bytes(b"main")
    (bed.product_folder / "ONLNSVC.EXE").write_bytes(bed.double)


@pytest.mark.parametrize("planted", ["library", "link-to-a-suite-folder"])
def test_uninstaller_copy_never_uses_what_a_user_planted(bed, planted):
    """Result 106 with an installed product of version 12: its uninstaller runs
    from a copy. A CVUINST with a library beside UNINST.EXE planted in the
    shared temp folder is neither used nor removed. In the copy's own folder
    a library left there is removed before the product's files are copied;
    a link there to a folder of the suite is never entered (Wine shows a
    Unix symbolic link as its target folder and cannot remove it as a link:
    the copy is then not laid out in that folder and nothing runs from it)."""
    url1 = bed.publish("b1")
    bed.installer(ecd=106)
    product_of_version_12(bed)
    planted_temp = wine_temp_folder(bed) / "CVUINST"
    shutil.rmtree(planted_temp, ignore_errors=True)
    planted_temp.mkdir(parents=True)
    (planted_temp.parent / "uinsmain.exe").unlink(missing_ok=True)
    (planted_temp / "gdiplus.dll").write_bytes(b"planted")
    (planted_temp / "UNINST.EXE").write_bytes(bed.double)
    copy_folder = bed.folder.path("uninstall", "CVUINST")
    copy_folder.mkdir(parents=True)
    suite_folder = bed.folder.root.parent / "suite-data"
    suite_folder.mkdir()
    (suite_folder / "policy.dat").write_bytes(b"the suite's own")
    if planted == "library":
        (copy_folder / "version.dll").write_bytes(b"planted")
    else:
        os.symlink(suite_folder, copy_folder / "logs")
    try:
        assert bed.run(url1, bed.server.url("b2")) == FAILURE

        assert bed.error_ini() == {"ERROR": 562, "INSTALL": 106}
        assert (suite_folder / "policy.dat").read_bytes() == b"the suite's own"
        link_kept = (copy_folder / "logs").is_symlink()
        runs = [start for found in copy_folder.iterdir()
                if found.name.lower() == "uninst.exe.record" for start in records(found)]
        assert len(runs) == (0 if link_kept else 1)
        if runs:
            assert "\\uninstall\\cvuinst\\uninst.exe\" /silent" in runs[0]["commandline"].lower()
            assert not (copy_folder / "version.dll").exists(), "what was left there is removed"
            assert (copy_folder / "gdiplus.dll").read_bytes() == b"gdiplus.dll"
            assert bed.folder.path("uninstall", "uinsmain.exe").read_bytes() == b"main"
        else:
            assert "is a link" in bed.folder.log_text()
            assert not (copy_folder / "gdiplus.dll").exists(), "nothing copied next to the link"
        assert (planted_temp / "gdiplus.dll").read_bytes() == b"planted", "left alone"
        assert not list(planted_temp.glob("*.record")), "never run"
        assert not (planted_temp.parent / "uinsmain.exe").exists(), "nothing copied to %TEMP%"
        for name in UNINSTALLER_FILES + ["uinsmain.exe", "scanchk.dat", "vexaspi.dll"]:
            assert (bed.product_folder / name).exists(), name
    finally:
        shutil.rmtree(planted_temp, ignore_errors=True)


# --- the fallback log folder c:\EventLog ---------------------------------------------

def fallback_log_folder():
    return Path(os.environ["WINEPREFIX"]) / "drive_c" / "EventLog"


@pytest.fixture
def deep_program_folder(request, tmp_path):
    """A program folder whose path is too long for the program to name its own
    folder (MAX_PATH), so that its log falls back to c:\\EventLog."""
    root = tmp_path
    while len(to_windows_path(root)) < 270:
        root = root / ("d" * 60)
    folder = ProgramFolder(root, request.config.getoption("--bin-dir"),
                           request.config.getoption("--test-tools-dir"))
    yield folder


def own_folder(folder):
    folder.mkdir()


def folder_of_another_user(folder):
    folder.mkdir()
    os.chown(folder, NOBODY, NOBODY)


def log_linked_to_a_file_of_the_suite(folder):
    folder.mkdir()
    os.link(folder.parent / "suite.ini", folder / "vexabldn.log")


def log_linked_symbolically_to_a_file_of_the_suite(folder):
    folder.mkdir()
    os.symlink("../suite.ini", folder / "vexabldn.log")


LOG_FOLDERS = {
    # name: (arrange, needs root, logged)
    "made-by-the-program-account": (own_folder, False, True),
    "made-by-another-user": (folder_of_another_user, True, False),
    "log-is-a-hard-link": (log_linked_to_a_file_of_the_suite, False, False),
    # Wine opens a Unix symbolic link as its target and shows no reparse
    # point: the program sees that the file's resolved path is not the log's.
    "log-is-a-symbolic-link": (log_linked_symbolically_to_a_file_of_the_suite, False, False),
}


@pytest.mark.parametrize("case", list(LOG_FOLDERS))
def test_fallback_log_folder_is_used_only_when_it_is_safe(deep_program_folder, case):
    """Any user may make c:\\EventLog and put links into it: the program logs
    there only into a folder of a trusted owner, and never through a link."""
    arrange, needs_root, logged = LOG_FOLDERS[case]
    if needs_root and os.geteuid() != 0:
        pytest.skip("making a folder of another Unix user needs root")
    folder = fallback_log_folder()
    suite_file = folder.parent / "suite.ini"
    shutil.rmtree(folder, ignore_errors=True)
    suite_file.write_bytes(b"[SUITE]\r\n")
    try:
        arrange(folder)
        # No arguments: refused with a line at the error level, which the
        # fallback levels log.
        result = deep_program_folder.run("vexabldn.exe")

        assert result.returncode == FAILURE
        log = folder / "vexabldn.log"
        assert (log.exists() and not log.is_symlink() and log.stat().st_nlink == 1 and
                "Insufficent Command Line Arguments.".encode("utf-16-le") in log.read_bytes()) \
            == logged
        assert suite_file.read_bytes() == b"[SUITE]\r\n", "no line written into it"
        assert not (folder / "vexabldn.bak").exists()
    finally:
        shutil.rmtree(folder, ignore_errors=True)
        suite_file.unlink(missing_ok=True)
