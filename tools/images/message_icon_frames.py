#!/usr/bin/env python3
"""The golden frames of the message icon's run (tests/emulator/messages_icon_run_test.cpp): the
status area's item of kind 3 with image 12, laid into idle's status line by status_line.py
(mode 0, position 6), on the default SIM with one line in use (an erased phone feature record
hides the line services, so only call forwarding's one blank pixel stands before it):
- msg_icon_steady_note: the first arrival's soft note (soft note 17, text 1395, softkey set 30:
  text 1511 on the left, 1489 on the right, as messages_frames.py draws it) with the icon
  steady, a location being free;
- msg_icon_full_note and msg_icon_full_note_off: the second arrival's note (text 1397 with the
  count 2) when every location is in use, the icon blinking: its shown phase and its hidden one;
- msg_icon_idle_steady: idle (tests/golden/first_screen.pbm) with the icon steady, a location
  free again and a message unread.

    message_icon_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import ROOT, fonts, read_pbm, texts, ui_images  # noqa: E402
from status_line import idle_items, with_status_items  # noqa: E402

MESSAGE_KIND, MESSAGE_ICON = 3, 12
RECEIVED, RECEIVED_MANY = 1395, 1397
SHOW, HELP = 1511, 1489


def with_message_icon(frame, images, two_lines):
    """Idle's status line with the message icon beside what idle holds."""
    return with_status_items(frame, images, idle_items({MESSAGE_KIND: MESSAGE_ICON}, two_lines))


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()

    def note(words):
        return idle_soft_note(table, words, text[SHOW], text[HELP])
    with_message_icon(note(text[RECEIVED]), images, False).write(os.path.join(out, 'msg_icon_steady_note.pbm'))
    many = text[RECEIVED_MANY].replace('%0N', '2')
    with_message_icon(note(many), images, False).write(os.path.join(out, 'msg_icon_full_note.pbm'))
    with_status_items(note(many), images, idle_items({}, False)).write(os.path.join(out, 'msg_icon_full_note_off.pbm'))
    idle = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
    with_message_icon(idle, images, False).write(os.path.join(out, 'msg_icon_idle_steady.pbm'))


if __name__ == '__main__':
    main()
