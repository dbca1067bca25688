#!/usr/bin/env python3
"""The README.txt checks on small inputs: which messages are the POSIX build's alone
(messages.py), and each fault of layout that readme_layout.py must find on its own."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import messages  # noqa: E402
import readme_layout  # noqa: E402

SHARED = r'''
Error lookupWindowsThing(int x) {
  if (x) return Error("windows rule text");
  return {};
}
Error lookupPosixThing(int x) {
  if (x) { return Error("posix rule text"); }
  return Error("posix rule end");
}
Error afterTheOtherOne() { return Error("shared after text"); }
'''
POSIX = r'''
Error f() { return Error(std::strerror(errno)); }
Error g() { return Error("posix file text"); }
Error h() { return Error("both builds text"); }
'''
WINDOWS = r'''
Error f() { return Error("windows file text"); }
Error h() { return Error("both builds text"); }
'''


class PosixOnlyMessages(unittest.TestCase):
    def tree(self, files):
        top = tempfile.mkdtemp()
        self.addCleanup(lambda: __import__("shutil").rmtree(top))
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(top, path)), exist_ok=True)
            with open(os.path.join(top, path), "w", encoding="utf-8") as f:
                f.write(text)
        return top

    def test_posix_code_and_strerror_only(self):
        top = self.tree({"installers/rule.cpp": SHARED,
                         "installers/platform/thing_posix.cpp": POSIX,
                         "installers/platform/thing_windows.cpp": WINDOWS})
        only = messages.posix_only_messages(top)
        from_sources = {t for t, where in only.items() if not where[0].startswith("strerror(")}
        self.assertEqual(from_sources, {"posix rule text", "posix rule end", "posix file text"})
        self.assertIn("File too large", only)
        self.assertEqual(only["File too large"], ["strerror(EFBIG)"])

    def test_strerror_called_by_shared_code_is_no_posix_text(self):
        top = self.tree({"installers/rule.cpp": SHARED + POSIX.replace("posix file", "x"),
                         "installers/platform/thing_posix.cpp": POSIX})
        self.assertNotIn("File too large", messages.posix_only_messages(top))


TITLE = "Acme: the application launcher"
GOOD = [
    TITLE,
    "=" * len(TITLE),
    "",
    "This folder holds the launcher that starts the Java application, as an installer lays it out:",
    "",
] + ["  %-28s%s" % (name, "a description") for name in readme_layout.file_list_names("ac")] + [
    "",
    '  "C:\\Program Files\\Example App\\ac.exe" "C:\\Program Files\\Example App\\launcher.yaml"',
    "",
    "Which exe to use",
    "----------------",
    "",
    "  ac.exe",
    "    A windowed program.",
    "",
    "  acc.exe",
    "    Its console twin.",
    "",
    "usage: ac <configuration file path>",
    "usage: acc <configuration file path>",
    "",
]


def text(lines):
    return "\r\n".join(lines)


def changed(index, line):
    lines = list(GOOD)
    lines[index] = line
    return text(lines)


class ReadmeLayout(unittest.TestCase):
    def test_the_good_layout_passes(self):
        self.assertEqual(readme_layout.failures(text(GOOD), "ac", "Acme"), [])

    def test_each_fault_is_found(self):
        heading = GOOD.index("----------------")
        row = GOOD.index("  %-28s%s" % ("README.txt", "a description"))
        cases = [
            ("title rule one short", changed(1, "=" * (len(TITLE) - 1)), "the underline is"),
            ("heading rule one long", changed(heading, "-" * 17), "the underline is"),
            ("a row one column off", changed(row, "  %-29s%s" % ("README.txt", "a description")),
             "start in the columns"),
            ("a row without its gap", changed(row, "  README.txt a description"),
             "does not name 'README.txt'"),
            ("the twin's heading missing", changed(GOOD.index("  acc.exe"), "  the twin"),
             "no line '  acc.exe'"),
            ("the twin's usage missing", changed(GOOD.index("usage: acc <configuration file path>"),
                                                 ""), "no line 'usage: acc"),
            ("a long wrapped line", changed(GOOD.index("    A windowed program."), "    " + "w" * 97),
             "101 characters long"),
            ("a bare line feed", text(GOOD).replace("\r\n", "\n", 1), "CRLF"),
            ("another title", changed(0, "Acne: the application launcher"), "the title is"),
        ]
        for name, readme, want in cases:
            with self.subTest(name):
                found = readme_layout.failures(readme, "ac", "Acme")
                self.assertEqual(len(found), 1, found)
                self.assertIn(want, found[0])

    def test_a_long_branded_line_of_its_own_is_allowed(self):
        exe = "a" * 120
        lines = [line.replace("ac", exe, 1) if line.startswith(("  ac", "usage: ac", '  "C:'))
                 else line for line in GOOD]
        names = readme_layout.file_list_names(exe)
        first = GOOD.index("") + 3
        width = max(len(n) for n in names) + 4
        for i, name in enumerate(names):
            lines[first + i] = "  " + name.ljust(width) + "a description"
        lines[GOOD.index('  "C:\\Program Files\\Example App\\ac.exe" '
                         '"C:\\Program Files\\Example App\\launcher.yaml"')] = (
            '  "C:\\Program Files\\Example App\\%s.exe" "C:\\Program Files\\Example App\\'
            'launcher.yaml"' % exe)
        self.assertEqual(readme_layout.failures(text(lines), exe, "Acme"), [])


if __name__ == "__main__":
    unittest.main()
