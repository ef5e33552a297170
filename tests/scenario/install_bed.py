"""The test bed of the whole program: vexabldn.exe in a fresh program folder
with the suite's stand-ins around it, a build published on the scripted
loopback server, and readers for everything the program leaves behind.

What the bed sets up for each test, and removes again:
- logging on (config\\vexaconf.ini), the suite version in config\\prodver.ini;
- scanchk.dat naming a product key of the test's own,
  HKLM\\SOFTWARE\\VexaScenario\\<id> (32-bit view);
- the client agent's folder (App Paths VEXASRVC.EXE, mapped by prodver.dll to
  a key of the test's own) = the program folder, where the installer leaves
  INSTSTS.JSON and the program keeps InstAct.lst;
- the installed product's folder (App Paths Scanner.exe) = a folder of the
  test's own holding the self-protection stand-in vexaspi.dll and a
  scanchk.dat of version 11.2 with the same tags;
- the agent's service program vexasrvc.exe (the test double), which the
  program restarts after an installation;
- the prefix's pending file-rename list set aside, so that a restart marker
  queued by the program is dropped again afterwards.

The upgrade consent (its prompt and progress window as test doubles with a
sequence of answers, and "MaxTimeToUpgrade" in the product key above) has
its helpers in consent_bed.py."""

import hashlib
import json
import re
import shutil
import subprocess
import time
import uuid
import zlib
from pathlib import Path

from harness import checked, reg_query, to_windows_path, wine_env

REG32 = "C:\\windows\\syswow64\\reg.exe"       # the 32-bit view, as the program sees it
TEST_KEYS = "HKLM\\SOFTWARE\\VexaScenario"
AGENT_APP_PATHS = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\VEXASRVC.EXE"
SCANNER_APP_PATHS = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Scanner.exe"
SUITE_VERSION = "7.6.0.12"
SETUP_NAME = "vexasetup.exe"
GUARD_EVENT = "Global\\vexabldn_1.0"
UNINSTALLER = "aguninst.exe"
STATUS_EVENT = "Global\\CVAV_Installation_Status"
DOWNLOAD_STATUS_EVENT = "Global\\CVAV_Download_Status"
DOWNLOAD_FAILED_EVENT = "Global\\CVAV_Download_Failed"
SUCCESS, FAILURE = 1, 0                         # the program's exit codes

LOG_LINE = re.compile(r"\[(?:ERROR|INFO|WARN|DEBUG)\] (.*) \[\S+ (\S+):\d+\]$")


def reg(*args):
    result = subprocess.run(["wine", REG32, *args], env=wine_env(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    return checked(result, "reg.exe")


def reg_value(key, value):
    """A REG_SZ value of the 32-bit view, None when absent."""
    return reg_query(key, value, REG32)


def ini_text(path):
    """An INI file's text (the platform writes UTF-16 with a byte-order mark or
    8-bit text), None when the file is absent."""
    path = Path(path)
    if not path.exists():
        return None
    raw = path.read_bytes()
    return raw.decode("utf-16" if raw[:2] == b"\xff\xfe" else "latin-1").replace("\r\n", "\n")


def manifest(name, data, sections=("CVAV32", "CVAV64"), sha256=None):
    """vexadef.ini for data; sha256 (text) adds that optional value."""
    text = ""
    for section in sections:
        text += (f"[{section}]\r\nfilename={name}\r\nfilelength={len(data)}\r\n"
                 f"checksum={hashlib.md5(data).hexdigest()}\r\n")
        if sha256 is not None:
            text += f"sha256={sha256}\r\n"
    return text.encode()


class InstallBed:
    def __init__(self, folder, server, tmp_path):
        self.folder = folder
        self.server = server
        self.background = []    # helper processes, ended after the test
        self.id = "t" + uuid.uuid4().hex[:12]
        self.product_key = f"{TEST_KEYS}\\{self.id}"
        self.agent_key = f"{TEST_KEYS}\\{self.id}_agent"
        self.product_folder = tmp_path / "product"
        self.product_folder.mkdir()
        self.double = (folder.path("testdouble.exe")).read_bytes()
        self._saved_scanner = reg_value(SCANNER_APP_PATHS, "Path")
        self._pending = tmp_path / "pending.bin"
        shutil.copy(folder.tools_dir / "vexareboot.exe", folder.path("vexareboot.exe"))
        self._reboot("save-pending", to_windows_path(self._pending))

        folder.enable_log()
        mapped_agent_key = self.agent_key.split("\\", 1)[1]
        folder.write_config("prodver.ini",
                            f"[SUITE]\nversion={SUITE_VERSION}\n[PRODUCT]\nversion=12.5\n"
                            f"[AGENT]\nversion=7.6\n[REGISTRY_MAP]\n"
                            f"{AGENT_APP_PATHS}={mapped_agent_key}\n")
        folder.run("vexafixture.exe", "scanchk", folder.win + "scanchk.dat",
                   "--company", "VexaScenario", "--product", self.id, check=True)
        assert reg("add", self.agent_key, "/v", "Path", "/d", folder.win, "/f").returncode == 0
        # The installed edition (version 11.2) keeps its key under the same tags.
        folder.run("vexafixture.exe", "scanchk",
                   to_windows_path(self.product_folder) + "\\scanchk.dat", "--company",
                   "VexaScenario", "--product", self.id, "--major", "11", "--minor", "2",
                   check=True)
        shutil.copy(folder.path("vexaspi.dll"), self.product_folder / "vexaspi.dll")
        # The self-protection stand-in shows the product key at each request.
        (self.product_folder / "vexaspi.ini").write_text(
            f"[SELFPROTECT]\r\nwatchkey={self.product_key.split(chr(92), 1)[1]}\r\n")
        assert reg("add", SCANNER_APP_PATHS, "/v", "Path", "/d",
                   to_windows_path(self.product_folder) + "\\", "/f").returncode == 0
        shutil.copy(folder.path("testdouble.exe"), folder.path("vexasrvc.exe"))

    def close(self):
        reg("delete", TEST_KEYS, "/f")
        if self._saved_scanner is None:
            reg("delete", SCANNER_APP_PATHS, "/f")
        else:
            reg("add", SCANNER_APP_PATHS, "/v", "Path", "/d", self._saved_scanner, "/f")
        self._reboot("restore-pending", to_windows_path(self._pending))

    def restarted(self):
        """As after a restart: the restart marker and its queued deletion gone."""
        self.folder.path("InstRes.LST").unlink(missing_ok=True)
        self._reboot("restore-pending", to_windows_path(self._pending))

    def _reboot(self, *args):
        assert self.folder.run("vexareboot.exe", *args).returncode == 0

    # --- the build and the installer ----------------------------------------

    def publish(self, path="b1", name=SETUP_NAME, data=None, sha256=None):
        """Puts vexadef.ini (with sha256 as its SHA-256 value, when given) and
        the setup file (the test double) on the server."""
        data = self.double if data is None else data
        self.server.add_file(f"{path}/vexadef.ini", manifest(name, data, sha256=sha256))
        self.server.add_file(f"{path}/{name}", data)
        return self.server.url(path)

    def installer(self, ecd=None, exitcode=None, raw=None, sleep=None, name=SETUP_NAME):
        """What the setup double does: leave {"ecd":N} (or raw bytes) in the
        agent folder's INSTSTS.JSON, exit with a code, sleep first."""
        build = self.folder.path("build")
        build.mkdir(exist_ok=True)
        control = {"ecd": ecd, "exitcode": exitcode, "inststs": raw, "sleep": sleep}
        for suffix, value in control.items():
            path = build / f"{name}.{suffix}"
            if value is None:
                path.unlink(missing_ok=True)
            else:
                path.write_bytes(value if isinstance(value, bytes) else str(value).encode())
        (build / f"{name}.resultdir").write_text(self.folder.win)

    def installer_runs(self, name=SETUP_NAME):
        return records(self.folder.path("build", f"{name}.record"))

    def agent_restarts(self):
        return records(self.folder.path("vexasrvc.exe.record"))

    # --- running the program ------------------------------------------------

    def run(self, *args, timeout=240):
        return self.folder.run("vexabldn.exe", *args, timeout=timeout).returncode

    def start(self, *args):
        return self.folder.start("vexabldn.exe", *args)

    # --- what the program leaves ----------------------------------------------

    def messages(self, function=None):
        found = []
        for line in self.folder.log_lines():
            match = LOG_LINE.search(line)
            if match and (function is None or match.group(2) == function):
                found.append(match.group(1))
        return found

    def error_ini(self):
        """{"ERROR": n, "INSTALL": n} of vexabldn.ini, the sections present."""
        text = ini_text(self.folder.path("vexabldn.ini")) or ""
        found, section = {}, None
        for line in text.splitlines():
            line = line.strip()
            if line.startswith("["):
                section = line.strip("[]")
            elif line.lower().startswith("result=") and section:
                found[section] = int(line.split("=", 1)[1])
        return found

    def status_record(self):
        path = self.folder.path("INSTSTS.JSON")
        return json.loads(path.read_bytes()) if path.exists() else None

    def actions(self):
        """The install-action lines without their time stamps."""
        path = self.folder.path("InstAct.lst")
        if not path.exists():
            return []
        data = path.read_bytes()
        lines = []
        for offset in range(0, len(data) - len(data) % 400, 400):
            text = data[offset:offset + 400].decode("utf-16-le").split("\0", 1)[0]
            lines.append(text.split("] ", 1)[-1].split("]", 1)[-1].strip())
        return lines

    def product_value(self, name):
        return reg_value(self.product_key, name)

    def advanced_settings(self):
        text = ini_text(self.folder.path("config", "vexaadv.ini")) or ""
        return dict(line.strip().split("=", 1) for line in text.splitlines() if "=" in line)

    def trust_calls(self):
        """The self-protection requests, without the process id."""
        path = self.product_folder / "vexaspi.record"
        if not path.exists():
            return []
        return [re.sub(r" pid=\d+", "", line) for line in path.read_text().splitlines()]


def records(path):
    """The test double's start records, one dict per start."""
    if not Path(path).exists():
        return []
    starts = []
    for line in Path(path).read_bytes().decode("utf-8").splitlines():
        if line == "[start]":
            starts.append({})
        elif "=" in line and starts:
            key, value = line.split("=", 1)
            starts[-1][key] = value
    return starts


def wait_for(condition, what, timeout=120):
    deadline = time.time() + timeout
    while not condition():
        assert time.time() < deadline, what
        time.sleep(0.1)


def log_holds(bed, text):
    """The log holds text; read as bytes, so a line being written is no error."""
    path = bed.folder.path("EventLog", "vexabldn.log")
    return path.exists() and text.encode("utf-16-le") in path.read_bytes()


class HeldFirstRun:
    """A product job held under its guard until the test releases it: before
    its installer the job waits for a running agent uninstaller, here a test
    double as the agent folder's aguninst.exe (the bed's agent folder is the
    program folder) that sleeps until the test ends it. Nothing depends on
    timing."""

    def __init__(self, bed, tmp_path, url1, url2):
        self.bed = bed
        program = bed.folder.path(UNINSTALLER)
        shutil.copy(bed.folder.path("testdouble.exe"), program)
        Path(f"{program}.sleep").write_text("600000")
        self.uninstaller = subprocess.Popen(
            ["wine", str(program)], env=wine_env(), stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        bed.background.append(self.uninstaller)
        wait_for(lambda: records(f"{program}.record"), "the uninstaller did not start")
        self.process = bed.start(url1, url2)
        bed.background.append(self.process)
        wait_for(lambda: log_holds(bed, f"Waiting for process ({UNINSTALLER}) to exit.")
                 or self.process.poll() is not None, "the first run never reached its wait")
        assert self.process.poll() is None, "the first run ended before its installer"

    def release(self):
        """Ends the uninstaller; returns the first run's exit code."""
        self.uninstaller.kill()
        self.uninstaller.wait(timeout=60)
        return self.process.wait(timeout=180)



# --- events the agent holds, the log's order, the install actions -----------------

class HeldEvent:
    """An event the client agent would have created; tells whether it was set."""

    def __init__(self, bed, name, seconds=120, sddl=None):
        folder = bed.folder
        self.process, self.result = folder.hold_event(name, seconds, sddl)
        bed.background.append(self.process)
        deadline = time.time() + 30
        while folder.probe("exists", name) != 0:
            assert time.time() < deadline, f"{name} was not created"
            time.sleep(0.1)

    def was_set(self):
        self.process.wait(timeout=180)
        return self.result.read_text() == "set"


def hold(bed, *names, seconds=120):
    return {name: HeldEvent(bed, name, seconds) for name in names}


def actions(bed):
    """The install actions with the product name (the test's own tag) as {p}."""
    return [action.replace(bed.id, "{p}") for action in bed.actions()]


def in_order(messages, expected):
    """The expected lines appear in the log in this order (others between)."""
    position = 0
    for line in expected:
        assert line in messages[position:], f"{line!r} missing after line {position}: {messages}"
        position = messages.index(line, position) + 1


# --- the computer as a test finds it before a run ----------------------------------

def seed_present_build(bed, data=None):
    """A verified build in build\\ as the agent leaves it: the manifest, the
    setup file, clean.exe and buildinf.ini with their CRC-32 values."""
    data = bed.double if data is None else data
    build = bed.folder.path("build")
    build.mkdir(exist_ok=True)
    (build / "vexadef.ini").write_bytes(manifest(SETUP_NAME, data))
    (build / SETUP_NAME).write_bytes(data)
    clean = b"cleaner bytes"
    bed.folder.path("clean.exe").write_bytes(clean)
    bed.folder.write_config("buildinf.ini",
                            f"[vexabldn_info]\ndownload=0\nclean.exe={zlib.crc32(clean)}\n"
                            f"build.exe={zlib.crc32(data)}\n")


def reboot_marker(bed):
    bed.folder.path("InstRes.LST").write_bytes(
        "Reboot Required.\0".encode("utf-16-le") + (110).to_bytes(4, "little"))


def inconsistent_build(bed):
    seed_present_build(bed)
    bed.folder.path("build", SETUP_NAME).write_bytes(bed.double + b"changed")


def no_install_folder(bed):
    (bed.folder.root.parent / "Corvane").write_bytes(b"a file where the folder should be")


def minor_upgrade(bed):
    bed.folder.run("agentcfg.exe", "set", "agent", "DATA_FOR_UPGRADE", "upgradetype", "1",
                   check=True)


def managed_product(bed):
    """The installed product already belongs to the suite at the agent's version."""
    assert reg("add", bed.product_key, "/v", "CType", "/d", "4", "/f").returncode == 0
    bed.folder.run("vexafixture.exe", "msiconf", bed.folder.win + "MSICONF.DAT",
                   "--major", "12", "--minor", "5", check=True)


def no_suite_version(bed):
    """prodver.dll cannot tell the suite version."""
    text = bed.folder.path("config", "prodver.ini").read_text(encoding="utf-8")
    bed.folder.write_config("prodver.ini", text.replace(f"[SUITE]\nversion={SUITE_VERSION}\n", ""))


def open_bed(folder, server, tmp_path):
    """The bed's life for a fixture: yields the bed, then ends what it left
    running and removes what it set up."""
    bed = InstallBed(folder, server, tmp_path)
    yield bed
    for process in bed.background:
        if process.poll() is None:
            process.kill()
            process.wait(timeout=60)
    bed.close()
