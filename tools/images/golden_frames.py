#!/usr/bin/env python3
"""The golden frames of mmi/framework/paint/painter_golden_test.cpp, computed from the handset's
drawing rules, independently of the C++ painters and layout: from the PBM art of data/images,
the analog clock's images as clock_images.cpp holds them, and the BDF fonts the language
package is made from (as the package generator lays them into glyph cells).

    golden_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
W, H = 96, 65


class Frame:
    def __init__(self, w=W, h=H):
        self.w, self.h = w, h
        self.p = [[0] * w for _ in range(h)]

    def get(self, x, y):
        return self.p[y][x] if 0 <= x < self.w and 0 <= y < self.h else 0

    def set(self, x, y, v=1):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = v

    def write(self, path):
        with open(path, 'w') as f:
            f.write('P1\n%d %d\n' % (self.w, self.h))
            for row in self.p:
                f.write(' '.join(str(v) for v in row) + '\n')


def read_pbm(path):
    toks = []
    for line in open(path):
        toks += line.split('#')[0].split()
    assert toks[0] == 'P1', path
    w, h = int(toks[1]), int(toks[2])
    bits = ''.join(toks[3:])
    img = Frame(w, h)
    for i in range(w * h):
        img.p[i // w][i % w] = int(bits[i])
    return img


def clock_images():
    """The face and hand images of clock_images.cpp, by id, from their page-format bytes."""
    src = open(os.path.join(ROOT, 'mmi/framework/paint/clock_images.cpp')).read()
    arrays = {m.group(1): [int(b, 16) for b in re.findall(r'0x([0-9A-Fa-f]{2})', m.group(2))]
              for m in re.finditer(r'constexpr std::uint8_t (\w+)\[\] = \{(.*?)\};', src, re.S)}
    images = {}
    for m in re.finditer(r'\{(\d+), \{(\w+), nullptr, (\d+), (\d+)\}\}', src):
        ident, name, w, h = int(m.group(1)), m.group(2), int(m.group(3)), int(m.group(4))
        data = arrays[name]
        img = Frame(w, h)
        for y in range(h):
            for x in range(w):
                img.p[y][x] = (data[(y // 8) * w + x] >> (y % 8)) & 1
        images[ident] = img
    return images


class Font:
    """A BDF font laid into glyph cells: cell width from the bounding box, cell height ascent +
    descent, each glyph at its BBX offsets, with embolden each ink column also set one to the
    right (within the cell)."""

    def __init__(self, path, embolden):
        self.embolden = embolden
        self.glyphs = {}
        code, bbx, rows, in_bitmap = None, None, [], False
        for line in open(path):
            f = line.split()
            if not f:
                continue
            if in_bitmap:
                if f[0] == 'ENDCHAR':
                    in_bitmap = False
                    self.glyphs[code] = (bbx, rows)
                else:
                    rows.append((int(f[0], 16), len(f[0]) * 4))
                continue
            if f[0] == 'FONTBOUNDINGBOX':
                self.cell = int(f[1])
            elif f[0] == 'FONT_ASCENT':
                self.ascent = int(f[1])
            elif f[0] == 'FONT_DESCENT':
                self.descent = int(f[1])
            elif f[0] == 'ENCODING':
                code = int(f[1])
            elif f[0] == 'BBX':
                bbx = tuple(int(v) for v in f[1:5])
            elif f[0] == 'BITMAP':
                in_bitmap, rows = True, []

    def height(self):
        return self.ascent + self.descent

    def cell_pixels(self, ch):
        """Set pixels of a character's cell as (column, row from the cell's top)."""
        (w, h, xoff, yoff), rows = self.glyphs[ord(ch)]
        top = self.ascent - (yoff + h)
        out = set()
        for r, (bits, nbits) in enumerate(rows):
            row = top + r
            if not 0 <= row < self.height():
                continue
            for c in range(w):
                if bits >> (nbits - 1 - c) & 1:
                    for k in range(2 if self.embolden else 1):
                        col = xoff + c + k
                        if 0 <= col < self.cell:
                            out.add((col, row))
        return out

    def draw(self, frame, text, pen, baseline):
        """Replace: each cell's rows take the glyph's bits."""
        for ch in text:
            ink = self.cell_pixels(ch)
            for col in range(self.cell):
                for row in range(self.height()):
                    frame.set(pen + col, baseline - self.ascent + row, 1 if (col, row) in ink else 0)
            pen += self.cell
        return pen

    def width(self, text):
        return self.cell * len(text)


def fonts(build):
    """The package's fonts by (name, style), as data/fonts/fonts.txt lists them."""
    table = {}
    for line in open(os.path.join(ROOT, 'data/fonts/fonts.txt')):
        f = line.split('#')[0].split()
        if len(f) >= 3:
            table[(f[0], f[1])] = Font(os.path.join(build, 'fonts', f[2] + '.bdf'), len(f) > 3 and f[3] == 'embolden')
    return table


def blit(frame, img, x, y, flip=False, mirror=False, op='copy'):
    for j in range(img.h):
        for i in range(img.w):
            v = img.p[img.h - 1 - j if flip else j][img.w - 1 - i if mirror else i]
            if op == 'copy':
                frame.set(x + i, y + j, v)
            elif v:
                frame.set(x + i, y + j, 1)


def level_bar(images):
    """Volume bar (kind 0) at 6 of 10: the full screen window with its margins left 3 and
    bottom 13, bottom-aligned, so the 32-row segments stand on row 51 from x 3, 10 apart."""
    f = Frame()
    for i in range(6):
        blit(f, images[295 + i], 3 + 10 * i, 65 - 13 - 32)
    return f


# The hands: quadrant 0 draws image e of its set as it is, quadrant 1 image 30 - e upside
# down, quadrant 2 image e - 30 upside down and mirrored, quadrant 3 image 60 - e mirrored.
QUADRANTS = [(1, 0, -1, 1), (1, 1, -1, -1), (0, 1, 2, -1), (0, 0, 2, 1)]


def hand(face, clock, first, entry):
    q = entry // 15
    k, flip, mirror = [(entry, False, False), (30 - entry, True, False), (entry - 30, True, True),
                       (60 - entry, False, True)][q]
    img = clock[first + k]
    starts_right, starts_below, dx, dy = QUADRANTS[q]
    x = face.w // 2 - (0 if starts_right else img.w) + dx
    y = (face.h // 2 if starts_below else face.h // 2 - img.h) + dy
    blit(face, img, x, y, flip=flip, mirror=mirror, op='or')


WEEKDAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']


def weekday(year, month, day):
    # 0 Monday .. 6 Sunday, by the handset's rule.
    y = year - 1 if month <= 2 else year
    m = month - 2 if month > 2 else month + 10
    w = (y % 100 + (26 * m - 2) // 10 + (y // 100) // 4 + day + (y % 100) // 4 - 2 * (y // 100)) % 7
    return 6 if w - 1 < 0 else w - 1


def analog_clock(clock, font_table, date, hour, minute):
    """The face centred at the screen's top, the hands, and the date band: the date at
    (4, 61) and the weekday at x 65 in the small font, the band from 60 - text height over
    text height + 5 rows inverted."""
    face = Frame(clock[373].w, clock[373].h)
    blit(face, clock[373], 0, 0)
    hand(face, clock, 375, minute)
    h = hour - 12 if hour > 11 else hour
    hand(face, clock, 391, h * 5 + minute // 12)
    f = Frame()
    blit(f, face, (96 - face.w) // 2, 0)
    small = font_table[('small', 'bold')]  # "small" "plain" is not in the package: its bold face
    year, month, day = date
    small.draw(f, '%02d.%02d.%02d' % (day, month, year % 100), 4, 61)
    small.draw(f, WEEKDAYS[weekday(year, month, day)], 65, 61)
    top = 60 - small.height()
    for y in range(top, min(65, top + small.height() + 5)):
        for x in range(96):
            f.set(x, y, 1 - f.get(x, y))
    return f


def digital_clock(font_table, date, hour, minute):
    """The time in "digi" "24" centred, its top 8 rows down; the date in "digi" "13" at
    (13, 43), tops of the text."""
    f = Frame()
    big, small = font_table[('digi', '24')], font_table[('digi', '13')]
    t = '%02d:%02d' % (hour, minute)
    big.draw(f, t, (96 - big.width(t)) // 2, 8 + big.ascent)
    year, month, day = date
    small.draw(f, '%02d.%02d.%04d' % (day, month, year), 13, 43 + small.ascent)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    images = {int(n[:4]): read_pbm(os.path.join(ROOT, 'data/images', n))
              for n in os.listdir(os.path.join(ROOT, 'data/images')) if re.fullmatch(r'\d{4}\.pbm', n)}
    clock = clock_images()
    table = fonts(build)
    level_bar(images).write(os.path.join(out, 'level_bar_6.pbm'))
    analog_clock(clock, table, (2026, 6, 5), 10, 8).write(os.path.join(out, 'analog_clock_1008.pbm'))
    analog_clock(clock, table, (2026, 12, 20), 3, 45).write(os.path.join(out, 'analog_clock_0345.pbm'))
    digital_clock(table, (2026, 6, 5), 10, 8).write(os.path.join(out, 'digital_clock_1008.pbm'))


if __name__ == '__main__':
    main()
