"""The run report, vexareport.exe, on what real runs of vexabldn.exe left in
a program folder: a successful install told in full, logs cut by rotation,
a run killed before its last line, a log of an older version lacking lines,
every run or the one of a given time, no log at all, no file changed and no
password shown. Each test checks the exit codes of both programs; every
report is checked against the schema, for secrets and for changed files
(run_report.py)."""

import re
import shutil
import socket
import time

import pytest

from harness import ProgramFolder, to_windows_path
from install_bed import (FAILURE, GUARD_EVENT, SETUP_NAME, STATUS_EVENT, SUCCESS, hold, wait_for)
from net_bed import PROXY_ONLY_HOST, PROXY_PASSWORD, PROXY_USER
from run_report import (CODES_FILE, EXIT_NO_RUN, EXIT_PRINTED, EXIT_USAGE, PHASES, Killed,
                        Succeeded, code_value, fingerprint, last_run, outcome_line,
                        plant_uninstall_secrets, report_json, run_report)


def run_job(bed, url1=None, url2=None, outcome=SUCCESS):
    """Runs the protection product job (by default on a published build)
    with the agent's status event there; returns the URLs."""
    url1 = url1 or bed.publish("b1")
    url2 = url2 or bed.server.url("b2")
    events = hold(bed, STATUS_EVENT, seconds=60)
    assert bed.run(url1, url2) == outcome
    assert events[STATUS_EVENT].was_set()
    return url1, url2


def closed_port_url(path):
    with socket.socket() as sock:
        sock.bind(("127.0.0.1", 0))
        port = sock.getsockname()[1]
    return f"http://127.0.0.1:{port}/{path}"


def logged_value(bed, prefix):
    """The text in "prefix(...)" of the run's log line that starts with prefix."""
    line = next(line for line in bed.messages() if line.startswith(prefix))
    return line[len(prefix):line.rindex(")")]


def other_folder(request, path):
    return ProgramFolder(path, request.config.getoption("--bin-dir"),
                         request.config.getoption("--test-tools-dir"))


# --- a successful install ---------------------------------------------------------

def test_report_of_a_successful_install(bed):
    bed.installer(ecd=1)
    url1, url2 = run_job(bed)

    code, text = run_report(bed.folder)

    assert code == EXIT_PRINTED, text
    assert outcome_line(text).startswith("Outcome: success"), text[:600]
    lower = text.lower()
    assert "timeline" in lower
    timeline = lower[lower.index("timeline"):]
    positions = [timeline.find(phase) for phase in PHASES]
    assert -1 not in positions and positions == sorted(positions), positions
    assert re.search(r"exit code\D{0,4}1\b", text, re.IGNORECASE), "the program's exit code 1"

    run = last_run(bed.folder)
    Succeeded(568).check(text, run)
    assert [phase["name"] for phase in run["phases"]] == PHASES
    assert run["job"]["switch"] == "" and run["job"]["urls"] == [url1, url2]
    installer = run["installer"]
    arguments = logged_value(bed, "Command Line (")
    assert SETUP_NAME in installer["command_line"] and arguments in installer["command_line"]
    assert installer["command_line"] in text, "the setup's command line"
    assert code_value(installer["result"]) == 1
    assert run["log"]["files"] == ["vexabldn.log"] and not run["missing"]
    assert {"ini", "event", "install_action"} <= {report["kind"] for report in run["reports"]}
    assert run["actions"], "the post-install actions: the agent restarted"
    assert run["manifest"]["names"] == [SETUP_NAME]
    passed = {check["kind"] for check in run["checks"] if check["passed"]}
    assert "signature" in passed and passed & {"md5", "consistency"}, run["checks"]
    assert not [check for check in run["checks"] if not check["passed"]], run["checks"]
    assert any(download["file"] == SETUP_NAME and download["fetched"]
               for download in run["downloads"])


# --- broken logs -------------------------------------------------------------------

def test_log_rotated_during_the_run_then_its_backup_removed(bed):
    """The log rotates three times and more during the run: its start is
    lost, what is left is told; then without the backup, a log that begins
    in the middle of the run."""
    bed.folder.enable_log(size=20000)
    bed.installer(ecd=1)
    run_job(bed)
    backup = bed.folder.path("EventLog", "vexabldn.bak")
    assert backup.exists()
    assert "Starting VEXABLDN" not in bed.folder.log_text("vexabldn.bak") + bed.folder.log_text()

    for files in (["vexabldn.bak", "vexabldn.log"], ["vexabldn.log"]):
        if files == ["vexabldn.log"]:
            backup.unlink()
        code, text = run_report(bed.folder)
        assert code == EXIT_PRINTED, text
        run = last_run(bed.folder)
        assert run["log"]["files"] == files
        assert (run["started"], run["complete"]) == (None, False)
        assert any(re.search(r"start|begin|rotat", note.lower()) for note in run["missing"]), \
            run["missing"]
        # Its end is in the log: the program's exit and the result files tell the outcome.
        assert (run["outcome"], run["exit_code"]) == ("success", 1)
        assert code_value(run["error_code"]) == 568


def test_run_killed_while_the_installer_runs(bed):
    url1 = bed.publish("b1")
    bed.installer(ecd=1, sleep=5000)
    process = bed.start(url1, bed.server.url("b2"))
    bed.background.append(process)
    wait_for(lambda: bed.installer_runs(), "the installer never started")
    process.kill()
    process.wait(timeout=60)
    wait_for(lambda: bed.folder.probe("exists", GUARD_EVENT) == 1,
             "Wine kept the killed run's handles", timeout=30)
    wait_for(lambda: bed.status_record() is not None, "the installer did not finish")
    assert not bed.folder.path("vexabldn.ini").exists(), "nothing reported by the killed run"

    code, text = run_report(bed.folder, still=False)

    assert code == EXIT_PRINTED, text
    run = last_run(bed.folder, still=False)
    Killed().check(text, run)
    assert run["started"] is not None and run["ended"] is not None
    assert SETUP_NAME in run["installer"]["command_line"], "told as far as the log goes"


# One entry of the log: the prefix at the start of a line up to the next one.
ENTRY = re.compile(r"^\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}:[0-9A-F]{8} ", re.MULTILINE)
# Lines an older version did not write: the signature policy and gate, and
# the entry point's last line.
NOT_WRITTEN_BEFORE = re.compile(r"\[(signature_policy|signature_gate)\.cpp |"
                                r"\] CorvaneInstaller successful\. \[jobs\.cpp ")


def test_log_of_an_older_version_lacking_lines(bed, request, tmp_path):
    """A real log without the lines an older version did not write, alone in
    a program folder: the run is told, what is missing is said, and the
    outcome is not guessed from the lines that are there."""
    bed.installer(ecd=1)
    run_job(bed)
    text = bed.folder.log_text()
    starts = [match.start() for match in ENTRY.finditer(text)]
    entries = [text[begin:end] for begin, end in zip(starts, starts[1:] + [len(text)])]
    kept = [entry for entry in entries if not NOT_WRITTEN_BEFORE.search(entry)]
    assert 3 < len(entries) - len(kept) < 10, "the policy, the gate's lines, the last line"
    older = other_folder(request, tmp_path / "older")
    older.path("EventLog", "vexabldn.log").write_bytes("".join(kept).encode("utf-16-le"))

    code, text = run_report(older)

    assert code == EXIT_PRINTED, text
    assert not outcome_line(text).startswith("Outcome: failure"), text[:600]
    run = last_run(older)
    assert (run["complete"], run["exit_code"]) == (False, None)
    assert run["outcome"] == "unknown", "not guessed from the lines that are there"
    assert run["started"] is not None
    missing = " ".join(run["missing"]).lower()
    assert "signature" in missing, run["missing"]
    assert re.search(r"last line|final line|end", missing), run["missing"]


# --- every run, the run of a given time --------------------------------------------

def test_every_run_and_the_run_of_a_given_time(bed):
    bed.installer(ecd=1)
    run_job(bed, closed_port_url("b1"), closed_port_url("b2"), outcome=FAILURE)
    time.sleep(1.1)   # the two runs start in different seconds
    run_job(bed)

    runs = report_json(bed.folder, "--all")
    assert [(run["outcome"], code_value(run["error_code"])) for run in runs] == \
        [("failure", 525), ("success", 568)]
    code, text = run_report(bed.folder, "--all")
    assert code == EXIT_PRINTED, text
    assert (text.count("Outcome: failure"), text.count("Outcome: success")) == (1, 1), text
    assert [run["started"] for run in report_json(bed.folder)] == [runs[1]["started"]]

    for run in runs:
        at = run["started"][:19].replace("T", " ")
        picked = report_json(bed.folder, "--at", at)
        assert [(one["started"], one["outcome"]) for one in picked] == \
            [(run["started"], run["outcome"])]
        code, text = run_report(bed.folder, "--at", at)
        assert code == EXIT_PRINTED, text
        assert outcome_line(text).startswith(f"Outcome: {run['outcome']}"), text[:600]

    first = runs[0]["started"][:19].replace("T", " ")
    for args, expected in [
            (["--at", "2001-02-03 04:05:06"], EXIT_NO_RUN),     # no run started then
            (["--at", "yesterday"], EXIT_USAGE),
            (["--at", first[:10]], EXIT_USAGE),                 # a day without the time
            (["--at"], EXIT_USAGE),
            (["--all", "--at", first], EXIT_USAGE),
            (["--folder"], EXIT_USAGE),
            (["--everything"], EXIT_USAGE)]:
        code, text = run_report(bed.folder, *args)
        assert code == expected and text.strip(), (args, code, text)


def test_codes_are_the_table_of_codes(program_folder):
    code, text = run_report(program_folder, "--codes")
    assert code == EXIT_PRINTED, text
    for name in ("BUILD_DOWNLOAD_FAILED", "DRIVER_ALREADY_RUNNING", "TAKEACTION_INSTALLED"):
        assert name in text, name
    if CODES_FILE.exists():
        assert text.replace("\r\n", "\n").strip() == \
            CODES_FILE.read_text(encoding="utf-8").replace("\r\n", "\n").strip()


# --- no log -------------------------------------------------------------------------

START_LINE = ("13-12 10:00:00.000:00000010 vexabldn.exe  [INFO] Starting VEXABLDN on (13-12-2026)"
              "\r\n [main.cpp wWinMain:25]\r\n")

def no_log_folder(folder, elsewhere):
    shutil.rmtree(folder.path("EventLog"))
    return []


def empty_log(folder, elsewhere):
    folder.path("EventLog", "vexabldn.log").write_bytes(b"")
    return []


def log_in_the_program_folder_only(folder, elsewhere):
    folder.path("EventLog", "vexabldn.log").write_bytes(START_LINE.encode("utf-16-le"))
    return ["--folder", to_windows_path(elsewhere)]


NO_LOG = {
    # name: arrange(program folder, another folder) -> the report's arguments
    "no-log-folder": no_log_folder,
    "no-log-file": lambda folder, elsewhere: [],
    "empty-log": empty_log,
    "folder-named-has-none": log_in_the_program_folder_only,
}


@pytest.mark.parametrize("mode", ["text", "json"])
@pytest.mark.parametrize("case", list(NO_LOG))
def test_report_of_a_folder_without_a_log(program_folder, tmp_path, case, mode):
    """No run to tell: exit code 1 and a message; with --json, no line on
    standard output that is not JSON."""
    elsewhere = tmp_path / "elsewhere"
    (elsewhere / "EventLog").mkdir(parents=True)
    args = NO_LOG[case](program_folder, elsewhere)

    if mode == "text":
        code, text = run_report(program_folder, *args)
        assert code == EXIT_NO_RUN and text.strip(), (code, text)
        if case == "folder-named-has-none":
            assert run_report(program_folder)[0] == EXIT_PRINTED, "the program folder's log is read"
    else:
        assert report_json(program_folder, *args, expect=EXIT_NO_RUN) == []


# --- the report only reads -------------------------------------------------------------

def test_the_report_changes_no_file(bed):
    """Every form of the command leaves each file and folder of the program
    folder as it was, the log and its backup included."""
    bed.folder.enable_log(size=60000)        # the log rotates once: a backup too
    bed.installer(ecd=1)
    run_job(bed)
    assert bed.folder.path("EventLog", "vexabldn.bak").exists()
    before = fingerprint(bed.folder.root, folder_times=True)
    started = last_run(bed.folder)["started"]
    assert started is not None
    for args, expected in [([], EXIT_PRINTED), (["--json"], EXIT_PRINTED),
                           (["--all"], EXIT_PRINTED), (["--all", "--json"], EXIT_PRINTED),
                           (["--codes"], EXIT_PRINTED),
                           (["--folder", bed.folder.win], EXIT_PRINTED),
                           (["--at", started[:19].replace("T", " ")], EXIT_PRINTED),
                           (["--at", "2001-02-03 04:05:06"], EXIT_NO_RUN),
                           (["--at", "yesterday"], EXIT_USAGE)]:
        assert run_report(bed.folder, *args)[0] == expected, args
    assert fingerprint(bed.folder.root, folder_times=True) == before


# --- no secret shown ---------------------------------------------------------------------

URL_USER, URL_PASSWORD = "alice", "Url-pw-3b9d61"


def test_no_password_in_the_report(bed, auth_proxy):
    """The first URL carries a user name and password, the build comes
    through a proxy with an account, and the old agent's uninstall
    password details are kept in the agent's state: none of them is shown."""
    plant_uninstall_secrets(bed.folder)
    bed.folder.run("agentcfg.exe", "proxy", "--enabled", "1", "--server", "127.0.0.1", "--port",
                   auth_proxy.port, "--user", PROXY_USER, "--password-stdin",
                   input=PROXY_PASSWORD.encode() + b"\n", check=True)
    bed.installer(ecd=1)
    bed.publish("b1")
    plain = closed_port_url("b1")
    url1 = plain.replace("http://", f"http://{URL_USER}:{URL_PASSWORD}@")
    url2 = bed.server.url("b1", host=PROXY_ONLY_HOST)   # only through the proxy

    run_job(bed, url1, url2)

    assert auth_proxy.requests, "the build came through the proxy"
    assert URL_PASSWORD in bed.folder.log_text(), "the log holds it: the report must not"
    secrets = (URL_PASSWORD,)
    for args in ([], ["--all"]):
        code, text = run_report(bed.folder, *args, secrets=secrets)
        assert code == EXIT_PRINTED, text
    run = last_run(bed.folder, secrets=secrets)
    Succeeded(568).check(run_report(bed.folder, secrets=secrets)[1], run)
    assert run["job"]["urls"][1] == url2
    assert plain.split("//", 1)[1] in run["job"]["urls"][0], "the URL is shown without its account"
    assert URL_USER not in run["job"]["urls"][0]
    assert any(download["proxy"] and download["fetched"] for download in run["downloads"])
