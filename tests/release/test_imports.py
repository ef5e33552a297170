"""vexabldn.exe runs on Windows Vista and later: it must not import a
function of a later Windows, which would keep it from loading there. All of
the product's code is in vexabldn.exe; the DLLs it loads are the suite's
own (their stand-ins are built here) and Windows'."""

from pathlib import Path

from conftest import pe_imports

HERE = Path(__file__).parent

# Windows' own DLLs, and the suite's agent support and product-version
# libraries, which lie beside the program.
ALLOWED_DLLS = {"kernel32.dll", "advapi32.dll", "user32.dll", "shell32.dll", "shfolder.dll",
                "ole32.dll", "oleaut32.dll", "crypt32.dll", "version.dll", "msvcrt.dll",
                "vexamisc.dll", "prodver.dll"}


def newer_functions():
    """{name: version} of tests/release/newer_than_windows_vista.txt."""
    newer = {}
    for line in (HERE / "newer_than_windows_vista.txt").read_text().splitlines():
        if line.strip() and not line.startswith("#"):
            name, version = line.split()
            newer[name] = version
    return newer


def test_program_imports_no_function_newer_than_windows_vista(build_dir, objdump):
    imports = pe_imports(objdump, build_dir / "bin" / "vexabldn.exe")
    # The reading itself works: the program's own calls are there.
    assert {"CreateProcessW", "GetShortPathNameW", "LoadLibraryExW"} <= imports["kernel32.dll"]
    newer = newer_functions()
    assert len(newer) > 100 and newer.get("GetActiveProcessorCount") == "0x0601"
    too_new = sorted(f"{dll}!{name} (needs _WIN32_WINNT {newer[name]})"
                     for dll, names in imports.items() for name in names if name in newer)
    assert too_new == []


def test_program_imports_only_windows_and_suite_libraries(build_dir, objdump):
    imports = pe_imports(objdump, build_dir / "bin" / "vexabldn.exe")
    assert set(imports) <= ALLOWED_DLLS, sorted(set(imports) - ALLOWED_DLLS)
