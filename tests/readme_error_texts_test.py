"""The README's table of error texts says what the back ends' tables say
(rtl/src/unix/error_texts.h, rtl/src/win/error_texts.h): each text with the
same Linux and the same Windows codes."""

import re
import unittest

import harness

ARGS = harness.parse_required("--readme", "--linux", "--windows")

# A row of a back end's table: {CODE, "text"},
ROW = re.compile(r'^\s*\{(\w+), "([^"]*)"\},$', re.MULTILINE)


def code_table(path):
    """text -> the set of code names that have it, from a back end's table."""
    with open(path, encoding="utf-8") as source:
        rows = ROW.findall(source.read())
    codes = {}
    for code, text in rows:
        codes.setdefault(text, set()).add(code)
    return codes


def readme_table(path):
    """text -> (Linux code names, Windows code names), from the README's table."""
    with open(path, encoding="utf-8") as readme:
        lines = readme.read().splitlines()
    start = lines.index(next(line for line in lines if line.startswith("| Linux (errno) |")))
    rows = {}
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        linux, windows, text = (cell.strip() for cell in line.strip("|").split("|")[:3])
        if text.startswith("I/O error"):  # any other code
            continue
        rows[text] = tuple({name.strip() for name in names.split(",") if name.strip()} for names in (linux, windows))
    return rows


class ReadmeTable(harness.TestCase):
    def test_says_what_the_code_says(self):
        linux, windows = code_table(ARGS.linux), code_table(ARGS.windows)
        self.assertTrue(linux and windows, "the back ends' tables are read")
        code = {text: (linux.get(text, set()), windows.get(text, set())) for text in linux.keys() | windows.keys()}
        self.assertEqual(readme_table(ARGS.readme), code)


if __name__ == "__main__":
    harness.main()
