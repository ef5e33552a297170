"""The bed of the client-agent upgrade (-caupg) and migration (-camgt): the
install bed plus the upgrade manifest and packages on the scripted loopback
server, the setup double as the new agent's setup, the vexasrvc.exe double
as the old agent's service program, the updater helper stand-in on its pipe
and a service "Client Agent 10.13" of the stand-in for the old agent's
service. The tenant configuration "clagnt.dat" is sealed and opened with
the system's openssl (Blowfish, ECB, the suite's key).

Its fixture is named "bed" like the install bed's: a test module of the
upgrade takes it with "from upgrade_bed import bed", which stands in for the
install bed in that module."""

import base64
import hashlib
import json
import subprocess
import time

import pytest

from harness import checked, to_windows_path, wine_env
from install_bed import InstallBed, ini_text, records


UP_EVENT = "Global\\CV_Up_Upgrd_Status"
PROGRESS_DONE = "Global\\ProgressBarEvent"
PROGRESS_FAILED = "Global\\ProgressBarFailEvent"
PRODUCT_PACKAGE = "CVNTDESK.EXE"
SETUP = "vexaagent.exe"
AGENT_SERVICE = "Client Agent 10.13"
SC = "C:\\windows\\system32\\sc.exe"
TENANT_KEY = "Zk3qP0vLw8RtY2nB4sHd1A=="
SERVICE_DEMAND_START, SERVICE_DISABLED, SERVICE_AUTO_START = 3, 4, 2


# --- the tenant configuration --------------------------------------------------

def _openssl(data, decrypt):
    key = base64.b64decode(TENANT_KEY).hex()
    command = ["openssl", "enc", "-bf-ecb", "-K", key, "-a", "-A",
               "-provider", "legacy", "-provider", "default"]
    result = subprocess.run(command + (["-d"] if decrypt else []), input=data,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    return result.stdout


def seal_tenant(path, settings):
    """Writes settings as the agent stores "clagnt.dat"."""
    path.write_bytes(_openssl(json.dumps(settings, separators=(",", ":")).encode(), False))


def open_tenant(path):
    return json.loads(_openssl(path.read_bytes(), True))


INSTALLED_TENANT = {"tenantId": "T-7731", "groupId": "G-2209", "locale": "de",
                    "detectOtherAV": 1, "operatorNote": "kept as it is"}


# --- the upgrade on the server and the bed ---------------------------------------

def upgrade_manifest(packages):
    """vexadef.ini of a client-agent upgrade: one section per package."""
    text = ""
    for section, name, data in packages:
        text += (f"[{section}]\r\nfilename={name}\r\nfilelength={len(data)}\r\n"
                 f"checksum={hashlib.md5(data).hexdigest()}\r\n")
    return text.encode()


class UpgradeBed:
    """The install bed plus what an agent upgrade meets on the computer."""

    def __init__(self, bed):
        self.bed = bed
        self.folder = bed.folder
        self.download_folder = bed.folder.path("AgentTemp")   # the stand-in's default
        self.helper = None
        self.service = False

    def close(self):
        if self.helper is not None and self.helper.poll() is None:
            self.helper.kill()
            self.helper.wait(timeout=60)
        if self.service:
            self._sc("delete", AGENT_SERVICE)

    def publish(self, path="up", setup=None, product=("CVNTDESK.EXE", b"product package" * 64)):
        """vexadef.ini with the agent setup (the test double) and the product
        package; returns the URL and the packages."""
        setup = self.bed.double if setup is None else setup
        packages = [("CLAGNT32", SETUP, setup), ("CVAV32", *product)]
        server = self.bed.server
        server.add_file(f"{path}/vexadef.ini", upgrade_manifest(packages))
        for _, name, data in packages:
            server.add_file(f"{path}/{name}", data)
        return server.url(path), packages

    def agreed_automatic_restart(self, profile):
        """An upgrade with automatic restart that the user agreed to (upgrade
        type 2, auto-upgrade 2), with the product's all-users profile folder
        (created empty) as its product download folder."""
        profile.mkdir()
        for section, key, value in (("FOLDERS", "allusersprofile", to_windows_path(profile)),
                                    ("DATA_FOR_UPGRADE", "upgradetype", "2"),
                                    ("DATA_FOR_UPGRADE", "autoupgrade", "2")):
            self.folder.run("agentcfg.exe", "set", "agent", section, key, value, check=True)

    def installed_tenant(self, settings=INSTALLED_TENANT):
        seal_tenant(self.folder.path("clagnt.dat"), settings)

    # The old agent's service and the updater helper that lets it be changed.
    def _sc(self, *args):
        return checked(subprocess.run(["wine", SC, *args], env=wine_env(),
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                      stderr=subprocess.DEVNULL, timeout=60), "sc.exe")

    def automatic_restart(self, product_folder=True):
        """Makes the upgrade one that restarts the computer by itself (upgrade
        type 2, auto-upgrade 1). The product package then goes to the
        product's download folder: one of the test's own, or none named when
        product_folder is false. Returns that folder or None."""
        for key, value in (("upgradetype", "2"), ("autoupgrade", "1")):
            self.folder.run("agentcfg.exe", "set", "agent", "DATA_FOR_UPGRADE", key, value,
                            check=True)
        if not product_folder:
            return None
        folder = self.bed.product_folder.parent / "product-download"
        folder.mkdir()
        self.folder.run("agentcfg.exe", "set", "agent", "FOLDERS", "allusersprofile",
                        to_windows_path(folder) + "\\", check=True)
        return folder

    def agent_service(self):
        stub = to_windows_path(self.folder.path("vexasvcstub.exe"))
        result = self._sc("create", AGENT_SERVICE, "binpath=", f'"{stub}"', "start=", "demand")
        assert result.returncode == 0, result.stdout
        self.service = True

    def start_helper(self, requests, *options):
        """Starts the helper stand-in acting on the agent's service; options:
        more of its options (docs/uphelper.md)."""
        self.folder.path("vexauphelper.ini").unlink(missing_ok=True)
        self.helper = subprocess.Popen(
            ["wine", str(self.folder.path("vexauphelper.exe")), "--act", "--requests",
             str(requests), *options], cwd=self.folder.root, env=wine_env(),
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while self.helper_record().get("HELPER", {}).get("ready") != "1":
            assert time.time() < deadline and self.helper.poll() is None, "helper not ready"
            time.sleep(0.1)

    def helper_requests(self):
        """The helper's requests in order: (operation, start type at the request, reply)."""
        assert self.helper.wait(timeout=120) == 0
        record = self.helper_record()
        found = []
        for number in range(1, int(record["HELPER"]["served"]) + 1):
            request = record[f"REQUEST_{number}"]
            assert request["service"] == AGENT_SERVICE
            found.append((int(request["operation"]), int(request["start_type"]),
                          int(request["reply"])))
        return found

    def helper_record(self):
        sections, current = {}, None
        for line in (ini_text(self.folder.path("vexauphelper.ini")) or "").splitlines():
            line = line.strip()
            if line.startswith("["):
                current = sections.setdefault(line.strip("[]"), {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key] = value
        return sections

    # What the program leaves.
    def result(self):
        text = ini_text(self.folder.path("UPResult.ini")) or ""
        assert "[UPGRD_RESULT_INFO]" in text, text
        return int(text.split("InstallResult=", 1)[1].split()[0])

    def item(self, number):
        out = self.folder.run("agentcfg.exe", "item", "get", str(number)).stdout.decode()
        return out.strip().lower() or None

    def setup_runs(self, count=1):
        """The setup double's starts, once count of them are recorded (it runs
        without being waited for)."""
        path = self.download_folder / f"{SETUP}.record"
        deadline = time.time() + 60
        while len(records(path)) < count and time.time() < deadline:
            time.sleep(0.2)
        return records(path)

    def agent_runs(self):
        return [run["commandline"] for run in self.bed.agent_restarts()]


@pytest.fixture
def bed(program_folder, file_server, tmp_path):
    bed = InstallBed(program_folder, file_server, tmp_path)
    upgrade = UpgradeBed(bed)
    yield upgrade
    for process in bed.background:
        if process.poll() is None:
            process.kill()
            process.wait(timeout=60)
    upgrade.close()
    bed.close()


# --- readings ---------------------------------------------------------------------

def stored_flag(value):
    return value.to_bytes(4, "little").hex()


def in_order_by_start(messages, expected):
    """Lines that start with the expected texts appear in this order."""
    position = 0
    for text in expected:
        found = [i for i in range(position, len(messages)) if messages[i].startswith(text)]
        assert found, f"{text!r} missing after line {position}: {messages}"
        position = found[0] + 1


def publish_with_product_package(bed, product_data, served=None):
    """The upgrade manifest with the product package "CVNTDESK.EXE" named for
    the agent (CVAV32) and for the product job on a 64-bit system (CVAV64);
    served replaces the package's bytes on the server."""
    packages = [("CLAGNT32", SETUP, bed.bed.double), ("CVAV32", PRODUCT_PACKAGE, product_data)]
    text = upgrade_manifest(packages + [("CVAV64", PRODUCT_PACKAGE, product_data)])
    server = bed.bed.server
    server.add_file("up/vexadef.ini", text)
    server.add_file(f"up/{SETUP}", bed.bed.double)
    server.add_file(f"up/{PRODUCT_PACKAGE}", product_data if served is None else served)
    return server.url("up"), text
