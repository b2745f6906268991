#!/usr/bin/env python3
"""Writes the 3D text effects' outline font as C++ tables from its readable grid source.

Each glyph's set cells are merged into rectangles (runs of a row, joined with identical runs of
the rows below); every rectangle is one triangle strip of four points: bottom-left,
bottom-right, top-left, top-right, counter-clockwise seen from the front. The composite table
comes from Unicode's canonical decompositions of U+00C0..U+017F.
"""
import sys
import unicodedata

COLUMNS, ROWS, UNIT, ABOVE = 6, 10, 12, 8
MARKS = {0x300: 0, 0x301: 1, 0x302: 2, 0x303: 3, 0x304: 4, 0x327: 5, 0x306: 6, 0x307: 7,
         0x308: 8, 0x328: 9, 0x30A: 10, 0x30B: 11, 0x30C: 12}
DOTLESS_I = {0xEC, 0xED, 0xEE, 0xEF, 0x129, 0x12B, 0x12D}
COMMA_BELOW = {0x122, 0x136, 0x137, 0x13B, 0x13C, 0x145, 0x146, 0x156, 0x157}


def parse(path):
    glyphs = []
    lines = open(path, encoding='utf-8').read().split('\n')
    i = 0
    while i < len(lines):
        words = lines[i].split()
        if words and words[0] in ('glyph', 'extra', 'mark'):
            rows = lines[i + 1:i + 1 + ROWS]
            if len(rows) != ROWS or any(len(r) != COLUMNS or set(r) - set('.#') for r in rows):
                sys.exit('%s:%d: a glyph needs %d rows of %d cells' % (path, i + 1, ROWS, COLUMNS))
            glyphs.append((words[0], int(words[1], 0), rows))
            i += ROWS
        i += 1
    return glyphs


def rectangles(rows):
    runs = []
    for r, row in enumerate(rows):
        c = 0
        while c < COLUMNS:
            if row[c] == '#':
                e = c
                while e < COLUMNS and row[e] == '#':
                    e += 1
                runs.append([c, e, r, r + 1])
                c = e
            else:
                c += 1
    merged = []
    for run in runs:
        for m in merged:
            if m[0] == run[0] and m[1] == run[1] and m[3] == run[2]:
                m[3] = run[3]
                break
        else:
            merged.append(run)
    return merged


def main():
    source, out = sys.argv[1], sys.argv[2]
    glyphs = parse(source)
    kinds = [g[0] for g in glyphs]
    if kinds.count('glyph') != 96 or kinds.count('extra') != 5 or kinds.count('mark') != 15:
        sys.exit('%s: want 96 glyphs, 5 extras and 15 marks' % source)
    glyphs.sort(key=lambda g: ('glyph', 'extra', 'mark').index(g[0]))
    points, point_index = [], {}
    lengths, strip_points, records = [], [], []

    def point(x, y):
        if (x, y) not in point_index:
            point_index[(x, y)] = len(points)
            points.append((x, y))
        return point_index[(x, y)]

    for kind, code, rows in glyphs:
        first_length, first_point = len(lengths), len(strip_points)
        rects = rectangles(rows)
        for c0, c1, r0, r1 in rects:
            x0, x1 = c0 * UNIT, c1 * UNIT
            top, bottom = (ABOVE - r0) * UNIT, (ABOVE - r1) * UNIT
            strip_points.extend([point(x0, bottom), point(x1, bottom), point(x0, top), point(x1, top)])
            lengths.append(4)
        records.append((code, len(rects), first_length, first_point))
    if len(points) > 65535:
        sys.exit('too many points')
    for x, y in points:
        if not -128 <= x <= 127 or not -128 <= y <= 127:
            sys.exit('point off the signed-byte grid')

    composites = []
    for ch in range(0xC0, 0x180):
        parts = unicodedata.decomposition(chr(ch)).split()
        if len(parts) != 2 or parts[0].startswith('<'):
            continue
        base, mark = int(parts[0], 16), int(parts[1], 16)
        if base >= 0x80 or mark not in MARKS:
            continue
        number = MARKS[mark]
        if ch in DOTLESS_I:
            base = 0x7F
        if ch == 0x135:
            base = 0x80
        if ch in COMMA_BELOW:
            number = 13
        if ch == 0x123:
            number = 14
        composites.append((ch, base, number))
    if len(composites) != 161:
        sys.exit('expected 161 composite characters, got %d' % len(composites))

    w = []
    w.append('// Written by tools/outline_font/outline_font.py from data/3d/outline_font.txt.')
    w.append('#include "gfx3d/effects/outline_font.h"')
    w.append('')
    w.append('namespace {')
    w.append('const std::array<OutlinePoint, %d> kOutlinePoints = {{' % len(points))
    w.extend('    {%d, %d},' % p for p in points)
    w.append('}};')
    w.append('const std::array<std::uint8_t, %d> kOutlineStripLengths = {{' % len(lengths))
    for i in range(0, len(lengths), 24):
        w.append('    ' + ', '.join(str(v) for v in lengths[i:i + 24]) + ',')
    w.append('}};')
    w.append('const std::array<std::uint16_t, %d> kOutlineStripPoints = {{' % len(strip_points))
    for i in range(0, len(strip_points), 16):
        w.append('    ' + ', '.join(str(v) for v in strip_points[i:i + 16]) + ',')
    w.append('}};')
    w.append('}  // namespace')
    w.append('')
    w.append('const OutlinePoint* outline_points(std::size_t* count) {')
    w.append('  *count = kOutlinePoints.size();')
    w.append('  return kOutlinePoints.data();')
    w.append('}')
    w.append('const std::array<OutlineGlyph, OUTLINE_GLYPHS> kOutlineGlyphs = {{')
    for code, strips, fl, fp in records:
        w.append('    {0x%02X, %d, kOutlineStripLengths.data() + %d, kOutlineStripPoints.data() + %d},' %
                 (code & 0xFF, strips, fl, fp))
    w.append('}};')
    w.append('const std::array<std::uint16_t, OUTLINE_EXTRAS> kOutlineExtraCharacters = {{')
    w.append('    ' + ', '.join('0x%04X' % code for kind, code, _ in glyphs if kind == 'extra') + ',')
    w.append('}};')
    w.append('const std::array<OutlineComposite, OUTLINE_COMPOSITES> kOutlineComposites = {{')
    w.extend('    {0x%04X, 0x%02X, %d},' % c for c in composites)
    w.append('}};')
    open(out, 'w', encoding='utf-8').write('\n'.join(w) + '\n')


if __name__ == '__main__':
    main()
