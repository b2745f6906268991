#!/usr/bin/env python3
"""The golden frame of the outgoing-call screen (tests/emulator/calls_dial_test.cpp), drawn from
the call windows' layout rules with the fonts and the English words of data/texts/en.txt.

The call windows lie in the main area (x 7, y 9, 82 wide, 45 high), between the field-strength
and battery bars, which stay as the idle screen shows them (tests/golden/first_screen.pbm,
composed by idle_frames.py, which runs first). The calling line (window 89, text 831) has the tags "<FS1><TR1><TW-><MB1>":
the small bold font, one row, left and top aligned, one pixel of margin below, so it stands at
the area's top-left corner and is the font's height plus 1 high. The number (window 91, tags
"<ALL><FS0><TR2>": the large bold font, left aligned) is placed below it and starts at its
bottom. The screen's softkey set 1 has no labels, so the softkey rows are empty; nothing is
typed in idle any more.

A call the network refuses leaves the number typed in idle (the screen leaves without clearing
it, as only an alerting or connected call does), so idle comes back as it was before SEND: the
digit screen of tests/golden/first_screen_digit.pbm (drawn by hand, its "Options" and "Clear"
softkeys), whose digits stand in the large bold font at the bottom of the main area, ending one
pixel inside its right edge as the single '5' there does, now with the whole number.

Registered on a network, the refusal's cause (4) has no text of its own and no note shows.
Without network service (a SIM with no home network to register on) the cause note stands
before idle for its time: text 1109 as an information note (the "i" picture at the top right,
the words, if the language has any, from the top left).

    calls_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frame is written to OUT_DIR.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, fonts, note, read_pbm, texts  # noqa: E402

AREA_X, AREA_Y, AREA_W, AREA_H = 7, 9, 82, 45
SOFTKEY_TOP = 54
CALLING = 831
SETUP_MARGIN_BOTTOM = 1
DIGITS_MARGIN_RIGHT = 1
NUMBER = '504111222'
NO_SERVICE = 1109
INFO_PICTURE = 165  # 5 typed first, then 0, 4, 1, 1, 1, 2, 2, 2


def calling(table, text, number):
    f = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
    for y in range(AREA_Y, 65):
        for x in range(96):
            if y >= SOFTKEY_TOP or AREA_X <= x < AREA_X + AREA_W:
                f.set(x, y, 0)
    small, large = table[('small', 'bold')], table[('large', 'bold')]
    small.draw(f, text[CALLING], AREA_X, AREA_Y + small.ascent)
    top = AREA_Y + small.height() + SETUP_MARGIN_BOTTOM
    large.draw(f, number, AREA_X, top + large.ascent)
    return f


def idle_digits(table, number):
    f = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen_digit.pbm'))
    large = table[('large', 'bold')]
    bottom = AREA_Y + AREA_H
    for y in range(bottom - large.height(), bottom):
        for x in range(AREA_X, AREA_X + AREA_W):
            f.set(x, y, 0)
    large.draw(f, number, AREA_X + AREA_W - DIGITS_MARGIN_RIGHT - large.width(number), bottom - large.descent)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = {int(n[:4]): read_pbm(os.path.join(ROOT, 'data/images', n))
              for n in os.listdir(os.path.join(ROOT, 'data/images')) if re.fullmatch(r'\d{4}\.pbm', n)}
    note(images, table, text.get(NO_SERVICE, ''), INFO_PICTURE).write(os.path.join(out, 'note_call_no_service.pbm'))
    calling(table, text, NUMBER).write(os.path.join(out, 'calling_%s.pbm' % NUMBER))
    idle_digits(table, NUMBER).write(os.path.join(out, 'idle_%s.pbm' % NUMBER))


if __name__ == '__main__':
    main()
