#!/usr/bin/env python3
"""The golden frames of the SIM toolkit's whole-emulator runs (tests/emulator/simtk_screens_test.cpp),
drawn from the menu engine's, the list view's and the note's rules with the fonts and the
English words of data/texts/en.txt: the main menu's tenth entry named by the SIM's menu title
("Menu") instead of text 1349; the SIM's menu as a run-time list in the list view, its header
the title and its one item "On" highlighted, softkey set 74; and a DISPLAY TEXT that clears
itself ("Hi"), the information note (picture 165).

GET INPUT is the query's own entry: the prompt in WIN_QUERY_PROMPT (the query area, x 0,
y 9, 96 wide, 45 high; tags "<FS1><MB1><TR1>", the small bold font from the area's top left)
while nothing is typed. Once a digit is typed the number window WIN_QUERY_NUMBER (tags
"<TJR><ALB><FS0><B1><FD+><ML1>", as tools/images/java_textbox_frames.py draws it) fills the same
area with its frame and the digits at its bottom right; the prompt's window gives way only to
what another window paints over its text, so the prompt stays in the frame's top left corner,
drawn after the box. A query with a prompt sets no status layout, so the status line stays empty.
The softkeys are set 74.

A DISPLAY TEXT that waits for the user is a read-only query in the message window
WIN_MESSAGE_READ (the message area from the screen's top, x 0, y 0, 96 wide, 54 high; tags
"<FS2>": the medium bold font from the top left), with no status line and softkey set 166
(text 1505 on the left, 1476 on the right).

    simtk_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import MAIN_MENU, MENU_HEIGHT, MENU_TOP, Frame, blit, fonts, note, scroll_bar, softkeys, \
    status_menu, texts, ui_images  # noqa: E402
from java_menu_frames import list_view  # noqa: E402
from java_textbox_frames import window  # noqa: E402

SELECT, BACK = 1505, 1476  # softkey set 74
INFO_PICTURE = 165
TITLE, ITEM = 'Menu', 'On'  # the test's SET UP MENU
PROMPT = 'No'  # the test's GET INPUT
QUERY_AREA_TOP = 9


def main_menu_sim_entry(images, font_table, text, title):
    """The main menu at entry 10 as golden_frames.main_menu draws it, the entry's text being
    the SIM's title."""
    f = Frame()
    status_menu(f, font_table, text[1499], '10')
    scroll_bar(f, len(MAIN_MENU), 10)
    large = font_table[('large', 'bold')]
    large.draw(f, title, (92 - large.width(title)) // 2, MENU_TOP + 3 + large.ascent)
    icon = images[MAIN_MENU[9][1]]
    blit(f, icon, (96 - (icon.w + 8)) // 2, MENU_TOP + MENU_HEIGHT - 1 - icon.h, op='or')
    softkeys(f, font_table, text[SELECT], text[BACK])
    return f


def input_prompt(font_table, text, prompt):
    """GET INPUT before a character is typed: the prompt alone in the query area."""
    f = Frame()
    small = font_table[('small', 'bold')]
    small.draw(f, prompt, 0, QUERY_AREA_TOP + small.ascent)
    softkeys(f, font_table, text[SELECT], text[BACK])
    return f


def input_typed(font_table, text, prompt, digits):
    """GET INPUT with digits typed: the number window over the whole query area, the prompt in
    its corner."""
    f = Frame()
    window(f, font_table, digits, True)
    small = font_table[('small', 'bold')]
    small.draw(f, prompt, 0, QUERY_AREA_TOP + small.ascent)
    softkeys(f, font_table, text[SELECT], text[BACK])
    return f


def message_view(font_table, text, lines):
    """DISPLAY TEXT kept until cleared: its lines in the message window."""
    f = Frame()
    medium = font_table[('medium', 'bold')]
    for i, line in enumerate(lines):
        medium.draw(f, line, 0, medium.ascent + medium.height() * i)
    softkeys(f, font_table, text[SELECT], text[BACK])
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()
    main_menu_sim_entry(images, table, text, TITLE).write(os.path.join(out, 'simtk_main_menu_title.pbm'))
    list_view(table, TITLE, [ITEM], 1, text[SELECT], text[BACK]).write(os.path.join(out, 'simtk_menu_list.pbm'))
    note(images, table, 'Hi', INFO_PICTURE).write(os.path.join(out, 'simtk_display_text_hi.pbm'))
    input_prompt(table, text, PROMPT).write(os.path.join(out, 'simtk_get_input_prompt.pbm'))
    message_view(table, text, ['Hi']).write(os.path.join(out, 'simtk_display_text_kept.pbm'))
    for typed in ('1', '12'):
        input_typed(table, text, PROMPT, typed).write(os.path.join(out, 'simtk_get_input_%s.pbm' % typed))


if __name__ == '__main__':
    main()
