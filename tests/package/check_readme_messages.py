#!/usr/bin/env python3
"""Fails when a message piece in the launcher's sources is missing from the shipped README.txt.

usage: check_readme_messages.py SOURCE_TOP README.txt

Every piece (see messages.py) must appear verbatim in README.txt, or be listed in
not_messages.txt beside this script; a listed literal that is no longer in the sources is an
error too, so that the list stays true.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import messages  # noqa: E402


def main():
    if len(sys.argv) != 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) == 2 else 2
    top, readme_path = sys.argv[1], sys.argv[2]
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    pieces = messages.message_pieces(top)
    if not pieces:
        print("no message found in %s/installers: the scan is broken" % top)
        return 1
    not_messages = messages.read_exclusions(
        os.path.join(os.path.dirname(os.path.abspath(__file__)), "not_messages.txt"))
    failures = []
    for piece, where in sorted(pieces.items()):
        shown = piece.encode("unicode_escape").decode("ascii")
        if piece in readme or shown in not_messages:
            continue
        failures.append("%s: %r is printed by the launcher but not in %s" %
                        (where[0], piece, readme_path))
    for listed in sorted(not_messages):
        if not any(p.encode("unicode_escape").decode("ascii") == listed for p in pieces):
            failures.append("not_messages.txt lists %r, which is no longer in the sources" % listed)
    for failure in failures:
        print(failure)
    print("%d message pieces checked, %d missing" % (len(pieces), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
