#!/usr/bin/env python3
"""The golden frames of the pictures window test (tests/window/pictures_xvfb.sh):

- picture_received_soft_note: the idle screen's soft note of a received picture message
  (soft note 26 with text 821, its softkey set 150: text 1534 on the left, 1489 on the right),
  drawn by the soft-note rules browser_frames.py composes its service-message note with;
- picture_viewer_picture: the viewer's picture window (area 0,0,96,54, the picture centred at
  its top) showing the fixture's picture as it was sent; the test compares the
  picture's box only;
- picture_save_question: backing out of the viewer asks "Save picture message?" (text 826)
  in the confirmation query the Java menus' questions use, its softkey set 74 (1505, 1476);
- picture_store_full_note: the note (picture 165) of text 823 the saving shows while all
  fourteen pictures of the factory store are used;
- picture_slot_chooser_0, _1: the chooser of slots 0-7 that follows, showing the factory
  picture of the slot (UI image 950 + slot) where the viewer shows a picture, over its softkey
  set 156 (text 829 on the left, 1476 on the right); the test compares the picture's box and
  the softkey row;
- picture_slot_saved_note: the note (picture 165) of text 825 after choosing a slot.

    pictures_frames.py BUILD_DIR OUT_DIR PICTURE_PBM

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import ROOT, Frame, blit, fonts, note, read_pbm, softkeys, texts  # noqa: E402
from java_menu_frames import question  # noqa: E402

RECEIVED = 821
OK, EXIT = 1534, 1489
SAVE_ASK, FULL = 826, 823
SELECT, BACK = 1505, 1476
CHOOSE, SAVED = 829, 825
FACTORY = 950
NOTE_PICTURE = 165
PICTURE_X, PICTURE_Y = (96 - 72) // 2, 0


def main():
    build, out, picture = sys.argv[1], sys.argv[2], sys.argv[3]
    table = fonts(build)
    text = texts()
    idle_soft_note(table, text[RECEIVED], text[OK], text[EXIT]).write(
        os.path.join(out, 'picture_received_soft_note.pbm'))
    f = Frame()
    blit(f, read_pbm(picture), PICTURE_X, PICTURE_Y)
    f.write(os.path.join(out, 'picture_viewer_picture.pbm'))
    question(table, text[SAVE_ASK], text[SELECT], text[BACK]).write(os.path.join(out, 'picture_save_question.pbm'))
    images = {NOTE_PICTURE: read_pbm(os.path.join(ROOT, 'data/images', '%04d.pbm' % NOTE_PICTURE))}
    note(images, table, text[FULL], NOTE_PICTURE).write(os.path.join(out, 'picture_store_full_note.pbm'))
    for slot in (0, 1):
        f = Frame()
        blit(f, read_pbm(os.path.join(ROOT, 'data/images', '%04d.pbm' % (FACTORY + slot))), PICTURE_X, PICTURE_Y)
        softkeys(f, table, text[CHOOSE], text[BACK])
        f.write(os.path.join(out, 'picture_slot_chooser_%d.pbm' % slot))
    note(images, table, text[SAVED], NOTE_PICTURE).write(os.path.join(out, 'picture_slot_saved_note.pbm'))


if __name__ == '__main__':
    main()
