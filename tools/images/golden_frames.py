#!/usr/bin/env python3
"""The golden frames of mmi/framework/paint/painter_golden_test.cpp and of the whole-emulator
menu and Java tests (tests/emulator/menu_test.cpp, java_run_test.cpp), computed from the handset's drawing rules,
independently of the C++ painters and layout: from the PBM art of data/images, the analog
clock's images as clock_images.cpp holds them, the texts of data/texts/en.txt and the BDF fonts
the language package is made from (as the package generator lays them into glyph cells).

    golden_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
W, H = 96, 65


class Frame:
    def __init__(self, w=W, h=H):
        self.w, self.h = w, h
        self.p = [[0] * w for _ in range(h)]

    def get(self, x, y):
        return self.p[y][x] if 0 <= x < self.w and 0 <= y < self.h else 0

    def set(self, x, y, v=1):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = v

    def write(self, path):
        with open(path, 'w') as f:
            f.write('P1\n%d %d\n' % (self.w, self.h))
            for row in self.p:
                f.write(' '.join(str(v) for v in row) + '\n')


def read_pbm(path):
    toks = []
    for line in open(path):
        toks += line.split('#')[0].split()
    assert toks[0] == 'P1', path
    w, h = int(toks[1]), int(toks[2])
    bits = ''.join(toks[3:])
    img = Frame(w, h)
    for i in range(w * h):
        img.p[i // w][i % w] = int(bits[i])
    return img


def ui_images():
    """The package's UI images by number (data/images/NNNN.pbm)."""
    folder = os.path.join(ROOT, 'data/images')
    return {int(n[:4]): read_pbm(os.path.join(folder, n)) for n in os.listdir(folder) if re.fullmatch(r'\d{4}\.pbm', n)}


def wrap_words(font, text, width):
    """Words on lines while they fit the width; a word wider than a line ends it before its
    first character that does not fit, as the text painter breaks a line without a space."""
    lines = ['']
    for w in text.split():
        t = (lines[-1] + ' ' + w).strip()
        if lines[-1] and font.width(t) > width:
            lines.append(w)
        else:
            lines[-1] = t
        while font.width(lines[-1]) > width:
            cut = max([k for k in range(1, len(lines[-1]) + 1) if font.width(lines[-1][:k]) <= width] or [1])
            lines[-1:] = [lines[-1][:cut], lines[-1][cut:]]
    return lines


def clock_images():
    """The face and hand images of clock_images.cpp, by id, from their page-format bytes."""
    src = open(os.path.join(ROOT, 'mmi/framework/paint/clock_images.cpp')).read()
    arrays = {m.group(1): [int(b, 16) for b in re.findall(r'0x([0-9A-Fa-f]{2})', m.group(2))]
              for m in re.finditer(r'constexpr std::uint8_t (\w+)\[\] = \{(.*?)\};', src, re.S)}
    images = {}
    for m in re.finditer(r'\{(\d+), \{(\w+), nullptr, (\d+), (\d+)\}\}', src):
        ident, name, w, h = int(m.group(1)), m.group(2), int(m.group(3)), int(m.group(4))
        data = arrays[name]
        img = Frame(w, h)
        for y in range(h):
            for x in range(w):
                img.p[y][x] = (data[(y // 8) * w + x] >> (y % 8)) & 1
        images[ident] = img
    return images


class Font:
    """A BDF font laid into glyph cells: cell width from the bounding box, cell height ascent +
    descent, each glyph at its BBX offsets, with embolden each ink column also set one to the
    right (within the cell)."""

    def __init__(self, path, embolden):
        self.embolden = embolden
        self.glyphs = {}
        code, bbx, rows, in_bitmap = None, None, [], False
        for line in open(path):
            f = line.split()
            if not f:
                continue
            if in_bitmap:
                if f[0] == 'ENDCHAR':
                    in_bitmap = False
                    self.glyphs[code] = (bbx, rows)
                else:
                    rows.append((int(f[0], 16), len(f[0]) * 4))
                continue
            if f[0] == 'FONTBOUNDINGBOX':
                self.cell = int(f[1])
            elif f[0] == 'FONT_ASCENT':
                self.ascent = int(f[1])
            elif f[0] == 'FONT_DESCENT':
                self.descent = int(f[1])
            elif f[0] == 'ENCODING':
                code = int(f[1])
            elif f[0] == 'BBX':
                bbx = tuple(int(v) for v in f[1:5])
            elif f[0] == 'BITMAP':
                in_bitmap, rows = True, []

    def height(self):
        return self.ascent + self.descent

    def cell_pixels(self, ch):
        """Set pixels of a character's cell as (column, row from the cell's top)."""
        (w, h, xoff, yoff), rows = self.glyphs[ord(ch)]
        top = self.ascent - (yoff + h)
        out = set()
        for r, (bits, nbits) in enumerate(rows):
            row = top + r
            if not 0 <= row < self.height():
                continue
            for c in range(w):
                if bits >> (nbits - 1 - c) & 1:
                    for k in range(2 if self.embolden else 1):
                        col = xoff + c + k
                        if 0 <= col < self.cell:
                            out.add((col, row))
        return out

    def draw(self, frame, text, pen, baseline):
        """Replace: each cell's rows take the glyph's bits."""
        for ch in text:
            ink = self.cell_pixels(ch)
            for col in range(self.cell):
                for row in range(self.height()):
                    frame.set(pen + col, baseline - self.ascent + row, 1 if (col, row) in ink else 0)
            pen += self.cell
        return pen

    def width(self, text):
        return self.cell * len(text)


def fonts(build):
    """The package's fonts by (name, style), as data/fonts/fonts.txt lists them."""
    table = {}
    for line in open(os.path.join(ROOT, 'data/fonts/fonts.txt')):
        f = line.split('#')[0].split()
        if len(f) >= 3:
            table[(f[0], f[1])] = Font(os.path.join(build, 'fonts', f[2] + '.bdf'), len(f) > 3 and f[3] == 'embolden')
    return table


def blit(frame, img, x, y, flip=False, mirror=False, op='copy'):
    for j in range(img.h):
        for i in range(img.w):
            v = img.p[img.h - 1 - j if flip else j][img.w - 1 - i if mirror else i]
            if op == 'copy':
                frame.set(x + i, y + j, v)
            elif v:
                frame.set(x + i, y + j, 1)


def level_bar(images):
    """Volume bar (kind 0) at 6 of 10: the full screen window with its margins left 3 and
    bottom 13, bottom-aligned, so the 32-row segments stand on row 51 from x 3, 10 apart."""
    f = Frame()
    for i in range(6):
        blit(f, images[295 + i], 3 + 10 * i, 65 - 13 - 32)
    return f


# The hands: quadrant 0 draws image e of its set as it is, quadrant 1 image 30 - e upside
# down, quadrant 2 image e - 30 upside down and mirrored, quadrant 3 image 60 - e mirrored.
QUADRANTS = [(1, 0, -1, 1), (1, 1, -1, -1), (0, 1, 2, -1), (0, 0, 2, 1)]


def hand(face, clock, first, entry):
    q = entry // 15
    k, flip, mirror = [(entry, False, False), (30 - entry, True, False), (entry - 30, True, True),
                       (60 - entry, False, True)][q]
    img = clock[first + k]
    starts_right, starts_below, dx, dy = QUADRANTS[q]
    x = face.w // 2 - (0 if starts_right else img.w) + dx
    y = (face.h // 2 if starts_below else face.h // 2 - img.h) + dy
    blit(face, img, x, y, flip=flip, mirror=mirror, op='or')


WEEKDAYS = ['Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat', 'Sun']


def weekday(year, month, day):
    # 0 Monday .. 6 Sunday, by the handset's rule.
    y = year - 1 if month <= 2 else year
    m = month - 2 if month > 2 else month + 10
    w = (y % 100 + (26 * m - 2) // 10 + (y // 100) // 4 + day + (y % 100) // 4 - 2 * (y // 100)) % 7
    return 6 if w - 1 < 0 else w - 1


def analog_clock(clock, font_table, date, hour, minute):
    """The face centred at the screen's top, the hands, and the date band: the date at
    (4, 61) and the weekday at x 65 in the small font, the band from 60 - text height over
    text height + 5 rows inverted."""
    face = Frame(clock[373].w, clock[373].h)
    blit(face, clock[373], 0, 0)
    hand(face, clock, 375, minute)
    h = hour - 12 if hour > 11 else hour
    hand(face, clock, 391, h * 5 + minute // 12)
    f = Frame()
    blit(f, face, (96 - face.w) // 2, 0)
    small = font_table[('small', 'plain')]
    year, month, day = date
    small.draw(f, '%02d.%02d.%02d' % (day, month, year % 100), 4, 61)
    small.draw(f, WEEKDAYS[weekday(year, month, day)], 65, 61)
    top = 60 - small.height()
    for y in range(top, min(65, top + small.height() + 5)):
        for x in range(96):
            f.set(x, y, 1 - f.get(x, y))
    return f


def digital_clock(font_table, date, hour, minute):
    """The time in "digi" "24" centred, its top 8 rows down; the date in "digi" "13" at
    (13, 43), tops of the text."""
    f = Frame()
    big, small = font_table[('digi', '24')], font_table[('digi', '13')]
    t = '%02d:%02d' % (hour, minute)
    big.draw(f, t, (96 - big.width(t)) // 2, 8 + big.ascent)
    year, month, day = date
    small.draw(f, '%02d.%02d.%04d' % (day, month, year), 13, 43 + small.ascent)
    return f


def texts():
    out = {}
    for line in open(os.path.join(ROOT, 'data/texts/en.txt')):
        if line.startswith('#') or not line.strip():
            continue
        ident, _, text = line.rstrip('\n').partition(' ')
        out[int(ident)] = text
    return out


# The main menu's entries: text id and icon id (data/images/06NN.pbm).
# The main menu's words: 1341, 1343 and 1344 are profile names, so three entries have their own.
MAIN_MENU = [(t, 600 + i) for i, t in enumerate((1340, 1980, 1342, 1981, 1982, 1345, 1346, 1347, 1348, 1349))]
SETTINGS = [1351, 1352, 1353, 1354]
# The phonebook menu ("Names" in idle): search, add, erase, copy, speed dials, own numbers,
# memory status.
PHONEBOOK = [1544, 1545, 1554, 1568, 1569, 1449, 1161]
MENU_TOP, MENU_HEIGHT = 9, 45  # the menu area, below the status line and above the softkeys


def softkeys(frame, font_table, left, right):
    """Softkey labels in "small" "bold", standing on the bottom row: left at x 0, right against
    the right edge."""
    small = font_table[('small', 'bold')]
    base = 65 - small.descent
    small.draw(frame, left, 0, base)
    small.draw(frame, right, 96 - small.width(right), base)


def status_menu(frame, font_table, header, path):
    """The status line in the menu layout, "tiny" "plain" with 3 pixels after each text: the path
    against the right edge, the header centred in the whole width, and a line on row 3 from
    each side up to 3 pixels before the header's field and from the header's text on to the
    path's field."""
    tiny = font_table[('tiny', 'plain')]
    pad = 3
    right = 96 - (tiny.width(path) + pad)
    tiny.draw(frame, path, right + pad, tiny.ascent)
    field = tiny.width(header) + pad
    start = (96 - field) // 2
    tiny.draw(frame, header, start, tiny.ascent)
    for x in range(0, start - pad):
        frame.set(x, 3)
    for x in range(start + field - pad, right):
        frame.set(x, 3)


def thumb(n, p, h):
    """Top and height of the scroll bar's thumb for n entries, the highlight at p."""
    if n > 1 and p > 0:
        height = max(int((h - 2) / n), 6)
        top = h - height - 1 if p >= n else int((h - 2 - height) / (n - 1) * (p - 1)) + 1
        return top, height
    return 1, h - 2


def scroll_bar(frame, n, p):
    """A track down column 94 of the menu area and a thumb 3 pixels wide (columns 93-95) over it."""
    for y in range(MENU_TOP, MENU_TOP + MENU_HEIGHT):
        frame.set(94, y)
    top, height = thumb(n, p, MENU_HEIGHT)
    for y in range(MENU_TOP + top, MENU_TOP + top + height):
        for x in (93, 94, 95):
            frame.set(x, y)


def menu_frame(n, j):
    """Picture j of entry n's animation (anim_art.py numbers them 800 + 10 (n - 1) + j); its last
    picture, after the four frames, is the entry's icon."""
    return 800 + 10 * (n - 1) + j if j < 4 else MAIN_MENU[n - 1][1]


# Without a SIM toolkit menu the last entry, SIM services, is hidden.
MAIN_MENU_SHOWN = len(MAIN_MENU) - 1


def main_menu(images, font_table, text, n, picture=-1):
    """The main menu at entry n: its text in "large" "bold" 3 pixels below the area's top,
    centred in the 92 pixels left of the scroll bar's box; its icon (or the animation's
    picture, None for none yet) centred over the area with 8 pixels kept free on its right,
    standing one pixel above the area's bottom."""
    f = Frame()
    text_id, icon_id = MAIN_MENU[n - 1]
    status_menu(f, font_table, text[1499], str(n))
    scroll_bar(f, MAIN_MENU_SHOWN, n)
    large = font_table[('large', 'bold')]
    label = text[text_id]
    large.draw(f, label, (92 - large.width(label)) // 2, MENU_TOP + 3 + large.ascent)
    if picture is not None:
        icon = images[icon_id if picture == -1 else picture]
        blit(f, icon, (96 - (icon.w + 8)) // 2, MENU_TOP + MENU_HEIGHT - 1 - icon.h, op='or')
    softkeys(f, font_table, text[1505], text[1476])
    return f


def settings_list(font_table, text, n, rows=2, header=1981, entries=SETTINGS):
    """The settings list (or another list view: its header and entries' text ids) with entry n
    highlighted: rows 17 pixels high ("medium" "bold", 2 pixels above and below, 1 to the
    left); the rows that fit the area, from the first entry on while the highlight is among
    them; the highlighted row inverted up to the scroll bar's box (columns 0-91)."""
    f = Frame()
    status_menu(f, font_table, text[header], str(n))
    scroll_bar(f, len(entries), n)
    medium = font_table[('medium', 'bold')]
    first = max(1, n - rows + 1)
    for i in range(rows):
        entry = first + i
        top = MENU_TOP + 17 * i
        medium.draw(f, text[entries[entry - 1]], 1, top + 2 + medium.ascent)
        if entry == n:
            for y in range(top, top + 17):
                for x in range(92):
                    f.set(x, y, 1 - f.get(x, y))
    softkeys(f, font_table, text[1505], text[1476])
    return f


def note(images, font_table, words, picture):
    """An information note over the whole screen: its picture at the top right corner; its text
    in "large" "bold" from the left edge, word by word in lines that end before the picture
    or at a line break (a word wider than a line ends it before its first character that does
    not fit), the first line's cells 3 pixels down (the top margin), the lines 16 pixels apart (cell
    height 14 and a line spacing of 2). Nothing else is drawn: no softkey labels."""
    f = Frame()
    icon = images[picture]
    blit(f, icon, 96 - icon.w, 0)
    large = font_table[('large', 'bold')]
    room = 96 - icon.w
    lines = []
    # A "\\n" in the package's text is a line break of its own.
    for part in words.split('\\n'):
        lines += wrap_words(large, part, room)
    for i, line in enumerate(lines):
        large.draw(f, line, 0, 3 + 16 * i + large.ascent)
    return f


def java_loading(images, font_table, text, frame=0):
    """The Java loading picture's first frame: the cup (image 116) at (3, 14), animation frame
    109 + frame at (22, 14), and text 218 in the softkey font ("small" "bold") from row 30,
    left-aligned; a text wider than 94 pixels breaks after its first '-' (else at its first
    space), the rest on row 41."""
    f = Frame()
    blit(f, images[116], 3, 14)
    blit(f, images[109 + frame], 22, 14)
    small = font_table[('small', 'bold')]
    words = text.get(218, '')
    lines = [words]
    if small.width(words) > 94:
        cut = words.find('-')
        lines = [words[:cut + 1], words[cut + 1:]] if cut >= 0 else words.split(' ', 1)
    for k, line in enumerate(lines):
        small.draw(f, line, 0, 30 + 11 * k + small.ascent)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    images = ui_images()
    clock = clock_images()
    table = fonts(build)
    level_bar(images).write(os.path.join(out, 'level_bar_6.pbm'))
    analog_clock(clock, table, (2026, 6, 5), 10, 8).write(os.path.join(out, 'analog_clock_1008.pbm'))
    analog_clock(clock, table, (2026, 12, 20), 3, 45).write(os.path.join(out, 'analog_clock_0345.pbm'))
    digital_clock(table, (2026, 6, 5), 10, 8).write(os.path.join(out, 'digital_clock_1008.pbm'))
    text = texts()
    for n in (1, 2, 3, 4, 9):
        main_menu(images, table, text, n).write(os.path.join(out, 'menu_main_%d.pbm' % n))
    for n in (1, 2):
        settings_list(table, text, n).write(os.path.join(out, 'menu_settings_%d.pbm' % n))
    for n in (1, 2):
        settings_list(table, text, n, header=1508, entries=PHONEBOOK).write(
            os.path.join(out, 'phonebook_menu_%d.pbm' % n))
    note(images, table, text[1305], 165).write(os.path.join(out, 'note_invalid_number.pbm'))
    main_menu(images, table, text, 1, None).write(os.path.join(out, 'menu_main_1_anim_none.pbm'))
    for j in range(4):
        main_menu(images, table, text, 1, menu_frame(1, j)).write(os.path.join(out, 'menu_main_1_anim_%d.pbm' % j))
    java_loading(images, table, text).write(os.path.join(out, 'java_loading.pbm'))


if __name__ == '__main__':
    main()
