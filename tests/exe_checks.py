"""Checks a built Windows executable with binutils, icoutils and exiftool:
machine, subsystem, imported DLLs, version records and icon."""

import os
import re
import subprocess
import unittest

import harness

ARGS = harness.parse_required("--exe", "--objdump", "--format")  # --format: as objdump names it

# Only DLLs that every Windows installation has.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "user32.dll", "advapi32.dll", "ntdll.dll"}
BOUND_AT_FIRST_USE = ["AllocConsole", "FreeConsole", "GetStdHandle", "WriteConsoleA", "ReadConsoleA",
                      "RtlMoveMemory"]

EXPECTED = {
    "Kestrune.exe": {
        "subsystem": "Windows CUI",
        "icon": "--type=14 --name='MAINICON'",
        "not imported": [],
        "records": {"Language Code": "English (U.S.)", "Character Set": "Windows, Latin1",
                    "File Version Number": "1.0.0.0", "Product Version Number": "1.0.0.0",
                    "File Version": "1.0.0.0", "Product Version": "1.0.0.0", "Internal Name": "Kestrune",
                    "Product Name": "Kestrune", "File Description": "Kestrune",
                    "Original File Name": "Kestrune.exe"},
    },
    "Moravane.exe": {
        "subsystem": "Windows GUI",
        "icon": "--type=14 --name=1 ",
        "not imported": BOUND_AT_FIRST_USE,
        "records": {"Language Code": "English (U.S.)", "Character Set": "Unicode",
                    "File Version Number": "1.0.0.0", "Product Version Number": "1.0.0.0",
                    "File Version": "1.00", "Product Version": "1.00", "Internal Name": "Moravane",
                    "Product Name": "Moravane", "File Description": "Moravane",
                    "Original File Name": "Moravane.exe"},
    },
}[os.path.basename(ARGS.exe)]


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


class Executable(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.headers = run(ARGS.objdump, "-f", "-p", ARGS.exe)

    def test_machine_and_subsystem(self):
        self.assertIn(f"file format {ARGS.format}", self.headers)
        self.assertRegex(self.headers, rf"Subsystem\s+\w+\s+\({EXPECTED['subsystem']}\)")

    def test_address_space_protections(self):
        # Loaded at a random address, data never executed, and on x64 the
        # whole 64-bit range for that randomness.
        flags = set(re.findall(r"^\s+(\w+)$", self.headers.split("DllCharacteristics", 1)[1].split("\n\n", 1)[0],
                               re.MULTILINE))
        expected = {"DYNAMIC_BASE", "NX_COMPAT"} | ({"HIGH_ENTROPY_VA"} if ARGS.format == "pei-x86-64" else set())
        self.assertLessEqual(expected, flags)

    def test_imports_system_dlls_only(self):
        dlls = {name.lower() for name in re.findall(r"DLL Name: (\S+)", self.headers)}
        self.assertTrue(dlls, "an executable imports something")
        self.assertLessEqual(dlls, SYSTEM_DLLS)
        imported = set(re.findall(r"^\s+[0-9a-f]+\s+[0-9a-f]*\s*(\w+)$", self.headers, re.MULTILINE))
        self.assertFalse(imported & set(EXPECTED["not imported"]), "bound at first use, not imported")

    def test_version_records(self):
        lines = run("exiftool", ARGS.exe)
        found = dict(re.findall(r"^(.+?)\s*: (.*)$", lines, re.MULTILINE))
        for key, value in EXPECTED["records"].items():
            self.assertEqual(found.get(key), value, key)

    def test_icon(self):
        self.assertIn(EXPECTED["icon"], run("wrestool", "-l", ARGS.exe))


if __name__ == "__main__":
    harness.main()
