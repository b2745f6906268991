#!/usr/bin/env python3
"""The golden frame of the welcome note at power-up (tests/emulator/greeting_test.cpp), drawn
from the start-up text window's layout rules with the fonts: the window (29) covers the whole
screen with layout tags "<ALT><ML1><MT7><MB11><TLS2><FS0><FD+>", so the note stands top-left,
one pixel in from the left edge and seven down, in the large bold font (FS0); the greeting
closes both softkeys and nothing else is on the screen before the idle screen is entered.

    welcome_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frame is written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import Frame, fonts  # noqa: E402

MARGIN_LEFT, MARGIN_TOP = 1, 7
NOTE = 'Hello'


def main():
    build, out = sys.argv[1], sys.argv[2]
    large = fonts(build)[('large', 'bold')]
    f = Frame()
    large.draw(f, NOTE, MARGIN_LEFT, MARGIN_TOP + large.ascent)
    f.write(os.path.join(out, 'welcome_note_hello.pbm'))


if __name__ == '__main__':
    main()
