"""The client agent's typical request, `vexabldn.exe URL1 URL2`, through
Debian's own servers instead of the scripted ones (real_servers.py): the
build published on Apache and fetched from it directly and after a 302, and
fetched through squid, which asks for Basic authentication like a corporate
proxy and alone knows the build server's host name, with the agent's proxy
account right, wrong and missing. The scripted servers stay for the faults
only they can script."""

import socket

import pytest

from install_bed import (DOWNLOAD_STATUS_EVENT, SETUP_NAME, STATUS_EVENT, SUITE_VERSION,
                         InstallBed, actions, hold, in_order)
from net_bed import PROXY_ONLY_HOST, PROXY_PASSWORD, PROXY_USER
from real_servers import ApacheServer, SquidProxy
from servers import LOOPBACK

SUCCESS, FAILURE = 1, 0
CONNECT_FAILED, PROXY_AUTH_FAILED = 102, 110     # wirenet.dll's status codes
MANIFEST_FAILED = 525


@pytest.fixture
def apache():
    with ApacheServer() as server:
        yield server


@pytest.fixture
def squid():
    """Knows the made-up host name PROXY_ONLY_HOST as 127.0.0.1 and lets
    through only the agent's account of net_bed."""
    with SquidProxy({PROXY_ONLY_HOST: LOOPBACK}, PROXY_USER, PROXY_PASSWORD) as server:
        yield server


@pytest.fixture
def bed(program_folder, apache, tmp_path):
    """The bed of test_install.py with its build published on Apache."""
    bed = InstallBed(program_folder, apache, tmp_path)
    try:
        yield bed
    finally:
        for process in bed.background:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=60)
        bed.close()


def run_typical_request(bed, url1, url2):
    """Runs `vexabldn.exe URL1 URL2` with the setup double reporting result 1
    and the agent's two events held; returns the exit code and the events."""
    bed.installer(ecd=1)
    events = hold(bed, STATUS_EVENT, DOWNLOAD_STATUS_EVENT)
    return bed.run(url1, url2), events


def check_installed(bed, url1, events):
    """What the typical request leaves when it installed the build of url1:
    as test_install.py's typical request has it."""
    driver = bed.messages("CorvaneInstaller")
    assert f"AV Downloaded from {url1}/{SETUP_NAME} URL" in driver
    assert bed.folder.path("build", SETUP_NAME).read_bytes() == bed.double
    timing = bed.advanced_settings()
    assert int(timing["avdlend"]) >= int(timing["avdlstart"]) > 0
    assert events[DOWNLOAD_STATUS_EVENT].was_set()
    runs = bed.installer_runs()
    assert len(runs) == 1
    assert runs[0]["commandline"].split('" ')[0].lower().endswith("\\build\\" + SETUP_NAME)
    assert bed.product_value("CType") == "4"
    assert bed.product_value("AdminConsoleVersion") == SUITE_VERSION
    version = f"AdminConsoleVersion={SUITE_VERSION}"
    assert bed.trust_calls() == [
        "trust CType=absent AdminConsoleVersion=absent", f"untrust CType=absent {version}",
        f"trust CType=absent {version}", f"untrust CType=4 {version}",
        f"trust CType=4 {version}", f"untrust CType=4 {version}"]
    restarts = bed.agent_restarts()
    assert len(restarts) == 1 and restarts[0]["commandline"].endswith(" -restart")
    assert bed.error_ini() == {"ERROR": 568, "INSTALL": 1}
    assert bed.status_record() == {"ecd": 1}
    assert actions(bed) == ["Downloading {p} Build.", "Downloading {p} Build Successful.",
                            "Calling {p} Installation.", "{p} Installation Successful."]
    assert events[STATUS_EVENT].was_set()
    assert "end(successful)." in driver


def served_whole(apache, folder):
    """(path, status, bytes) of the build's two files as Apache served them."""
    return [(f"/{folder}/{name}", 200, (apache.root / folder / name).stat().st_size)
            for name in ("vexadef.ini", SETUP_NAME)]


# --- Apache ------------------------------------------------------------------------

@pytest.mark.parametrize("path", ["b1", "moved/b1"], ids=["published", "redirected"])
def test_typical_request_installs_the_build_apache_serves(bed, apache, path):
    """The build from Apache, at its own URL or at one Apache answers with a
    302 to it (a path under moved/): the program follows the redirect."""
    bed.publish("b1")
    url1 = apache.url(path)

    code, events = run_typical_request(bed, url1, apache.url("b2"))

    assert code == SUCCESS
    check_installed(bed, url1, events)
    served = [(r.path, r.status, r.length) for r in apache.requests if r.status != 302]
    assert served == served_whole(apache, "b1"), "each file once, whole, nothing of URL2"
    redirected = [r.path for r in apache.requests if r.status == 302]
    assert redirected == ([f"/{path}/vexadef.ini", f"/{path}/{SETUP_NAME}"]
                          if path != "b1" else [])


# --- squid with Basic authentication --------------------------------------------

# One URL's attempts: directly, which fails (the name is not resolved without
# the proxy), then through the proxy.
DIRECT_THEN_PROXY = ["CASE 1: Download with 1st URL without Proxy Settings.",
                     f"pfnCVDownloadFileEx failed - Error Code ({CONNECT_FAILED}).",
                     "CASE 1: Download with 1st URL witout Proxy Settings. FAILED.",
                     "CASE 4: Download with 1st URL WITH Proxy Settings."]
WRONG_PASSWORD = "Pw-wrong-51d0"


def run_through_squid(bed, apache, squid, user=None, password=None):
    """The agent's proxy settings name squid (with the account, when given);
    the build is published on Apache under a host name squid alone resolves.
    Runs the typical request; returns the exit code, the events and the URLs."""
    with pytest.raises(OSError):
        socket.getaddrinfo(PROXY_ONLY_HOST, apache.port)
    options = ["--user", user, "--password-stdin"] if user else []
    bed.folder.run("agentcfg.exe", "proxy", "--enabled", "1", "--server", LOOPBACK,
                   "--port", squid.port, *options,
                   input=password.encode() + b"\n" if password else None, check=True)
    bed.publish("b1")
    urls = apache.url("b1", host=PROXY_ONLY_HOST), apache.url("b2", host=PROXY_ONLY_HOST)
    code, events = run_typical_request(bed, *urls)
    assert PROXY_PASSWORD not in bed.folder.log_text()
    assert WRONG_PASSWORD not in bed.folder.log_text()
    return code, events, urls


def test_typical_request_through_squid_with_the_agents_proxy_account(bed, apache, squid):
    """Every direct attempt fails, so the build can only come through squid,
    which lets it through with the agent's account: the program installs it."""
    code, events, (url1, _) = run_through_squid(bed, apache, squid, PROXY_USER, PROXY_PASSWORD)

    assert code == SUCCESS
    in_order(bed.messages("DownloadCVBuild"), DIRECT_THEN_PROXY +
             ["CASE 4: Download with 1st URL WITH Proxy Settings. SUCCESSFUL."])
    check_installed(bed, url1, events)
    # Each file is asked for without credentials first (squid answers 407),
    # then with the account, and squid fetches it from Apache.
    through_squid = [(r.path, r.status, r.user) for r in squid.requests]
    assert [entry for entry in through_squid if entry[1] != 407] == [
        (f"{url1}/vexadef.ini", 200, PROXY_USER), (f"{url1}/{SETUP_NAME}", 200, PROXY_USER)]
    assert [(r.path, r.status, r.length) for r in apache.requests] == served_whole(apache, "b1")
    assert all("(squid/" in r.via for r in apache.requests), "every request came from squid"


@pytest.mark.parametrize("user,password", [(PROXY_USER, WRONG_PASSWORD), (None, None)],
                         ids=["wrong-password", "no-account"])
def test_squid_refusing_the_account_fails_the_download(bed, apache, squid, user, password):
    """squid answers 407 to every attempt, with a wrong password or with no
    account at all: both URLs fail through the proxy (the library's 110),
    the job ends as a build that could not be downloaded (525), nothing is
    installed and no request reaches Apache."""
    code, events, (url1, url2) = run_through_squid(bed, apache, squid, user, password)

    assert code == FAILURE
    refused = DIRECT_THEN_PROXY + [
        "CASE 4: Download with 1st URL WITH Proxy Settings. FAILED.",
        f"pfnCVDownloadFileEx failed - Error Code ({PROXY_AUTH_FAILED})."]
    in_order(bed.messages("DownloadCVBuild"), refused + ["Continue with URL (1)."] + refused +
             ["CASE 7: ******FAILED WITH ALL CASES******."])
    assert "DownloadCVBuild2 failed." in bed.messages("CorvaneInstaller")
    assert bed.error_ini() == {"ERROR": MANIFEST_FAILED}
    assert bed.status_record()["ecd"] == MANIFEST_FAILED
    assert actions(bed) == ["Downloading {p} Build.", "Downloading {p} Build failed."]
    assert bed.installer_runs() == []
    assert bed.product_value("AdminConsoleVersion") is None
    assert events[STATUS_EVENT].was_set()
    # Each URL's manifest was refused, with the account's name when one was given.
    through_squid = squid.requests
    assert {(r.path, r.status) for r in through_squid} == {
        (f"{url1}/vexadef.ini", 407), (f"{url2}/vexadef.ini", 407)}
    assert {r.user for r in through_squid} == {"-", user or "-"}
    assert apache.requests == [], "nothing got past the proxy"
