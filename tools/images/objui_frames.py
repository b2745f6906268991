#!/usr/bin/env python3
"""The golden frames of the object UI toolkit's text output (objui/text/outdev_test.cpp), of
its window of labels and of its list screen (objui/component/objui_window_test.cpp), of its card
of links, input, table and rule (objui/component/objui_card_test.cpp), of its virtual list
(objui/component/objui_virtual_list_test.cpp), of the dialogs (objui/services/dialog_test.cpp, the text and password entries among them), of
the soft-indication window (objui/services/soft_ind_test.cpp) and of the menu window (objui/menus/menu_server_test.cpp),
computed from the line-breaking and alignment rules of the text output device and the BDF fonts the language package is made from,
independently of the C++ layout.

    objui_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, Frame, fonts, texts, ui_images  # noqa: E402

GAP = 2          # the device's default gap between lines
BREAKS = ' -@&='  # where word wrap may break
ELLIPSIS = '...'


def code_page():
    """The characters the package's fonts hold: the printable ones of the handset's code page."""
    chars = set()
    for line in open(os.path.join(ROOT, 'data/codepage.txt')):
        f = line.split('#')[0].split()
        if len(f) >= 2:
            u = int(f[1], 16)
            if u >= 0x20 and not 0x7F <= u < 0xA0:
                chars.add(u)
    return chars


class Mono:
    """The "small" "plain" text of the handset. Its cells are all one width; characters the
    package's font lacks take its default glyph '?'."""

    def __init__(self, font):
        self.font = font
        self.cell = font.cell
        self.height = font.height()
        self.chars = code_page()

    def draw(self, frame, text, x, y_top):
        text = ''.join(ch if ord(ch) in self.font.glyphs and ord(ch) in self.chars else '?' for ch in text)
        self.font.draw(frame, text, x, y_top + self.font.ascent)

    def fits(self, width):
        return max(0, width) // self.cell


def layout(frame, mono, text, rect, wrap=True, max_lines=0, tail=False, gap=GAP):
    """Left-to-right text, start alignment: the device's line loop for a font of one cell width
    and no spacing above or below its glyphs, `gap` pixels between lines."""
    x, y, w, h = rect
    c, lh = mono.cell, mono.height
    n, p, line, ry, rh = len(text), 0, 1, y, h
    while True:
        if n - p > 1:
            while p < n and text[p] == ' ':
                p += 1
        rem = n - p
        count = min(rem, mono.fits(w))

        def breaks(end):
            nl = text.find('\n', p, end)
            if nl >= 0:
                return nl, nl + 1
            if not wrap or tail or end >= n or text[end] in ' \n':
                return end, end
            if end - p == 1 and text[end] in BREAKS:
                return end + 1, end + 1
            for k in range(end - 1, p, -1):
                if text[k] in BREAKS:
                    if text[k] == ' ':
                        while k > p and text[k - 1] == ' ':
                            k -= 1
                        if k == p:
                            return end, end
                    return k + 1, k + 1
            return end, end

        end, nxt = breaks(p + count)
        if max_lines and line != max_lines and rh - gap < 2 * lh:
            max_lines = line
        shown, dx, ellipsis_x = text[p:end], 0, None
        if max_lines == line and nxt < n:
            ew = min(len(ELLIPSIS), mono.fits(w)) * c
            if tail:
                visible = min(rem, mono.fits(w - ew))
                shown = text[n - visible:]
                dx = w - visible * c
                ellipsis_x = x + dx - ew
                nxt = n
            else:
                end, nxt = breaks(p + min(count, mono.fits(w - ew)))
                shown = text[p:end]
                ellipsis_x = x + len(shown) * c
        if lh > rh:
            return
        mono.draw(frame, shown, x + dx, ry)
        if ellipsis_x is not None:
            mono.draw(frame, ELLIPSIS, ellipsis_x, ry)
        ry, rh, p = ry + lh, rh - lh, nxt
        if (max_lines and line >= max_lines) or p >= n:
            return
        ry, rh, line = ry + gap, rh - gap, line + 1


def text_cases(mono):
    f = Frame()
    layout(f, mono, 'Hello world', (0, 0, 40, 22))
    layout(f, mono, 'long-word', (48, 0, 30, 22))
    layout(f, mono, 'abcdefghij', (0, 24, 30, 22))
    layout(f, mono, 'ab\ncd', (48, 24, 48, 22))
    layout(f, mono, 'Hello world', (0, 46, 48, 10), max_lines=1)
    layout(f, mono, 'Hello world', (48, 46, 48, 10), max_lines=1, tail=True)
    return f


def tab_case(mono):
    """Start alignment splits at the tab: the left part from the rectangle's left, the right
    part ending at x = the rectangle's width."""
    f = Frame()
    mono.draw(f, 'ab', 0, 0)
    mono.draw(f, 'cd', 96 - 2 * mono.cell, 0)
    return f


# The right-to-left label: U+05D0 U+05D1 " 12 (ok)" in UI language 25. The first strong
# character is Hebrew, so the paragraph is right to left. Classes: the two letters R; the space
# after them lies between R and a digit: R; "12" N; " (" after a digit before Latin: R; "ok" L;
# ")" at the end, after L: R. The brackets of class R are mirrored, the R runs reversed, and
# the runs written from the last to the first: "(" "ok" ") " "12" " " U+05D1 U+05D0. Start
# alignment in a right-to-left paragraph puts the line against the right edge.
RTL_DISPLAY = '(ok) 12 \u05d1\u05d0'

LABEL_RECTS = [(0, 0, 96, 22), (0, 26, 96, 10), (0, 40, 96, 10)]


def labels(mono):
    """The window of labels: a wrapped paragraph, a line shortened with "...", and the
    right-to-left line, each in its own rectangle on a cleared screen."""
    f = Frame()
    layout(f, mono, 'The quick brown fox jumps', LABEL_RECTS[0])
    layout(f, mono, 'Shortened with an ellipsis', LABEL_RECTS[1], max_lines=1)
    x, y, w, h = LABEL_RECTS[2]
    mono.draw(f, RTL_DISPLAY, x + w - len(RTL_DISPLAY) * mono.cell, y)
    return f


# --- the list screen: zone set 8, a title, a list of six rows, two soft keys and a scroll bar ----

# Zone set 8 (x, y, w, h): title 17, content 12, scroll bar 22, soft keys 13 and 14; the
# large-font list (UI language 33) moves the soft keys up to row 53 and gives a taller title.
LIST_ZONES = {
    'default': {'title': (0, 0, 87, 8), 'content': (0, 9, 92, 45), 'scroll': (93, 0, 3, 54),
                'left': (0, 56, 48, 9), 'right': (48, 56, 48, 9)},
    'large': {'title': (0, 0, 92, 15), 'content': (0, 15, 92, 38), 'scroll': (93, 0, 3, 53),
              'left': (0, 53, 48, 12), 'right': (48, 53, 48, 12)},
}
LIST_ROWS = 6
ITEM_INSET_SIDE, ITEM_INSET_TOP = 1, 1
HEBREW = {25}


def list_texts(language):
    """The texts shown, in display order, and whether their paragraph runs right to left. The
    Hebrew letters (outside the code page: the font's default glyph) make the paragraph right to
    left; a digit after them and a space is written to their left."""
    if language in HEBREW:
        return {'title': '\u05d2\u05d1\u05d0', 'left': '\u05d1\u05d0', 'right': '\u05d3\u05d2',
                'items': ['%d \u05d1\u05d0' % (i + 1) for i in range(LIST_ROWS)]}, True
    return {'title': 'Settings', 'left': 'Select', 'right': 'Back',
            'items': ['Item %d' % (i + 1) for i in range(LIST_ROWS)]}, False


def xor_rect(frame, rect):
    x, y, w, h = rect
    for j in range(max(0, y), min(frame.h, y + h)):
        for i in range(max(0, x), min(frame.w, x + w)):
            frame.p[j][i] ^= 1


def set_rect(frame, rect, v):
    x, y, w, h = rect
    for j in range(y, y + h):
        for i in range(x, x + w):
            frame.set(i, j, v)


def one_line(frame, mono, text, rect, rtl, end=False):
    """A line that fits: start alignment at the paragraph's start edge, end alignment at the
    other; answers the text's rectangle."""
    x, y, w, h = rect
    width = len(text) * mono.cell
    at_right = rtl != end
    tx = x + w - width if at_right else x
    mono.draw(frame, text, tx, y)
    return (tx, y, width, mono.height)


def scroll_bar_widget(frame, mono, rect, position, top):
    """The position's number right-aligned in the 9 by 8 box at x 87, a one-pixel track from 10
    rows down and a thumb (track / top high, at least 6) in proportion to the position."""
    x, y, w, h = rect
    set_rect(frame, (87, y, 9, 8), 0)
    number = str(position + 1)
    # The device's line loop: only the first line (the characters that fit the box's width)
    # fits its 8 rows.
    number = number[:mono.fits(9)]
    mono.draw(frame, number, 87 + 9 - len(number) * mono.cell, y)
    track_top, track_h = y + 10, h - 10
    set_rect(frame, (x + w - 3, track_top, 3, track_h), 0)
    set_rect(frame, (x + w - 2, track_top, 1, track_h), 1)
    thumb = min(track_h, max(6, track_h // top))
    at = track_top + (track_h - thumb) * min(max(position, 0), top - 1) // max(1, top - 1)
    set_rect(frame, (x + w - 3, at, 3, thumb), 1)


def soft_key(frame, mono, text, rect, right):
    """The soft keys' style: small bold, left and right alignment whatever the paragraph; a
    line taller than its zone is not drawn."""
    x, y, w, h = rect
    if mono.height > h:
        return
    width = len(text) * mono.cell
    mono.draw(frame, text, x + w - width if right else x, y)


def list_screen(mono, keys, language, focus):
    """The screen in its zones, painted in the window's child order: title, list, soft keys,
    scroll bar. Each list row starts row-height lower and reaches to the content's bottom; the
    item is inset 1 at the sides and the top. The focus item's content rectangle (its text with
    the insets) and then its text rectangle are inverted, which leaves the frame of insets."""
    f = Frame()
    z = LIST_ZONES['large' if language in (22, 23, 33, 34, 41) else 'default']
    texts, rtl = list_texts(language)
    one_line(f, mono, texts['title'], z['title'], rtl)
    cx, cy, cw, ch = z['content']
    step = ch // LIST_ROWS
    for r in range(LIST_ROWS):
        y = cy + r * step
        client = (cx + ITEM_INSET_SIDE, y + ITEM_INSET_TOP, cw - 2 * ITEM_INSET_SIDE, ch - r * step - ITEM_INSET_TOP)
        tx, ty, tw, th = one_line(f, mono, texts['items'][r], client, rtl)
        if r == focus:
            xor_rect(f, (max(0, tx - ITEM_INSET_SIDE), max(0, ty - ITEM_INSET_TOP), tw + 2 * ITEM_INSET_SIDE,
                         th + ITEM_INSET_TOP))
            xor_rect(f, (tx, ty, tw, th))
    soft_key(f, keys, texts['left'], z['left'], False)
    soft_key(f, keys, texts['right'], z['right'], True)
    scroll_bar_widget(f, mono, z['scroll'], focus, LIST_ROWS)
    return f


# --- the card: a link panel of a text, two links, an input field, a 3 by 2 table and a rule -------

CARD_ROWS_LEFT = 10   # the link layout starts no child with fewer rows left
CARD_TABLE = [('Mon', '9:00'), ('Tue', '10:30'), ('Wed', 'off')]
TABLE_ROW_GAP = 2     # rows apart, without borders
TABLE_LINE = 2        # the focused input's line: brackets and text centred on it


def or_text(frame, mono, text, x, y_top):
    """Glyphs ORed into the frame (the input's brackets)."""
    for i, ch in enumerate(text):
        for (col, row) in mono.font.cell_pixels(ch):
            if frame.get(x + i * mono.cell + col, y_top + row) == 0:
                frame.set(x + i * mono.cell + col, y_top + row, 1)


def card(tiny, small, first, focus, row):
    """The card from child `first` down, each child stacked under the one before until fewer
    than 10 rows remain. Labels and links are one line of the tiny font; the focused link is
    inverted over its text, a link that lost the focus is underlined one row below its text.
    The input is "[" "name" "]": small brackets, the tiny text one column into the first
    bracket's cell and centred on the bracket's height, inverted as a whole while focused. The
    table's columns are as wide as their widest cell (small font), one pixel apart and from the
    left, the second column right-aligned; rows are 2 pixels apart and the focused table's
    current row is inverted across the table. The rule is half the width, centred, one pixel."""
    f = Frame()
    children = ['text', 'link1', 'input', 'table', 'rule', 'link2']
    underlined = {'link1': focus != 'link1', 'link2': False}
    y = 0
    for name in children[first:]:
        if name == 'text':
            tiny.draw(f, 'Welcome', 0, y)
            h = tiny.height
        elif name in ('link1', 'link2'):
            text = 'First link' if name == 'link1' else 'Second link'
            tiny.draw(f, text, 0, y)
            w = len(text) * tiny.cell
            if underlined[name]:
                set_rect(f, (0, y + tiny.height, w, 1), 1)
            if focus == name:
                xor_rect(f, (0, y, w, tiny.height))
            h = tiny.height
        elif name == 'input':
            line = max(small.height, tiny.height)
            bw = small.cell
            or_text(f, small, '[', 0, y + (line - small.height) // 2)
            tx = bw - 1
            tiny.draw(f, 'name', tx, y + (line - tiny.height) // 2)
            cx = tx + 4 * tiny.cell
            or_text(f, small, ']', cx, y + (line - small.height) // 2)
            if focus == 'input':
                xor_rect(f, (0, y, cx + bw, line))
            h = line
        elif name == 'table':
            widths = [max(len(r[c]) for r in CARD_TABLE) * small.cell for c in range(2)]
            table_w = sum(widths) + len(widths) + 1
            ry = y
            for r, cells in enumerate(CARD_TABLE):
                small.draw(f, cells[0], 1, ry)
                x1 = 1 + widths[0] + 1
                small.draw(f, cells[1], x1 + widths[1] - len(cells[1]) * small.cell, ry)
                if focus == 'table' and r == row:
                    xor_rect(f, (0, ry, table_w, small.height))
                ry += small.height + TABLE_ROW_GAP
            h = ry - y
        else:
            xor_rect(f, (24, y, 48, 1))
            h = 1
        y += h
        if 65 - y < CARD_ROWS_LEFT:
            break
    return f


# The frames, first and after each press of key down: (first child shown, focus, the table's
# row). The focus moves to the next link shown; a focused table moves its cursor down a row,
# except while it is the last child shown and the card's end is not reached: then the card
# scrolls instead. Down on the text (one line, it cannot scroll) is refused, and the refusal
# (event 40, passed on as 113) makes the card start one child later. So the fourth press
# scrolls, bringing the rule and the second link into view, and the table's rows follow.
CARD_STEPS = [(0, 'link1', 0), (0, 'input', 0), (0, 'table', 0), (1, 'table', 0), (1, 'table', 1), (1, 'table', 2),
              (1, 'link2', 2)]


# --- the virtual list: 100 items, a grid of 4 rows on the whole screen ----------------------------

VLIST_ROWS = 4


def virtual_list(tiny, top):
    """Rows top..top + 3, each "Item NN" from the left of its grid cell (65 // 4 rows high)."""
    f = Frame()
    for k in range(VLIST_ROWS):
        tiny.draw(f, 'Item %02d' % (top + k), 0, k * (65 // VLIST_ROWS))
    return f


# --- the dialogs: zone set 8; the title goes to the indicator line, the soft keys' labels (small
# bold, as high as their zones) stand in zones 13 and 14 ------------------------------------------

DIALOG_CONTENT = (0, 9, 92, 45)
DIALOG_SCROLL = (93, 0, 3, 54)
DIALOG_ITEMS = ['One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten', 'Eleven']
DIALOG_ROWS = 4  # the list's grid set 106
DIALOG_SOFT_KEYS = ((0, 56, 48, 9), (48, 56, 48, 9))


def dialog_soft_keys(frame, keys, left, right):
    """The left label from its zone's left, the right one against its zone's right; a label
    not given (None) is hidden."""
    if keys is None:
        return
    if left:
        soft_key(frame, keys, left, DIALOG_SOFT_KEYS[0], False)
    if right:
        soft_key(frame, keys, right, DIALOG_SOFT_KEYS[1], True)


def dialog_text(content, text, keys=None, left=None, right=None, title=None, tiny=None):
    """A question, message or wait note: the text label in the content zone, medium bold with
    lines 1 pixel apart (kind 12), and the soft keys' labels (a wait note hides both). A message
    or wait note's title is the indicator line's (tiny)."""
    f = Frame()
    if title:
        indicator_title(f, tiny, title)
    layout(f, content, text, DIALOG_CONTENT, gap=1)
    dialog_soft_keys(f, keys, left, right)
    return f


# The title zone of set 8 and of set 89 (the picture viewer's).
TITLE_ZONES = {8: (0, 0, 87, 8), 89: (0, 0, 96, 9)}


def indicator_title(frame, tiny, text, zone_set=8):
    """The indicator line's title: a label with the label defaults (tiny plain, start
    alignment, word wrap, lines 2 pixels apart), the line's only child, from the left of the
    title zone of the screen in front (that screen claims no title of its own)."""
    if text:
        layout(frame, tiny, text, TITLE_ZONES[zone_set])
    return frame


def dialog_list(tiny, focus, top=0, items=DIALOG_ITEMS, keys=None, left=None, right=None, title=None):
    """A single-choice list (eleven items unless given): the rows of the grid from the
    content's top, four shown from item `top`; the focus item's text inverted; the scroll
    bar's number is the marked item's, its thumb the whole track (one page). The list's title
    is the indicator line's, in the title zone."""
    f = Frame()
    indicator_title(f, tiny, title)
    x, y, w, h = DIALOG_CONTENT
    step = h // DIALOG_ROWS
    for r in range(min(DIALOG_ROWS, len(items) - top)):
        rect = one_line(f, tiny, items[top + r], (x, y + r * step, w, h - r * step), False)
        if top + r == focus:
            xor_rect(f, rect)
    scroll_bar_widget(f, tiny, DIALOG_SCROLL, focus, 1)
    dialog_soft_keys(f, keys, left, right)
    return f


DIALOG_TITLE = (0, 0, 87, 8)


def dialog_password(title_font, field, title, shown, caret=True, keys=None, left=None, right=None):
    """A password entry: the title in the title zone in the bold the dialog asks for; the field
    in the content zone, one line of the small plain font from the zone's top left, a star for
    each character but the one just typed; when there is text, the caret after the last
    character: the device's caret line from the line's bottom (the font's height below its top)
    up to its top, both ends included. The caret's pixels blink: the display leaves them out in
    its blink phase 0 (caret=False). Then the soft keys' labels."""
    f = Frame()
    one_line(f, title_font, title, DIALOG_TITLE, False)
    x, y, w, h = DIALOG_CONTENT
    if shown:
        field.draw(f, shown, x, y)
    if shown and caret:
        cx = x + len(shown) * field.cell
        for row in range(y, y + field.height + 1):
            f.set(cx, row, 1)
    dialog_soft_keys(f, keys, left, right)
    return f


# The text entry: zone set 26. The counter (characters left) in the title line, right-aligned in
# the tiny face; the title is the editor's soft-key text, which the input method shows in the
# upper text zone (45) in the small bold face from its left; the number the numeric method
# draws in the lower text zone (44): its large view (the large bold face) lays the text out
# from its end, each line right-aligned, the lines counted from the window's bottom. The
# window holds (zone height + gap) // (face height + gap) lines with a gap of 1; drawn from
# the top, every line but the bottom one is the face's height plus the gap high, so the one
# line of a short number starts that far below the zone's top. No caret until the scroll keys
# show it. The soft keys' labels in zones 13 and 14; while there is text the numeric method's own
# clear button (key 26, text 1480) stands in zone 14.
ENTRY_TITLE_LINE = (0, 0, 96, 8)
ENTRY_UPPER = (0, 10, 96, 10)
ENTRY_LOWER = (0, 21, 96, 33)


def dialog_entry(tiny, label, digits, counter, title, number, left=None, right=None):
    f = Frame()
    x, y, w, h = ENTRY_TITLE_LINE
    tiny.draw(f, counter, x + w - len(counter) * tiny.cell, y)
    x, y, w, h = ENTRY_UPPER
    label.draw(f, title, x, y)
    x, y, w, h = ENTRY_LOWER
    gap = 1
    lines = (h + gap) // (digits.height + gap)
    top = y + (lines - 1) * (digits.height + gap)
    digits.draw(f, number, x + w - len(number) * digits.cell, top)
    dialog_soft_keys(f, label, left, right)
    return f


LIST_LANGUAGES = (1, 33, 25)


# --- the menu window: style 1 in zone set 8, three text rows, the soft keys and the scroll bar -----

MENU_CONTENT = (0, 9, 92, 45)
MENU_ROW_OFFSETS = (0, 14, 27)  # the text list's rows, from the content's top
MENU_SOFT_KEYS = ((0, 56, 48, 9), (48, 56, 48, 9))
MENU_SCROLL = (93, 0, 3, 54)
MENU_MAIN = ['Tools'] + ['Item %d' % i for i in range(2, 13)]


def menu_screen(content, tiny, keys, texts, top, focus_row, position):
    """The rows from item `top` on, wrapping past the last, each a composite inset 1 at the
    sides and the top whose text stands at the inset; the focused row's rectangle (the full
    row width, the text height and the top inset) and then its text band are inverted, which
    leaves the frame of insets. Then the soft keys' labels. The scroll bar shows the focused position among all the rows."""
    f = Frame()
    cx, cy, cw, ch = MENU_CONTENT
    for r, off in enumerate(MENU_ROW_OFFSETS):
        y = cy + off
        content.draw(f, texts[(top + r) % len(texts)], cx + 1, y + 1)
        if r == focus_row:
            xor_rect(f, (cx, y, cw, content.height + 1))
            xor_rect(f, (cx + 1, y + 1, cw - 2, content.height))
    soft_key(f, keys, 'Select', MENU_SOFT_KEYS[0], False)
    soft_key(f, keys, 'Back', MENU_SOFT_KEYS[1], True)
    scroll_bar_widget(f, tiny, MENU_SCROLL, position, len(texts))
    return f


# --- the soft-indication window: its children placed by the soft-indication layout ----------------

# The window stands in zone 12 of the zone set in front (zone set 8's content: (0, 9, 92, 45));
# its children are the owners' widgets: icons (UI images centred
# in their places: x + w // 2 - width // 2, likewise y) and labels (tiny plain, from their
# places' top left). The layout first paints every child to measure it and clears the area.
# Mode 5 (title, first and second line, each text one line of at most 9 rows), left to right:
# the compact title row, icon {6, 11, 16, 12} and text {22, 10, 63, 12}; the lines' icons at
# {6, 24, 16, 13} and {6, 37, 16, 13}, their texts at {22, 23, 63, 13} and {22, 36, 63, 13}.
SOFT_IND_MODE5 = [((6, 11, 16, 12), (22, 10, 63, 12)), ((6, 24, 16, 13), (22, 23, 63, 13)),
                  ((6, 37, 16, 13), (22, 36, 63, 13))]
SOFT_IND_AREA = (0, 9, 92, 45)


def soft_ind_mode5(tiny, images, rows):
    """rows: (UI image, text) of the title, the first and the second line."""
    f = Frame()
    for ((ix, iy, iw, ih), (tx, ty, tw, th)), (picture, text) in zip(SOFT_IND_MODE5, rows):
        img = images[picture]
        x0, y0 = ix + iw // 2 - img.w // 2, iy + ih // 2 - img.h // 2
        for y in range(img.h):
            for x in range(img.w):
                if ix <= x0 + x < ix + iw and iy <= y0 + y < iy + ih:
                    f.set(x0 + x, y0 + y, img.p[y][x])
        tiny.draw(f, text, tx, ty)
    return f


def soft_ind_generic(tiny, children):
    """The generic arrangement over the area {x0, y0, w0, h0} without a header child (id 102)
    outside the CJK languages: header 13, lines of 10. children: (line slot, text), each a child
    of its own indication's id (100 or more: from x0 over the whole width). Slot 0 {x0, 10, w0,
    11}; slot 2 {x0, y1 + 10, w0, h1 - 20}; slot 7 {x0, y1 + 29, w0, h1 - 19}, with y1 = y0 + 13
    and h1 = h0 - 13. A place whose bottom passes the area's is left out with its child."""
    f = Frame()
    x0, y0, w0, h0 = SOFT_IND_AREA
    y1, h1, d = y0 + 13, h0 - 13, 10
    places = {0: (x0, 10, w0, 11), 2: (x0, y1 + d, w0, h1 - 2 * d), 7: (x0, y1 + 3 * d - 1, w0, h1 - 2 * d + 1)}
    for slot, text in children:
        x, y, w, h = places[slot]
        if y + h <= y0 + h0:
            tiny.draw(f, text, x, y)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    mono = Mono(fonts(build)[('small', 'plain')])
    text_cases(mono).write(os.path.join(out, 'objui_text_cases.pbm'))
    tab_case(mono).write(os.path.join(out, 'objui_text_tab.pbm'))
    labels(mono).write(os.path.join(out, 'objui_labels.pbm'))
    tiny = Mono(fonts(build)[('tiny', 'plain')])
    keys = Mono(fonts(build)[('small', 'bold')])  # the soft keys' style
    for language in LIST_LANGUAGES:
        for focus in (1, 2):
            list_screen(tiny, keys, language, focus).write(os.path.join(out, 'objui_list_%d_focus%d.pbm' % (language, focus)))
    for i, (first, focus, row) in enumerate(CARD_STEPS):
        card(tiny, mono, first, focus, row).write(os.path.join(out, 'objui_card_%d.pbm' % (i + 1)))
    for top in (0, 1):
        virtual_list(tiny, top).write(os.path.join(out, 'objui_vlist_top%d.pbm' % top))
    content = Mono(fonts(build)[('medium', 'bold')])
    words = texts()
    select, back, clear = words[1505], words[1476], words[1480]  # the dialog's default labels
    dialog_text(content, 'Delete?', keys, 'Yes', 'No').write(os.path.join(out, 'objui_dialog_question.pbm'))
    dialog_text(content, 'Please wait').write(os.path.join(out, 'objui_dialog_wait.pbm'))
    # With the indicator line: a list's and a message's title in the title zone, and another
    # owner's title over a question, which has none of its own.
    dialog_list(tiny, 0, keys=keys, left='OK', right='Back', title='Pick').write(
        os.path.join(out, 'objui_dialog_list_title.pbm'))
    dialog_text(content, 'Saved', keys, 'OK', 'Back', title='Info', tiny=tiny).write(
        os.path.join(out, 'objui_dialog_message_title.pbm'))
    dialog_text(content, 'Delete?', keys, 'Yes', 'No', title='Inbox', tiny=tiny).write(
        os.path.join(out, 'objui_dialog_question_inbox.pbm'))
    for focus in (0, 2):
        dialog_list(tiny, focus, keys=keys, left='OK', right='Back').write(
            os.path.join(out, 'objui_dialog_list%d.pbm' % focus))
    # Moved down past the fourth row: the rows scroll by one and the fifth item comes in.
    dialog_list(tiny, 4, 1, keys=keys, left='OK', right='Back').write(os.path.join(out, 'objui_dialog_list4.pbm'))
    # The password typed with keys 7 and 9 ("pw"): the "w" in clear while its multi-tap lasts,
    # then hidden. The text is required: no left label while it is empty; once there is text
    # the right label is the clear label.
    tiny_bold = Mono(fonts(build)[('tiny', 'bold')])
    for name, shown in (('empty', ''), ('typed', '*w'), ('hidden', '**')):
        dialog_password(tiny_bold, mono, 'Password', shown, keys=keys, left=select if shown else None,
                        right=clear if shown else back).write(
            os.path.join(out, 'objui_dialog_password_%s.pbm' % name))
    # A text entry of at most 8 characters, empty, then "123" typed with keys 1, 2 and 3.
    large = Mono(fonts(build)[('large', 'bold')])
    for name, counter, number in (('empty', '   8', ''), ('123', '   5', '123')):
        dialog_entry(tiny, keys, large, counter, 'Number', number, select, clear if number else back).write(
            os.path.join(out, 'objui_dialog_entry_%s.pbm' % name))
    # The soft indications 120, 122 and 124 as the test's owners make them.
    soft_ind_mode5(tiny, ui_images(), [(35, 'Alarm'), (83, '07:30 Mon'), (84, 'Snooze 5 min')]).write(
        os.path.join(out, 'objui_soft_ind_mode5.pbm'))
    soft_ind_generic(tiny, [(0, 'Header line'), (2, 'Second line'), (7, 'Too low')]).write(
        os.path.join(out, 'objui_soft_ind_generic.pbm'))
    menu_text = Mono(fonts(build)[('medium', 'bold')])
    menu_screen(menu_text, tiny, keys, MENU_MAIN, 0, 0, 0).write(os.path.join(out, 'objui_menu_main_1.pbm'))
    menu_screen(menu_text, tiny, keys, MENU_MAIN, 0, 1, 1).write(os.path.join(out, 'objui_menu_main_2.pbm'))
    menu_screen(menu_text, tiny, keys, MENU_MAIN, 11, 0, 11).write(os.path.join(out, 'objui_menu_main_12.pbm'))


if __name__ == '__main__':
    main()
