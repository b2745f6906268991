#!/usr/bin/env python3
"""The golden frames of the cell-broadcast run (tests/emulator/cb_run_test.cpp): the idle
screen's soft note of a new area message (soft note 30 with text 602, its softkey set 61: text
1511 on the left, 1489 on the right), drawn by the soft-note rules browser_frames.py composes
its service-message note with, over tests/golden/first_screen.pbm; and the reader's page of that
message (window 53, the read window's layout: "medium" "bold" lines from the top-left corner, 14
pixels apart, no status line), its title the topic's name and a colon on the first line, the
page's text on the next, under the softkeys of set 82 (text 1506 on the left, 1476 on the right).

    cb_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import Frame, fonts, softkeys, texts  # noqa: E402

AREA_MESSAGE = 602
SHOW, EXIT = 1511, 1489
OPTIONS, BACK = 1506, 1476
# The run's topic (saved as the user left it) and the text of its test page
# (tests/fixtures/cb_news_page.txt).
TOPIC, PAGE_TEXT = 'News', 'Rain at noon'


def reader_page(font_table, lines, left, right):
    f = Frame()
    medium = font_table[('medium', 'bold')]
    for i, line in enumerate(lines):
        medium.draw(f, line, 0, medium.ascent + 14 * i)
    softkeys(f, font_table, left, right)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    idle_soft_note(table, text[AREA_MESSAGE], text[SHOW], text[EXIT]).write(os.path.join(out, 'cb_area_message_note.pbm'))
    reader_page(table, [TOPIC + ':', PAGE_TEXT], text[OPTIONS], text[BACK]).write(os.path.join(out, 'cb_reader_news.pbm'))


if __name__ == '__main__':
    main()
