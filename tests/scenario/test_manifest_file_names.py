"""Manifests that name a file of the suite, through the real vexabldn.exe:
the service pack (-casp), the minor-upgrade pack of the protection product
job and the relay client upgrade (-carpupg) store what their manifest names
in the program folder, beside the program and the suite's files, and start
it. A name that would replace such a file (or delete it when the check
fails), reach it through its short-name alias or through a trailing dot
that Windows drops, or that names no program, is refused as an unreadable
manifest: the job's manifest code, nothing asked of the server past the
manifest, nothing started, and the suite's file byte for byte as it was."""

import hashlib
import zlib

import pytest

from install_bed import FAILURE, manifest, records

# The bytes a server would put in place of the suite's file.
FOREIGN = b"MZ not the suite's file " * 64


def absent_or_bytes(path):
    return path.read_bytes() if path.exists() else None


def seeded(bed, name):
    """Makes sure the program folder holds name (the suite's own files are
    there already; the tenant file and the agent's service program get
    stand-in bytes) and returns its path. crypt32.dll stays absent: the
    program imports it and would load a copy found in its folder."""
    path = bed.folder.path(name)
    if name.lower() != "crypt32.dll" and not path.exists():
        path.write_bytes(f"{name} of the suite\r\n".encode())
    return path


# name in the manifest (a callable for an alias the prefix makes) -> the
# suite's file it would reach, or None for a name that is simply no program.
NAMES = {
    "crypt32": ("crypt32.dll", "crypt32.dll"),
    "vexamisc": ("vexamisc.dll", "vexamisc.dll"),
    "tenant-file": ("clagnt.dat", "clagnt.dat"),
    "scanchk": ("scanchk.dat", "scanchk.dat"),
    # Wine gives an 8.3 name its own name as its short name (vexamisc.dll);
    # a longer name gets a hashed alias (vexauphelper.exe: VEXA~2DM.EXE).
    "short-vexamisc": (lambda bed: bed.folder.short_name("vexamisc.dll"), "vexamisc.dll"),
    "short-helper": (lambda bed: bed.folder.short_name("vexauphelper.exe"), "vexauphelper.exe"),
    "trailing-dot": ("vexasrvc.exe.", "vexasrvc.exe"),
    "library-to-start": ("vexapack.dll", None),
}


def sp_manifest(name, data):
    return (f"[download]\r\nsvpack={name}\r\n[filelength]\r\nsvpack={len(data):08X}\r\n"
            f"[checksum1]\r\nsvpack={zlib.crc32(data):08X}\r\n"
            f"[checksum2]\r\nsvpack={hashlib.md5(data).hexdigest()}\r\n").encode()


def service_pack(bed, name):
    bed.server.add_file("sp/capatch.ini", sp_manifest(name, FOREIGN))
    url = bed.server.url("sp")
    return (url, url, "-casp"), "sp/capatch.ini"


def minor_pack(bed, name):
    bed.folder.run("agentcfg.exe", "set", "agent", "DATA_FOR_UPGRADE", "upgradetype", "1",
                   check=True)
    bed.server.add_file("minor/minupg.ini", sp_manifest(name, FOREIGN))
    url = bed.server.url("minor")
    return (url, url), "minor/minupg.ini"


def relay(bed, name):
    bed.server.add_file("relay/vexadef.ini",
                        manifest(name, FOREIGN, sections=("CLAGNT32", "CLAGNT64")))
    url = bed.server.url("relay")
    return (url, url, "-carpupg"), "relay/vexadef.ini"


def service_pack_refused(bed):
    assert "GetServicePackInfo failed." in bed.messages("InstallVEXASP")
    assert "InstallVEXASP failed(591)" in bed.messages()
    assert not bed.folder.path("capatch.ini").exists()


def minor_pack_refused(bed):
    assert "GetServicePackInfo failed." in bed.messages("ApplyMinorUpgrade")
    assert bed.error_ini() == {"ERROR": 591, "INSTALL": 0}
    assert not bed.folder.path("minupg.ini").exists()


def relay_refused(bed):
    assert "DownloadCVBuild2 failed." in bed.messages("UpgradeRpClient")
    assert "InstallVEXASP failed(531)" in bed.messages()
    for name in ("SPResult.ini", "UPResult.ini"):
        assert not bed.folder.path(name).exists(), name


JOBS = {
    "service-pack": (service_pack, service_pack_refused),
    "minor-pack": (minor_pack, minor_pack_refused),
    "relay": (relay, relay_refused),
}


@pytest.mark.parametrize("job", list(JOBS))
@pytest.mark.parametrize("case", list(NAMES))
def test_manifest_naming_a_file_of_the_suite_is_refused_as_unreadable(bed, job, case):
    publish, refused = JOBS[job]
    named, suite_file = NAMES[case]
    name = named(bed) if callable(named) else named
    target = seeded(bed, suite_file) if suite_file else bed.folder.path(name)
    before = absent_or_bytes(target)
    folder_before = {p.name.lower() for p in bed.folder.root.iterdir()}
    args, manifest_path = publish(bed, name)
    bed.server.add_file(f"{manifest_path.split('/')[0]}/{name}", FOREIGN)
    bed.server.expect(manifest_path, times=1)

    assert bed.run(*args) == FAILURE

    bed.server.check()
    refused(bed)
    assert absent_or_bytes(target) == before, f"{target.name} changed"
    folder_after = {p.name.lower() for p in bed.folder.root.iterdir()}
    # The jobs' own files; the relay's download leaves its manifest, as ever.
    added = folder_after - folder_before - {"vexabldn.ini", "instact.lst", "inststs.json",
                                            "spresult.ini", "vexadef.ini", "temp", "build"}
    assert not added, "nothing new in the program folder"
    assert records(bed.folder.path(f"{name}.record")) == []
