#!/usr/bin/python3
"""The handset's LCD as the window shows it, read back from an X window dump.

  xwd -id WIN -silent | lcd_frame.py MENU_HEIGHT [GOLDEN.pbm [OUT.pbm [X0,Y0,X1,Y1 ...]]]

The LCD's 96 x 65 pixels are drawn at twice their size from the skin's point (72, 198), below
the menu bar; a pixel is set when its square is darker than the middle of the darkest and the
brightest squares. Without a golden the frame is printed as plain PBM; with one, the exit
status says whether they match (the frame is written to OUT.pbm when given) and the
differing pixels are counted on standard output; boxes (inclusive corners) limit the
comparison to the pixels inside them.
"""
import struct
import sys

W, H, X0, Y0, SCALE = 96, 65, 72, 198, 2


def lcd(d, menu):
    h = struct.unpack(">25I", d[:100])
    size, order, bpp, stride, ncolors = h[0], h[7], h[11], h[12], h[19]
    base, step = size + ncolors * 12, bpp // 8
    if step < 3:
        sys.exit("an X dump of %d bits per pixel" % bpp)
    # The three colour bytes of a pixel, wherever the byte order puts them.
    colours = range(3) if order == 0 else range(step - 3, step)
    v = []
    for y in range(H):
        row = []
        for x in range(W):
            s = 0
            for j in range(SCALE):
                at = base + (Y0 + menu + SCALE * y + j) * stride + (X0 + SCALE * x) * step
                for i in range(SCALE):
                    p = at + i * step
                    s += sum(d[p + c] for c in colours)
            row.append(s)
        v.append(row)
    lo, hi = min(min(r) for r in v), max(max(r) for r in v)
    mid = (lo + hi) / 2
    return [[1 if hi > lo and p < mid else 0 for p in r] for r in v]


def read_pbm(path):
    toks = []
    for line in open(path):
        toks += line.split('#')[0].split()
    w, h = int(toks[1]), int(toks[2])
    bits = ''.join(toks[3:])
    return [[int(bits[y * w + x]) for x in range(w)] for y in range(h)]


def pbm(rows):
    return 'P1\n%d %d\n' % (W, H) + ''.join(' '.join(str(b) for b in r) + '\n' for r in rows)


def main():
    frame = lcd(sys.stdin.buffer.read(), int(sys.argv[1]))
    if len(sys.argv) < 3:
        sys.stdout.write(pbm(frame))
        return 0
    golden = read_pbm(sys.argv[2])
    boxes = [tuple(int(v) for v in b.split(',')) for b in sys.argv[4:]] or [(0, 0, W - 1, H - 1)]
    inside = {(x, y) for x0, y0, x1, y1 in boxes for y in range(y0, y1 + 1) for x in range(x0, x1 + 1)}
    diff = sum(frame[y][x] != golden[y][x] for x, y in inside)
    if len(sys.argv) > 3:
        open(sys.argv[3], 'w').write(pbm(frame))
    print(diff)
    return 0 if diff == 0 else 1


if __name__ == '__main__':
    sys.exit(main())
