#!/usr/bin/env python3
"""The golden frames of the messages window test (tests/window/messages_xvfb.sh): the idle
screen's soft note of a message that arrived (soft note 17 with text 1395, its softkey set 30:
text 1511 on the left, 1489 on the right), drawn by the soft-note rules browser_frames.py
composes its service-message note with (the same soft-note area, tags and font), over the idle
screen of tests/golden/first_screen.pbm.

    messages_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import fonts, texts  # noqa: E402

RECEIVED = 1395
SHOW, HELP = 1511, 1489


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    idle_soft_note(table, text[RECEIVED], text[SHOW], text[HELP]).write(os.path.join(out, 'msg_received_soft_note.pbm'))


if __name__ == '__main__':
    main()
