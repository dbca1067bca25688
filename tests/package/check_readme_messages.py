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
    failures = messages.unexplained(top, readme)
    for failure in failures:
        print(failure)
    print("%d message pieces checked, %d failures"
          % (len(messages.message_pieces(top)), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
