"""agentcfg.exe with the settings it keeps encrypted: the tenant configuration key."""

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
