"""The release package that `cpack` makes in the build folder: exactly the
program, the log viewer, the note naming the suite's files and the Group
Policy template of the signature policy; a program that carries its version
record; and a template whose every reference resolves and whose keys and
values are the ones the program reads."""

import re
import subprocess
import xml.etree.ElementTree as ElementTree
import zipfile

import pytest

from conftest import pe_imports, version_resource

ADMX = "PolicyDefinitions/vexabldn.admx"
ADML = "PolicyDefinitions/en-US/vexabldn.adml"
POLICY_KEY = "SOFTWARE\\Policies\\Vexa\\vexabldn"
NS = {"p": "http://schemas.microsoft.com/GroupPolicy/2006/07/PolicyDefinitions"}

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
                                   ("vexabldn.exe", "vexalogcat.exe", "vexareport.exe", "SUITE-FILES.txt",
                                    ADMX, ADML))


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


# --- the Group Policy template ---------------------------------------------------

@pytest.fixture(scope="module")
def template(package):
    """(ADMX root, ADML root) of the packaged template, parsed."""
    name, files = package
    top = name[:-len(".zip")]
    return (ElementTree.fromstring(files[f"{top}/{ADMX}"]),
            ElementTree.fromstring(files[f"{top}/{ADML}"]))


def references(root, kind):
    """Every $(kind.id) an attribute of the ADMX names."""
    found = set()
    for element in root.iter():
        for value in element.attrib.values():
            found.update(re.findall(rf"\$\({kind}\.([^)]+)\)", value))
    return found


def test_every_reference_of_the_template_resolves(template):
    admx, adml = template
    assert admx.tag == f"{{{NS['p']}}}policyDefinitions"
    assert adml.tag == f"{{{NS['p']}}}policyDefinitionResources"
    strings = {s.get("id") for s in adml.iterfind("p:resources/p:stringTable/p:string", NS)}
    presentations = {p.get("id"): p for p in
                     adml.iterfind("p:resources/p:presentationTable/p:presentation", NS)}
    # Both ways: no missing text, no text left over from a setting that went.
    assert references(admx, "string") == strings
    assert references(admx, "presentation") == set(presentations)
    categories = {c.get("name") for c in admx.iterfind("p:categories/p:category", NS)}
    supported = {d.get("name")
                 for d in admx.iterfind("p:supportedOn/p:definitions/p:definition", NS)}
    for policy in admx.iterfind("p:policies/p:policy", NS):
        name = policy.get("name")
        assert policy.find("p:parentCategory", NS).get("ref") in categories, name
        assert policy.find("p:supportedOn", NS).get("ref") in supported, name
        # Each element of a setting has its one control in the setting's presentation.
        elements = {e.get("id") for e in policy.find("p:elements", NS)}
        presentation = presentations[policy.get("presentation")[len("$(presentation."):-1]]
        assert {control.get("refId") for control in presentation} == elements, name


def test_template_sets_the_keys_and_values_the_program_reads(template, package):
    admx, adml = template
    texts = {s.get("id"): s.text for s in adml.iterfind("p:resources/p:stringTable/p:string", NS)}
    policies = {p.get("name"): p for p in admx.iterfind("p:policies/p:policy", NS)}
    assert set(policies) == {"SignatureMode", "TrustedSigners"}
    assert all(policy.get("class") == "Machine" for policy in policies.values())

    mode = policies["SignatureMode"]
    assert mode.get("key") == POLICY_KEY
    [choice] = mode.find("p:elements", NS)
    assert choice.tag == f"{{{NS['p']}}}enum"
    assert choice.get("valueName") == "SignatureMode" and choice.get("key") in (None, POLICY_KEY)
    items = [(texts[item.get("displayName")[len("$(string."):-1]].split(":")[0],
              int(item.find("p:value/p:decimal", NS).get("value")))
             for item in choice.iterfind("p:item", NS)]
    assert dict(items) == {"Enforce": 1, "Audit": 2}          # REG_DWORD
    dropdown = adml.find("p:resources/p:presentationTable/p:presentation/"
                         f"p:dropdownList[@refId='{choice.get('id')}']", NS)
    assert items[int(dropdown.get("defaultItem", "0"))] == ("Enforce", 1), "the choice offered"

    signers = policies["TrustedSigners"]
    [listed] = signers.find("p:elements", NS)
    assert listed.tag == f"{{{NS['p']}}}list"
    assert (listed.get("key") or signers.get("key")) == POLICY_KEY + "\\TrustedSigners"
    assert listed.get("expandable") in (None, "false"), "REG_SZ values"
    assert listed.get("additive") in (None, "false"), "the list replaces what was there"

    # The program's own policy key and value names, as the packaged program
    # holds them.
    name, files = package
    program = files[name[:-len(".zip")] + "/vexabldn.exe"]
    for text in (POLICY_KEY, "SignatureMode", "TrustedSigners"):
        assert text.encode("utf-16-le") + b"\0\0" in program, text
