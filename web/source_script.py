#!/usr/bin/env python3
"""source_script.py SOURCE PROGRAM OUTPUT [MORE...]: the page's copy of a program's source files.

Writes OUTPUT, a script that sets window.programSources[PROGRAM] to
{ file, text, others }: SOURCE's name and its text, the file the page shows
first, and MORE (the program's other sources and its own headers) as
[{ file, text }], for the page to show the one a stop is in.
"""
import json
import os
import sys


def main():
    source, program, output, *more = sys.argv[1:]
    files = []
    for path in [source, *more]:
        with open(path, encoding="utf-8") as file:
            files.append({"file": os.path.basename(path), "text": file.read()})
    record = json.dumps({**files[0], "others": files[1:]}, ensure_ascii=False)
    with open(output, "w", encoding="utf-8") as file:
        file.write(f"(window.programSources ||= {{}}).{program} = {record};\n")


if __name__ == "__main__":
    main()
