#!/usr/bin/env python3
"""The golden frames of the editor screen run (objui/input/editor_frames_test.cpp): an editor
screen in a window of zone set 26, opened by a panel application, and the text its input method
draws after keys pressed, computed from the BDF fonts the language package is made from and the
zone and view rules, independently of the C++ layout.

    input_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import Frame, fonts, texts  # noqa: E402
from objui_frames import Mono  # noqa: E402

# Zone set 26: the lower text zone (44), where the method draws its text, and the right soft
# key's zone (14).
LOWER_TEXT = (0, 21, 96, 33)
RIGHT_SOFT_KEY = (48, 56, 48, 9)
CLEAR_TEXT = 1480  # the numeric method's clear button
# The phone number field (mode 18, the number method's first variant) in the large face sets
# its lines without a gap.
LINE_GAP = 0


def number_field(digits, keys, clear, number):
    """The phone number field: the number method's large view lays the text out from its end,
    each line against the zone's right edge, the lines counted from the zone's bottom: the zone
    holds (height + gap) // (face height + gap) lines, and every line above the bottom one is
    the face's height plus the gap high, so one short line starts that far below the zone's top.
    No caret until the scroll keys show it. While there is text the method's clear button stands
    in the right soft key's zone, right-aligned in the soft keys' small bold."""
    f = Frame()
    x, y, w, h = LOWER_TEXT
    lines = (h + LINE_GAP) // (digits.height + LINE_GAP)
    top = y + (lines - 1) * (digits.height + LINE_GAP)
    digits.draw(f, number, x + w - len(number) * digits.cell, top)
    if number:
        kx, ky, kw, kh = RIGHT_SOFT_KEY
        if keys.height <= kh:
            keys.draw(f, clear, kx + kw - len(clear) * keys.cell, ky)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    digits = Mono(table[('large', 'bold')])
    keys = Mono(table[('small', 'bold')])
    clear = texts()[CLEAR_TEXT]
    # "0123", '*' three times (* + p), the multi-tap time out, then "45".
    number_field(digits, keys, clear, '0123p45').write(os.path.join(out, 'input_phone_pause.pbm'))


if __name__ == '__main__':
    main()
