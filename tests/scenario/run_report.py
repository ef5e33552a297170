"""The run report, vexareport.exe, as an administrator runs it in a program
folder: the folder's own copy under Wine (its default folder is its own),
its exit code and its UTF-8 text, its JSON lines checked against
docs/run-report.schema.json, and the checks every report must pass
whatever it tells: it never shows a secret and never changes a file of the
folder."""

import fnmatch
import hashlib
import json
import re
from pathlib import Path

import pytest
from jsonschema import Draft202012Validator

from net_bed import PROXY_PASSWORD

REPORT = "vexareport.exe"
SCHEMA_FILE = Path(__file__).resolve().parents[2] / "docs" / "run-report.schema.json"
CODES_FILE = Path(__file__).resolve().parents[2] / "docs" / "codes.md"
EXIT_PRINTED, EXIT_NO_RUN, EXIT_USAGE = 0, 1, 2
PHASES = ["start-up", "download", "checks", "installer", "actions", "report"]

# The older agent's uninstall password details (data store item 2) and the
# uninstall master seed, as plant_uninstall_secrets() leaves them.
UNINSTALL_DETAILS = "Uninst-details-8e41c7 of the old agent"
UNINSTALL_SEED = "5EED0C0FFEE5EED0C0FFEE5EED0C0FFE"
# Never shown by a report, whatever the test: the proxy account's password
# of the beds and the uninstall authorization's pieces.
ALWAYS_SECRET = (PROXY_PASSWORD, UNINSTALL_DETAILS, UNINSTALL_SEED)

_validator = None


def validator():
    global _validator
    if _validator is None:
        schema = json.loads(SCHEMA_FILE.read_text(encoding="utf-8"))
        Draft202012Validator.check_schema(schema)
        _validator = Draft202012Validator(schema)
    return _validator


def plant_uninstall_secrets(folder):
    """The old agent's uninstall password details (item 2) and master seed
    in the folder's agent state, where the program takes them from to build
    the uninstall authorization."""
    details = UNINSTALL_DETAILS.encode("utf-16-le") + b"\0\0"
    folder.run("agentcfg.exe", "item", "set", "2", "--stdin", input=details.hex().encode() + b"\n",
               check=True)
    folder.run("agentcfg.exe", "set", "agent", "UNINSTALL", "masterseed", "--stdin",
               input=UNINSTALL_SEED.encode() + b"\n", check=True)


# Files that helpers of the tests may still write while a report runs: what
# a held event's helper found, the stand-ins' records.
OTHERS_WRITE = ["event-*.txt", "*.record", "vexauphelper*.ini"]


def fingerprint(root, folder_times=False):
    """Every file and folder under root: a file's digest, last write and
    mode, so that a file written back with the same bytes counts too; with
    folder_times a folder's last write as well (a file made and removed
    again shows there; helpers of the tests make files in the folder too)."""
    found = {}
    for path in sorted(Path(root).rglob("*")):
        if any(fnmatch.fnmatchcase(path.name, pattern) for pattern in OTHERS_WRITE):
            continue
        stat = path.stat()
        if path.is_file():
            entry = (hashlib.sha256(path.read_bytes()).hexdigest(), stat.st_mtime_ns, stat.st_mode)
        else:
            entry = ("folder", stat.st_mtime_ns if folder_times else None, stat.st_mode)
        found[path.relative_to(root).as_posix()] = entry
    return found


def assert_no_secret(text, secrets=()):
    for secret in ALWAYS_SECRET + tuple(secrets):
        for form in {secret, secret.lower(), secret.encode("utf-16-le").hex(),
                     secret.encode().hex()}:
            assert form.lower() not in text.lower(), f"the report shows a secret: {secret!r}"


def run_report(folder, *args, secrets=(), still=True, timeout=120):
    """Runs the folder's vexareport.exe with args; returns (exit code, text):
    its standard output (UTF-8) followed by its standard error. Fails the
    test when the output shows a secret (ALWAYS_SECRET and secrets) and, with
    still, when a file of the folder was changed, added or removed (still is
    false only while another program may write in the folder)."""
    before = fingerprint(folder.root) if still else None
    result = folder.run(REPORT, *args, timeout=timeout)
    if still:
        after = fingerprint(folder.root)
        changed = sorted(name for name in set(before) | set(after)
                         if before.get(name) != after.get(name))
        assert not changed, f"{REPORT} {args} changed {changed}"
    try:
        text = result.stdout.decode("utf-8") + result.stderr.decode("utf-8")
    except UnicodeDecodeError as error:
        pytest.fail(f"{REPORT} {args} wrote no UTF-8: {error}")
    assert_no_secret(text, secrets)
    return result.returncode, text


def report_json(folder, *args, secrets=(), still=True, expect=EXIT_PRINTED):
    """Runs the report with --json; checks its exit code (expect) and returns
    its runs, one object per line, each valid against the schema."""
    before = fingerprint(folder.root) if still else None
    result = folder.run(REPORT, "--json", *args)
    if still:
        assert fingerprint(folder.root) == before, f"{REPORT} --json {args} changed a file"
    assert result.returncode == expect, (result.returncode, result.stderr)
    try:
        text = result.stdout.decode("utf-8")
    except UnicodeDecodeError as error:
        pytest.fail(f"{REPORT} --json {args} wrote no UTF-8: {error}")
    assert_no_secret(text + result.stderr.decode("utf-8", errors="replace"), secrets)
    runs, problems = [], []
    for number, line in enumerate(text.splitlines(), 1):
        if not line.strip():
            continue
        try:
            run = json.loads(line)
        except ValueError as error:
            pytest.fail(f"line {number} of {REPORT} --json is no JSON ({error}): {line[:200]}")
        problems += [f"line {number}: {'/'.join(map(str, error.absolute_path))}: {error.message}"
                     for error in validator().iter_errors(run)]
        runs.append(run)
    if problems:
        pytest.fail("the report does not match docs/run-report.schema.json:\n" +
                    "\n".join(problems[:30]))
    return runs


def last_run(folder, *args, secrets=(), still=True):
    """The report's object of the last run (the default run)."""
    runs = report_json(folder, *args, secrets=secrets, still=still)
    assert len(runs) == 1, f"one run expected, {len(runs)} printed"
    return runs[0]


def head_lines(text, count=10):
    return [line.strip() for line in text.splitlines()[:count]]


def outcome_line(text):
    """The text report's "Outcome: ..." line among its first lines, or ""."""
    return next((line for line in head_lines(text) if line.startswith("Outcome:")), "")


def cause_line(text):
    """The text report's "Cause: ..." sentence among its first lines (with
    the lines it may wrap onto, up to a blank line or the next "Name:"
    line), or None."""
    lines = head_lines(text, 20)
    start = next((i for i, line in enumerate(lines) if line.startswith("Cause:")), None)
    if start is None:
        return None
    sentence = [lines[start]]
    for line in lines[start + 1:]:
        if not line or re.match(r"^[A-Z][A-Za-z -]*:( |$)", line):
            break
        sentence.append(line)
    return " ".join(sentence)


def code_value(code):
    return None if code is None else code["value"]


# --- what a report must say about a run -------------------------------------------

def _has_words(text, words):
    text = text.lower()
    for alternatives in words:
        assert any(word in text for word in alternatives.split("|")), \
            f"none of {alternatives!r} in the cause: {text!r}"


def _told_in_order(run):
    """The six phases in their order, none longer than the run."""
    assert [phase["name"] for phase in run["phases"]] == PHASES, run["phases"]
    if run["duration_ms"] is not None:
        assert sum(phase["duration_ms"] for phase in run["phases"]) <= run["duration_ms"], \
            (run["phases"], run["duration_ms"])


def _whole_run(run):
    """A run whose first and last lines are both in the log."""
    assert run["started"] is not None and run["ended"] is not None, (run["started"], run["ended"])
    assert run["started"] <= run["ended"] and run["duration_ms"] is not None
    _told_in_order(run)


class Failed:
    """A failed run: "Outcome: failure" and "Cause: ... (N ...): ..." among
    the text's first lines; the run complete, its exit code 0, its cause and
    error code the job's error code (code; None when the run set none). Each
    entry of words holds lower-case alternatives split by "|", one of which
    the cause must name; detail, when given, the download status (or
    alternatives split by "|") the cause names after the code: "(525 / 102,
    ...)"."""

    def __init__(self, code, *words, detail=None):
        self.code, self.words, self.detail = code, words, detail

    def check(self, text, run):
        assert outcome_line(text).startswith("Outcome: failure"), head_lines(text)
        line = cause_line(text)
        assert line is not None, head_lines(text)
        if self.code is not None:
            # "... (525 / 102, no connection ...): check ...": the code first in the brackets.
            assert re.search(rf"\({self.code}\b", line), line
        if self.detail is not None:
            # A failed download: the driver's code, then the download's own status.
            assert re.search(rf"\({self.code} / ({self.detail})\b", line), line
        _has_words(line, self.words)
        assert (run["outcome"], run["exit_code"], run["complete"]) == ("failure", 0, True), \
            (run["outcome"], run["exit_code"], run["complete"], run["missing"])
        assert run["cause"] is not None, "a failed run without a cause"
        assert code_value(run["cause"]["code"]) == self.code, run["cause"]
        assert code_value(run["error_code"]) == self.code, run["error_code"]
        _has_words(run["cause"]["text"], self.words)
        assert run["cause"]["first_check"].strip(), run["cause"]
        _whole_run(run)


class Succeeded:
    """A run that succeeded with the job's error code code: no cause."""

    def __init__(self, code):
        self.code = code

    def check(self, text, run):
        assert outcome_line(text).startswith("Outcome: success"), head_lines(text)
        assert cause_line(text) is None, head_lines(text)
        assert (run["outcome"], run["exit_code"], run["complete"]) == ("success", 1, True), \
            (run["outcome"], run["exit_code"], run["complete"], run["missing"])
        assert run["cause"] is None, run["cause"]
        assert code_value(run["error_code"]) == self.code, run["error_code"]
        _whole_run(run)


class Killed:
    """A run that ended before its last line (killed): told as far as the log
    goes, never complete, no exit code and no guessed outcome, and a cause
    that says it ended before its last line."""

    words = ("last line|final line|before its end|ended before|did not end|never ended",)

    def check(self, text, run):
        outcome = outcome_line(text)
        assert outcome and not outcome.startswith(("Outcome: success", "Outcome: failure")), \
            head_lines(text)
        assert (run["outcome"], run["exit_code"], run["complete"]) == ("unknown", None, False), \
            (run["outcome"], run["exit_code"], run["complete"])
        assert run["missing"], "what the log does not tell"
        assert run["cause"] is not None, "the report says why the outcome is not known"
        _has_words(run["cause"]["text"], self.words)
        _told_in_order(run)
