"""The native run's check (program_output_check.py) on small programs of its
own, each a shell script in a folder of its own beside the files the check
reads: it passes a program that does what its folder says, and for one that
does not, fails naming the program, the first line that differs (or the
status), and showing what standard error held."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "program_output_check.py")

# A program that writes two lines, reads one, says how many words it had,
# and ends with that many as its status.
COUNTING = """#!/bin/sh
printf 'first\\r\\nsecond\\n'
read -r line
set -- $line
echo "words: $#"
echo "a warning" >&2
exit $#
"""

# name, the folder's files, whether the check passes, what its words hold.
CASES = [
    ("all it writes, given its input, and its status",
     {"input.txt": "one two three\n", "expected-output.txt": "first\nsecond\nwords: 3\n", "expected-status.txt": "3\n"},
     True, []),
    ("without input.txt: one line typed, the lines before its wait",
     {"expected-output.txt": "first\nsecond\n", "expected-status.txt": "2\n"}, True, []),
    ("a wrong line, named by its number and both texts",
     {"input.txt": "one two three\n", "expected-output.txt": "first\nsecnd\nwords: 3\n", "expected-status.txt": "3"},
     False, ["counting: line 2 of its output differs", "expected: 'secnd'", "got:      'second'", "a warning"]),
    ("a line more than expected",
     {"input.txt": "one\n", "expected-output.txt": "first\nsecond\n", "expected-status.txt": "1"},
     False, ["counting: line 3 of its output differs", "expected: (no more lines)", "got:      'words: 1'"]),
    ("a line fewer than expected",
     {"input.txt": "one\n", "expected-output.txt": "first\nsecond\nwords: 1\nthe end\n", "expected-status.txt": "1"},
     False, ["counting: line 4 of its output differs", "got:      (no more lines)"]),
    ("a status other than expected-status.txt's",
     {"input.txt": "one two\n", "expected-output.txt": "first\nsecond\nwords: 2\n", "expected-status.txt": "3"},
     False, ["counting: ended with status 2, not 3 (expected-status.txt)"]),
    ("a status other than 0 with no expected-status.txt",
     {"input.txt": "one two\n", "expected-output.txt": "first\nsecond\nwords: 2\n"},
     False, ["counting: ended with status 2, not 0 (the default)"]),
]


class ProgramOutputCheck(unittest.TestCase):
    def test_cases(self):
        for name, files, passes, words in CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as folder:
                program = os.path.join(folder, "counting")
                with open(program, "w", encoding="utf-8") as file:
                    file.write(COUNTING)
                os.chmod(program, 0o755)
                for file_name, text in files.items():
                    with open(os.path.join(folder, file_name), "w", encoding="utf-8") as file:
                        file.write(text)
                run = subprocess.run([sys.executable, CHECK, "--name", "counting", "--program", program,
                                      "--folder", folder], capture_output=True, text=True, timeout=120, check=False)
                self.assertEqual(run.returncode, 0 if passes else 1, run.stdout + run.stderr)
                for word in words:
                    self.assertIn(word, run.stdout)


if __name__ == "__main__":
    unittest.main()
