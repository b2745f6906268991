#!/usr/bin/env python3
"""The golden frames of the calendar-note-by-SMS run (tests/emulator/calendar_sms_run_test.cpp):

- calendar_received_soft_note: the idle screen's soft note of a received calendar note (soft
  note 34 with text 318, its softkey set 127: text 1506 on the left, 1489 on the right), drawn
  by the soft-note rules browser_frames.py composes its service-message note with.
- calendar_saved_note: the information note of text 300 (note kind 3, the note saved as a
  reminder) as golden_frames.py's note composes it.

    calendar_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import fonts, note, texts, ui_images  # noqa: E402

CALENDAR_RECEIVED, REMINDER_SAVED = 318, 300
OPTIONS, EXIT = 1506, 1489
INFO_PICTURE = 165


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()
    idle_soft_note(table, text[CALENDAR_RECEIVED], text[OPTIONS], text[EXIT]).write(
        os.path.join(out, 'calendar_received_soft_note.pbm'))
    note(images, table, text[REMINDER_SAVED], INFO_PICTURE).write(os.path.join(out, 'calendar_saved_note.pbm'))


if __name__ == '__main__':
    main()
