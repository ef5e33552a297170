"""The build downloads and the single-file downloads of the program, run by
vexadl.exe from a program folder against the scripted test server and proxy
on loopback; the outcome is read from the driver's output, the program
folder and the diagnostic log."""

import hashlib
import json
import re
import shutil

import pytest

from net_bed import PROXY_ONLY_HOST, partial_download_kept, seed_partial_download

SUCCESS, CONNECT_FAILED, NOT_FOUND = 101, 102, 104
MANIFEST_FAILED, IMPROPER_PROXY, MANIFEST_UNREADABLE, NO_DISK_SPACE = 525, 526, 531, 522
FILE_DOWNLOAD_FAILED = 581

LOG_LINE = re.compile(r"\[(?:ERROR|INFO|WARN|DEBUG)\] (.*) \[\S+ (\S+):\d+\]$")


class Downloads:
    """vexadl.exe in a fresh program folder with logging on."""

    def __init__(self, folder):
        self.folder = folder
        shutil.copy(folder.tools_dir / "vexadl.exe", folder.root)
        folder.enable_log()

    def run(self, *args, free_bytes=None):
        prefix = ["--free-bytes", str(free_bytes)] if free_bytes is not None else []
        result = self.folder.run("vexadl.exe", *prefix, *args, timeout=300, check=True)
        out = {}
        for line in result.stdout.decode("utf-8").splitlines():
            key, _, value = line.partition(" ")
            out[key] = value
        return out

    def build2(self, url1, url2, already=0, **kwargs):
        return self.run("build2", url1, url2, 0, already, **kwargs)

    def build(self, url1, url2, **kwargs):
        return self.run("build", url1, url2, 1, **kwargs)

    def messages(self, function=None):
        lines = []
        for line in self.folder.log_lines():
            match = LOG_LINE.search(line)
            if match and (function is None or match.group(2) == function):
                lines.append(match.group(1))
        return lines

    def cases(self):
        return [m for m in self.messages("DownloadCVBuild") if m.startswith("CASE")]

    def agentcfg(self, *args):
        self.folder.run("agentcfg.exe", *args, check=True)

    def agent_flag(self):
        text = self.folder.path("config", "agent.ini").read_bytes().decode("utf-16")
        return re.search(r"avbuilddownloaded=(\d+)", text).group(1)


@pytest.fixture
def dl(program_folder):
    return Downloads(program_folder)


def manifest(name, data, alt=None, sections=("CVAV32", "CVAV64", "CLAGNT32", "CLAGNT64"),
             length=None, sha256=False):
    """vexadef.ini for data; sha256 True adds its SHA-256 value."""
    text = ""
    for section in sections:
        text += (f"[{section}]\r\nfilename={name}\r\n"
                 f"filelength={len(data) if length is None else length}\r\n"
                 f"checksum={hashlib.md5(data).hexdigest()}\r\n")
        if sha256:
            text += f"sha256={hashlib.sha256(data).hexdigest()}\r\n"
    if alt is not None:
        text += f"[UA_DATA_SECTION]\r\nUA_USE_ALT_DOWN_LOC={alt}\r\n"
    return text.encode()


def publish(server, folder, name="vexasetup.exe", data=b"build bytes " * 1000, serve=None,
            **manifest_args):
    """Puts vexadef.ini and the build file (serve: other bytes than described) in folder."""
    server.add_file(f"{folder}/vexadef.ini", manifest(name, data, **manifest_args))
    server.add_file(f"{folder}/{name}", data if serve is None else serve)
    return data


def manifest_requests(server, folder):
    return len(server.requests_for(f"{folder}/vexadef.ini"))


# --- DownloadCVBuild2 ---------------------------------------------------------

@pytest.mark.parametrize("slash", ["/", ""], ids=["with-slash", "without-slash"])
def test_build_is_fetched_verified_and_kept(dl, file_server, slash):
    data = publish(file_server, "b1")
    url1 = file_server.url("b1") + slash
    out = dl.build2(url1, file_server.url("b2/"))
    assert (out["result"], out["error"]) == ("1", str(SUCCESS))
    assert out["name"] == "vexasetup.exe"
    assert out["url"] == file_server.url("b1/vexasetup.exe")
    assert dl.folder.path("build", "vexasetup.exe").read_bytes() == data
    assert dl.folder.path("build", "vexadef.ini").exists()          # kept for the next run
    assert not dl.folder.path("build", "old_vexadef.ini").exists()
    assert file_server.requests_for("b2/vexadef.ini") == []
    messages = dl.messages("DownloadCVBuild")
    assert messages[0] == "start." and messages[-1] == "end."
    assert "CASE 1: Download with 1st URL witout Proxy Settings. SUCCESSFUL." in messages
    assert "After calling VerifyBuildConsistency." in messages


@pytest.mark.parametrize("command,expected_cases,manifest_fetches", [
    # one pass only: the second URL is the first one
    ("build2", ["CASE 1: Download with 1st URL without Proxy Settings.",
                "CASE 1: Download with 1st URL witout Proxy Settings. FAILED.",
                "CASE 4: Download with 1st URL WITH Proxy Settings.",
                "CASE 4: Download with 1st URL WITH Proxy Settings. FAILED.",
                "CASE 7: ******FAILED WITH ALL CASES******."], 2),
    # straight from case 1 to case 2, and case 6 instead of case 5
    ("build", ["CASE 1: Download with 1st URL without Proxy Settings.",
               "CASE 1: Download with 1st URL witout Proxy Settings. FAILED.",
               "CASE 2: Both URLS are same now trying with PROXY SETTTINGS.",
               "CASE 4: Download with 1st URL WITH Proxy Settings.",
               "CASE 4: Download with 1st URL WITH Proxy Settings. FAILED.",
               "CASE 6: Both URLS are same.",
               "CASE 7: ******FAILED WITH ALL CASES******."], 2),
])
def test_urls_equal_ignoring_case_are_tried_once(dl, file_server, command, expected_cases,
                                                 manifest_fetches):
    url1 = file_server.url("Builds/")
    url2 = file_server.url("builds").replace("http://", "HTTP://")
    out = getattr(dl, command)(url1, url2)
    assert (out["result"], out["error"]) == ("0", str(MANIFEST_FAILED))
    assert dl.cases() == expected_cases
    assert manifest_requests(file_server, "Builds") == manifest_fetches
    assert manifest_requests(file_server, "builds") == 0


@pytest.mark.parametrize("command,expected_cases", [
    ("build2", ["CASE 1: Download with 1st URL without Proxy Settings.",
                "CASE 1: Download with 1st URL witout Proxy Settings. FAILED.",
                "CASE 1: Download with 1st URL without Proxy Settings.",
                "CASE 1: Download with 1st URL witout Proxy Settings. FAILED.",
                "CASE: ******FAILED WITH ALL CASES******."]),
    ("build", ["CASE 1: Download with 1st URL without Proxy Settings.",
               "CASE 1: Download with 1st URL witout Proxy Settings. FAILED.",
               "CASE 3: Download with 2nd URL without Proxy Settings.",
               "CASE 3: Download with 2nd URL witout Proxy Settings. FAILED."]),
])
def test_improper_proxy_data_ends_the_job(dl, file_server, command, expected_cases):
    dl.agentcfg("proxy", "--enabled", "1")      # enabled, but no server
    out = getattr(dl, command)(file_server.url("a/"), file_server.url("b/"))
    assert (out["result"], out["error"]) == ("0", str(IMPROPER_PROXY))
    assert dl.cases() == expected_cases
    messages = dl.messages("DownloadCVBuild")
    assert messages.count("ReadProxySettings: Imporper poxy data.") == (2 if command == "build2" else 1)
    assert ("Continue with URL (1)." in messages) == (command == "build2")
    assert manifest_requests(file_server, "a") == 1      # never fetched with the improper data
    assert manifest_requests(file_server, "b") == 1


C1 = "CASE 1: Download with 1st URL without Proxy Settings."
C1_FAILED = "CASE 1: Download with 1st URL witout Proxy Settings. FAILED."
C3 = "CASE 3: Download with 2nd URL without Proxy Settings."
C4 = "CASE 4: Download with 1st URL WITH Proxy Settings."


def test_manifest_missing_at_the_first_url_comes_from_the_second(dl, file_server):
    data = publish(file_server, "two")
    out = dl.build2(file_server.url("one/"), file_server.url("two/"))
    assert (out["result"], out["error"]) == ("1", str(SUCCESS))
    assert out["url"] == file_server.url("two/vexasetup.exe")
    assert dl.folder.path("build", "vexasetup.exe").read_bytes() == data
    # both passes log their cases as the "1st URL"; the pass number tells them apart
    assert dl.cases() == [C1, C1_FAILED, C4, "CASE 4: Download with 1st URL WITH Proxy Settings. FAILED.",
                          C1, "CASE 1: Download with 1st URL witout Proxy Settings. SUCCESSFUL."]
    messages = dl.messages("DownloadCVBuild")
    assert "Continue with URL (1)." in messages
    assert "calling pfnDownloadFileEx." in messages      # proxy mode outlasts the first pass
    assert manifest_requests(file_server, "one") == 2


@pytest.mark.parametrize("via_proxy,expected_cases", [
    (False, [C1, C1_FAILED, C3, "CASE 3: Download with 2nd URL witout Proxy Settings. SUCCESSFUL."]),
    (True, [C1, C1_FAILED, C3, "CASE 3: Download with 2nd URL witout Proxy Settings. FAILED.",
            C4, "CASE 4: Download with 1st URL WITH Proxy Settings. FAILED.",
            "CASE 5: Download with 2nd URL WITH Proxy Settings.",
            "CASE 5: Download with 2nd URL WITH Proxy Settings. SUCCESSFUL."]),
])
def test_relay_build_comes_from_the_url_that_gave_the_manifest(dl, file_server, proxy, via_proxy,
                                                                expected_cases):
    data = publish(file_server, "r")
    host = "127.0.0.1"
    if via_proxy:
        dl.agentcfg("proxy", "--enabled", "1", "--server", "127.0.0.1", "--port", str(proxy.port))
        host = PROXY_ONLY_HOST
    out = dl.build(file_server.url("none/", host=host), file_server.url("r/", host=host))
    assert (out["result"], out["error"]) == ("1", str(SUCCESS))
    assert dl.cases() == expected_cases
    assert dl.folder.path("vexasetup.exe").read_bytes() == data
    assert dl.folder.path("vexadef.ini").exists()
    build_url = file_server.url("r/vexasetup.exe", host=host)
    assert (build_url in [r.path for r in proxy.requests]) == via_proxy


def test_build_url_that_does_not_fit_is_refused(dl, file_server):
    name = "n" * (259 - len(file_server.url("b/")) + 1) + ".exe"
    publish(file_server, "b", name=name)
    out = dl.build2(file_server.url("b/"), file_server.url("b/"))
    assert (out["result"], out["error"]) == ("0", "510")
    assert [r.path for r in file_server.requests] == ["/b/vexadef.ini"]


@pytest.mark.parametrize("corrupt", [False, True], ids=["verified", "corrupted"])
@pytest.mark.parametrize("command", ["build2", "build"])
def test_build_through_the_proxy_after_direct_attempts_failed(dl, file_server, proxy, command,
                                                              corrupt):
    data = publish(file_server, "p", serve=b"tampered" * 1500 if corrupt else None)
    dl.agentcfg("proxy", "--enabled", "1", "--server", "127.0.0.1", "--port", str(proxy.port))
    dl.agentcfg("set", "agent", "AGENT_FLAGS", "avbuilddownloaded", "1")
    seed_partial_download(dl.folder)
    url1 = file_server.url("p/", host=PROXY_ONLY_HOST)     # reachable through the proxy only
    url2 = file_server.url("p2/", host=PROXY_ONLY_HOST)
    out = getattr(dl, command)(url1, url2)
    store = dl.folder.path("build") if command == "build2" else dl.folder.root
    assert out["result"] == ("0" if corrupt else "1")
    assert out["error"] == str(SUCCESS)                  # the last download status
    assert "CASE 4: Download with 1st URL WITH Proxy Settings. SUCCESSFUL." in dl.cases()
    assert any(r.path == url1 + "vexasetup.exe" for r in proxy.requests)
    # A build that fails its check takes the library's partial downloads with it.
    assert partial_download_kept(dl.folder) == (not corrupt)
    if corrupt:
        assert not (store / "vexasetup.exe").exists()
        assert "VerifyBuildConsistency failed." in dl.messages("DownloadCVBuild")
        assert dl.agent_flag() == ("0" if command == "build2" else "1")
    else:
        assert (store / "vexasetup.exe").read_bytes() == data
        assert dl.agent_flag() == "1"


@pytest.mark.parametrize("alt,expected", [(1, "1"), (0, "0")])
def test_alternate_location_takes_the_build_from_the_second_url(dl, file_server, alt, expected):
    data = publish(file_server, "one", alt=alt)
    publish(file_server, "two", data=data, alt=alt)
    (file_server.root / "one" / "vexasetup.exe").unlink()
    out = dl.build2(file_server.url("one/"), file_server.url("two/"))
    assert out["result"] == expected
    if alt:
        assert out["url"] == file_server.url("two/vexasetup.exe")
        assert manifest_requests(file_server, "two") == 1   # manifest fetched again from there
        assert "Continue with next URL." in dl.messages("DownloadCVBuild")
        assert dl.folder.path("build", "vexasetup.exe").read_bytes() == data
    else:
        assert out["error"] == str(NOT_FOUND)
        assert file_server.requests == file_server.requests_for("one/vexadef.ini") + \
            file_server.requests_for("one/vexasetup.exe")


def test_unreadable_manifest_fails_with_531_even_with_alternate_location(dl, file_server):
    for folder in ("one", "two"):
        publish(file_server, folder, alt=1, sections=("OTHER",))
    dl.agentcfg("set", "agent", "FOLDERS", "rootdir", dl.folder.win)
    out = dl.build2(file_server.url("one/"), file_server.url("two/"))
    assert (out["result"], out["error"]) == ("0", str(MANIFEST_UNREADABLE))
    assert "Try with alternate URL." in dl.messages("DownloadCVBuild")
    assert manifest_requests(file_server, "two") == 1
    assert file_server.requests_for("two/vexasetup.exe") == []
    record = json.loads(dl.folder.path("INSTSTS.JSON").read_bytes())
    assert record["ecd"] == MANIFEST_UNREADABLE


def test_unreadable_manifest_with_equal_urls_tries_no_second_pass(dl, file_server):
    publish(file_server, "one", alt=1, sections=("OTHER",))
    out = dl.build2(file_server.url("one/"), file_server.url("ONE"))
    assert (out["result"], out["error"]) == ("0", str(MANIFEST_UNREADABLE))
    assert "Try with alternate URL." not in dl.messages("DownloadCVBuild")
    assert manifest_requests(file_server, "one") == 1


OLD = b"previous build " * 500


@pytest.mark.parametrize("old_manifest,fetched,flag_after", [
    (None, False, "1"),                    # same manifest: the build on disk is verified
    (manifest("vexasetup.exe", OLD), True, "0"),   # another build: flag off, fetched anew
])
def test_manifest_comparison_with_the_previous_run(dl, file_server, old_manifest, fetched,
                                                   flag_after):
    data = publish(file_server, "b")
    build = dl.folder.path("build")
    build.mkdir()
    (build / "vexadef.ini").write_bytes(old_manifest or manifest("vexasetup.exe", data))
    (build / "vexasetup.exe").write_bytes(OLD if fetched else data)
    dl.agentcfg("set", "agent", "AGENT_FLAGS", "avbuilddownloaded", "1")
    out = dl.build2(file_server.url("b/"), file_server.url("b/"), already=1)
    assert out["result"] == "1"
    assert (build / "vexasetup.exe").read_bytes() == data
    assert bool(file_server.requests_for("b/vexasetup.exe")) == fetched
    assert out["url"] == (file_server.url("b/vexasetup.exe") if fetched else "")
    assert dl.agent_flag() == flag_after
    assert not (build / "old_vexadef.ini").exists()
    expected = ("New and old build info are different and setting IsAvDownloaded flag off."
                if fetched else "New and old build info are same.")
    assert expected in dl.messages("DownloadCVBuild")


@pytest.mark.parametrize("command", ["build2", "build"])
@pytest.mark.parametrize("previous,discarded,line", [
    ("same", False, "New and old build info are same."),
    ("changed", True, "New and old build info are different"),
    # Name, length and MD5 the same, but only the previous one gave a SHA-256.
    ("sha256-changed", True, "New and old build info are different"),
    ("unreadable", True, "GetBuildInfo Old failed."),
])
def test_partial_downloads_are_discarded_unless_the_previous_manifest_holds(
        dl, file_server, command, previous, discarded, line):
    """The library's partial downloads belong to the build of the previous
    manifest: kept while the new manifest names the same build, discarded
    when it names another or the previous one cannot be read."""
    data = publish(file_server, "b")
    store = dl.folder.path("build") if command == "build2" else dl.folder.root
    store.mkdir(exist_ok=True)
    (store / "vexadef.ini").write_bytes({
        "same": manifest("vexasetup.exe", data),
        "changed": manifest("vexasetup.exe", OLD),
        "sha256-changed": manifest("vexasetup.exe", data, sha256=True),
        "unreadable": manifest("vexasetup.exe", data, sections=("OTHER",)),
    }[previous])
    seed_partial_download(dl.folder)
    out = getattr(dl, command)(file_server.url("b/"), file_server.url("b/"))
    assert (out["result"], out["error"]) == ("1", str(SUCCESS))
    assert (store / "vexasetup.exe").read_bytes() == data
    assert any(m.startswith(line) for m in dl.messages("DownloadCVBuild")), line
    assert partial_download_kept(dl.folder) == (not discarded)
    assert not (store / "old_vexadef.ini").exists()


def test_already_downloaded_without_a_file_fails_verification(dl, file_server):
    publish(file_server, "b")
    dl.agentcfg("set", "agent", "AGENT_FLAGS", "avbuilddownloaded", "1")
    out = dl.build2(file_server.url("b/"), file_server.url("b/"), already=1)
    assert out["result"] == "0"
    assert file_server.requests_for("b/vexasetup.exe") == []
    assert dl.agent_flag() == "0"


SIZE = 12000


@pytest.mark.parametrize("command", ["build2", "build"])
@pytest.mark.parametrize("free,partial,expected", [
    (SIZE, 0, "1"),               # exactly the file length is enough
    (SIZE - 1, 0, "0"),
    (SIZE - 1, SIZE - 10, "0"),   # a partial file does not lower the demand
])
def test_free_space_for_the_whole_build_is_required(dl, file_server, command, free, partial,
                                                    expected):
    publish(file_server, "b", data=b"x" * SIZE)
    store = dl.folder.path("build") if command == "build2" else dl.folder.root
    store.mkdir(exist_ok=True)
    if partial:
        (store / "vexasetup.exe").write_bytes(b"x" * partial)
    out = getattr(dl, command)(file_server.url("b/"), file_server.url("c/"), free_bytes=free)
    assert out["result"] == expected
    messages = dl.messages("DownloadCVBuild")
    if expected == "0":
        assert out["error"] == str(NO_DISK_SPACE)
        assert file_server.requests_for("b/vexasetup.exe") == []
        assert "IsDiskFreeSpaceAvailable failed." in messages
    if partial:
        assert "Required free space (20)." in messages


def test_manifest_length_beyond_any_free_space_is_refused(dl, file_server):
    publish(file_server, "b", length=2147483647)
    out = dl.build2(file_server.url("b/"), file_server.url("b/"), free_bytes=2 ** 31 - 2)
    assert (out["result"], out["error"]) == ("0", str(NO_DISK_SPACE))
    assert file_server.requests_for("b/vexasetup.exe") == []


# --- INET_DownloadFile2 and DownloadFile ---------------------------------------

@pytest.mark.parametrize("proxy_args,expected,requests,message", [
    # disabled proxy settings (an empty server is then not improper): a
    # second attempt without proxy, and the partial downloads discarded
    # after it, as after any second attempt that succeeds
    (["--enabled", "0"], "1", 2,
     "calling pfnDownloadFileEx without Proxy Settings."),
    (None, "0", 1, "ReadProxySettings failed."),                  # no retry
    (["--enabled", "1"], "0", 1, "ReadProxySettings: improper Proxy data."),
])
def test_single_file_second_attempt(dl, file_server, proxy_args, expected, requests, message):
    data = file_server.add_file("f/clean.exe", b"cleaner" * 100)
    file_server.fault("f/clean.exe", status=503, times=1)
    if proxy_args is not None:
        dl.agentcfg("proxy", *proxy_args)
    seed_partial_download(dl.folder)
    target = dl.folder.path("clean.exe")
    out = dl.run("inet", file_server.url("f/clean.exe"), dl.folder.win + "clean.exe")
    assert (out["result"], out["error"]) == (expected, "0")
    assert len(file_server.requests_for("f/clean.exe")) == requests
    assert message in dl.messages("INET_DownloadFile2")
    assert partial_download_kept(dl.folder) == (expected == "0")
    if expected == "1":
        assert target.read_bytes() == data


def test_single_file_through_the_proxy(dl, file_server, proxy):
    data = file_server.add_file("f/minupg.ini", b"[download]\r\nsvpack=x.exe\r\n")
    dl.agentcfg("proxy", "--enabled", "1", "--server", "127.0.0.1", "--port", str(proxy.port))
    seed_partial_download(dl.folder)
    url = file_server.url("f/minupg.ini", host=PROXY_ONLY_HOST)
    out = dl.run("inet", url, dl.folder.win + "minupg.ini")
    assert out["result"] == "1"
    assert dl.folder.path("minupg.ini").read_bytes() == data
    assert not partial_download_kept(dl.folder), "discarded after the fetch through the proxy"
    assert [r.path for r in proxy.requests] == [url]
    messages = dl.messages("INET_DownloadFile2")
    assert "pfnCVAC3DownloadFileEx failed." in messages
    assert "calling pfnDownloadFileEx with Proxy Settings." in messages


def test_single_file_fetched_directly_keeps_the_partial_downloads(dl, file_server):
    data = file_server.add_file("f/x.ini", b"[x]\r\n")
    seed_partial_download(dl.folder)
    out = dl.run("inet", file_server.url("f/x.ini"), dl.folder.win + "x.ini")
    assert out["result"] == "1"
    assert dl.folder.path("x.ini").read_bytes() == data
    assert partial_download_kept(dl.folder)


@pytest.mark.parametrize("command", ["inet", "build2"])
def test_broken_download_is_continued_from_the_work_folder_by_the_next_run(dl, file_server,
                                                                           command):
    """The routines hand the library its work folder, temp\\download, so the
    bytes of a broken transfer wait there and the next run asks for the rest."""
    data = bytes(range(256)) * 400
    if command == "inet":
        file_server.add_file("f/clean.exe", data)
        path, run = "f/clean.exe", lambda: dl.run("inet", file_server.url("f/clean.exe"),
                                                    dl.folder.win + "clean.exe")
        target = dl.folder.path("clean.exe")
    else:
        publish(file_server, "f", data=data)
        path, run = "f/vexasetup.exe", lambda: dl.build2(file_server.url("f/"),
                                                          file_server.url("f/"))
        target = dl.folder.path("build", "vexasetup.exe")
    file_server.fault(path, drop_after=30000, times=1)

    assert run()["result"] == "0"
    assert not target.exists()
    kept = sorted(p.suffix for p in dl.folder.path("temp", "download").iterdir())
    assert kept == [".part", ".rsum"]

    assert run()["result"] == "1"
    assert target.read_bytes() == data
    first, second = file_server.requests_for(path)[-2:]
    assert first.header("Range") is None
    assert second.header("Range") == "bytes=30000-"
    assert list(dl.folder.path("temp", "download").iterdir()) == []


@pytest.mark.parametrize("second,expected,error,calls", [
    (None, "0", str(FILE_DOWNLOAD_FAILED), 1),       # absent second URL: one call only
    ("good/x.ini", "1", "0", 2),
    ("missing/x.ini", "0", str(FILE_DOWNLOAD_FAILED), 2),
])
def test_download_file_tries_the_second_url_after_the_first(dl, file_server, second, expected,
                                                            error, calls):
    data = file_server.add_file("good/x.ini", b"[x]\r\n")
    second_url = file_server.url(second) if second else "-"
    out = dl.run("file", file_server.url("missing/x.ini"), second_url, dl.folder.win + "x.ini")
    assert (out["result"], out["error"]) == (expected, error)
    messages = dl.messages("DownloadFile")
    assert messages.count("calling INET_DownloadFile2 1.") == 1
    assert sum(m.startswith("calling INET_DownloadFile2") for m in messages) == calls
    if expected == "1":
        assert dl.folder.path("x.ini").read_bytes() == data


def test_download_file_from_the_second_url_keeps_no_error_of_the_first(dl, file_server):
    file_server.add_file("good/x.ini", b"[x]\r\n")
    too_long = file_server.url("f/" + "x" * 300)        # refused with 520 before any request
    out = dl.run("file", too_long, file_server.url("good/x.ini"), dl.folder.win + "x.ini")
    assert (out["result"], out["error"]) == ("1", "0")
    messages = dl.messages("INET_DownloadFile2")
    refused = next(i for i, m in enumerate(messages) if m.startswith("URL too long"))
    assert messages[refused + 1] == "end.", "the refusal logs the exit too"
