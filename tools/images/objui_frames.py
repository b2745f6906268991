#!/usr/bin/env python3
"""The golden frames of the object UI toolkit's text output (objui/text/outdev_test.cpp) and of
its window of labels (objui/panels/objui_window_test.cpp), computed from the line-breaking and
alignment rules of the text output device and the BDF fonts the language package is made from,
independently of the C++ layout.

    objui_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, Frame, fonts  # noqa: E402

GAP = 2          # the device's default gap between lines
BREAKS = ' -@&='  # where word wrap may break
ELLIPSIS = '...'


def code_page():
    """The characters the package's fonts hold: the printable ones of the handset's code page."""
    chars = set()
    for line in open(os.path.join(ROOT, 'data/codepage.txt')):
        f = line.split('#')[0].split()
        if len(f) >= 2:
            u = int(f[1], 16)
            if u >= 0x20 and not 0x7F <= u < 0xA0:
                chars.add(u)
    return chars


class Mono:
    """The "small" "plain" text of the handset. Its cells are all one width; characters the
    package's font lacks take its default glyph '?'."""

    def __init__(self, font):
        self.font = font
        self.cell = font.cell
        self.height = font.height()
        self.chars = code_page()

    def draw(self, frame, text, x, y_top):
        text = ''.join(ch if ord(ch) in self.font.glyphs and ord(ch) in self.chars else '?' for ch in text)
        self.font.draw(frame, text, x, y_top + self.font.ascent)

    def fits(self, width):
        return max(0, width) // self.cell


def layout(frame, mono, text, rect, wrap=True, max_lines=0, tail=False):
    """Left-to-right text, start alignment: the device's line loop for a font of one cell width
    and no spacing above or below its glyphs."""
    x, y, w, h = rect
    c, lh = mono.cell, mono.height
    n, p, line, ry, rh = len(text), 0, 1, y, h
    while True:
        if n - p > 1:
            while p < n and text[p] == ' ':
                p += 1
        rem = n - p
        count = min(rem, mono.fits(w))

        def breaks(end):
            nl = text.find('\n', p, end)
            if nl >= 0:
                return nl, nl + 1
            if not wrap or tail or end >= n or text[end] in ' \n':
                return end, end
            if end - p == 1 and text[end] in BREAKS:
                return end + 1, end + 1
            for k in range(end - 1, p, -1):
                if text[k] in BREAKS:
                    if text[k] == ' ':
                        while k > p and text[k - 1] == ' ':
                            k -= 1
                        if k == p:
                            return end, end
                    return k + 1, k + 1
            return end, end

        end, nxt = breaks(p + count)
        if max_lines and line != max_lines and rh - GAP < 2 * lh:
            max_lines = line
        shown, dx, ellipsis_x = text[p:end], 0, None
        if max_lines == line and nxt < n:
            ew = min(len(ELLIPSIS), mono.fits(w)) * c
            if tail:
                visible = min(rem, mono.fits(w - ew))
                shown = text[n - visible:]
                dx = w - visible * c
                ellipsis_x = x + dx - ew
                nxt = n
            else:
                end, nxt = breaks(p + min(count, mono.fits(w - ew)))
                shown = text[p:end]
                ellipsis_x = x + len(shown) * c
        if lh > rh:
            return
        mono.draw(frame, shown, x + dx, ry)
        if ellipsis_x is not None:
            mono.draw(frame, ELLIPSIS, ellipsis_x, ry)
        ry, rh, p = ry + lh, rh - lh, nxt
        if (max_lines and line >= max_lines) or p >= n:
            return
        ry, rh, line = ry + GAP, rh - GAP, line + 1


def text_cases(mono):
    f = Frame()
    layout(f, mono, 'Hello world', (0, 0, 40, 22))
    layout(f, mono, 'long-word', (48, 0, 30, 22))
    layout(f, mono, 'abcdefghij', (0, 24, 30, 22))
    layout(f, mono, 'ab\ncd', (48, 24, 48, 22))
    layout(f, mono, 'Hello world', (0, 46, 48, 10), max_lines=1)
    layout(f, mono, 'Hello world', (48, 46, 48, 10), max_lines=1, tail=True)
    return f


def tab_case(mono):
    """Start alignment splits at the tab: the left part from the rectangle's left, the right
    part ending at x = the rectangle's width."""
    f = Frame()
    mono.draw(f, 'ab', 0, 0)
    mono.draw(f, 'cd', 96 - 2 * mono.cell, 0)
    return f


# The right-to-left label: U+05D0 U+05D1 " 12 (ok)" in UI language 25. The first strong
# character is Hebrew, so the paragraph is right to left. Classes: the two letters R; the space
# after them lies between R and a digit: R; "12" N; " (" after a digit before Latin: R; "ok" L;
# ")" at the end, after L: R. The brackets of class R are mirrored, the R runs reversed, and
# the runs written from the last to the first: "(" "ok" ") " "12" " " U+05D1 U+05D0. Start
# alignment in a right-to-left paragraph puts the line against the right edge.
RTL_DISPLAY = '(ok) 12 \u05d1\u05d0'

LABEL_RECTS = [(0, 0, 96, 22), (0, 26, 96, 10), (0, 40, 96, 10)]


def labels(mono):
    """The window of labels: a wrapped paragraph, a line shortened with "...", and the
    right-to-left line, each in its own rectangle on a cleared screen."""
    f = Frame()
    layout(f, mono, 'The quick brown fox jumps', LABEL_RECTS[0])
    layout(f, mono, 'Shortened with an ellipsis', LABEL_RECTS[1], max_lines=1)
    x, y, w, h = LABEL_RECTS[2]
    mono.draw(f, RTL_DISPLAY, x + w - len(RTL_DISPLAY) * mono.cell, y)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    mono = Mono(fonts(build)[('small', 'plain')])
    text_cases(mono).write(os.path.join(out, 'objui_text_cases.pbm'))
    tab_case(mono).write(os.path.join(out, 'objui_text_tab.pbm'))
    labels(mono).write(os.path.join(out, 'objui_labels.pbm'))


if __name__ == '__main__':
    main()
