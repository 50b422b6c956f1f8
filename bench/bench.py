#!/usr/bin/env python3
"""Prints each program's cost beside the floor's, a minimal C program with the
same input and output built by the same compiler: the size of each shipped
program (Linux amd64, Windows x64 and x86; the .exe files less their
resources), instructions (callgrind), write(2) and all system calls (strace),
and peak resident memory; then Kestrune on a giant line beside wc -l; then
the web page: its files' bytes as sent (gzip), each program's module (inside
its .js) beside the floor's .wasm, the stepping builds' modules, the time
from Run to Kestrune's third line in headless Chromium, and the time from
Step to the first line after Kestrune's fill loop, every line stop before it
let go at once, and the time from Step to a question with predicting on.

usage: bench.py [web]   (builds what it measures as make-packages.sh does, in
build/package-PRESET; "web" prints the web page's figures alone)"""

import base64
import fcntl
import gzip
import json
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import tty

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WORK = tempfile.mkdtemp(prefix="bench-")

# Each shipped build: its preset, the programs' names, and the C compiler and
# strip of its toolchain, for the floor.
BUILDS = {
    "Linux amd64": ("native", ["kestrune", "moravane"], "cc", "strip"),
    "Windows x64": ("windows-x64", ["Kestrune.exe", "Moravane.exe"], "x86_64-w64-mingw32-gcc-posix",
                    "x86_64-w64-mingw32-strip"),
    "Windows x86": ("windows-x86", ["Kestrune.exe", "Moravane.exe"], "i686-w64-mingw32-gcc-posix",
                    "i686-w64-mingw32-strip"),
}


def build(preset):
    """The programs of a preset, built as make-packages.sh builds them; their folder."""
    folder = os.path.join(ROOT, "build", "package-" + preset)
    subprocess.run(["cmake", "--preset", preset, "-B", folder, "-DBUILD_TESTING=OFF"], cwd=ROOT, check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "bin")


def build_test_programs(*names):
    """The tests' own programs' modules (tests/programs/), as the web tests make them; their folder."""
    folder = os.path.join(ROOT, "build", "bench-web")
    subprocess.run(["cmake", "--preset", "web", "-B", folder], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", *names], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "bin")


# ms from Step to the stop shown at c350aa5, before the picture was laid out
# at any size and the page kept its turns, on this bench's machine and build:
# what the figures above are beside.
STEP_BEFORE = {"list-of-50": "34.6", "list-of-1000": "1,236 / 212", "tree-of-500": "818 / 167"}


def build_variant(program, *variants):
    """Learners' copies of a program's stepping build, as the web tests make them
    (tests/web/variant_source.py); the folder of the variants."""
    folder = os.path.join(ROOT, "build", "bench-web")
    subprocess.run(["cmake", "--preset", "web", "-B", folder], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    targets = [target for variant in variants for target in (f"{program}_{variant}", f"{program}_{variant}_source")]
    subprocess.run(["cmake", "--build", folder, "--target", *targets], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "test-variants")


def build_fixture(variant):
    """One of the web tests' own programs (tests/web/fixtures/), its modules
    and source as the tests serve them in place of Kestrune's; their folder."""
    folder = os.path.join(ROOT, "build", "bench-web")
    subprocess.run(["cmake", "--preset", "web", "-B", folder], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    target = "fixture_" + variant.replace("-", "_")
    subprocess.run(["cmake", "--build", folder, "--target", target, f"{target}_stepping", f"{target}_source"],
                   check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "test-variants", variant)


def build_floor(compiler, name):
    path = os.path.join(WORK, name)
    subprocess.run([compiler, "-O2", "-o", path, os.path.join(ROOT, "bench", "floor.c")], check=True)
    return path


def build_helpers():
    subprocess.run(["cc", "-O2", "-o", os.path.join(WORK, "peak"), os.path.join(ROOT, "bench", "peak.c")], check=True)
    return build_floor("cc", "floor")


def resources_size(data):
    """The bytes a PE file's resource section takes in the file, or 0."""
    header = struct.unpack_from("<I", data, 0x3C)[0]
    sections, optional_size = struct.unpack_from("<H", data, header + 6)[0], struct.unpack_from("<H", data, header + 20)[0]
    table = header + 24 + optional_size
    for entry in range(table, table + 40 * sections, 40):
        if data[entry:entry + 8].rstrip(b"\0") == b".rsrc":
            return struct.unpack_from("<I", data, entry + 16)[0]
    return 0


def shipped_size(program, strip):
    """The size of a program as the packages ship it (stripped), less its
    resources (icon and version records) for a .exe."""
    copy = os.path.join(WORK, "stripped")
    subprocess.run([strip, "-o", copy, program], check=True)
    with open(copy, "rb") as handle:
        data = handle.read()
    return len(data) - (resources_size(data) if data[:2] == b"MZ" else 0)


def print_sizes():
    print(f"{'bytes':<22}{'floor':>12}{'kestrune':>12}{'ratio':>8}{'moravane':>12}{'ratio':>8}")
    for name, (preset, programs, compiler, strip) in BUILDS.items():
        folder = build(preset)
        suffix = os.path.splitext(programs[0])[1]  # the compiler adds .exe if it is not there
        floor = shipped_size(build_floor(compiler, "floor-" + preset + suffix), strip)
        sizes = [shipped_size(os.path.join(folder, program), strip) for program in programs]
        print(f"{name:<22}{floor:>12}" + "".join(f"{size:>12}{size / floor:>8.2f}" for size in sizes))
    print("targets: each .exe at most 1.5 x the floor, each Linux program at most 2 x")
    print()


def stdin_file(data):
    path = os.path.join(WORK, f"in-{len(data)}")
    if not os.path.exists(path):
        with open(path, "wb") as handle:
            handle.write(data)
    return path


def run_on_console(command):
    """Runs command with a new pseudo terminal as its controlling terminal,
    Enter already typed."""
    master, slave = pty.openpty()
    os.write(master, b"\r")
    process = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=subprocess.DEVNULL, start_new_session=True,
                               preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    while True:  # keep the terminal drained until the program has gone
        try:
            if not os.read(master, 4096):
                break
        except OSError:
            break
    process.wait()
    os.close(master)


def run(command, data=b"\n", stdout="file"):
    """Runs command once with data on stdin and stdout to a "file", a "pipe"
    or a "terminal", or with a "console" of its own; returns its peak
    resident memory in KiB."""
    report = os.path.join(WORK, "peak.txt")
    command = [os.path.join(WORK, "peak"), report] + command
    if stdout == "console":
        run_on_console(command)
    else:
        with open(stdin_file(data), "rb") as stdin:
            if stdout == "terminal":
                master, slave = pty.openpty()
                tty.setraw(slave)
                subprocess.run(command, stdin=stdin, stdout=slave, stderr=subprocess.DEVNULL, check=False)
                os.close(slave)
                os.close(master)
            elif stdout == "pipe":
                subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, check=False)
            else:
                with open(os.path.join(WORK, "out"), "wb") as out:
                    subprocess.run(command, stdin=stdin, stdout=out, stderr=subprocess.DEVNULL, check=False)
    with open(report, encoding="utf-8") as handle:
        return int(handle.read())


def instructions(program, stdout="file"):
    log = os.path.join(WORK, "callgrind.log")
    run(["/usr/bin/valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", f"--log-file={log}", program],
        stdout=stdout)
    with open(log, encoding="utf-8") as handle:
        return int(re.search(r"Collected : (\d+)", handle.read()).group(1))


def system_calls(program, stdout):
    """(write calls, all calls) of one run."""
    log = os.path.join(WORK, "strace.log")
    run(["/usr/bin/strace", "-f", "-c", "-o", log, program], stdout=stdout)
    with open(log, encoding="utf-8") as handle:
        text = handle.read()
    writes = re.search(r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?write$", text, re.MULTILINE)
    total = re.search(r"^\s*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(?:\d+\s+)?total$", text, re.MULTILINE)
    return int(writes.group(1)) if writes else 0, int(total.group(1))


def peak_memory(program, data=b"\n", runs=21, stdout="file"):
    """The least peak over several runs: the kernel's page-cache fault-around
    adds noise, never takes away."""
    return min(run([program], data, stdout=stdout) for _ in range(runs))


GIANT_LINE = 1024 * 1024 * 1024


def giant_line_file():
    """A 1 GiB line with no line feed, written once."""
    path = os.path.join(WORK, "giant-line")
    if not os.path.exists(path):
        chunk = b"x" * (1024 * 1024)
        with open(path, "wb") as handle:
            for _ in range(GIANT_LINE // len(chunk)):
                handle.write(chunk)
    return path


def giant_line_run(command, via, runs=3):
    """(seconds, peak KiB) of command reading the giant line from a "file"
    or, written by cat, a "pipe": the least of several runs. A pipe's time
    includes its writer's."""
    report = os.path.join(WORK, "peak.txt")
    best = None
    for _ in range(runs):
        with open(giant_line_file(), "rb") as source:
            start = time.perf_counter()
            if via == "pipe":
                writer = subprocess.Popen(["cat"], stdin=source, stdout=subprocess.PIPE)
                subprocess.run([os.path.join(WORK, "peak"), report] + command, stdin=writer.stdout,
                               stdout=subprocess.DEVNULL, check=False)
                writer.stdout.close()
                writer.wait()
            else:
                subprocess.run([os.path.join(WORK, "peak"), report] + command, stdin=source,
                               stdout=subprocess.DEVNULL, check=False)
            seconds = time.perf_counter() - start
        with open(report, encoding="utf-8") as handle:
            peak = int(handle.read())
        best = (seconds, peak) if best is None else (min(best[0], seconds), min(best[1], peak))
    return best


def print_giant_line(kestrune):
    print("a 1 GiB line without a line feed:")
    print(f"{'':<22}{'seconds':>12}{'peak KiB':>12}")
    for via in ("file", "pipe"):
        for name, command in (("kestrune", [kestrune]), ("wc -l", ["/usr/bin/wc", "-l"])):
            seconds, peak = giant_line_run(command, via)
            print(f"{name + ' from a ' + via:<22}{seconds:>12.2f}{peak:>12}")
    print("target: kestrune at most 2 x the time of wc -l, in flat memory (a few MB)")


def main():
    print_sizes()
    floor = build_helpers()
    native = build("native")
    programs = {"floor": floor, "kestrune": os.path.join(native, "kestrune")}
    figures = {}
    for name, program in programs.items():
        figures[name] = {"instructions": instructions(program), "peak KiB": peak_memory(program)}
        for stdout in ("file", "pipe", "terminal"):
            writes, calls = system_calls(program, stdout)
            figures[name][f"writes ({stdout})"] = writes
            figures[name][f"syscalls ({stdout})"] = calls
    print(f"{'figure':<22}{'floor':>12}{'kestrune':>12}{'ratio':>8}")
    for key in figures["floor"]:
        base, ours = figures["floor"][key], figures["kestrune"][key]
        print(f"{key:<22}{base:>12}{ours:>12}{ours / base if base else 0:>8.2f}")
    print("targets: instructions at most 1.05 x the floor, peak memory at most 1.20 x; "
          "1 write to a file or a pipe, 3 to a terminal")
    print()
    print_giant_line(programs["kestrune"])

    moravane = os.path.join(native, "moravane")
    print()
    print("moravane on a terminal of its own, Enter already typed:")
    print(f"{'figure':<22}{'floor':>12}{'moravane':>12}{'ratio':>8}")
    for key, ours in (("instructions", instructions(moravane, "console")),
                      ("peak KiB", peak_memory(moravane, stdout="console"))):
        base = figures["floor"][key]
        print(f"{key:<22}{base:>12}{ours:>12}{ours / base:>8.2f}")
    print("targets: instructions at most 1.20 x the floor, peak memory at most 1.30 x")


# The floor for the browser build: the programs' compile and link options
# (cmake/emscripten.cmake, web/CMakeLists.txt), with nothing to instrument for
# a wait. A plain C program, it keeps Emscripten's compact allocator where the
# programs link the page's own heap (web/heap/).
WEB_FLOOR_OPTIONS = ["-Oz", "-flto", "-finline-functions", "-sENVIRONMENT=web", "-sMODULARIZE=1",
                     "-sEXPORT_NAME=createFloor", "-sFILESYSTEM=0", "-sALLOW_MEMORY_GROWTH=0", "-sINITIAL_MEMORY=1048576", "-sTOTAL_STACK=65536",
                     "-sMALLOC=emmalloc", "-sEXIT_RUNTIME=1", "-sASYNCIFY=1", "-sASYNCIFY_IGNORE_INDIRECT=1"]


def module_inside(script):
    """The bytes of the WebAssembly module a program's .js carries inside it."""
    with open(script, encoding="latin-1") as file:
        found = re.search(r'"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)"', file.read())
    return base64.b64decode(found.group(1))


def print_web(runs=11):
    programs = build("web")
    folder = os.path.dirname(programs)
    site = os.path.join(folder, "site")
    print("the web site's files, as stored and gzip-compressed (as a server sends them):")
    print(f"{'file':<30}{'bytes':>12}{'gzip':>12}")
    # The page is what the browser loads; the README and the licences (.txt) are for whoever unpacks the site.
    totals = {"the whole page": [0, 0], "before the first Step": [0, 0], "README and licences": [0, 0]}
    with open(os.path.join(site, "index.html"), encoding="utf-8") as page:
        first_loaded = page.read()
    with open(os.path.join(site, "programs.json"), encoding="utf-8") as listing:
        listed = [program["name"] for program in json.load(listing)]
    # A program's module comes at its first Run or as its section comes near
    # the screen: as the page opens, the first program's.
    first_loaded += f' "{listed[0]}.js"'
    for name in sorted(os.path.relpath(os.path.join(path, file), site) for path, _, files in os.walk(site)
                       for file in files):
        with open(os.path.join(site, name), "rb") as file:
            data = file.read()
        packed = len(gzip.compress(data, 9, mtime=0))
        kinds = ["README and licences"] if name.endswith(".txt") else ["the whole page"]
        # What the page loads as it opens is what index.html names; the rest comes at the first Step.
        if name == "index.html" or f'"{name}"' in first_loaded:
            kinds.append("before the first Step")
        for kind in kinds:
            totals[kind][0], totals[kind][1] = totals[kind][0] + len(data), totals[kind][1] + packed
        print(f"{name:<30}{len(data):>12,}{packed:>12,}")
    for name, (size, packed) in totals.items():
        print(f"{name:<30}{size:>12,}{packed:>12,}")
    print("target: the whole page at most 230 KB compressed (what Step fetches included); before the first Step at most 170 KB")
    print("(before the first Step: what index.html names, and the module of the program on the screen as it opens)")
    print()
    print("each program's module as the page fetches it, at its first Run (the build warns over 150 KB):")
    print(f"{'program':<24}{'module (.wasm)':>16}{'.js':>12}{'.js gzip':>12}")
    for name in listed:
        script = os.path.join(site, f"{name}.js")
        with open(script, "rb") as file:
            data = file.read()
        print(f"{name:<24}{len(module_inside(script)):>16,}{len(data):>12,}{len(gzip.compress(data, 9, mtime=0)):>12,}")
    # A course's own examples on the std layer: C++'s streams (the tests' linked list) and C's printf and scanf.
    tested = build_test_programs("linkedlist", "squares")
    for name, what in (("linkedlist", "iostream"), ("squares", "stdio")):
        script = os.path.join(tested, f"{name}.js")
        with open(script, "rb") as file:
            data = file.read()
        print(f"{name + ' (' + what + ')':<24}{len(module_inside(script)):>16,}{len(data):>12,}"
              f"{len(gzip.compress(data, 9, mtime=0)):>12,}")
    print("target: each at most 150 KB compressed")
    print()

    environment = dict(os.environ, EM_CACHE=os.path.join(folder, "emscripten-cache"), NODE_PATH="/usr/share/nodejs")
    floor = os.path.join(WORK, "floor.js")
    subprocess.run(["emcc", *WEB_FLOOR_OPTIONS, "-o", floor, os.path.join(ROOT, "bench", "floor.c")], check=True,
                   env=environment)
    base = os.path.getsize(os.path.join(WORK, "floor.wasm"))
    # The same floor on the programs' heap, for the allocator's share of the figures.
    heap = os.path.join(WORK, "heap.o")
    subprocess.run(["em++", "-Oz", "-fno-builtin", "-std=c++20", "-c", "-o", heap,
                    os.path.join(ROOT, "web", "heap", "heap.cpp")], check=True, env=environment)
    options = [option for option in WEB_FLOOR_OPTIONS if option != "-sMALLOC=emmalloc"]
    subprocess.run(["emcc", *options, "-sMALLOC=none", "-o", os.path.join(WORK, "floor-heap.js"),
                    os.path.join(ROOT, "bench", "floor.c"), heap], check=True, env=environment)
    on_heap = os.path.getsize(os.path.join(WORK, "floor-heap.wasm"))
    # Each program's module travels inside its .js: its own bytes, decoded, beside the floor's .wasm.
    scripts = [os.path.join(programs, f"{name}.js") for name in ("kestrune", "moravane")]
    sizes = [len(module_inside(script)) for script in scripts]
    print(f"{'bytes':<22}{'floor':>12}{'kestrune':>12}{'ratio':>8}{'moravane':>12}{'ratio':>8}")
    print(f"{'module (.wasm)':<22}{base:>12,}" + "".join(f"{size:>12,}{size / base:>8.2f}" for size in sizes))
    print(f"{'module, floor on heap':<22}{on_heap:>12,}"
          + "".join(f"{size:>12,}{size / on_heap:>8.2f}" for size in sizes))
    js_sizes = "".join(f"{os.path.getsize(script):>12,}{'':>8}" for script in scripts)
    print(f"{'.js, module inside':<22}{'':>12}{js_sizes}".rstrip())
    print("target: each module at most 1.5 x the floor (Emscripten's allocator; the second row: the programs' heap)")
    print()

    # The stepping builds: the program's own file at -O0 with a stop at each line, every function on the way
    # to a wait instrumented to be suspended.
    stepping = [os.path.join(programs, f"{name}-stepping.js") for name in ("kestrune", "moravane")]
    print(f"{'stepping builds':<22}{'':>12}{'kestrune':>12}{'':>8}{'moravane':>12}")
    print(f"{'module (.wasm)':<22}{'':>12}" + "".join(f"{len(module_inside(script)):>12,}{'':>8}"
                                                    for script in stepping).rstrip())
    print(f"{'.js, module inside':<22}{'':>12}" + "".join(f"{os.path.getsize(script):>12,}{'':>8}"
                                                         for script in stepping).rstrip())
    print()

    timing = subprocess.run(["node", os.path.join(ROOT, "bench", "page_timing.mjs"), site,
                             os.path.join(ROOT, "web", "node_modules"), str(runs)],
                            check=True, capture_output=True, text=True).stdout.split()
    times = sorted(float(figure) for figure in timing)
    print(f"ms from Run to Kestrune's third line, headless Chromium, {runs} runs on freshly loaded pages:")
    print(f"median {times[len(times) // 2]:.1f}, fastest {times[0]:.1f}, slowest {times[-1]:.1f}")
    print("target: at most 100 ms")
    print()

    timing = subprocess.run(["node", os.path.join(ROOT, "bench", "stepping_timing.mjs"), site,
                             os.path.join(ROOT, "web", "node_modules"), str(runs)],
                            check=True, capture_output=True, text=True).stdout.split()
    figures = [line.split("/") for line in timing]
    stops = figures[0][2]
    print(f"Kestrune stepped on the page, headless Chromium, {runs} runs on freshly loaded pages:")
    for column, how in enumerate(("ms from Step to the first stop (build fetched):",
                                  f"ms to the line chosen after the loop ({stops} stops):")):
        times = sorted(float(figure[column]) for figure in figures)
        print(f"{how:<52}median {times[len(times) // 2]:.1f}, fastest {times[0]:.1f}, slowest {times[-1]:.1f}")
    print("target: the line after the loop well under a second")
    print()

    timing = subprocess.run(["node", os.path.join(ROOT, "bench", "question_timing.mjs"), site,
                             os.path.join(ROOT, "web", "node_modules"), str(runs)],
                            check=True, capture_output=True, text=True).stdout.split()
    print(f"ms from Step to its question shown (Predict before each Step on, a line that stores a number), {runs} runs:")
    for program in dict.fromkeys(line.split("/")[0] for line in timing):
        times = sorted(float(line.split("/")[1]) for line in timing if line.split("/")[0] == program)
        print(f"{program:<12}median {times[len(times) // 2]:.1f}, fastest {times[0]:.1f}, slowest {times[-1]:.1f}")
    print("target: at most 50 ms (median)")
    print()

    steps = 40
    timing = subprocess.run(["node", os.path.join(ROOT, "bench", "picture_timing.mjs"), site,
                             os.path.join(ROOT, "web", "node_modules"), str(steps),
                             build_variant("kestrune", "list-of-50", "list-of-1000", "tree-of-500")],
                            check=True, capture_output=True, text=True).stdout.split()
    print(f"ms from Step to the stop shown and laid out, headless Chromium, median of {steps} Steps each, taken in turns:")
    print("(list-of-50, list-of-1000: Kestrune as a learner changed it, 50 or 1,000 nodes made with new on its heap;")
    print(" tree-of-500: a binary search tree of 500 nodes; without: the memory panel and the rest of the stop, no picture)")
    print(f"{'':<14}{'with the picture':>18}{'without':>10}{'the picture adds':>18}{'c350aa5, with/without':>24}")
    for line in timing:
        program, drawn, bare = line.split("/")
        print(f"{program:<14}{float(drawn):>18.1f}{float(bare):>10.1f}{float(drawn) - float(bare):>18.1f}"
              f"{STEP_BEFORE.get(program, ''):>24}".rstrip())
    print("target: with the picture at most one frame (16.7 ms) for both programs and the list of 1,000; the picture adds at most 10 ms")
    print()

    stops, before, after = subprocess.run(["node", os.path.join(ROOT, "bench", "held_memory.mjs"), site,
                                           os.path.join(ROOT, "web", "node_modules"),
                                           build_variant("kestrune", "list-of-1000")],
                                          check=True, capture_output=True, text=True).stdout.split("/")
    print("MB the page's script holds (its heap after a collection), list-of-1000 run to the line after its loop:")
    print(f"freshly loaded {float(before):.1f}; at that line, {int(stops):,} stops passed and kept, {float(after):.1f}")
    print("(before each stop kept only the bytes that changed since the stop before: 35.9 MB there)")
    print()

    timing = subprocess.run(["node", os.path.join(ROOT, "bench", "stop_timing.mjs"), site,
                             os.path.join(ROOT, "web", "node_modules"), str(runs), build_fixture("endless-count")],
                            check=True, capture_output=True, text=True).stdout.split()
    figures = [line.split("/") for line in timing]
    print(f"ms from Stop to stopped, a loop that never ends (endless-count), headless Chromium, {runs} runs:")
    for column, how in enumerate(("a plain Run, ended:", "Run from a stop, held at its next line and shown:")):
        times = sorted(float(figure[column]) for figure in figures)
        print(f"{how:<52}median {times[len(times) // 2]:.1f}, fastest {times[0]:.1f}, slowest {times[-1]:.1f}")
    print("target: at most 500 ms")


if __name__ == "__main__":
    try:
        if sys.argv[1:] == ["web"]:
            print_web()
        else:
            main()
            print()
            print_web()
    finally:
        shutil.rmtree(WORK)  # the giant line alone is 1 GiB
