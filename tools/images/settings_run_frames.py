#!/usr/bin/env python3
"""The golden frames of the service screens started in the whole emulator
(tests/emulator/settings_run_test.cpp), composed from the handset's rules with the fonts and
the art, independently of the C++ layout and painters:

- note_no_voice_tags, note_restored and note_done: the information notes of texts 1664, 1053
  and 740 (golden_frames.note, the information picture 165);
- softkeys_select_back: the softkey labels of set 74, texts 1505 and 1476 (the test compares
  only the softkey rows: the number and security-code queries that carry them);
- idle_field_test_3_N: the first screen (tests/golden/first_screen.pbm, drawn by hand) with
  the field test line of display 3 and tick N (calc_frames.field_test_line) in the main area
  (x 7, y 9, 82 x 45), where the operator's name in the soft-indicator area (the same place)
  gives way to it; and the display number as two digits, "03", as status item 22: in the idle
  layout a left-aligned text in font 15, "tiny" "bold", from the line's left edge on the
  font's ascent (the clock's rule of clock_frames.py, on the other side).

    settings_run_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from calc_frames import MAIN_H, MAIN_W, MAIN_X, MAIN_Y, field_test_line, ftest_font  # noqa: E402
from golden_frames import ROOT, Frame, fonts, note, read_pbm, softkeys, texts, ui_images  # noqa: E402

INFO_PICTURE = 165
NO_VOICE_TAGS, RESTORED, DONE = 1664, 1053, 740
SELECT, BACK = 1505, 1476


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()
    note(images, table, text[NO_VOICE_TAGS], INFO_PICTURE).write(os.path.join(out, 'note_no_voice_tags.pbm'))
    note(images, table, text[RESTORED], INFO_PICTURE).write(os.path.join(out, 'note_restored.pbm'))
    note(images, table, text[DONE], INFO_PICTURE).write(os.path.join(out, 'note_done.pbm'))
    f = Frame()
    softkeys(f, table, text[SELECT], text[BACK])
    f.write(os.path.join(out, 'softkeys_select_back.pbm'))
    ftest = ftest_font()
    tiny = table[('tiny', 'bold')]
    for tick in (1, 2):
        f = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
        line = field_test_line(ftest, 3, tick)
        for y in range(MAIN_Y, MAIN_Y + MAIN_H):
            for x in range(MAIN_X, MAIN_X + MAIN_W):
                f.set(x, y, line.get(x, y))
        tiny.draw(f, '03', 0, tiny.ascent)
        f.write(os.path.join(out, 'idle_field_test_3_%d.pbm' % tick))


if __name__ == '__main__':
    main()
