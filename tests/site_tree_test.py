"""The tree as a course changes it, in a copy of its own: a program added at
the end of the top CMakeLists.txt (after web/ and tests/), one added from a
folder of the course's two levels down, the site's programs chosen
(DEMO_SITE_PROGRAMS) and its words its own (DEMO_SITE_PAGE). The web build
is configured, its page made and the late program's module linked: the page
holds the chosen programs in their order under the course's heading, the
one left off stands on the test site, and every program is in the tests'
list. Names the configuration refuses say why."""

import argparse
import json
import os
import shutil
import subprocess
import tempfile
import unittest

PARSER = argparse.ArgumentParser()
PARSER.add_argument("--source", required=True)
ARGS, REST = PARSER.parse_known_args()
import sys  # noqa: E402  pylint: disable=wrong-import-position
sys.argv[1:] = REST

QUEUE = """// A queue of numbers.
#include <iostream>
#include <queue>
#include <string>

int main() {
  std::queue<int> waiting;
  for (int i = 1; i <= 3; ++i) {
    waiting.push(i * 10);
  }
  std::cout << "first: " << waiting.front() << '\\n';
  std::string line;
  std::getline(std::cin, line);
  return 0;
}
"""

STACK = """#include <cstdio>
int main() {
  std::puts("empty stack");
  return std::getchar() == EOF;
}
"""

COURSE_PAGE = """<h1>Week 3: queues and stacks</h1>
<p>Two examples of the course.</p>
"""


def copy_of_tree(into):
    """The source tree as it stands (committed or not, ignored files left out)."""
    files = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard", "-z"], cwd=ARGS.source,
                           capture_output=True, check=True).stdout.decode().split("\0")
    for name in filter(None, files):
        source = os.path.join(ARGS.source, name)
        if not os.path.isfile(source):
            continue
        target = os.path.join(into, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copy2(source, target)


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


def configure(tree, build, *options):
    return subprocess.run(["cmake", "--preset", "web", "-B", build, *options], cwd=tree, capture_output=True,
                          text=True, check=False)


class CourseTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="course-tree-")
        cls.tree = os.path.join(cls.folder, "tree")
        copy_of_tree(cls.tree)
        write(os.path.join(cls.tree, "queue", "Queue.cpp"), QUEUE)
        write(os.path.join(cls.tree, "queue", "expected-output.txt"), "first: 10\n")
        write(os.path.join(cls.tree, "queue", "CMakeLists.txt"),
              "demo_program(NAME queue TITLE Queue LAYER std SOURCES Queue.cpp)\n")
        write(os.path.join(cls.tree, "course", "CMakeLists.txt"),
              "add_subdirectory(weeks/stack)\nif(DEFINED BAD_NAME)\n  add_subdirectory(bad)\nendif()\n")
        # A program whose name and title the configuration is given.
        write(os.path.join(cls.tree, "course", "bad", "Bad.cpp"), STACK)
        write(os.path.join(cls.tree, "course", "bad", "expected-output.txt"), "empty stack\n")
        write(os.path.join(cls.tree, "course", "bad", "CMakeLists.txt"),
              "demo_program(NAME ${BAD_NAME} TITLE ${BAD_TITLE} LAYER std SOURCES Bad.cpp)\n")
        write(os.path.join(cls.tree, "course", "weeks", "stack", "Stack.cpp"), STACK)
        write(os.path.join(cls.tree, "course", "weeks", "stack", "expected-output.txt"), "empty stack\n")
        write(os.path.join(cls.tree, "course", "weeks", "stack", "CMakeLists.txt"),
              "demo_program(NAME stack TITLE Stack LAYER std SOURCES Stack.cpp)\n")
        write(os.path.join(cls.tree, "course", "site.html"), COURSE_PAGE)
        with open(os.path.join(cls.tree, "CMakeLists.txt"), "a", encoding="utf-8") as file:
            file.write("\nadd_subdirectory(queue)\nadd_subdirectory(course)\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_programs_added_anywhere_on_a_course_page(self):
        build = os.path.join(self.folder, "build")
        configured = configure(self.tree, build, "-DDEMO_SITE_PROGRAMS=queue;stack;kestrune",
                               "-DDEMO_SITE_PAGE=course/site.html")
        self.assertEqual(configured.returncode, 0, configured.stdout + configured.stderr)
        made = subprocess.run(["cmake", "--build", build, "--target", "site/index.html", "site/queue.js",
                               "site/stack.js"], capture_output=True, text=True, check=False)
        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
        self.assertIn("queue.js: ", made.stdout, "the build says the module's size")
        with open(os.path.join(build, "site", "index.html"), encoding="utf-8") as file:
            page = file.read()
        self.assertIn("<title>Week 3: queues and stacks</title>", page)
        self.assertIn("<p>Two examples of the course.</p>", page)
        sections = [part.split('"')[0] for part in page.split('data-program="')[1:]]
        self.assertEqual(sections, ["queue", "stack", "kestrune"])
        with open(os.path.join(build, "site", "programs.json"), encoding="utf-8") as file:
            self.assertEqual([entry["name"] for entry in json.load(file)], ["queue", "stack", "kestrune"])
        with open(os.path.join(build, "programs-under-test.json"), encoding="utf-8") as file:
            tested = {entry["name"]: entry["address"] for entry in json.load(file)}
        self.assertEqual(tested["queue"], "/")
        self.assertEqual(tested["moravane"], "/test-programs/", "a program left off the site is on the test site")
        self.assertIn("linkedlist", tested)

    def test_names_refused(self):
        cases = [
            ("a program not in the tree", ["-DDEMO_SITE_PROGRAMS=queue;nosuch"], "no program nosuch in the tree"),
            ("a program of the tests", ["-DDEMO_SITE_PROGRAMS=linkedlist"], "linkedlist is a program of the tests"),
            ("a course page not there", ["-DDEMO_SITE_PAGE=course/none.html"], "DEMO_SITE_PAGE"),
            ("a name with a digit", ["-DBAD_NAME=list2", "-DBAD_TITLE=ListTwo"], "NAME 'list2' must be lowercase"),
            ("a name with a capital", ["-DBAD_NAME=listTwo", "-DBAD_TITLE=ListTwo"], "NAME 'listTwo' must be"),
            ("a name with a dash", ["-DBAD_NAME=list-two", "-DBAD_TITLE=ListTwo"], "NAME 'list-two' must be"),
            ("a title with a dash", ["-DBAD_NAME=listtwo", "-DBAD_TITLE=List-Two"], "TITLE 'List-Two' must be"),
            ("a title not capitalised", ["-DBAD_NAME=listtwo", "-DBAD_TITLE=listTwo"], "TITLE 'listTwo' must be"),
            ("a second program of a name", ["-DBAD_NAME=queue", "-DBAD_TITLE=Queue"], "a second program named queue"),
        ]
        for name, options, words in cases:
            with self.subTest(name):
                configured = configure(self.tree, os.path.join(self.folder, "refused"), *options)
                self.assertNotEqual(configured.returncode, 0)
                self.assertIn(words, configured.stdout + configured.stderr)
                shutil.rmtree(os.path.join(self.folder, "refused"), ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
