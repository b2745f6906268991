#!/usr/bin/env python3
"""The golden frames of the editor screen run (objui/input/editor_frames_test.cpp): an editor
screen in a window of zone set 26 (of the set its mode names for the number field and pinyin),
opened by a panel application, and the text its input method
draws after keys pressed, computed from the BDF fonts the language package is made from and the
zone, view and caret rules, independently of the C++ layout.

    input_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import Frame, fonts, texts  # noqa: E402
from objui_frames import Mono, layout  # noqa: E402

# Zone set 26: the lower text zone (44), where the method draws its text, and the right soft
# key's zone (14).
LOWER_TEXT = (0, 21, 96, 33)
# Zone set 24, which the phone number mode names: its lower text zone leaves the scroll bar's
# columns on the right. The number method's view is as wide as that zone.
NUMBER_TEXT = (0, 21, 92, 33)
RIGHT_SOFT_KEY = (48, 56, 48, 9)
CLEAR_TEXT = 1480  # the numeric method's clear button
# The phone number field (mode 18, the number method's first variant) in the large face sets
# its lines without a gap.
LINE_GAP = 0


def number_field(digits, keys, clear, number):
    """The phone number field in zone set 24: the number method's large view lays the text out
    from its end, each line against the zone's right edge, the lines counted from the zone's bottom: the zone
    holds (height + gap) // (face height + gap) lines, and every line above the bottom one is
    the face's height plus the gap high, so one short line starts that far below the zone's top.
    No caret until the scroll keys show it. While there is text the method's clear button stands
    in the right soft key's zone, right-aligned in the soft keys' small bold."""
    f = Frame()
    x, y, w, h = NUMBER_TEXT
    lines = (h + LINE_GAP) // (digits.height + LINE_GAP)
    top = y + (lines - 1) * (digits.height + LINE_GAP)
    digits.draw(f, number, x + w - len(number) * digits.cell, top)
    if number:
        kx, ky, kw, kh = RIGHT_SOFT_KEY
        if keys.height <= kh:
            keys.draw(f, clear, kx + kw - len(clear) * keys.cell, ky)
    return f


# The editor panel's font code (0xC03A) is 1 unless set: the text methods draw in the large
# bold face, one pixel between lines. The package's faces have no spacing beside or above
# their glyphs, so a character advances by the cell and a line is the face's height.
TEXT_FACE = ('large', 'bold')


def caret_rows(face):
    """The caret's end bar on the zone's first line: from one row above the line's top to the
    row after its glyphs (top + line height), kept inside the method's zone, so the row above
    the zone (between zones 45 and 44) takes nothing."""
    _, y, _, h = LOWER_TEXT
    return range(y, min(y + face.height, y + h - 1) + 1)


def clear_label(f, keys, clear):
    """The clear button in the right soft key's zone, right-aligned in the soft keys' small
    bold."""
    kx, ky, kw, kh = RIGHT_SOFT_KEY
    if keys.height <= kh:
        keys.draw(f, clear, kx + kw - len(clear) * keys.cell, ky)


def latin_field(face, keys, clear, shown, caret_index):
    """A left-to-right text method (the Latin one, and the form method's template view): the
    text from the zone's top left, the bar caret an end bar one pixel wide at the caret's x less
    one (the record's right offset), inverting what it covers. While there is text the clear
    button stands in the right soft key's zone."""
    f = Frame()
    x, y, _, _ = LOWER_TEXT
    face.draw(f, shown, x, y)
    cx = x + caret_index * face.cell - 1
    for row in caret_rows(face):
        f.set(cx, row, 1 - f.get(cx, row))
    if shown:
        clear_label(f, keys, clear)
    return f


def arabic_field(face, shown):
    """The right-to-left letter method: the line ends at the zone's right edge, its characters
    in display order. The package's faces have no Arabic letters, so each shows as the faces'
    default '?'. The Arabic caret at the caret's x (the line's left end after the last letter
    typed, in this direction): an end bar as the Latin one but painted over, and a one-row
    stroke on the line's top row from three pixels ahead in the reading direction (to the left)
    to the caret. The package holds English texts only: in UI language 16 the clear button's
    text is none, and the button shows nothing."""
    f = Frame()
    x, y, w, _ = LOWER_TEXT
    start = x + w - len(shown) * face.cell
    face.draw(f, '?' * len(shown), start, y)
    cx = start
    for row in caret_rows(face):
        f.set(cx, row)
    for px in range(cx - 3, cx + 1):
        f.set(px, y)
    return f


# Zone set 108 of the large-font list (UI language 22), which the pinyin modes name: the content
# zone, where the Chinese methods draw their text.
PINYIN_TEXT = (0, 28, 92, 25)
# The package has no large plain face, which the Chinese methods ask for: a look-up falls back
# to the last face of that name, the large bold.
PINYIN_FACE = ('large', 'bold')


def pinyin_field(face, count):
    """The pinyin method once a candidate is taken: the composition line and the candidate list
    are empty, and the text holds the characters taken, from the content zone's top left. The
    package's faces have no CJK characters, so each shows as the default '?'. The bar caret of
    the run-based engine stands at the caret's x itself (its offsets apply to a bar under a span,
    which the caret has not), from the line's top (the row above lies outside the zone) to the
    row after its glyphs, inverting what it covers."""
    f = Frame()
    x, y, _, h = PINYIN_TEXT
    face.draw(f, '?' * count, x, y)
    cx = x + count * face.cell
    for row in range(y, min(y + face.height, y + h - 1) + 1):
        f.set(cx, row, 1 - f.get(cx, row))
    return f


# Zone set 30, the two-line variant of the Latin mode's set 29: the upper text zone (45) two lines
# high beside the icon zone (21), the lower text zone (44) under it.
TWO_LINE_LABEL = (16, 10, 80, 20)
TWO_LINE_TEXT = (0, 31, 96, 23)
# The small face (font code 3) sets its lines two pixels apart.
SMALL_GAP = 2


def two_line_field(face, label_face, keys, clear, title, shown):
    """The Latin method in the two-line layout: the title (the label's text in the style of the
    upper text zone, small bold, word-wrapped as the text output lays out a label, two lines in
    this zone) in the upper zone; the text in the small
    bold face from the lower zone's top left, a word longer than a line cut where the line is
    full (a character fits while the line's width holds it), each further line the face's
    height and the gap lower, as many as the zone's height holds. The last letter is pending:
    no caret. The clear button stands in the right soft key's zone."""
    f = Frame()
    layout(f, label_face, title, TWO_LINE_LABEL)
    x, y, w, h = TWO_LINE_TEXT
    per_line = face.fits(w)
    top = y
    for i in range(0, len(shown), per_line):
        if top + face.height > y + h:
            break
        face.draw(f, shown[i:i + per_line], x, top)
        top += face.height + SMALL_GAP
    clear_label(f, keys, clear)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    digits = Mono(table[('large', 'bold')])
    keys = Mono(table[('small', 'bold')])
    clear = texts()[CLEAR_TEXT]
    # "0123", '*' three times (* + p), the multi-tap time out, then "45".
    number_field(digits, keys, clear, '0123p45').write(os.path.join(out, 'input_phone_pause.pbm'))
    face = Mono(table[TEXT_FACE])
    # 44-33-555-555-666 with the multi-tap time out after each: sentence case gives the capital.
    latin_field(face, keys, clear, 'Hello', 5).write(os.path.join(out, 'input_latin_hello.pbm'))
    # The form "\(NNN\)" after 1-2-3: the template shows the literals around the three places
    # and the caret stands after the third, before the closing parenthesis.
    latin_field(face, keys, clear, '(123)', 4).write(os.path.join(out, 'input_form_paren.pbm'))
    # Teh (2 twice) and noon (7) in UI language 16.
    arabic_field(face, '\u062a\u0646').write(os.path.join(out, 'input_arabic_word.pbm'))
    # "mi" (6-4) and the left soft key: one character taken.
    pinyin_field(Mono(table[PINYIN_FACE]), 1).write(os.path.join(out, 'input_pinyin_committed.pbm'))
    # 2-3 alternately, seventeen letters, with a title wider than the screen.
    two_line_field(keys, keys, keys, clear, 'Message to send:',
                   'Ad' + 'ad' * 7 + 'a').write(os.path.join(out, 'input_latin_two_lines.pbm'))


if __name__ == '__main__':
    main()
