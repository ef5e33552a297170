"""Tests of what is shipped: the program's imports and the release package.
They read the built files; nothing runs under Wine."""

import re
import subprocess
from pathlib import Path

import pytest


def pytest_addoption(parser):
    parser.addoption("--build-dir", action="store", required=True, help="the build folder")
    parser.addoption("--objdump", action="store", required=True,
                     help="the toolchain's objdump (i686-w64-mingw32-objdump)")
    parser.addoption("--cpack", action="store", default="cpack", help="CMake's cpack")


@pytest.fixture
def build_dir(request):
    return Path(request.config.getoption("--build-dir"))


@pytest.fixture
def objdump(request):
    return request.config.getoption("--objdump")


def pe_import_entries(objdump, path):
    """{dll name in lower case: set of imports} of a PE file's import table, as
    objdump -p prints it: a function imported by name as its name, one
    imported by ordinal as the number (an int)."""
    text = subprocess.run([objdump, "-p", str(path)], check=True, capture_output=True,
                          text=True, timeout=120).stdout
    table, dll = {}, None
    for line in text.splitlines():
        match = re.match(r"\s*DLL Name: (\S+)", line)
        if match:
            dll = match.group(1).lower()
            table.setdefault(dll, set())
            continue
        if dll is None:
            continue
        match = re.match(r"\s*([0-9a-fA-F]+)\s+(\d+)\s+(\S+)\s*$", line)
        if match:
            thunk, number, name = match.groups()
            # The high bit of the thunk marks an import by ordinal (objdump
            # prints the ordinal in the hint column and no name).
            by_ordinal = int(thunk, 16) & 0x80000000
            table[dll].add(int(number) if by_ordinal else name)
        elif not line.strip():
            dll = None
    return table


def pe_imports(objdump, path):
    """{dll name in lower case: set of function names} of a PE file's import
    table (imports by ordinal left out)."""
    return {dll: {entry for entry in entries if isinstance(entry, str)}
            for dll, entries in pe_import_entries(objdump, path).items()}


def version_resource(image):
    """The version record of a PE image (bytes): {"fixed": "a.b.c.d" from
    VS_FIXEDFILEINFO, and the StringFileInfo values by name}; None when the
    image has no RT_VERSION resource."""
    u16 = lambda at: int.from_bytes(image[at:at + 2], "little")
    u32 = lambda at: int.from_bytes(image[at:at + 4], "little")
    header = u32(0x3C)
    assert image[header:header + 4] == b"PE\0\0", "not a PE image"
    sections, optional_size = u16(header + 6), u16(header + 20)
    optional = header + 24
    assert u16(optional) == 0x10B, "not a 32-bit image"
    resource_rva = u32(optional + 96 + 2 * 8)
    table = optional + optional_size

    def offset_of(rva):
        for i in range(sections):
            entry = table + 40 * i
            start, size = u32(entry + 12), max(u32(entry + 8), u32(entry + 16))
            if start <= rva < start + size:
                return rva - start + u32(entry + 20)
        raise AssertionError(f"RVA {rva:#x} lies in no section")

    if resource_rva == 0:
        return None
    root = offset_of(resource_rva)

    def entries(directory):
        count = u16(directory + 12) + u16(directory + 14)
        return [(u32(directory + 16 + 8 * i), u32(directory + 20 + 8 * i)) for i in range(count)]

    versions = [target for name, target in entries(root) if name == 16]   # RT_VERSION
    if not versions:
        return None
    node = versions[0]
    while node & 0x80000000:            # the name level, then the language level
        node = entries(root + (node & 0x7FFFFFFF))[0][1]
    data = offset_of(u32(root + node))
    block = image[data:data + u32(root + node + 4)]
    text = block.decode("utf-16-le", errors="replace")
    assert text[3:19] == "VS_VERSION_INFO\0", "not a version record"
    fixed = block.find((0xFEEF04BD).to_bytes(4, "little"))
    assert fixed > 0, "no VS_FIXEDFILEINFO"
    ms, ls = int.from_bytes(block[fixed + 8:fixed + 12], "little"), \
        int.from_bytes(block[fixed + 12:fixed + 16], "little")
    record = {"fixed": f"{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}"}
    for name in ("CompanyName", "FileDescription", "FileVersion", "OriginalFilename",
                 "ProductName", "ProductVersion"):
        match = re.search(name + "\0+([^\0]+)", text)
        if match:
            record[name] = match.group(1)
    return record
