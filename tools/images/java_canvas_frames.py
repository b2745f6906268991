#!/usr/bin/env python3
"""The golden frames of the Canvas MIDlet of tests/midlets/canvas (tests/emulator/java_run_test.cpp),
computed from the Java drawing rules and the BDF fonts, independently of the C++ natives:

- the Java fonts: "small" "plain" is the misc-fixed face fonts.txt names; a text's box starts at its top y,
  its baseline one row below the font's ascent (the Java ascent is the font's plus one), each
  character one glyph cell wide, drawn black on the white canvas;
- the key line the MIDlet draws: key code, game action and key name from the handset's key table;
- the scene it draws first, from the Java drawing rules: lines by the phone's line walk with its
  dotted pattern read from the line's start, rectangles as four lines, the rounded rectangle as
  four quarter arcs and four lines, the arc routine's midpoint walk of the ellipse with its
  window and even-size moves, the sector fill's two lines per point, the triangle's scan lines at
  pixel centres, and text placed by its anchors. The canvas is 65 rows less the soft-key line
  (one line of the Java font "small" bold: BDF ascent + 1, descent - 1, leading 2), which is
  also its clip.

    java_canvas_frames.py BUILD_DIR OUT_DIR
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden_frames  # noqa: E402

# Key code, game action and name of the keys the test presses.
KEYS = {
    '5': (53, 8, '5'),
    'up': (-1, 1, 'UP'),
    'soft_left': (-6, 8, 'SOFT1'),
}


def key_frame(table, key):
    code, action, name = KEYS[key]
    frame = golden_frames.Frame()
    font = table[('small', 'plain')]
    line = '%d %d %s' % (code, action, name)
    top = 0
    font.draw(frame, line, 0, top + font.ascent + 1)
    return frame


CANVAS_H = 53  # set from the soft-key font in main()
DOTTED = [0x55, 0xAA] * 4


def line(frame, x0, y0, x1, y1, ink=1, pattern=None):
    """The phone's line walk: major-axis steps with a 2 x minor - major error, both ends drawn;
    a pattern bit (byte = column, bit = row, from the start, mirrored by direction) of 0 draws
    the other colour."""
    dx, dy = abs(x0 - x1), abs(y0 - y1)
    sx = (x1 > x0) - (x1 < x0)
    sy = (y1 > y0) - (y1 < y0)
    mirror_rows, mirror_cols = x1 < x0, y1 < y0  # directions 1 and 3, 2 and 3
    steep = dy > dx
    major, minor = (dy, dx) if steep else (dx, dy)

    def plot(x, y):
        v = ink
        if pattern is not None:
            c, r = abs(x - x0) % 8, abs(y - y0) % 8
            if mirror_rows:
                r = 7 - r
            if mirror_cols:
                c = 7 - c
            if not pattern[c] >> r & 1:
                v = 1 - ink
        if 0 <= y < CANVAS_H:
            frame.set(x, y, v)

    x, y, err = x0, y0, 2 * minor - major
    for _ in range(major):
        plot(x, y)
        while err >= 0:
            if steep:
                x += sx
            else:
                y += sy
            err -= 2 * major
        if steep:
            y += sy
        else:
            x += sx
        err += 2 * minor
    plot(x, y)


def outline(frame, x, y, x2, y2, pattern=None):
    """drawRect's four lines, round from the top-left corner."""
    line(frame, x, y, x2, y, pattern=pattern)
    line(frame, x2, y, x2, y2, pattern=pattern)
    line(frame, x2, y2, x, y2, pattern=pattern)
    line(frame, x, y2, x, y, pattern=pattern)


def quadrant_window(start, arc):
    """The window of a full arc or of one whole quadrant (what the scene draws), relative to the
    centre, y down: the quadrant's own points and its axis ends."""
    if arc >= 360:
        return lambda px, py: True
    assert arc == 90 and start % 90 == 0, 'the scene draws full arcs and quadrants only'
    sign_x, sign_y = {0: (1, -1), 90: (-1, -1), 180: (-1, 1), 270: (1, 1)}[start]
    return lambda px, py: px * sign_x >= 0 and py * sign_y >= 0


def ellipse_points(rx, ry):
    """The midpoint walk of the quarter x >= 0, y <= 0 (screen y down), region 1 then region 2."""
    a2, b2 = float(rx * rx), float(ry * ry)
    px, py = 0, ry
    ddx, ddy = 0.0, 2.0 * a2 * py
    d1 = b2 - a2 * ry + 0.25 * a2
    out = []
    while ddx < ddy:
        out.append((px, -py))
        px += 1
        ddx += 2.0 * b2
        if d1 < 0:
            d1 += ddx + b2
        else:
            py -= 1
            ddy -= 2.0 * a2
            d1 += ddx - ddy + b2
    d2 = b2 * (px + 0.5) ** 2 + a2 * (py - 1) ** 2 - a2 * b2
    while py >= 0:
        out.append((px, -py))
        py -= 1
        ddy -= 2.0 * a2
        if d2 > 0:
            d2 += a2 - ddy
        else:
            px += 1
            ddx += 2.0 * b2
            d2 += ddx - ddy + a2
    return out


def arc(frame, x, y, w, h, start, angle, fill):
    rx, ry = w // 2, h // 2
    cx, cy = x + rx, y + ry
    inside = quadrant_window(start, angle)
    for qx, qy in ellipse_points(rx, ry):
        for px, py in ((qx, qy), (-qx, qy), (qx, -qy), (-qx, -qy)):
            if not inside(px, py):
                continue
            if w % 2 == 0 and px > 0:
                px -= 1
            if h % 2 == 0 and py > 0:
                py -= 1
            if not fill:
                line(frame, cx + px, cy + py, cx + px, cy + py)
                continue
            line(frame, cx, cy, cx + px, cy + py)
            tx, ty = px, py
            if abs(py) <= abs(px):
                tx -= (px > 0) - (px < 0)
            else:
                ty -= (py > 0) - (py < 0)
            line(frame, cx, cy, cx + tx, cy + ty)


def round_rect(frame, x, y, w, h, aw, ah):
    """drawRoundRect with arcs of 5 or more: the shape on W = w + 1, H = h + 1."""
    W, H = w + 1, h + 1
    assert aw >= 5 and ah >= 5
    xr, yb = x + W - aw - 1, y + H - ah - 1
    for ax, ay, start in ((x, y, 90), (xr, y, 0), (x, yb, 180), (xr, yb, 270)):
        arc(frame, ax, ay, aw, ah, start, 90, False)
    a, b = aw // 2, ah // 2
    line(frame, x + a - 1, y, x + W - a, y)
    line(frame, x + W - 2, y + b - 1, x + W - 2, y + H - b - 1)
    line(frame, x + a - 1, y + H - 2, x + W - a - 1, y + H - 2)
    line(frame, x, y + b, x, y + H - b - 1)


def fill_triangle(frame, pts):
    """Scan lines at pixel centres; each pair of edges gives round(left)..round(right)."""
    top = max(0, min(p[1] for p in pts))
    bottom = min(CANVAS_H - 1, max(p[1] for p in pts) - 1)
    edges = [(pts[i], pts[(i + 1) % 3]) for i in range(3)]
    for row in range(top, bottom + 1):
        yc = row + 0.5
        xs = []
        for (x0, y0), (x1, y1) in edges:
            if y0 == y1 or not min(y0, y1) <= yc < max(y0, y1):
                continue
            xs.append(x0 + (yc - y0) * (x1 - x0) / (y1 - y0))
        xs.sort()
        for left, right in zip(xs[0::2], xs[1::2]):
            line(frame, math.floor(left + 0.5), row, math.floor(right + 0.5), row)


def java_text(frame, font, text, x, y, anchor):
    """Black text by its anchor: the box is the font's cell height + 1, its baseline one row below
    the font's ascent; the glyphs' ink is set."""
    w, box_h = font.width(text), font.height() + 1
    if anchor & 1:
        x -= w // 2
    elif anchor & 8:
        x -= w
    top = y if anchor & 16 else y - (font.height() + 2) if anchor & 32 else y - (font.ascent + 1)
    pen = x
    for ch in text:
        for col, row in font.cell_pixels(ch):
            py = top + 1 + row
            if top <= py < top + box_h and py < CANVAS_H:
                frame.set(pen + col, py, 1)
        pen += font.cell


TOP, LEFT, RIGHT, BOTTOM, HCENTER = 16, 4, 8, 32, 1


def scene_frame(table):
    """What CanvasScene.paint draws before any key."""
    f = golden_frames.Frame()
    line(f, 0, 0, 95, 0)
    line(f, 0, 0, 20, 20)
    outline(f, 2, 24, 22, 36)
    outline(f, 26, 24, 46, 36, DOTTED)
    round_rect(f, 50, 24, 20, 12, 8, 8)
    arc(f, 74, 24, 21, 13, 0, 360, False)
    arc(f, 74, 40, 10, 10, 0, 90, True)
    fill_triangle(f, [(50, 40), (60, 40), (55, 50)])
    java_text(f, table[('small', 'plain')], 'Small', 24, 2, TOP | LEFT)
    java_text(f, table[('medium', 'boldbold')], 'Mid', 95, 2, TOP | RIGHT)
    java_text(f, table[('large', 'bold')], 'Big', 24, CANVAS_H - 1, BOTTOM | HCENTER)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = golden_frames.fonts(build)
    global CANVAS_H
    softkey = table[('small', 'bold')]
    CANVAS_H = 65 - ((softkey.ascent + 1) + (softkey.descent - 1) + 2)
    for key in KEYS:
        key_frame(table, key).write(os.path.join(out, 'java_canvas_key_%s.pbm' % key))
    scene_frame(table).write(os.path.join(out, 'java_canvas_scene.pbm'))


if __name__ == '__main__':
    main()
