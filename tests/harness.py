"""Runs a built program as a process with its standard channels wired to
files, pipes, /dev/full, closed descriptors or a pseudo terminal."""

import argparse
import fcntl
import os
import pty
import re
import select
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty
import unittest

# Limits, in seconds, for the tests' waits: ceilings that only a hang
# reaches, never a time a test waits for its own sake. Every wait is for a
# state (a line, a window, an exit, a file), checked again and again. On a
# busy machine each step takes 3 to 10 times as long as on a quiet one.
# QUICK: what comes at once (a line, a window, a process ending after Enter).
QUICK = 60
# Under Wine or qemu-user each step takes several times as long again (wine32
# under qemu-i386 most of all: minutes for one wine start on a busy machine).
EMULATED = 10
# Long work: making a Wine prefix, installing, a 100 MiB line under an emulator.
LONG = 1800
# How often a wait looks again.
LOOK_AGAIN = 0.1


def quick(emulated):
    """The limit for what comes at once, for a program run under an emulator or not."""
    return QUICK * EMULATED if emulated else QUICK


# What each program writes in a normal run.
KESTRUNE_LINES = b"a: 45, b^: 45\r\na: 90, b^: 90\r\nb^: 1234\r\n"
MORAVANE_LINES = b"a: 45, b: 45\r\na: 90, b: 90\r\nb: 1234\r\n"

# Wine's console draws on a terminal with cursor and title sequences of its own.
TERMINAL_SEQUENCE = re.compile(rb"\x1b\[[0-9;?]*[A-Za-z]|\x1b\][^\x07]*\x07")


def parse_known(parser):
    """The options the parser knows; the rest of the command line goes to unittest."""
    args, rest = parser.parse_known_args()
    sys.argv[1:] = rest
    return args


def parse_args(extra=()):
    """--program PATH [--runner CMD ...] [--big-line BYTES] and the named
    extra options."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    for option in extra:
        parser.add_argument(option)
    parser.add_argument("--runner", action="append", default=[], help="command the program runs under, e.g. wine")
    parser.add_argument("--big-line", type=int, default=100 * 1024 * 1024)
    return parse_known(parser)


def parse_required(*options):
    """Each of the named options, required, with a value."""
    parser = argparse.ArgumentParser()
    for option in options:
        parser.add_argument(option, required=True)
    return parse_known(parser)


def terminal_mode(fd, canonical, echo=False, minimum=1, timeout=0):
    """Canonical mode and echo as asked; out of canonical mode, a read
    returns once VMIN bytes came or, VMIN 0, when VTIME tenths of a second
    passed with none (at once for VTIME 0)."""
    attributes = termios.tcgetattr(fd)
    if not echo:
        attributes[3] &= ~termios.ECHO
    if not canonical:
        attributes[3] &= ~termios.ICANON
        attributes[6][termios.VMIN], attributes[6][termios.VTIME] = minimum, timeout
    termios.tcsetattr(fd, termios.TCSANOW, attributes)


# The modes a parent may leave a terminal in: line by line as a shell gives
# it, or out of line mode as an editor or a game shell may leave it; `stty
# -icanon` keeps echo on; with VMIN 0 (`stty -icanon min 0 time N`) a read
# with nothing typed returns 0 bytes, at once or after VTIME.
TERMINAL_MODES = {
    "canonical": lambda fd: terminal_mode(fd, True),
    "non-canonical": lambda fd: terminal_mode(fd, False),
    "non-canonical, echo on (stty -icanon)": lambda fd: terminal_mode(fd, False, echo=True),
    "raw": tty.setraw,
    "non-canonical, echo on, VMIN 0, VTIME 0": lambda fd: terminal_mode(fd, False, echo=True, minimum=0),
    "non-canonical, echo on, VMIN 0, VTIME 10": lambda fd: terminal_mode(fd, False, echo=True, minimum=0, timeout=10),
}
# Longer than the longest VTIME above: a wait that ends at a timed-out read shows.
TYPING_PAUSE = 1.5


def waiting_input(fd):
    """How many bytes typed on the terminal wait to be read."""
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]


class Terminal:
    """A pseudo terminal; in raw mode the bytes read are the bytes written."""

    def __init__(self, raw=True):
        self.master, self.slave = pty.openpty()
        if raw:
            tty.setraw(self.slave)
        self.seen = b""

    def read_available(self, wait=0.0):
        while select.select([self.master], [], [], wait)[0]:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:  # every writer has closed its end
                break
            if not chunk:
                break
            self.seen += chunk
            wait = 0.05
        return self.visible()

    def read_until(self, wanted, process, timeout=QUICK):
        """What the terminal shows once it shows `wanted` or the process has
        ended; past the limit, with the process still running, it fails."""
        deadline = time.monotonic() + timeout
        while wanted not in self.visible() and process.poll() is None:
            if time.monotonic() >= deadline:
                raise WaitedTooLong(f"waited {timeout:g} s for {wanted!r} on the terminal; last seen: "
                                    f"{self.visible()!r}, process {process.pid} still running")
            self.read_available(LOOK_AGAIN)
        return self.read_available(0.2)

    def visible(self):
        return TERMINAL_SEQUENCE.sub(b"", self.seen)

    def close(self):
        for fd in (self.master, self.slave):
            if fd is not None:
                os.close(fd)


class WaitedTooLong(AssertionError):
    """A wait reached its limit: what it waited for and the last thing it saw."""


def poll(fetch, done, what, wait=QUICK, seen=repr):
    """fetch() again and again until done(result); that result. Past the
    limit it fails, naming what it waited for and the last result, as
    seen(result) tells it."""
    deadline = time.monotonic() + wait
    result = fetch()
    while not done(result):
        if time.monotonic() >= deadline:
            raise WaitedTooLong(f"waited {wait:g} s for {what}; last seen: {seen(result)}")
        time.sleep(LOOK_AGAIN)
        result = fetch()
    return result


def until_it_succeeds(run, command, what, wait=QUICK):
    """Runs the command, as run(*command, check=False) does, again and again
    until it exits 0: xdotool exits 1 for a window found that cannot yet take
    the focus or be activated. Past the limit it fails, naming what it waited
    for and the command's last status and standard error."""
    return poll(lambda: run(*command, check=False), lambda result: result.returncode == 0, what, wait,
                lambda result: f"{' '.join(command)} exited {result.returncode}, saying {result.stderr.strip()!r}")


class Process(subprocess.Popen):
    """A process whose waits for its end, past their limit, fail naming what
    they waited for and what it had written to standard error so far; the
    process is then killed, so that a hang ends with the test."""

    def wait(self, timeout=None):
        try:
            return super().wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            raise WaitedTooLong(f"waited {timeout:g} s for {self.args} to end; last seen: still running") from None

    def communicate(self, input=None, timeout=None):  # pylint: disable=redefined-builtin
        try:
            return super().communicate(input, timeout)
        except subprocess.TimeoutExpired as expired:
            self.kill()
            raise WaitedTooLong(f"waited {timeout:g} s for {self.args} to end; last seen: still running, its "
                                f"standard error so far {expired.stderr!r}") from None


def window_titles(environment):
    """The titles of every named window on the display that the environment
    names, for a failed wait for a window."""
    def xdotool(*arguments):
        return subprocess.run(["xdotool", *arguments], env=environment, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, timeout=QUICK, check=False).stdout
    return repr([xdotool("getwindowname", window).strip() for window in xdotool("search", "--name", ".").split()])


def read_pipe(pipe, wait=2.0):
    """What a pipe holds once its writers are done. Under Wine a helper
    process may keep the write end a moment longer than the program."""
    data = b""
    while select.select([pipe], [], [], wait)[0]:
        chunk = os.read(pipe.fileno(), 65536)
        if not chunk:
            break
        data += chunk
    pipe.close()
    return data


def closing(*fds):
    """A pre-exec hook that closes the given standard descriptors in the child."""
    def close():
        for fd in fds:
            os.close(fd)
    return close


class Runner:
    def __init__(self, args):
        self.runner = args.runner
        self.command = args.runner + [args.program]
        # An emulator such as qemu-user runs a Linux program as Linux would;
        # only Wine brings a console and timing of its own.
        self.under_wine = bool(args.runner) and "wine" in os.path.basename(args.runner[0])
        self.quick = quick(bool(args.runner))

    def command_for(self, program):
        """The command that runs another build of the program the same way."""
        return self.runner + [program]

    def start(self, stdin, stdout, close=(), setup=None, env=None):
        """Starts the program with the given standard channels; in the child,
        closes the descriptors in close and runs setup before it."""
        def prepare():
            closing(*close)()
            if setup:
                setup()
        return Process(self.command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE, env=env,
                       preexec_fn=prepare if close or setup else None)


def data_file(data):
    """A regular file holding data, opened for reading at its start."""
    handle = tempfile.TemporaryFile()
    handle.write(data)
    handle.seek(0)
    return handle


def differing(got, expected, as_text=False):
    """Two byte strings in full, where they start to differ and, as_text,
    what was got as text (a sanitizer's report, say)."""
    at = next((i for i, (x, y) in enumerate(zip(got, expected)) if x != y), min(len(got), len(expected)))
    text = f"differ from byte {at} on:\n  got      {got!r}\n  expected {expected!r}"
    if as_text:
        text += "\n--- got, as text:\n" + got.decode(errors="backslashreplace")
    return text


class TestCase(unittest.TestCase):
    """Failures show everything: bytes that differ in full, and the whole of
    what the program wrote to standard error."""

    maxDiff = None

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.addTypeEqualityFunc(bytes, self.assert_bytes_equal)

    def assert_bytes_equal(self, got, expected, msg=None):
        if got != expected:
            self.fail(self._formatMessage(msg, differing(got, expected, as_text=b"\n" in got)))

    def assert_run(self, result, expected):
        """A run's (status, standard output, standard error) as expected;
        output None: not read back."""
        if result == expected:
            return
        problems = []
        for name, got, wanted in zip(("status", "standard output", "standard error"), result, expected):
            if got == wanted:
                continue
            if isinstance(got, bytes) and isinstance(wanted, bytes):
                problems.append(f"{name}: " + differing(got, wanted, as_text=name == "standard error"))
            else:
                problems.append(f"{name}: {got!r} != {wanted!r}")
        if result[2] and result[2] == expected[2]:
            problems.append("standard error, as expected:\n" + result[2].decode(errors="backslashreplace"))
        self.fail("\n".join(problems))


def main():
    unittest.main(verbosity=2)
