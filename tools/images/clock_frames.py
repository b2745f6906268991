#!/usr/bin/env python3
"""The golden frames of tests/emulator/clock_screens_test.cpp, composed from the handset's
rules independently of the C++ status line and painters: the first screen's golden (the idle
screen without a clock) with the status clock text of the idle layout, and the BDF fonts the
language package is made from (golden_frames.py's glyph cells).

    clock_frames.py BUILD_DIR OUT_DIR

The idle status line is the narrow status window, area 28 (0, 0, 96 x 9), in font 15 of the
layout font table, "tiny" "bold". The clock (kind 23) is a right-aligned text: the room from the
right edge is its width plus 3, and the text stands 3 pixels inside that room, so its last
cell ends on the window's right edge; its baseline is the window's top plus the font's ascent.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, fonts, read_pbm  # noqa: E402

STATUS_LEFT, STATUS_WIDTH, STATUS_TOP = 0, 96, 0
PAD = 3


def idle_with_clock(font_table, text):
    frame = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
    tiny = font_table[('tiny', 'bold')]
    right = STATUS_LEFT + STATUS_WIDTH - (tiny.width(text) + PAD)
    tiny.draw(frame, text, right + PAD, STATUS_TOP + tiny.ascent)
    return frame


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    idle_with_clock(table, '10:08').write(os.path.join(out, 'idle_clock_1008.pbm'))


if __name__ == '__main__':
    main()
