"""Kestrune as a process: every standard input against every standard output,
checking the exact bytes written and the exit status."""

import errno
import os
import re
import resource
import socket
import subprocess
import tempfile
import threading
import time
import unittest

import harness

ARGS = harness.parse_args(extra=["--exhausted-heap", "--pointer-size", "--objdump", "--valgrind", "--refusing-sandbox",
                                 "--strace"])
RUN = harness.Runner(ARGS)

LINES = harness.KESTRUNE_LINES
TWO_LINES = LINES[:30]


def return_sites(program):
    """Where main's calls return to, in main's order: (function called,
    offset from the image base), the addresses a report names. An ELF
    program's addresses are offsets already; a PE one's start at ImageBase."""
    def objdump(*options):
        return subprocess.run([ARGS.objdump, *options, program], check=True, capture_output=True, text=True).stdout
    base = re.search(r"^ImageBase\s+([0-9a-f]+)$", objdump("-p"), re.MULTILINE)
    base = int(base.group(1), 16) if base else 0
    disassembly = objdump("-d", "-C", "--no-show-raw-insn", "--disassemble=main")
    instructions = re.findall(r"^\s*([0-9a-f]+):\s+(.*)$", disassembly, re.MULTILINE)
    sites = []
    for (_, instruction), (following, _) in zip(instructions, instructions[1:]):
        called = re.match(r"(?:call|bl)\w*\s+[0-9a-f]+ <([\w:]+)\(", instruction)
        if called:
            sites.append((called.group(1), int(following, 16) - base))
    return sites


def return_site(function, after=None):
    """Where main's call to `function` (the first after its call to `after`) returns to."""
    names = [name for name, _ in SITES]
    return SITES[names.index(function, names.index(after) + 1 if after else 0)][1]


SITES = return_sites(ARGS.program)
# The check after the wait's read, which fails when standard input cannot be read.
INPUT_CHECK = return_site("rtl::CheckInOut", after="rtl::ReadLine")
ALLOCATION = return_site("rtl::AllocZeroed")


# What a user reads when standard input cannot be read. Wine hands a closed
# descriptor and a directory over as handles with no read of their own
# (ERROR_INVALID_FUNCTION, which has no text).
CLOSED_INPUT, DIRECTORY_INPUT = (b"I/O error 1", b"I/O error 1") if RUN.under_wine else (b"Invalid handle",
                                                                                       b"Is a directory")


def report(class_name, site, message, newline=b"\n"):
    """The report of an unhandled error raised by main's call that returns to `site`."""
    return b"Exception %s in module %s at %0*X.%s%s.\r\n" % (class_name, os.path.basename(ARGS.program).encode(),
                                                             2 * int(ARGS.pointer_size), site, newline, message)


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
                   "pipe without reader": False, "read-only file": False}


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
        elif kind == "read-only file":
            with tempfile.NamedTemporaryFile(delete=False) as empty:
                self.path = empty.name
            self.file = open(self.path, "rb")  # pylint: disable=consider-using-with
            self.target = self.file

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
        if self.kind == "read-only file":
            os.unlink(self.path)


def run_with_output(stdout_kind, stdin, close=(), timeout=RUN.quick, **options):
    """Runs the program with the given standard input and a standard output
    of the given kind: its status, what reached the output (None where that
    cannot be read back) and what reached standard error."""
    out = Output(stdout_kind)
    try:
        process = RUN.start(stdin, out.target, close=out.close + tuple(close), **options)
        out.after_start()
        _, errors = process.communicate(timeout=timeout)
        return process.returncode, out.written() if STDOUT_READABLE[stdout_kind] else None, errors
    finally:
        out.cleanup()


class Table(harness.TestCase):
    def run_case(self, stdin_data, stdout_kind):
        stdin = None if stdin_data is None else harness.data_file(stdin_data)
        # Under an emulator the long line takes long.
        timeout = harness.LONG if stdin_data == STDIN["long line without LF"] else RUN.quick
        try:
            return run_with_output(stdout_kind, stdin, close=(0,) if stdin is None else (), timeout=timeout)
        finally:
            if stdin:
                stdin.close()

    def check_case(self, stdin_data, stdout_kind, result):
        if not STDOUT_READABLE[stdout_kind]:  # output that cannot be written is a failure
            self.assert_run(result, (1, None, b""))
        elif stdin_data is None:
            # Wine's console turns the report's lone LF into CR LF on a terminal.
            newline = b"\r\n" if RUN.under_wine and stdout_kind == "terminal" else b"\n"
            self.assert_run(result, (1, LINES + report(b"EInOutError", INPUT_CHECK, CLOSED_INPUT, newline), b""))
        else:
            self.assert_run(result, (0, LINES, b""))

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


# What stands on standard input, and what the program must leave of it for
# the next reader: it takes the line up to and including its LF, no more.
LEFT_FOR_THE_NEXT_READER = {
    "several lines": (b"first\nsecond\nthird\n", b"second\nthird\n"),
    "line ended by CR LF": (b"one\r\ntwo\r\n", b"two\r\n"),
    "CR inside the line": (b"a\rb\nc", b"c"),
    "line longer than a pipe holds": (b"x" * 100_000 + b"\nrest\n", b"rest\n"),
    "no line feed at all": (b"abc", b""),
}


class Input:
    """Standard input of one kind, a "file", a "pipe" or a "socket", holding
    data; once the program has ended, rest() is what it left unread."""

    def __init__(self, kind, data):
        self.kind = kind
        self.sender = None
        if kind == "file":
            self.file = harness.data_file(data)
            self.target = self.reader = self.file.fileno()
        elif kind == "pipe":
            self.reader, write_end = os.pipe()
            self.target = self.reader
            self.sender = threading.Thread(target=self.send, args=(lambda chunk: os.write(write_end, chunk), data,
                                                                   lambda: os.close(write_end)))
        else:
            ours, theirs = socket.socketpair()
            self.socket, self.target = ours, ours.fileno()
            self.reader = None
            self.sender = threading.Thread(target=self.send, args=(theirs.send, data, theirs.close))
        if self.sender:
            self.sender.start()

    @staticmethod
    def send(write, data, close):
        """Feeds the data in as the reader takes it; a pipe holds only so much."""
        view = memoryview(data)
        while view:
            view = view[write(view):]
        close()

    def rest(self):
        chunks = []
        while True:
            chunk = self.socket.recv(65536) if self.reader is None else os.read(self.reader, 65536)
            if not chunk:
                break
            chunks.append(chunk)
        if self.sender:
            self.sender.join()
        return b"".join(chunks)

    def close(self):
        if self.kind == "file":
            self.file.close()
        elif self.kind == "pipe":
            os.close(self.reader)
        else:
            self.socket.close()


class RestOfInput(harness.TestCase):
    def test_only_the_line_is_consumed(self):
        for kind in ("file", "pipe", "socket"):
            for name, (data, rest) in LEFT_FOR_THE_NEXT_READER.items():
                with self.subTest(stdin=kind, data=name):
                    stdin = Input(kind, data)
                    try:
                        with tempfile.TemporaryFile() as out:
                            process = RUN.start(stdin.target, out)
                            _, errors = process.communicate(timeout=RUN.quick)
                            out.seek(0)
                            self.assert_run((process.returncode, out.read(), errors), (0, LINES, b""))
                        self.assertEqual(stdin.rest(), rest)
                    finally:
                        stdin.close()

    @unittest.skipIf(RUN.under_wine, "Wine's console takes the terminal's input itself")
    def test_terminal_in_any_mode_leaves_the_next_line(self):
        # Typed ahead, all of it waits before the program starts; typed after
        # a pause, the program has been waiting with nothing to read.
        typed, rest = b"x\ny\n", b"y\n"
        for mode, set_mode in harness.TERMINAL_MODES.items():
            for ahead in (True, False):
                with self.subTest(mode=mode, typed="ahead" if ahead else "after a pause"):
                    terminal = harness.Terminal(raw=False)
                    try:
                        set_mode(terminal.slave)
                        if ahead:
                            os.write(terminal.master, typed)
                            harness.poll(lambda: harness.waiting_input(terminal.slave), lambda n: n >= len(typed),
                                         f"{len(typed)} bytes typed ahead to wait on the terminal")
                        with tempfile.TemporaryFile() as out:
                            process = RUN.start(terminal.slave, out)
                            if not ahead:
                                time.sleep(harness.TYPING_PAUSE)
                                self.assertIsNone(process.poll(), "it waits for the line")
                                os.write(terminal.master, typed)
                            _, errors = process.communicate(timeout=RUN.quick)
                            out.seek(0)
                            self.assert_run((process.returncode, out.read(), errors), (0, LINES, b""))
                        left = os.read(terminal.slave, 100) if harness.waiting_input(terminal.slave) else b""
                        self.assertEqual(left, rest, "left on the terminal for the next reader")
                    finally:
                        terminal.close()

    @unittest.skipIf(RUN.under_wine, "Wine's console takes the terminal's input itself")
    def test_terminal_that_never_blocks_ends_the_wait_at_a_hang_up(self):
        for mode in ("non-canonical, echo on, VMIN 0, VTIME 0", "non-canonical, echo on, VMIN 0, VTIME 10"):
            with self.subTest(mode=mode):
                terminal = harness.Terminal(raw=False)
                try:
                    harness.TERMINAL_MODES[mode](terminal.slave)
                    with tempfile.TemporaryFile() as out:
                        process = RUN.start(terminal.slave, out)
                        time.sleep(harness.TYPING_PAUSE)
                        self.assertIsNone(process.poll(), "it waits for the line")
                        os.close(terminal.master)
                        terminal.master = None
                        _, errors = process.communicate(timeout=RUN.quick)
                        out.seek(0)
                        # The read after the hang-up finds nothing more: the end of input.
                        self.assert_run((process.returncode, out.read(), errors), (0, LINES, b""))
                finally:
                    terminal.close()


# The helper's status when the system, or an emulator, will not install its filter.
SANDBOX_REFUSED = 77


@unittest.skipUnless(ARGS.refusing_sandbox, "needs the sandbox helper")
class RefusedLookAhead(harness.TestCase):
    """A sandbox refuses the look into a pipe (tee) or the private pipe that
    look goes into (pipe2), with ENOSYS or EPERM: the pipe is read a byte at
    a time instead, and still only the line is taken."""

    def sandboxed(self, call, error):
        """The program's command in the sandbox; under an emulator, the
        emulator's (the helper is then built for this machine)."""
        return [ARGS.refusing_sandbox, call, str(error)] + RUN.command

    def test_only_the_line_is_consumed_all_the_same(self):
        probe = subprocess.run(self.sandboxed("tee", errno.ENOSYS), stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=RUN.quick, check=False)
        if probe.returncode == SANDBOX_REFUSED:
            self.skipTest(probe.stderr.decode(errors="backslashreplace").strip())
        cases = ("several lines", "line longer than a pipe holds", "no line feed at all")
        for call in ("tee", "pipe"):
            for error in (errno.ENOSYS, errno.EPERM):
                for name in cases:
                    data, rest = LEFT_FOR_THE_NEXT_READER[name]
                    with self.subTest(refused=call, error=errno.errorcode[error], data=name):
                        stdin = Input("pipe", data)
                        try:
                            with tempfile.TemporaryFile() as out:
                                process = subprocess.run(self.sandboxed(call, error), stdin=stdin.target, stdout=out,
                                                         stderr=subprocess.PIPE, timeout=RUN.quick, check=False)
                                out.seek(0)
                                self.assert_run((process.returncode, out.read(), process.stderr), (0, LINES, b""))
                            self.assertEqual(stdin.rest(), rest)
                        finally:
                            stdin.close()


def text_of(path):
    """The file's text; empty while it does not exist."""
    try:
        with open(path, encoding="utf-8") as file:
            return file.read()
    except FileNotFoundError:
        return ""


@unittest.skipUnless(ARGS.strace, "needs strace")
@unittest.skipIf(RUN.under_wine, "Wine's reads of a pipe go through the wineserver; the Windows parent tests that")
class SharedPipe(harness.TestCase):
    """Two readers on one pipe: one Kestrune is held by strace between its
    look at the pipe and its read, while another takes the line; then the
    writer closes. What the first saw is gone, and input has ended."""

    def test_line_taken_by_another_reader_then_end_of_input(self):
        read_end, write_end = os.pipe()
        os.write(write_end, b"hello\n")
        try:
            with tempfile.TemporaryDirectory() as folder, tempfile.TemporaryFile() as held_out, \
                    tempfile.TemporaryFile() as other_out:
                log, status = os.path.join(folder, "strace.log"), os.path.join(folder, "status")
                # strace holds the program after its look for as long as the
                # test needs, up to the limit: ending strace lets it go on. A
                # shell around the program keeps its status. The leak checker
                # cannot run under a tracer.
                held = harness.Process([ARGS.strace, "-f", "-o", log, "-e", "trace=tee", "-e",
                                         f"inject=tee:delay_exit={harness.LONG * 1_000_000}", "--",
                                         "sh", "-c", '"$@"; echo $? >"$0"', status] + RUN.command,
                                        stdin=read_end, stdout=held_out, stderr=subprocess.PIPE,
                                        env={**os.environ, "ASAN_OPTIONS": "detect_leaks=0"})
                self.addCleanup(held.kill)
                # strace logs the look before it holds the program there.
                harness.poll(lambda: text_of(log), lambda text: "DELAYED" in text,
                             "the held program to look into the pipe (strace's log)", RUN.quick)
                other = RUN.start(read_end, other_out)
                _, errors = other.communicate(timeout=RUN.quick)
                other_out.seek(0)
                self.assert_run((other.returncode, other_out.read(), errors), (0, LINES, b""))
                self.assertIsNone(held.poll(), "still held while the other took the line")
                os.close(write_end)
                write_end = None
                held.kill()
                _, errors = held.communicate(timeout=RUN.quick)
                ended = harness.poll(lambda: text_of(status), lambda text: text.endswith("\n"),
                                     "the held program's status once let go", RUN.quick)
                held_out.seek(0)
                self.assert_run((int(ended), held_out.read(), errors), (0, LINES, b""))
        finally:
            os.close(read_end)
            if write_end is not None:
                os.close(write_end)


def file_size_limit_zero():
    resource.setrlimit(resource.RLIMIT_FSIZE, (0, 0))


class Failures(harness.TestCase):
    """Failures that need a setting of their own. Each ends the program at
    once with status 1, after what could still be written."""

    def run_failing(self, stdin=subprocess.DEVNULL, stdout_kind="file", **options):
        """The status and what reached standard output."""
        status, written, errors = run_with_output(stdout_kind, stdin, **options)
        self.assertEqual(errors, b"")
        return status, written

    @unittest.skipUnless(ARGS.exhausted_heap, "needs the allocator that runs out")
    def test_out_of_memory_is_reported_with_no_memory_left(self):
        env = {**os.environ, "ASAN_OPTIONS": "verify_asan_link_order=0:detect_leaks=0"}
        if RUN.runner:  # qemu-user: preloaded into the emulated program, not into the runner
            env["QEMU_SET_ENV"] = "LD_PRELOAD=" + ARGS.exhausted_heap
        else:
            env["LD_PRELOAD"] = ARGS.exhausted_heap
        self.assert_run(run_with_output("file", subprocess.DEVNULL, env=env),
                        (1, TWO_LINES + report(b"EOutOfMemory", ALLOCATION, b"Out of memory"), b""))

    def test_directory_as_input_is_reported(self):
        with tempfile.TemporaryDirectory() as folder:
            directory = os.open(folder, os.O_RDONLY)
            try:
                result = run_with_output("file", directory)
            finally:
                os.close(directory)
        self.assert_run(result, (1, LINES + report(b"EInOutError", INPUT_CHECK, DIRECTORY_INPUT), b""))

    @unittest.skipUnless(ARGS.valgrind, "needs valgrind")
    def test_error_run_leaves_no_block_behind(self):
        # Valgrind ends with status 99 when a block is lost or possibly lost.
        command = [ARGS.valgrind, "--quiet", "--leak-check=full", "--errors-for-leak-kinds=definite,possible",
                   "--error-exitcode=99", ARGS.program]
        with tempfile.TemporaryFile() as out:
            process = subprocess.run(command, stdout=out, stderr=subprocess.PIPE, preexec_fn=harness.closing(0),
                                     timeout=harness.LONG, check=False)
            out.seek(0)
            result = (process.returncode, out.read(), process.stderr)
        self.assert_run(result, (1, LINES + report(b"EInOutError", INPUT_CHECK, CLOSED_INPUT), b""))

    @unittest.skipIf(RUN.under_wine, "Wine itself is stopped by the signal of the file-size limit")
    def test_file_size_limit_fails_the_write(self):
        self.assertEqual(self.run_failing(setup=file_size_limit_zero), (1, b""))

    @unittest.skipIf(RUN.under_wine,
                     "Wine hands over standard output with write access, whatever the descriptor allows")
    def test_unwritable_output_ends_it_before_the_wait(self):
        read_end, write_end = os.pipe()  # open, and nothing ever comes
        try:
            self.assertEqual(self.run_failing(read_end, "read-only file"), (1, None))
        finally:
            os.close(read_end)
            os.close(write_end)


class Waiting(harness.TestCase):
    """The program waits for its line with the output already where it belongs."""

    def test_terminal_shows_each_line_before_any_input(self):
        terminal = harness.Terminal()
        read_end, write_end = os.pipe()
        try:
            process = RUN.start(read_end, terminal.slave)
            os.close(read_end)
            self.assertEqual(terminal.read_until(LINES, process, RUN.quick), LINES)
            os.write(write_end, b"typed\r")
            time.sleep(0.5)
            self.assertIsNone(process.poll(), "a CR alone does not end the line")
            os.write(write_end, b"\n")
            _, errors = process.communicate(timeout=RUN.quick)
            self.assert_run((process.returncode, terminal.read_available(0.5), errors), (0, LINES, b""))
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
            _, errors = process.communicate(timeout=RUN.quick)
            os.set_blocking(out_read, True)
            self.assert_run((process.returncode, os.read(out_read, 100), errors), (0, LINES, b""))
        finally:
            os.close(stdin_write)
            os.close(out_read)


if __name__ == "__main__":
    harness.main()
