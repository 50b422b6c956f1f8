"""The tests' variants of a program's source (tests/web/variant_source.py)
made from sources a learner has changed: every variant of every program of
the list either gives C++ that compiles, beside the program's own headers,
or is skipped with its reason, naming the identifier it would use that the
learner renamed. A variant that broke the learner's build would fail here."""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "web", "variant_source.py")
sys.path.insert(0, os.path.join(HERE, "web"))
import variant_source  # noqa: E402  pylint: disable=wrong-import-position

PARSER = argparse.ArgumentParser()
PARSER.add_argument("--compiler", required=True)
PARSER.add_argument("--source", action="append", required=True, help="FILE:INCLUDE_DIR,... a program's shown source")
ARGS, REST = PARSER.parse_known_args()
sys.argv[1:] = REST

# A learner's renames: (old, new), each made on its own.
RENAMES = [("b", "p"), ("a", "first"), ("block", "cells"), ("handle", "console"), ("line", "text")]


def variant_of(name, source, output):
    return subprocess.run([sys.executable, SCRIPT, name, source, output], capture_output=True, text=True, check=False)


class Variants(unittest.TestCase):
    def compiles(self, text, file_name, flags, show=False):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, file_name)
            with open(path, "w", encoding="utf-8") as file:
                file.write(text)
            compiled = subprocess.run([ARGS.compiler, "-std=c++20", "-fsyntax-only", *flags, path],
                                      capture_output=True, text=True, check=False)
        if show and compiled.returncode != 0:
            self.fail(compiled.stderr)
        return compiled.returncode == 0

    def test_renamed_sources(self):
        for entry in ARGS.source:
            source, includes = entry.split(":", 1)
            with open(source, encoding="utf-8") as file:
                original = file.read()
            for old, new in RENAMES:
                renamed = variant_source.renamed(original, old, new)
                if renamed is None:
                    continue
                flags = [f"-I{folder}" for folder in includes.split(",") if folder]
                if not self.compiles(renamed, os.path.basename(source), flags):
                    continue  # the learner's rename alone breaks the program: no variant's doing
                for name in variant_source.VARIANTS:
                    with self.subTest(source=os.path.basename(source), renamed=f"{old} to {new}", variant=name), \
                            tempfile.TemporaryDirectory() as folder:
                        changed = os.path.join(folder, os.path.basename(source))
                        with open(changed, "w", encoding="utf-8") as file:
                            file.write(renamed)
                        output = os.path.join(folder, "variant", os.path.basename(source))
                        made = variant_of(name, changed, output)
                        if made.returncode == 3:
                            self.assertIn("is not built", made.stdout)
                            self.assertFalse(os.path.exists(output))
                            if re.search(rf"\b{re.escape(old)}\b", " ".join(variant_source.VARIANTS[name][2])):
                                self.assertIn(f"`{old}`", made.stdout, "the reason names the renamed identifier")
                            continue
                        self.assertEqual(made.returncode, 0, made.stdout + made.stderr)
                        with open(output, encoding="utf-8") as file:
                            text = file.read()
                        self.assertTrue(self.compiles(text, os.path.basename(source), flags, show=True))


if __name__ == "__main__":
    unittest.main()
