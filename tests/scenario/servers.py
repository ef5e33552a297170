"""Scripted HTTP/1.1 test server and HTTP proxy on 127.0.0.1.

FileServer serves a folder; a test names faults per path (an error status,
a connection dropped after N body bytes, a slow body, a Content-Length that
claims more than is sent, no answer at all) and reads back the requests it
got. In strict mode (expect(), expect_none()) a test declares the requests it
expects, and check() fails on any other request and on an expected one that
never came or came another number of times. TestProxy forwards absolute-form GET requests, optionally behind Basic
authentication, and resolves made-up host names (e.g. "builds.vexa.test") to
a FileServer, so that a direct request to such a name fails while the
proxied one succeeds. Both run in threads on ephemeral ports and stop in
close()."""

import base64
import hashlib
import http.client
import socket
import ssl
import threading
import time
from dataclasses import dataclass
from email.utils import formatdate
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import unquote, urlsplit

LOOPBACK = "127.0.0.1"
SOCKET_TIMEOUT = 15      # seconds a connection may stay silent
MAX_REQUESTS = 200       # per connection: every request loop is bounded
CHUNK = 64 * 1024


@dataclass
class Fault:
    """What goes wrong for one path. times=None: every request."""
    status: int = None          # answer with this status and a short body
    drop_after: int = None      # send the full Content-Length, then N bytes, then close
    claim_extra: int = None     # claim that many bytes more than the body, send it, close
    delay: float = 0.0          # pause before each body chunk
    chunk: int = CHUNK
    silent: float = None        # take the request, answer nothing for this long, close
    times: int = None


@dataclass
class Request:
    method: str
    path: str
    headers: dict               # lower-case names

    def header(self, name):
        return self.headers.get(name.lower())


class _Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = False

    def __init__(self, handler, owner):
        super().__init__((LOOPBACK, 0), handler)
        self.owner = owner


class _Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = SOCKET_TIMEOUT

    def log_message(self, *args):
        pass

    def handle(self):
        # The base class loops until the client closes; this loop is bounded.
        self.close_connection = True
        self.handle_one_request()
        for _ in range(MAX_REQUESTS):
            if self.close_connection:
                return
            self.handle_one_request()

    def send_plain(self, status, text, extra=()):
        body = text.encode()
        self.send_response(status)
        for name, value in extra:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class _FileHandler(_Handler):
    def do_GET(self):
        self.server.owner._serve(self)


class FileServer:
    """tls=(certificate file, key file) serves https instead of http."""

    def __init__(self, root, tls=None):
        self.root = Path(root)
        self.requests = []
        self._faults = {}
        self._expected = None       # strict mode: path -> times (None: one or more)
        self._lock = threading.Lock()
        self._closing = threading.Event()
        self._server = _Server(_FileHandler, self)
        self.scheme = "http"
        if tls is not None:
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            self._server.socket = context.wrap_socket(self._server.socket, server_side=True)
            self.scheme = "https"
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        kwargs={"poll_interval": 0.1}, daemon=True)
        self._thread.start()

    def url(self, path, host=LOOPBACK):
        return f"{self.scheme}://{host}:{self.port}/{path.lstrip('/')}"

    def add_file(self, name, data):
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return data

    def fault(self, path, **kwargs):
        with self._lock:
            self._faults["/" + path.lstrip("/")] = Fault(**kwargs)

    def expect(self, *paths, times=None):
        """Strict mode: each of paths is expected, exactly times times (None:
        once or more); a request for a path not expected fails check()."""
        with self._lock:
            if self._expected is None:
                self._expected = {}
            for path in paths:
                self._expected["/" + path.lstrip("/")] = times

    def expect_none(self):
        """Strict mode with no request expected at all."""
        with self._lock:
            if self._expected is None:
                self._expected = {}

    def expect_any(self):
        """Back to the default after a check(): any request goes, none is
        checked at the end."""
        with self._lock:
            self._expected = None

    def check(self):
        """In strict mode, fails with every request that was not expected and
        every expected one that did not come as often as declared. The
        fixtures call it after a test that passed; a test may call it on the
        way, e.g. between two runs."""
        with self._lock:
            if self._expected is None:
                return
            asked = {}
            for request in self.requests:
                asked[request.path] = asked.get(request.path, 0) + 1
            expected = dict(self._expected)
        problems = [f"{path} asked {count} time(s), not expected"
                    for path, count in asked.items() if path not in expected]
        for path, times in expected.items():
            count = asked.get(path, 0)
            if (times is None and count == 0) or (times is not None and count != times):
                problems.append(f"{path} asked {count} time(s), expected "
                                f"{'once or more' if times is None else times}")
        assert not problems, "strict server: " + "; ".join(problems)

    def requests_for(self, path):
        path = "/" + path.lstrip("/")
        with self._lock:
            return [r for r in self.requests if r.path == path]

    def close(self):
        self._closing.set()
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=10)

    def _take_fault(self, path):
        with self._lock:
            fault = self._faults.get(path)
            if fault is not None and fault.times is not None:
                fault.times -= 1
                if fault.times <= 0:
                    del self._faults[path]
            return fault

    def _serve(self, handler):
        path = urlsplit(handler.path).path
        with self._lock:
            self.requests.append(Request("GET", path, {k.lower(): v for k, v in handler.headers.items()}))
        fault = self._take_fault(path) or Fault()
        if fault.silent is not None:
            self._closing.wait(fault.silent)
            handler.close_connection = True
            _hard_close(handler)
            return
        if fault.status is not None:
            handler.send_plain(fault.status, f"scripted status {fault.status}\n")
            return
        # A name with a blank comes as %20.
        file = (self.root / unquote(path).lstrip("/")).resolve()
        if self.root.resolve() not in file.parents or not file.is_file():
            handler.send_plain(404, "not found\n")
            return
        data = file.read_bytes()
        etag = '"' + hashlib.sha1(data).hexdigest()[:16] + '"'
        start = self._range_start(handler, etag, len(data))
        if start is not None and start >= len(data):
            handler.send_plain(416, "range not satisfiable\n",
                               [("Content-Range", f"bytes */{len(data)}")])
            return
        body = data[start or 0:]
        claimed = len(body) + (fault.claim_extra or 0)
        handler.send_response(206 if start is not None else 200)
        if start is not None:
            handler.send_header("Content-Range", f"bytes {start}-{len(data) - 1}/{len(data)}")
        handler.send_header("Content-Type", "application/octet-stream")
        handler.send_header("Content-Length", str(claimed))
        handler.send_header("ETag", etag)
        handler.send_header("Last-Modified", formatdate(file.stat().st_mtime, usegmt=True))
        handler.send_header("Accept-Ranges", "bytes")
        if fault.drop_after is not None or fault.claim_extra is not None:
            handler.send_header("Connection", "close")
        handler.end_headers()
        if fault.drop_after is not None:
            body = body[:fault.drop_after]
        try:
            for offset in range(0, len(body), fault.chunk):
                if fault.delay:
                    time.sleep(fault.delay)
                handler.wfile.write(body[offset:offset + fault.chunk])
            handler.wfile.flush()
        except OSError:
            pass
        if fault.drop_after is not None or fault.claim_extra is not None:
            handler.close_connection = True
            _hard_close(handler)

    @staticmethod
    def _range_start(handler, etag, length):
        """Start of a "bytes=N-" range when it may be honoured (If-Range matches)."""
        value = handler.headers.get("Range", "")
        if not value.startswith("bytes=") or not value.endswith("-"):
            return None
        if_range = handler.headers.get("If-Range")
        if if_range is not None and if_range != etag:
            return None
        try:
            return int(value[len("bytes="):-1])
        except ValueError:
            return None


def _hard_close(handler):
    """Ends the connection at once, as a crashed server or a cut cable would."""
    try:
        handler.wfile.flush()
        handler.connection.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass


class _ProxyHandler(_Handler):
    def do_GET(self):
        self.server.owner._forward(self)

    def do_CONNECT(self):
        self.server.owner._record(self)
        self.send_plain(501, "CONNECT not supported\n")


class TestProxy:
    """Forwarding HTTP proxy. hosts maps made-up names to (address, port)."""
    __test__ = False  # not a test class for pytest

    HOP_BY_HOP = {"connection", "keep-alive", "proxy-authorization", "proxy-connection",
                  "proxy-authenticate", "te", "trailer", "transfer-encoding", "upgrade"}

    def __init__(self, hosts, user=None, password=None):
        self.hosts = dict(hosts)
        self.requests = []
        self._credentials = None
        if user is not None:
            token = base64.b64encode(f"{user}:{password}".encode()).decode()
            self._credentials = "Basic " + token
        self._lock = threading.Lock()
        self._server = _Server(_ProxyHandler, self)
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever,
                                        kwargs={"poll_interval": 0.1}, daemon=True)
        self._thread.start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()
        self._thread.join(timeout=10)

    def _record(self, handler):
        with self._lock:
            self.requests.append(Request(handler.command, handler.path,
                                         {k.lower(): v for k, v in handler.headers.items()}))

    def _forward(self, handler):
        self._record(handler)
        if self._credentials is not None and \
                handler.headers.get("Proxy-Authorization") != self._credentials:
            handler.send_plain(407, "proxy authentication required\n",
                               [("Proxy-Authenticate", 'Basic realm="vexa test proxy"')])
            return
        target = urlsplit(handler.path)
        if target.scheme != "http" or not target.hostname:
            handler.send_plain(400, "absolute-form http URL expected\n")
            return
        address = self.hosts.get(target.hostname.lower())
        if address is None:
            handler.send_plain(502, f"unknown host {target.hostname}\n")
            return
        upstream = http.client.HTTPConnection(address[0], target.port or address[1],
                                              timeout=SOCKET_TIMEOUT)
        try:
            headers = {k: v for k, v in handler.headers.items() if k.lower() not in self.HOP_BY_HOP}
            upstream.request("GET", target.path + (f"?{target.query}" if target.query else ""),
                             headers=headers)
            response = upstream.getresponse()
            handler.send_response(response.status, response.reason)
            for name, value in response.getheaders():
                if name.lower() not in self.HOP_BY_HOP:
                    handler.send_header(name, value)
            handler.end_headers()
            while True:
                data = response.read1(CHUNK)
                if not data:
                    break
                handler.wfile.write(data)
            if response.length:  # the server stopped short: so does the proxy
                raise http.client.IncompleteRead(b"")
        except (OSError, http.client.HTTPException):
            handler.close_connection = True
            _hard_close(handler)
        finally:
            upstream.close()
