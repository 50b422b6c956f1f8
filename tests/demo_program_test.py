"""cmake/DemoProgram.cmake at configure time: demo_program takes a NAME of
lowercase letters alone and a TITLE that is a capitalised identifier, whole,
and stops the configure, naming the program and the rule, on any other."""

import os
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# A program's CMakeLists.txt in a folder of its own, read in script mode with
# the commands a build would run standing in: the checks are what is tried.
SCRIPT = """
function(add_executable)
endfunction()
function(target_link_libraries)
endfunction()
include({module})
demo_program(NAME {name} TITLE {title} LAYER std SOURCES Program.cpp)
get_property(listed GLOBAL PROPERTY DEMO_PROGRAMS)
message(STATUS "listed: ${{listed}}")
"""


def configure(name, title):
    with tempfile.TemporaryDirectory() as folder:
        for file in ("Program.cpp", "expected-output.txt"):
            with open(os.path.join(folder, file), "w", encoding="utf-8") as made:
                made.write("")
        script = os.path.join(folder, "CMakeLists.cmake")
        with open(script, "w", encoding="utf-8") as made:
            made.write(SCRIPT.format(module=os.path.join(ROOT, "cmake", "DemoProgram.cmake"), name=name, title=title))
        return subprocess.run([os.environ.get("CMAKE", "cmake"), "-P", script], cwd=folder, capture_output=True, text=True, timeout=120,
                              check=False)


class DemoProgramNames(unittest.TestCase):
    def test_a_name_and_a_title_that_keep_the_rules(self):
        for name, title in (("kestrune", "Kestrune"), ("listtwo", "ListTwo"), ("queue", "Queue2")):
            with self.subTest(name=name, title=title):
                done = configure(name, title)
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertIn(f"listed: {name}", done.stdout)

    def test_a_name_or_a_title_that_only_begins_well_is_refused(self):
        # (NAME, TITLE) -> the words of the refusal.
        cases = [
            (("list2", "ListTwo"), "NAME 'list2' must be lowercase letters"),
            (("List", "List"), "NAME 'List' must be lowercase letters"),
            (("list-two", "ListTwo"), "NAME 'list-two' must be lowercase letters"),
            (("2list", "ListTwo"), "NAME '2list' must be lowercase letters"),
            (("list", "List-Two"), "demo_program(list): TITLE 'List-Two' must be a capitalised identifier"),
            (("list", "List_Two"), "demo_program(list): TITLE 'List_Two' must be a capitalised identifier"),
            (("list", "list"), "demo_program(list): TITLE 'list' must be a capitalised identifier"),
            (("list", "2List"), "demo_program(list): TITLE '2List' must be a capitalised identifier"),
        ]
        for (name, title), words in cases:
            with self.subTest(name=name, title=title):
                done = configure(name, title)
                self.assertNotEqual(done.returncode, 0, f"{name} / {title} accepted: {done.stdout}")
                self.assertIn(words, " ".join(done.stderr.split()))
                self.assertNotIn("listed:", done.stdout)


if __name__ == "__main__":
    unittest.main()
