#!/usr/bin/env python3
"""The golden frames of the pictures window test (tests/window/pictures_xvfb.sh):

- picture_received_soft_note: the idle screen's soft note of a received picture message
  (soft note 26 with text 821, its softkey set 150: text 1534 on the left, 1489 on the right),
  drawn by the soft-note rules browser_frames.py composes its service-message note with;
- picture_viewer_picture: the viewer's picture window (area 0,0,96,54, the picture centred at
  its top) showing the fixture's picture as it was sent; the test compares the
  picture's box only.

    pictures_frames.py BUILD_DIR OUT_DIR PICTURE_PBM

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import Frame, blit, fonts, read_pbm, texts  # noqa: E402

RECEIVED = 821
OK, EXIT = 1534, 1489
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


if __name__ == '__main__':
    main()
