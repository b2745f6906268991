#!/usr/bin/env python3
"""The golden frames of the call timers menu (application 20) in the whole emulator
(tests/emulator/call_timers_run_test.cpp), composed from the menu's drawing rules with the
fonts and the English words of data/texts/en.txt, independently of the C++ layout and painters.

The menu shows one entry at a time over the menu area (rows 9-53, the whole width):
- the status line in the menu layout (golden_frames.status_menu): the menu's title, text 1083,
  as the header and the highlighted entry's number as the path;
- the scroll bar of five entries with the highlight at the entry (golden_frames.scroll_bar);
- the entry's words (window 44, layout tag 8: "<FS2><MT2>", the "medium" "bold" font, left
  aligned with no margin at the left, two pixels below the area's top);
- the entry's value (window 39, layout tag 11: "<FS1><ALR><ALB><MT1><MR4>...", the "small"
  "bold" font, right aligned four pixels inside the area's right edge and standing on the
  area's bottom row), the duration as hours, minutes and seconds of two digits each with ":"
  between;
- the softkeys of set 74: "Select" (text 1505) and "Back" (text 1476).

SEND in idle with nothing typed opens the dialled numbers' list (application 110), one entry at
a time: its title, text 723 with the entry's place (1, the most recent), as the status line's
header (phonebook_frames.header: centred, with no lines beside it); the entry's number, as it
has no name, in WIN_PHONEBOOK_NUMBER over the phonebook area (rows 9-53) with the tags
"<TJR><ALB><FS0>...<ML1><MR1><MT2>": the "large" "bold" font, right-justified one pixel inside
the right edge, standing on the area's bottom row; the softkeys of set 82, "Options" (text
1506) and "Back" (text 1476).

Written: dialled_list_555222.pbm, and call_timers_N_HH_MM_SS.pbm for entry N (1 last call, 2 all calls) with the value: all
calls at 00:00:00 and the last call from 00:00:00 to 00:00:20, the durations a short call in a
test run can last.

    call_timers_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from phonebook_frames import header  # noqa: E402
from golden_frames import MENU_HEIGHT, MENU_TOP, Frame, fonts, scroll_bar, softkeys, status_menu, texts  # noqa: E402

TITLE = 1083
ENTRIES = [1084, 1085, 1086, 1087, 1089]  # last call, all calls, received, dialled, clear timers
SELECT, BACK = 1505, 1476
TEXT_MARGIN_TOP = 2
VALUE_MARGIN_RIGHT = 4
LONGEST_CALL = 20  # seconds
DIALLED_TITLE, OPTIONS = 723, 1506
NUMBER_MARGIN_RIGHT = 1


def timers_entry(table, text, n, seconds):
    f = Frame()
    status_menu(f, table, text[TITLE], str(n))
    scroll_bar(f, len(ENTRIES), n)
    medium, small = table[('medium', 'bold')], table[('small', 'bold')]
    medium.draw(f, text[ENTRIES[n - 1]], 0, MENU_TOP + TEXT_MARGIN_TOP + medium.ascent)
    value = '%02d:%02d:%02d' % (seconds // 3600, seconds // 60 % 60, seconds % 60)
    bottom = MENU_TOP + MENU_HEIGHT
    small.draw(f, value, 96 - VALUE_MARGIN_RIGHT - small.width(value), bottom - small.descent)
    softkeys(f, table, text[SELECT], text[BACK])
    return f


def dialled_list(table, text, number):
    f = Frame()
    header(f, table, text[DIALLED_TITLE].replace('%N', '1'))
    large = table[('large', 'bold')]
    large.draw(f, number, 96 - NUMBER_MARGIN_RIGHT - large.width(number), MENU_TOP + MENU_HEIGHT - large.descent)
    softkeys(f, table, text[OPTIONS], text[BACK])
    return f


def name(n, seconds):
    return 'call_timers_%d_%02d_%02d_%02d.pbm' % (n, seconds // 3600, seconds // 60 % 60, seconds % 60)


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    dialled_list(table, text, '555222').write(os.path.join(out, 'dialled_list_555222.pbm'))
    timers_entry(table, text, 2, 0).write(os.path.join(out, name(2, 0)))
    for s in range(LONGEST_CALL + 1):
        timers_entry(table, text, 1, s).write(os.path.join(out, name(1, s)))


if __name__ == '__main__':
    main()
