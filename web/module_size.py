#!/usr/bin/env python3
"""module_size.py SCRIPT: says a program's module script's size as a server
sends it (gzip), and warns when it passes 150 KB: each program's module is
fetched at its first Run (or as its section comes near the screen), and the
page's budget before the first Step is 170 KB in all."""
import gzip
import os
import sys

WARN_OVER = 150 * 1000


def main():
    script = sys.argv[1]
    with open(script, "rb") as file:
        data = file.read()
    packed = len(gzip.compress(data, 9, mtime=0))
    name = os.path.basename(script)
    print(f"{name}: {len(data):,} bytes, {packed:,} compressed (gzip)")
    if packed > WARN_OVER:
        print(f"warning: {name} is {packed / 1000:.0f} KB compressed, over 150 KB: a page that shows it as it opens "
              "loads more than its budget before the first Step (170 KB)")


if __name__ == "__main__":
    main()
