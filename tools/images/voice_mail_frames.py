#!/usr/bin/env python3
"""The golden frames of the voice-mail run (tests/emulator/voice_mail_run_test.cpp), on the
default SIM's two lines (voice mail allowed in their profiles): the soft notes of a line's
waiting voice mail (soft note 12 with text 1656 for line 1, soft note 13 with text 1657 for line
2; their softkey sets 37 and 38 show text 1496 on the left and 1489 on the right; the first
pending one in type order shows), drawn by the soft-note rules browser_frames.py composes its
service-message note with over the idle screen of tests/golden/first_screen.pbm, each with the
voice-mail item (status kind 15) in the idle status line (status_line.py lays the line out):
line 1's note with image 40 (line 1 waiting) and with 42 (both lines), line 2's note with 41
(line 2 only).

    voice_mail_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import fonts, texts, ui_images  # noqa: E402
from status_line import idle_items, with_status_items  # noqa: E402

VOICE_MAIL_KIND = 15
LINE_1, LINE_2, BOTH = 40, 41, 42
NOTE_LINE_1, NOTE_LINE_2 = 1656, 1657
LISTEN, EXIT = 1496, 1489


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()

    def frame(note, image):
        shown = idle_soft_note(table, text[note], text[LISTEN], text[EXIT])
        return with_status_items(shown, images, idle_items({VOICE_MAIL_KIND: image}, two_lines=True))
    frame(NOTE_LINE_1, LINE_1).write(os.path.join(out, 'vm_line1_soft_note.pbm'))
    frame(NOTE_LINE_1, BOTH).write(os.path.join(out, 'vm_both_soft_note.pbm'))
    frame(NOTE_LINE_2, LINE_2).write(os.path.join(out, 'vm_line2_soft_note.pbm'))


if __name__ == '__main__':
    main()
