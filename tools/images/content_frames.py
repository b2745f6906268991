#!/usr/bin/env python3
"""The golden frames of the received-content window test (tests/window/content_xvfb.sh):

- tone_received_soft_note: the idle screen's soft note of a received ringing tone (soft note
  31 with text 1151, its softkey set 125: text 1506 on the left, 1489 on the right), drawn by
  the soft-note rules browser_frames.py composes its service-message note with.
- cards_received_soft_note: the same for two business cards (soft note 32 with text 492 and
  the count, its softkey set 124 with the same labels).

    content_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import fonts, texts  # noqa: E402

TONE_RECEIVED = 1151
CARDS_RECEIVED = 492
OPTIONS, EXIT = 1506, 1489


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    idle_soft_note(table, text[TONE_RECEIVED], text[OPTIONS], text[EXIT]).write(
        os.path.join(out, 'tone_received_soft_note.pbm'))
    idle_soft_note(table, text[CARDS_RECEIVED].replace('%0N', '2'), text[OPTIONS], text[EXIT]).write(
        os.path.join(out, 'cards_received_soft_note.pbm'))


if __name__ == '__main__':
    main()
