"""The packages as a user gets them: each .deb unpacked and run (arm64's
under qemu-user), its man pages and metadata, lintian; each Windows zip's
contents and executables; the web site's zip."""

import glob
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import harness

HERE = os.path.dirname(os.path.abspath(__file__))
ARGS = harness.parse_required("--packages", "--version")


def only(pattern):
    found = glob.glob(os.path.join(ARGS.packages, pattern))
    if len(found) != 1:
        raise AssertionError(f"one {pattern} expected in {ARGS.packages}, found {found}")
    return found[0]


def run(*command, **options):
    return subprocess.run(command, capture_output=True, check=False, **options)


class DebianPackage:
    """The checks of one .deb; each architecture's class below names it and
    the command its programs run under here."""
    ARCH = ""
    RUNNER = []

    @classmethod
    def setUpClass(cls):
        cls.deb = only(f"*_{cls.ARCH}.deb")
        cls.root = tempfile.mkdtemp(prefix="deb-")
        cls.addClassCleanup(shutil.rmtree, cls.root)
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True)

    def path(self, *parts):
        return os.path.join(self.root, "usr", *parts)

    def test_contents(self):
        files = sorted(os.path.relpath(os.path.join(folder, name), self.root)
                       for folder, _, names in os.walk(self.root) for name in names)
        self.assertEqual(files, [
            "usr/bin/kestrune", "usr/bin/moravane", "usr/lib/moravane/libkernel32.so",
            "usr/share/applications/org.kestrune_moravane.kestrune.desktop",
            "usr/share/applications/org.kestrune_moravane.moravane.desktop",
            "usr/share/doc/kestrune-moravane/changelog.gz", "usr/share/doc/kestrune-moravane/copyright",
            "usr/share/icons/hicolor/scalable/apps/org.kestrune_moravane.kestrune.svg",
            "usr/share/icons/hicolor/scalable/apps/org.kestrune_moravane.moravane.svg",
            "usr/share/man/man1/kestrune.1.gz", "usr/share/man/man1/moravane.1.gz",
            "usr/share/metainfo/org.kestrune_moravane.kestrune.metainfo.xml",
            "usr/share/metainfo/org.kestrune_moravane.moravane.metainfo.xml"])

    def test_installed_kestrune_writes_its_40_bytes(self):
        result = run(*self.RUNNER, self.path("bin", "kestrune"), stdin=subprocess.DEVNULL)
        self.assert_run((result.returncode, result.stdout, result.stderr), (0, harness.KESTRUNE_LINES, b""))

    def test_installed_moravane_finds_its_console_library(self):
        result = run(sys.executable, os.path.join(HERE, "moravane_process_test.py"), "--program",
                     self.path("bin", "moravane"), *(f"--runner={word}" for word in self.RUNNER), "OnATerminal")
        self.assertEqual(result.returncode, 0, result.stderr.decode())

    def test_binaries_are_hardened(self):
        # What Debian builds every package with, read from the installed ELF
        # files: a stack canary, tables made read-only after relocation
        # (RELRO), position-independent programs, and a stack that is not
        # executable.
        for binary, is_program in (("bin/kestrune", True), ("bin/moravane", True),
                                   ("lib/moravane/libkernel32.so", False)):
            with self.subTest(binary=binary):
                elf = run("readelf", "--wide", "--file-header", "--program-headers", "--dynamic", "--dyn-syms",
                          self.path(binary)).stdout.decode()
                wanted = {
                    "a stack canary": r"\b__stack_chk_fail\b",
                    "RELRO": r"\n\s+GNU_RELRO ",
                    "a stack that is not executable": r"\n\s+GNU_STACK [^\n]* RW  ",
                }
                if is_program:
                    wanted["position independence"] = r"Type:\s+DYN .*\(FLAGS_1\)\s+Flags:.*\bPIE\b"
                missing = [name for name, pattern in wanted.items() if not re.search(pattern, elf, re.DOTALL)]
                self.assertEqual(missing, [])

    def test_man_pages_render_without_warnings(self):
        for page in ("kestrune", "moravane"):
            with self.subTest(page=page):
                result = run("man", "--warnings", "-l", self.path("share", "man", "man1", page + ".1.gz"),
                             env={**os.environ, "MANWIDTH": "80", "MAN_KEEP_FORMATTING": ""})
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertIn(b"EXIT STATUS", result.stdout)

    def test_metadata(self):
        info = run("dpkg-deb", "--info", self.deb).stdout.decode()
        for field in ("Package: kestrune-moravane", f"Version: {ARGS.version}", f"Architecture: {self.ARCH}",
                      "Section: education", "Depends: libc6", "Maintainer: The Kestrune and Moravane developers <",
                      "Description: two programs that show a 16-bit integer under a second name"):
            self.assertIn(field, info)

    def test_lintian_finds_no_errors(self):
        result = run("lintian", "--fail-on", "error", self.deb)
        self.assertEqual(result.returncode, 0, result.stdout.decode())


class Amd64Package(DebianPackage, harness.TestCase):
    ARCH, RUNNER = "amd64", []


class Arm64Package(DebianPackage, harness.TestCase):
    ARCH, RUNNER = "arm64", [os.path.join(HERE, "qemu-arm64-run.sh")]


class WindowsZips(unittest.TestCase):
    def test_each_holds_both_programs_and_a_readme(self):
        for arch, objdump, exe_format in (("x64", "x86_64-w64-mingw32-objdump", "pei-x86-64"),
                                          ("x86", "i686-w64-mingw32-objdump", "pei-i386")):
            with self.subTest(arch=arch):
                archive = only(f"*-windows-{arch}.zip")
                top = os.path.basename(archive)[:-len(".zip")]
                with zipfile.ZipFile(archive) as zipped:
                    self.assertEqual(sorted(zipped.namelist()),
                                     [f"{top}/Kestrune.exe", f"{top}/Moravane.exe", f"{top}/README.txt"])
                    folder = tempfile.mkdtemp(prefix="zip-")
                    self.addCleanup(shutil.rmtree, folder)
                    zipped.extractall(folder)
                for exe in ("Kestrune.exe", "Moravane.exe"):
                    result = run(sys.executable, os.path.join(HERE, "exe_checks.py"), "--exe",
                                 os.path.join(folder, top, exe), "--objdump", objdump, "--format", exe_format)
                    self.assertEqual(result.returncode, 0, result.stderr.decode())


class WebZip(unittest.TestCase):
    def test_holds_the_site_its_readme_and_licences_and_nothing_else(self):
        archive = only(f"kestrune-moravane-{ARGS.version}-web.zip")
        top = os.path.basename(archive)[:-len(".zip")]
        licenses = ["Apache-2.0.txt", "emscripten.txt", "esbuild.txt", "llvm.txt", "musl.txt", "xterm.js.txt"]
        with zipfile.ZipFile(archive) as zipped:
            # Each program of the site's list, its module, stepping build, source and figure.
            programs = [program["name"] for program in json.loads(zipped.read(f"{top}/programs.json"))]
            self.assertEqual(programs, ["kestrune", "moravane"])
            each = [f"{program}{file}" for program in programs
                    for file in ("-memory.svg", "-source.js", "-stepping.js", ".js")]
            self.assertEqual(sorted(zipped.namelist()), sorted(f"{top}/{name}" for name in (
                "LICENSE.txt", "README.txt", "THIRD-PARTY-LICENSES.txt", "icon.svg", "index.html", "programs.json", *each,
                *(f"licenses/{name}" for name in licenses), "page-code.js", "stepping-code.js", "style.css",
                "xterm.css", "xterm.js",
                # The exercises' code and look, and the page for a frame with its own.
                "exercise-code.js", "exercises.css", "embed.html", "embed.css", "embed-code.js",
                # The run-time layers' page sides: rtl's terminal, kernel32's console window, modrtl's message box.
                "terminal-host.js", "console-window.js", "message-box.js")))
            text = {name: zipped.read(f"{top}/{name}").decode() for name in (
                "index.html", "README.txt", "LICENSE.txt", "THIRD-PARTY-LICENSES.txt", "page-code.js",
                *(f"licenses/{name}" for name in licenses))}
        # Every file the page names is in the zip beside it, and it names no other host; what stepping
        # needs, each program's module and the exercises' code are named by the page's code, which
        # fetches them when they are first needed.
        page = text["index.html"]
        for name in ("xterm.js", "xterm.css", *(f"{program}-source.js" for program in programs),
                     "terminal-host.js", "console-window.js", "message-box.js", "page-code.js", "style.css", "icon.svg"):
            self.assertIn(f'"{name}"', page)
        fetched = text["page-code.js"]
        self.assertIn('"stepping-code.js"', fetched)
        self.assertIn('"exercise-code.js"', fetched)
        # Each program's module and its stepping build, by its name (page.js).
        self.assertIn("`${program}.js`", fetched)
        self.assertIn("`${program}-stepping.js`", fetched)
        self.assertNotIn("//", page)
        # The README says how to open it: the page as a file, or the folder served.
        for words in ("double-click index.html", "python3 -m http.server", "LICENSE.txt",
                      "THIRD-PARTY-LICENSES.txt"):
            self.assertIn(words, text["README.txt"])
        # The programs' licence as the source tree has it; each other licence
        # named in THIRD-PARTY-LICENSES.txt, and its text beside it.
        with open(os.path.join(os.path.dirname(HERE), "LICENSE"), encoding="utf-8") as project_license:
            self.assertEqual(text["LICENSE.txt"], project_license.read())
        for name, words in (("xterm.js.txt", "The xterm.js authors"),
                            ("esbuild.txt", "MIT License\n\nCopyright (c) 2020"),
                            ("emscripten.txt", "University of Illinois/NCSA Open Source License"),
                            ("musl.txt", "musl as a whole is licensed under the following standard MIT license"),
                            ("llvm.txt", "LLVM Exceptions to the Apache 2.0 License"),
                            ("Apache-2.0.txt", "Apache License\n                           Version 2.0, January 2004")):
            with self.subTest(license=name):
                self.assertIn(f"licenses/{name}", text["THIRD-PARTY-LICENSES.txt"])
                self.assertIn(words, text[f"licenses/{name}"])


if __name__ == "__main__":
    harness.main()
