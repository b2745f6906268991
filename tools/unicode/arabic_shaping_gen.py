#!/usr/bin/env python3
"""Writes the Arabic shaping table (U+0621 to U+06D3) as C++ from Unicode's UnicodeData.txt.

Usage: arabic_shaping_gen.py UnicodeData.txt OUTPUT.cpp

Each row: the isolated, final, initial and medial presentation forms (0 where none exists)
and the joining class: 0 non-joining (only an isolated form), 1 right-joining (isolated and
final), 2 dual-joining (all four, and the tatweel), 3 transparent (the vowel marks). Letters
outside the handset's list have no row: shaping removes them.
"""
import sys

FIRST, LAST = 0x0621, 0x06D3
# The letters that have presentation forms on the handset.
RANGES = [(0x0621, 0x063A), (0x0641, 0x064A), (0x0671, 0x0671), (0x0677, 0x0677), (0x0679, 0x067B),
          (0x067E, 0x0680), (0x0683, 0x0684), (0x0686, 0x0688), (0x068C, 0x068E), (0x0691, 0x0691),
          (0x0698, 0x0698), (0x06A4, 0x06A4), (0x06A6, 0x06A6), (0x06A9, 0x06A9), (0x06AD, 0x06AD),
          (0x06AF, 0x06AF), (0x06B1, 0x06B1), (0x06B3, 0x06B3), (0x06BA, 0x06BB), (0x06BE, 0x06BE),
          (0x06C0, 0x06C1), (0x06C5, 0x06C9), (0x06CB, 0x06CC), (0x06D0, 0x06D0), (0x06D2, 0x06D3)]
TATWEEL = 0x0640
VOWELS = range(0x064B, 0x0653)
KINDS = ['isolated', 'final', 'initial', 'medial']

letters = {c for a, b in RANGES for c in range(a, b + 1)}
forms = {}
vowel_spacing = {}
for line in open(sys.argv[1], encoding='utf-8'):
    fields = line.split(';')
    code = int(fields[0], 16)
    decomposition = fields[5].split()
    if len(decomposition) < 2 or not (0xFB50 <= code <= 0xFEFC):
        continue
    tag = decomposition[0].strip('<>')
    parts = [int(x, 16) for x in decomposition[1:]]
    if tag in KINDS and len(parts) == 1 and parts[0] in letters:
        forms.setdefault(parts[0], {})[tag] = code
    elif tag == 'isolated' and len(parts) == 2 and parts[0] == 0x0020 and parts[1] in VOWELS:
        vowel_spacing[parts[1]] = code

rows = []
for c in range(FIRST, LAST + 1):
    if c == TATWEEL:
        rows.append((c, c, c, c, c, 2))
    elif c in VOWELS:
        rows.append((c, vowel_spacing.get(c, 0), 0, 0, 0, 3))
    elif c in letters:
        f = forms.get(c, {})
        iso, fin, ini, med = (f.get(k, 0) for k in KINDS)
        if not iso:
            sys.exit(f'U+{c:04X} has no isolated form in the data')
        joining = 2 if ini and med else 1 if fin else 0
        rows.append((c, iso, fin, ini, med, joining))

with open(sys.argv[2], 'w') as out:
    out.write('// Made by tools/unicode/arabic_shaping_gen.py from UnicodeData.txt; do not edit.\n')
    out.write('#include "mmi/framework/text/arabic_table.h"\n\n')
    out.write('const std::array<ArabicShapeRow, ARABIC_TABLE_ROWS> ArabicShapeTable = {{\n')
    for c, iso, fin, ini, med, joining in rows:
        out.write(f'    {{0x{c:04X}, 0x{iso:04X}, 0x{fin:04X}, 0x{ini:04X}, 0x{med:04X}, {joining}}},\n')
    out.write('}};\n')
    out.write(f'static_assert({len(rows)} == ARABIC_TABLE_ROWS, "the table\'s row count");\n')
print(len(rows))
