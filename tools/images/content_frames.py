#!/usr/bin/env python3
"""The golden frames of the received-content window test (tests/window/content_xvfb.sh):

- tone_received_soft_note: the idle screen's soft note of a received ringing tone (soft note
  31 with text 1151, its softkey set 125: text 1506 on the left, 1489 on the right), drawn by
  the soft-note rules browser_frames.py composes its service-message note with.
- cards_received_soft_note: the same for two business cards (soft note 32 with text 492 and
  the count, its softkey set 124 with the same labels).
- card_details: a received card's details (application 186) in the confirmation query the
  Java menus' questions use: text 1437 with the sender's number, a form feed, text 1374 with
  the message's time as the messages' time text words it (the month's text 781-792 with the
  day, year, hour and minute); each part is a paragraph of the query's lines (the prompt
  window is not a paged one, so the form feed only ends a line); softkey set 74.

    content_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import Frame, fonts, softkeys, texts, wrap_words  # noqa: E402

TONE_RECEIVED = 1151
CARDS_RECEIVED = 492
OPTIONS, EXIT = 1506, 1489
FROM, TIME, MONTH_FIRST = 1437, 1374, 781
SELECT, BACK = 1505, 1476
# What tests/window/content_sms.py sends: the first card's sender and the messages' time stamp.
SENDER = '+4930123'
STAMP = (2026, 12, 27, 9, 30)


def query(table, paragraphs, left, right, top=4, spacing=15):
    """The confirmation query's prompt: each paragraph in "large" "bold" lines as wide as the
    screen, the first line's cells `top` pixels down and the lines `spacing` apart, the lines
    whose cells end within the query's 54 rows; the softkeys below."""
    f = Frame()
    large = table[('large', 'bold')]
    lines = [line for p in paragraphs for line in wrap_words(large, p, 96)]
    for i, line in enumerate(lines):
        if top + large.height() + spacing * i > 54:
            break
        large.draw(f, line, 0, top + large.ascent + spacing * i)
    softkeys(f, table, left, right)
    return f


def filled(text, args):
    """A text's placeholders %<index>N and %<index>S/U filled in."""
    return re.sub(r'%(\d)([NSU])', lambda m: str(args[int(m.group(1))]), text)


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    idle_soft_note(table, text[TONE_RECEIVED], text[OPTIONS], text[EXIT]).write(
        os.path.join(out, 'tone_received_soft_note.pbm'))
    idle_soft_note(table, text[CARDS_RECEIVED].replace('%0N', '2'), text[OPTIONS], text[EXIT]).write(
        os.path.join(out, 'cards_received_soft_note.pbm'))
    year, month, day, hour, minute = STAMP
    time = filled(text[MONTH_FIRST + month - 1], [day, year, '%02d' % hour, '%02d' % minute])
    query(table, [filled(text[FROM], [SENDER]), filled(text[TIME], [time])], text[SELECT], text[BACK]).write(
        os.path.join(out, 'card_details.pbm'))


if __name__ == '__main__':
    main()
