#!/usr/bin/env python3
"""The golden frames of the MIDlet text boxes (tests/emulator/java_textbox_test.cpp): the
handset's text editor as a TextBox opens it, drawn from the editor's, the windows' and the
status line's layout rules with the fonts, the input mode pictures of data/images and the
English words of data/texts/en.txt.

- The text goes to the editor's window by the box's constraints: WIN_QUERY_NAME (66) for
  letters, WIN_QUERY_NUMBER (64) for digits, both in AREA_QUERY (x 0, y 9, 96 wide, 45 high).
  Their layout tags are "<FS0><B1><FD+><ML1>" and "<TJR><ALB><FS0><B1><FD+><ML1>": font 0
  ("large" "bold"), border style 1 (a one-pixel frame round the whole window, one more pixel
  of room at the top), one pixel of left margin. So letters start at x 2, their cells 2 pixels
  below the area's top; digits stand right-justified against the frame (x 95) with their
  cells' bottom on the frame's inner edge (y 53).
- A PASSWORD box shows each character as "*".
- The status line (y 0 to 8) in the editor's layout: the case indicator (status kind 11, a
  picture at the left, data/images/00NN.pbm: 13 lower case, 18 digits) from x 0, y 0, and the
  characters left (kind 2, the maximum minus the length as decimal text at the right) in
  "tiny" "plain", its cells from the top row and ending at the right edge.
- The soft keys as every screen draws them (golden_frames.softkeys): a box with commands shows
  "Options" (1506) left and "Clear" (1480) right (soft-key set 179); a NUMERIC box with its
  one command shows the command's label left and "Clear" right (set 203).
- A sentence capital is due behind the blank after ":", so the first letter typed after
  "Note: " is upper case; the letter after it is lower case.
- The frames are those between two blinks of the cursor (no cursor drawn).

    java_textbox_frames.py BUILD_DIR OUT_DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, Frame, fonts, read_pbm, softkeys, texts  # noqa: E402

W = 96
AREA_X, AREA_Y, AREA_W, AREA_H = 0, 9, 96, 45
BORDER, BORDER_TOP_EXTRA, MARGIN_LEFT = 1, 1, 1
OPTIONS, CLEAR = 1506, 1480
LOWER, DIGITS = 13, 18


def picture(n):
    return read_pbm(os.path.join(ROOT, 'data/images', '%04d.pbm' % n))


def status(f, table, indicator, left):
    img = picture(indicator)
    for y in range(img.h):
        for x in range(img.w):
            f.set(x, y, img.get(x, y))
    tiny = table[('tiny', 'plain')]
    count = str(left)
    tiny.draw(f, count, W - tiny.width(count), tiny.ascent)


def window(f, table, shown, digits):
    for x in range(AREA_X, AREA_X + AREA_W):
        f.set(x, AREA_Y)
        f.set(x, AREA_Y + AREA_H - 1)
    for y in range(AREA_Y, AREA_Y + AREA_H):
        f.set(AREA_X, y)
        f.set(AREA_X + AREA_W - 1, y)
    large = table[('large', 'bold')]
    if digits:
        right = AREA_X + AREA_W - BORDER
        bottom = AREA_Y + AREA_H - BORDER
        large.draw(f, shown, right - large.width(shown), bottom - large.descent)
    else:
        top = AREA_Y + BORDER + BORDER_TOP_EXTRA
        large.draw(f, shown, AREA_X + BORDER + MARGIN_LEFT, top + large.ascent)


def textbox(table, text, shown, maximum, length, digits, left, right):
    f = Frame()
    status(f, table, DIGITS if digits else LOWER, maximum - length)
    window(f, table, shown, digits)
    softkeys(f, table, left, right)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    # The ANY box "Memo": 40 characters at most, "Note: " given, one OK command.
    note = 'Note: '
    textbox(table, text, note, 40, len(note), False, text[OPTIONS], text[CLEAR]).write(
        os.path.join(out, 'java_textbox_any.pbm'))
    textbox(table, text, note + 'Hi', 40, len(note) + 2, False, text[OPTIONS], text[CLEAR]).write(
        os.path.join(out, 'java_textbox_any_hi.pbm'))
    # The NUMERIC | PASSWORD box "PIN": 8 at most, "12" typed, shown hidden.
    textbox(table, text, '**', 8, 2, True, 'OK', text[CLEAR]).write(
        os.path.join(out, 'java_textbox_pin_hidden.pbm'))


if __name__ == '__main__':
    main()
