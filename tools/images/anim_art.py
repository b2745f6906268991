#!/usr/bin/env python3
"""Draws the animations' picture frames and the note pictures into data/images as plain PBM.

    anim_art.py [IMAGES_DIR]

The main menu's frames reveal the entry's icon from the bottom up in four steps; the icon
itself (06NN.pbm) is each sequence's last picture and is not rewritten. The other sets are
small shapes that grow, turn or blink. Run it again after changing a shape; the build reads
only the PBM files.
"""
import math
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def read_pbm(path):
    toks = []
    for line in open(path):
        toks += line.split('#')[0].split()
    w, h = int(toks[1]), int(toks[2])
    bits = ''.join(toks[3:])
    return w, h, [[int(bits[y * w + x]) for x in range(w)] for y in range(h)]


def write_pbm(out, ident, comment, rows):
    h, w = len(rows), len(rows[0])
    with open(os.path.join(out, '%04d.pbm' % ident), 'w') as f:
        f.write('P1\n# %s\n%d %d\n' % (comment, w, h))
        for r in rows:
            f.write(' '.join(str(v) for v in r) + '\n')


def canvas(w, h):
    return [[0] * w for _ in range(h)]


def shape(kind, size, scale):
    """A shape of the given kind filling scale (0..1] of a size x size box, centred."""
    rows = canvas(size, size)
    c = (size - 1) / 2
    r = max(1.0, scale * size / 2)
    for y in range(size):
        for x in range(size):
            dx, dy = x - c, y - c
            if kind == 'disc':
                on = dx * dx + dy * dy <= r * r
            elif kind == 'ring':
                d = math.hypot(dx, dy)
                on = r - 1.6 <= d <= r
            elif kind == 'square':
                on = max(abs(dx), abs(dy)) <= r
            elif kind == 'frame':
                m = max(abs(dx), abs(dy))
                on = r - 1.2 <= m <= r
            elif kind == 'diamond':
                on = abs(dx) + abs(dy) <= r
            elif kind == 'cross':
                on = (abs(dx) <= r / 3 or abs(dy) <= r / 3) and max(abs(dx), abs(dy)) <= r
            elif kind == 'tick':
                on = abs(dy - (abs(dx + r / 3) - r / 2)) <= 1.0 and abs(dx) <= r
            else:  # 'star': a plus and an x
                on = (abs(dx) <= 0.6 or abs(dy) <= 0.6 or abs(abs(dx) - abs(dy)) <= 0.6) and max(abs(dx), abs(dy)) <= r
            rows[y][x] = 1 if on else 0
    return rows


def spinner(size, step, steps):
    """A bar turning around the centre."""
    rows = canvas(size, size)
    c = (size - 1) / 2
    a = math.pi * step / steps
    for t in range(-size, size + 1):
        d = t / 2
        x, y = round(c + d * math.cos(a)), round(c + d * math.sin(a))
        if 0 <= x < size and 0 <= y < size and abs(d) <= size / 2:
            rows[y][x] = 1
    return rows


def hourglass(phase):
    """The wait note's hourglass, its sand falling in four phases."""
    w, h = 11, 15
    rows = canvas(w, h)
    for x in range(w):
        rows[0][x] = rows[h - 1][x] = 1
    for y in range(1, h - 1):
        half = (h - 1) / 2
        inset = round(abs(y - half) * 0 + (half - abs(y - half)) * (w - 3) / (2 * half))
        rows[y][inset] = rows[y][w - 1 - inset] = 1
        top = y < half
        level = phase / 3
        if top and y >= 1 + round(level * (half - 1)) and inset + 1 < w - 1 - inset:
            for x in range(inset + 1, w - 1 - inset):
                rows[y][x] = 1
        if not top and y >= h - 1 - round(level * (half - 1)) and y > half:
            for x in range(inset + 1, w - 1 - inset):
                rows[y][x] = 1
    rows[round((h - 1) / 2)][w // 2] = 1
    return rows


def bell(swing):
    """A bell swung to the left, centre or right."""
    w, h = 15, 14
    rows = canvas(w, h)
    for y in range(1, 11):
        half = 2 + (y * 4) // 10
        cx = 7 + round(swing * (10 - y) / 5)
        for x in (cx - half, cx + half):
            if 0 <= x < w:
                rows[y][x] = 1
    cx = 7 + round(swing * 2)
    if 0 <= cx < w:
        rows[0][cx] = 1
    for x in range(1, 14):
        rows[11][x] = 1
    for x in (6, 7, 8):
        rows[12][x + swing] = 1
    return rows


def note_pictures(out):
    # 165: the information note's sign, an "i" in a circle.
    rows = shape('ring', 17, 1.0)
    for y in (4, 5):
        for x in (7, 8, 9):
            rows[y][x] = 1
    for y in range(7, 13):
        for x in (7, 8, 9):
            rows[y][x] = 1
    write_pbm(out, 165, 'Note picture: information', rows)
    write_pbm(out, 118, 'Note picture: wait (an hourglass)', hourglass(0))
    # 76: the incoming call's handset.
    rows = canvas(16, 12)
    for x in range(2, 14):
        rows[1][x] = rows[2][x] = 1
    for y in range(3, 7):
        for x in (1, 2, 3, 12, 13, 14):
            rows[y][x] = 1
    for y in range(7, 11):
        for x in range(4 - (y - 7), 12 + (y - 7)):
            if 0 <= x < 16:
                rows[y][x] = 1
    write_pbm(out, 76, 'Note picture: incoming call', rows)


GENERIC = ['disc', 'square', 'diamond', 'ring', 'frame', 'cross', 'tick', 'star',
           'disc', 'square', 'diamond', 'ring', 'star']


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, 'data/images')
    note_pictures(out)
    # Sets 0-12: a shape growing in three steps (700 + 4 set + frame).
    for k, kind in enumerate(GENERIC):
        for j in range(3):
            write_pbm(out, 700 + 4 * k + j, 'Animation set %d, frame %d: %s' % (k, j, kind),
                      shape(kind, 16, (j + 1) / 3))
    # Set 13: the wait note's hourglass (760-763); set 14: the alarm's bell (764-766).
    for j in range(4):
        write_pbm(out, 760 + j, 'Animation set 13, frame %d: hourglass' % j, hourglass(j))
    for j, s in enumerate((-1, 0, 1)):
        write_pbm(out, 764 + j, 'Animation set 14, frame %d: bell' % j, bell(s))
    # Sets 15 and 16: a turning bar (767-769) and a blinking frame (770-772).
    for j in range(3):
        write_pbm(out, 767 + j, 'Animation set 15, frame %d: turning bar' % j, spinner(16, j, 3))
        write_pbm(out, 770 + j, 'Animation set 16, frame %d: frame' % j, shape('frame', 16, (j + 1) / 3))
    # Sets 17-26: the main menu's entries (800 + 10 entry + frame), the icon revealed from the
    # bottom up; set 27 reveals the last entry's icon from the left.
    for e in range(11):
        icon = 600 + min(e, 9)
        w, h, rows = read_pbm(os.path.join(out, '%04d.pbm' % icon))
        for j in range(4):
            f = canvas(w, h)
            for y in range(h):
                for x in range(w):
                    shown = (y >= h - (h * (j + 1)) // 5) if e < 10 else (x < (w * (j + 1)) // 5)
                    f[y][x] = rows[y][x] if shown else 0
            write_pbm(out, 800 + 10 * e + j, 'Animation set %d, frame %d: icon %d revealed' % (17 + e, j, icon), f)
    # Sets 28-30: shapes shrinking to their smallest (910 + 3 set + frame).
    for k, kind in enumerate(('disc', 'diamond', 'square')):
        for j in range(3):
            write_pbm(out, 910 + 3 * k + j, 'Animation set %d, frame %d: %s' % (28 + k, j, kind),
                      shape(kind, 12, (3 - j) / 3))


if __name__ == '__main__':
    main()
