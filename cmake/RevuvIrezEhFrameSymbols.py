#!/usr/bin/env python3
"""Writes a copy of a GCC-built static library whose COMDAT frame descriptions lld keeps.

GCC puts the frame description (FDE) of each COMDAT function in a COMDAT section of its own,
.eh_frame$<function>, and gives that section a symbol of its own. In Debian's mingw-w64 libstdc++.a
(GCC 12) those section symbols are gone: 3780 .eh_frame$ sections in 62 members, the std::wstring
code's among them, carry IMAGE_SCN_LNK_COMDAT and no symbol names them. GNU ld keeps them with their
function; lld takes a COMDAT section only through a symbol, so it drops every one without a word, and
the unwinder cannot pass through those functions (an exception thrown below them ends in
std::terminate).

For each such section this adds the section symbol that COFF defines for it, made associative to the
member's .text$<function>: lld then keeps the description exactly when it keeps that member's copy of
the function. Nothing else changes, and the archive index is kept, its offsets moved with the members.
The copy is the same for the same input, byte for byte.

usage: RevuvIrezEhFrameSymbols.py INPUT.a OUTPUT.a
"""
import struct
import sys

COMDAT = 0x1000
MACHINE_I386 = 0x14C
STATIC = 3
SELECT_ASSOCIATIVE = 5
SYMBOL_SIZE = 18
SECTION_HEADER_SIZE = 40


def repair_object(obj):
    """Returns (the member with the missing section symbols added, how many were added)."""
    if len(obj) < 20:
        return obj, 0
    machine, section_count, _, symbols_at, symbol_count, optional_size, _ = struct.unpack_from("<HHIIIHH", obj, 0)
    if machine != MACHINE_I386 or symbols_at == 0:
        return obj, 0
    strings_at = symbols_at + symbol_count * SYMBOL_SIZE

    named = set()
    index = 0
    while index < symbol_count:
        at = symbols_at + index * SYMBOL_SIZE
        named.add(struct.unpack_from("<h", obj, at + 12)[0])
        index += 1 + obj[at + 17]

    sections = []  # (number, name field, whole name, characteristics, size, relocation count)
    for number in range(1, section_count + 1):
        at = 20 + optional_size + (number - 1) * SECTION_HEADER_SIZE
        raw = obj[at : at + 8]
        if raw.startswith(b"/"):
            offset = int(raw[1:].rstrip(b"\0"))  # "//" (base 64) is only used past 9,999,999
            full = obj[strings_at + offset : obj.index(b"\0", strings_at + offset)]
        else:
            full = raw.rstrip(b"\0")
        size = struct.unpack_from("<I", obj, at + 16)[0]
        relocations = struct.unpack_from("<H", obj, at + 32)[0]
        characteristics = struct.unpack_from("<I", obj, at + 36)[0]
        sections.append((number, raw, full, characteristics, size, relocations))
    by_name = {full: number for number, _, full, characteristics, _, _ in sections if characteristics & COMDAT}

    added = b""  # each new symbol is two records: the symbol and its section definition
    for number, raw, full, characteristics, size, relocations in sections:
        if not characteristics & COMDAT or number in named or not full.startswith(b".eh_frame$"):
            continue
        function = by_name.get(b".text$" + full[len(b".eh_frame$") :])
        if function is None or function not in named:
            continue  # no function section with a symbol to tie it to: left as it is
        if raw.startswith(b"/"):
            name = struct.pack("<II", 0, int(raw[1:].rstrip(b"\0")))
        else:
            name = raw
        added += name + struct.pack("<IhHBB", 0, number, 0, STATIC, 1)
        added += struct.pack("<IHHIHB3x", size, relocations, 0, 0, function, SELECT_ASSOCIATIVE)
    if not added:
        return obj, 0
    if strings_at + 4 > len(obj) or strings_at + struct.unpack_from("<I", obj, strings_at)[0] != len(obj):
        # The new records go between the symbol table and the string table, which must end the member.
        raise ValueError("the symbol and string tables do not end the member")
    records = len(added) // SYMBOL_SIZE
    header = bytearray(obj[:20])
    struct.pack_into("<I", header, 12, symbol_count + records)
    return bytes(header) + obj[20:strings_at] + added + obj[strings_at:], records // 2


def repair_archive(archive):
    """Returns (the archive with each member repaired, how many section symbols were added)."""
    if archive[:8] != b"!<arch>\n":
        raise ValueError("not an archive")
    pieces = []  # (offset in the input, header, contents)
    position = 8
    while position < len(archive):
        header = archive[position : position + 60]
        size = int(header[48:58])
        data = archive[position + 60 : position + 60 + size]
        pieces.append((position, header, data))
        position += 60 + size + (size & 1)

    total = 0
    output = []
    for offset, header, data in pieces:
        name = header[:16].rstrip(b" ")
        if name not in (b"/", b"//"):
            data, added = repair_object(data)
            total += added
        output.append([offset, header[:48] + b"%-10d" % len(data) + header[58:], data])

    moved = {}
    position = 8
    for piece in output:
        moved[piece[0]] = position
        position += 60 + len(piece[2]) + (len(piece[2]) & 1)
    for piece in output:
        if piece[1][:16].rstrip(b" ") == b"/":
            index = bytearray(piece[2])
            entries = struct.unpack_from(">I", index, 0)[0]
            for entry in range(entries):
                old = struct.unpack_from(">I", index, 4 + entry * 4)[0]
                struct.pack_into(">I", index, 4 + entry * 4, moved[old])
            piece[2] = bytes(index)

    result = bytearray(b"!<arch>\n")
    for _, header, data in output:
        result += header + data + (b"\n" if len(data) & 1 else b"")
    return bytes(result), total


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    with open(sys.argv[1], "rb") as source:
        repaired, added = repair_archive(source.read())
    with open(sys.argv[2], "wb") as target:
        target.write(repaired)
    print(f"{sys.argv[2]}: {added} .eh_frame$ section symbols added")


if __name__ == "__main__":
    main()
