"""The harness of the scenario tests and the fault matrix: the real programs
under Wine from a fresh program folder (a copy of build/bin with its own
config\\ and EventLog\\), their exit codes and crashes, named events through
the probe program, the prefix's registry through reg.exe, and the build's
test signers."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import uuid
from pathlib import Path

import code_signing  # tests/support/, on the path through tests/conftest.py


class WineCrashed(Exception):
    """Wine's own Unix side died of SIGSEGV (now and then as a process ends
    under load). The Windows program's outcome is unknown, so the test is run
    once more from fresh fixtures (pytest --only-rerun WineCrashed); a fault
    of the Windows program ends with a Windows exception status instead."""


def checked(result, what):
    if result.returncode == -signal.SIGSEGV:
        raise WineCrashed(f"wine crashed (SIGSEGV) running {what}")
    return result


def wine_env():
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    # No crash debugger: a program that crashes ends at once with its
    # exception code (an access violation shows as exit status 5) instead of
    # leaving winedbg waiting with the test's output pipes.
    overrides = env.get("WINEDLLOVERRIDES", "mscoree,mshtml=")
    if "winedbg.exe=d" not in overrides:
        overrides += ";winedbg.exe=d"
    env["WINEDLLOVERRIDES"] = overrides
    return env


# Wine's line for an exception no handler took, on the program's stderr.
CRASH_LINE = re.compile(rb"^wine: Unhandled [^\r\n]*", re.MULTILINE)


def to_windows_path(path):
    """Wine maps the Unix root to drive Z:."""
    return "Z:" + str(Path(path).resolve()).replace("/", "\\")


class Signing:
    """The build's two test signers and the variants of the test double in
    build/tests/signing/ (tests/support/code_signing.py). bin/testdouble.exe,
    and so every copy of it, is signed by the trusted signer; a file a test
    makes itself (a padded or changed double, another program) is started by
    the program only once sign() or signed() has signed it. signer is
    "trusted" ("Vexa Test Code Signing") or "other" ("Vexa Other Test
    Signer")."""

    def __init__(self, tools_dir):
        self.folder = Path(tools_dir) / "signing"
        self.unsigned_double = self.folder / code_signing.UNSIGNED
        self.signed_double = self.folder / code_signing.SIGNED
        self.other_signer_double = self.folder / code_signing.OTHER_SIGNER
        self.tampered_double = self.folder / code_signing.TAMPERED

    def certificate(self, signer="trusted"):
        return code_signing.certificate(self.folder, signer)

    def thumbprint_file(self, signer="trusted"):
        return code_signing.thumbprint_file(self.folder, signer)

    def thumbprint(self, signer="trusted"):
        """The signer certificate's SHA-256 thumbprint, 64 lower-case hex digits."""
        return code_signing.thumbprint(self.folder, signer)

    def sign(self, path, signer="trusted", out=None):
        """Signs the program file path in place, or into out; returns the
        signed file. A signature it had is replaced."""
        return code_signing.sign(self.folder, signer, path, out)

    def signed(self, data, signer="trusted"):
        """The bytes of a program, signed."""
        with tempfile.TemporaryDirectory() as work:
            path = Path(work) / "program.exe"
            path.write_bytes(data)
            return self.sign(path, signer).read_bytes()


class ProgramFolder:
    def __init__(self, root, bin_dir, tools_dir):
        self.root = Path(root)
        self.tools_dir = Path(tools_dir)
        self.signing = Signing(tools_dir)
        shutil.copytree(bin_dir, self.root)
        (self.root / "config").mkdir(exist_ok=True)
        (self.root / "EventLog").mkdir(exist_ok=True)

    @property
    def win(self):
        return to_windows_path(self.root) + "\\"

    def path(self, *parts):
        return self.root.joinpath(*parts)

    def run(self, program, *args, timeout=120, check=False, input=None):
        """Runs program (a file of the folder) with the folder as current folder;
        input (bytes), when given, is its standard input."""
        stdin = {"stdin": subprocess.DEVNULL} if input is None else {"input": input}
        result = subprocess.run(["wine", str(self.root / program), *map(str, args)],
                                cwd=self.root, env=wine_env(), **stdin,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=timeout)
        checked(result, program)
        crash = CRASH_LINE.search(result.stderr)
        if crash:
            raise AssertionError(f"{program} {args} crashed (exit {result.returncode}): "
                                 f"{crash.group(0).decode(errors='replace')}")
        if check and result.returncode != 0:
            raise AssertionError(f"{program} {args} exited {result.returncode}: "
                                 f"{result.stderr.decode(errors='replace')}")
        return result

    def start(self, program, *args):
        return subprocess.Popen(["wine", str(self.root / program), *map(str, args)],
                                cwd=self.root, env=wine_env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def write_config(self, name, text):
        """Writes an INI file into config\\ with Windows line ends."""
        path = self.root / "config" / name
        path.write_bytes(text.replace("\r\n", "\n").replace("\n", "\r\n").encode("utf-8"))
        return path

    def enable_log(self, size=512000, levels=("error", "warn", "info", "debug")):
        lines = ["[ADMIN_CONSOLE_CLIENT_AGENT_LOG_SECTION]", f"logfilesize={size}"]
        lines += [f"logtracelevel_{level}=1" for level in levels]
        self.write_config("vexaconf.ini", "\n".join(lines) + "\n")

    def log_text(self, name="vexabldn.log"):
        path = self.root / "EventLog" / name
        return path.read_bytes().decode("utf-16-le") if path.exists() else ""

    def log_lines(self, name="vexabldn.log"):
        return [line for line in self.log_text(name).split("\r\n") if line]

    # Named events through the probe program.
    def probe(self, *args, timeout=60):
        return checked(subprocess.run(["wine", str(self.tools_dir / "vexaprobe.exe"),
                                       *map(str, args)],
                                      env=wine_env(), stdin=subprocess.DEVNULL,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                      timeout=timeout), "vexaprobe.exe").returncode

    def short_name(self, name):
        """The 8.3 alias that the prefix gives the folder's file name (Wine's
        are hashed: never hard-coded)."""
        result = checked(subprocess.run(["wine", str(self.tools_dir / "vexaprobe.exe"), "short",
                                         to_windows_path(self.root / name)],
                                        env=wine_env(), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        timeout=60), "vexaprobe.exe")
        assert result.returncode == 0, f"no short name for {name}"
        return result.stdout.decode().strip()

    def start_probe(self, *args):
        return subprocess.Popen(["wine", str(self.tools_dir / "vexaprobe.exe"), *map(str, args)],
                                env=wine_env(), stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def hold_event(self, name, seconds, sddl=None):
        """Creates the event in another process and returns (process, result file).
        With sddl the event gets that security descriptor (under Wine any owner,
        so "O:AN..." makes an event that another account seems to have made)."""
        result = self.root / f"event-{uuid.uuid4().hex}.txt"
        process = subprocess.Popen(
            ["wine", str(self.tools_dir / "vexaprobe.exe"), "hold", name, str(seconds),
             to_windows_path(result), *([sddl] if sddl else [])],
            env=wine_env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        return process, result


def reg_query(key, value, reg_exe="C:\\windows\\system32\\reg.exe"):
    """Reads a registry value through the prefix's reg.exe (by default the
    64-bit one; syswow64's sees the 32-bit view); None when absent."""
    result = subprocess.run(["wine", reg_exe, "query", key, "/v", value],
                            env=wine_env(), stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    checked(result, "reg.exe")
    if result.returncode != 0:
        return None
    for line in result.stdout.decode(errors="replace").splitlines():
        parts = line.split(None, 2)
        if len(parts) >= 2 and parts[0].lower() == value.lower():
            return parts[2].strip() if len(parts) == 3 else ""
    return None
