"""The client agent's service pack (-casp with capatch.ini, -cassp with
caspatch.ini) in the install bed: the transposed manifest and the executable
(the test double) on the scripted loopback server, and readers for the
result file, the data store item and the executable's starts."""

import hashlib
import time
import zlib

from install_bed import HeldEvent, ini_text, records


SP_EVENT = "Global\\CV_Sp_Upgrd_Status"
OPTION_EVENT = "Global\\OnlineUIGeneralOptionChangeEvent"
SP_NAME = "vexasp.exe"
SWITCHES = {"-casp": "capatch.ini", "-cassp": "caspatch.ini"}


def sp_manifest(name, data, length=None, crc=None, md5=None, sha256=None):
    """The transposed manifest: one section per field, the item svpack; the
    optional section sha256 only when sha256 (text) is given."""
    length = len(data) if length is None else length
    crc = zlib.crc32(data) if crc is None else crc
    md5 = hashlib.md5(data).hexdigest() if md5 is None else md5
    optional = "" if sha256 is None else f"[sha256]\r\nsvpack={sha256}\r\n"
    return (f"[download]\r\nsvpack={name}\r\n[filelength]\r\nsvpack={length:08X}\r\n"
            f"[checksum1]\r\nsvpack={crc:08X}\r\n[checksum2]\r\nsvpack={md5}\r\n"
            f"{optional}").encode()


def publish_sp(bed, folder, manifest_name, served=None, manifest=None, **fields):
    """The double as the service pack; served replaces the executable's bytes
    (None: the double itself, False: not published)."""
    bed.server.add_file(f"{folder}/{manifest_name}",
                        manifest or sp_manifest(SP_NAME, bed.double, **fields))
    if served is not False:
        bed.server.add_file(f"{folder}/{SP_NAME}", bed.double if served is None else served)
    return bed.server.url(folder)


def sp_result(bed):
    """InstallResult of SPResult.ini, None when there is no file."""
    text = ini_text(bed.folder.path("SPResult.ini"))
    if text is None:
        return None
    assert "[UPGRD_RESULT_INFO]" in text, text
    return int(text.split("InstallResult=", 1)[1].split()[0])


def downloaded_flag(bed):
    """Item 56 as hexadecimal text, None when not stored."""
    result = bed.folder.run("agentcfg.exe", "item", "get", "56")
    return result.stdout.decode().strip().lower() if result.returncode == 0 else None


def sp_starts(bed, expected):
    """The start records of the service pack; waits for the expected number,
    since the program does not wait for the executable."""
    record = bed.folder.path(SP_NAME + ".record")
    deadline = time.time() + 30
    while len(records(record)) < expected:
        assert time.time() < deadline, "the service pack did not start"
        time.sleep(0.1)
    return records(record)


def hold_unset(bed, name):
    """An event that the run must not set: held well past the run and asked
    afterwards, without waiting, whether it is still unset."""
    HeldEvent(bed, name, seconds=300)
    return lambda: bed.folder.probe("unset", name) == 0


def sp_messages(bed):
    return bed.messages("InstallVEXASP")
