"""Debian's Apache and squid, each started for one test on a free port of
127.0.0.1 with a configuration of its own, and stopped again after it.

ApacheServer serves a folder of its own like FileServer does (add_file, url),
with a path under "moved/" answered by a 302 to the same path without it,
and reads back its access log. SquidProxy is a proxy with Basic
authentication (an htpasswd file read by squid's basic_ncsa_auth), which
answers 407 without the right credentials, resolves made-up host names
through a hosts file of its own, keeps no cache and logs every request with
its user name.

Each server runs in the foreground as a child of the test (its own process
group) and keeps everything it writes in a temporary folder of its own, which
close() removes. The tests run as root, and both servers then hand their work
to an unprivileged user (Apache to www-data, squid to proxy): that user must
reach the served files, the password file and the logs, so the folder is made
in the system's temporary folder and opened to it (pytest's own temporary
folders are private to root)."""

import os
import pwd
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import uuid
from dataclasses import dataclass
from pathlib import Path

from servers import LOOPBACK

APACHE = "/usr/sbin/apache2"
APACHE_MODULES = "/usr/lib/apache2/modules"
SQUID = "/usr/sbin/squid"
NCSA_AUTH = "/usr/lib/squid/basic_ncsa_auth"
HTPASSWD = "/usr/bin/htpasswd"
START_TIMEOUT = 30      # seconds until the server answers on its port
STOP_TIMEOUT = 30


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.bind((LOOPBACK, 0))
        return probe.getsockname()[1]


def _running_as_root():
    return os.geteuid() == 0


class _ForegroundServer:
    """A server program run in the foreground in a folder of its own."""

    name = "server"
    user = None                 # the user it works as when started by root

    def __init__(self):
        for program in self.programs():
            if not Path(program).exists():
                raise RuntimeError(f"{program} is missing (scripts/setup.sh installs it)")
        self.folder = Path(tempfile.mkdtemp(prefix=f"vexa-{self.name}-"))
        self.folder.chmod(0o755)
        self.port = None
        self._process = None
        try:
            self.prepare()
            self._start()
        except BaseException:
            self.close()
            raise

    def programs(self):
        return []

    def prepare(self):
        """Writes the files the server needs before its first start."""

    def command(self):
        raise NotImplementedError

    def config(self):
        raise NotImplementedError

    def output_path(self):
        return self.folder / "output.txt"

    def diagnostics(self):
        """The server's own account of a failed start."""
        return self.output_path().read_text(errors="replace")

    def _start(self):
        # A port found free may be taken before the server binds it: another try.
        for _ in range(3):
            self.port = free_port()
            config = self.folder / f"{self.name}.conf"
            config.write_text(self.config())
            self._own(self.folder)
            with open(self.output_path(), "wb") as output:
                self._process = subprocess.Popen(
                    self.command(), cwd=self.folder, stdin=subprocess.DEVNULL, stdout=output,
                    stderr=subprocess.STDOUT, start_new_session=True)
            if self._wait_listening():
                return
            self._stop_process()
            if "in use" not in self.diagnostics():
                break
        raise RuntimeError(f"{self.name} did not start on 127.0.0.1:{self.port}:\n"
                           f"{self.diagnostics()}")

    def _wait_listening(self):
        deadline = time.time() + START_TIMEOUT
        while time.time() < deadline:
            if self._process.poll() is not None:
                return False
            try:
                with socket.create_connection((LOOPBACK, self.port), timeout=1):
                    return True
            except OSError:
                time.sleep(0.1)
        return False

    def _own(self, path):
        """Hands the folder to the user the server works as (root only)."""
        if not _running_as_root() or self.user is None:
            return
        account = pwd.getpwnam(self.user)
        for folder, _, files in os.walk(path):
            os.chown(folder, account.pw_uid, account.pw_gid)
            for name in files:
                os.chown(os.path.join(folder, name), account.pw_uid, account.pw_gid)

    def _stop_process(self):
        process, self._process = self._process, None
        if process is None:
            return
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=STOP_TIMEOUT)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=STOP_TIMEOUT)
        # What it started and left behind (workers, helpers) is in its group.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass

    def close(self):
        try:
            self._stop_process()
        finally:
            shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def access_log_lines(self):
        """The lines of the server's access log so far (none before the first)."""
        log = self.folder / "access.log"
        return log.read_text(errors="replace").splitlines() if log.exists() else []


@dataclass
class LoggedRequest:
    method: str
    path: str
    status: int
    length: int                 # body bytes sent
    user: str = "-"
    via: str = "-"


class ApacheServer(_ForegroundServer):
    """Apache serving htdocs/ of its folder on 127.0.0.1."""

    name = "apache2"
    user = "www-data"

    def programs(self):
        return [APACHE]

    @property
    def root(self):
        return self.folder / "htdocs"

    def prepare(self):
        self.root.mkdir(mode=0o755)
        (self.folder / "run").mkdir(mode=0o755)

    def config(self):
        folder = self.folder
        modules = "".join(f"LoadModule {name}_module {APACHE_MODULES}/mod_{name}.so\n"
                          for name in ("mpm_event", "authz_core", "alias"))
        account = (f"User {self.user}\nGroup {self.user}\n" if _running_as_root() else "")
        return (
            f'ServerRoot "{folder}"\n'
            f"{modules}"
            f"{account}"
            f"Listen {LOOPBACK}:{self.port}\n"
            f"ServerName {LOOPBACK}:{self.port}\n"
            f'DefaultRuntimeDir "{folder}/run"\n'
            f'PidFile "{folder}/run/apache2.pid"\n'
            f'Mutex file:{folder}/run default\n'
            f'ErrorLog "{folder}/error.log"\n'
            "LogLevel warn\n"
            'LogFormat "%m\\t%U%q\\t%>s\\t%B\\t%{Via}i" requests\n'
            f'CustomLog "{folder}/access.log" requests\n'
            "KeepAlive On\n"
            "KeepAliveTimeout 5\n"
            f'DocumentRoot "{self.root}"\n'
            "<Directory />\n  Require all denied\n  AllowOverride None\n</Directory>\n"
            f'<Directory "{self.root}">\n  Options None\n  Require all granted\n'
            "</Directory>\n"
            'RedirectMatch 302 "^/moved/(.*)$" "/$1"\n')

    def command(self):
        return [APACHE, "-f", str(self.folder / f"{self.name}.conf"), "-DFOREGROUND"]

    def diagnostics(self):
        error_log = self.folder / "error.log"
        text = super().diagnostics()
        return text + (error_log.read_text(errors="replace") if error_log.exists() else "")

    def url(self, path, host=LOOPBACK):
        return f"http://{host}:{self.port}/{path.lstrip('/')}"

    def add_file(self, name, data):
        path = self.root / name
        for folder in reversed(path.relative_to(self.root).parents):
            (self.root / folder).mkdir(mode=0o755, exist_ok=True)
            (self.root / folder).chmod(0o755)
        path.write_bytes(data)
        path.chmod(0o644)
        return data

    @property
    def requests(self):
        """Every request in the access log, in order."""
        found = []
        for line in self.access_log_lines():
            method, path, status, length, via = line.split("\t")
            found.append(LoggedRequest(method, path, int(status),
                                       0 if length == "-" else int(length), via=via))
        return found

    def requests_for(self, path):
        path = "/" + path.lstrip("/")
        return [r for r in self.requests if r.path == path]


class SquidProxy(_ForegroundServer):
    """squid on 127.0.0.1 that lets through only requests with the account's
    Basic credentials. hosts maps made-up host names to addresses."""

    name = "squid"
    user = "proxy"
    realm = "vexa test proxy"

    def __init__(self, hosts, user, password):
        self.hosts = dict(hosts)
        self.account = (user, password)
        # squid names its shared memory segments (/dev/shm) after its service
        # name: one of its own, so that no other squid shares them.
        self.service = "vexa" + uuid.uuid4().hex[:12]
        super().__init__()

    def programs(self):
        return [SQUID, NCSA_AUTH, HTPASSWD]

    def prepare(self):
        (self.folder / "hosts").write_text(
            "".join(f"{address} {name}\n" for name, address in self.hosts.items()))
        user, password = self.account
        subprocess.run([HTPASSWD, "-c", "-i", str(self.folder / "htpasswd"), user],
                       input=password.encode() + b"\n", stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, check=True, timeout=60)

    def config(self):
        folder = self.folder
        account = f"cache_effective_user {self.user}\n" if _running_as_root() else ""
        return (
            f"http_port {LOOPBACK}:{self.port}\n"
            "visible_hostname vexa-test-proxy\n"
            f"{account}"
            f"pid_filename {folder}/squid.pid\n"
            f"cache_log {folder}/cache.log\n"
            "logformat requests %rm %ru %>Hs %<st %un\n"
            f"access_log stdio:{folder}/access.log requests\n"
            "buffered_logs off\n"
            "cache_store_log none\n"
            "netdb_filename none\n"
            f"coredump_dir {folder}\n"
            f"hosts_file {folder}/hosts\n"
            "pinger_enable off\n"
            # Names outside hosts_file are not looked up: its name server
            # socket is on loopback, and so is the one server it would ask.
            f"udp_outgoing_address {LOOPBACK}\n"
            f"udp_incoming_address {LOOPBACK}\n"
            f"dns_nameservers {LOOPBACK}\n"
            "cache deny all\n"
            "cache_mem 8 MB\n"
            "shutdown_lifetime 1 seconds\n"
            f"auth_param basic program {NCSA_AUTH} {folder}/htpasswd\n"
            "auth_param basic children 2 startup=1 idle=1\n"
            f"auth_param basic realm {self.realm}\n"
            "acl account proxy_auth REQUIRED\n"
            "http_access deny !account\n"
            "http_access allow account\n"
            "http_access deny all\n")

    def command(self):
        return [SQUID, "-N", "-n", self.service, "-f", str(self.folder / f"{self.name}.conf")]

    def close(self):
        try:
            super().close()
        finally:
            # Removed by squid as it ends, unless it was killed.
            for segment in Path("/dev/shm").glob(f"{self.service}-*"):
                segment.unlink(missing_ok=True)

    def diagnostics(self):
        cache_log = self.folder / "cache.log"
        text = super().diagnostics()
        return text + (cache_log.read_text(errors="replace") if cache_log.exists() else "")

    @property
    def requests(self):
        """Every request in the access log, in order; path is the absolute URL."""
        found = []
        for line in self.access_log_lines():
            method, url, status, length, user = line.split(" ")
            if method != "-":   # a connection that sent no request: the start's probe
                found.append(LoggedRequest(method, url, int(status), int(length), user=user))
        return found
