#!/usr/bin/env python3
"""The golden frames of the MIDlet SMS window test (tests/window/java_sms_xvfb.sh): the send
question of the Java permission query (the text editor in its confirmation query window,
softkey set 88) and the push application's
list of what to do with a pushed message (a list view, softkey set 74), drawn from the query's
and the list view's layout rules with the fonts and the English words of data/texts/en.txt.

    java_sms_frames.py BUILD_DIR OUT_DIR RECIPIENT HANDLER_CLASS

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import Frame, fonts, softkeys, texts  # noqa: E402
from java_menu_frames import formatted, list_view, question  # noqa: E402

YES, NO = 1535, 1503  # softkey set 88
SELECT, BACK = 1505, 1476  # softkey set 74
START, IGNORE, DELETE = 393, 392, 1405


def confirmation(font_table, text, left, right):
    """The text editor's confirmation query window (layout tag 66, "<FS0><EV><MT2><TLS2>"): the
    query's layout with a top margin of 2 and lines 16 pixels apart (cell height 14 and a line
    spacing of 2)."""
    return question(font_table, text, left, right, top=2, spacing=16)


def main():
    build, out, recipient, handler = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
    table = fonts(build)
    text = texts()
    confirmation(table, formatted(text[398], [recipient]), text[YES], text[NO]).write(
        os.path.join(out, 'sms_question.pbm'))
    # The push application's list: the handler's class as header, Start highlighted.
    list_view(table, handler, [text[START], text[IGNORE], text[DELETE]], 1, text[SELECT], text[BACK]).write(
        os.path.join(out, 'push_menu.pbm'))


if __name__ == '__main__':
    main()
