"""Kestrune as a process: every standard input against every standard output,
checking the exact bytes written and the exit status."""

import os
import re
import tempfile
import time
import unittest

import harness

ARGS = harness.parse_args(extra=["--pointer-size"])
RUN = harness.Runner(ARGS)

LINES = b"a: 45, b^: 45\r\na: 90, b^: 90\r\nb^: 1234\r\n"
MODULE = re.escape(os.path.basename(ARGS.program).encode())
# Wine's console turns a lone LF into CR LF on a terminal.
NEWLINE = rb"\r?\n" if RUN.under_wine else rb"\n"
# The address has two hex digits per byte of the build's pointers.
ADDRESS = rb"[0-9A-F]{%d}" % (2 * int(ARGS.pointer_size))
REPORT = re.compile(rb"Exception EInOutError in module " + MODULE + rb" at " + ADDRESS + rb"\." + NEWLINE +
                    rb"[^\r\n]*[^.\r\n]\.\r\n\Z")

# Standard input: the bytes it holds, or None for a closed descriptor.
STDIN = {
    "end of file": b"",
    "one line": b"hello\n",
    "empty line": b"\n",
    "several lines": b"first\nsecond\nthird\n",
    "long line without LF": b"x" * ARGS.big_line,
    "CR not followed by LF": b"one\rtwo",
    "closed": None,
}

# Standard output: whether the program can write there and what it wrote can be read back.
STDOUT_READABLE = {"file": True, "pipe": True, "terminal": True, "/dev/full": False, "closed": False,
                   "pipe without reader": False}


class Output:
    """Standard output of one kind, and what reached it."""

    def __init__(self, kind):
        self.kind = kind
        self.terminal = self.file = self.read_end = None
        self.close = ()
        if kind == "file":
            self.file = tempfile.TemporaryFile()
            self.target = self.file
        elif kind == "pipe":
            self.read_end, self.target = os.pipe()
        elif kind == "terminal":
            self.terminal = harness.Terminal()
            self.target = self.terminal.slave
        elif kind == "/dev/full":
            self.file = open("/dev/full", "wb")  # pylint: disable=consider-using-with
            self.target = self.file
        elif kind == "closed":
            self.target, self.close = None, (1,)
        elif kind == "pipe without reader":
            read_end, self.target = os.pipe()
            os.close(read_end)

    def after_start(self):
        """Drops the parent's copy of the write end, so end of file can be seen."""
        if isinstance(self.target, int) and self.terminal is None:
            os.close(self.target)

    def written(self):
        if self.kind == "file":
            self.file.seek(0)
            return self.file.read()
        if self.kind == "pipe":
            with os.fdopen(self.read_end, "rb") as reader:
                return reader.read()
        return self.terminal.read_available(0.5)

    def cleanup(self):
        if self.terminal:
            self.terminal.close()
        if self.file:
            self.file.close()


class Table(unittest.TestCase):
    def run_case(self, stdin_data, stdout_kind):
        stdin = None if stdin_data is None else harness.data_file(stdin_data)
        out = Output(stdout_kind)
        try:
            close = out.close + ((0,) if stdin is None else ())
            process = RUN.start(stdin, out.target, close=close)
            out.after_start()
            _, errors = process.communicate(timeout=harness.TIMEOUT)
            return process.returncode, out.written() if STDOUT_READABLE[stdout_kind] else None, errors
        finally:
            out.cleanup()
            if stdin:
                stdin.close()

    def check_case(self, stdin_data, stdout_kind, result):
        status, written, errors = result
        self.assertEqual(errors, b"", "nothing goes to standard error")
        if not STDOUT_READABLE[stdout_kind]:
            self.assertEqual(status, 1, "output that cannot be written is a failure")
        elif stdin_data is None:
            self.assertEqual(status, 1)
            self.assertTrue(written.startswith(LINES), written)
            self.assertRegex(written[len(LINES):], REPORT)
        else:
            self.assertEqual((status, written), (0, LINES))

    def test_every_input_against_every_output(self):
        for stdin_name, stdin_data in STDIN.items():
            for stdout_kind in STDOUT_READABLE:
                with self.subTest(stdin=stdin_name, stdout=stdout_kind):
                    result = self.run_case(stdin_data, stdout_kind)
                    # Wine has been seen, rarely, to start a program without
                    # usable standard handles: status 1 and not a byte
                    # written, where every case with readable output expects
                    # the lines. That symptom alone gets a second run; any
                    # other result, right or wrong, is checked as it is.
                    if RUN.under_wine and result == (1, b"", b""):
                        print(f"\nno standard handles under Wine? ({stdin_name} / {stdout_kind}): second run")
                        result = self.run_case(stdin_data, stdout_kind)
                    self.check_case(stdin_data, stdout_kind, result)


class Waiting(unittest.TestCase):
    """The program waits for its line with the output already where it belongs."""

    def test_terminal_shows_each_line_before_any_input(self):
        terminal = harness.Terminal()
        read_end, write_end = os.pipe()
        try:
            process = RUN.start(read_end, terminal.slave)
            os.close(read_end)
            self.assertEqual(terminal.read_until(LINES, process), LINES)
            os.write(write_end, b"typed\r")
            time.sleep(0.5)
            self.assertIsNone(process.poll(), "a CR alone does not end the line")
            os.write(write_end, b"\n")
            self.assertEqual(process.communicate(timeout=harness.TIMEOUT), (None, b""))
            self.assertEqual(process.returncode, 0)
            self.assertEqual(terminal.read_available(0.5), LINES)
        finally:
            os.close(write_end)
            terminal.close()

    def test_pipe_gets_everything_in_one_piece_after_the_line(self):
        stdin_read, stdin_write = os.pipe()
        out_read, out_write = os.pipe()
        try:
            process = RUN.start(stdin_read, out_write)
            os.close(stdin_read)
            os.close(out_write)
            time.sleep(0.5 if not RUN.under_wine else 2)
            os.set_blocking(out_read, False)
            with self.assertRaises(BlockingIOError, msg="nothing is written before the line is read"):
                os.read(out_read, 100)
            os.write(stdin_write, b"\n")
            self.assertEqual(process.communicate(timeout=harness.TIMEOUT), (None, b""))
            self.assertEqual(process.returncode, 0)
            os.set_blocking(out_read, True)
            self.assertEqual(os.read(out_read, 100), LINES)
        finally:
            os.close(stdin_write)
            os.close(out_read)


if __name__ == "__main__":
    harness.main()
