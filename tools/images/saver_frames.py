#!/usr/bin/env python3
"""The golden frames of the idle screen's clock savers in the whole emulator
(tests/emulator/idle_saver_test.cpp), composed with golden_frames.py's clock rules from the
clock's images and the fonts, independently of the C++ painters and layout. The clock windows
(124 analog, 125 digital) cover the whole screen: nothing of the idle screen is left. The time
is the PC's time the run starts the handset's clock from, 10:08 on Tuesday 6 May 2031.

    saver_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import analog_clock, clock_images, digital_clock, fonts  # noqa: E402

DATE, HOUR, MINUTE = (2031, 5, 6), 10, 8


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    analog_clock(clock_images(), table, DATE, HOUR, MINUTE).write(os.path.join(out, 'idle_saver_analog_1008.pbm'))
    digital_clock(table, DATE, HOUR, MINUTE).write(os.path.join(out, 'idle_saver_digital_1008.pbm'))


if __name__ == '__main__':
    main()
