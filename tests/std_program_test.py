"""The std layer's test program (tests/programs/linkedlist/) as an ordinary
process: standard input from a pipe or a file, standard output a pipe,
checking the exact bytes written and the exit status."""

import subprocess
import unittest

import harness

ARGS = harness.parse_args()
RUN = harness.Runner(ARGS)

LIST = b"The list: 10 -> 20 -> 30 -> null\nName it: "

# What it writes for each input: the list and the prompt, then the first line
# read (without its line feed; nothing when input has ended) and the count.
CASES = [
    ("a line", b"tens\n", LIST + b"tens has 3 nodes.\n"),
    ("a last line without its line feed", b"tens", LIST + b"tens has 3 nodes.\n"),
    ("the first of two lines", b"first\nsecond\n", LIST + b"first has 3 nodes.\n"),
    ("no input at all", b"", LIST + b" has 3 nodes.\n"),
    ("a line longer than any buffer", b"x" * 100000 + b"\n", LIST + b"x" * 100000 + b" has 3 nodes.\n"),
]


def as_written(text):
    """Under Wine the C++ streams write each line feed in text mode, as CR LF."""
    return text.replace(b"\n", b"\r\n") if RUN.under_wine else text


class LinkedList(harness.TestCase):
    def run_with(self, stdin, data=None):
        process = RUN.start(stdin, subprocess.PIPE)
        output, errors = process.communicate(data, timeout=RUN.quick)
        return process.returncode, output, errors

    def test_from_a_pipe(self):
        for name, given, expected in CASES:
            with self.subTest(name):
                self.assert_run(self.run_with(subprocess.PIPE, given), (0, as_written(expected), b""))

    def test_from_a_file(self):
        for name, given, expected in CASES:
            with self.subTest(name), harness.data_file(given) as file:
                self.assert_run(self.run_with(file), (0, as_written(expected), b""))


if __name__ == "__main__":
    harness.main()
