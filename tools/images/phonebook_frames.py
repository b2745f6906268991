#!/usr/bin/env python3
"""The golden frames of the phonebook's whole-emulator runs (tests/emulator/phonebook_entries_test.cpp),
drawn from the phonebook's layout rules with the fonts and the English words of
data/texts/en.txt, independently of the C++ painters and layout.

The name list of the find screen shows one entry at a time in the handset's view: the name in
WIN_PHONEBOOK_NAME, which lies in the phonebook area (x 0, y 9, 96 wide, 45 high) with the tags
"<ML1><FS0><TLS2>": the large bold font, top and left aligned, one pixel of margin on the left.
The status line above it holds the list's title, as the status line's header (English shows
headers): the "tiny" "plain" font, centred in the whole width with the 3 pixels a status text
keeps after it, on the font's ascent, with no lines beside it; the find list's is the name
lists' general title, text 894. The softkeys are the list's set: for the find list the left
label is text 1483 and the right text 1489. Labels the package has no words for are drawn as
nothing.

The list that picks an entry to erase shows a page of names: rows of WIN_PHONEBOOK_NAME_LIST,
each below the one before from the area's top, with the tags "<FS2><TT+><TR1><ML1><MR1><MT2><MB2>
<TW->": the medium bold font, one row, 1 pixel of margin left and right, 2 above and below, so a
row is the font's height plus 4 high; the current row inverted over the whole width. Its
title is text 867 and its softkeys are text 1488 and text 1476.

The name editor, the number query and the location prompt of an add are drawn as
java_textbox_frames.py draws its boxes: the name in WIN_QUERY_NAME from the frame's top left,
digits in WIN_QUERY_NUMBER right-justified against the frame on its inner bottom edge. The
status line holds only the input indicator (data/images/0013.pbm for lower case letters, the
name's next letter after the capital, 0018.pbm for digits, at x 0, y 0), with no counter; the
softkeys are set 74, text 1505 and text 1476. The location prompt holds the location offered
and "?".

The phonebook menu ("Names" in idle) at its third item, erase, is drawn as golden_frames.py draws
its first two. The entry's options are a list view like the settings list: header text 1506 and its six items
(edit, erase, copy, ringing tone, send message, send business card). The notes that end a save or
an erase are information notes (the picture 165 at the top right).

    phonebook_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import PHONEBOOK, ROOT, Frame, fonts, note, read_pbm, settings_list, softkeys, texts, ui_images  # noqa: E402
from java_textbox_frames import DIGITS, LOWER, picture, window  # noqa: E402

AREA_X, AREA_Y = 0, 9
NAME_MARGIN_LEFT = 1
OPTIONS = [1552, 1554, 1568, 1548, 1556, 1562]
FIND_SOFTKEYS = (1483, 1489)
PICK_SOFTKEYS = (1488, 1476)
FIND_TITLE, PICK_TITLE = 894, 867
STATUS_TEXT_PAD = 3
NOTE_PICTURE = 165


def header(frame, table, title):
    tiny = table[('tiny', 'plain')]
    field = tiny.width(title) + STATUS_TEXT_PAD
    tiny.draw(frame, title, (96 - field) // 2, tiny.ascent)


def name_view(table, text, name, keys):
    f = Frame()
    header(f, table, text[FIND_TITLE])
    large = table[('large', 'bold')]
    large.draw(f, name, AREA_X + NAME_MARGIN_LEFT, AREA_Y + large.ascent)
    softkeys(f, table, text.get(keys[0], ''), text.get(keys[1], ''))
    return f


def name_page(table, text, names, current, keys):
    f = Frame()
    header(f, table, text[PICK_TITLE])
    medium = table[('medium', 'bold')]
    height = medium.height() + 4
    for i, name in enumerate(names):
        top = AREA_Y + height * i
        medium.draw(f, name, AREA_X + 1, top + 2 + medium.ascent)
        if i == current:
            for y in range(top, top + height):
                for x in range(96):
                    f.set(x, y, 1 - f.get(x, y))
    softkeys(f, table, text.get(keys[0], ''), text.get(keys[1], ''))
    return f


def editor(table, text, shown, digits):
    f = Frame()
    img = picture(DIGITS if digits else LOWER)
    for y in range(img.h):
        for x in range(img.w):
            f.set(x, y, img.get(x, y))
    window(f, table, shown, digits)
    softkeys(f, table, text[1505], text[1476])
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    images = ui_images()
    table = fonts(build)
    text = texts()
    for name in ('Anna', 'Bob'):
        name_view(table, text, name, FIND_SOFTKEYS).write(os.path.join(out, 'phonebook_find_%s.pbm' % name.lower()))
    name_page(table, text, ['Bob'], 0, PICK_SOFTKEYS).write(os.path.join(out, 'phonebook_pick_bob.pbm'))
    # The phonebook menu at its erase item, below golden_frames.py's first two.
    settings_list(table, text, 3, header=1508, entries=PHONEBOOK).write(os.path.join(out, 'phonebook_menu_3.pbm'))
    for n in (1, 2):
        settings_list(table, text, n, header=1506, entries=OPTIONS).write(
            os.path.join(out, 'phonebook_options_%d.pbm' % n))
    editor(table, text, 'Anna', False).write(os.path.join(out, 'phonebook_name_anna.pbm'))
    editor(table, text, '5551234', True).write(os.path.join(out, 'phonebook_number_5551234.pbm'))
    editor(table, text, '2?', True).write(os.path.join(out, 'phonebook_location_2.pbm'))
    note(images, table, text[1280], NOTE_PICTURE).write(os.path.join(out, 'phonebook_note_saved.pbm'))
    note(images, table, text[616], NOTE_PICTURE).write(os.path.join(out, 'phonebook_note_erased.pbm'))


if __name__ == '__main__':
    main()
