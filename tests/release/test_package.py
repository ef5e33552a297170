"""The release package that `cpack` makes in the build folder: exactly the
program, the log viewer and the note naming the suite's files, and a
program that carries its version record."""

import subprocess
import zipfile

import pytest

from conftest import pe_imports, version_resource

WINDOWS_DLLS = {"kernel32.dll", "advapi32.dll", "user32.dll", "shell32.dll", "shfolder.dll",
                "ole32.dll", "oleaut32.dll", "crypt32.dll", "version.dll", "msvcrt.dll"}


@pytest.fixture(scope="module")
def package(request, tmp_path_factory):
    build_dir = request.config.getoption("--build-dir")
    out = tmp_path_factory.mktemp("package")
    subprocess.run([request.config.getoption("--cpack"), "-B", str(out)], cwd=build_dir,
                   check=True, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=600)
    archives = list(out.glob("*.zip"))
    assert len(archives) == 1, archives
    with zipfile.ZipFile(archives[0]) as archive:
        files = {info.filename: archive.read(info) for info in archive.infolist()
                 if not info.is_dir()}
    return archives[0].name, files


def test_package_holds_exactly_what_ships(package):
    name, files = package
    assert name.startswith("vexabldn-") and name.endswith("-win32.zip"), name
    top = name[:-len(".zip")]
    assert sorted(files) == sorted(f"{top}/{file}" for file in
                                   ("vexabldn.exe", "vexalogcat.exe", "SUITE-FILES.txt"))


def test_packaged_program_carries_its_version_record(package):
    name, files = package
    version = name[len("vexabldn-"):-len("-win32.zip")]
    program = files[f"vexabldn-{version}-win32/vexabldn.exe"]
    record = version_resource(program)
    assert record is not None, "no version record"
    assert record["fixed"] == version
    assert record["FileVersion"] == record["ProductVersion"] == version
    assert record["OriginalFilename"] == "vexabldn.exe"


def test_note_names_every_suite_library_the_program_imports(package, build_dir, objdump):
    name, files = package
    note = files[name[:-len(".zip")] + "/SUITE-FILES.txt"].decode("utf-8")
    suite = set(pe_imports(objdump, build_dir / "bin" / "vexabldn.exe")) - WINDOWS_DLLS
    assert suite, "the program imports the suite's agent support library"
    for library in suite:
        assert library in note.lower(), library
    for other in ("wirenet.dll", "vexres.dll", "vexasrvc.exe", "REBOOTUI.EXE"):
        assert other in note, other
