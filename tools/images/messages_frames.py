#!/usr/bin/env python3
"""The golden frames of the messages window test (tests/window/messages_xvfb.sh): the idle
screen's soft note of a message that arrived (soft note 17 with text 1395, its softkey set 30:
text 1511 on the left, 1489 on the right) with the message icon steady in the status line (one
of the SIM's thirty locations in use, the message unread; message_icon_frames.py), drawn by the soft-note rules browser_frames.py
composes its service-message note with (the same soft-note area, tags and font), over the idle
screen of tests/golden/first_screen.pbm; the inbox (application 29, softkey set 32:
text 1511 on the left, 1476 on the right) listing that message unread; the reader's first page
of that message and the chat's history with the partner's reply.

The reader's text (window 52) and the chat's history (window 55) are text windows of the
message area (0, 0, 96 x 54, over the status line) with layout tags 27, "<FS2>": the "medium"
"bold" font, no margins, lines wrapped at blanks and one pixel apart, from the top row. The
reader's first page is the body up to its form feed (the sender's block follows on the next
page), under the reader's softkey set 82 (text 1506 on the left, 1476 on the right); the history
is newest line first, '>' before a line the partner sent, under the viewer's set 17 (nothing on
the left, text 1510 on the right).

    messages_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import MENU_TOP, Frame, blit, fonts, scroll_bar, softkeys, status_menu, texts, ui_images, wrap_words  # noqa: E402
from message_icon_frames import with_message_icon  # noqa: E402

RECEIVED = 1395
INBOX, UNREAD_ICON = 879, 98
SENDER = '+4930123'  # the number the window run delivers from
SHOW, HELP = 1511, 1489
OPTIONS, BACK, EXIT = 1506, 1476, 1510
MESSAGE_AREA_HEIGHT = 54
# The texts the window run delivers.
BODY = 'Hello from the desk'
CHAT_REPLY = 'Hi there'
CHAT_SENT = 'Jo: Ok'  # the nickname, a colon and a blank, then the line typed


def message_window(table, lines, left, right):
    """Lines of a message-area text window from its top row, while whole lines fit."""
    f = Frame()
    medium = table[('medium', 'bold')]
    top = 0
    for line in lines:
        if top + medium.height() > MESSAGE_AREA_HEIGHT:
            break
        medium.draw(f, line, 0, top + medium.ascent)
        top += medium.height() + 1
    softkeys(f, table, left, right)
    return f


def inbox(table, text, images):
    """The inbox with the one message: the menu's status line (header 879, path "1"), the
    scroll bar of one entry, the row (17 pixels from the menu area's top, its text in "medium"
    "bold" 2 pixels down and 1 to the right, inverted up to the scroll bar's box) and the
    row's unread icon (image 98). The icon's window (tags "<ALFV><MR2>") is not related to the
    row's text window, so it stands at the menu area's top left corner as well and is drawn
    first (its window id is the lower): the text's cells cover it but for its first column."""
    f = Frame()
    status_menu(f, table, text[INBOX], '1')
    scroll_bar(f, 1, 1)
    medium = table[('medium', 'bold')]
    top = MENU_TOP
    icon = images[UNREAD_ICON]
    blit(f, icon, 0, top)
    medium.draw(f, SENDER, 1, top + 2 + medium.ascent)
    for y in range(top, top + 17):
        for x in range(92):
            f.set(x, y, 1 - f.get(x, y))
    softkeys(f, table, text[SHOW], text[BACK])
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()
    # The window run's one message of the SIM's thirty: the icon steady.
    with_message_icon(idle_soft_note(table, text[RECEIVED], text[SHOW], text[HELP]), images, False).write(
        os.path.join(out, 'msg_received_soft_note.pbm'))
    inbox(table, text, images).write(os.path.join(out, 'msg_inbox_unread.pbm'))
    medium = table[('medium', 'bold')]
    message_window(table, wrap_words(medium, BODY, 96), text[OPTIONS], text[BACK]).write(
        os.path.join(out, 'msg_reader_hello.pbm'))
    message_window(table, wrap_words(medium, '>' + CHAT_REPLY, 96), '', text[EXIT]).write(
        os.path.join(out, 'msg_chat_history_reply.pbm'))
    message_window(table, wrap_words(medium, '<' + CHAT_SENT, 96) + wrap_words(medium, '>' + CHAT_REPLY, 96), '',
                   text[EXIT]).write(os.path.join(out, 'msg_chat_history_sent.pbm'))


if __name__ == '__main__':
    main()
