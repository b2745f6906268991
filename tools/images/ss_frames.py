#!/usr/bin/env python3
"""The golden frames of the supplementary-service runs (tests/emulator/ss_run_test.cpp), drawn from
the notes' and menus' layout rules with the fonts and the English words of data/texts/en.txt.

The network simulation's answers are fixed samples (platform/servers/network/ss_sim.cpp, read
here for the numbers and services): an interrogation of forwarding gives five entries per basic
service, one of call waiting six basic services.

Every answer the result screen shows as a note is an information note (golden_frames.note: the
"i" picture 165 at the top right, the words in "large" "bold" from the top left): the
registration's "Forwarding set" (text 734), the waiting note "Requesting" (1297) and the
failure after the answer time-out (1116). A list value's note (kind 47) shows its heading, text
1547 for the forwarded-to number, with the value on the line below.

The result lists are dynamic menus without a scroll bar or a path (attribute bits 2 and 3):
their title in "tiny" "plain" centred in the whole width, with a line on row 3 from each edge up
to 3 pixels before the title's field (the title's width and 3 pixels). List menu 14 (attributes
44) is a page view: one entry, its text in "medium" "bold" from the left edge, the first cell's
top 2 pixels below the menu area's top (row 9), broken between words where it is wider than the
screen, the lines one pixel apart (the font's height and 1). List menu 15 (attributes 236) is a
list view: rows of 17 pixels from row 9, the text 1 pixel from the left and 2 below the row's
top, the highlighted row inverted across the whole width. The softkeys are the entries' sets:
24 "Details" and "Back" for a forwarding entry with a number and a time, 115 only "Back" for a
basic service of the waiting list, 74 "Select" and "Back" for the two items of menu 15.

Each entry's text is the basic service's name (texts 500-514, "?" for a code without one) in
text 499 ("%0U: on") when bit 0 of its status (active) is set, else in 515 ("%0U: off"); the
forwarding entries' status is the low nibble of the sample's status value, the waiting list's
services are shown as active.

While a USSD request waits, the waiting note leaves after its time and idle stands under the
result screen's softkey set 17: nothing on the left, "Exit" (text 1510) on the right.

    ss_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR. Run
idle_frames.py first (tests/golden/first_screen.pbm).
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, Frame, fonts, note, read_pbm, softkeys, texts, ui_images, wrap_words  # noqa: E402

INFO_PICTURE = 165
MENU_TOP = 9
ROW = 17
TITLE_PAD = 3
CELL_MARGIN_TOP = 2
LINE_GAP = 1
SERVICE_TEXTS = {0: 500, 10: 501, 11: 502, 12: 503, 13: 504, 16: 505, 19: 506, 20: 507, 21: 508, 22: 509,
                 24: 510, 25: 511, 26: 512, 27: 513, 89: 514, 254: 1112}
ON, OFF = 499, 515
FORWARDING, ACTIVE_FOR = 845, 843
NUMBER, DELAY = 1547, 1546
DETAILS, BACK, SELECT, EXIT = 1483, 1476, 1505, 1510
SET, REQUESTING, FAILED = 734, 1297, 1116


def samples():
    """The simulation's forwarding entries (status, basic service, number) and waiting services."""
    src = open(os.path.join(ROOT, 'platform/servers/network/ss_sim.cpp')).read()
    forwards = [(int(s), int(b), n) for s, b, n in
                re.findall(r'\{(\d+), (\d+), \d+, "(\d+)", \d+\}', src)]
    groups = [int(v) for v in re.search(r'kGroups\[\] = \{([^}]*)\}', src).group(1).split(',')]
    assert len(forwards) == 5 and len(groups) == 6, 'the samples of ss_sim.cpp moved'
    return forwards, groups


def service_text(text, service, active):
    name = text.get(SERVICE_TEXTS[service], '') if service in SERVICE_TEXTS else '?'
    return text[ON if active else OFF].replace('%0U', name)


def title(f, table, words):
    tiny = table[('tiny', 'plain')]
    field = tiny.width(words) + TITLE_PAD
    start = (96 - field) // 2
    tiny.draw(f, words, start, tiny.ascent)
    for x in list(range(0, start - TITLE_PAD)) + list(range(start + field - TITLE_PAD, 96)):
        f.set(x, 3)


def page(table, text, heading, entry, left):
    f = Frame()
    title(f, table, text[heading])
    medium = table[('medium', 'bold')]
    lines = wrap_words(medium, entry, 96)
    for i, line in enumerate(lines):
        medium.draw(f, line, 0, MENU_TOP + CELL_MARGIN_TOP + (medium.height() + LINE_GAP) * i + medium.ascent)
    softkeys(f, table, text.get(left, ''), text[BACK])
    return f


def rows(table, text, heading, entries, n):
    f = Frame()
    title(f, table, text[heading])
    medium = table[('medium', 'bold')]
    for i, words in enumerate(entries):
        top = MENU_TOP + ROW * i
        medium.draw(f, words, 1, top + CELL_MARGIN_TOP + medium.ascent)
        if i == n:
            for y in range(top, top + ROW):
                for x in range(96):
                    f.set(x, y, 1 - f.get(x, y))
    softkeys(f, table, text[SELECT], text[BACK])
    return f


def under_exit(table, text):
    f = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
    for y in range(54, 65):
        for x in range(96):
            f.set(x, y, 0)
    softkeys(f, table, '', text[EXIT])
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()
    forwards, groups = samples()

    def save(frame, name):
        frame.write(os.path.join(out, name + '.pbm'))

    save(note(images, table, text[SET], INFO_PICTURE), 'ss_note_forwarding_set')
    save(note(images, table, text[REQUESTING], INFO_PICTURE), 'ss_note_requesting')
    save(note(images, table, text[FAILED], INFO_PICTURE), 'ss_note_request_failed')
    save(under_exit(table, text), 'ss_waiting_exit')
    status, service, number = forwards[0]
    save(page(table, text, FORWARDING, service_text(text, service, status & 1), DETAILS), 'ss_forward_list_1')
    save(rows(table, text, FORWARDING, [text[NUMBER], text[DELAY]], 0), 'ss_forward_entry_menu')
    save(note(images, table, text[NUMBER] + '\\n' + number, INFO_PICTURE), 'ss_note_forward_number')
    for k in (0, 1):
        save(page(table, text, ACTIVE_FOR, service_text(text, groups[k], True), None), 'ss_waiting_list_%d' % (k + 1))


if __name__ == '__main__':
    main()
