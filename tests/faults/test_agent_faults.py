"""Fault matrix, the client-agent jobs: the real vexabldn.exe upgrading the
client agent (-caupg) with a damaged tenant configuration, an updater helper
whose pipe stays busy or that never answers, no user to ask for consent; and
the protection product job (and the service pack) with improper proxy data.
Each row checks the exit, the result file and event, the old agent's
service, the files of others, and that a rerun completes once the fault is
gone."""

import base64
import json
import re
import shutil
import subprocess
from datetime import datetime

import pytest

from fault_bed import (AGENT_NOTE, PROGRAM_OWNS, TENANT_FILE, AgentJobUntouched, Untouched,
                       ini_values, rerun_completes)
from harness import reg_query, wine_env
from install_bed import FAILURE, STATUS_EVENT, SUCCESS, actions, hold, in_order, records, wait_for
from net_bed import PROXY_ONLY_HOST
from report_causes import check_report_cause
from service_pack_bed import SP_EVENT, SP_NAME, publish_sp, sp_result, sp_starts
from upgrade_bed import (AGENT_SERVICE, INSTALLED_TENANT, SERVICE_AUTO_START, SERVICE_DEMAND_START,
                         SERVICE_DISABLED, TENANT_KEY, UP_EVENT, open_tenant, stored_flag)
from upgrade_bed import bed  # noqa: F401 (the upgrade bed in place of the install bed)

SERVICE_KEY = f"HKLM\\System\\CurrentControlSet\\Services\\{AGENT_SERVICE}"
TENANT_PREPARE_FAILED = 573
IMPROPER_PROXY = 526


def service_start_type():
    return int(reg_query(SERVICE_KEY, "Start"), 16)


def upgrade(bed, url, untouched, outcome, helper_requests=2):
    """Runs the upgrade with the helper stand-in serving its requests; checks
    the exit, the reported result and event and others' files."""
    bed.start_helper(requests=helper_requests)
    events = hold(bed.bed, UP_EVENT, seconds=120)
    assert bed.bed.run(url, url, "-caupg") == outcome
    assert events[UP_EVENT].was_set()
    untouched.check()


def rerun_upgrade_completes(bed, url, untouched):
    """The fault gone, the upgrade completes: the old agent stopped and its
    service disabled with the helper's leave, the new setup started, 0."""
    untouched.take()
    setups = len(bed.setup_runs(count=0))
    upgrade(bed, url, untouched, SUCCESS)
    assert bed.result() == 0
    assert [operation for operation, _, _ in bed.helper_requests()] == [3, 4]
    assert service_start_type() == SERVICE_DISABLED
    assert len(bed.setup_runs(count=setups + 1)) == setups + 1
    assert bed.agent_runs()[-1] == " -stop"
    assert open_tenant(bed.folder.path("clagnt.dat"))["detectOtherAV"] == 0


# --- the tenant configuration "clagnt.dat" --------------------------------------

def _seal_with(key, text):
    command = ["openssl", "enc", "-bf-ecb", "-K", key.hex(), "-a", "-A",
               "-provider", "legacy", "-provider", "default"]
    result = subprocess.run(command, input=text, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, timeout=60)
    assert result.returncode == 0, result.stderr.decode(errors="replace")
    return result.stdout


def sealed(text):
    return _seal_with(base64.b64decode(TENANT_KEY), text)


def sealed_json(settings):
    return sealed(json.dumps(settings, separators=(",", ":")).encode())


GOOD = dict(INSTALLED_TENANT)

# Forms of the installed "clagnt.dat" the upgrade cannot prepare from. Those
# that are no JSON object are left byte for byte; a JSON object that is no
# tenant record gets "detectOtherAV" 0 (the upgrade switches it off in the
# installed file before it prepares the copy) and keeps every other byte.
TENANT_FORMS = {
    "not-base64": (lambda: b"this is no Base64 text at all!\r\n", False),
    "base64-of-plain-json": (lambda: base64.b64encode(json.dumps(GOOD).encode()), False),
    "wrong-key": (lambda: _seal_with(b"another key 16by", json.dumps(GOOD).encode()), False),
    "sealed-no-json": (lambda: sealed(b"tenantId=T-7731; groupId=G-2209"), False),
    "sealed-empty-text": (lambda: sealed(b""), False),
    "json-array": (lambda: sealed_json([GOOD]), False),
    "json-string": (lambda: sealed(b'"T-7731"'), False),
    "no-tenant-id": (lambda: sealed_json({"groupId": "G-2209", "detectOtherAV": 1}), True),
    "empty-object": (lambda: sealed(b"{}"), True),
    "tenant-id-a-number": (lambda: sealed_json({**GOOD, "tenantId": 7731}), True),
    "port-as-text": (lambda: sealed_json({**GOOD, "proxyPort": "3128"}), True),
    "port-too-large": (lambda: sealed_json({**GOOD, "proxyPort": 70000}), True),
    "proxy-flag-text": (lambda: sealed_json({**GOOD, "isProxySet": "yes"}), True),
    "tenant-id-of-1000": (lambda: sealed_json({**GOOD, "tenantId": "T" * 1000}), True),
    "server-of-300": (lambda: sealed_json({**GOOD, "proxyServer": "p" * 300}), True),
    "longer-than-read": (lambda: sealed_json({**GOOD, "operatorNote": "n" * 1700}), False),
    "zero-bytes": (lambda: b"", False),
    "cut-in-half": (lambda: sealed_json(GOOD)[:len(sealed_json(GOOD)) // 2], False),
    "cut-at-a-block": (lambda: base64.b64encode(base64.b64decode(sealed_json(GOOD))[:-8]),
                       False),
}


def _object_of(data):
    """The JSON object a sealed file holds."""
    key = base64.b64decode(TENANT_KEY).hex()
    result = subprocess.run(["openssl", "enc", "-d", "-bf-ecb", "-K", key, "-a", "-A",
                             "-provider", "legacy", "-provider", "default"], input=data,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    assert result.returncode == 0
    return json.loads(result.stdout)


@pytest.mark.parametrize("form", list(TENANT_FORMS))
def test_installed_tenant_configuration_it_cannot_prepare_from(bed, form):
    """The installed "clagnt.dat" cannot be read as a tenant record: 573
    before the old agent is touched; the file left as it was (but for
    "detectOtherAV" in a JSON object); once the agent's file is good
    again, a rerun completes."""
    make, is_object = TENANT_FORMS[form]
    data = make()
    url, _ = bed.publish()
    installed = bed.folder.path("clagnt.dat")
    installed.write_bytes(data)
    written = installed.stat().st_mtime_ns
    bed.agent_service()
    untouched = AgentJobUntouched(bed.bed)

    upgrade(bed, url, untouched, FAILURE)

    assert bed.result() == TENANT_PREPARE_FAILED
    if is_object:
        expected = {**_object_of(data), "detectOtherAV": 0}
        assert _object_of(installed.read_bytes()) == expected
    else:
        assert installed.read_bytes() == data
        assert installed.stat().st_mtime_ns == written
    # The old agent was never stopped or disabled; its service is enabled
    # again as after every failed upgrade.
    assert bed.agent_runs() == []
    assert bed.setup_runs(count=0) == []
    assert bed.helper_requests() == [(3, SERVICE_DEMAND_START, 1), (4, SERVICE_AUTO_START, 1)]
    assert bed.item(54) == stored_flag(1)
    in_order(bed.bed.messages(), ["PrepareCAPackgerConfig failed",
                                  "DownloadAndInstallCA failed for new client agent with "
                                  "error : (573).", "InstallVEXASP returns(0)"])
    assert "minorupgrade" not in bed.bed.advanced_settings()
    check_report_cause(bed, "tenant_configuration_it_cannot_prepare_from")

    bed.installed_tenant()
    rerun_upgrade_completes(bed, url, untouched)
    tenant = open_tenant(installed)
    assert (tenant["tenantId"], tenant["operatorNote"]) == ("T-7731", "kept as it is")


# Installed files the agent writes that the upgrade takes as they are: null
# in a known key, a language tag with a region, and values of keys the
# program never writes back that a byte or its field could not hold.
READABLE_FORMS = {
    "nulls": {**GOOD, "password": None, "groupName": None, "proxyServer": None,
              "proxyPort": None, "isProxySet": None, "validityPeriod": None},
    "locale-with-region": {**GOOD, "locale": "es-419"},
    "ptp-status-over-a-byte": {**GOOD, "ptpSts": 300},
    "cdn-url-of-1100": {**GOOD, "cdnURL": "https://cdn.example/" + "c" * 1080},
}


@pytest.mark.parametrize("form", list(READABLE_FORMS))
def test_installed_tenant_configuration_the_agent_may_write_is_prepared(bed, form):
    """Each of these ended every upgrade of its tenant with 573: the upgrade
    completes, the prepared copy carries the installed settings, and the keys
    the program never writes keep their values in the installed file."""
    settings = READABLE_FORMS[form]
    url, _ = bed.publish()
    bed.installed_tenant(settings)
    bed.agent_service()
    untouched = AgentJobUntouched(bed.bed)

    rerun_upgrade_completes(bed, url, untouched)

    installed = open_tenant(bed.folder.path("clagnt.dat"))
    prepared = open_tenant(bed.download_folder / "clagnt.dat")
    for key in ("ptpSts", "cdnURL", "operatorNote", "validityPeriod", "password"):
        if key in settings:
            assert installed[key] == settings[key], key
    assert (installed["tenantId"], installed["locale"]) == ("T-7731", settings["locale"])
    assert prepared["locale"] == settings["locale"]
    assert "PrepareCAPackgerConfig failed" not in bed.bed.messages()
    check_report_cause(bed, "tenant_configuration_the_agent_may_write")


# --- the updater helper's pipe busy past the wait limit, or silent ----------------

LOG_TIME = re.compile(r"^(\d\d)-(\d\d) (\d\d):(\d\d):(\d\d)\.(\d{3}):")
GRANT_REFUSED = "SS_CU_SetServiceSecurityW CU_SERVICE_ACCESS_GRANT_CHANGE_CONFIG Failed.."


def start_stand_in(bed, name, *options):
    """Starts the helper stand-in (a copy of it named name) on the helper's
    pipe; returns once its pipe is there (it may have served its requests
    and ended by then). Its record is name + ".ini"."""
    record = bed.folder.path(f"{name}.ini")
    record.unlink(missing_ok=True)
    process = subprocess.Popen(["wine", str(bed.folder.path(f"{name}.exe")), *options],
                               cwd=bed.folder.root, env=wine_env(), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    bed.bed.background.append(process)
    ready = lambda: ini_values(record).get(("HELPER", "ready")) == "1"  # noqa: E731
    wait_for(lambda: ready() or process.poll() is not None, f"{name} not ready", timeout=60)
    assert ready(), f"{name} ended with {process.poll()} before its pipe was there"
    return process


def seconds_between(lines, first, last):
    """Seconds from the log line that contains first to the next that
    contains last (the day's time of each)."""
    def when(line):
        day, month, hour, minute, second, milli = map(int, LOG_TIME.match(line).groups())
        return datetime(2000, month, day, hour, minute, second, milli * 1000)
    start = next(i for i, line in enumerate(lines) if first in line)
    end = next(i for i in range(start, len(lines)) if last in lines[i])
    return (when(lines[end]) - when(lines[start])).total_seconds()


def test_helper_pipe_busy_past_the_wait_limit(bed):
    """The helper's only pipe instance stays taken: the request for the right
    to change the agent's service gives up after the 20 s wait and the
    service is disabled all the same; the request that takes the right back
    finds a helper again. The upgrade completes (1, 0); a rerun with the
    helper free completes too."""
    url, _ = bed.publish()
    bed.installed_tenant()
    bed.agent_service()
    shutil.copy(bed.folder.path("vexauphelper.exe"), bed.folder.path("vexauphelper-late.exe"))
    busy = start_stand_in(bed, "vexauphelper", "--busy-ms", "600000")
    untouched = AgentJobUntouched(bed.bed)
    events = hold(bed.bed, UP_EVENT, seconds=300)

    process = bed.bed.start(url, url, "-caupg")
    bed.bed.background.append(process)
    wait_for(lambda: GRANT_REFUSED in bed.bed.messages(), "the grant never gave up",
             timeout=180)
    late = start_stand_in(bed, "vexauphelper-late", "--act", "--requests", "1")

    assert process.wait(timeout=180) == SUCCESS
    assert late.wait(timeout=60) == 0
    record = ini_values(bed.folder.path("vexauphelper-late.ini"))
    assert record[("HELPER", "served")] == "1"
    assert (record[("REQUEST_1", "operation")], record[("REQUEST_1", "start_type")],
            record[("REQUEST_1", "reply")]) == ("4", str(SERVICE_DISABLED), "1")
    assert ini_values(bed.folder.path("vexauphelper.ini")).get(("HELPER", "served")) is None
    went_on_without_the_grant(bed, events, untouched, "WaitNamedPipe Failed 121")
    check_report_cause(bed, "helper_pipe_busy_past_the_wait_limit")

    busy.kill()
    busy.wait(timeout=60)
    rerun_upgrade_completes(bed, url, untouched)


def went_on_without_the_grant(bed, events, untouched, gave_up):
    """The upgrade after a grant request that gave up (its log line gave_up)
    once the 20 s had passed: the service disabled all the same, the old
    agent stopped, the new setup started, 0 reported, the files of others as
    they were."""
    lines = bed.bed.folder.log_lines()
    assert gave_up in bed.bed.messages("SendHelperPipeRequest")
    assert seconds_between(lines, "Client Agent Service Name is", GRANT_REFUSED) >= 19.9
    assert service_start_type() == SERVICE_DISABLED
    assert bed.result() == 0
    assert events[UP_EVENT].was_set()
    assert bed.agent_runs() == [" -stop"]
    assert len(bed.setup_runs()) == 1
    untouched.check()


def test_helper_that_never_answers_the_grant(bed):
    """The helper takes the request for the right to change the agent's
    service and never answers it: the request gives up after 20 s (not
    waiting for ever with the guard held) and the service is disabled all
    the same; the request that takes the right back is answered. The upgrade
    completes (1, 0); a rerun with a helper that answers completes too."""
    url, _ = bed.publish()
    bed.installed_tenant()
    bed.agent_service()
    untouched = AgentJobUntouched(bed.bed)
    bed.start_helper(2, "--silent", "1")
    events = hold(bed.bed, UP_EVENT, seconds=300)

    assert bed.bed.run(url, url, "-caupg", timeout=180) == SUCCESS
    assert bed.helper.wait(timeout=60) == 0
    record = bed.helper_record()
    assert (record["REQUEST_1"]["operation"], record["REQUEST_1"]["complete"]) == ("3", "1")
    assert "reply" not in record["REQUEST_1"]
    assert (record["REQUEST_2"]["operation"], record["REQUEST_2"]["start_type"],
            record["REQUEST_2"]["reply"]) == ("4", str(SERVICE_DISABLED), "1")
    went_on_without_the_grant(bed, events, untouched, "ReadFile timed out after 20000 ms 1460")
    check_report_cause(bed, "helper_that_never_answers_the_grant")

    rerun_upgrade_completes(bed, url, untouched)


# --- no user to ask for consent --------------------------------------------------

def test_no_user_to_ask_for_consent_then_a_rerun_without_automatic_restart(bed):
    """An automatic upgrade with restart needs the user's consent and no one
    is logged on: the job fails with the result file's 0 before the old
    agent is stopped or disabled; its service is enabled as after every
    failed upgrade. Once the agent no longer asks for the automatic restart,
    a rerun completes."""
    url, _ = bed.publish()
    bed.installed_tenant()
    bed.agent_service()
    bed.automatic_restart()
    shutil.copy(bed.folder.path("testdouble.exe"), bed.folder.path("REBOOTUI.EXE"))
    untouched = AgentJobUntouched(bed.bed)

    upgrade(bed, url, untouched, FAILURE)

    assert bed.result() == 0
    assert bed.agent_runs() == []
    assert bed.setup_runs(count=0) == []
    assert records(bed.folder.path("REBOOTUI.EXE.record")) == []
    assert bed.helper_requests() == [(3, SERVICE_DEMAND_START, 1), (4, SERVICE_AUTO_START, 1)]
    assert ini_values(bed.folder.path("config", "agent.ini"))[
        ("DATA_FOR_UPGRADE", "autoupgrade")] == "1", "no consent recorded"
    in_order(bed.bed.messages(), ["Failed to launch the consent prompt.",
                                  "DownloadAndInstallCA failed for new client agent with "
                                  "error : (0).", "InstallVEXASP returns(0)"])
    # Prepared for the new agent as documented: the settings carried over,
    # "detectOtherAV" off.
    tenant = open_tenant(bed.folder.path("clagnt.dat"))
    assert (tenant["tenantId"], tenant["detectOtherAV"]) == ("T-7731", 0)
    check_report_cause(bed, "no_user_to_ask_for_consent")

    bed.folder.run("agentcfg.exe", "set", "agent", "DATA_FOR_UPGRADE", "autoupgrade", "0",
                   check=True)
    rerun_upgrade_completes(bed, url, untouched)
    assert records(bed.folder.path("REBOOTUI.EXE.record")) == []


# --- improper proxy data ---------------------------------------------------------

class ServicePackUntouched(Untouched):
    """As for the product job, but the service pack's result, manifest and
    executable are its own, and its downloaded flag (item 56) starts unset."""

    owns = PROGRAM_OWNS + ["spresult.ini", "capatch.ini", SP_NAME, SP_NAME + ".record"]
    agent_set = set()
    store_set = {("CATEGORY_3", "56")}

    def seed(self, folder):
        folder.path(TENANT_FILE).write_bytes(b"the agent's tenant configuration")
        folder.path("build").mkdir(exist_ok=True)
        folder.path(AGENT_NOTE).write_bytes(b"the agent's own file in the build folder\r\n")


# job, second URL the same as the first, proxy options (enabled, no server)
PROXY_CASES = {
    "product-two-urls": ("product", False, []),
    "product-one-url": ("product", True, []),
    "product-account-without-server": ("product", False, ["--user", "bob", "--password-stdin"]),
    "service-pack-two-urls": ("service-pack", False, []),
}
PROXY_PASSWORD_TEXT = "Pw-improper-4b1d"


def run_with_improper_proxy(bed, job, url1, url2):
    """Runs the job; returns what it reported: the product job's INI and
    record, or the service pack's result."""
    if job == "product":
        events = hold(bed, STATUS_EVENT, seconds=120)
        assert bed.run(url1, url2) == FAILURE
        assert events[STATUS_EVENT].was_set()
        assert actions(bed) == ["Downloading {p} Build.", "Downloading {p} Build failed."]
        assert bed.installer_runs() == []
        return bed.error_ini(), bed.status_record()["ecd"]
    events = hold(bed, SP_EVENT, seconds=120)
    assert bed.run(url1, url2, "-casp") == FAILURE
    assert events[SP_EVENT].was_set()
    assert not bed.folder.path(SP_NAME).exists()
    return sp_result(bed)


@pytest.mark.parametrize("case", list(PROXY_CASES))
def test_improper_proxy_data_then_a_rerun_through_the_proxy(bed, proxy, case):
    """The servers answer only through the proxy, and the agent's proxy
    settings are enabled without a server: the job never uses them and ends
    (the product job 526, the service pack 581); the settings stay as the
    agent keeps them. With the proxy server filled in, a rerun completes."""
    job, one_url, options = PROXY_CASES[case]
    install = bed.bed
    server = install.server
    install.installer(ecd=1)
    if job == "product":
        install.publish("b1")
    else:
        publish_sp(install, "b1", "capatch.ini")
    url1 = server.url("b1", host=PROXY_ONLY_HOST)
    url2 = url1 if one_url else server.url("b2", host=PROXY_ONLY_HOST)
    secret = PROXY_PASSWORD_TEXT.encode() + b"\n" if "--password-stdin" in options else None
    bed.folder.run("agentcfg.exe", "proxy", "--enabled", "1", *options, input=secret, check=True)
    untouched = (Untouched if job == "product" else ServicePackUntouched)(install)

    reported = run_with_improper_proxy(install, job, url1, url2)

    passes = 1 if one_url else 2
    if job == "product":
        assert reported == ({"ERROR": IMPROPER_PROXY}, 525)
        assert install.messages("DownloadCVBuild").count(
            "ReadProxySettings: Imporper poxy data.") == passes
    else:
        assert reported == 581
        assert install.messages("INET_DownloadFile2").count(
            "ReadProxySettings: improper Proxy data.") == passes
    assert proxy.requests == [], "the improper settings were never used"
    assert PROXY_PASSWORD_TEXT not in bed.folder.log_text()
    untouched.check()
    check_report_cause(bed, f"improper_proxy_data_{job}", secrets=(PROXY_PASSWORD_TEXT,))

    bed.folder.run("agentcfg.exe", "proxy", "--server", "127.0.0.1", "--port", proxy.port,
                   check=True)
    if job == "product":
        rerun_completes(install, url1, url2, untouched)
    else:
        untouched.take()
        events = hold(install, SP_EVENT, seconds=120)
        assert install.run(url1, url2, "-casp") == SUCCESS
        assert sp_result(install) == 0
        assert events[SP_EVENT].was_set()
        assert len(sp_starts(install, 1)) == 1
        untouched.check()
    assert proxy.requests, "the rerun went through the proxy"
