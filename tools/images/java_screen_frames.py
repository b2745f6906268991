#!/usr/bin/env python3
"""The golden frames of the command and high-level screen MIDlets of tests/midlets (commands,
screens, selector; tests/emulator/java_screens_test.cpp), composed from the BDF fonts, the
command menu's rules and the screens' layout rules
(java/classes/src/javax/microedition/lcdui/SCREENS.md), independently of the Java classes and
the C++ natives:

- Java fonts: "small" plain is the face fonts.txt names, "medium" plain the 6x13B face, the soft-key font
  "small" bold. A Java font's ascent is the BDF ascent + 1, its descent the BDF descent - 1,
  its leading 2; a text box whose top is y has its glyph cells from row y + 1; black text sets
  the glyphs' ink, white text clears it;
- the soft-key line: the rows of one soft-key font line under the usable height, each half
  cleared, the left label at x 0, the right one against the right edge, box tops on its first row;
- the command menu: the title (text 1506) centred with a box top of -1 and lines at half the
  small ascent, items from one row under the title, an item height plus 2 apart, the
  highlighted one a black bar with white text, soft keys 1516 and 1476.

    java_screen_frames.py BUILD_DIR OUT_DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden_frames  # noqa: E402

W, H = 96, 65


class JavaFont:
    def __init__(self, bdf):
        self.bdf = bdf
        self.ascent = bdf.ascent + 1
        self.descent = bdf.descent - 1
        self.leading = 2
        self.height = self.ascent + self.descent + self.leading

    def width(self, text):
        return self.bdf.cell * len(text)

    def draw(self, frame, text, x, top, anchor='left', white=False, clip_bottom=H):
        w = self.width(text)
        if anchor == 'hcenter':
            x -= w // 2
        elif anchor == 'right':
            x -= w
        for i, ch in enumerate(text):
            for col, row in self.bdf.cell_pixels(ch):
                px, py = x + i * self.bdf.cell + col, top + 1 + row
                if 0 <= py < clip_bottom:
                    frame.set(px, py, 0 if white else 1)

    def fit(self, text, width):
        if self.width(text) <= width:
            return text
        n = len(text)
        while n > 0 and self.width(text[:n]) + self.width('...') > width:
            n -= 1
        return text[:n] + '...'


class Look:
    def __init__(self, build):
        table = golden_frames.fonts(build)
        self.small = JavaFont(table[('small', 'plain')])
        self.medium = JavaFont(table[('medium', 'bold')])
        self.softkey = JavaFont(table[('small', 'bold')])
        self.text = golden_frames.texts()
        self.usable = H - self.softkey.height
        self.title_h = self.small.ascent + self.small.descent + 1

    def softkeys(self, f, left, right):
        for y in range(self.usable, H):
            for x in range(W):
                f.set(x, y, 0)
        if left:
            self.softkey.draw(f, self.softkey.fit(left, W // 2), 0, self.usable)
        if right:
            self.softkey.draw(f, self.softkey.fit(right, W // 2), W, self.usable, 'right')

    def title(self, f, text):
        text = self.small.fit(text, W)
        tw = self.small.width(text)
        self.small.draw(f, text, W // 2, -1, 'hcenter', clip_bottom=self.usable)
        y = self.small.ascent // 2
        for x in range(0, (W - tw) // 2 - 3 + 1):
            f.set(x, y)
        for x in range((W + tw) // 2 + 1, W):
            f.set(x, y)

    def bar(self, f, y, h):
        for yy in range(y, min(y + h, self.usable)):
            for x in range(W):
                f.set(x, yy)

    def menu(self, items, selected, top=0):
        """The command menu over the items (the commands after the first), row `selected` lit."""
        f = golden_frames.Frame()
        self.title(f, self.text[1506])
        ih = self.medium.height
        y = self.title_h
        n = len(items)
        for row in range(n):
            if y + ih > self.usable:
                break
            label = self.medium.fit(items[(top + row) % n], W)
            lit = row == selected
            if lit:
                self.bar(f, y, ih)
            self.medium.draw(f, label, 2, y, white=lit, clip_bottom=self.usable)
            y += ih + 2
        self.softkeys(f, self.text[1516], self.text[1476])
        return f

    def canvas(self, text, left, right):
        """The test canvas: its text in small at (0, 0) over white."""
        f = golden_frames.Frame()
        self.small.draw(f, text, 0, 0)
        self.softkeys(f, left, right)
        return f

    def screen(self, title, ticker=None, offset=0):
        f = golden_frames.Frame()
        self.title(f, title)
        top = self.title_h
        if ticker is not None:
            x = W - offset % (self.small.width(ticker) + W)
            self.small.draw(f, ticker, x, self.title_h - 1, clip_bottom=self.usable)
            top += self.title_h
        return f, top

    def mark(self, f, y, exclusive, on, lit):
        x = 2
        for i in range(7):
            for j in (0, 6):
                f.set(x + i, y + j, 0 if lit else 1)
                f.set(x + j, y + i, 0 if lit else 1)
        if exclusive:
            for cx, cy in ((x, y), (x + 6, y), (x, y + 6), (x + 6, y + 6)):
                f.set(cx, cy, 1 if lit else 0)
        if on:
            for i in range(3):
                for j in range(3):
                    f.set(x + 2 + i, y + 2 + j, 0 if lit else 1)

    def list(self, title, kind, items, focus, selected=(), ticker=None, offset=0, left=None, right=None, first=None):
        """A list screen; `first` the element in the first row (the focus' view by default)."""
        f, top = self.screen(title, ticker, offset)
        rh = self.medium.height
        rows = 0 if self.usable - top < rh else (self.usable - top - rh) // (rh + 2) + 1
        if first is None:
            first = max(0, focus - rows + 1)
        for r in range(rows):
            i = first + r
            if i >= len(items):
                break
            y = top + r * (rh + 2)
            lit = i == focus
            if lit:
                self.bar(f, y, rh)
            x = 2
            if kind != 'implicit':
                self.mark(f, y + (rh - 7) // 2, kind == 'exclusive', i in selected, lit)
                x = 11
            self.medium.draw(f, self.medium.fit(items[i], W - x), x, y, white=lit, clip_bottom=self.usable)
        self.softkeys(f, left, right)
        return f

    def alert(self, title, text, left):
        f, top = self.screen(title)
        lh = self.medium.height
        for k, line in enumerate(wrap(self.medium, text, W - 4)):
            if top + (k + 1) * lh > self.usable:
                break
            self.medium.draw(f, line, 2, top + k * lh, clip_bottom=self.usable)
        self.softkeys(f, left, None)
        return f


def wrap(font, text, width):
    """Lines broken at spaces (a word too wide at the last character that fits)."""
    lines = []
    for para in text.split('\n'):
        words, line = para.split(' '), ''
        for w in words:
            t = (line + ' ' + w) if line else w
            if font.width(t) <= width:
                line = t
                continue
            if line:
                lines.append(line)
            while font.width(w) > width:
                n = width // font.bdf.cell
                lines.append(w[:n])
                w = w[n:]
            line = w
        lines.append(line)
    return lines


TICKER_OFFSET = 40  # the ticker's position in the goldens: 10 steps of 4 pixels


def main():
    build, out = sys.argv[1], sys.argv[2]
    look = Look(build)
    t = look.text

    def write(frame, name):
        frame.write(os.path.join(out, name + '.pbm'))

    # The command MIDlet: one OK, OK and EXIT, OK, HELP and EXIT; the menu; a chosen command.
    write(look.canvas('Canvas', 'Go', None), 'java_cmd_ok')
    write(look.canvas('Canvas', 'Go', 'Quit'), 'java_cmd_ok_exit')
    write(look.canvas('Canvas', t[1506], 'Quit'), 'java_cmd_three')
    write(look.menu(['Go', 'Info'], 0), 'java_cmd_menu_go')
    write(look.menu(['Go', 'Info'], 1), 'java_cmd_menu_info')
    write(look.canvas('Go', t[1506], 'Quit'), 'java_cmd_chosen_go')

    select, mark, unmark, done = t[1505], t[204], t[206], t[1479]
    numbers = ['One', 'Two', 'Three']
    write(look.list('Implicit', 'implicit', numbers, 0, ticker='News', offset=TICKER_OFFSET, left=select, right='Next'),
          'java_list_implicit_0')
    write(look.list('Implicit', 'implicit', numbers, 1, ticker='News', offset=TICKER_OFFSET, left=select, right='Next'),
          'java_list_implicit_1')
    write(look.alert('Note', 'Chosen Two', done), 'java_alert_timed')
    letters = ['A', 'B', 'C']
    write(look.list('Exclusive', 'exclusive', letters, 0, {0}, left=select, right='Next'), 'java_list_exclusive_0')
    write(look.list('Exclusive', 'exclusive', letters, 1, {0}, left=select, right='Next'), 'java_list_exclusive_focus_b')
    write(look.list('Exclusive', 'exclusive', letters, 1, {1}, left=select, right='Next'), 'java_list_exclusive_1')
    xyz = ['X', 'Y', 'Z']
    write(look.list('Multiple', 'multiple', xyz, 0, set(), left=mark, right='Next'), 'java_list_multiple_0')
    write(look.list('Multiple', 'multiple', xyz, 0, {0}, left=unmark, right='Next'), 'java_list_multiple_x')
    write(look.list('Multiple', 'multiple', xyz, 1, {0}, left=mark, right='Next'), 'java_list_multiple_x_focus_y')
    write(look.list('Multiple', 'multiple', xyz, 1, {0, 1}, left=unmark, right='Next'), 'java_list_multiple_xy')
    write(look.alert('Stop', 'Wait for a key', done), 'java_alert_forever')

    # The selector of a suite of two MIDlets, and the second's untitled list.
    write(look.list('Selector', 'implicit', ['First', 'Second'], 0, left=select, right=t[1500]), 'java_selector_0')
    write(look.list('Selector', 'implicit', ['First', 'Second'], 1, left=select, right=t[1500]), 'java_selector_1')
    write(look.list('Second', 'implicit', ['Beta', 'Gamma'], 0, left=select), 'java_selector_second')


if __name__ == '__main__':
    main()
