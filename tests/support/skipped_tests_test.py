#!/usr/bin/env python3
"""The skipped-test summary of scripts/test (skipped_tests.py) on ctest's JUnit output: each
skipped test with the reason its output gives, or the reason ctest gives, and no other test."""

import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import skipped_tests  # noqa: E402

JUNIT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="5" failures="1" disabled="0" skipped="3">
  <testcase name="A.Skips" classname="A.Skips" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] A.Skips
/src/tests/unit/a_test.cpp:12: Skipped
Wine cannot show this:
  the reason goes on
[  SKIPPED ] A.Skips (1 ms)
</system-out>
  </testcase>
  <testcase name="A.Passes" classname="A.Passes" status="run">
    <system-out>[ RUN      ] A.Passes
/src/tests/unit/a_test.cpp:20: Skipped
is only text in a passing test's output
[       OK ] A.Passes (1 ms)
</system-out>
  </testcase>
  <testcase name="A.Fails" classname="A.Fails" status="fail">
    <failure message="Failed"/>
    <system-out>a failure</system-out>
  </testcase>
  <testcase name="B.Cut" classname="B.Cut" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/>
    <system-out>[ RUN      ] B.Cut
/src/b_test.cpp:3: Skip</system-out>
  </testcase>
  <testcase name="Package.Check" classname="Package.Check" status="notrun">
    <skipped message="Fixture dependency failed"/>
  </testcase>
</testsuite>
"""


class SkippedTests(unittest.TestCase):
    def setUp(self):
        fd, self.path = tempfile.mkstemp(suffix=".xml")
        with os.fdopen(fd, "w") as f:
            f.write(JUNIT)

    def tearDown(self):
        os.remove(self.path)

    def test_each_skipped_test_with_its_reason(self):
        self.assertEqual(skipped_tests.skipped(self.path), [
            ("A.Skips", "a_test.cpp:12: Wine cannot show this: the reason goes on"),
            ("B.Cut", "(a skip, whose reason ctest did not keep in the output)"),
            ("Package.Check", "ctest: Fixture dependency failed"),
        ])

    def test_summary_counts_and_labels_them(self):
        out = io.StringIO()
        with redirect_stdout(out):
            status = skipped_tests.main(["windows=" + self.path])
        self.assertEqual(status, 0)
        lines = out.getvalue().splitlines()
        self.assertEqual(lines[0], "skipped tests: 3")
        self.assertEqual(lines[1], "  windows A.Skips")
        self.assertEqual(lines[2], "      a_test.cpp:12: Wine cannot show this: the reason goes on")

    def test_a_missing_suite_fails_the_summary(self):
        out = io.StringIO()
        with redirect_stdout(out):
            status = skipped_tests.main(["native=" + self.path + ".missing",
                                         "windows=" + self.path])
        self.assertEqual(status, 1)
        self.assertIn("no results for native", out.getvalue())
        self.assertIn("skipped tests: 3", out.getvalue())


if __name__ == "__main__":
    unittest.main()
