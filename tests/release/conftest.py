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


@pytest.fixture
def build_dir(request):
    return Path(request.config.getoption("--build-dir"))


@pytest.fixture
def objdump(request):
    return request.config.getoption("--objdump")


def pe_imports(objdump, path):
    """{dll name in lower case: set of function names} of a PE file's import
    table, as objdump -p prints it."""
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
        match = re.match(r"\s*[0-9a-fA-F]+\s+\d+\s+(\S+)\s*$", line)
        if match:
            table[dll].add(match.group(1))
        elif not line.strip():
            dll = None
    return table
