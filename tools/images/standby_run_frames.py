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
- idle_saver_downloaded: the same for kind 20 once a picture downloaded from the browser is
  in user slot 0 (tests/emulator/browser_download_test.cpp): the picture is
  tests/fixtures/downloaded_saver.wbmp, decoded here (WBMP type 0: a 1 bit is white, rows
  padded to whole bytes), 64 by 32, in the slot in place of its built-in picture.
- softkeys_options_back: the welcome note editor's empty softkey set 82, texts 1506 and 1476
  (the test compares only the softkey rows);
- note_welcome_saved: the information note of text 1689 (golden_frames.note, picture 165).

    standby_run_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, Frame, analog_clock, blit, clock_images, digital_clock, fonts, note, softkeys, texts, ui_images  # noqa: E402,E501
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
    img = images[picture] if isinstance(picture, int) else picture
    blit(f, img, x0 + (w - img.w) // 2, y0)
    return f


def read_wbmp(path):
    """A type 0 WBMP as a frame of its size (1 black): type and fixed header, then width and
    height as multi-byte integers (7 bits a byte, high bit set but in the last), then the rows,
    each padded to whole bytes, most significant bit first, a set bit white."""
    data = open(path, 'rb').read()
    assert data[0] == 0 and data[1] == 0, path
    at = 2

    def number():
        nonlocal at
        n = 0
        while True:
            b = data[at]
            at += 1
            n = n << 7 | (b & 0x7F)
            if not b & 0x80:
                return n

    w = number()
    h = number()
    stride = (w + 7) // 8
    assert len(data) == at + stride * h, path
    img = Frame(w, h)
    for y in range(h):
        for x in range(w):
            white = data[at + y * stride + x // 8] >> (7 - x % 8) & 1
            img.set(x, y, 0 if white else 1)
    return img


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    analog_clock(clock_images(), table, DATE, HOUR, MINUTE).write(os.path.join(out, 'idle_saver_analog_1008.pbm'))
    digital_clock(table, DATE, HOUR, MINUTE).write(os.path.join(out, 'idle_saver_digital_1008.pbm'))
    images = ui_images()
    idle_saver(table, images, WAVES).write(os.path.join(out, 'idle_saver_waves.pbm'))
    idle_saver(table, images, SUN_OVER_HILLS).write(os.path.join(out, 'idle_saver_outdoor.pbm'))
    idle_saver(table, images, RAYS).write(os.path.join(out, 'idle_saver_rays.pbm'))
    downloaded = read_wbmp(os.path.join(ROOT, 'tests/fixtures/downloaded_saver.wbmp'))
    idle_saver(table, images, downloaded).write(os.path.join(out, 'idle_saver_downloaded.pbm'))
    text = texts()
    f = Frame()
    softkeys(f, table, text[OPTIONS], text[BACK])
    f.write(os.path.join(out, 'softkeys_options_back.pbm'))
    note(images, table, text[SAVED], INFO_PICTURE).write(os.path.join(out, 'note_welcome_saved.pbm'))


if __name__ == '__main__':
    main()
