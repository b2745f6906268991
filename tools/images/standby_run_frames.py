#!/usr/bin/env python3
"""The golden frames of the standby screens in the whole emulator
(tests/emulator/standby_run_test.cpp), composed from the handset's rules independently of the
C++ painters and layout:

- idle_saver_analog_1008 and idle_saver_digital_1008: golden_frames.py's clock rules from the
  clock's images and the fonts. The clock windows (124 analog, 125 digital) cover the whole
  screen: nothing of the idle screen is left. The time is the PC's time the run starts the
  handset's clock from, 10:08 on Tuesday 6 May 2031.
- softkeys_options_back: the welcome note editor's empty softkey set 82, texts 1506 and 1476
  (the test compares only the softkey rows);
- note_welcome_saved: the information note of text 1689 (golden_frames.note, picture 165).

    standby_run_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import Frame, analog_clock, clock_images, digital_clock, fonts, note, softkeys, texts, ui_images  # noqa: E402,E501

DATE, HOUR, MINUTE = (2031, 5, 6), 10, 8
OPTIONS, BACK, SAVED = 1506, 1476, 1689
INFO_PICTURE = 165


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    analog_clock(clock_images(), table, DATE, HOUR, MINUTE).write(os.path.join(out, 'idle_saver_analog_1008.pbm'))
    digital_clock(table, DATE, HOUR, MINUTE).write(os.path.join(out, 'idle_saver_digital_1008.pbm'))
    text = texts()
    f = Frame()
    softkeys(f, table, text[OPTIONS], text[BACK])
    f.write(os.path.join(out, 'softkeys_options_back.pbm'))
    note(ui_images(), table, text[SAVED], INFO_PICTURE).write(os.path.join(out, 'note_welcome_saved.pbm'))


if __name__ == '__main__':
    main()
