"""Checks that a built program carries none of the C++ exception machinery:
no throw, no unwinder, no personality routine, no terminate handler with its
demangler. Errors end the run where they are raised, so a symbol of these
means some library code pulled the machinery back in."""

import re
import subprocess
import unittest

import harness

ARGS = harness.parse_required("--program", "--objdump")

# As substrings: the x86 Windows build prefixes an underscore, x64 Windows
# names its personality routine __gxx_personality_seh0.
MACHINERY = ["__cxa_throw", "__cxa_allocate_exception", "_Unwind_RaiseException", "__gxx_personality",
             "__cxa_demangle", "__verbose_terminate_handler"]


class NoExceptionMachinery(unittest.TestCase):
    def test_no_symbol_of_the_machinery(self):
        table = subprocess.run([ARGS.objdump, "-t", ARGS.program], capture_output=True, text=True, check=True).stdout
        names = re.findall(r"\S+$", table, re.MULTILINE)
        self.assertGreater(len(names), 10, "the program still has its symbol table")
        found = sorted({name for name in names for part in MACHINERY if part in name})
        self.assertEqual(found, [], "pulled in by: objdump -t and the linker's map show the caller")


if __name__ == "__main__":
    harness.main()
