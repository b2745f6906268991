#!/usr/bin/env python3
"""The golden frames of tests/emulator/clock_screens_test.cpp, clock_run_test.cpp and the time
setting of browser_launcher_test.cpp, composed
from the handset's rules independently of the C++ status line, layout and painters: the first
screen's golden (the idle screen without a clock) with the status clock text of the idle
layout, the soft notes of the alarm and of a reminder over it, the package's pictures
(data/images) and the BDF fonts the language package is made from (golden_frames.py's glyph
cells).

    clock_frames.py BUILD_DIR OUT_DIR

The idle status line is the narrow status window, area 28 (0, 0, 96 x 9), in font 15 of the
layout font table, "tiny" "bold". The clock (kind 23) is a right-aligned text: the room from the
right edge is its width plus 3, and the text stands 3 pixels inside that room, so its last
cell ends on the window's right edge; its baseline is the window's top plus the font's ascent.

The runs of clock_run_test.cpp take the PC's time, a clock the user has not started there, so
their idle shows no status clock; the alarm's icon (kind 24, image 46) is one blank pixel, the
package having no picture 46, and leaves the line as it is.

The soft notes lie in the soft-note area (x 7, y 9, 82 wide, 45 high) between the field-strength
and battery bars, which stay as idle shows them; the soft keys' labels stand on the bottom row.
- The ringing alarm (soft-note type 1, soft-key set 89: text 1525 left, 1523 right): its text,
  text 451 with the time in the time template (text 1603, separator text 1203), goes into the
  soft-note window with layout tag 0x51, "<FS2><EV><ALCH>": the medium bold font, top-aligned
  and centred in the area's width. Its animation (type 16, the pictures 764-766 in turn) is in
  the soft-note animation window, tag 83 "<ALCH><ALB><MB1>": centred in the area's width and
  standing 1 pixel above the area's bottom; the golden shows the first picture.
- A reminder coming due (soft-note type 3, soft-key set 122: text 1509 left, 1510 right): its
  text in the soft-note window with tag 0x50, "<FS2><EV>", medium bold from the area's top
  left, words wrapped; the note's picture (102) goes in the soft-note icon window left of the
  text window. The package has no picture 102: one blank pixel, whose window the text window
  starts after, so the text stands one pixel in from the area's left edge.

The time setting (application 131) on a clock never set: the time query on the unset clock's
template ("--:--", text 1603 with every character but the separators masked) in the number
window WIN_QUERY_NUMBER, drawn as tools/images/java_textbox_frames.py draws that window (a
one-pixel frame round the query area, x 0, y 9, 96 wide, 45 high; the digits in "large" "bold"
right-justified against the frame, their cells' bottom on its inner edge), and its prompt, text
1205, in WIN_QUERY_PROMPT of the same area (tags "<FS1><MB1><TR1>": "small" "bold" from the
area's top left). The prompt's window comes after the number window in the area's list, so its
text is drawn last and its glyph cells replace what lies under them, the frame's top left
included. A query with a prompt sets no status layout: the status line stays empty. The soft
keys are set 74 (text 1505 left, 1476 right); the frame is one between two blinks of the cursor.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, Frame, blit, fonts, read_pbm, softkeys, texts, ui_images, wrap_words  # noqa: E402
from java_textbox_frames import window  # noqa: E402

STATUS_LEFT, STATUS_WIDTH, STATUS_TOP = 0, 96, 0
PAD = 3
SOFT_NOTE_AREA = (7, 9, 82, 45)
SOFTKEY_TOP = 54
ALARM_KEYS, REMINDER_KEYS = (1525, 1523), (1509, 1510)
ALARM_TEXT, TIME_TEMPLATE, TIME_SEPARATOR = 451, 1603, 1203
BELL_FIRST = 764
MISSING_PICTURE = 0  # what an id the package has no picture for is drawn as
QUERY_AREA_TOP = 9
TIME_PROMPT_FIRST, QUERY_KEYS = 1205, (1505, 1476)


def idle_with_clock(font_table, text):
    frame = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
    tiny = font_table[('tiny', 'bold')]
    right = STATUS_LEFT + STATUS_WIDTH - (tiny.width(text) + PAD)
    tiny.draw(frame, text, right + PAD, STATUS_TOP + tiny.ascent)
    return frame


def time_text(text, hour, minute):
    """The time of day in the language's template: "hh" and "mm" by their digits, the
    template's separator by the language's."""
    t = text[TIME_TEMPLATE].replace('hh', '%02d' % hour).replace('mm', '%02d' % minute)
    return t.replace(':', text[TIME_SEPARATOR])


def soft_note_base():
    """Idle with the soft-note area and the soft-key rows cleared."""
    f = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
    x0, y0, w, h = SOFT_NOTE_AREA
    for y in range(y0, 65):
        for x in range(96):
            if y >= SOFTKEY_TOP or x0 <= x < x0 + w:
                f.set(x, y, 0)
    return f


def alarm_note(font_table, text, images, hour, minute):
    clock = time_text(text, hour, minute)
    f = soft_note_base()
    x0, y0, w, h = SOFT_NOTE_AREA
    medium = font_table[('medium', 'bold')]
    words = text[ALARM_TEXT].replace('%0S', clock)
    top = y0
    for line in wrap_words(medium, words, w):
        if top + medium.height() > y0 + h:
            break
        medium.draw(f, line, x0 + (w - medium.width(line)) // 2, top + medium.ascent)
        top += medium.height() + 1
    bell = images[BELL_FIRST]
    blit(f, bell, x0 + (w - bell.w) // 2, y0 + h - 1 - bell.h)
    softkeys(f, font_table, *(text[k] for k in ALARM_KEYS))
    return f


def reminder_note(font_table, text, images, words):
    f = soft_note_base()
    x0, y0, w, h = SOFT_NOTE_AREA
    icon = images[MISSING_PICTURE]
    left = x0 + icon.w
    medium = font_table[('medium', 'bold')]
    top = y0
    for line in wrap_words(medium, words, x0 + w - left):
        if top + medium.height() > y0 + h:
            break
        medium.draw(f, line, left, top + medium.ascent)
        top += medium.height() + 1
    softkeys(f, font_table, *(text[k] for k in REMINDER_KEYS))
    return f


def unset_template(text):
    """The time template of a clock not set: every character but the separators "-./:" a '-'."""
    return ''.join(c if c in '-./:' else '-' for c in text[TIME_TEMPLATE])


def time_setting(font_table, text, prompt, shown):
    f = Frame()
    window(f, font_table, shown, True)
    small = font_table[('small', 'bold')]
    small.draw(f, text[prompt], 0, QUERY_AREA_TOP + small.ascent)
    softkeys(f, font_table, *(text[k] for k in QUERY_KEYS))
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()
    idle_with_clock(table, '10:08').write(os.path.join(out, 'idle_clock_1008.pbm'))
    # After a restart at 09:30:05 by the PC's clock, which every power-up takes: its next minute.
    idle_with_clock(table, '09:31').write(os.path.join(out, 'idle_clock_0931.pbm'))
    # The alarm of the run rings at 09:02; the reminder "Dentist" falls due.
    alarm_note(table, text, images, 9, 2).write(os.path.join(out, 'alarm_note_0902.pbm'))
    reminder_note(table, text, images, 'Dentist').write(
        os.path.join(out, 'reminder_note_dentist.pbm'))
    time_setting(table, text, TIME_PROMPT_FIRST, unset_template(text)).write(
        os.path.join(out, 'time_setting_clock_unset.pbm'))


if __name__ == '__main__':
    main()
