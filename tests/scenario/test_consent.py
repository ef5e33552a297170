"""The upgrade consent on the real clock, through the consent tool
vexaconsent.exe in the bed's program folder (the real vexabldn.exe finds no
logged-on user under Wine): the prompt double answers, the latest upgrade
time comes from the bed's product key, the waits are real."""

import shutil

import pytest

from consent_bed import (CONSENT, DEFAULT_DELAY, PromptDoubles, deadline_just_ahead,
                         remove_upgrade_deadline, set_upgrade_deadline, upgrade_deadline,
                         upgrade_time_now)
from install_bed import InstallBed

GO_AHEAD, STOP = 1, 0


@pytest.fixture
def bed(program_folder, file_server, tmp_path):
    bed = InstallBed(program_folder, file_server, tmp_path)
    shutil.copy(program_folder.tools_dir / "vexaconsent.exe", program_folder.path("vexaconsent.exe"))
    yield bed
    bed.close()


@pytest.fixture
def doubles(bed):
    doubles = PromptDoubles(bed.folder)
    yield doubles
    doubles.progress_starts()  # nothing left running in the folder
    doubles.remove()


def ask(bed, *args):
    return bed.folder.run("vexaconsent.exe", *args, timeout=120).returncode


def test_snooze_then_consent_in_real_time(bed, doubles):
    """A snooze cut to the 2 seconds left, the deadline still ahead after
    them, the prompt asked again, and the consent."""
    doubles.answer(60, CONSENT)
    deadline = deadline_just_ahead(bed)

    assert ask(bed) == GO_AHEAD

    assert doubles.prompt_deadlines() == [deadline, deadline]
    assert doubles.unanswered() == []
    messages = bed.messages("LaunchConsentPromt")
    assert "Verify snooze time succeded for 60" in messages
    assert "Sleep time in sec:3600, Remaining time to restart in sec:2" in messages
    assert "Corrected Sleep Time in second:2" in messages
    assert "Reboot Consent Given Going For Upgrade..." in messages
    assert doubles.progress_starts() == []


def test_deadline_passed_goes_ahead_with_the_progress_window(bed, doubles):
    doubles.answer(60, CONSENT)
    set_upgrade_deadline(bed, upgrade_time_now() - 120)
    assert upgrade_deadline(bed) is not None

    assert ask(bed) == GO_AHEAD

    assert len(doubles.prompts()) == 1
    assert doubles.unanswered() == [CONSENT]
    starts = doubles.progress_starts(expected=1)
    assert len(starts) == 1
    assert starts[0]["commandline"].endswith("PROGRESSBAR.EXE\""), starts[0]
    assert "Max time Passed so going to Upgrade." in bed.messages("LaunchConsentPromt")


def test_without_a_stored_deadline_it_is_three_days_ahead(bed, doubles):
    doubles.answer(45, 45, 45)
    remove_upgrade_deadline(bed)
    before = upgrade_time_now()

    assert ask(bed) == STOP

    deadlines = doubles.prompt_deadlines()
    assert len(deadlines) == 3
    assert all(before + DEFAULT_DELAY <= d <= upgrade_time_now() + DEFAULT_DELAY
               for d in deadlines), deadlines
    assert bed.messages("LaunchConsentPromt").count(
        "VerifySnoozeTime:Failure Case so relaunching the consent againn") == 3
