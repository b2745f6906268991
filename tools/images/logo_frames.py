#!/usr/bin/env python3
"""The golden frames of the logo-by-SMS run (tests/emulator/logo_sms_run_test.cpp), from the
logo picture the run sends (tests/fixtures/operator_logo.pbm, 72 x 14):

- logo_received_soft_note: the idle screen's soft note of a received operator logo (soft note
  33 with text 1144, its softkey set 126: text 1506 on the left, 1489 on the right), drawn by
  the soft-note rules browser_frames.py composes its service-message note with, over
  tests/golden/first_screen.pbm.
- logo_view: the logo shown by the logo's viewer: window 98 (WIN_OPERATOR_LOGO) of the main
  area (7, 9, 82 x 45) with layout tags 91, "<ALCH>": centred across the area, from its top row;
  beside the signal and battery bars of tests/golden/idle_no_service.pbm (their areas stay
  drawn), under the shown item's softkey set 115 (nothing on the left, text 1476 on the right).
- logo_saved_note: the information note of text 1139 (note kind 3) as golden_frames.py's note
  composes it.
- idle_logo: the idle screen with the logo as soft indicator 1 (WIN_SOFTI, the same tags 91 in
  the soft-indicator area, which has the main area's place) in place of the operator's name:
  tests/golden/idle_no_service.pbm with the logo.

    logo_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import ROOT, blit, fonts, note, read_pbm, softkeys, texts, ui_images  # noqa: E402

LOGO_RECEIVED, LOGO_SAVED = 1144, 1139
OPTIONS, EXIT, BACK = 1506, 1489, 1476
INFO_PICTURE = 165
AREA_X, AREA_Y, AREA_W = 7, 9, 82
SOFTKEY_AREA_TOP = 54


def logo():
    return read_pbm(os.path.join(ROOT, 'tests/fixtures/operator_logo.pbm'))


def with_logo(frame):
    picture = logo()
    blit(frame, picture, AREA_X + (AREA_W - picture.w) // 2, AREA_Y)
    return frame


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()
    idle_soft_note(table, text[LOGO_RECEIVED], text[OPTIONS], text[EXIT]).write(
        os.path.join(out, 'logo_received_soft_note.pbm'))
    view = with_logo(read_pbm(os.path.join(ROOT, 'tests/golden/idle_no_service.pbm')))
    for y in range(SOFTKEY_AREA_TOP, view.h):
        for x in range(view.w):
            view.set(x, y, 0)
    softkeys(view, table, '', text[BACK])
    view.write(os.path.join(out, 'logo_view.pbm'))
    note(images, table, text[LOGO_SAVED], INFO_PICTURE).write(os.path.join(out, 'logo_saved_note.pbm'))
    with_logo(read_pbm(os.path.join(ROOT, 'tests/golden/idle_no_service.pbm'))).write(
        os.path.join(out, 'idle_logo.pbm'))


if __name__ == '__main__':
    main()
