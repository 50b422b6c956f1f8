"""The Linux programs as a desktop user has them: installed into a prefix of
their own, each desktop entry is valid and names an installed program, icon
and description, and is launched the way a desktop launches it (GLib's
launcher, `gio launch`, with XDG_DATA_DIRS pointing at the install) on a
virtual display (Xvfb) with a window manager for the frames. A terminal window
(xterm) opens with the program's three lines on its screen; Enter typed into
it ends the program and closes the window. Screenshots of the windows are
kept."""

import configparser
import os
import re
import select
import shlex
import shutil
import signal
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree

import harness
from harness import poll

ARGS = harness.parse_required("--cmake", "--build", "--screenshots")

PROGRAMS = [
    ("kestrune", harness.KESTRUNE_LINES.decode().replace("\r\n", "\n")),
    ("moravane", harness.MORAVANE_LINES.decode().replace("\r\n", "\n")),
]
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DRAWINGS = {"kestrune": os.path.join(SOURCE, "kestrune", "Kestrune.svg"),
            "moravane": os.path.join(SOURCE, "moravane", "Moravane.svg")}
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "import": "imagemagick", "xterm": "xterm", "gio": "libglib2.0-bin",
         "openbox": "openbox", "desktop-file-validate": "desktop-file-utils", "appstreamcli": "appstream"}

WORK = tempfile.mkdtemp(prefix="desktop-")
PREFIX = os.path.join(WORK, "prefix")
SCREEN_FILE = os.path.join(WORK, "screen.txt")
# The display's tools run with `environment`; what the desktop launches with
# `session`, which sees the install as a desktop session would.
environment = {}
session = {}


def run(*command, check=True, env=None, timeout=harness.QUICK):
    return subprocess.run(command, env=env or environment, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=timeout, check=check)


def share(*parts):
    return os.path.join(PREFIX, "share", *parts)


def desktop_entry(program):
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str  # keys are case-sensitive
    entry.read(share("applications", f"org.kestrune_moravane.{program}.desktop"), encoding="utf-8")
    return entry["Desktop Entry"]


def setUpModule():
    unittest.addModuleCleanup(shutil.rmtree, WORK)
    missing = sorted({package for tool, package in TOOLS.items() if not shutil.which(tool)})
    if missing:
        raise RuntimeError(f"not installed: {', '.join(missing)} (./test-all.sh installs them)")
    run(ARGS.cmake, "--install", ARGS.build, "--prefix", PREFIX, env=os.environ, timeout=harness.LONG)
    os.makedirs(ARGS.screenshots, exist_ok=True)

    # A home of its own, so that nothing is read from or left in the user's,
    # and no session bus: GLib may start one through X11 to announce each
    # launch, and leave it running.
    home = os.path.join(WORK, "home")
    os.makedirs(home)
    environment.update({key: value for key, value in os.environ.items() if not key.startswith("XDG_")},
                       HOME=home, DBUS_SESSION_BUS_ADDRESS="disabled:")
    # Xvfb picks a free display number and tells it through the pipe. Each
    # cleanup is registered as soon as there is something to clean up, so it
    # also runs when a later step fails.
    reading, writing = os.pipe()
    display = subprocess.Popen(["Xvfb", "-displayfd", str(writing), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                               pass_fds=[writing], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    unittest.addModuleCleanup(stop, display)
    os.close(writing)
    with os.fdopen(reading) as number:
        if select.select([number], [], [], harness.QUICK)[0]:
            environment["DISPLAY"] = ":" + number.readline().strip()
    if environment.get("DISPLAY", ":") == ":":
        raise RuntimeError(f"Xvfb did not start within {harness.QUICK} s")

    # The window manager draws each window's frame and title; it runs the
    # startup command once it manages the screen.
    ready = os.path.join(WORK, "window-manager-ready")
    manager = subprocess.Popen(["openbox", "--sm-disable", "--startup", "touch " + shlex.quote(ready)],
                               env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, start_new_session=True)
    unittest.addModuleCleanup(stop, manager)
    poll(lambda: os.path.exists(ready), bool, "openbox to manage the screen")

    # What a desktop session gives what it launches: the install's data first,
    # its programs on PATH. The only terminal on PATH is xterm, so GLib picks
    # it whatever else this machine has. xterm reads the X resources named in
    # XENVIRONMENT: F12 writes its screen as text to a file.
    terminal_only = os.path.join(WORK, "terminal")
    os.makedirs(terminal_only)
    os.symlink(shutil.which("xterm"), os.path.join(terminal_only, "xterm"))
    resources = os.path.join(WORK, "xterm-resources")
    with open(resources, "w", encoding="utf-8") as out:
        out.write(f"XTerm*printerCommand: {shutil.which('cat')} > {shlex.quote(SCREEN_FILE)}\n"
                  "XTerm*printAttributes: 0\nXTerm*printerAutoClose: true\n"
                  "XTerm*VT100.translations: #override <Key>F12: print()\n")
    session.update(environment, XDG_DATA_DIRS=share() + ":/usr/share",
                   PATH=os.path.join(PREFIX, "bin") + ":" + terminal_only, XENVIRONMENT=resources)


def stop(process):
    if process.poll() is None:
        process.terminate()
    process.wait(harness.QUICK)


def launch(entry):
    """Launches the entry as a desktop does and returns once it has started
    the terminal, which keeps none of this process's pipes."""
    with tempfile.TemporaryFile() as errors:
        result = subprocess.run([shutil.which("gio"), "launch", entry], env=session, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=errors, timeout=harness.QUICK, check=False)
        errors.seek(0)
        if result.returncode != 0:
            raise AssertionError(f"gio launch {entry}: status {result.returncode}: {errors.read().decode()}")


def terminal_windows(program):
    """The xterm windows titled with the program's name."""
    terminals = run("xdotool", "search", "--class", "^XTerm$", check=False).stdout.split()
    return [window for window in terminals
            if run("xdotool", "getwindowname", window, check=False).stdout == program + "\n"]


def programs_under(pid):
    """(pid, executable) of each child of the process."""
    found = []
    try:
        with open(f"/proc/{pid}/task/{pid}/children", encoding="ascii") as listed:
            for child in listed.read().split():
                found.append((int(child), os.readlink(f"/proc/{child}/exe")))
    except FileNotFoundError:  # ended meanwhile
        pass
    return found


def running(pid):
    """Whether the process is there and not yet ended (a zombie has ended)."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


def screen_text():
    """The terminal's screen as text (F12 has xterm print it), trailing empty
    rows left out; empty if it printed nothing."""
    if os.path.exists(SCREEN_FILE):
        os.remove(SCREEN_FILE)
    run("xdotool", "key", "F12")
    poll(lambda: os.path.exists(SCREEN_FILE), bool, "xterm to print its screen (F12)")
    with open(SCREEN_FILE, encoding="utf-8", errors="replace") as text:
        return text.read().rstrip("\n") + "\n"


class Installed(harness.TestCase):
    """Each entry, its icon and its description are valid and name what is installed."""

    def test_entries_are_valid(self):
        for program, _ in PROGRAMS:
            with self.subTest(program=program):
                path = share("applications", f"org.kestrune_moravane.{program}.desktop")
                result = run("desktop-file-validate", path, check=False)
                output = result.stdout + result.stderr
                self.assertEqual((result.returncode, output), (0, ""), output)
                entry = desktop_entry(program)
                self.assertEqual((entry["Exec"], entry["TryExec"]), (program, program))
                self.assertTrue(os.access(os.path.join(PREFIX, "bin", program), os.X_OK))
                # Its own icon, and that icon is the program's drawing.
                self.assertEqual(entry["Icon"], f"org.kestrune_moravane.{program}")
                icon = share("icons", "hicolor", "scalable", "apps", entry["Icon"] + ".svg")
                with open(icon, "rb") as installed, open(DRAWINGS[program], "rb") as drawing:
                    self.assert_bytes_equal(installed.read(), drawing.read(), icon)

    def test_descriptions_are_valid(self):
        for program, _ in PROGRAMS:
            with self.subTest(program=program):
                path = share("metainfo", f"org.kestrune_moravane.{program}.metainfo.xml")
                result = run("appstreamcli", "validate", "--no-net", "--pedantic", path, check=False)
                issues = [line for line in result.stdout.splitlines() if re.match(r"[EWIP]: ", line)]
                self.assertEqual((result.returncode, issues), (0, []), result.stdout + result.stderr)
                component = ElementTree.parse(path).getroot()
                # Both run in a terminal: software centres list them as console programs.
                self.assertEqual(component.get("type"), "console-application")
                self.assertEqual(component.findtext("launchable[@type='desktop-id']"),
                                 f"org.kestrune_moravane.{program}.desktop")
                self.assertEqual(component.findtext("provides/binary"), program)
                self.assertEqual(component.findtext("name"), desktop_entry(program)["Name"])


class Launched(harness.TestCase):
    """Each entry launched as a desktop launches it, in a terminal window."""

    def test_shows_the_lines_and_closes_at_enter(self):
        for program, lines in PROGRAMS:
            with self.subTest(program=program):
                entry = share("applications", f"org.kestrune_moravane.{program}.desktop")
                launch(entry)
                windows = poll(lambda: terminal_windows(program), bool, f"an xterm window titled {program}",
                               seen=lambda _: harness.window_titles(environment))
                self.assertEqual(len(windows), 1, f"one xterm window titled {program}")
                window = windows[0]
                pid = poll(lambda: run("xdotool", "getwindowpid", window, check=False).stdout.strip(), str.isdigit,
                           "the window to name its process (_NET_WM_PID)")
                terminal = int(pid)
                self.addCleanup(lambda terminal=terminal: running(terminal) and os.kill(terminal, signal.SIGTERM))
                installed = os.path.realpath(os.path.join(PREFIX, "bin", program))
                started = poll(lambda: programs_under(terminal), lambda found: [exe for _, exe in found] == [installed],
                               f"the installed program ({installed}) to run in the terminal")
                process = started[0][0]

                harness.until_it_succeeds(run, ("xdotool", "windowactivate", "--sync", window),
                                          f"window {window} to be activated")
                poll(screen_text, lambda text: text == lines, f"the terminal's screen to be {lines!r}")
                self.assertTrue(running(process), "it waits for Enter")
                run("import", "-frame", "-window", window, os.path.join(ARGS.screenshots, program + "-linux.png"))

                run("xdotool", "key", "Return")
                poll(lambda: running(process), lambda alive: not alive, f"{program} to end after Enter",
                     seen=lambda _: f"{program} still running")
                poll(lambda: terminal_windows(program), lambda found: not found, "the window to close",
                     seen=lambda _: harness.window_titles(environment))
                poll(lambda: running(terminal), lambda alive: not alive, "the terminal to end",
                     seen=lambda _: "the terminal still running")


if __name__ == "__main__":
    harness.main()
