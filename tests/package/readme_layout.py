#!/usr/bin/env python3
"""Fails when README.txt, as configured for a product and exe name, has lost its layout.

usage: readme_layout.py README.txt EXE_NAME PRODUCT_NAME

The layout holds for any name: Windows line ends; the title, and every heading, underlined
exactly as long; the file list naming the files a package holds, its descriptions in one
column; the two exes, each on a line of its own where they are told apart, and the usage line
of each; and no line longer than 100 characters but those that hold a branded name on its own
(the title, the list, the example command, the exes' headings, the usage lines), so that no
branded name sits inside a wrapped paragraph.
"""

import re
import sys

WIDTH = 100


def file_list_names(exe_name):
    """The files the list names, as README.txt writes them (the package holds them with "/")."""
    return [exe_name + ".exe", exe_name + "c.exe", "examples\\launcher.yaml", "README.txt",
            "LICENSE", "THIRD-PARTY-NOTICES.txt", exe_name + ".spdx.json"]


def failures(text, exe_name, product_name):
    out = []
    if not text:
        return ["README.txt is empty"]
    if re.search(r"(?<!\r)\n", text) or not text.endswith("\r\n"):
        out.append("README.txt has a line that does not end with CRLF")
    lines = text.replace("\r\n", "\n").split("\n")

    title = product_name + ": the application launcher"
    if lines[0] != title:
        out.append("the title is %r, not %r" % (lines[0], title))
    rules = 0
    for i, line in enumerate(lines):
        if i > 0 and re.fullmatch(r"(=+|-+)", line) and len(line) >= 3:
            rules += 1
            if len(line) != len(lines[i - 1]):
                out.append("line %d: the underline is %d long, its heading %r %d"
                           % (i + 1, len(line), lines[i - 1], len(lines[i - 1])))
    if rules < 2:
        out.append("README.txt has %d underlined headings: not the README" % rules)

    names = file_list_names(exe_name)
    try:
        first = next(i for i, line in enumerate(lines) if line.endswith("lays it out:")) + 2
    except StopIteration:
        return out + ["README.txt has no file list"]
    rows = lines[first:first + len(names) + 1]
    if len(rows) != len(names) + 1 or rows[-1] != "":
        out.append("the file list is not %d rows and a blank line: %r" % (len(names), rows))
    columns = set()
    for name, row in zip(names, rows):
        m = re.fullmatch(r"  %s( {2,})(\S.*)" % re.escape(name), row)
        if not m:
            out.append("the file list's row %r does not name %r, two spaces, a description"
                       % (row, name))
        else:
            columns.add(2 + len(name) + len(m.group(1)))
    if len(columns) > 1:
        out.append("the file list's descriptions start in the columns %s, not in one"
                   % sorted(columns))

    # The lines where a branded name stands on its own, and may make the line long.
    branded = {0, 1} | set(range(first, first + len(names)))
    own_lines = ["  " + exe_name + ".exe", "  " + exe_name + "c.exe"]
    own_lines += ["usage: " + program + " <configuration file path>"
                  for program in (exe_name, exe_name + "c")]
    for own in own_lines:
        if own not in lines:
            out.append("README.txt has no line %r" % own)
        branded |= {i for i, line in enumerate(lines) if line == own}
    example = re.compile(r'  "C:\\[^"]*\\%s\.exe" "[^"]*"' % re.escape(exe_name))
    branded |= {i for i, line in enumerate(lines) if example.fullmatch(line)}
    for i, line in enumerate(lines):
        if len(line) > WIDTH and i not in branded:
            out.append("line %d is %d characters long: %r" % (i + 1, len(line), line))
    return out


def main():
    if len(sys.argv) != 4 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    with open(sys.argv[1], encoding="utf-8", newline="") as f:
        text = f.read()
    found = failures(text, sys.argv[2], sys.argv[3])
    for failure in found:
        print("FAIL: " + failure)
    print("README.txt layout for %r: %s" % (sys.argv[2], "failed" if found else "passed"))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
