"""The Windows programs as a user starts them from the file manager: no
console and no terminal, under a virtual display of their own (Xvfb). Each
program's console window shows its three lines, read back from the console as
text, and Enter typed into the window ends it; a windowed program's run-time
error shows in a message box. Screenshots of the console windows are kept.
Kestrune also runs on a console that a Windows parent made and typed two
lines into, with line input on and off, and leaves the second line.

Runs in a Wine prefix of its own, so that every Wine process of it, the
desktop's included, draws on this display; --prefix-script starts and stops
it (and the runner's chroot, for x86)."""

import os
import shutil
import subprocess
import unittest

import harness
from harness import poll

ARGS = harness.parse_required("--kestrune", "--moravane", "--window-text", "--missing-external", "--windows-parent",
                              "--runner", "--prefix-script", "--prefix", "--screenshots")


def rows(lines):
    """A program's lines as the console's screen rows show them."""
    return lines.decode().replace("\r\n", "\n")


PROGRAMS = [
    ("Kestrune", ARGS.kestrune, rows(harness.KESTRUNE_LINES)),
    ("Moravane", ARGS.moravane, rows(harness.MORAVANE_LINES)),
]
MARLETT = "/usr/share/wine/fonts/marlett.ttf"

environment = dict(os.environ, WINEPREFIX=os.path.abspath(ARGS.prefix), WINEDEBUG="-all")
# Every step here runs under Wine (wine32 also under qemu-i386), or waits for it.
QUICK = harness.quick(emulated=True)


def run(*command, check=True, timeout=QUICK):
    return subprocess.run(command, env=environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=timeout, check=check)


def wine(*arguments):
    return [ARGS.runner, *arguments]


def setUpModule():
    missing = [tool for tool in ("Xvfb", "xdotool", "import") if not shutil.which(tool)]
    if missing:
        raise RuntimeError(f"not installed: {', '.join(missing)} (./test-all.sh installs xvfb, xdotool, imagemagick)")
    # Xvfb picks a free display number and tells it through the pipe. Each
    # cleanup is registered as soon as there is something to clean up, so it
    # also runs when a later step fails.
    reading, writing = os.pipe()
    display = subprocess.Popen(["Xvfb", "-displayfd", str(writing), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                               pass_fds=[writing], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    unittest.addModuleCleanup(lambda: (display.terminate(), display.wait(harness.QUICK)))
    os.close(writing)
    with os.fdopen(reading) as number:
        environment["DISPLAY"] = ":" + number.readline().strip()
    if environment["DISPLAY"] == ":":
        raise RuntimeError("Xvfb did not start")
    unittest.addModuleCleanup(lambda: run(ARGS.prefix_script, "stop", check=False))
    run(ARGS.prefix_script, "start", timeout=harness.LONG)  # makes the prefix on the first run
    # No window manager runs here: Wine draws the windows' frames itself, with
    # the caption buttons in its own Marlett font.
    run(*wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f"))
    if os.path.exists(MARLETT):
        shutil.copy(MARLETT, os.path.join(ARGS.prefix, "drive_c", "windows", "Fonts"))
    # Each program in a folder of its own on drive C:, as a user unpacks it.
    for name, program, _ in PROGRAMS:
        folder = os.path.join(ARGS.prefix, "drive_c", name)
        os.makedirs(folder, exist_ok=True)
        shutil.copy(program, os.path.join(folder, name + ".exe"))
    os.makedirs(ARGS.screenshots, exist_ok=True)


def find_window(title):
    """The X windows whose title is `title` exactly."""
    pattern = "^" + "".join("\\" + c if c in "\\.^$|?*+()[]{}" else c for c in title) + "$"
    return run("xdotool", "search", "--name", pattern, check=False).stdout.split()


def every_title(_):
    """What a failed wait for a window saw: every window's title."""
    return harness.window_titles(environment)


def window_text(*arguments):
    return run(*wine(ARGS.window_text, *arguments), check=False).stdout


def press_enter(window):
    harness.until_it_succeeds(run, ("xdotool", "windowfocus", "--sync", window), f"window {window} to take the focus",
                              QUICK)
    run("xdotool", "key", "Return")


class ConsoleWindow(harness.TestCase):
    def test_shows_the_lines_and_ends_at_enter(self):
        for name, _, lines in PROGRAMS:
            with self.subTest(program=name):
                title = f"C:\\{name}\\{name}.exe"
                process = harness.Process(wine("start.exe", "/wait", title), env=environment,
                                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL, start_new_session=True)
                windows = poll(lambda: find_window(title), bool, f"a window titled {title}", QUICK, every_title)
                self.assertEqual(len(windows), 1, "one console window, titled with the program's path")
                poll(lambda: window_text("console", name + ".exe"), lambda rows: rows == lines,
                     f"the console's rows to be {lines!r}", QUICK)
                self.assertIsNone(process.poll(), "it waits for Enter")
                run("import", "-window", windows[0], os.path.join(ARGS.screenshots, name.lower() + "-windows.png"))
                press_enter(windows[0])
                self.assertEqual(process.wait(QUICK), 0)
                poll(lambda: find_window(title), lambda found: not found, "the window to close", QUICK, every_title)


class RunTimeErrorBox(harness.TestCase):
    def test_shows_the_message_until_dismissed(self):
        title = "missing_external"
        # Started from the file manager there is no standard error; started
        # from a console the message goes there too.
        cases = [
            (["start.exe", "/wait", "/unix", ARGS.missing_external, "library"],
             "cannot find NoSuchFunction in NoSuchLibrary", b""),
            ([ARGS.missing_external, "function"],
             "cannot find NoSuchFunction in Kernel32", b"cannot find NoSuchFunction in Kernel32\r\n"),
        ]
        for arguments, message, errors in cases:
            with self.subTest(message=message):
                process = harness.Process(wine(*arguments), env=environment, stdin=subprocess.DEVNULL,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, start_new_session=True)
                expected = sorted(["OK", message])
                poll(lambda: sorted(window_text("box", title).splitlines()), lambda found: found == expected,
                     f"a message box's texts to be {expected}", QUICK)
                windows = poll(lambda: find_window(title), bool, f"a window titled {title}", QUICK, every_title)
                self.assertEqual(len(windows), 1)
                self.assertIsNone(process.poll(), "the box waits for the user")
                press_enter(windows[0])
                self.assertEqual(process.wait(QUICK), 1)
                self.assertEqual(harness.read_pipe(process.stderr), errors)


class ConsoleInput(unittest.TestCase):
    def test_kestrune_leaves_the_next_typed_line(self):
        result = run(*wine(ARGS.windows_parent, r"C:\Kestrune\Kestrune.exe", "console"), check=False)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


if __name__ == "__main__":
    harness.main()
