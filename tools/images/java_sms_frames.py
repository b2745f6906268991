#!/usr/bin/env python3
"""The golden frames of the MIDlet SMS window test (tests/window/java_sms_xvfb.sh): the send
question of the Java permission query (the text editor in its confirmation query window,
softkey set 88), the information note of a message sent (text 1303 over picture 165), the push
notice over the idle screen (soft note 41 with softkey set 208: text 394 with the suite's name
and the sender, and text 395 counting eleven messages), the note of messages lost (text 390
over picture 165) and the push application's list of what to do with a pushed message (a list
view, softkey set 74), drawn from the query's, the note's, the soft note's and the list view's
layout rules with the fonts and the English words of data/texts/en.txt.

    java_sms_frames.py BUILD_DIR OUT_DIR RECIPIENT HANDLER_CLASS SUITE SENDER

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import ROOT, fonts, note, read_pbm, texts  # noqa: E402
from java_menu_frames import formatted, list_view, question  # noqa: E402

YES, NO = 1535, 1503  # softkey set 88
SELECT, BACK = 1505, 1476  # softkey set 74
START, IGNORE, DELETE = 393, 392, 1405
INFO_PICTURE = 165
PUSH_ONE, PUSH_MANY, LOST = 394, 395, 390
FULL = 11  # messages to the handler's port: ten stored and one lost
OPTIONS, EXIT = 1506, 1489  # softkey set 208
NAME_CHARS = 10  # of the suite's name in the push notice


def confirmation(font_table, text, left, right):
    """The text editor's confirmation query window (layout tag 66, "<FS0><EV><MT2><TLS2>"): the
    query's layout with a top margin of 2 and lines 16 pixels apart (cell height 14 and a line
    spacing of 2)."""
    return question(font_table, text, left, right, top=2, spacing=16)


def main():
    build, out, recipient, handler, suite, sender = sys.argv[1:7]
    table = fonts(build)
    text = texts()
    confirmation(table, formatted(text[398], [recipient]), text[YES], text[NO]).write(
        os.path.join(out, 'sms_question.pbm'))
    # The push application's list: the handler's class as header, Start highlighted.
    list_view(table, handler, [text[START], text[IGNORE], text[DELETE]], 1, text[SELECT], text[BACK]).write(
        os.path.join(out, 'push_menu.pbm'))
    images = {int(n[:4]): read_pbm(os.path.join(ROOT, 'data/images', n))
              for n in os.listdir(os.path.join(ROOT, 'data/images')) if re.fullmatch(r'\d{4}\.pbm', n)}
    idle_soft_note(table, formatted(text[PUSH_ONE], [1, suite[:NAME_CHARS], sender]), text[OPTIONS],
                   text[EXIT]).write(os.path.join(out, 'push_notice.pbm'))
    idle_soft_note(table, formatted(text[PUSH_MANY], [FULL, suite[:NAME_CHARS], sender]), text[OPTIONS],
                   text[EXIT]).write(os.path.join(out, 'push_notice_full.pbm'))
    note(images, table, text[LOST], INFO_PICTURE).write(os.path.join(out, 'push_lost.pbm'))


if __name__ == '__main__':
    main()
