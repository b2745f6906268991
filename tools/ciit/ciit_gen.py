#!/usr/bin/env python3
"""Writes the Chinese input methods' dictionary tables ("CIIT" chunks of the language package).

    ciit_gen.py pinyin UNIHAN_READINGS UNIHAN_DICTIONARY_LIKE OUT [--big-endian]
    ciit_gen.py stroke STROKE_TABLE OUT [--big-endian]

The pinyin table holds the characters of U+4E00..U+9FFF that Unihan gives a frequency class
(kFrequency) under every toneless reading of kMandarin, 'v' standing for u-umlaut; within a
syllable the more frequent come first. The stroke table comes from a hand-written list of
characters and their stroke orders (1 horizontal, 2 vertical, 3 left-falling, 4 dot, 5 turning).
The Unihan files may be bzip2-compressed, as Debian's unicode-data ships them.

A table is a header of 0xB8 bytes, the symbol table, the index table and the character table:
  0x04 byte-order mark 0x11223344 as written (so big-endian tables carry 0x44332211)
  0x90 longest sequence, 0x94 character base (16-bit), 0x98 symbol table, 0x9C rows per position,
  0xA0 index table, 0xA4 last index entry, 0xA8 character table, 0xB0 phrase table, 0xB4 phrases.
A sequence's key packs one code per position, the first position in the highest bits, so the
keys of all sequences sharing a prefix lie side by side in the sorted index table.
"""
import bz2
import struct
import sys
import unicodedata

BYTE_ORDER_MARK = 0x11223344
HEADER_BYTES = 0xB8
CHAR_BASE = 0x4E00
CHAR_LAST = 0x9FFF
PINYIN_LONGEST = 6  # "zhuang"
PINYIN_BITS = 5
STROKE_LONGEST = 10
STROKE_BITS = 3
STROKES = [0x4E00, 0x4E28, 0x4E3F, 0x4E36, 0x4E5B]
MAX_COUNT = 0xFFFF


def fail(what):
    sys.stderr.write("ciit_gen: %s\n" % what)
    sys.exit(1)


def read_text(path):
    opener = bz2.open if path.endswith(".bz2") else open
    with opener(path, "rt", encoding="utf-8") as f:
        return f.read().splitlines()


def unihan_field(lines, field):
    out = {}
    for line in lines:
        if line.startswith("#") or not line.strip():
            continue
        parts = line.split("\t")
        if len(parts) == 3 and parts[1] == field:
            out[int(parts[0][2:], 16)] = parts[2]
    return out


def toneless(reading):
    decomposed = unicodedata.normalize("NFD", reading.lower())
    decomposed = decomposed.replace("u\u0308", "v")
    letters = "".join(c for c in decomposed if not unicodedata.combining(c))
    if not letters.isascii() or not letters.isalpha() or len(letters) > PINYIN_LONGEST:
        return None
    return letters


def pinyin_entries(readings_path, dictionary_path):
    mandarin = unihan_field(read_text(readings_path), "kMandarin")
    frequency = unihan_field(read_text(dictionary_path), "kFrequency")
    syllables = {}
    for cp, freq in frequency.items():
        if not CHAR_BASE <= cp <= CHAR_LAST or cp not in mandarin:
            continue
        for reading in mandarin[cp].split():
            s = toneless(reading)
            if s is None:
                continue
            chars = syllables.setdefault(s, [])
            if cp not in [c for _, c in chars]:
                chars.append((int(freq), cp))
    entries = []
    for s, chars in syllables.items():
        chars.sort()
        entries.append(([ord(c) - ord("a") + 1 for c in s], [cp for _, cp in chars]))
    symbols = [ord("a") + i for i in range(26)]
    return entries, symbols, PINYIN_LONGEST, PINYIN_BITS


def stroke_entries(path):
    groups = {}
    for number, line in enumerate(read_text(path), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        parts = line.split()
        if len(parts) != 2 or len(parts[0]) != 1 or not parts[1].isdigit() or set(parts[1]) - set("12345"):
            fail("%s:%d: want a character and its strokes (digits 1 to 5)" % (path, number))
        cp = ord(parts[0])
        if not CHAR_BASE <= cp <= CHAR_LAST:
            fail("%s:%d: character outside U+4E00..U+9FFF" % (path, number))
        codes = tuple(int(d) for d in parts[1][:STROKE_LONGEST])
        chars = groups.setdefault(codes, [])
        if cp in chars:
            fail("%s:%d: character listed twice under one stroke order" % (path, number))
        chars.append(cp)
    return [(list(k), v) for k, v in groups.items()], STROKES, STROKE_LONGEST, STROKE_BITS


def key_of(codes, longest, bits):
    key = 0
    for i, c in enumerate(codes):
        key |= c << (bits * (longest - 1 - i))
    return key


def table(entries, symbols, longest, bits, big_endian):
    order = ">" if big_endian else "<"
    u16 = lambda v: struct.pack(order + "H", v)
    u32 = lambda v: struct.pack(order + "I", v)
    mask = (1 << bits) - 1
    sym = b""
    for pos in range(longest):
        shift = bits * (longest - 1 - pos)
        for code, s in enumerate(symbols, 1):
            sym += u32(code << shift) + u32(mask << shift) + u16(s) + u16(0)
    index, chars = b"", b""
    count = 0
    keyed = sorted((key_of(codes, longest, bits), cps) for codes, cps in entries)
    if not keyed:
        fail("no entries")
    for key, cps in keyed:
        if count + len(cps) > MAX_COUNT:
            fail("more than %d characters" % MAX_COUNT)
        index += u32(key) + u16(count) + u16(len(cps))
        for cp in cps:
            chars += struct.pack(order + "h", cp - CHAR_BASE)
        count += len(cps)
    sym_at = HEADER_BYTES
    index_at = sym_at + len(sym)
    chars_at = index_at + len(index)
    phrase_at = chars_at + len(chars)
    head = bytearray(HEADER_BYTES)
    head[0:4] = b"CIIT"
    head[4:8] = u32(BYTE_ORDER_MARK)
    for at, value in ((0x90, longest), (0x98, sym_at), (0x9C, len(symbols)), (0xA0, index_at),
                      (0xA4, len(keyed) - 1), (0xA8, chars_at), (0xB0, phrase_at), (0xB4, 0)):
        head[at:at + 4] = u32(value)
    head[0x94:0x96] = u16(CHAR_BASE)
    out = bytes(head) + sym + index + chars
    return out + b"\0" * (-len(out) % 4)


def main(argv):
    big = "--big-endian" in argv
    args = [a for a in argv[1:] if a != "--big-endian"]
    if len(args) == 4 and args[0] == "pinyin":
        entries, symbols, longest, bits = pinyin_entries(args[1], args[2])
    elif len(args) == 3 and args[0] == "stroke":
        entries, symbols, longest, bits = stroke_entries(args[1])
    else:
        fail("usage: ciit_gen.py pinyin READINGS DICTIONARY_LIKE OUT | stroke TABLE OUT [--big-endian]")
    data = table(entries, symbols, longest, bits, big)
    with open(args[-1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
