"""What a GNU ld map file (-Wl,-Map) says went into an exe.

Two kinds of input make up an exe: object files the linker loads whole (the program's own, and
start-up objects such as crt2.o and crtbegin.o), and members of archives that it takes in to
resolve a symbol, listed under "Archive member included to satisfy reference by file". The
program's own objects (under the build tree's CMakeFiles, or the link-time optimiser's
temporaries, or a compiled resource script) are left out: what remains is every library and
runtime object that the exe contains, by file name.
"""

import os
import re

_MEMBER = re.compile(r"^(\S+?\.a)\((.+?)\)")
_LOAD = re.compile(r"^LOAD (\S+)$")


def _own(path):
    return ("CMakeFiles/" in path or ".ltrans" in path or path.endswith(".res")
            or path == "dll")


def components(map_path, paths=None):
    """{file name: set of member names (empty for a whole object)} of what the exe contains;
    PATHS, a dict when given, receives {file name: the path the linker read it from}."""
    found = {}
    if paths is None:
        paths = {}
    in_members = False
    with open(map_path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("Archive member included to satisfy reference by file"):
                in_members = True
                continue
            if in_members and line and not line[0].isspace():
                m = _MEMBER.match(line)
                if m:
                    found.setdefault(os.path.basename(m.group(1)), set()).add(m.group(2))
                    paths.setdefault(os.path.basename(m.group(1)), m.group(1))
                    continue
                in_members = False
            m = _LOAD.match(line)
            if m and m.group(1).endswith((".o", ".obj")) and not _own(m.group(1)):
                found.setdefault(os.path.basename(m.group(1)), set())
                paths.setdefault(os.path.basename(m.group(1)), m.group(1))
    return found
