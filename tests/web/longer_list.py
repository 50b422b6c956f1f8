#!/usr/bin/env python3
"""longer_list.py --source ROOT --work FOLDER --programs FOLDER [--place end|before-stepping]:
every browser test over a longer list of programs. A copy of the tree at
ROOT, in FOLDER/source, gets the program folders of --programs (a course's
examples: an iostream one that reads numbers with its input.txt, a printf
one; each folder's CMakeLists.txt.in its CMakeLists.txt there), each added by a line add_subdirectory(NAME) in the copy's top
CMakeLists.txt: at its end, or with --place before-stepping just before
add_subdirectory(stepping). The copy is built with the web preset, in its own
build folder (FOLDER/source/build/web), and its web tests run there, this one
left out. The copy is kept from run to run, each file's time as in the tree,
so that the next build remakes only what changed.

The copy's web/node_modules is its own, brought by its first build (npm ci),
as in a fresh checkout; a link to the tree's would be emptied by that npm ci.

Environment: CMAKE, CTEST (default cmake, ctest); LONGER_LIST_JOBS, the
build's jobs (default 4); LONGER_LIST_TESTS, ctest's (default 2)."""

import argparse
import json
import os
import shutil
import subprocess
import sys

# What the copy leaves out: the tree's build folders, its git data, and its
# npm modules (the copy's build brings its own).
LEFT_OUT = {"build", ".git", "node_modules"}
THIS_TEST = "longer_list"


def synced(source, copy):
    """The tree copied into `copy`, its files' times kept; files gone from the tree gone from the copy."""
    def ignored(folder, names):
        return [name for name in names if name in LEFT_OUT and os.path.isdir(os.path.join(folder, name))]
    shutil.copytree(source, copy, ignore=ignored, copy_function=shutil.copy2, symlinks=True, dirs_exist_ok=True)
    for folder, folders, files in os.walk(copy):
        relative = os.path.relpath(folder, copy)
        folders[:] = [name for name in folders if name not in LEFT_OUT]
        for name in files:
            if not os.path.lexists(os.path.join(source, relative, name)):
                os.remove(os.path.join(folder, name))


def with_programs(top, names, place):
    """The copy's top CMakeLists.txt with a line for each program, at its end or before add_subdirectory(stepping)."""
    with open(top, encoding="utf-8") as file:
        lines = file.read().splitlines()
    added = [f"add_subdirectory({name})" for name in names]
    if place == "end":
        lines += added
    else:
        at = next((index for index, line in enumerate(lines) if line.strip() == "add_subdirectory(stepping)"), None)
        if at is None:
            sys.exit(f"longer_list.py: {top} has no add_subdirectory(stepping) to put the programs before")
        indent = lines[at][: len(lines[at]) - len(lines[at].lstrip())]
        lines[at:at] = [indent + line for line in added]
    with open(top, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")


def run(command, folder):
    print("+", " ".join(command), flush=True)
    done = subprocess.run(command, cwd=folder, check=False)
    if done.returncode != 0:
        sys.exit(f"longer_list.py: {' '.join(command)} ended with status {done.returncode}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--programs", required=True)
    parser.add_argument("--place", choices=["end", "before-stepping"], default="end")
    args = parser.parse_args()
    cmake = os.environ.get("CMAKE", "cmake")
    ctest = os.environ.get("CTEST", "ctest")

    copy = os.path.join(args.work, "source")
    os.makedirs(copy, exist_ok=True)
    synced(args.source, copy)
    names = sorted(name for name in os.listdir(args.programs) if os.path.isdir(os.path.join(args.programs, name)))
    # Each folder's CMakeLists.txt.in is its CMakeLists.txt in the copy: in the
    # tree it declares no program.
    for name in names:
        folder = os.path.join(copy, name)
        shutil.copytree(os.path.join(args.programs, name), folder, copy_function=shutil.copy2, dirs_exist_ok=True)
        os.replace(os.path.join(folder, "CMakeLists.txt.in"), os.path.join(folder, "CMakeLists.txt"))
    with_programs(os.path.join(copy, "CMakeLists.txt"), names, args.place)

    run([cmake, "--preset", "web"], copy)
    run([cmake, "--build", "--preset", "web", "--parallel", os.environ.get("LONGER_LIST_JOBS", "4")], copy)
    # The programs added stand on the site beside the tree's own.
    with open(os.path.join(copy, "build", "web", "site", "programs.json"), encoding="utf-8") as file:
        listed = [program["name"] for program in json.load(file)]
    missing = [name for name in names if name not in listed]
    if missing:
        sys.exit(f"longer_list.py: {', '.join(missing)} not on the copy's site, whose programs are {', '.join(listed)}")
    print(f"longer_list.py: the site's programs: {', '.join(listed)}", flush=True)
    # Not itself, nor the test of the tree as a course changes it, which copies
    # a checkout of the tree (this copy is none) and has no list to loop over.
    run([ctest, "--preset", "web", "-E", f"^({THIS_TEST}|site_tree)$", "--parallel", os.environ.get("LONGER_LIST_TESTS", "2")],
        copy)


if __name__ == "__main__":
    main()
