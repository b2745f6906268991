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


def dump_pixels(d):
    h = struct.unpack(">25I", d[:100])
    size, order, bpp, stride, ncolors = h[0], h[7], h[11], h[12], h[19]
    base = size + ncolors * 12

    def at(x, y):
        i = base + y * stride + x * bpp // 8
        v = int.from_bytes(d[i:i + bpp // 8], "little" if order == 0 else "big")
        return ((v >> 16) & 255) + ((v >> 8) & 255) + (v & 255)
    return at


def lcd(d, menu):
    at = dump_pixels(d)
    v = [[sum(at(X0 + SCALE * x + i, Y0 + menu + SCALE * y + j) for i in range(SCALE) for j in range(SCALE))
          for x in range(W)] for y in range(H)]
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
