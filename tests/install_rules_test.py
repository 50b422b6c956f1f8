"""What a native package installs: every shipped program of the list,
wherever its line is in the top CMakeLists.txt. A copy of the tree gets a
program of its own (the longer list's tally) listed on the file's last line,
after the package rules are read; the copy is configured, and its install
script must install tally beside kestrune and moravane."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEFT_OUT = {"build", ".git", "node_modules"}


class ProgramsInstalled(unittest.TestCase):
    def test_a_program_listed_last_is_installed(self):
        with tempfile.TemporaryDirectory() as work:
            copy = os.path.join(work, "source")
            shutil.copytree(ROOT, copy, ignore=lambda folder, names: [name for name in names if name in LEFT_OUT])
            program = os.path.join(copy, "tally")
            shutil.copytree(os.path.join(ROOT, "tests", "web", "longer-list", "tally"), program)
            os.rename(os.path.join(program, "CMakeLists.txt.in"), os.path.join(program, "CMakeLists.txt"))
            with open(os.path.join(copy, "CMakeLists.txt"), "a", encoding="utf-8") as top:
                top.write("add_subdirectory(tally)\n")
            build = os.path.join(work, "build")
            done = subprocess.run([os.environ.get("CMAKE", "cmake"), "-S", copy, "-B", build, "-G", "Ninja",
                                   "-DBUILD_TESTING=OFF"], capture_output=True, text=True, timeout=300, check=False)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(os.path.join(build, "cmake_install.cmake"), encoding="utf-8") as script:
                installed = re.findall(r'TYPE EXECUTABLE FILES "([^"]+)"', script.read())
            self.assertEqual(sorted(os.path.basename(path) for path in installed), ["kestrune", "moravane", "tally"])


if __name__ == "__main__":
    unittest.main()
