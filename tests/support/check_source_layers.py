#!/usr/bin/env python3
"""Checks the include layers of the product sources against one table: each
room and sub-room of src/ on a line of its own with the rooms it may include
(the idea of Chromium's DEPS files). An include of a room that is not on its
line (one that points up, or across where no one decided it may) fails, and
so does a folder of src/ that has no line. Prints each break and exits 1
when there is one.

The floors, bottom up: platform/; the log (run/log/); the reports to the
agent (run/report/); the subsystems; the entry point (run/entry/), the only
room that includes the doors of the two jobs (agent/client_agent_jobs.h and
product/driver/install_driver.h).

Usage: check_source_layers.py SRC_FOLDER"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')

# The suite's own headers (suite/include/), by the rooms that call the library.
SUITE = {"vexamisc.h", "prodver.h", "wirenet.h", "vexaspi.h"}

GROUND = ["platform", "run/log"]
SUBSYSTEM_BASE = GROUND + ["run/report"]

# room: the rooms (and suite headers) it may include besides itself.
ALLOWED = {
    "platform": [],
    "run/log": ["platform"],
    "run/report": GROUND + ["vexamisc.h"],
    "integrity": SUBSYSTEM_BASE + ["vexamisc.h"],
    "download": SUBSYSTEM_BASE + ["integrity", "product/records", "vexamisc.h", "wirenet.h"],
    "reboot": SUBSYSTEM_BASE + ["process/agents", "process/launch", "process/session",
                                "product/records", "vexamisc.h"],
    "process/security": GROUND,
    "process/trust": GROUND,
    "process/session": GROUND + ["process/launch"],
    "process/launch": GROUND + ["process/security", "process/session", "product/location"],
    "process/agents": GROUND + ["process/launch", "vexamisc.h", "prodver.h"],
    "process/guard": GROUND + ["process/agents", "process/security"],
    "process/helper": GROUND + ["process/agents"],
    "product/location": GROUND + ["process/security", "prodver.h"],
    "product/records": GROUND + ["run/report", "product/location", "vexamisc.h"],
    "product/post_install": SUBSYSTEM_BASE + ["download", "reboot", "process/agents",
                                              "process/launch", "process/security",
                                              "process/trust", "product/location",
                                              "product/records", "prodver.h", "vexaspi.h"],
    "product/installer": SUBSYSTEM_BASE + ["reboot", "process/launch", "process/trust", "product/location",
                                           "product/post_install", "product/records"],
    "product/driver": SUBSYSTEM_BASE + ["integrity", "download", "reboot", "process/agents",
                                        "process/guard", "process/launch", "process/security",
                                        "process/trust", "product/installer", "product/location",
                                        "product/post_install", "product/records",
                                        "agent/relay_minor", "vexamisc.h"],
    "agent/tenant": GROUND,
    "agent/consent": GROUND + ["process/session", "product/location", "vexamisc.h"],
    "agent/service_pack": SUBSYSTEM_BASE + ["integrity", "download", "reboot", "process/guard",
                                            "process/launch", "process/trust"],
    "agent/relay_minor": SUBSYSTEM_BASE + ["integrity", "download", "reboot", "process/guard",
                                           "process/launch", "process/trust", "product/driver"],
    "agent/upgrade": SUBSYSTEM_BASE + ["integrity", "download", "reboot", "process/agents",
                                       "process/guard", "process/helper", "process/launch", "process/trust",
                                       "agent/consent", "agent/relay_minor", "agent/tenant",
                                       "vexamisc.h"],
    # The door of the client-agent jobs.
    "agent": SUBSYSTEM_BASE + ["agent/service_pack", "agent/upgrade", "agent/relay_minor"],
    "run/entry": SUBSYSTEM_BASE + ["agent", "process/trust", "product/driver"],
}

# Headers of a room that only the entry point may include: the job doors.
DOORS = {"agent/client_agent_jobs.h": "run/entry",
         "product/driver/install_driver.h": "run/entry"}


def room_of(name):
    """The room of a path under src/ ("process/guard/guard_event.h" ->
    "process/guard"; "agent/client_agent_jobs.h" -> "agent")."""
    parts = name.split("/")
    if parts[0] in ("platform", "integrity", "download", "reboot"):
        return parts[0]
    return "/".join(parts[:2]) if len(parts) > 2 else parts[0]


def quoted_includes(path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = INCLUDE.match(line)
        if match:
            yield number, match.group(1)


def main():
    src = Path(sys.argv[1])
    broken = []
    rooms_seen = set()
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(src).as_posix()
        room = room_of(relative)
        rooms_seen.add(room)
        if room not in ALLOWED:
            broken.append(f"src/{relative}: the room {room}/ has no line in the layer table")
            continue
        allowed = set(ALLOWED[room]) | {room}
        for number, name in quoted_includes(path):
            target = name if "/" not in name else room_of(name)
            door = DOORS.get(name)
            if door is not None and room != door and room_of(name) != room:
                broken.append(f"src/{relative}:{number}: includes \"{name}\": the job doors "
                              f"are for {door}/ only")
            elif target not in allowed:
                broken.append(f"src/{relative}:{number}: includes \"{name}\": {room}/ may "
                              f"include {', '.join(sorted(allowed))}")
    for room in sorted(set(ALLOWED) - rooms_seen):
        broken.append(f"the layer table names {room}/, which holds no source")
    for line in broken:
        print(line)
    if broken:
        return 1
    print("include layers hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
