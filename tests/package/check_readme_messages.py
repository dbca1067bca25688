#!/usr/bin/env python3
"""Fails when a README does not match the messages in the launcher's sources.

usage: check_readme_messages.py SOURCE_TOP README.txt
       check_readme_messages.py --native SOURCE_TOP README.md

README.txt, which ships beside the Windows exes: every piece (see messages.py) must appear in
it verbatim, or be listed in not_messages.txt beside this script, and no text that only the
POSIX build prints may; a listed literal that is no longer in the sources is an error too, so
that the list stays true. README.md (--native), which the native build installs: every piece
that only the POSIX build prints must appear in it.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import messages  # noqa: E402


def main():
    args = sys.argv[1:]
    native = bool(args) and args[0] == "--native"
    if native:
        args = args[1:]
    if len(args) != 2 or args[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if args[:1] in (["-h"], ["--help"]) else 2
    top, readme_path = args
    with open(readme_path, encoding="utf-8") as f:
        readme = f.read()
    if native:
        failures = messages.posix_only_unexplained(top, readme)
        checked = "%d texts that only the POSIX build prints" % len(
            messages.posix_only_messages(top))
    else:
        failures = (messages.unexplained(top, readme) +
                    messages.posix_only_in_readme(top, readme))
        checked = "%d message pieces" % len(messages.message_pieces(top))
    for failure in failures:
        print(failure)
    print("%s checked, %d failures" % (checked, len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
