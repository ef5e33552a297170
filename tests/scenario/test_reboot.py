"""The restart round trip through the real pending file-rename list: a
marker that PutRebootRequired leaves is found by IsRebootRequired while its
deletion is queued, and is gone once `wineboot -r` has carried out the queue
as a restart would. Nothing is restarted: the driver records the restart
calls instead of making them. The prefix's own queued operations (the
pending list and wininit.ini) are set aside for the test and put back.
And through the real vexabldn.exe: which running message program holds the
restart prompt back."""

import os
import shutil
import subprocess
from pathlib import Path

import pytest

from harness import to_windows_path, wine_env
from install_bed import FAILURE, records, wait_for

PENDING = 10
NOT_PENDING = 11
NO_LIST = 3


class RebootDriver:
    def __init__(self, folder):
        self.folder = folder
        shutil.copy(folder.tools_dir / "vexareboot.exe", folder.path("vexareboot.exe"))

    def run(self, *args):
        return self.folder.run("vexareboot.exe", *args)

    def pending(self):
        result = self.run("pending")
        if result.returncode == NO_LIST:
            return None
        assert result.returncode == 0, result.stderr
        return result.stdout.decode("utf-8").splitlines()


def wininit_path():
    prefix = Path(os.environ["WINEPREFIX"])      # always set by conftest
    return prefix / "drive_c" / "windows" / "wininit.ini"


@pytest.fixture
def driver(program_folder, tmp_path):
    """The driver in the program folder, with the prefix's queued operations
    set aside and restored afterwards."""
    program_folder.enable_log()
    driver = RebootDriver(program_folder)
    saved_list = tmp_path / "pending.bin"
    assert driver.run("save-pending", to_windows_path(saved_list)).returncode == 0
    wininit = wininit_path()
    saved_wininit = tmp_path / "wininit.ini"
    if wininit.exists():
        shutil.move(wininit, saved_wininit)
    try:
        yield driver
    finally:
        assert driver.run("restore-pending", to_windows_path(saved_list)).returncode == 0
        if saved_wininit.exists():
            shutil.move(saved_wininit, wininit)


def wineboot_restart():
    subprocess.run(["wine", "wineboot", "-r"], env=wine_env(), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180, check=True)


def test_marker_lasts_until_the_restart_carries_out_its_deletion(program_folder, driver):
    reboot_ui = program_folder.path("REBOOTUI.EXE")
    shutil.copy(program_folder.path("testdouble.exe"), reboot_ui)
    marker = program_folder.path("InstRes.LST")

    assert driver.run("put", 110).returncode == 0

    assert marker.read_bytes() == "Reboot Required.\0".encode("utf-16-le") + (110).to_bytes(4, "little")
    pending = driver.pending()
    assert len(pending) == 2, pending
    assert pending[0].startswith("\\??\\") and pending[0].lower().endswith("\\instres.lst"), pending
    assert pending[1] == "", "a deletion has an empty target"
    record = Path(str(reboot_ui) + ".record").read_bytes().decode("utf-8")
    assert "REBOOTUI.EXE\" VEXABLDN=MSG_MANUAL_REBOOT_NATIVE\r\n" in record, record

    assert driver.run("check").returncode == PENDING
    assert marker.exists()

    wineboot_restart()

    assert not marker.exists()
    assert driver.pending() is None, "the restart empties the list"
    assert driver.run("check").returncode == NOT_PENDING
    assert not program_folder.path("vexareboot.restarts").exists(), "nothing restarted"
    assert "Reboot not required. Exit." in program_folder.log_text()


@pytest.mark.parametrize("where,held_back", [("elsewhere", False), ("program-folder", True)])
def test_only_the_program_folders_running_prompt_holds_the_restart_prompt_back(bed, tmp_path,
                                                                              where, held_back):
    """An installation that needs a restart (result 110) shows the restart
    prompt unless the message program is already showing. Any user may start
    a program named REBOOTUI.EXE: one from another folder holds nothing back
    (the prompt is attempted; Wine lists no user session to show it in),
    while the program folder's own, run by a trusted account, does."""
    url1 = bed.publish("b1")
    bed.installer(ecd=110)
    if where == "elsewhere":
        (tmp_path / "elsewhere").mkdir()
        running = tmp_path / "elsewhere" / "REBOOTUI.EXE"
    else:
        running = bed.folder.path("REBOOTUI.EXE")
    shutil.copy(bed.folder.path("testdouble.exe"), running)
    Path(f"{running}.sleep").write_text("600000")
    process = subprocess.Popen(["wine", str(running)], env=wine_env(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bed.background.append(process)
    wait_for(lambda: records(f"{running}.record"), "the message program did not start")

    assert bed.run(url1, bed.server.url("b2")) == FAILURE

    assert bed.error_ini() == {"ERROR": 567, "INSTALL": 110}
    messages = bed.messages()
    assert ("REBOOTUI.EXE is already running. Exit." in messages) == held_back
    prompt = [line for line in messages if line.startswith("Exe path with command line: (")]
    assert len(prompt) == (0 if held_back else 1), prompt
    if not held_back:
        assert prompt[0].endswith('\\REBOOTUI.EXE" VEXABLDN=MSG_MANUAL_REBOOT_NATIVE)'), prompt
        assert any(line.endswith("\\REBOOTUI.EXE): not counted.") for line in messages)
    assert process.poll() is None, "left alone, still running"
