"""agentcfg.exe with the settings it keeps encrypted (the tenant configuration
key) or secret (the uninstall master seed and password details)."""

KEY = "Zk3qP0vLw8RtY2nB4sHd1A=="


def agent_ini(folder):
    path = folder.path("config", "agent.ini")
    return path.read_bytes().decode("utf-16") if path.exists() else ""


def test_tenant_key_is_stored_encrypted_and_never_shown(program_folder):
    folder = program_folder
    assert folder.run("agentcfg.exe", "tenantkey", KEY).returncode == 0
    assert "[TENANT]" in agent_ini(folder)
    assert KEY not in agent_ini(folder)

    shown = folder.run("agentcfg.exe", "show", check=True).stdout.decode("utf-8")
    assert "configkey=(encrypted, not shown)" in shown
    assert KEY not in shown

    # Written by hand it would stand in the clear: refused.
    refused = folder.run("agentcfg.exe", "set", "agent", "TENANT", "configkey", KEY)
    assert refused.returncode == 1
    assert KEY not in agent_ini(folder)

    assert folder.run("agentcfg.exe", "tenantkey", "--remove").returncode == 0
    assert "configkey" not in agent_ini(folder)
    assert folder.run("agentcfg.exe", "tenantkey").returncode == 1


def test_show_never_prints_the_uninstall_secrets(program_folder):
    folder = program_folder
    seed = "0F1E2D3C4B5A69788796A5B4C3D2E1F0"
    details = "details of the old agent's uninstall password".encode("utf-16-le") + b"\0\0"
    assert folder.run("agentcfg.exe", "set", "agent", "UNINSTALL", "masterseed", seed).returncode == 0
    assert folder.run("agentcfg.exe", "item", "set", "2", details.hex()).returncode == 0
    assert folder.run("agentcfg.exe", "item", "dword", "56", "1").returncode == 0

    result = folder.run("agentcfg.exe", "show")
    assert result.returncode == 0
    shown = result.stdout.decode("utf-8")
    assert "masterseed=(secret, not shown)" in shown
    assert "2=(secret, not shown)" in shown
    assert seed not in shown and details.hex() not in shown.lower()
    assert "56=01000000" in shown, "other items are shown"
