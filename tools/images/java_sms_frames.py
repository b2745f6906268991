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
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import Frame, fonts, softkeys, texts  # noqa: E402
from java_menu_frames import list_view  # noqa: E402

YES, NO = 1535, 1503  # softkey set 88
SELECT, BACK = 1505, 1476  # softkey set 74
START, IGNORE, DELETE = 393, 392, 1405


def confirmation(font_table, text, left, right):
    """The text editor's confirmation query window (layout tag 66, "<FS0><EV><MT2><TLS2>"): the
    text in "large" "bold" from the left edge, word by word in lines as wide as the screen, the
    first line's cells 2 pixels down (top margin 2), the lines 16 pixels apart (cell height 14
    and a line spacing of 2); the query's softkeys below."""
    f = Frame()
    large = font_table[('large', 'bold')]
    lines = ['']
    for w in text.split():
        t = (lines[-1] + ' ' + w).strip()
        if lines[-1] and large.width(t) > 96:
            lines.append(w)
        else:
            lines[-1] = t
    for i, line in enumerate(lines):
        large.draw(f, line, 0, 2 + large.ascent + 16 * i)
    softkeys(f, font_table, left, right)
    return f


def formatted(text, args):
    """A text's placeholders %<index>S (a text) and %<index>N (a number) filled in."""
    return re.sub(r'%(\d)(S|N\d?)', lambda m: str(args[int(m.group(1))]), text)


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
