#!/usr/bin/env python3
"""The golden frames of the handset's Java menus (tests/emulator/java_menus_test.cpp): the Java
main menu, the list of installed suites and a suite's options, drawn from the menu engine's
list-view rules (rows, scroll bar, header and path, softkeys) and the fonts, with the English
words of data/texts/en.txt; and the network permission question a MIDlet's first connection
asks (tests/emulator/java_http_test.cpp).

    java_menu_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import (MENU_TOP, Frame, fonts, main_menu, note, read_pbm, ROOT, scroll_bar,  # noqa: E402
                           softkeys, status_menu, texts, ui_images, wrap_words)

ROWS = 2  # list rows of 17 pixels that fit the menu area under a header
ROW_ROOM = 91  # a row's text from column 1 up to the scroll bar's box
HELLO_DELETE_CONFIRM = 'Its greeting goes too'  # the test's "MIDlet-Delete-Confirm" for Hello
NET_HOST = 'www.z7k4.test:80'  # the host the permission test's MIDlet opens (through a proxy)


def fit(font, text, room):
    """A text too wide for its room: as many characters as fit with "..." after them."""
    if font.width(text) <= room:
        return text
    while text and font.width(text + '...') > room:
        text = text[:-1]
    return text + '...'


def list_view(font_table, header, entries, n, left, right):
    """A run-time list in the list view with entry n highlighted: the rows that fit, from the
    first entry on while the highlight is among them, each row's text cut at the scroll bar's
    box and the highlighted row inverted up to it; the path is the highlighted number."""
    f = Frame()
    status_menu(f, font_table, header, str(n))
    scroll_bar(f, len(entries), n)
    medium = font_table[('medium', 'bold')]
    first = max(1, n - ROWS + 1)
    for i in range(min(ROWS, len(entries))):
        entry = first + i
        top = MENU_TOP + 17 * i
        # A row's text is cut at the scroll bar's box.
        row = Frame()
        medium.draw(row, fit(medium, entries[entry - 1], ROW_ROOM), 1, top + 2 + medium.ascent)
        for y in range(top, top + 17):
            for x in range(92):
                if row.get(x, y):
                    f.set(x, y)
        if entry == n:
            for y in range(top, top + 17):
                for x in range(92):
                    f.set(x, y, 1 - f.get(x, y))
    softkeys(f, font_table, left, right)
    return f


def viewer_page(font_table, lines, right):
    """A page of the text viewer over the whole screen: "medium" "bold" lines from the top-left
    corner, 14 pixels apart (the cell and a spacing of 2); no status line; the softkeys of set
    17, no label on the left and the given right one."""
    f = Frame()
    medium = font_table[('medium', 'bold')]
    for i, line in enumerate(lines):
        medium.draw(f, line, 0, medium.ascent + 14 * i)
    softkeys(f, font_table, '', right)
    return f


def question(font_table, text, left, right, top=4, spacing=15):
    """A confirmation query: its question in "large" "bold" from the left edge, word by word in
    lines as wide as the screen (a word wider than a line ends it before its first character
    that does not fit), the first line's cells `top` pixels down, the lines `spacing` pixels
    apart; the lines whose cells end within the query's 54 rows form the first page, the
    query's softkeys below."""
    f = Frame()
    large = font_table[('large', 'bold')]
    lines = wrap_words(large, text, 96)
    for i, line in enumerate(lines):
        if top + large.height() + spacing * i > 54:
            break
        large.draw(f, line, 0, top + large.ascent + spacing * i)
    softkeys(f, font_table, left, right)
    return f


def formatted(text, args):
    """A text's placeholders %<index>U and %<index>S (a text) and %<index>N<width> (a number)
    filled in."""
    return re.sub(r'%(\d)([US]|N\d?)', lambda m: str(args[int(m.group(1))]), text)


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()
    # The Java menu's download entry without a download page in the browser settings: the
    # error note (picture 165) with text 1907.
    note(images, table, text[1907], 165).write(os.path.join(out, 'java_download_no_page_note.pbm'))
    # The same entry with the clock not set: the launcher's note (kind 2, drawn as kind 0) with
    # text 1207 before the time setting.
    note(images, table, text[1207], 165).write(os.path.join(out, 'java_download_clock_note.pbm'))
    # The installer's question in the browser session (tests/emulator/ota_update_test.cpp): an
    # SMS port that an installed suite owns (text 181, softkeys of set 74).
    question(table, text[181], text[1505], text[1476]).write(os.path.join(out, 'ota_port_conflict_question.pbm'))
    # Accepted, the owners' names in the text viewer (softkey set 17: "Exit" on the right).
    viewer_page(table, ['Push'], text[1510]).write(os.path.join(out, 'ota_port_conflict_list.pbm'))
    # The main menu up from its first entry: 9, then the Java entry 8.
    for n in (8, 9):
        main_menu(images, table, text, n).write(os.path.join(out, 'menu_main_%d.pbm' % n))
    # Applications 140, 141 and 143 show the softkeys of set 94 (text 1516 and "Back"); the
    # suite rows carry set 82 ("Options" and "Back").
    plain = (text.get(1516, ''), text[1476])
    suite_keys = (text[1506], text[1476])
    java = [text[192], text[200], text[194]]
    list_view(table, text[241], java, 1, *plain).write(os.path.join(out, 'java_menu_1.pbm'))
    suites = ['Hello', 'Sleeper']
    for n in (1, 2):
        list_view(table, text[188], suites, n, *suite_keys).write(os.path.join(out, 'java_list_%d.pbm' % n))
    list_view(table, text[188], suites[:1], 1, *suite_keys).write(os.path.join(out, 'java_list_hello_only.pbm'))
    list_view(table, text[188], [text[770]], 1, *plain).write(os.path.join(out, 'java_list_empty.pbm'))
    options = [text[199], text[198], text[201], text[193], text[202]]
    for name in suites:
        for n in (1, 2, 3, 4, 5):
            list_view(table, name, options, n, *plain).write(os.path.join(out, 'java_options_%s_%d.pbm' % (name.lower(), n)))

    # The details of the suite "Hello" (tests/midlets/hello): name and vendor, version and the
    # descriptor's size in KB, the MIDlets of its manifest; a form feed ends each page.
    pages = [['Hello', 'Z7K4 tests'], formatted(text[1998], ['1.0', 0 // 1024]).split('\\n'),
             [text[1997], '* Hello']]
    for k, lines in enumerate(pages, 1):
        viewer_page(table, lines, text[1510]).write(os.path.join(out, 'java_details_hello_%d.pbm' % k))

    # The delete questions (softkey set 74): the suite's own text first when it has one.
    select = (text[1505], text[1476])
    question(table, HELLO_DELETE_CONFIRM, *select).write(os.path.join(out, 'java_delete_confirm_hello.pbm'))
    for name in suites:
        question(table, formatted(text[210], [name]), *select).write(
            os.path.join(out, 'java_delete_question_%s.pbm' % name.lower()))

    # The network permission question (application 148, softkey set 88: "Yes" and "No"), text
    # 207 with the host and port the MIDlet of tests/emulator/java_http_test.cpp connects to, in
    # the text editor's window (layout 66: 2 pixels' top margin, 2 pixels between lines).
    question(table, formatted(text[207], [NET_HOST]), text[1535], text[1503], top=2, spacing=16).write(
        os.path.join(out, 'java_net_question.pbm'))


if __name__ == '__main__':
    main()
