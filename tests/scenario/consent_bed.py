"""The upgrade consent in scenario tests: the consent prompt and the progress
window as test doubles, the snooze list, and the latest upgrade time in the
product key of an InstallBed.

How a test drives the prompt
----------------------------
When a client-agent upgrade would restart the machine by itself, the program
starts "<program folder>REBOOTUI.EXE" VEXABLDN=MSG_AUTO_REBOOT_UPGRADE
<latest upgrade time> in the user's session and waits for its exit code:

- 1     consent: the upgrade goes ahead (no progress window from here);
- 880   consent, but the Windows Installer is busy: the upgrade stops;
- other the minutes to snooze, valid only when listed in "snoozetimes" of
        config\\vexaadv.ini (default 60,120,180,240); after a valid snooze the
        prompt is shown again, an unknown value counts as a failure (the third
        ends the asking with "no") and the prompt is shown again at once.

The snooze is cut to the time left before the latest upgrade time; once a
reading of the current time has reached it, asking ends and the upgrade goes
ahead with "<program folder>PROGRESSBAR.EXE" started (not awaited), unless
the Windows Installer service is busy. A consent of an earlier run skips
the prompt and shows the progress window at once.

`PromptDoubles(folder).answer(60, 1)` puts the test double in the program
folder as REBOOTUI.EXE and PROGRESSBAR.EXE and makes the prompt answer its
first start with 60 and its second with 1 (the double's ".exitcodes" list,
docs/testdouble.md); `prompts()` and `progress_starts()` read what was
started, with the exact command lines.

The latest upgrade time is "MaxTimeToUpgrade" (REG_DWORD, seconds since 1970
UTC) in the bed's product key HKLM\\SOFTWARE\\VexaScenario\\<id> (32-bit
view), the key named by the bed's scanchk.dat: `set_upgrade_deadline`,
`remove_upgrade_deadline`, `upgrade_deadline`. Without the value the program
takes the current time + three days at each reading. InstallBed.close()
removes the key with everything in it; the doubles and vexaadv.ini live in
the test's own program folder.

A snooze-then-consent in real time, without waiting minutes: the program
counts the current time to the nearest minute (a remainder of more than 30
seconds rounds up). `deadline_just_ahead(bed)` sets "MaxTimeToUpgrade" to
that rounded time + 2 seconds: the first answer (a valid snooze, e.g. 60) is
cut to the 2 seconds left, and after them the rounded time has not moved, so
the deadline is still ahead and the prompt is shown again; answer 1 then
consents. The rounded time moves on 31 seconds after each full minute, so
the helper first waits (at most `needed` seconds) until the sequence has
`needed` seconds before that happens; the whole run, up to the second
prompt, must fit in them, or the deadline counts as reached and the upgrade
goes ahead without the second prompt (progress window shown).

Under Wine 8 the session list is empty: the real vexabldn.exe finds no
logged-on user, cannot start the prompt ("CreateProcess Failed with return
code %d, Waiting for user logon") and the upgrade stops ("Failed to launch
the consent prompt."). The sequences above need a program that reports its
own session as the active one, as the test tool vexaconsent.exe (the consent
alone, tests/tools/consent_driver.cpp) does.
"""

import time
from pathlib import Path

from install_bed import records, reg, reg_value

DEADLINE_VALUE = "MaxTimeToUpgrade"
PROMPT = "REBOOTUI.EXE"
PROGRESS = "PROGRESSBAR.EXE"
PROMPT_MESSAGE = "VEXABLDN=MSG_AUTO_REBOOT_UPGRADE"
CONSENT = 1
CONSENT_INSTALLER_BUSY = 880
DEFAULT_DELAY = 259200          # three days, without "MaxTimeToUpgrade"


# --- the latest upgrade time ----------------------------------------------

def rounded_minute(seconds):
    """seconds (since 1970 UTC) to the nearest minute as the program counts:
    a remainder of more than 30 seconds rounds up."""
    seconds = int(seconds)
    remainder = seconds % 60
    return seconds - remainder + (60 if remainder > 30 else 0)


def upgrade_time_now():
    """The current time as the program counts it."""
    return rounded_minute(time.time())


def set_upgrade_deadline(bed, seconds):
    """Writes "MaxTimeToUpgrade" = seconds into the bed's product key."""
    assert reg("add", bed.product_key, "/v", DEADLINE_VALUE, "/t", "REG_DWORD",
               "/d", str(int(seconds)), "/f").returncode == 0


def remove_upgrade_deadline(bed):
    """Removes "MaxTimeToUpgrade" (absent already is fine)."""
    reg("delete", bed.product_key, "/v", DEADLINE_VALUE, "/f")


def upgrade_deadline(bed):
    """The stored "MaxTimeToUpgrade", None when absent."""
    text = reg_value(bed.product_key, DEADLINE_VALUE)
    return None if text is None else int(text, 0)


def deadline_just_ahead(bed, needed=25):
    """Sets "MaxTimeToUpgrade" 2 seconds after the current rounded time, at a
    moment when the rounded time stays put for at least needed seconds
    (waits up to needed seconds for it), and returns the deadline. See the
    module's notes: a snooze is then cut to 2 seconds and the prompt asked
    again."""
    assert 0 < needed <= 55
    while True:
        now = time.time()
        # The rounded time moves on once the whole seconds pass minute + 30.
        left = rounded_minute(now) + 31 - now
        if left >= needed:
            break
        time.sleep(left + 0.2)
    deadline = rounded_minute(now) + 2
    set_upgrade_deadline(bed, deadline)
    return deadline


# --- the snooze list --------------------------------------------------------

def set_snooze_times(folder, text):
    """Writes "snoozetimes" = text into config\\vexaadv.ini; before the run,
    as the file's only content (the program adds its own keys later)."""
    folder.write_config("vexaadv.ini",
                        f"[ADMIN_CONSOLE_CLIENT_AGENT_ADV_SECTION]\nsnoozetimes={text}\n")


# --- the prompt and the progress window -------------------------------------

class PromptDoubles:
    """REBOOTUI.EXE and PROGRESSBAR.EXE in the program folder: copies of the
    test double, recording each start in "<name>.record"."""

    def __init__(self, folder):
        self.folder = folder
        self.prompt = Path(folder.path(PROMPT))
        self.progress = Path(folder.path(PROGRESS))
        double = folder.path("testdouble.exe").read_bytes()
        for program in (self.prompt, self.progress):
            program.write_bytes(double)
            for suffix in (".record", ".exitcodes", ".exitcode"):
                Path(f"{program}{suffix}").unlink(missing_ok=True)

    def answer(self, *codes):
        """The prompt's exit codes, one per start in this order; after the
        last one it answers 0 (an unknown snooze)."""
        Path(f"{self.prompt}.exitcodes").write_text(" ".join(str(c) for c in codes))

    def unanswered(self):
        """The exit codes not used yet."""
        path = Path(f"{self.prompt}.exitcodes")
        return [int(c, 0) for c in path.read_text().split()] if path.exists() else []

    def prompts(self):
        """The prompt's starts, one dict per start ("commandline", ...)."""
        return records(f"{self.prompt}.record")

    def progress_starts(self, expected=0, timeout=15):
        """The progress window's starts. It is started without a wait: with
        expected > 0 this waits up to timeout seconds for that many records."""
        deadline = time.monotonic() + timeout
        starts = records(f"{self.progress}.record")
        while len(starts) < expected and time.monotonic() < deadline:
            time.sleep(0.05)
            starts = records(f"{self.progress}.record")
        return starts

    def prompt_deadlines(self):
        """The latest upgrade time each prompt was shown with; asserts that
        each command line has the program's form,
        "<program folder>REBOOTUI.EXE" VEXABLDN=MSG_AUTO_REBOOT_UPGRADE <time>,
        the folder in its short (8.3) form."""
        deadlines = []
        for start in self.prompts():
            line = start["commandline"]
            head, _, tail = line.rpartition(f"{PROMPT}\" {PROMPT_MESSAGE} ")
            assert head.startswith("\"") and tail.isdigit(), line
            deadlines.append(int(tail))
        return deadlines

    def remove(self):
        for program in (self.prompt, self.progress):
            for suffix in ("", ".record", ".exitcodes", ".exitcode"):
                Path(f"{program}{suffix}").unlink(missing_ok=True)
