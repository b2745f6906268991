#!/usr/bin/env python3
"""The golden frame of the outgoing-call screen (tests/emulator/calls_dial_test.cpp), drawn from
the call windows' layout rules with the fonts and the English words of data/texts/en.txt.

The call windows lie in the main area (x 7, y 9, 82 wide, 45 high), between the field-strength
and battery bars, which stay as the idle screen shows them (tests/golden/first_screen.pbm,
composed by idle_frames.py, which runs first). The calling line (window 89, text 831) has the tags "<FS1><TR1><TW-><MB1>":
the small bold font, one row, left and top aligned, one pixel of margin below, so it stands at
the area's top-left corner and is the font's height plus 1 high. The number (window 91, tags
"<ALL><FS0><TR2>": the large bold font, left aligned) is placed below it and starts at its
bottom. The screen's softkey set 1 has no labels, so the softkey rows are empty; nothing is
typed in idle any more.

A call the network refuses leaves the number typed in idle (the screen leaves without clearing
it, as only an alerting or connected call does), so idle comes back as it was before SEND: the
digit screen of tests/golden/first_screen_digit.pbm (idle_frames.py redraws its "Options" and
"Clear" softkeys), whose digits stand in the large bold font at the bottom of the main area, ending one
pixel inside its right edge as the single '5' there does, now with the whole number.

Registered on a network, the refusal's cause (4) has no text of its own and no note shows.
Without network service (a SIM with no home network to register on) the cause note stands
before idle for its time: text 1109 as an information note (the "i" picture at the top right,
the words, if the language has any, from the top left).

A partner calling in (tests/emulator/calls_incoming_test.cpp) shows the incoming-call screen in
the same area, its windows in window order from the area's top-left corner: the call picture
(window 81, picture 76, tags "<ML2><MR2><ATB>": left and top aligned with two pixels of margin at
the left; its "<ATB>" puts the picture's rectangle in the display's blink plane, so the picture
shows only in the on phase of display blinking: the frames here are the off phase, which every
blink cycle passes through, without it), then the caller's number below
it (window 82, no font tag, so the default medium bold face, "<MT1><MB1>" in a Latin display
mode: one pixel above the text), then the call-kind line below that (window 84, "<FS2><MB1>"),
empty while the language has no text 937. A caller the phonebook knows shows the name in the
caller's window instead (window 83, "<MT1><MB1>" as well), in the same place. The screen's softkey set 5 has no left label and
"Reject" (text 1512) on the right.

The handset calling partner 2 shows the calling screen above with the partner's number; when the
partner answers, the connect note names the party with text 636, an information note like the
one above (empty while the language has no words for it), and then the connected screen below.

Once SEND has answered, the call screen goes and idle stands with the in-call softkeys: "Options"
(text 1506, the way to the in-call options) on the left and nothing on the right, the main area
empty (the call timer has no display of its own yet).

A call waiting while the handset talks to partner 2, answered with SEND, holds the first call and
connects the second: idle then stands with "Options" and "Swap" (text 1588) as its soft keys.

A call the handset does not answer (the partner gives up while it rings) leaves the missed-call
soft note over idle: text 1126 as the inbox's soft note of browser_frames.py is drawn, with soft
note 9's soft-key set 35 ("Open", text 1495, and text 1489).

The serial-number and software-version codes typed in idle ("*#06", "*#5151") show their texts
as information notes: the handset's IMEI (platform/drivers/hw_services.h) and its version text
(platform/drivers/power_up.cpp), whose line ends break the note's lines.

A number dialled with a 'w' after it (tests/emulator/calls_dtmf_test.cpp) asks, once the call is
connected, whether to send the rest: the rest stands in the number query's box as
java_textbox_frames.py draws its digits, with softkey set 21, "Send" (text 1486) and "Exit"
(text 1510), and nothing in the status line.

    calls_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frame is written to OUT_DIR.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, Frame, fonts, note, read_pbm, softkeys, texts, ui_images  # noqa: E402
from browser_frames import idle_soft_note  # noqa: E402
from java_textbox_frames import window  # noqa: E402

AREA_X, AREA_Y, AREA_W, AREA_H = 7, 9, 82, 45
SOFTKEY_TOP = 54
CALLING = 831
SETUP_MARGIN_BOTTOM = 1
DIGITS_MARGIN_RIGHT = 1
NUMBER = '504111222'
NO_SERVICE = 1109
INFO_PICTURE = 165  # 5 typed first, then 0, 4, 1, 1, 1, 2, 2, 2
CALL_PICTURE = 76
NUMBER_MARGIN_TOP = 1
KIND_WITH_NUMBER = 937
REJECT = 1512
OPTIONS = 1506
HOLD = 1492  # soft-key set 107: Options, Hold
SWAP = 1588  # the in-call soft keys with a held call beside the active one
PARTNER_1 = '12345'  # the partners' number ports
PARTNER_2 = '555222'
POST_DIAL_REST = '34'  # what follows the 'w' of the number dialled
PARTNER_1_NAME = 'Anna'  # the test's phonebook entry for partner 1
CONNECTED = 636


def calling(table, text, number):
    f = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
    for y in range(AREA_Y, 65):
        for x in range(96):
            if y >= SOFTKEY_TOP or AREA_X <= x < AREA_X + AREA_W:
                f.set(x, y, 0)
    small, large = table[('small', 'bold')], table[('large', 'bold')]
    small.draw(f, text[CALLING], AREA_X, AREA_Y + small.ascent)
    top = AREA_Y + small.height() + SETUP_MARGIN_BOTTOM
    large.draw(f, number, AREA_X, top + large.ascent)
    return f


def main_area_cleared():
    f = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
    for y in range(AREA_Y, 65):
        for x in range(96):
            if y >= SOFTKEY_TOP or AREA_X <= x < AREA_X + AREA_W:
                f.set(x, y, 0)
    return f


def incoming(images, table, text, number):
    """The off phase of blinking: the picture's window takes its rows, its pixels are hidden."""
    f = main_area_cleared()
    picture = images[CALL_PICTURE]
    medium = table[('medium', 'bold')]
    top = AREA_Y + picture.h + NUMBER_MARGIN_TOP
    medium.draw(f, number, AREA_X, top + medium.ascent)
    kind = text.get(KIND_WITH_NUMBER, '')
    if kind:
        medium.draw(f, kind, AREA_X, top + medium.height() + 1 + medium.ascent)
    softkeys(f, table, '', text[REJECT])
    return f


def connected(table, text, right=None):
    """The idle screen, its operator name too, under the call's soft keys (set 107; with a
    held call beside the active one the right key swaps them)."""
    f = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
    for y in range(SOFTKEY_TOP, 65):
        for x in range(96):
            f.set(x, y, 0)
    softkeys(f, table, text[OPTIONS], text.get(HOLD if right is None else right, ''))
    return f


def idle_digits(table, number):
    f = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen_digit.pbm'))
    large = table[('large', 'bold')]
    bottom = AREA_Y + AREA_H
    for y in range(bottom - large.height(), bottom):
        for x in range(AREA_X, AREA_X + AREA_W):
            f.set(x, y, 0)
    large.draw(f, number, AREA_X + AREA_W - DIGITS_MARGIN_RIGHT - large.width(number), bottom - large.descent)
    return f


def post_dial_confirm(table, text, rest):
    f = Frame()
    window(f, table, rest, True)
    softkeys(f, table, text.get(1486, ''), text.get(1510, ''))
    return f


def c_string(path, pattern):
    """The first C string literal the pattern finds in a source file of the tree."""
    m = re.search(pattern, open(os.path.join(ROOT, path)).read())
    return m.group(1).encode().decode('unicode_escape')


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    images = ui_images()
    note(images, table, text.get(NO_SERVICE, ''), INFO_PICTURE).write(os.path.join(out, 'note_call_no_service.pbm'))
    calling(table, text, NUMBER).write(os.path.join(out, 'calling_%s.pbm' % NUMBER))
    calling(table, text, PARTNER_2).write(os.path.join(out, 'calling_%s.pbm' % PARTNER_2))
    note(images, table, text.get(CONNECTED, '').replace('%0U', PARTNER_2), INFO_PICTURE).write(os.path.join(out, 'note_call_connected.pbm'))
    idle_digits(table, NUMBER).write(os.path.join(out, 'idle_%s.pbm' % NUMBER))
    incoming(images, table, text, PARTNER_1).write(os.path.join(out, 'incoming_%s.pbm' % PARTNER_1))
    incoming(images, table, text, PARTNER_1_NAME).write(os.path.join(out, 'incoming_anna.pbm'))
    connected(table, text).write(os.path.join(out, 'connected.pbm'))
    connected(table, text, SWAP).write(os.path.join(out, 'connected_two_calls.pbm'))
    idle_soft_note(table, text[1126], text[1495], text[1489]).write(os.path.join(out, 'missed_call_soft_note.pbm'))
    post_dial_confirm(table, text, POST_DIAL_REST).write(os.path.join(out, 'post_dial_confirm_%s.pbm' % POST_DIAL_REST))
    imei = c_string('platform/drivers/hw_services.h', r'#define Z7K4_IMEI "(\d+)"')
    note(images, table, imei, INFO_PICTURE).write(os.path.join(out, 'note_imei.pbm'))
    version = c_string('platform/drivers/power_up.cpp', r'sw_version_text_get\(\) \{ return "([^"]*)"')
    note(images, table, version.rstrip('\n').replace('\n', '\\n'), INFO_PICTURE).write(
        os.path.join(out, 'note_software_version.pbm'))


if __name__ == '__main__':
    main()
