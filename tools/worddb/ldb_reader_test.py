#!/usr/bin/env python3
"""Reads the English word database out of the built language package, on its own from the
package's and the database's documented layouts, and checks that it answers the same words,
in the documented order, for a table of key sequences (and every other) as the word list does
through the key lists of the English texts.

usage: ldb_reader_test.py PACKAGE TEXTS WORDLIST
"""
import struct
import sys

SEQUENCES = ["2", "26", "227", "4663", "43556", "7664", "843", "9673", "22737", "3333333",
             "99999999", "2222222222", "66", "786", "5683", "27753", "9999"]


def ends_word(c):
    o = ord(c)
    return o >= 8192 or o <= 64 or o in (92, 95) or 160 <= o <= 191 or 3584 <= o <= 3675


def ldb_record(package):
    """The data of the record of kind 'LDB\\0' in the chunk tagged 'LDB\\0'."""
    ldb = int.from_bytes(b"LDB\0", "big")
    at = 44
    while at + 20 <= len(package):
        _, length, tag = struct.unpack_from("<III", package, at)
        if tag == 0 or length < 20:
            break
        if tag == ldb:
            r = at + 20
            while r + 8 <= at + length:
                kind, rlen = struct.unpack_from("<II", package, r)
                if kind == 0:
                    break
                if kind == ldb:
                    return package[r + 8:r + rlen]
                r += (rlen + 3) & ~3
        at += length
    raise SystemExit("no LDB record in the package")


class Database:
    def __init__(self, db):
        assert db[:4] == b"Z7WD", db[:4]
        self.db = db
        _, self.per_block, self.groups, self.blocks, self.index_at, self.groups_at = struct.unpack_from("<HHIIII", db, 4)
        at = 24
        self.tables = []
        for _ in range(10):
            n = db[at]
            self.tables.append([chr(c) for c in struct.unpack_from("<%dH" % n, db, at + 1)])
            at += 1 + 2 * n

    def all_groups(self):
        """Every (sequence, words) in order, read front to back."""
        db, pos, seq = self.db, self.groups_at, ""
        for _ in range(self.groups):
            shared, more, count = db[pos], db[pos + 1], db[pos + 2]
            pos += 3
            digits = "".join("%d" % ((db[pos + k // 2] >> (0 if k % 2 else 4)) & 15) for k in range(more))
            pos += (more + 1) // 2
            seq = seq[:shared] + digits
            bits = "".join(format(b, "08b") for b in db[pos:pos + 8 * 32 * count])
            i, words = 0, []
            for _ in range(count):
                w = ""
                for key in seq:
                    if bits[i:i + 2] == "00":
                        x, i = 2, i + 2
                    elif bits[i:i + 2] == "01":
                        x, i = 0, i + 2
                    elif bits[i:i + 2] == "10":
                        x, i = 1, i + 2
                    elif bits[i:i + 3] == "110":
                        x, i = 3, i + 3
                    else:
                        x, i = int(bits[i + 3:i + 8], 2), i + 8
                    w += self.tables[int(key)][x]
                words.append(w)
            pos += (i + 7) // 8
            yield seq, words


def reference(texts_path, words_path):
    lists = {}
    for line in open(texts_path, encoding="utf-8"):
        head, _, text = line.rstrip("\n").partition(" ")
        if head.isdigit() and 1608 <= int(head) <= 1627:
            lists[int(head)] = text
    key_of, capital = {}, {}
    for k in range(10):
        for c in lists[1609 + 2 * k]:
            if not ends_word(c) and c not in key_of:
                key_of[c], capital[c] = k, False
        for c in lists[1608 + 2 * k]:
            if not ends_word(c) and c not in key_of:
                key_of[c], capital[c] = k, True
    lower, caps, seen = {}, {}, set()
    for line in open(words_path, encoding="utf-8"):
        w = line.rstrip("\n")
        if not w or len(w) > 32 or w in seen or any(c not in key_of for c in w):
            continue
        seen.add(w)
        seq = "".join(str(key_of[c]) for c in w)
        (caps if any(capital[c] for c in w) else lower).setdefault(seq, []).append(w)
    return {seq: lower.get(seq, []) + caps.get(seq, []) for seq in set(lower) | set(caps)}


def main():
    package_path, texts_path, words_path = sys.argv[1:4]
    data = ldb_record(open(package_path, "rb").read())
    language, length = struct.unpack_from("<II", data, 0)
    assert language == 1, language
    db = Database(data[8:8 + length])
    found = dict(db.all_groups())
    expected = reference(texts_path, words_path)
    failures = 0
    for seq in SEQUENCES:
        if found.get(seq, []) != expected.get(seq, []):
            print("sequence %s: the package has %r, the word list %r" % (seq, found.get(seq, []), expected.get(seq, [])))
            failures += 1
    # And every other sequence, both ways.
    differing = [seq for seq in set(found) | set(expected) if found.get(seq, []) != expected.get(seq, [])]
    if differing:
        print("%d sequences differ, for example %s" % (len(differing), sorted(differing)[:5]))
        failures += 1
    print("%d key sequences, %d words in the package" % (len(found), sum(len(w) for w in found.values())))
    if sum(len(w) for w in found.values()) < 50000:
        print("too few words")
        failures += 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
