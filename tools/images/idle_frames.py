#!/usr/bin/env python3
"""The idle screen's golden frames, composed from the handset's rules independently of the C++
soft indicators, layout and painters: the idle screen before any network service (the bars of
tests/golden/idle_no_service.pbm, drawn by hand, and its softkeys, texts 1499 and 1498 by the
softkey rule of golden_frames.py, redrawn here in the softkey area, rows 54 to 64) with the
operator's name the registration brings; and the idle screen with the digit 5 typed (the number
window of tests/golden/first_screen_digit.pbm, drawn by hand) under its softkeys, texts 1506
and 1480, redrawn the same way.

    idle_frames.py BUILD_DIR OUT_DIR

A normal start registers on the home network of the default SIM image (platform/servers/sim/
sim_image.cpp), and the name of the home network is the SIM's operator name, its first 12
characters, as the SIM's data sizes give it a length. It is soft indicator 2 in the window of
the soft-indicator area (x 7, y 9, 82 wide, 45 high) with the tags "<TR1><ALCH><FS2><MT1>": one
row in font 2 of the layout font table ("medium" "bold"), centred across the area's width (the
spare pixels split evenly, the odd one to the right), one pixel below the area's top.

Once a profile other than General is active its name is soft indicator 6 in a window of the
same area, with layout tag 86. The default display mode (UI word 154) matches none of the tag's
masks and the window has no font of its own, so its last variant holds: "<TR1><MT1><ALCV><ALCH>
<FS2>", one row in font 2 with a top margin of 1, centred across the area's width as above and
centred vertically: the row with its margin takes half of what it leaves of the area's 45
pixels, rounded down, from the top, and the glyphs start 1 pixel below that. Being in its own
row, it shows under the operator's name. Written as idle_profile_NAME.pbm (lower case, spaces as
underscores) for the profiles the runs activate (tests/emulator/profile_tones_test.cpp): Outdoor
(text 1343) and My style 2 (text 252).

The other idle goldens start from first_screen.pbm (clock_frames.py, calls_frames.py,
browser_frames.py): run this script first, then those, with OUT_DIR tests/golden.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, fonts, read_pbm, softkeys, texts  # noqa: E402

SOFTI_AREA_X, SOFTI_AREA_Y, SOFTI_AREA_W, SOFTI_AREA_H = 7, 9, 82, 45
NAME_MARGIN_TOP = 1
PROFILE_MARGIN_TOP = 1
PROFILE_NAMES = (1343, 252)
SIM_NAME_CHARS = 12
SOFTKEY_AREA_TOP = 54
IDLE_MENU, IDLE_NAMES = 1499, 1498
DIGIT_OPTIONS, DIGIT_CLEAR = 1506, 1480


def sim_operator_name():
    """The default SIM image's operator name text."""
    src = open(os.path.join(ROOT, 'platform/servers/sim/sim_image.cpp')).read()
    m = re.search(r'put_text\(im, OPERATOR, OPERATOR_LENGTH, "([^"]*)"\)', src)
    assert m, 'no operator name in the default SIM image'
    return m.group(1)[:SIM_NAME_CHARS]


def with_operator(frame, font_table, name):
    """The operator's name in its soft-indicator window over an idle frame."""
    medium = font_table[('medium', 'bold')]
    left = SOFTI_AREA_X + (SOFTI_AREA_W - medium.width(name)) // 2
    top = SOFTI_AREA_Y + NAME_MARGIN_TOP
    medium.draw(frame, name, left, top + medium.ascent)
    return frame


def with_profile(frame, font_table, name):
    """The active profile's name, centred both ways in the soft-indicator area."""
    medium = font_table[('medium', 'bold')]
    left = SOFTI_AREA_X + (SOFTI_AREA_W - medium.width(name)) // 2
    row = PROFILE_MARGIN_TOP + medium.height()
    top = SOFTI_AREA_Y + (SOFTI_AREA_H - row) // 2 + PROFILE_MARGIN_TOP
    medium.draw(frame, name, left, top + medium.ascent)
    return frame


def idle(font_table, base='idle_no_service'):
    frame = read_pbm(os.path.join(ROOT, 'tests/golden', base + '.pbm'))
    return with_operator(frame, font_table, sim_operator_name())


def with_softkeys(font_table, name, left, right):
    """A hand-drawn frame with its softkeys drawn afresh in the softkey area."""
    frame = read_pbm(os.path.join(ROOT, 'tests/golden', name + '.pbm'))
    for y in range(SOFTKEY_AREA_TOP, frame.h):
        for x in range(frame.w):
            frame.set(x, y, 0)
    text = texts()
    softkeys(frame, font_table, text[left], text[right])
    return frame


def idle_no_service(font_table):
    return with_softkeys(font_table, 'idle_no_service', IDLE_MENU, IDLE_NAMES)


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    base = idle_no_service(table)
    base.write(os.path.join(out, 'idle_no_service.pbm'))
    with_operator(base, table, sim_operator_name()).write(os.path.join(out, 'first_screen.pbm'))
    text = texts()
    for ref in PROFILE_NAMES:
        name = text[ref]
        frame = with_profile(with_operator(idle_no_service(table), table, sim_operator_name()), table, name)
        frame.write(os.path.join(out, 'idle_profile_%s.pbm' % name.lower().replace(' ', '_')))
    with_softkeys(table, 'first_screen_digit', DIGIT_OPTIONS, DIGIT_CLEAR).write(
        os.path.join(out, 'first_screen_digit.pbm'))


if __name__ == '__main__':
    main()
