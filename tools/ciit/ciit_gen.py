#!/usr/bin/env python3
"""Writes the Chinese input methods' dictionary tables ("CIIT" chunks of the language package).

    ciit_gen.py pinyin UNIHAN_READINGS UNIHAN_DICTIONARY_LIKE OUT [--big-endian]
    ciit_gen.py stroke STROKE_TABLE OUT [--big-endian]

The pinyin table holds the characters of U+4E00..U+9FFF that Unihan gives a frequency class
(kFrequency) under every toneless reading of kMandarin, 'v' standing for u-umlaut, and under
the same reading spelled in Bopomofo with its tone mark last; within a syllable the more
frequent come first. Letter keys leave bit 31 clear, Bopomofo keys set it: every symbol row's
mask holds bit 31, so the two spellings never match each other. The stroke table comes from a hand-written list of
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
BOPOMOFO_LONGEST = 4  # initial, medial, final, tone
BOPOMOFO_BITS = 6
BOPOMOFO_FLAG = 0x80000000
# The tone marks of the '*' key: first tone (a space), rising, dipping, falling, neutral.
TONES = [0x20, 0x2CA, 0x2C7, 0x2CB, 0x2D9]
BOPOMOFO = list(range(0x3105, 0x312A)) + TONES
INITIALS = dict(zip("b p m f d t n l g k h j q x zh ch sh r z c s".split(), range(0x3105, 0x311A)))
FINALS = {
    "a": "\u311a", "o": "\u311b", "e": "\u311c", "ai": "\u311e", "ei": "\u311f", "ao": "\u3120",
    "ou": "\u3121", "an": "\u3122", "en": "\u3123", "ang": "\u3124", "eng": "\u3125", "er": "\u3126",
    "i": "\u3127", "ia": "\u3127\u311a", "ie": "\u3127\u311d", "iao": "\u3127\u3120", "iu": "\u3127\u3121",
    "ian": "\u3127\u3122", "in": "\u3127\u3123", "iang": "\u3127\u3124", "ing": "\u3127\u3125",
    "iong": "\u3129\u3125", "u": "\u3128", "ua": "\u3128\u311a", "uo": "\u3128\u311b",
    "uai": "\u3128\u311e", "ui": "\u3128\u311f", "uan": "\u3128\u3122", "un": "\u3128\u3123",
    "uang": "\u3128\u3124", "ong": "\u3128\u3125", "v": "\u3129", "ve": "\u3129\u311d",
    "van": "\u3129\u3122", "vn": "\u3129\u3123",
}
# Syllables spelled with y and w, as their finals.
SPELLED = {"yi": "i", "ya": "ia", "ye": "ie", "yao": "iao", "you": "iu", "yan": "ian", "yin": "in",
           "yang": "iang", "ying": "ing", "yong": "iong", "yu": "v", "yue": "ve", "yuan": "van",
           "yun": "vn", "wu": "u", "wa": "ua", "wo": "uo", "wai": "uai", "wei": "ui", "wan": "uan",
           "wen": "un", "wang": "uang", "weng": "ueng", "yo": "io"}
FINALS["ueng"] = "\u3128\u3125"
FINALS["io"] = "\u3127\u311b"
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


def tone_of(reading):
    marks = {"\u0304": 1, "\u0301": 2, "\u030c": 3, "\u0300": 4}
    for c in unicodedata.normalize("NFD", reading):
        if c in marks:
            return marks[c]
    return 5


def zhuyin(syllable):
    """The Bopomofo spelling of a toneless syllable, or None."""
    if syllable in SPELLED:
        return FINALS[SPELLED[syllable]]
    for initial in ("zh", "ch", "sh") + tuple(INITIALS):
        if syllable.startswith(initial) and initial in INITIALS:
            final = syllable[len(initial):]
            head = chr(INITIALS[initial])
            if final == "i" and initial in ("zh", "ch", "sh", "r", "z", "c", "s"):
                return head
            if initial in ("j", "q", "x") and final.startswith("u"):
                final = "v" + final[1:]
            return head + FINALS[final] if final in FINALS else None
    return FINALS.get(syllable)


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
    syllables, spelled = {}, {}
    for cp, freq in frequency.items():
        if not CHAR_BASE <= cp <= CHAR_LAST or cp not in mandarin:
            continue
        for reading in mandarin[cp].split():
            s = toneless(reading)
            if s is None:
                continue
            for table, key in ((syllables, s), (spelled, (zhuyin(s) or "") + chr(TONES[tone_of(reading) - 1]))):
                if len(key) < 2 and table is spelled:
                    continue
                chars = table.setdefault(key, [])
                if cp not in [c for _, c in chars]:
                    chars.append((int(freq), cp))
    entries = []
    for s, chars in syllables.items():
        chars.sort()
        entries.append((key_of([ord(c) - ord("a") + 1 for c in s], PINYIN_LONGEST, PINYIN_BITS),
                        [cp for _, cp in chars]))
    for z, chars in spelled.items():
        chars.sort()
        codes = [BOPOMOFO.index(ord(c)) + 1 for c in z]
        entries.append((BOPOMOFO_FLAG | key_of(codes, BOPOMOFO_LONGEST, BOPOMOFO_BITS), [cp for _, cp in chars]))
    return entries, pinyin_rows


def pinyin_rows(pos):
    """The symbol rows of a position: the letters, then Bopomofo (value 0 past its longest)."""
    rows = []
    shift = PINYIN_BITS * (PINYIN_LONGEST - 1 - pos)
    for code in range(1, 27):
        rows.append((code << shift, (((1 << PINYIN_BITS) - 1) << shift) | BOPOMOFO_FLAG, ord("a") + code - 1))
    shift = BOPOMOFO_BITS * (BOPOMOFO_LONGEST - 1 - pos)
    for code, symbol in enumerate(BOPOMOFO, 1):
        if pos < BOPOMOFO_LONGEST:
            rows.append((BOPOMOFO_FLAG | code << shift, (((1 << BOPOMOFO_BITS) - 1) << shift) | BOPOMOFO_FLAG, symbol))
        else:
            rows.append((0, 0, symbol))
    return rows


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

    def rows(pos):
        shift = STROKE_BITS * (STROKE_LONGEST - 1 - pos)
        return [(code << shift, ((1 << STROKE_BITS) - 1) << shift, s) for code, s in enumerate(STROKES, 1)]
    return [(key_of(list(k), STROKE_LONGEST, STROKE_BITS), v) for k, v in groups.items()], rows


def key_of(codes, longest, bits):
    key = 0
    for i, c in enumerate(codes):
        key |= c << (bits * (longest - 1 - i))
    return key


def table(entries, rows, longest, big_endian):
    order = ">" if big_endian else "<"
    u16 = lambda v: struct.pack(order + "H", v)
    u32 = lambda v: struct.pack(order + "I", v)
    sym = b""
    per_position = len(rows(0))
    for pos in range(longest):
        for value, mask, s in rows(pos):
            sym += u32(value) + u32(mask) + u16(s) + u16(0)
    index, chars = b"", b""
    count = 0
    keyed = sorted(entries)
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
    for at, value in ((0x90, longest), (0x98, sym_at), (0x9C, per_position), (0xA0, index_at),
                      (0xA4, len(keyed) - 1), (0xA8, chars_at), (0xB0, phrase_at), (0xB4, 0)):
        head[at:at + 4] = u32(value)
    head[0x94:0x96] = u16(CHAR_BASE)
    out = bytes(head) + sym + index + chars
    return out + b"\0" * (-len(out) % 4)


def main(argv):
    big = "--big-endian" in argv
    args = [a for a in argv[1:] if a != "--big-endian"]
    if len(args) == 4 and args[0] == "pinyin":
        entries, rows = pinyin_entries(args[1], args[2])
        longest = PINYIN_LONGEST
    elif len(args) == 3 and args[0] == "stroke":
        entries, rows = stroke_entries(args[1])
        longest = STROKE_LONGEST
    else:
        fail("usage: ciit_gen.py pinyin READINGS DICTIONARY_LIKE OUT | stroke TABLE OUT [--big-endian]")
    data = table(entries, rows, longest, big)
    with open(args[-1], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main(sys.argv)
