#!/usr/bin/env python3
"""The golden frames of the calculator's and the field test's screens
(mmi/apps/settings/settings_screens_test.cpp), drawn from the windows' layout rules with the
package's fonts, independently of the C++ layout and painters.

The calculator's three rows are the instances 0, 1 and 2 of its number window, one below the
other in the query area (x 0, y 9, 96 wide, 45 high), row 0 on top. Their layout tags
"<FS2><TR1><MT1><MB1><TW-><TJR>" give the "medium" "bold" font (6x13B, 13 rows, ascent 11),
one text row with a pixel of margin above and below, so each row is 15 high, and the text
right-justified against the area's right edge.

The field test line is the field test window in the main area (x 7, y 9, 82 wide), with
"<ALT><FS4>": font 4 is "ftest", which the package does not hold, so the built-in font draws
it: the glyphs of the public-domain misc-fixed 4x6 font in cells 6 wide and 6 high, ascent 5,
top-left aligned. A text window wraps by default with one pixel between lines: a word that
does not fit after the spaces before it starts the next line, the spaces staying behind.

    calc_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the 4x6 font is converted from the
Debian package's PCF with pcf2bdf. The frames are written to OUT_DIR.

The whole-emulator frames (tests/emulator/calc_run_test.cpp) add the soft keys the handset's
softkey table gives the calculator's sets, in English: set 82 at the start, "Options" and
"Back", and set 81 once a number is typed, "Options" and "Clear". The status line holds only
the calculator's header, text 842 (English shows headers): the "tiny" "plain" font, centred in
the whole width with the 3 pixels a status text keeps after it, on the font's ascent, with no
lines beside it (those are the menus' own); the field-strength and battery bars are off outside
idle.
"""
import os
import re
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import Font, Frame, fonts, softkeys, texts  # noqa: E402

ROWS_TOP, ROW_HEIGHT, ROW_MARGIN_TOP = 9, 15, 1
MAIN_X, MAIN_Y, MAIN_W, MAIN_H = 7, 9, 82, 45
LINE_SPACING = 1
HEADER, STATUS_TEXT_PAD = 842, 3
FTEST_PCF = '/usr/share/fonts/X11/misc/4x6.pcf.gz'
FTEST_CELL = 6


def calc_rows(table, rows):
    f = Frame()
    medium = table[('medium', 'bold')]
    for i, text in enumerate(rows):
        top = ROWS_TOP + ROW_HEIGHT * i
        medium.draw(f, text, 96 - medium.width(text), top + ROW_MARGIN_TOP + medium.ascent)
    return f


def status_header(frame, table, header):
    tiny = table[('tiny', 'plain')]
    field = tiny.width(header) + STATUS_TEXT_PAD
    tiny.draw(frame, header, (96 - field) // 2, tiny.ascent)


def calc_screen(table, text, rows, softkey_set):
    f = calc_rows(table, rows)
    status_header(f, table, text[HEADER])
    left, right = SOFTKEY_SETS[softkey_set]
    softkeys(f, table, text[left], text[right])
    return f


def ftest_font():
    with tempfile.TemporaryDirectory() as d:
        bdf = os.path.join(d, '4x6.bdf')
        subprocess.run(['pcf2bdf', '-o', bdf, FTEST_PCF], check=True)
        font = Font(bdf, False)
    font.cell = FTEST_CELL
    font.descent = FTEST_CELL - font.ascent
    return font


def field_test_line(font, display, tick):
    line = list('255  3 2  1023 3 1')
    line[15], line[17] = str(display % 10), str(tick)
    lines = ['']
    for word in re.findall(r'\S+\s*', ''.join(line)):
        if lines[-1] and font.width(lines[-1] + word.rstrip()) > MAIN_W:
            lines.append('')
        lines[-1] += word
    f = Frame()
    for k, text in enumerate(lines):
        font.draw(f, text.rstrip(), MAIN_X, MAIN_Y + k * (font.height() + LINE_SPACING) + font.ascent)
    return f


# Name: the rows 0, 1 and 2.
CALC = {
    'calc_start': [' ', ' ', '0'],
    'calc_12_plus': [' ', '12', '+'],
    'calc_12_times_3': ['12', '*', '3'],
    'calc_one_third': [' ', ' ', '0.33333333'],
}


SOFTKEY_SETS = {82: (1506, 1476), 81: (1506, 1480)}
# Name: the rows and the softkey set.
CALC_RUN = {
    'calc_run_start': ([' ', ' ', '0'], 82),
    'calc_run_12_plus_30': (['12', '+', '30'], 81),
    'calc_run_42': ([' ', ' ', '42'], 81),
    'calc_run_12_times_3': (['12', '*', '3'], 81),
    'calc_run_36': ([' ', ' ', '36'], 81),
    'calc_run_125': ([' ', ' ', '125'], 81),
}


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    for name, rows in CALC.items():
        calc_rows(table, rows).write(os.path.join(out, name + '.pbm'))
    text = texts()
    for name, (rows, softkey_set) in CALC_RUN.items():
        calc_screen(table, text, rows, softkey_set).write(os.path.join(out, name + '.pbm'))
    ftest = ftest_font()
    for tick in (1, 2):
        field_test_line(ftest, 7, tick).write(os.path.join(out, 'field_test_7_%d.pbm' % tick))


if __name__ == '__main__':
    main()
