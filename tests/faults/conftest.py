"""Fixtures of the fault rows alone; the harness, the servers and the beds
they share with the scenario tests come from tests/conftest.py."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from fault_bed import DEFAULT_KEY, DRIVE_BYTES, MARKS, REG64, SHUTDOWN_KEY, reg64
from harness import ProgramFolder, reg_query, wine_env
from install_bed import InstallBed, reg, reg_value


@pytest.fixture
def small_drive_bed(file_server, tmp_path, request):
    """The bed with its program folder on a drive of its own: a 32 MiB memory
    file system mounted in the test's folder and given a drive letter of the
    prefix, so that the program's drive root is that file system."""
    if os.geteuid() != 0:
        pytest.skip("mounting the small drive needs root (the test command runs as root)")
    mount = tmp_path / "drive"
    mount.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={DRIVE_BYTES}", "tmpfs", str(mount)],
                   check=True)
    dosdevices = Path(wine_env()["WINEPREFIX"]) / "dosdevices"
    letter = next(dosdevices / f"{name}:" for name in "yxwvutsrqponmlkjihgfed"
                  if not os.path.lexists(dosdevices / f"{name}:"))
    letter.symlink_to(mount)
    bed = None
    try:
        folder = ProgramFolder(mount / "program", request.config.getoption("--bin-dir"),
                               request.config.getoption("--test-tools-dir"))
        bed = InstallBed(folder, file_server, tmp_path)
        yield bed
    finally:
        if bed is not None:
            for process in bed.background:
                if process.poll() is None:
                    process.kill()
                    process.wait(timeout=60)
            bed.close()
        letter.unlink()
        subprocess.run(["umount", "-l", str(mount)], check=True)


@pytest.fixture
def default_product_key():
    """The product key of the built-in company and product names, put back
    as it was found afterwards."""
    saved = {name: reg_value(DEFAULT_KEY, name) for name in MARKS}
    yield DEFAULT_KEY
    for name, value in saved.items():
        if value is None:
            reg("delete", DEFAULT_KEY, "/v", name, "/f")
        else:
            reg("add", DEFAULT_KEY, "/v", name, "/d", value, "/f")



@pytest.fixture
def restart(tmp_path):
    """The prefix's wininit.ini and last shutdown time set aside for a test
    that restarts Wine and writes a shutdown time, and put back afterwards
    (the pending file-rename list is the bed's)."""
    wininit = Path(os.environ["WINEPREFIX"]) / "drive_c" / "windows" / "wininit.ini"
    saved_wininit = tmp_path / "wininit.ini"
    if wininit.exists():
        shutil.move(wininit, saved_wininit)
    saved_time = reg_query(SHUTDOWN_KEY, "ShutdownTime", REG64)
    reg64("delete", SHUTDOWN_KEY, "/v", "ShutdownTime", "/f")
    try:
        yield
    finally:
        if saved_time is None:
            reg64("delete", SHUTDOWN_KEY, "/v", "ShutdownTime", "/f")
        else:
            assert reg64("add", SHUTDOWN_KEY, "/v", "ShutdownTime", "/t", "REG_BINARY", "/d",
                         saved_time, "/f") == 0
        if saved_wininit.exists():
            shutil.move(saved_wininit, wininit)
