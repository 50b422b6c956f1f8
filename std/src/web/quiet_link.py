#!/usr/bin/env python3
"""quiet_link.py COMMAND...: runs a link command of a std program's module as
it is, its status its own, leaving out of what it says only the notes about
patterns of the std layer's list (asyncify-remove.json) that the program has
no function for: a program without C++'s streams has none of them, and the
notes would stand among the warnings of a learner's own code."""
import subprocess
import sys

NOTES = ("warning: Asyncify removelist contained a non-matching pattern",
         "warning: Asyncify removelist contained a non-existing function name")

run = subprocess.run(sys.argv[1:], stderr=subprocess.PIPE, check=False)
sys.stderr.buffer.writelines(line for line in run.stderr.splitlines(keepends=True)
                             if not line.decode("utf-8", "replace").startswith(NOTES))
sys.exit(run.returncode)
