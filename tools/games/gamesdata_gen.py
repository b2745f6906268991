#!/usr/bin/env python3
"""Writes the games' data tables from data/games: the texts of texts_en.txt ("ID TEXT" lines,
ids 4000 and up, "#" comments) and every picture NAME.pbm (plain PBM, P1) as a one-bit picture
in the display's page format (bit k of byte x of page p is row 8p + k of column x).

    gamesdata_gen.py DATA_DIR OUT.cpp

Any bad line or file stops the build with a message naming it.
"""
import os
import re
import sys


def fail(what):
    sys.stderr.write('gamesdata_gen: %s\n' % what)
    sys.exit(1)


def read_texts(path):
    texts = {}
    for number, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.rstrip('\n')
        if not line.strip() or line.startswith('#'):
            continue
        m = re.match(r'^(\d+) (.*)$', line)
        if not m:
            fail('%s:%d: a line must be "ID TEXT"' % (path, number))
        ident = int(m.group(1))
        if ident < 4000 or ident > 0xFFFF or ident in texts:
            fail('%s:%d: text id %d below 4000, too large or given twice' % (path, number, ident))
        texts[ident] = m.group(2).replace('\\n', '\n')
    return texts


def read_pbm(path):
    toks = []
    for line in open(path):
        toks += line.split('#')[0].split()
    if len(toks) < 3 or toks[0] != 'P1':
        fail('%s: not a plain PBM (P1)' % path)
    w, h = int(toks[1]), int(toks[2])
    bits = ''.join(toks[3:])
    if not (1 <= w <= 255 and 1 <= h <= 255) or len(bits) != w * h or set(bits) - {'0', '1'}:
        fail('%s: sides must be 1-255 and the data w x h bits' % path)
    pages = [0] * (((h + 7) // 8) * w)
    for y in range(h):
        for x in range(w):
            if bits[y * w + x] == '1':
                pages[(y // 8) * w + x] |= 1 << (y % 8)
    return w, h, pages


def main(argv):
    if len(argv) != 3:
        fail('usage: gamesdata_gen.py DATA_DIR OUT.cpp')
    data, out = argv[1], argv[2]
    texts = read_texts(os.path.join(data, 'texts_en.txt'))
    pictures = []
    for name in sorted(os.listdir(data)):
        if name.endswith('.pbm'):
            if not re.match(r'^[a-z0-9_]+\.pbm$', name):
                fail('%s: picture names are lower case letters, digits and "_"' % name)
            pictures.append((name[:-4],) + read_pbm(os.path.join(data, name)))
    lines = ['// Made by tools/games/gamesdata_gen.py from data/games; do not edit.',
             '#include "games/engine/games_data.h"', '', 'namespace {']
    for ident, text in sorted(texts.items()):
        units = []
        for ch in text:
            c = ord(ch)
            if c > 0xFFFF:
                fail('text %d: a character outside UCS-2' % ident)
            units.append(c)
        lines.append('const Ucs2Char kText%d[] = {%s};' % (ident, ', '.join(str(u) for u in units + [0])))
    for name, w, h, pages in pictures:
        lines.append('const std::uint8_t kPic_%s[] = {%s};' % (name, ', '.join('0x%02X' % b for b in pages)))
    lines += ['}  // namespace', '', 'const GamesTextRow kGamesTexts[] = {']
    lines += ['    {%d, kText%d},' % (i, i) for i in sorted(texts)]
    lines += ['};', 'const std::size_t kGamesTextCount = %d;' % len(texts), '',
              'const GamesPictureRow kGamesPictures[] = {']
    lines += ['    {"%s", {%d, %d, 1, kPic_%s, nullptr, 0, 0}},' % (n, w, h, n) for n, w, h, _ in pictures]
    lines += ['};', 'const std::size_t kGamesPictureCount = %d;' % len(pictures), '']
    tmp = out + '.tmp'
    with open(tmp, 'w') as f:
        f.write('\n'.join(lines))
    os.replace(tmp, out)


if __name__ == '__main__':
    main(sys.argv)
