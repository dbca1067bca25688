#!/usr/bin/env python3
"""Fails when docs/windows-release.md's tables of options and test variables and the tree differ.

usage: check_options_documented.py SOURCE_TOP

Both ways: every ORVAN_* cache option of the build (option(...) or set(... CACHE ...) in a
CMakeLists.txt or cmake/*.cmake) and every ORVAN_TEST_* environment variable that a test
program or script reads must have a row in the section "Options and test variables", and every
name with a row there must still be in the tree.
"""

import os
import re
import sys

_TEST_VARIABLE = re.compile(r"\bORVAN_TEST_[A-Z0-9_]+\b")
_SKIP_DIRS = {".git", "build", ".cache"}


def files(top):
    for root, dirs, names in os.walk(top):
        dirs[:] = [d for d in dirs if d not in _SKIP_DIRS]
        for name in names:
            yield os.path.join(root, name)


def tree_names(top):
    options, variables = set(), set()
    for path in files(top):
        name = os.path.basename(path)
        is_cmake = name == "CMakeLists.txt" or name.endswith(".cmake")
        if not is_cmake and not name.endswith((".cpp", ".h", ".sh", ".py")) and \
                not path.startswith(os.path.join(top, "scripts")) and \
                not path.startswith(os.path.join(top, ".ci")):
            continue
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        if is_cmake:
            for m in re.finditer(r"\b(option|set)\(\s*(ORVAN_[A-Z0-9_]+)\b([^)]*)\)", text):
                if m.group(1) == "option" or re.search(r"\bCACHE\b", m.group(3)):
                    options.add(m.group(2))
        elif os.path.basename(os.path.dirname(path)) != "package":
            # A test variable is one the programs or scripts read, not a CMake variable.
            variables |= set(_TEST_VARIABLE.findall(text))
    return options, variables


def documented(top):
    with open(os.path.join(top, "docs", "windows-release.md"), encoding="utf-8") as f:
        text = f.read()
    m = re.search(r"^## Options and test variables\n(.*?)(?=^## |\Z)", text, re.M | re.S)
    if not m:
        return None
    return set(re.findall(r"^\| `(ORVAN_[A-Z0-9_]+)` \|", m.group(1), re.M))


def main():
    if len(sys.argv) != 2 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    top = sys.argv[1]
    options, variables = tree_names(top)
    rows = documented(top)
    if rows is None:
        print("FAIL: docs/windows-release.md has no section \"Options and test variables\"")
        return 1
    failures = []
    for name in sorted((options | variables) - rows):
        failures.append("%s is %s, but docs/windows-release.md has no row for it"
                        % (name, "a cache option" if name in options else "read by a test"))
    for name in sorted(rows - options - variables):
        failures.append("docs/windows-release.md has a row for %s, which nothing reads" % name)
    for failure in failures:
        print("FAIL: " + failure)
    print("%d options and %d test variables checked, %d failures"
          % (len(options), len(variables), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
