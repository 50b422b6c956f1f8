#!/usr/bin/env python3
"""Packs an installed tree into a zip that depends on nothing but the files'
contents: members in sorted order under one top folder, every one dated
SOURCE_DATE_EPOCH (in UTC), mode 755 or 644, and no owner, access time or
other extra field."""

import argparse
import os
import stat
import time
import zipfile

# The earliest date a zip member can carry.
ZIP_EPOCH = (1980, 1, 1, 0, 0, 0)


def member_date(epoch):
    return max(ZIP_EPOCH, tuple(time.gmtime(epoch))[:6])


def files_under(root):
    """Each file's path below root, with forward slashes, in sorted order."""
    found = (os.path.relpath(os.path.join(folder, name), root) for folder, _, names in os.walk(root)
             for name in names)
    return sorted(path.replace(os.sep, "/") for path in found)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--root", required=True, help="the installed tree")
    parser.add_argument("--top", required=True, help="the folder that holds everything in the zip")
    parser.add_argument("--date", required=True, type=int, help="seconds since 1970 (SOURCE_DATE_EPOCH)")
    parser.add_argument("--output", required=True)
    args = parser.parse_args()

    date = member_date(args.date)
    with zipfile.ZipFile(args.output, "w") as archive:
        for relative in files_under(args.root):
            path = os.path.join(args.root, relative)
            member = zipfile.ZipInfo(f"{args.top}/{relative}", date)
            member.create_system = 3  # Unix, so the mode below is read
            executable = os.stat(path).st_mode & stat.S_IXUSR
            member.external_attr = (stat.S_IFREG | (0o755 if executable else 0o644)) << 16
            member.compress_type = zipfile.ZIP_DEFLATED
            with open(path, "rb") as source:
                archive.writestr(member, source.read(), compresslevel=9)


if __name__ == "__main__":
    main()
