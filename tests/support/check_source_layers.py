#!/usr/bin/env python3
"""Checks the include layers of the product sources: src/platform/ is the
bottom layer and includes nothing above it, and the diagnostic log
(src/run/log*), which every folder uses, rests on platform alone. Prints each
include that breaks a rule and exits 1 when there is one.

Usage: check_source_layers.py SRC_FOLDER"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def quoted_includes(path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1)


def main():
    src = Path(sys.argv[1])
    rules = [
        ("src/platform/ includes only platform/",
         sorted((src / "platform").glob("*.[ch]*")),
         lambda name: name.startswith("platform/")),
        ("the log (src/run/log*) includes only platform/ and itself",
         sorted((src / "run").glob("log*.[ch]*")),
         lambda name: name.startswith("platform/") or name.startswith("run/log")),
    ]
    broken = 0
    for rule, files, allowed in rules:
        if not files:
            print(f"no files for the rule: {rule}")
            broken += 1
        for path in files:
            for number, name in quoted_includes(path):
                if not allowed(name):
                    print(f"{path.relative_to(src.parent)}:{number}: includes \"{name}\"; {rule}")
                    broken += 1
    if broken:
        return 1
    print("include layers hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
