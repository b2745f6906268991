#!/usr/bin/env python3
"""The golden frames of the browser's picture viewer in the whole emulator
(tests/emulator/browser_viewer_test.cpp), composed from the pictures the runs serve
(tests/emulator/viewer_picture.pbm, 60 x 20, and viewer_wide.pbm, 80 x 20), the BDF fonts the language package is made from and the
viewer's layout rules, independently of the C++ widgets.

    picture_viewer_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.

The viewer copies the picture into a display copy of at least 96 x 45 pixels, centred: each
offset is half the spare width or height, rounded down (0 when the picture is not smaller).
Its window lies on zone set 89: the picture's zone is rows 9 to 52 over the whole width, so
the view shows 96 x 44 pixels of the copy from its scroll offset, drawn from the zone's
top-left corner (the copy is never narrower than the zone); the soft keys' labels are the
small bold font's, the left one from x 0, the right one against the right edge, in the rows
56 to 64. The picture screen's labels are "Options" (text 1506) and "Back" (text 1476).

The area screen shows the picture as the picture screen does, with "OK" (text 1516) and
"Done" (text 1479), and a frame of the area handed over (72 x 28) that blinks: its outline,
one pixel wide, inverts the pixels under it. The frame starts in the middle of the view: at
half the room the view leaves it, rounded down, from the zone's corner; each arrow key moves
it one pixel.

The card's Options list, once its picture has arrived, holds the picture entry ("View
picture", text 437) between the browser's first two entries and its last two, focused (the
list starts on the card's first command); its OK and back labels are
texts 1516 and 1476.

The viewer's options list is the dialog service's single-choice list (objui_frames.dialog_list)
with its OK and back labels (texts 1516 and 1476); a savable picture alone on its card offers
only "Save" (text 436); on the second of two pictures the list holds "Previous" (text 435)
and "Save", the first focused.

A card with two pictures names its Options entry "View pictures" (text 438).

The indicator line shows each screen's title in zone 17 of set 89 (rows 0 to 8, the tiny
plain font from the left): "Picture" (text 431) over the picture, "Choose area" (text 429) over
the area screen; the card's Options list is titled "Options" (text 839), the viewer's own
options "Options" (text 430), both in the list's title zone.

A picture handed over is stored in a free picture slot, which says so with the information
note (golden_frames.note, picture 165) of text 428 ("Picture saved").
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, Frame, fonts, note, read_pbm, texts, ui_images  # noqa: E402
from objui_frames import Mono, dialog_list, dialog_soft_keys, indicator_title  # noqa: E402

PICTURE = os.path.join(ROOT, 'tests/emulator/viewer_picture.pbm')
WIDE = os.path.join(ROOT, 'tests/emulator/viewer_wide.pbm')
AREA = (72, 28)
DISPLAY_W, DISPLAY_H = 96, 45
ZONE = (0, 9, 96, 44)  # zone 115 of set 89


def display_copy(picture):
    w, h = max(picture.w, DISPLAY_W), max(picture.h, DISPLAY_H)
    copy = Frame(w, h)
    ox, oy = (w - picture.w) // 2, (h - picture.h) // 2
    for y in range(picture.h):
        for x in range(picture.w):
            copy.p[oy + y][ox + x] = picture.p[y][x]
    return copy


def picture_screen(copy, keys, left, right, view_y=0, tiny=None, title=None):
    f = Frame()
    indicator_title(f, tiny, title, 89)
    zx, zy, zw, zh = ZONE
    for j in range(min(zh, copy.h - view_y)):
        for i in range(min(zw, copy.w)):
            f.set(zx + i, zy + j, copy.p[view_y + j][i])
    dialog_soft_keys(f, keys, left, right)
    return f


def area_frame(frame, dx=0):
    zx, zy, zw, zh = ZONE
    w, h = AREA
    x, y = zx + (zw - w) // 2 + dx, zy + (zh - h) // 2
    for i in range(x, x + w):
        for j in (y, y + h - 1):
            frame.p[j][i] ^= 1
    for j in range(y + 1, y + h - 1):
        for i in (x, x + w - 1):
            frame.p[j][i] ^= 1
    return frame


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    keys = Mono(table[('small', 'bold')])
    tiny = Mono(table[('tiny', 'plain')])
    copy = display_copy(read_pbm(PICTURE))
    wide = display_copy(read_pbm(WIDE))
    options = [text[i] for i in (1837, 1841, 437, 1958, 1827)]
    card_title, viewer_title = text[839], text[430]

    def picture(frame_copy, view_y=0):
        return picture_screen(frame_copy, keys, text[1506], text[1476], view_y, tiny, text[431])

    def area(dx=None):
        f = picture_screen(wide, keys, text[1516], text[1479], 0, tiny, text[429])
        return f if dx is None else area_frame(f, dx)
    frames = {
        'browser_viewer_options_list': dialog_list(tiny, 2, 0, options, keys, text[1516], text[1476], card_title),
        'browser_viewer_options_list_two': dialog_list(tiny, 2, 0, options[:2] + [text[438]] + options[3:], keys,
                                                       text[1516], text[1476], card_title),
        'browser_viewer_picture': picture(copy),
        # One step down: the copy is a row taller than the zone.
        'browser_viewer_picture_down': picture(copy, view_y=1),
        'browser_viewer_options': dialog_list(tiny, 0, 0, [text[436]], keys, text[1516], text[1476], viewer_title),
        'browser_viewer_wide': picture(wide),
        'browser_viewer_wide_options': dialog_list(tiny, 0, 0, [text[435], text[436]], keys, text[1516], text[1476],
                                                   viewer_title),
        'browser_viewer_wide_options_save': dialog_list(tiny, 1, 0, [text[435], text[436]], keys, text[1516],
                                                        text[1476], viewer_title),
        # During a call the line holds the session's call indicator, a bitmap (widget 2) with
        # no picture: of two indicators with the same draw order and drop level the line keeps
        # only the higher id, so the title gives way and the line shows nothing.
        'browser_viewer_picture_call': picture_screen(copy, keys, text[1506], text[1476]),
        'browser_viewer_area': area(),
        'browser_viewer_area_frame': area(0),
        # Key 6 moves the frame one pixel to the right.
        'browser_viewer_area_frame_right': area(1),
    }
    frames['browser_viewer_note_saved'] = note(ui_images(), table, text[428], 165)
    for name, frame in frames.items():
        frame.write(os.path.join(out, name + '.pbm'))


if __name__ == '__main__':
    main()
