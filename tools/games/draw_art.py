#!/usr/bin/env python3
"""Draws the games' pictures of data/games as plain PBM files (run by hand when the art
changes; the build reads the PBM files).

    draw_art.py DATA_DIR
"""
import os
import sys

FONT = {  # 3 x 5 capitals and digits, rows top to bottom
    'A': ['010', '101', '111', '101', '101'], 'D': ['110', '101', '101', '101', '110'],
    'I': ['111', '010', '010', '010', '111'], 'K': ['101', '110', '100', '110', '101'],
    'L': ['100', '100', '100', '100', '111'], 'N': ['111', '101', '101', '101', '101'],
    'O': ['111', '101', '101', '101', '111'], 'R': ['110', '101', '110', '101', '101'],
    'S': ['111', '100', '111', '001', '111'], 'T': ['111', '010', '010', '010', '010'],
    'W': ['101', '101', '101', '111', '101'], 'G': ['111', '100', '101', '101', '111'], '5': ['111', '100', '111', '001', '111'],
    '0': ['111', '101', '101', '101', '111'], '1': ['010', '110', '010', '010', '111'],
    '2': ['111', '001', '111', '100', '111'], '3': ['111', '001', '111', '001', '111'],
    '4': ['101', '101', '111', '001', '001'], '6': ['111', '100', '111', '101', '111'],
    '7': ['111', '001', '001', '001', '001'], '8': ['111', '101', '111', '101', '111'],
    '9': ['111', '101', '111', '001', '111'], ' ': ['000'] * 5,
}


class Pic:
    def __init__(self, w, h):
        self.w, self.h = w, h
        self.p = [[0] * w for _ in range(h)]

    def set(self, x, y, v=1):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.p[y][x] = v

    def rect(self, x, y, w, h, fill=False):
        for j in range(y, y + h):
            for i in range(x, x + w):
                if fill or i in (x, x + w - 1) or j in (y, y + h - 1):
                    self.set(i, j)

    def text(self, s, x, y, scale=1):
        for ch in s:
            for r, row in enumerate(FONT[ch]):
                for c, bit in enumerate(row):
                    if bit == '1':
                        for a in range(scale):
                            for b in range(scale):
                                self.set(x + c * scale + a, y + r * scale + b)
            x += 4 * scale

    def rows(self, rows):
        for y, row in enumerate(rows):
            for x, bit in enumerate(row):
                self.set(x, y, int(bit))
        return self

    def write(self, path):
        with open(path, 'w') as f:
            f.write('P1\n%d %d\n' % (self.w, self.h))
            for row in self.p:
                f.write(''.join(str(v) for v in row) + '\n')


def art():
    out = {}
    board = Pic(70, 65)
    for i in range(15):
        for j in range(4, 61):
            board.set(9 + 4 * i, j)
            board.set(9 + j, 4 + 4 * i)
    board.rect(6, 1, 63, 63)
    out['link5_board'] = board
    out['link5_cursor'] = Pic(5, 5).rows(['11111', '10001', '10001', '10001', '11111'])
    out['link5_stone_player'] = Pic(5, 5).rows(['01110', '11111', '11111', '11111', '01110'])
    out['link5_stone_computer'] = Pic(5, 5).rows(['01110', '10001', '10001', '10001', '01110'])
    for which in ('upper', 'lower'):
        for f in range(4):
            p = Pic(23, 26)
            p.rect(0, 0, 23, 26)
            if f:
                p.rect(11 - 3 * f, 13 - 3 * f, 6 * f + 1, 6 * f + 1, fill=(which == 'upper'))
            out['link5_turn_%s_%d' % (which, f)] = p
    loss = Pic(23, 14)
    for k in range(14):
        loss.set(4 + k, k)
        loss.set(18 - k, k)
    out['link5_loss'] = loss
    for name, word in (('draw', 'DRAW'), ('won', 'WON'), ('lost', 'LOST')):
        p = Pic(50, 30)
        p.rect(0, 0, 50, 30)
        p.rect(2, 2, 46, 26)
        p.text(word, 25 - 4 * len(word) + 1, 10, 2)
        out['link5_result_%s' % name] = p
    keypad = Pic(21, 24)
    for r in range(4):
        for c in range(3):
            keypad.rect(7 * c, 6 * r, 7, 6)
    out['link5_keypad'] = keypad
    out['link5_key_marker'] = Pic(5, 4).rows(['11111', '11111', '11111', '11111'])
    for group, letters in (('a', 'LINK5'), ('b', 'LINK5')):
        for f in range(3):
            p = Pic(15, 15)
            p.rect(0, 0, 15, 15)
            p.rect(2 + f, 2 + f, 11 - 2 * f, 11 - 2 * f, fill=(group == 'a'))
            out['link5_title_%s_%d' % (group, f)] = p
    final = Pic(88, 16)
    final.text('LINK5', 8, 1, 3)
    out['link5_title_final'] = final
    out['panel'] = Pic(11, 12)
    out['panel'].rect(0, 0, 11, 12)
    out['panel_left'] = Pic(6, 12).rows(['111111', '100000', '100000', '100000', '100000', '100000',
                                         '100000', '100000', '100000', '100000', '111111', '111111'])
    out['panel_right'] = Pic(6, 12).rows(['111111', '000001', '000001', '000001', '000001', '000001',
                                          '000001', '000001', '000001', '000001', '111111', '111111'])
    for d in range(10):
        p = Pic(6, 8)
        p.text(str(d), 1, 1)
        out['digit_%d' % d] = p
    # The sowing game: board with its pits and stores, 3 x 5 seed digits, hand, marks.
    pits = [(9 + 14 * i, 44) for i in range(6)] + [(74, 22)] + [(x, 7) for x in (80, 66, 52, 37, 23, 9)] + [(5, 22)]
    board = Pic(96, 65)
    for n, (x, y) in enumerate(pits):
        if n in (6, 13):
            board.rect(x - 3, y - 5, 13, 15)
        else:
            board.rect(x - 2, y - 2, 11, 9)
    out['sowing_board'] = board
    for d in range(10):
        out['sowing_digit_%d' % d] = Pic(3, 5).rows(FONT[str(d)])
    out['sowing_hand_empty'] = Pic(7, 6).rows(['0101010', '0101010', '1111110', '1111111', '0111110', '0011100'])
    out['sowing_hand_seeds'] = Pic(7, 6).rows(['0111110', '1111111', '1101011', '1111111', '0111110', '0011100'])
    out['sowing_marker'] = Pic(9, 2).rows(['111111111', '111111111'])
    out['sowing_mark'] = Pic(13, 2).rows(['1010101010101', '0101010101010'])
    ring = [(3, 0), (5, 1), (6, 3), (5, 5), (3, 6), (1, 5), (0, 3), (1, 1)]
    for f in range(8):
        p = Pic(28, 20)
        p.rect(0, 0, 28, 20)
        for k, (x, y) in enumerate(ring):
            p.rect(10 + x, 6 + y, 2, 2, fill=(k == f))
        out['sowing_think_%d' % f] = p
    intro = Pic(96, 65)
    intro.text('SOWING', 12, 22, scale=3)
    out['sowing_intro'] = intro
    title = Pic(96, 65)
    title.rect(2, 2, 92, 61)
    title.text('SOWING', 12, 22, scale=3)
    out['sowing_title'] = title
    keypad = Pic(19, 27)
    for r in range(4):
        for c in range(3):
            keypad.rect(1 + 6 * c, 6 * r + 3, 5, 5)
    out['sowing_keypad'] = keypad
    out['sowing_key_marker'] = Pic(5, 5).rows(['11111'] * 5)
    return out


def main(argv):
    for name, pic in art().items():
        pic.write(os.path.join(argv[1], name + '.pbm'))


if __name__ == '__main__':
    main(sys.argv)
