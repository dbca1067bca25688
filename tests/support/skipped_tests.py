#!/usr/bin/env python3
"""Lists the tests that ctest skipped, with the reason each one gives.

usage: skipped_tests.py LABEL=JUNIT.xml...

Each JUNIT.xml is what `ctest --output-junit` wrote for one suite, named by LABEL (native,
sanitize, windows). A GoogleTest test that calls GTEST_SKIP() prints "FILE:LINE: Skipped" and
its reason before "[  SKIPPED ]"; ctest itself gives a reason for a test it did not start (a
failed fixture, a missing program, a disabled test). Prints one entry per skipped test and the
count; exits 1 when a file cannot be read, so that a summary never hides a missing suite.
"""

import re
import sys
import xml.etree.ElementTree as ElementTree


def reason_from_output(output):
    """The reason a GoogleTest test gave for its skip, or None."""
    m = re.search(r"^(\S*?):(\d+): Skipped\n(.*?)^\[  SKIPPED \]", output or "", re.M | re.S)
    if not m:
        return None
    where = "%s:%s" % (m.group(1).rsplit("/", 1)[-1], m.group(2))
    text = " ".join(line.strip() for line in m.group(3).splitlines() if line.strip())
    return "%s: %s" % (where, text or "(no reason given)")


def skipped(junit_path):
    """[(test name, reason)] of the tests that one junit file reports as not run."""
    out = []
    for case in ElementTree.parse(junit_path).getroot().iter("testcase"):
        marker = case.find("skipped")
        if marker is None and case.get("status") not in ("notrun", "disabled"):
            continue
        reason = reason_from_output(case.findtext("system-out"))
        if reason is None:
            message = marker.get("message", "") if marker is not None else ""
            if message == "SKIP_REGULAR_EXPRESSION_MATCHED":
                reason = "(a skip, whose reason ctest did not keep in the output)"
            else:
                reason = "ctest: %s" % (message or case.get("status"))
        out.append((case.get("name"), reason))
    return out


def main(argv):
    if not argv or argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if argv else 2
    entries, status = [], 0
    for arg in argv:
        label, sep, path = arg.partition("=")
        if not sep:
            print("skipped_tests.py: %r is not LABEL=FILE" % arg, file=sys.stderr)
            return 2
        try:
            entries += [(label, name, reason) for name, reason in skipped(path)]
        except (OSError, ElementTree.ParseError) as e:
            print("skipped tests: no results for %s (%s)" % (label, e))
            status = 1
    print("skipped tests: %d" % len(entries))
    for label, name, reason in entries:
        print("  %s %s\n      %s" % (label, name, reason))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
