"""A test program of the std layer (tests/programs/<name>/) as an ordinary
process: whatever its standard input holds, from a pipe or a file, it writes
exactly its folder's expected-output.txt to a pipe, waits for a line, and
ends with status 0."""

import os
import subprocess
import unittest

import harness

ARGS = harness.parse_args(extra=["--folder"])
RUN = harness.Runner(ARGS)

with open(os.path.join(ARGS.folder, "expected-output.txt"), "rb") as expected_file:
    # Under Wine the C and C++ streams write each line feed in text mode, as CR LF.
    EXPECTED = expected_file.read().replace(b"\n", b"\r\n") if RUN.under_wine else expected_file.read()

INPUTS = [
    ("an empty line", b"\n"),
    ("a line", b"some words\n"),
    ("a last line without its line feed", b"some words"),
    ("two lines", b"first\nsecond\n"),
    ("no input at all", b""),
    ("a line longer than any buffer", b"x" * 100000 + b"\n"),
]


class StdProgram(harness.TestCase):
    def run_with(self, stdin, data=None):
        process = RUN.start(stdin, subprocess.PIPE)
        output, errors = process.communicate(data, timeout=RUN.quick)
        return process.returncode, output, errors

    def test_from_a_pipe(self):
        for name, given in INPUTS:
            with self.subTest(name):
                self.assert_run(self.run_with(subprocess.PIPE, given), (0, EXPECTED, b""))

    def test_from_a_file(self):
        for name, given in INPUTS:
            with self.subTest(name), harness.data_file(given) as file:
                self.assert_run(self.run_with(file), (0, EXPECTED, b""))


if __name__ == "__main__":
    harness.main()
