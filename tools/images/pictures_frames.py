#!/usr/bin/env python3
"""The golden frames of the pictures window test (tests/window/pictures_xvfb.sh):

- picture_received_soft_note: the idle screen's soft note of a received picture message
  (soft note 26 with text 821, its softkey set 150: text 1534 on the left, 1489 on the right),
  drawn by the soft-note rules browser_frames.py composes its service-message note with;
- picture_viewer_picture: the viewer's picture window (area 0,0,96,54, the picture centred at
  its top) showing the fixture's picture as it was sent, and below it the text window (its
  top margin 1, font "medium" "bold", lines 14 pixels apart from the window's left) with the
  message's first line, "Hi there": the sender line below it no longer fits the area; the
  test compares the picture's box and the text's rows;
- picture_save_question: backing out of the viewer asks "Save picture message?" (text 826)
  in the confirmation query the Java menus' questions use, its softkey set 74 (1505, 1476);
- picture_store_full_note: the note (picture 165) of text 823 the saving shows while all
  fourteen pictures of the factory store are used;
- picture_slot_chooser_0, _1: the chooser of slots 0-7 that follows, showing the factory
  picture of the slot (UI image 950 + slot) where the viewer shows a picture, over its softkey
  set 156 (text 829 on the left, 1476 on the right); the test compares the picture's box and
  the softkey row;
- picture_slot_saved_note: the note (picture 165) of text 825 after choosing a slot;
- picture_stored_3: the viewer showing the factory picture 3 (UI image 953) where it shows a
  picture, before that picture is deleted to free its slot;
- picture_list_1, _2, _4, picture_list_opened_2: the picture list (header text 383) at its
  first, second and fourth item in the list view, and opened at its second item (that item in
  the first row), over softkey set 155 (1534, 1476): the fourteen stored pictures by their
  labels, pictures 1 and 3 (the received picture saved in the chooser's slot 1 and in the
  freed slot 3) by their sender's name in the default SIM's phonebook ("Alice Archer"), the
  other pictures by their numbers (text 819 "Picture %0N") and the templates 818
  ("Template %0N") by theirs.

and those of the picture editor's run (tests/emulator/picture_editor_run_test.cpp), which the
tree keeps in tests/golden:

- pe_start_menu, pe_size_choice: the editor's start menu (header text 265; "New picture" 274,
  "Open picture" 276) and its size choice (289 "72 x 28", 268 "18 x 14"), run-time lists in the
  list view at their first item over softkey set 94 (1516, 1476);
- pe_editor_new, pe_editor_pen_down, pe_editor_line, pe_editor_line_moved: the editor's
  screen: the 72 x 28 picture at
  x0 = (96 - 72) / 2, y0 = (65 - 28) / 2 - 2 inside a frame one pixel outside it, drawn with the dotted pattern {0x55, 0xAA, ...} (byte c the pattern's
  column c, bit r its row r; a 0 bit clears); the cursor a corner of three pixels inverted
  up-left of the pointed pixel (the pixels up-left of it, above it and left of it), after
  which the pointed pixel shows black when the picture has it black. The cursor starts on the
  picture's middle (36, 14); the pen put down there and moved ten steps right draws
  (36..46, 14); the rectangle tool's three steps up-right move the cursor to (49, 11);
- pe_rectangle_started, pe_rectangle_preview: the rectangle tool's preview inverted over that
  screen from its start (46, 14) to the cursor: a single pixel at first, then the rectangle's
  sides with no corner inverted twice;
- the status line of each editor screen (layout mode 7, the wide status window 0, 0, 96 x 9):
  image items aligned right from the window's right edge in the order of their kinds'
  positions, each from the window's top row: position 1 kind 35 (the tool in use: image 72
  the rectangle), position 2 kind 34 (the pen type: 63 black), position 3 kind 33 (the pen
  state: 66 up, 67 down); pe_editor_line_pen_up is the line's screen after the up key has
  lifted the pen, pe_editor_line_pen_down after the down key has put it down again;
- pe_saved_line: the picture the store must hold afterwards (72 x 28, not a frame);
- pe_gallery_0, pe_gallery_1: the gallery of stored pictures at the factory pictures 0 and 1
  (UI images 950, 951), centred at the top of the menu area (row 9) as the viewer centres
  its picture at the top of its area, over softkey set 176 (829, 1476); the test compares the
  picture's box and the softkey row.

    pictures_frames.py BUILD_DIR OUT_DIR [PICTURE_PBM]

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR. The
window run's frames are written only with its PICTURE_PBM.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from browser_frames import idle_soft_note  # noqa: E402
from golden_frames import ROOT, Frame, blit, fonts, note, read_pbm, softkeys, texts  # noqa: E402
from golden_frames import MENU_TOP, scroll_bar, status_menu  # noqa: E402
from java_menu_frames import ROW_ROOM, ROWS, fit, list_view, question  # noqa: E402

RECEIVED = 821
OK, EXIT = 1534, 1489
SAVE_ASK, FULL = 826, 823
SELECT, BACK = 1505, 1476
CHOOSE, SAVED = 829, 825
FACTORY = 950
LIST_HEADER, LABEL_PICTURE, LABEL_TEMPLATE = 383, 819, 818
SENDER_NAME = 'Alice Archer'  # the default SIM's entry for the sender
MESSAGE_TEXT = 'Hi there'  # the text the window run sends with the picture
NOTE_PICTURE = 165
PICTURE_X, PICTURE_Y = (96 - 72) // 2, 0
EDITOR_HEADER, START_NEW, START_OPEN, SIZE_PICTURE, SIZE_SMALL, LIST_OK = 265, 274, 276, 289, 268, 1516
WIDTH, HEIGHT = 72, 28
GALLERY_Y = 9  # the gallery's picture window stands in the menu area, below the status line
AREA_X, AREA_Y = (96 - WIDTH) // 2, (65 - HEIGHT) // 2 - 2
DOTTED = [0x55, 0xAA] * 4
MIDDLE = (WIDTH // 2, HEIGHT // 2)
LINE = {(MIDDLE[0] + k, MIDDLE[1]) for k in range(11)}
LINE_END = (MIDDLE[0] + 10, MIDDLE[1])
MOVED = (LINE_END[0] + 3, LINE_END[1] - 3)


def list_opened_at(table, header, entries, n, left, right):
    """A run-time list opened at entry n: with more entries than rows the first shown entry
    starts at the highlight, so entry n is highlighted in the first row and the next below."""
    f = Frame()
    status_menu(f, table, header, str(n))
    scroll_bar(f, len(entries), n)
    medium = table[('medium', 'bold')]
    for i in range(min(ROWS, len(entries) - n + 1)):
        top = MENU_TOP + 17 * i
        medium.draw(f, fit(medium, entries[n - 1 + i], ROW_ROOM), 1, top + 2 + medium.ascent)
        if i == 0:
            for y in range(top, top + 17):
                for x in range(92):
                    f.set(x, y, 1 - f.get(x, y))
    softkeys(f, table, left, right)
    return f


PEN_BLACK, PEN_UP, PEN_DOWN, TOOL_RECTANGLE = 63, 66, 67, 72
STATUS_KINDS_BY_POSITION = (35, 34, 33)  # mode 7: positions 1, 2, 3, aligned right


def editor_status(f, items):
    """items: {kind: image id}; each image drawn right of the one placed after it (OR)."""
    right = 96
    for kind in STATUS_KINDS_BY_POSITION:
        if kind not in items:
            continue
        img = read_pbm(os.path.join(ROOT, 'data/images', '%04d.pbm' % items[kind]))
        right -= img.w
        blit(f, img, right, 0, op='or')
    return f


def editor_screen(black, pointed, pen=PEN_UP, tool=None):
    """The editor's screen over the picture's black pixels (picture positions) with the cursor
    on the pointed pixel, and its status line: the pen state, a black pen and the tool."""
    f = Frame()
    items = {33: pen, 34: PEN_BLACK}
    if tool is not None:
        items[35] = tool
    editor_status(f, items)
    x, y, w, h = AREA_X - 1, AREA_Y - 1, WIDTH + 2, HEIGHT + 2
    for row in range(y, y + h):
        for col in range(x, x + w):
            if col in (x, x + w - 1) or row in (y, y + h - 1):
                f.set(col, row, (DOTTED[(col - x) % 8] >> ((row - y) % 8)) & 1)
    for (px, py) in black:
        f.set(AREA_X + px, AREA_Y + py)
    sx, sy = AREA_X + pointed[0], AREA_Y + pointed[1]
    for (cx, cy) in ((sx - 1, sy - 1), (sx, sy - 1), (sx - 1, sy)):
        f.set(cx, cy, 1 - f.get(cx, cy))
    if pointed in black:
        f.set(sx, sy)
    return f


def rectangle_preview(f, a, b):
    """The rectangle between picture positions a and b inverted on the screen, each pixel once."""
    (x0, x1), (y0, y1) = sorted((a[0], b[0])), sorted((a[1], b[1]))
    pixels = {(x, y) for x in range(x0, x1 + 1) for y in (y0, y1)} | {(x, y) for x in (x0, x1) for y in range(y0, y1 + 1)}
    for (x, y) in pixels:
        f.set(AREA_X + x, AREA_Y + y, 1 - f.get(AREA_X + x, AREA_Y + y))
    return f


def editor_frames(out, table, text):
    write = lambda f, name: f.write(os.path.join(out, name + '.pbm'))  # noqa: E731
    write(list_view(table, text[EDITOR_HEADER], [text[START_NEW], text[START_OPEN]], 1, text[LIST_OK], text[BACK]),
          'pe_start_menu')
    write(list_view(table, text[EDITOR_HEADER], [text[SIZE_PICTURE], text[SIZE_SMALL]], 1, text[LIST_OK], text[BACK]),
          'pe_size_choice')
    write(editor_screen(set(), MIDDLE), 'pe_editor_new')
    write(editor_screen({MIDDLE}, MIDDLE, PEN_DOWN), 'pe_editor_pen_down')
    write(editor_screen(LINE, LINE_END, PEN_DOWN), 'pe_editor_line')
    write(editor_screen(LINE, LINE_END, PEN_UP), 'pe_editor_line_pen_up')
    write(editor_screen(LINE, LINE_END, PEN_DOWN), 'pe_editor_line_pen_down')
    write(rectangle_preview(editor_screen(LINE, LINE_END, PEN_DOWN, TOOL_RECTANGLE), LINE_END, LINE_END),
          'pe_rectangle_started')
    write(rectangle_preview(editor_screen(LINE, MOVED, PEN_DOWN, TOOL_RECTANGLE), LINE_END, MOVED),
          'pe_rectangle_preview')
    write(editor_screen(LINE, MOVED, PEN_DOWN), 'pe_editor_line_moved')
    saved = Frame(WIDTH, HEIGHT)
    for (x, y) in LINE:
        saved.set(x, y)
    write(saved, 'pe_saved_line')
    for index in (0, 1):
        f = Frame()
        blit(f, read_pbm(os.path.join(ROOT, 'data/images', '%04d.pbm' % (FACTORY + index))), PICTURE_X, GALLERY_Y)
        softkeys(f, table, text[CHOOSE], text[BACK])
        write(f, 'pe_gallery_%d' % index)
    images = {NOTE_PICTURE: read_pbm(os.path.join(ROOT, 'data/images', '%04d.pbm' % NOTE_PICTURE))}
    note(images, table, text[FULL], NOTE_PICTURE).write(os.path.join(out, 'picture_store_full_note.pbm'))
    note(images, table, text[SAVED], NOTE_PICTURE).write(os.path.join(out, 'picture_slot_saved_note.pbm'))


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    editor_frames(out, table, text)
    if len(sys.argv) < 4:
        return
    picture = sys.argv[3]
    idle_soft_note(table, text[RECEIVED], text[OK], text[EXIT]).write(
        os.path.join(out, 'picture_received_soft_note.pbm'))
    f = Frame()
    blit(f, read_pbm(picture), PICTURE_X, PICTURE_Y)
    medium = table[('medium', 'bold')]
    medium.draw(f, MESSAGE_TEXT, 0, PICTURE_Y + HEIGHT + 1 + medium.ascent)
    f.write(os.path.join(out, 'picture_viewer_picture.pbm'))
    question(table, text[SAVE_ASK], text[SELECT], text[BACK]).write(os.path.join(out, 'picture_save_question.pbm'))
    images = {NOTE_PICTURE: read_pbm(os.path.join(ROOT, 'data/images', '%04d.pbm' % NOTE_PICTURE))}
    note(images, table, text[FULL], NOTE_PICTURE).write(os.path.join(out, 'picture_store_full_note.pbm'))
    for slot in (0, 1):
        f = Frame()
        blit(f, read_pbm(os.path.join(ROOT, 'data/images', '%04d.pbm' % (FACTORY + slot))), PICTURE_X, PICTURE_Y)
        softkeys(f, table, text[CHOOSE], text[BACK])
        f.write(os.path.join(out, 'picture_slot_chooser_%d.pbm' % slot))
    note(images, table, text[SAVED], NOTE_PICTURE).write(os.path.join(out, 'picture_slot_saved_note.pbm'))
    f = Frame()
    blit(f, read_pbm(os.path.join(ROOT, 'data/images', '%04d.pbm' % (FACTORY + 3))), PICTURE_X, PICTURE_Y)
    f.write(os.path.join(out, 'picture_stored_3.pbm'))
    labels = [text[LABEL_PICTURE].replace('%0N', str(i + 1)) for i in range(8)]
    labels[1] = labels[3] = SENDER_NAME
    labels += [text[LABEL_TEMPLATE].replace('%0N', str(i + 1)) for i in range(6)]
    for n in (1, 2, 4):
        list_view(table, text[LIST_HEADER], labels, n, text[OK], text[BACK]).write(
            os.path.join(out, 'picture_list_%d.pbm' % n))
    list_opened_at(table, text[LIST_HEADER], labels, 2, text[OK], text[BACK]).write(
        os.path.join(out, 'picture_list_opened_2.pbm'))


if __name__ == '__main__':
    main()
