#!/usr/bin/env python3
"""Derives the list of Windows functions newer than a given version from the
mingw-w64 headers: a function counts as newer when every declaration of it
lies inside a block guarded by _WIN32_WINNT, WINVER or NTDDI_VERSION >= a
later version. Only functions that the import libraries of the named DLLs
export are listed (those are the ones a program can import statically).

    derive_newer_functions.py --floor 0x0600 \\
        --headers /usr/share/mingw-w64/include \\
        --libs /usr/i686-w64-mingw32/lib kernel32 advapi32 user32 ...

Prints "Name 0xNNNN" lines, sorted. The headers guard the functions added
from Windows Vista on consistently; older additions are often declared
without a guard, so the list is only as complete as the guards are."""

import argparse
import re
import subprocess
from pathlib import Path

SYMBOLIC = {
    "_WIN32_WINNT_NT4": 0x0400, "_WIN32_WINNT_WIN2K": 0x0500, "_WIN32_WINNT_WINXP": 0x0501,
    "_WIN32_WINNT_WS03": 0x0502, "_WIN32_WINNT_WIN6": 0x0600, "_WIN32_WINNT_VISTA": 0x0600,
    "_WIN32_WINNT_WS08": 0x0600, "_WIN32_WINNT_LONGHORN": 0x0600, "_WIN32_WINNT_WIN7": 0x0601,
    "_WIN32_WINNT_WIN8": 0x0602, "_WIN32_WINNT_WINBLUE": 0x0603, "_WIN32_WINNT_WINTHRESHOLD": 0x0A00,
    "_WIN32_WINNT_WIN10": 0x0A00,
}
GUARD = re.compile(r"\b(?:_WIN32_WINNT|WINVER|NTDDI_VERSION)\s*>=?\s*\(?\s*(0x[0-9A-Fa-f]+|\w+)")
DECLARATION = re.compile(r"\b(?:WINAPI|APIENTRY|NTAPI)\s+(\w+)\s*\(")


def version_of(token):
    if token.startswith(("0x", "0X")):
        value = int(token, 16)
        return value >> 16 if value > 0xFFFF else value       # NTDDI_... numbers
    if token in SYMBOLIC:
        return SYMBOLIC[token]
    match = re.fullmatch(r"NTDDI_(\w+?)(?:SP\d)?", token)
    if match and "_WIN32_WINNT_" + match.group(1) in SYMBOLIC:
        return SYMBOLIC["_WIN32_WINNT_" + match.group(1)]
    return None


def guard_of(condition):
    """The version a #if condition requires, 0 when it requires none that is
    certain (no guard, an alternative with ||, or a negation)."""
    if "||" in condition or "!" in condition.replace("!=", ""):
        return 0
    versions = [v for v in (version_of(t) for t in GUARD.findall(condition)) if v]
    return max(versions) if versions else 0


def declared_versions(header, found):
    stack = []                      # (version of the branch, the #if's version)
    for line in header.read_text(errors="replace").splitlines():
        stripped = line.strip()
        directive = re.match(r"#\s*(if|ifdef|ifndef|elif|else|endif)\b(.*)", stripped)
        if directive:
            kind, rest = directive.groups()
            if kind in ("if", "ifdef", "ifndef"):
                required = guard_of(rest) if kind == "if" else 0
                stack.append(required)
            elif kind == "elif":
                if stack:
                    stack[-1] = guard_of(rest)
            elif kind == "else":
                if stack:
                    stack[-1] = 0
            elif kind == "endif" and stack:
                stack.pop()
            continue
        for name in DECLARATION.findall(line):
            required = max(stack) if stack else 0
            found[name] = min(found.get(name, required), required)


def exported(libs, dlls):
    names = set()
    for dll in dlls:
        output = subprocess.run(["i686-w64-mingw32-nm", str(Path(libs) / f"lib{dll}.a")],
                                check=True, capture_output=True, text=True).stdout
        names.update(re.findall(r"__imp__(\w+?)(?:@\d+)?$", output, re.MULTILINE))
    return names


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--floor", required=True, type=lambda t: int(t, 16))
    parser.add_argument("--headers", required=True)
    parser.add_argument("--libs", required=True)
    parser.add_argument("dlls", nargs="+")
    args = parser.parse_args()
    found = {}
    for header in sorted(Path(args.headers).glob("*.h")):
        declared_versions(header, found)
    names = exported(args.libs, args.dlls)
    for name in sorted(n for n, v in found.items() if v > args.floor and n in names):
        print(f"{name} 0x{found[name]:04X}")


if __name__ == "__main__":
    main()
