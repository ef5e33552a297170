"""agentcfg.exe with the settings it keeps encrypted (the proxy password) or
secret (the uninstall master seed and password details): none is taken from
the command line, none is printed."""

import shutil

import pytest

from net_bed import PROXY_ONLY_HOST, PROXY_PASSWORD, PROXY_USER

KEY = "Zk3qP0vLw8RtY2nB4sHd1A=="


def agent_ini(folder):
    path = folder.path("config", "agent.ini")
    return path.read_bytes().decode("utf-16") if path.exists() else ""


def agentcfg(folder, *args, secret=None):
    """Runs agentcfg; secret, when given, is its standard input (one line)."""
    stdin = None if secret is None else (secret + "\n").encode("utf-8")
    return folder.run("agentcfg.exe", *args, input=stdin)


@pytest.mark.parametrize("args", [
    ["set", "agent", "PROXY", "password", KEY],             # by hand it would stand in the clear
    ["set", "agent", "UNINSTALL", "masterseed", KEY],
    ["item", "set", "2", KEY.encode().hex()],
    ["proxy", "--user", "bob", "--password", KEY],
    ["proxy", "--password-stdin"],                          # nothing on standard input
], ids=["password-by-hand", "masterseed", "item-2", "proxy-password", "empty-password"])
def test_secrets_on_the_command_line_are_refused(program_folder, args):
    result = agentcfg(program_folder, *args)
    assert result.returncode == 1
    assert agent_ini(program_folder) == ""
    assert not program_folder.path("config", "agentstore.ini").exists()


def test_show_and_item_get_never_print_the_uninstall_secrets(program_folder):
    folder = program_folder
    seed = "0F1E2D3C4B5A69788796A5B4C3D2E1F0"
    details = "details of the old agent's uninstall password".encode("utf-16-le") + b"\0\0"
    assert agentcfg(folder, "set", "agent", "UNINSTALL", "masterseed", "--stdin",
                    secret=seed).returncode == 0
    assert agentcfg(folder, "item", "set", "2", "--stdin", secret=details.hex()).returncode == 0
    assert agentcfg(folder, "item", "dword", "56", "1").returncode == 0
    assert seed in agent_ini(folder), "the seed is stored as given"

    result = agentcfg(folder, "show")
    assert result.returncode == 0
    shown = result.stdout.decode("utf-8")
    assert "masterseed=(secret, not shown)" in shown
    assert "2=(secret, not shown)" in shown
    assert seed not in shown and details.hex() not in shown.lower()
    assert "56=01000000" in shown, "other items are shown"

    item = agentcfg(folder, "item", "get", "2")
    assert item.returncode == 0
    assert item.stdout.decode("utf-8").strip() == "(secret, not shown)"
    store = folder.path("config", "agentstore.ini").read_bytes().decode("utf-16")
    assert details.hex().upper() in store.upper(), "the item is stored as given"


def test_secret_written_by_hand_with_blanks_is_not_shown(program_folder):
    program_folder.write_config("agent.ini", "[UNINSTALL]\r\n masterseed = 0F1E2D\r\n")
    shown = agentcfg(program_folder, "show").stdout.decode("utf-8")
    assert "0F1E2D" not in shown
    assert "(secret, not shown)" in shown


def test_proxy_password_from_standard_input_reaches_the_proxy(program_folder, file_server,
                                                                auth_proxy):
    """The password stored from standard input is the one the program later
    gives the proxy: a download through a proxy that asks for it succeeds."""
    folder = program_folder
    shutil.copy(folder.tools_dir / "vexadl.exe", folder.root)
    assert agentcfg(folder, "proxy", "--enabled", "1", "--server", "127.0.0.1", "--port",
                    str(auth_proxy.port), "--user", PROXY_USER, "--password-stdin",
                    secret=PROXY_PASSWORD).returncode == 0
    assert PROXY_PASSWORD not in agent_ini(folder)
    assert PROXY_PASSWORD not in agentcfg(folder, "show").stdout.decode("utf-8")

    data = file_server.add_file("f/minupg.ini", b"[download]\r\nsvpack=x.exe\r\n")
    url = file_server.url("f/minupg.ini", host=PROXY_ONLY_HOST)
    result = folder.run("vexadl.exe", "inet", url, folder.win + "minupg.ini", timeout=300)
    assert result.returncode == 0
    assert "result 1" in result.stdout.decode("utf-8")
    assert folder.path("minupg.ini").read_bytes() == data
