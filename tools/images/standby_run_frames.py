#!/usr/bin/env python3
"""The golden frames of the standby screens in the whole emulator
(tests/emulator/standby_run_test.cpp), composed from the handset's rules independently of the
C++ painters and layout:

- idle_saver_analog_1008 and idle_saver_digital_1008: golden_frames.py's clock rules from the
  clock's images and the fonts. The clock windows (124 analog, 125 digital) cover the whole
  screen: nothing of the idle screen is left. The time is the PC's time the run starts the
  handset's clock from, 10:08 on Tuesday 6 May 2031.
- idle_saver_waves: the picture saver of kind 20, built-in saver picture 0 ("Waves", image
  964, 72 by 28). It is small enough for the saver window of the soft-indicator area (x 7, y 9,
  82 wide, 45 high) with the tags "<ALT><ALCH>": at the area's top, centred across its width,
  over the idle screen without the operator's name (the saver comes first in the area and the
  name gives way to it); the bars and the softkeys stay.
- idle_saver_outdoor: the same for kind 23, the factory saver of the Outdoor profile
  (tests/emulator/profile_tones_test.cpp): built-in saver picture 3, image 967.
- idle_saver_rays: the same for kind 7, stored picture 7 chosen in the gallery: the picture
  store's factory picture 7 ("Rays", image 957, 72 by 28).
- softkeys_options_back: the welcome note editor's empty softkey set 82, texts 1506 and 1476
  (the test compares only the softkey rows);
- note_welcome_saved: the information note of text 1689 (golden_frames.note, picture 165).

    standby_run_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import Frame, analog_clock, blit, clock_images, digital_clock, fonts, note, softkeys, texts, ui_images  # noqa: E402,E501
from idle_frames import idle_no_service  # noqa: E402

DATE, HOUR, MINUTE = (2031, 5, 6), 10, 8
OPTIONS, BACK, SAVED = 1506, 1476, 1689
INFO_PICTURE = 165
SOFTI_AREA = (7, 9, 82, 45)
WAVES, SUN_OVER_HILLS = 964, 967
RAYS = 957  # factory picture 7 of the picture store


def idle_saver(table, images, picture):
    """The idle screen with a small saver picture in place of the soft indicators."""
    f = idle_no_service(table)
    x0, y0, w, h = SOFTI_AREA
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            f.set(x, y, 0)
    img = images[picture]
    blit(f, img, x0 + (w - img.w) // 2, y0)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    analog_clock(clock_images(), table, DATE, HOUR, MINUTE).write(os.path.join(out, 'idle_saver_analog_1008.pbm'))
    digital_clock(table, DATE, HOUR, MINUTE).write(os.path.join(out, 'idle_saver_digital_1008.pbm'))
    images = ui_images()
    idle_saver(table, images, WAVES).write(os.path.join(out, 'idle_saver_waves.pbm'))
    idle_saver(table, images, SUN_OVER_HILLS).write(os.path.join(out, 'idle_saver_outdoor.pbm'))
    idle_saver(table, images, RAYS).write(os.path.join(out, 'idle_saver_rays.pbm'))
    text = texts()
    f = Frame()
    softkeys(f, table, text[OPTIONS], text[BACK])
    f.write(os.path.join(out, 'softkeys_options_back.pbm'))
    note(images, table, text[SAVED], INFO_PICTURE).write(os.path.join(out, 'note_welcome_saved.pbm'))


if __name__ == '__main__':
    main()
