#!/usr/bin/env python3
"""program_output_check.py --name NAME --program PATH --folder FOLDER [--runner CMD]:
a program of the list run as a process under pipes, given its folder's
input.txt (one line when there is none), against its expected-output.txt
and its expected-status.txt (0 when there is none).

With input.txt, expected-output.txt is all the program writes; without it,
the lines it writes before its wait, which its output must start with.
Lines are compared as a terminal shows them (a line may end in CR LF). On a
difference it says the program, the first line that differs, what standard
error held, and exits 1."""

import argparse
import os
import subprocess
import sys

# What the tests type when a program's folder says nothing: one line.
DEFAULT_INPUT = b"hello there\n"
# A ceiling that only a hang reaches, on a busy machine too.
LIMIT = 60


def lines_of(data):
    text = data.decode("utf-8", errors="replace")
    lines = [line[:-1] if line.endswith("\r") else line for line in text.split("\n")]
    if lines and lines[-1] == "":
        lines.pop()
    return lines


def read(folder, name, default=None):
    path = os.path.join(folder, name)
    if not os.path.exists(path):
        return default
    with open(path, "rb") as file:
        return file.read()


def first_difference(got, expected, whole):
    """(line number, expected line, got line) of the first difference, or None."""
    for number, wanted in enumerate(expected, 1):
        seen = got[number - 1] if number <= len(got) else None
        if seen != wanted:
            return number, wanted, seen
    if whole and len(got) > len(expected):
        return len(expected) + 1, None, got[len(expected)]
    return None


def check(name, command, folder):
    """The words of what differs, or None when the run is as its folder says."""
    given = read(folder, "input.txt")
    whole = given is not None
    expected = lines_of(read(folder, "expected-output.txt", b""))
    status = int(read(folder, "expected-status.txt", b"0").decode().strip() or 0)
    try:
        run = subprocess.run(command, input=given if whole else DEFAULT_INPUT, capture_output=True,
                             timeout=LIMIT, check=False)
    except subprocess.TimeoutExpired:
        return f"{name}: still running {LIMIT} s after its input was given and closed"
    problems = []
    difference = first_difference(lines_of(run.stdout), expected, whole)
    if difference:
        number, wanted, seen = difference
        what = "its output" if whole else "its output before its wait"
        problems.append(f"{name}: line {number} of {what} differs from {os.path.join(folder, 'expected-output.txt')}:\n"
                        f"  expected: {'(no more lines)' if wanted is None else repr(wanted)}\n"
                        f"  got:      {'(no more lines)' if seen is None else repr(seen)}")
    if run.returncode != status:
        source = "expected-status.txt" if read(folder, "expected-status.txt") is not None else "the default"
        problems.append(f"{name}: ended with status {run.returncode}, not {status} ({source})")
    if problems and run.stderr:
        problems.append(f"{name}: its standard error:\n{run.stderr.decode('utf-8', errors='replace')}")
    return "\n".join(problems) or None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--runner", action="append", default=[])
    args = parser.parse_args()
    problem = check(args.name, args.runner + [args.program], args.folder)
    if problem:
        print(problem)
        sys.exit(1)
    print(f"{args.name}: its output and status as {args.folder} says")


if __name__ == "__main__":
    main()
