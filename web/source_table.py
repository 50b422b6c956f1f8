#!/usr/bin/env python3
"""Writes a program's table of source lines for the page, a classic script:

    (window.programSources ||= {}).NAME = { file, text, places: [[offset, line], ...] };

`places` maps an offset in the shipped module (the .wasm inside the program's
.js) to a line of the program's own source file: a place's line is that of
the last entry at or before it, 0 for code that is not the program's own.

The lines come from the source map of a second link of the same objects
(-gsource-map). That link keeps the names of the module's imports, exports
and functions, and so more of them, but not its code: each function the
shipped module has is found in the linked one instruction for instruction,
which this script checks, and each entry is carried over to the shipped
module's offset of the same instruction.

usage: source_table.py SHIPPED.js LINKED.wasm SOURCE NAME OUTPUT.js
(LINKED.wasm.map beside LINKED.wasm)
"""
import base64
import bisect
import json
import os
import re
import sys


class ModuleError(Exception):
    pass


class Reader:
    def __init__(self, data, at=0):
        self.data, self.at = data, at

    def byte(self):
        self.at += 1
        return self.data[self.at - 1]

    def unsigned(self):
        value = shift = 0
        while True:
            byte = self.byte()
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value

    def signed(self):
        value = shift = 0
        while True:
            byte = self.byte()
            value |= (byte & 0x7F) << shift
            shift += 7
            if byte < 0x80:
                return value - (1 << shift) if byte & 0x40 else value

    def name(self):
        length = self.unsigned()
        self.at += length
        return self.data[self.at - length:self.at].decode()


def functions(module):
    """The module's functions, imported ones first: for each, its type as
    (parameters, results), and for one it defines, its body as (start, start
    of its code after the locals, end); and its types."""
    if module[:4] != b"\0asm":
        raise ModuleError("not a WebAssembly module")
    reader = Reader(module, 8)
    types, imported, declared, bodies = [], [], [], []
    while reader.at < len(module):
        section = reader.byte()
        end = reader.unsigned() + reader.at
        if section == 1:
            for _ in range(reader.unsigned()):
                reader.byte()
                parameters = bytes(reader.byte() for _ in range(reader.unsigned()))
                types.append((parameters, bytes(reader.byte() for _ in range(reader.unsigned()))))
        elif section == 2:
            for _ in range(reader.unsigned()):
                reader.name()
                reader.name()
                kind = reader.byte()
                if kind == 0:
                    imported.append(reader.unsigned())
                elif kind == 1:
                    reader.byte()
                    limits = reader.unsigned()
                    reader.unsigned()
                    if limits & 1:
                        reader.unsigned()
                elif kind == 2:
                    limits = reader.unsigned()
                    reader.unsigned()
                    if limits & 1:
                        reader.unsigned()
                else:
                    reader.at += 2
        elif section == 3:
            declared = [reader.unsigned() for _ in range(reader.unsigned())]
        elif section == 10:
            for _ in range(reader.unsigned()):
                size = reader.unsigned()
                start = reader.at
                for _ in range(reader.unsigned()):
                    reader.unsigned()
                    reader.byte()
                bodies.append((start, reader.at, start + size))
                reader.at = start + size
        reader.at = end
    return [(types[index], None) for index in imported] + [(types[index], body)
                                                           for index, body in zip(declared, bodies)], types


# Opcodes by the immediates that follow them.
NO_IMMEDIATE = {0x00, 0x01, 0x05, 0x0B, 0x0F, 0x1A, 0x1B, 0xD1} | set(range(0x45, 0xC5))
INDEX = {0x0C, 0x0D, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0xD2}
MEMORY_ACCESS = set(range(0x28, 0x3F))


def instructions(module, start, end):
    """The instructions from start to end: (offset, what it does), where what it
    does is its opcode and immediates, a called function's index apart."""
    reader = Reader(module, start)
    while reader.at < end:
        offset = reader.at
        opcode = reader.byte()
        if opcode in NO_IMMEDIATE:
            yield offset, (opcode,)
        elif opcode in (0x02, 0x03, 0x04):
            block = reader.data[reader.at]
            yield offset, (opcode, reader.byte() if block >= 0x40 else reader.signed())
        elif opcode in INDEX:
            yield offset, (opcode, reader.unsigned())
        elif opcode in MEMORY_ACCESS:
            yield offset, (opcode, reader.unsigned(), reader.unsigned())
        elif opcode == 0x10:
            yield offset, (opcode, "call", reader.unsigned())
        elif opcode == 0x11:
            # The type's index stays out of what it does: the two modules number their types apart.
            kind = reader.unsigned()
            yield offset, (opcode, reader.unsigned(), ("type", kind))
        elif opcode == 0x0E:
            targets = [reader.unsigned() for _ in range(reader.unsigned() + 1)]
            yield offset, (opcode, *targets)
        elif opcode == 0x1C:
            yield offset, (opcode, *[reader.byte() for _ in range(reader.unsigned())])
        elif opcode in (0x3F, 0x40, 0xD0):
            yield offset, (opcode, reader.byte())
        elif opcode in (0x41, 0x42):
            yield offset, (opcode, reader.signed())
        elif opcode in (0x43, 0x44):
            size = 4 if opcode == 0x43 else 8
            reader.at += size
            yield offset, (opcode, module[reader.at - size:reader.at])
        elif opcode == 0xFC:
            operation = reader.unsigned()
            count = {8: 2, 9: 1, 10: 2, 11: 1, 12: 2, 13: 1, 14: 2, 15: 1, 16: 1, 17: 1}.get(operation, 0)
            yield offset, (opcode, operation, *[reader.unsigned() for _ in range(count)])
        else:
            raise ModuleError(f"instruction 0x{opcode:02x} at 0x{offset:x} is not one this script reads")


# global.get and global.set: the two modules number their globals apart.
GLOBALS = {0x23, 0x24}


def matched_functions(shipped, linked):
    """Pairs each function the shipped module defines with the linked module's
    function of the same code: (shipped body, its instructions, linked
    instructions). Neither the order of the functions nor their indices need
    agree (the optimiser orders them by use, and by name where uses tie), nor
    the globals' indices, so a function is known by its type, its
    instructions and, over and over, the functions it calls, until that tells
    no more functions apart."""
    modules = []
    for module in (shipped, linked):
        found = []
        for signature, body in functions(module)[0]:
            code = list(instructions(module, body[1], body[2])) if body else None
            shape = tuple(what[:2] if what[:2] == (0x10, "call") else what[:1] if what[0] in GLOBALS else
                          what[:2] if what[0] == 0x11 else what for _, what in code) if code else "import"
            callees = [what[2] for _, what in code if what[:2] == (0x10, "call")] if code else []
            found.append({"body": body, "code": code, "key": (signature, shape), "callees": callees})
        modules.append(found)
    classes = 0
    while True:
        names = {}
        for found in modules:
            for function in found:
                function["next"] = names.setdefault(function["key"], len(names))
        for found in modules:
            for function in found:
                function["key"] = (function["next"], tuple(found[callee]["next"] for callee in function["callees"]))
        if len(names) == classes:
            break
        classes = len(names)
    ours, theirs = modules
    pairs = []
    for function in ours:
        if function["body"] is None:
            continue
        same = [candidate for candidate in theirs if candidate["body"] and candidate["key"] == function["key"]]
        if not same:
            raise ModuleError(f"the shipped module's function with code at 0x{function['body'][1]:x} is not in the "
                              "module linked with a source map: the two links made different code")
        pairs.append((function, same))
    return pairs


BASE64 = {c: i for i, c in enumerate("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")}


def segments(mappings):
    """The source map's segments, each as absolute [offset, source, line, column],
    or [offset] alone for code with no source."""
    state = [0, 0, 0, 0]
    for line in mappings.split(";"):
        state[0] = 0  # a WebAssembly source map has one generated line: the columns are offsets
        for segment in filter(None, line.split(",")):
            fields, value, shift = [], 0, 0
            for character in segment:
                digit = BASE64[character]
                value += (digit & 31) << shift
                shift += 5
                if not digit & 32:
                    fields.append(-(value >> 1) if value & 1 else value >> 1)
                    value = shift = 0
            for position, field in enumerate(fields[:4]):
                state[position] += field
            yield state[:len(fields[:4])]


def table(shipped, linked, source_map, file_name):
    sources = [os.path.basename(path) for path in source_map["sources"]]
    if sources.count(file_name) != 1:
        raise ModuleError(f"the source map names {file_name} {sources.count(file_name)} times: {source_map['sources']}")
    own = sources.index(file_name)
    entries = {}
    for segment in segments(source_map["mappings"]):
        entries[segment[0]] = segment[2] + 1 if len(segment) >= 3 and segment[1] == own else 0
    entry_offsets = sorted(entries)

    def line_at(offset):
        found = bisect.bisect_right(entry_offsets, offset)
        return entries[entry_offsets[found - 1]] if found else 0

    lines = {}
    for function, same in matched_functions(shipped, linked):
        # Functions that cannot be told apart must have the same lines.
        carried = set()
        for candidate in same:
            carried.add(tuple((our_offset, line_at(their_offset))
                              for (our_offset, _), (their_offset, _) in zip(function["code"], candidate["code"])))
        if len(carried) != 1:
            raise ModuleError(f"the shipped module's function with code at 0x{function['body'][1]:x} has the code of "
                              f"{len(same)} functions of the linked module with different lines")
        lines.update(carried.pop())
        # Its locals, before its code, are no line's.
        lines[function["body"][0]] = 0
    places = []
    for offset in sorted(lines):
        if not places or places[-1][1] != lines[offset]:
            places.append([offset, lines[offset]])
    return places


def module_inside(script):
    with open(script, encoding="latin-1") as file:
        found = re.search(r'"data:application/octet-stream;base64,([A-Za-z0-9+/=]+)"', file.read())
    if not found:
        raise ModuleError(f"no module inside {script}")
    return base64.b64decode(found.group(1))


def main():
    shipped_script, linked_wasm, source, name, output = sys.argv[1:]
    with open(linked_wasm, "rb") as file:
        linked = file.read()
    with open(linked_wasm + ".map", encoding="utf-8") as file:
        source_map = json.load(file)
    with open(source, encoding="utf-8", newline="") as file:
        text = file.read()
    file_name = os.path.basename(source)
    try:
        places = table(module_inside(shipped_script), linked, source_map, file_name)
    except ModuleError as error:
        sys.exit(f"source_table.py: {error}")
    if not any(line for _, line in places):
        sys.exit(f"source_table.py: no code of {shipped_script} comes from {file_name}")
    entry = {"file": file_name, "text": text, "places": places}
    with open(output, "w", encoding="utf-8") as file:
        file.write(f"(window.programSources ||= {{}}).{name} = {json.dumps(entry, separators=(',', ':'))};\n")


if __name__ == "__main__":
    main()
