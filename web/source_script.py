#!/usr/bin/env python3
"""source_script.py SOURCE PROGRAM OUTPUT: the page's copy of a program's source file.

Writes OUTPUT, a script that sets window.programSources[PROGRAM] to
{ file, text }: the source file's name and its text.
"""
import json
import os
import sys


def main():
    source, program, output = sys.argv[1:]
    with open(source, encoding="utf-8") as file:
        text = file.read()
    record = json.dumps({"file": os.path.basename(source), "text": text}, ensure_ascii=False)
    with open(output, "w", encoding="utf-8") as file:
        file.write(f"(window.programSources ||= {{}}).{program} = {record};\n")


if __name__ == "__main__":
    main()
