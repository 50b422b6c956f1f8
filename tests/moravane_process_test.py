"""Moravane as a process: it writes into a console of its own (the
controlling terminal natively, Wine's console under Wine) and waits for Enter."""

import fcntl
import os
import shutil
import signal
import subprocess
import tempfile
import termios
import time
import unittest

import harness

ARGS = harness.parse_args(extra=["--recording"])
RUN = harness.Runner(ARGS)

LINES = harness.MORAVANE_LINES
# The terminal's own output translation makes each CR LF written CR CR LF.
LINES_ON_TERMINAL = LINES.replace(b"\r\n", b"\r\r\n")


def controlling_terminal():
    """In the child, after its new session starts: standard input's terminal becomes its own."""
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


def controlling_terminal_without_hang_up_signal():
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    controlling_terminal()


def calls_for(typed, enter=True):
    """The console calls of a run in which the console hands over `typed`,
    one character a read, and then Enter or (enter False) the end of input."""
    write = ["GetStdHandle -11", "WriteConsoleA 14 -> 1"]
    read = ["GetStdHandle -10", "ReadConsoleA 1 -> 1, 1 read"]
    end = read if enter else ["GetStdHandle -10", "ReadConsoleA 1 -> 0, 0 read"]
    return (["AllocConsole -> 1", "RtlMoveMemory 2"] + write + ["RtlMoveMemory 2"] + write +
            ["RtlMoveMemory 2", "GetStdHandle -11", "WriteConsoleA 9 -> 1"] + read * len(typed) + end +
            ["FreeConsole -> 1"])


class OnATerminal(harness.TestCase):
    def run_on_terminal(self, typed, program=None, raw=False):
        """Starts the program on a new terminal, checks the lines are there
        before anything is typed, types `typed` and Enter; returns what it
        wrote to standard error."""
        terminal = harness.Terminal(raw=raw)
        expected = LINES if raw else LINES_ON_TERMINAL
        command = RUN.command_for(program) if program else RUN.command
        try:
            process = harness.Process(command, stdin=terminal.slave, stdout=terminal.slave, stderr=subprocess.PIPE,
                                       start_new_session=True, preexec_fn=controlling_terminal)
            os.close(terminal.slave)
            terminal.slave = None
            self.assertEqual(terminal.read_until(expected, process, RUN.quick), expected)
            time.sleep(0.3)
            self.assertIsNone(process.poll(), "it waits for Enter")
            os.write(terminal.master, typed + b"\r")
            status = process.wait(RUN.quick)
            errors = harness.read_pipe(process.stderr)
            self.assertEqual(status, 0, "standard error:\n" + errors.decode(errors="backslashreplace"))
            return errors
        finally:
            terminal.close()

    def test_lines_come_before_enter_and_enter_ends_it(self):
        for typed in (b"", b"xyz"):
            with self.subTest(typed=typed):
                self.run_on_terminal(typed)

    @unittest.skipUnless(ARGS.recording, "needs the recording console library")
    def test_each_character_is_one_read_up_to_the_cr(self):
        # A raw terminal hands over Enter as CR, a normal one as LF: both end the line.
        for typed, raw in (("", False), ("xyz", False), ("xyz", True)):
            with self.subTest(typed=typed, raw=raw):
                calls = self.run_on_terminal(typed.encode(), ARGS.recording, raw).decode().splitlines()
                self.assertEqual(calls, calls_for(typed))


@unittest.skipIf(RUN.under_wine, "Wine's console sets the terminal's mode itself")
class InAnyTerminalMode(harness.TestCase):
    """The terminal as a parent left it, in line mode or out of it: the lines
    come, the wait lasts until Enter, and what was typed after Enter stays on
    the terminal for the next reader."""

    def run_in_mode(self, set_mode, typed, program=None):
        """Runs the program on a new terminal in the mode and types each of
        `typed` after a pause, in which it must still wait (None: hangs up
        instead); the status, standard error and what it left typed, with
        each Enter as CR."""
        terminal = harness.Terminal(raw=False)
        command = RUN.command_for(program) if program else RUN.command
        try:
            set_mode(terminal.slave)
            # Without output processing (raw) each line goes out as written.
            processed = termios.tcgetattr(terminal.slave)[1] & termios.OPOST
            expected = LINES_ON_TERMINAL if processed else LINES
            # As under nohup: the hang-up, not its signal, must end the wait.
            process = harness.Process(command, stdin=terminal.slave, stdout=terminal.slave, stderr=subprocess.PIPE,
                                       start_new_session=True, preexec_fn=controlling_terminal_without_hang_up_signal)
            self.assertEqual(terminal.read_until(expected, process, RUN.quick), expected)
            # Where the terminal turns CR into LF (ICRNL), Enter comes as LF.
            translated = termios.tcgetattr(terminal.slave)[0] & termios.ICRNL
            for step in typed or (None,):
                time.sleep(harness.TYPING_PAUSE)
                self.assertIsNone(process.poll(), f"it waits for Enter before {step!r} is typed")
                if step is None:
                    os.close(terminal.master)
                    terminal.master = None
                else:
                    os.write(terminal.master, step)
            try:
                status = process.wait(RUN.quick)
            except harness.WaitedTooLong:  # killed: the message below says what it saw
                process.wait()
                status = None
            errors = harness.read_pipe(process.stderr)
            if status is None:
                self.fail(f"still waiting {RUN.quick} s after " +
                          ("the hang-up" if typed is None else f"{b''.join(typed)!r} was typed") +
                          "; standard error:\n" + errors.decode(errors="replace"))
            if typed is None:  # a hung-up terminal has nothing left to read
                return status, errors, b""
            left = os.read(terminal.slave, 100) if harness.waiting_input(terminal.slave) else b""
            return status, errors, left.replace(b"\n", b"\r") if translated else left
        finally:
            terminal.close()

    def test_enter_after_a_pause_ends_it_and_the_rest_stays(self):
        for mode, set_mode in harness.TERMINAL_MODES.items():
            with self.subTest(mode=mode):
                self.assertEqual(self.run_in_mode(set_mode, (b"x\ry\r",)), (0, b"", b"y\r"))

    def test_a_terminal_that_never_blocks_ends_it_at_a_hang_up(self):
        for mode in ("non-canonical, echo on, VMIN 0, VTIME 0", "non-canonical, echo on, VMIN 0, VTIME 10"):
            with self.subTest(mode=mode):
                self.assertEqual(self.run_in_mode(harness.TERMINAL_MODES[mode], None), (0, b"", b""))

    def test_ctrl_d_in_line_mode_ends_it_on_an_empty_line(self):
        # Ctrl+D (the terminal's VEOF) on an empty line is the end of input.
        # After characters on the line it hands them over without a line end,
        # and the wait goes on to Enter or to Ctrl+D on the line, now empty.
        for typed, calls in (((b"\x04",), calls_for("", enter=False)),
                             ((b"ab\x04", b"\x04"), calls_for("ab", enter=False)),
                             ((b"ab\x04", b"\r"), calls_for("ab"))):
            with self.subTest(typed=typed):
                status, errors, left = self.run_in_mode(harness.TERMINAL_MODES["canonical"], typed,
                                                        ARGS.recording or ARGS.program)
                self.assertEqual((status, left), (0, b""), "standard error:\n" + errors.decode(errors="replace"))
                if ARGS.recording:
                    self.assertEqual(errors.decode().splitlines(), calls)


@unittest.skipIf(RUN.under_wine, "Wine gives a program started without a terminal a console of its own")
class WithoutATerminal(harness.TestCase):
    def test_ends_at_once_and_writes_nothing(self):
        process = harness.Process(RUN.command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, start_new_session=True)
        output, errors = process.communicate(timeout=RUN.quick)
        self.assert_run((process.returncode, output, errors), (0, b"", b""))

    def test_without_its_console_library_it_names_what_is_missing(self):
        with tempfile.TemporaryDirectory() as folder:
            alone = shutil.copy(ARGS.program, folder)
            process = subprocess.run(RUN.command_for(alone), stdin=subprocess.DEVNULL, capture_output=True,
                                     start_new_session=True, timeout=RUN.quick, check=False)
        self.assert_run((process.returncode, process.stdout, process.stderr),
                        (1, b"", b"cannot find AllocConsole in Kernel32\n"))


if __name__ == "__main__":
    harness.main()
