"""wirenet.dll, the network download library, called as the program calls it
(wirenetdrv.exe) against the scripted test server and proxies on loopback."""

import os
import shutil
import socket

import pytest

from harness import to_windows_path
from net_bed import PROXY_ONLY_HOST, PROXY_PASSWORD, PROXY_USER

SUCCESS, CONNECT_FAILED, NOT_FOUND, SERVER_ERROR = 101, 102, 104, 105
INVALID_ARGUMENT, TRANSFER_BROKEN, HTTP_REFUSED, PROXY_AUTH_FAILED = 106, 107, 109, 110
SECURE_CHANNEL_FAILED = 111
MEGABYTE = 1024 * 1024


class Downloader:
    """wirenetdrv.exe in the program folder, with temp\\download as work folder."""

    def __init__(self, folder):
        self.folder = folder
        shutil.copy(folder.tools_dir / "wirenetdrv.exe", folder.root)
        self.work = folder.path("temp", "download")
        self.work.mkdir(parents=True)
        self.out = folder.path("out")
        self.out.mkdir()

    def get(self, url, name="file.bin", proxy=None, user=None, password=None, work=True):
        args = ["get", url, to_windows_path(self.out / name),
                to_windows_path(self.work) if work else "-"]
        if proxy is not None:
            args += ["127.0.0.1", str(proxy.port)]
            if user is not None or password is not None:
                args += [user or "-", password or "-"]
        return self.folder.run("wirenetdrv.exe", *args, timeout=180).returncode

    def clean(self):
        return self.folder.run("wirenetdrv.exe", "clean", to_windows_path(self.work)).returncode

    def work_files(self):
        return sorted(p.name for p in self.work.iterdir())


@pytest.fixture
def downloader(program_folder):
    return Downloader(program_folder)


def payload(size):
    return os.urandom(size)


@pytest.mark.parametrize("name,size,old_file", [
    ("small.txt", 5, False),
    ("empty.bin", 0, False),
    ("large.bin", 12 * MEGABYTE + 3, True),   # streamed; replaces an older file
])
def test_complete_file_is_stored(downloader, file_server, name, size, old_file):
    data = file_server.add_file(name, payload(size))
    if old_file:
        (downloader.out / name).write_bytes(b"older content")
    assert downloader.get(file_server.url(name), name) == SUCCESS
    assert (downloader.out / name).read_bytes() == data
    assert downloader.work_files() == []


@pytest.mark.parametrize("fault,expected", [
    (None, NOT_FOUND),                                  # the server lacks the file
    ({"status": 404}, NOT_FOUND),
    ({"status": 500}, SERVER_ERROR),
    ({"status": 503}, SERVER_ERROR),
    ({"status": 403}, HTTP_REFUSED),
    ({"drop_after": 300000}, TRANSFER_BROKEN),          # connection dropped mid-file
    ({"claim_extra": 4096}, TRANSFER_BROKEN),           # Content-Length longer than the body
])
@pytest.mark.parametrize("work", [True, False], ids=["work-folder", "no-work-folder"])
def test_failed_download_leaves_no_file_at_local_path(downloader, file_server, fault, expected, work):
    if fault is not None:
        file_server.add_file("build.bin", payload(MEGABYTE))
        file_server.fault("build.bin", **fault)
    assert downloader.get(file_server.url("build.bin"), work=work) == expected
    assert list(downloader.out.iterdir()) == []          # nothing beside it either
    kept = downloader.work_files()
    if expected == TRANSFER_BROKEN and work:
        assert len(kept) == 2 and all(n.startswith("wn") for n in kept), kept  # kept to resume
    else:
        assert kept == []


def free_loopback_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


@pytest.mark.parametrize("url", [
    "http://127.0.0.1:{port}/file.bin",                  # connection refused
    "http://" + PROXY_ONLY_HOST + ":{port}/file.bin",   # name not resolved
])
def test_unreachable_server_is_a_connectivity_failure(downloader, url):
    assert downloader.get(url.format(port=free_loopback_port())) == CONNECT_FAILED
    assert list(downloader.out.iterdir()) == []


def test_slow_body_still_completes(downloader, file_server):
    data = file_server.add_file("slow.bin", payload(160 * 1024))
    file_server.fault("slow.bin", delay=0.25, chunk=16 * 1024)
    assert downloader.get(file_server.url("slow.bin")) == SUCCESS
    assert (downloader.out / "file.bin").read_bytes() == data


def test_https_certificate_must_be_valid(downloader, self_signed_server):
    self_signed_server.add_file("build.bin", b"must not be stored")
    self_signed_server.expect_none()
    assert downloader.get(self_signed_server.url("build.bin")) == SECURE_CHANNEL_FAILED
    self_signed_server.check()
    assert list(downloader.out.iterdir()) == []


@pytest.mark.parametrize("url,name", [
    ("http://127.0.0.1/" + "a" * 2100, "file.bin"),      # URL too long
    ("ftp://127.0.0.1/file.bin", "file.bin"),            # not http(s)
    ("http://127.0.0.1:{port}/file.bin", "n" * 300),     # local path too long
])
def test_unusable_arguments_are_refused_not_cut(downloader, file_server, url, name):
    file_server.add_file("file.bin", b"data")
    file_server.expect_none()
    assert downloader.get(url.format(port=file_server.port), name) == INVALID_ARGUMENT
    file_server.check()
    assert list(downloader.out.iterdir()) == []


def test_proxy_reaches_a_host_only_it_resolves(downloader, file_server, proxy):
    data = file_server.add_file("vexadef.ini", b"[VEXA]\r\nname=x\r\n")
    url = file_server.url("vexadef.ini", host=PROXY_ONLY_HOST)
    assert downloader.get(url) == CONNECT_FAILED           # direct: the name is unknown
    assert downloader.get(url, proxy=proxy) == SUCCESS
    assert (downloader.out / "file.bin").read_bytes() == data
    assert [r.path for r in proxy.requests] == [url]       # absolute form, through the proxy
    assert len(file_server.requests_for("vexadef.ini")) == 1


@pytest.mark.parametrize("user,password,expected", [
    (PROXY_USER, PROXY_PASSWORD, SUCCESS),
    (PROXY_USER, "wrong-password", PROXY_AUTH_FAILED),
    (None, None, PROXY_AUTH_FAILED),
])
def test_proxy_with_basic_authentication(downloader, file_server, auth_proxy, user, password,
                                         expected):
    data = file_server.add_file("build.bin", payload(200000))
    url = file_server.url("build.bin", host=PROXY_ONLY_HOST)
    assert downloader.get(url, proxy=auth_proxy, user=user, password=password) == expected
    stored = downloader.out / "file.bin"
    assert (stored.read_bytes() == data) if expected == SUCCESS else not stored.exists()
    for path in downloader.folder.root.rglob("*"):
        if path.is_file():
            content = path.read_bytes()
            for secret in (PROXY_PASSWORD.encode(), PROXY_PASSWORD.encode("utf-16-le")):
                assert secret not in content, path


def test_broken_download_resumes_where_it_stopped(downloader, file_server):
    data = file_server.add_file("build.bin", payload(2 * MEGABYTE))
    file_server.fault("build.bin", drop_after=700000, times=1)
    url = file_server.url("build.bin")
    assert downloader.get(url) == TRANSFER_BROKEN
    assert downloader.get(url) == SUCCESS
    assert (downloader.out / "file.bin").read_bytes() == data
    first, second = file_server.requests_for("build.bin")
    assert first.header("Range") is None
    assert second.header("Range") == "bytes=700000-" and second.header("If-Range")
    assert downloader.work_files() == []


def test_changed_file_is_fetched_whole_after_a_break(downloader, file_server):
    file_server.add_file("build.bin", payload(MEGABYTE))
    file_server.fault("build.bin", drop_after=400000, times=1)
    url = file_server.url("build.bin")
    assert downloader.get(url) == TRANSFER_BROKEN
    newer = file_server.add_file("build.bin", payload(MEGABYTE + 10))
    assert downloader.get(url) == SUCCESS
    assert (downloader.out / "file.bin").read_bytes() == newer


def test_clean_discards_only_the_kept_partial(downloader, file_server):
    data = file_server.add_file("build.bin", payload(MEGABYTE))
    file_server.fault("build.bin", drop_after=500000, times=1)
    url = file_server.url("build.bin")
    assert downloader.get(url) == TRANSFER_BROKEN
    (downloader.work / "notes.txt").write_text("not the library's")
    assert downloader.clean() == 0
    assert downloader.work_files() == ["notes.txt"]
    assert downloader.get(url) == SUCCESS
    assert file_server.requests_for("build.bin")[-1].header("Range") is None
    assert (downloader.out / "file.bin").read_bytes() == data
