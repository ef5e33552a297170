"""What every row of the fault matrix checks besides its own codes.

- Others' files: every file of the program folder and of the installed
  product's folder is hashed before the run; afterwards each must be there
  with the same bytes, unless the program owns it (its result files, its
  log, its download and work files, the agent's restart record). The
  agent's settings and data store are compared key by key: only the flags
  and items the protection product job sets may change. The bed adds files
  of others where the program must keep its hands off: the agent's tenant
  configuration "clagnt.dat" and a file of the agent's own in build\\.
  The client-agent jobs (AgentJobUntouched) own other files: the upgrade
  result, the agent's download folder, the records of the updater helper
  stand-ins; they prepare "clagnt.dat" as their job, so their rows check it
  themselves.
- A rerun after the fault is gone completes: the installer runs once, the
  agent is told 568 and the installer's result 1, the status event is set."""

import fnmatch
import hashlib
import re
import socket
import subprocess

from harness import wine_env

from install_bed import GUARD_EVENT, STATUS_EVENT, SUCCESS, hold, ini_text, wait_for

# Files of the program folder the protection product job may write or remove
# (lower case, "/" between folders).
PROGRAM_OWNS = [
    "vexabldn.ini", "instact.lst", "inststs.json", "instres.lst",
    "eventlog/*",
    "config/vexaadv.ini",
    "build", "build/vexadef.ini", "build/old_vexadef.ini", "build/vexasetup.exe",
    "temp", "temp/*",                    # the download library's work folder
    "clean.exe",                          # removed after a downloaded build was installed
    # Records of the stand-ins the program starts.
    "build/vexasetup.exe.record", "vexasrvc.exe.record", "clean.exe.record",
    # Compared key by key below.
    "config/agent.ini", "config/agentstore.ini",
    # The test's own: what the helper holding an event found.
    "event-*.txt",
]
PRODUCT_OWNS = ["vexaspi.record"]        # the self-protection stand-in's record

# What the job may change in the agent's state.
AGENT_FLAGS_SET = {("AGENT_FLAGS", "avbuilddownloaded"), ("AGENT_FLAGS", "avupgradestatus"),
                   ("AGENT_FLAGS", "rebootonredir")}
STORE_ITEMS_SET = {("CATEGORY_3", "47"), ("CATEGORY_3", "65")}

# The tenant configuration as the agent keeps it (its content does not
# matter here: the product job must not touch it).
TENANT_FILE = "clagnt.dat"
AGENT_NOTE = "build/agent-note.txt"


def _hashes(root, owns):
    found = {}
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root).as_posix().lower()
        if any(fnmatch.fnmatchcase(relative, pattern) for pattern in owns):
            continue
        found[relative] = hashlib.sha256(path.read_bytes()).hexdigest() if path.is_file() else "dir"
    return found


def ini_values(path):
    values, section = {}, None
    for line in (ini_text(path) or "").splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1].upper()
        elif "=" in line and section:
            key, value = line.split("=", 1)
            values[(section, key.strip().lower())] = value.strip()
    return values


class Untouched:
    """The files of others around the program, taken before a run. A row
    that runs a client-agent job names the files that job owns besides the
    product job's (its result INI) in also_owns."""

    owns = PROGRAM_OWNS
    agent_set = AGENT_FLAGS_SET
    store_set = STORE_ITEMS_SET

    def __init__(self, bed, also_owns=()):
        self.bed = bed
        self.program_owns = list(self.owns) + list(also_owns)
        self.seed(bed.folder)
        self.take()

    def seed(self, folder):
        folder.path(TENANT_FILE).write_bytes(b"U2FtcGxlIHRlbmFudCBjb25maWd1cmF0aW9uIG9mIHRoZSBhZ2VudA==")
        self.seed_agent(folder)

    @staticmethod
    def seed_agent(folder):
        folder.path("build").mkdir(exist_ok=True)
        folder.path(AGENT_NOTE).write_bytes(b"the agent's own file in the build folder\r\n")
        # The agent's state with entries the job must leave alone.
        folder.run("agentcfg.exe", "set", "agent", "AGENT_FLAGS", "ptpstatus", "0", check=True)
        folder.run("agentcfg.exe", "item", "set", "56", "01000000", check=True)

    def take(self):
        folder = self.bed.folder
        self.program = _hashes(folder.root, self.program_owns)
        self.product = _hashes(self.bed.product_folder, PRODUCT_OWNS)
        self.agent = ini_values(folder.path("config", "agent.ini"))
        self.store = ini_values(folder.path("config", "agentstore.ini"))

    def check(self):
        """Fails when a file of others was changed, removed or added."""
        folder = self.bed.folder
        for before, after, what in (
                (self.program, _hashes(folder.root, self.program_owns), "program folder"),
                (self.product, _hashes(self.bed.product_folder, PRODUCT_OWNS), "product folder")):
            changed = sorted(name for name in set(before) | set(after)
                             if before.get(name) != after.get(name))
            assert not changed, f"{what}: {changed} added, removed or changed"
        for before, after, allowed, what in (
                (self.agent, ini_values(folder.path("config", "agent.ini")), self.agent_set,
                 "agent.ini"),
                (self.store, ini_values(folder.path("config", "agentstore.ini")),
                 self.store_set, "agentstore.ini")):
            changed = {key for key in set(before) | set(after)
                       if before.get(key) != after.get(key)}
            assert changed <= allowed, f"{what}: {sorted(changed - allowed)} changed"


# What the client-agent jobs (-caupg, -camgt) may write or remove in the
# program folder: the upgrade result, the agent's download folder, the
# minor-upgrade mark, the records of the stand-ins they start, and
# "clagnt.dat", which the upgrade prepares (the rows check it themselves).
AGENT_JOB_OWNS = [
    "upresult.ini", "eventlog/*", "config/vexaadv.ini", "clagnt.dat",
    "agenttemp", "agenttemp/*", "temp", "temp/*",
    "vexauphelper*.ini", "vexasrvc.exe.record", "rebootui.exe.record",
    "progressbar.exe.record",
    "config/agent.ini", "config/agentstore.ini",
    "event-*.txt",
]


class AgentJobUntouched(Untouched):
    """Others' files around a client-agent job: the agent's file in build\\
    and its service pack flag (item 56) stay; of the agent's state only the
    downloaded flags (items 54, 76) and, once the user agreed, the upgrade
    record's auto-upgrade field may change."""

    owns = AGENT_JOB_OWNS
    agent_set = {("DATA_FOR_UPGRADE", "autoupgrade")}
    store_set = {("CATEGORY_3", "54"), ("CATEGORY_3", "76")}

    def seed(self, folder):
        self.seed_agent(folder)


def agent_flag(folder, name):
    text = ini_text(folder.path("config", "agent.ini")) or ""
    match = re.search(rf"^{name}=(\S*)", text, re.MULTILINE | re.IGNORECASE)
    return match.group(1) if match else None


def closed_port_url(path="b1"):
    """A URL on loopback where nothing listens: connections are refused."""
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        port = sock.getsockname()[1]
    return f"http://127.0.0.1:{port}/{path}"


def pending_action_stored(bed):
    """Item 47: a finished installation whose status event could not be set."""
    return ("CATEGORY_3", "47") in ini_values(bed.folder.path("config", "agentstore.ini"))


def wait_for_killed_run_to_go(bed):
    """After a run was killed: waits until Wine has closed its handles, and
    with them its guard, so that a rerun is not refused for it. A wait, not a
    check of the program: a named event goes with its last holder."""
    wait_for(lambda: bed.folder.probe("exists", GUARD_EVENT) == 1,
             "Wine kept the killed run's handles", timeout=30)


def rerun_completes(bed, url1, url2, untouched):
    """Runs the job again with the fault gone: it installs, reports 568 with
    result 1 and sets the status event; others' files stay as they were."""
    runs_before = len(bed.installer_runs())
    bed.installer(ecd=1)
    untouched.take()
    events = hold(bed, STATUS_EVENT, seconds=60)
    assert bed.run(url1, url2) == SUCCESS
    assert len(bed.installer_runs()) == runs_before + 1
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert bed.status_record() == {"ecd": 1}
    assert events[STATUS_EVENT].was_set()
    assert bed.folder.path("build", "vexasetup.exe").read_bytes() == bed.double
    untouched.check()


# --- the machine around a run: a small drive, the built-in product key, the
# --- last shutdown time (their fixtures are in tests/faults/conftest.py) --------

DRIVE_BYTES = 32 * 1024 * 1024                   # the drive too small for the build
DEFAULT_KEY = "HKLM\\SOFTWARE\\Corvane Technologies\\Norvale"   # the built-in names' key
MARKS = ("CType", "AdminConsoleVersion")
SHUTDOWN_KEY = "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Windows"
REG64 = "C:\\windows\\system32\\reg.exe"


def reg64(*args):
    return subprocess.run(["wine", REG64, *args], env=wine_env(), stdin=subprocess.DEVNULL,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                          timeout=60).returncode
