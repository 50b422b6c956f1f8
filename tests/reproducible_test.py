#!/usr/bin/env python3
"""Builds the packages of the current commit twice, in two clones at
different paths, with a different umask, time zone and locale, and checks
that every package and every built program is the same to the byte. The
first difference is named down to the archive member and the offset in it.

Only committed files take part: uncommitted changes are not in the clones."""

import gzip
import io
import lzma
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Two settings far apart: the time zones straddle the date line, so a date
# taken in local time shows up as a different day.
BUILDS = [
    {"folder": "first", "umask": 0o022, "env": {"TZ": "SST11", "LC_ALL": "C", "LANG": "C"}},
    {"folder": "second/with/a/much/longer/path", "umask": 0o077,
     "env": {"TZ": "LINT-14", "LC_ALL": "C.UTF-8", "LANG": "C.UTF-8"}},
]


def git(*args, cwd=ROOT):
    return subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True, text=True).stdout.strip()


def build(commit, folder, umask, env, log):
    """Clones the commit into folder and runs make-packages.sh there."""
    environment = {key: value for key, value in os.environ.items()
                   if key not in ("SOURCE_DATE_EPOCH", "LANGUAGE") and not key.startswith("LC_")}
    environment.update(env)
    for command in (["git", "clone", "--quiet", "--shared", "--no-checkout", ROOT, folder],
                    ["git", "-C", folder, "checkout", "--quiet", "--detach", commit],
                    [os.path.join(folder, "make-packages.sh")]):
        result = subprocess.run(command, env=environment, preexec_fn=lambda: os.umask(umask), stdout=log,
                                stderr=subprocess.STDOUT, check=False)
        if result.returncode != 0:
            raise RuntimeError(f"{' '.join(command)} failed with status {result.returncode}, see {log.name}")


def outputs(folder):
    """Every package and every built program, by path below the clone."""
    found = {}
    packages = os.path.join(folder, "build", "packages")
    for name in os.listdir(packages):
        found[f"build/packages/{name}"] = os.path.join(packages, name)
    for entry in os.listdir(os.path.join(folder, "build")):
        programs = os.path.join(folder, "build", entry, "bin")
        if entry.startswith("package-") and os.path.isdir(programs):
            for name in os.listdir(programs):
                if os.path.isfile(os.path.join(programs, name)):
                    found[f"build/{entry}/bin/{name}"] = os.path.join(programs, name)
    return found


def first_difference(a, b):
    for offset, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return offset
    return None if len(a) == len(b) else min(len(a), len(b))


def ar_members(data):
    """(name, header, content) of each member of an ar archive (a .deb)."""
    members, offset = [], 8
    while offset + 60 <= len(data):
        header = data[offset:offset + 60]
        size = int(header[48:58])
        name = header[:16].decode().strip().rstrip("/")
        members.append((name, header, data[offset + 60:offset + 60 + size]))
        offset += 60 + size + size % 2
    return members


def tar_members(data):
    with tarfile.open(fileobj=io.BytesIO(data)) as archive:
        return [((member.name, oct(member.mode), member.uid, member.gid, member.uname, member.gname, member.mtime,
                  member.type, member.linkname),
                 archive.extractfile(member).read() if member.isfile() else b"") for member in archive]


def zip_members(data):
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        return [((info.filename, info.date_time, oct(info.external_attr), info.create_system, info.compress_type,
                  info.flag_bits, info.extra, info.comment), archive.read(info)) for info in archive.infolist()]


def compare_members(where, offset, a, b):
    """Names the first member whose header or content differs."""
    if [header[0] for header, _ in a] != [header[0] for header, _ in b]:
        return f"{where}: other members or order (byte {offset}): {[h[0] for h, _ in a]} vs {[h[0] for h, _ in b]}"
    for (header_a, content_a), (header_b, content_b) in zip(a, b):
        if header_a != header_b:
            return f"{where}: header of member {header_a[0]}: {header_a} vs {header_b}"
        inner = describe(f"{where}: member {header_a[0]}", content_a, content_b)
        if inner:
            return inner
    return f"{where}: same members, other bytes from byte {offset}"


def describe(where, a, b):
    """None when a and b are the same; else where they first differ, inside
    archives and compressed files down to the member and offset."""
    offset = first_difference(a, b)
    if offset is None:
        return None
    if a.startswith(b"!<arch>\n") and b.startswith(b"!<arch>\n"):
        # The date, owner and mode of each member; its size shows in its contents.
        return compare_members(where, offset, [((n, h[16:48]), c) for n, h, c in ar_members(a)],
                               [((n, h[16:48]), c) for n, h, c in ar_members(b)])
    if a.startswith(b"PK\x03\x04") and b.startswith(b"PK\x03\x04"):
        return compare_members(where, offset, zip_members(a), zip_members(b))
    for magic, open_compressed in ((b"\x1f\x8b", gzip.decompress), (b"\xfd7zXZ\x00", lzma.decompress)):
        if a.startswith(magic) and b.startswith(magic):
            plain_a, plain_b = open_compressed(a), open_compressed(b)
            if plain_a == plain_b:
                return f"{where}: same contents, compressed differently from byte {offset} (a name or time?)"
            return describe(f"{where} (uncompressed)", plain_a, plain_b)
    if len(a) > 262 and a[257:262] == b"ustar" and b[257:262] == b"ustar":
        return compare_members(where, offset, tar_members(a), tar_members(b))
    return f"{where}: byte {offset} of {len(a)} ({a[offset:offset + 8].hex()} vs {b[offset:offset + 8].hex()})"


def main():
    commit = git("rev-parse", "HEAD")
    if git("status", "--porcelain", "--untracked-files=no"):
        print(f"Uncommitted changes are left out: building commit {commit[:12]} as committed.")
    work = tempfile.mkdtemp(prefix="reproducible-")
    trees = []
    for settings in BUILDS:
        folder = os.path.join(work, settings["folder"], "kestrune-moravane")
        os.makedirs(os.path.dirname(folder), exist_ok=True)
        started = time.monotonic()
        with open(folder + ".log", "w", encoding="utf-8") as log:
            build(commit, folder, settings["umask"], settings["env"], log)
        setting = " ".join(f"{key}={value}" for key, value in settings["env"].items())
        print(f"Built in {folder} (umask {settings['umask']:03o} {setting}): "
              f"{time.monotonic() - started:.0f} s")
        trees.append(outputs(folder))

    first, second = trees
    differences = []
    if sorted(first) != sorted(second):
        differences.append(f"other files: {sorted(set(first) ^ set(second))}")
    if not any(name.startswith("build/packages/") for name in first):
        differences.append("no packages were made")
    for name in sorted(set(first) & set(second)):
        with open(first[name], "rb") as a, open(second[name], "rb") as b:
            difference = describe(name, a.read(), b.read())
        if difference:
            differences.append(difference)
        else:
            print(f"same bytes: {name}")

    if differences:
        print("Not reproducible; the first difference of each file:", *differences, sep="\n  ")
        print(f"Both builds are kept in {work} (diffoscope shows why).")
        return 1
    shutil.rmtree(work)
    print(f"Reproducible: {len(first)} files the same in both builds.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
