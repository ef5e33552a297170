"""What the run report (vexareport.exe) must say about the run a row of the
fault matrix just made: one line of the table per row, checked by
check_report_cause(bed, row) right after the row's own checks of the run.

- Failed(code, words): the text begins with "Outcome: failure" and a
  "Cause: ... (N ...): ..." line; the JSON object of the run is complete,
  its exit code 0, its cause and error code the job's error code (the one
  the job hands the agent: 525 for any failed download, the download's own
  status being a detail of the cause). Each entry of words is a set of
  lower-case alternatives split by "|": one of them must be in the cause.
- Succeeded(code): "Outcome: success", no cause, exit code 1.
- KILLED: a run killed before its last line is told as such: not complete,
  no exit code, no guessed outcome, a cause that says it ended before its
  last line.
- Runs(...): the row ends with many runs in one log: --all tells each.
- NO_LOG: the row's folder has no log: the report says so and ends with 1.

Every report is checked against the schema, for secrets and for files it
changed (tests/scenario/run_report.py)."""

from collections import Counter

from run_report import (EXIT_NO_RUN, EXIT_PRINTED, Failed, Killed, Succeeded, code_value,
                        last_run, report_json, run_report)


class Runs:
    """Every run of the log (--all): how many ended with each outcome and
    error code, all of them complete."""

    def __init__(self, **counts):
        self.counts = {(outcome, int(code)): count for key, count in counts.items()
                       for outcome, code in [key.split("_")]}

    def check_all(self, folder, secrets, still):
        runs = report_json(folder, "--all", secrets=secrets, still=still)
        found = Counter((run["outcome"], code_value(run["error_code"])) for run in runs)
        assert found == Counter(self.counts), found
        assert all(run["complete"] for run in runs), [run["missing"] for run in runs]


KILLED = Killed()
NO_LOG = "no log"

MANIFEST = "manifest|vexadef"
NOT_FOUND = "not found|missing|404|does not have|no such"
ALREADY_RUNNING = "already|in progress|another installation"
RESTART = "restart|reboot"
TENANT = "tenant|clagnt"
RESULT_FILE = "result|inststs"

CAUSES = {
    # --- test_download_faults.py
    "both_servers_refused": Failed(525, "refused|connect|reach", detail="102"),
    "manifest_missing_on_both_servers": Failed(525, MANIFEST, NOT_FOUND, detail="104"),
    "build_file_missing_without_the_alternate_location": Failed(525, NOT_FOUND, detail="104"),
    "build_file_missing_with_the_alternate_location": Succeeded(568),
    "connection_dropped_mid_file": Failed(525, "broke|dropped|interrupt|incomplete|closed|cut",
                                          detail="107"),
    "one_corrupted_byte_in_the_build": Failed(525, "md5|checksum", detail="101"),
    "build_whose_sha256_differs": Failed(525, "sha-256|sha256", detail="101"),
    "build_of_the_wrong_length": Failed(525, "length|size", detail="101"),
    "build_refused_by_the_signature_gate": Failed(525, "signature|signed|signer"),
    "killed_hard_during_the_download": KILLED,
    "slow_body_still_completes": Succeeded(568),
    "server_that_never_answers": Failed(525, "time|answer|respond|silent|server error|down",
                                        detail="102|105"),
    # --- test_install_faults.py
    "killed_hard_while_waiting_for_the_installer": KILLED,
    "stale_result_file": Failed(555, RESULT_FILE),
    "installer_exit_131": Failed(557, "installer|setup", "131"),
    "installer_that_cannot_start": Failed(552, "installer|setup", "start|launch"),
    "malformed_result_of_the_installer": Failed(555, RESULT_FILE),
    # --- test_input_faults.py
    "manifest_without_its_section": Failed(525, MANIFEST, detail="531"),
    "manifest_length-not-a-number": Failed(525, "length|size", detail="101"),
    "manifest_name-of-300-characters": Failed(525, MANIFEST, detail="531"),
    "manifest_name-leaving-the-build-folder": Failed(525, MANIFEST, detail="531"),
    "manifest_name-of-a-device": Failed(525, MANIFEST, detail="531"),
    "manifest_checksum-of-100-characters": Succeeded(568),
    "no_log_folder": NO_LOG,
    "url_of_512_characters": Failed(500, "url|command line|parameter|argument"),
    # Refused before any job: no error code is set or reported.
    "url_of_513_characters": Failed(None, "url|command line"),
    # --- test_guard_faults.py
    "second_start_product": Failed(501, ALREADY_RUNNING),
    "second_start_service-pack": Failed(574, ALREADY_RUNNING),
    "second_start_agent-upgrade": Failed(574, ALREADY_RUNNING),
    "second_start_service-pack-with-product": Failed(574, ALREADY_RUNNING),
    "installation_needing_a_restart": Failed(567, RESTART),
    "restart_still_pending": Failed(502, RESTART),
    # --- test_machine_faults.py
    "drive_too_small_for_the_build": Failed(525, "disk|space"),
    "changed_cleaner_of_a_present_build": Failed(507, "clean|consisten|corrupt|checksum"),
    "corrupt_product_information": Failed(562, "edition|other product|another product"),
    "unreadable_product_tags": Succeeded(568),
    "read_only_backup_log": Succeeded(568),
    "many_runs_logging_at_once": Runs(success_568=1, failure_501=12),
    "install-folder-of-another-user": Failed(505, "folder"),
    "product-folder-writable-by-everyone": Succeeded(568),
    # --- test_agent_faults.py (the client-agent upgrade reports 0 on success)
    "tenant_configuration_it_cannot_prepare_from": Failed(573, TENANT),
    "tenant_configuration_the_agent_may_write": Succeeded(0),
    "helper_pipe_busy_past_the_wait_limit": Succeeded(0),
    "helper_that_never_answers_the_grant": Succeeded(0),
    "no_user_to_ask_for_consent": Failed(0, "consent|user|logged"),
    "improper_proxy_data_product": Failed(525, "proxy", detail="526"),
    "improper_proxy_data_service-pack": Failed(581, "proxy"),
}


def check_report_cause(bed, row, secrets=(), still=True):
    """The report of the last run in bed's program folder (an install or
    upgrade bed) tells what CAUSES[row] says. still is false while another
    program may still write in the folder."""
    expected = CAUSES[row]
    folder = bed.folder
    code, text = run_report(folder, secrets=secrets, still=still)
    if expected is NO_LOG:
        assert code == EXIT_NO_RUN and text.strip(), (code, text)
        assert report_json(folder, secrets=secrets, still=still, expect=EXIT_NO_RUN) == []
        return
    assert code == EXIT_PRINTED, (code, text)
    if isinstance(expected, Runs):
        expected.check_all(folder, secrets, still)
        return
    expected.check(text, last_run(folder, secrets=secrets, still=still))
