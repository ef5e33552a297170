"""The diagnostic log as the real program writes it, and the log reader."""

import re

LINE = re.compile(r"^\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}:[0-9A-F]{8} vexabldn\.exe +\[(ERROR|INFO|WARN|DEBUG)\] ")


def test_program_logs_its_start_when_configured(program_folder):
    program_folder.enable_log()
    # A switch no job answers to: the start is logged and the program stops.
    assert program_folder.run("vexabldn.exe", "http://127.0.0.1:1/a", "http://127.0.0.1:1/b",
                              "-nosuchjob").returncode == 0
    text = program_folder.log_text()
    # The start line carries its own line end before the source suffix.
    assert re.search(r"\[INFO\] Starting VEXABLDN on \(\d+-\d+-\d{4}\)\r\n \[main\.cpp \w+:\d+\]\r\n", text), text
    lines = [line for line in program_folder.log_lines() if not line.startswith(" [")]
    assert len(lines) == 4 and all(LINE.match(line) for line in lines), lines
    assert re.search(r"Cmdline arg cnt => \(4\) \[main\.cpp \w+:\d+\]$", lines[1]), lines[1]
    assert "[INFO] Signature policy: enforce mode, any valid signature. [" in lines[2], lines[2]
    assert "[ERROR] Invalid Command Line Arguments. [command_line.cpp" in lines[3], lines[3]
    raw = program_folder.path("EventLog", "vexabldn.log").read_bytes()
    assert raw[:2] != b"\xff\xfe", "no byte-order mark"


def test_nothing_is_logged_without_a_configuration(program_folder):
    assert program_folder.run("vexabldn.exe", "u1", "u2", "-nosuchjob").returncode == 0
    assert not program_folder.path("EventLog", "vexabldn.log").exists()


def test_info_lines_are_off_when_only_errors_are_configured(program_folder):
    program_folder.enable_log(levels=("error",))
    assert program_folder.run("vexabldn.exe", "u1", "u2", "-nosuchjob").returncode == 0
    lines = program_folder.log_lines()
    assert len(lines) == 1 and "[ERROR] Invalid Command Line Arguments." in lines[0], lines


def test_log_reader_prints_utf8(program_folder):
    text = "01-02 03:04:05.006:00000001 vexabldn.exe  [INFO] Grüße ✓ [a.cpp f:1]\r\n"
    log = program_folder.path("EventLog", "sample.log")
    log.write_bytes(text.encode("utf-16-le"))
    result = program_folder.run("vexalogcat.exe", "EventLog\\sample.log", check=True)
    assert result.stdout.decode("utf-8") == text


def test_processes_logging_at_once_keep_every_line_whole(program_folder):
    # A size limit that the lines of all runs together pass once: exactly one
    # rotation, so the log and its backup together hold every line.
    program_folder.enable_log(size=20000)
    runs = 40
    processes = [program_folder.start("vexabldn.exe", f"http://127.0.0.1:1/{index}", "u2",
                                      "-nosuchjob") for index in range(runs)]
    assert [process.wait(timeout=600) for process in processes] == [0] * runs
    backup = program_folder.log_text("vexabldn.bak")
    current = program_folder.log_text()
    assert len(backup.encode("utf-16-le")) >= 20000 > len(current.encode("utf-16-le"))
    for text in (backup, current):
        assert text.endswith("\r\n")
        for line in text.split("\r\n")[:-1]:
            # Every physical line is whole: a line of its own or the source
            # suffix that follows the start line's own line end.
            assert LINE.match(line) or re.fullmatch(r" \[main\.cpp \w+:\d+\]", line), line
    text = backup + current
    assert text.count("Starting VEXABLDN on (") == runs
    assert text.count("] Cmdline arg cnt => (4) [") == runs
    assert text.count("[ERROR] Invalid Command Line Arguments. [") == runs
