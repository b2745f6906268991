#!/usr/bin/env python3
"""The golden frame of the PIN request at power-up (tests/emulator/pin_request_test.cpp), drawn
from the code query's layout rules with the fonts and the English words of data/texts/en.txt:
the query window of codes (window 70) lies in the query area, 9 pixels down the screen, with
layout tag "<FS1>" (the small bold font) and shows its prompt, text 1170, from its top left;
the digits typed are hidden, so an empty query shows the prompt only. Softkey set 19 gives
the left label, text 1505, and none on the right.

    security_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frame is written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import Frame, fonts, softkeys, texts  # noqa: E402

QUERY_AREA_TOP = 9
ENTER_PIN, SELECT = 1170, 1505


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    f = Frame()
    small = table[('small', 'bold')]
    small.draw(f, text[ENTER_PIN], 0, QUERY_AREA_TOP + small.ascent)
    softkeys(f, table, text[SELECT], '')
    f.write(os.path.join(out, 'pin_request.pbm'))


if __name__ == '__main__':
    main()
