#!/usr/bin/env python3
"""The PNG pictures of the image MIDlet (tests/midlets/images) and the golden frame of its scene
(tests/emulator/java_run_test.cpp), computed from the PNG files as Pillow decodes them and the
handset's one-bit rules, independently of the C++ natives:

- dither: the 4 x 4 matrix (-8 -2 1 7 / 3 5 -6 -4 / -1 -7 6 0 / 4 2 -3 -5) times 11 added to red,
  green and blue at (x mod 4, y mod 4), each clamped to 0..255; luminance (76 r + 150 g + 29 b) >> 8;
  white from 128; opaque when alpha is above 80 (a grey image's tRNS is ignored);
- drawing: anchors move the image left by width / 2 (HCENTER) or width (RIGHT), up by height / 2
  (VCENTER) or height (BOTTOM); only opaque pixels inside the clip change the screen;
- DirectGraphics ROTATE_90 turns the picture a quarter counter-clockwise.

    /usr/bin/python3 java_image_frames.py SUITE_DIR GOLDEN_DIR   (needs python3-pil)
"""
import io
import os
import sys

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', '..', 'java', 'gfx', 'png'))
import golden_frames  # noqa: E402
import png_fixtures  # noqa: E402

MATRIX = [[-8, -2, 1, 7], [3, 5, -6, -4], [-1, -7, 6, 0], [4, 2, -3, -5]]
HCENTER, VCENTER, LEFT, RIGHT, TOP, BOTTOM = 1, 2, 4, 8, 16, 32
CANVAS_H = 53  # 65 less the soft-key line


def pictures():
    """The PNG files of the suite, by name."""
    out = {}
    im = Image.new('L', (8, 8))
    im.putdata([min(255, x * 32 + y * 4) for y in range(8) for x in range(8)])
    out['grey'] = png_fixtures.pillow_png(im)
    im = Image.new('P', (9, 7))
    im.putpalette([0, 0, 0, 255, 255, 255, 30, 30, 30, 230, 230, 230])
    im.putdata([0 if (x in (0, 8) or y in (0, 6)) else 1 + (x + y) % 3 for y in range(7) for x in range(9)])
    out['pal'] = png_fixtures.pillow_png(im, transparency=0)
    im = Image.new('RGB', (10, 8))
    im.putdata([(x * 25, y * 32, 255 - x * 25) for y in range(8) for x in range(10)])
    out['rgb'] = png_fixtures.pillow_png(im)
    im = Image.new('RGBA', (8, 8))
    im.putdata([(0, 0, 0, (x + y) * 18) if (x + y) % 2 else (255, 255, 255, 255) for y in range(8) for x in range(8)])
    out['rgba'] = png_fixtures.pillow_png(im)
    px = [[((x * 23 + y * 41) % 256,) for x in range(11)] for y in range(9)]
    out['adam7'] = png_fixtures.write_png(px, 11, 9, 8, 0, interlace=1)
    im = Image.new('P', (10, 6))
    im.putpalette([0, 0, 0, 255, 255, 255, 0, 0, 0])
    im.putdata([2 if x + y < 3 else (1 if x > y + 3 else 0) for y in range(6) for x in range(10)])
    out['rot'] = png_fixtures.pillow_png(im, transparency=2)
    return out


def one_bit(png):
    """[row][column] of None (transparent), 1 (black) or 0 (white)."""
    im = Image.open(io.BytesIO(png))
    im.load()
    if im.mode in ('L', '1') and 'transparency' in im.info:
        del im.info['transparency']
    im = im.convert('RGBA')
    w, h = im.size
    grid = []
    for y in range(h):
        row = []
        for x in range(w):
            r, g, b, a = im.getpixel((x, y))
            off = MATRIX[y % 4][x % 4] * 11
            r, g, b = (max(0, min(255, c + off)) for c in (r, g, b))
            white = (76 * r + 150 * g + 29 * b) >> 8 >= 128
            row.append((0 if white else 1) if a > 80 else None)
        grid.append(row)
    return grid


def draw(frame, grid, x, y, anchor, clip=(0, 0, 96, CANVAS_H)):
    h, w = len(grid), len(grid[0])
    if anchor & HCENTER:
        x -= w // 2
    elif anchor & RIGHT:
        x -= w
    if anchor & VCENTER:
        y -= h // 2
    elif anchor & BOTTOM:
        y -= h
    cx, cy, cw, ch = clip
    for j in range(h):
        for i in range(w):
            u, v = x + i, y + j
            if grid[j][i] is None or not (cx <= u < cx + cw and cy <= v < cy + ch):
                continue
            frame.set(u, v, grid[j][i])


def turn_ccw(grid):
    h, w = len(grid), len(grid[0])
    return [[grid[col][w - 1 - row] for col in range(h)] for row in range(w)]


def scene(pngs):
    g = {name: one_bit(data) for name, data in pngs.items()}
    frame = golden_frames.Frame()
    for x in range(0, 96, 2):
        for y in range(CANVAS_H):
            frame.set(x, y)
    draw(frame, g['grey'], 2, 2, TOP | LEFT)
    draw(frame, g['pal'], 30, 10, HCENTER | VCENTER)
    draw(frame, g['rgb'], 60, 20, RIGHT | BOTTOM)
    draw(frame, g['rgba'], 70, 2, TOP | LEFT)
    draw(frame, g['adam7'], 82, 12, TOP | LEFT)
    draw(frame, g['rgb'], 2, 28, TOP | LEFT, clip=(4, 30, 6, 5))
    # The picture painted off screen: black, a white box from (2, 2) of 8 x 6, black 2 x 2 at (4, 4).
    off = [[1 if not (2 <= x < 10 and 2 <= y < 8) or (4 <= x < 6 and 4 <= y < 6) else 0 for x in range(12)]
           for y in range(10)]
    draw(frame, off, 20, 36, TOP | LEFT)
    draw(frame, turn_ccw(g['rot']), 40, 36, TOP | LEFT)
    return frame


def main():
    suite, golden = sys.argv[1], sys.argv[2]
    pngs = pictures()
    for name, data in pngs.items():
        with open(os.path.join(suite, name + '.png'), 'wb') as f:
            f.write(data)
    scene(pngs).write(os.path.join(golden, 'java_images_scene.pbm'))


if __name__ == '__main__':
    main()
