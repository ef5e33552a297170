"""vexabldn.exe loads beside the suite's own vexamisc.dll and prodver.dll,
whose exports are exactly the interface below: an import of anything else
(a function only the stand-ins offer, or a name where the suite's library
exports an ordinal) keeps Windows from loading the program at all ("entry
point not found"), so no job runs and nothing is reported."""

import pytest

from conftest import pe_import_entries

# The suite libraries' interface. Ints are the functions the libraries
# export by ordinal only (the number), strings those exported by name.
SUITE_INTERFACE = {
    "vexamisc.dll": {
        # agent data store
        18,   # CLOpenDatabase
        16,   # CLGetDataByType
        17,   # CLSetDataByType
        19,   # CLCloseDatabase
        "CLOpenDatabaseWithPath",
        # folders and settings
        "GetModulePathW",
        1,    # GetClientAgentRootDir
        4,    # GetClientAgentTempDir
        "GetNorvaleAllUsersProfilePath",
        "GetClientAgentGlobalInfoFromINI",
        "SetClientAgentGlobalInfoToINI",
        "GetClientUpgradeType",
        "GetClientAutoUpgrade",
        "SetClientAutoUpgrade",
        "GetIsAVBuildDownloaded",
        "SetIsAVBuildDownloaded",
        "GetPTPStatus",
        "SetAVUpgradeStatus",
        "GetRebootOnRedirValue",
        "SetRebootOnRedirValue",
        8,    # ReadProxySettings
        # older-agent uninstall
        "AIPreInstGetUninstPwdDetails",
        "GetAvData",
        "getMAC",
        "GetClientGUIDFromPath",
        "GetClientGUIDFromPathDecrypted",
        "DeriveMasterKey",
        "GenerateCipher",
    },
    "prodver.dll": {
        8,    # the path stored under a registry key
        20,   # GetProductVersion
        22,   # GetVersionString
    },
}


def describe(entry):
    return f"ordinal {entry}" if isinstance(entry, int) else entry


@pytest.mark.parametrize("dll", sorted(SUITE_INTERFACE))
def test_program_imports_nothing_beyond_the_suite_library_interface(build_dir, objdump, dll):
    imports = pe_import_entries(objdump, build_dir / "bin" / "vexabldn.exe")
    assert dll in imports, f"the program no longer imports {dll}: the table needs a look"
    beyond = sorted(map(describe, imports[dll] - SUITE_INTERFACE[dll]))
    assert beyond == [], f"{dll} exports none of these: {beyond}"


def test_reading_tells_ordinals_from_names(build_dir, objdump):
    # The reading itself: the data store is imported by ordinal, the agent
    # flags by name.
    imports = pe_import_entries(objdump, build_dir / "bin" / "vexabldn.exe")
    assert {18, 16, 17, 19, "GetIsAVBuildDownloaded"} <= imports["vexamisc.dll"]
    assert "CLOpenDatabase" not in imports["vexamisc.dll"]
    assert {20, 22} <= imports["prodver.dll"]
