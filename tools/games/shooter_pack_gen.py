#!/usr/bin/env python3
"""Assembles the shooter's built-in level pack from its readable source (data/games/shooter_pack.txt)
into the pack's byte format and writes it as a C++ table.

    shooter_pack_gen.py SOURCE.txt OUT.cpp

The pack must come out at exactly 3113 bytes with its sections at their fixed sizes; any bad
line, or a size that does not match, stops the build with a message naming it.
"""
import sys

SECTIONS = [('header', 8), ('tile-set counts', 9), ('level counts', 9), ('terrain', 21), ('level records', 48),
            ('tiles', 1088), ('maps', 256), ('waves', 1602), ('boss settings', 72)]


def fail(what):
    sys.stderr.write('shooter_pack_gen: %s\n' % what)
    sys.exit(1)


def numbers(words, count, where, low=0, high=255):
    if len(words) != count:
        fail('%s: %d numbers expected' % (where, count))
    try:
        v = [int(w) for w in words]
    except ValueError:
        fail('%s: not a number' % where)
    if any(x < low or x > high for x in v):
        fail('%s: a number outside %d-%d' % (where, low, high))
    return v


def read(path):
    pack = None
    terrain = None
    levels = []
    tile_rows = None
    map_rows = None
    for number, raw in enumerate(open(path, encoding='utf-8'), 1):
        where = '%s:%d' % (path, number)
        if raw.startswith('#'):  # comments start in the first column; tile rows are indented
            continue
        line = raw.strip()
        if not line:
            continue
        if tile_rows is not None and len(tile_rows) < 8:
            if len(line) != 32 or set(line) - {'#', '.'}:
                fail('%s: a tile row is 32 of "#" and "."' % where)
            tile_rows.append(line)
            continue
        if map_rows is not None and len(map_rows[2]) < map_rows[1]:
            map_rows[2].append(numbers(line.split(), map_rows[0], where))
            continue
        w = line.split()
        if w[0] == 'pack' and len(w) == 9 and w[1::2] == ['id', 'byte', 'flags', 'spare']:
            pack = numbers(w[2::2], 4, where, 0, 0xFFFFFFFF)
        elif w[0] == 'terrain' and len(w) == 5 and w[1::2] == ['top', 'solid']:
            terrain = numbers(w[2::2], 2, where, 0, 0xFFFF)
        elif w[0] == 'level' and len(w) == 9 and w[2] == 'mode' and w[4] == 'checkpoints':
            if int(w[1]) != len(levels):
                fail('%s: levels come in order' % where)
            levels.append({'mode': numbers([w[3]], 1, where)[0], 'checkpoints': numbers(w[5:9], 4, where),
                           'waves': [], 'tiles': [], 'map': None, 'boss': None})
        elif not levels:
            fail('%s: "%s" before the first level' % (where, w[0]))
        elif w[0] == 'boss':
            levels[-1]['boss'] = numbers(w[1:], 9, where)
        elif w[0] == 'wave':
            levels[-1]['waves'].append(numbers(w[1:], 9, where))
        elif w[0] == 'map':
            per_row, rows = numbers(w[1:], 2, where)
            if rows > 12 or per_row == 0:
                fail('%s: a map has 1 or more tiles per row and at most 12 rows' % where)
            map_rows = [per_row, rows, []]
            levels[-1]['map'] = map_rows
        elif w[0] == 'tile':
            tile_rows = []
            levels[-1]['tiles'].append(tile_rows)
        else:
            fail('%s: unknown line "%s"' % (where, w[0]))
    if pack is None or terrain is None or not levels:
        fail('%s: the pack, terrain and level lines are needed' % path)
    return pack, terrain, levels


def assemble(pack, terrain, levels):
    sec = {}
    pid, pbyte, flags, spare = pack
    sec['header'] = bytes([0]) + pid.to_bytes(4, 'big') + bytes([pbyte, flags, spare])
    sec['tile-set counts'] = bytes([len(levels)] + [len(l['tiles']) for l in levels])
    sec['level counts'] = bytes([len(levels)] + [len(l['waves']) for l in levels])
    t = terrain[0].to_bytes(2, 'little') + terrain[1].to_bytes(2, 'little') + bytes([len(levels)])
    for l in levels:
        if l['map'] is None:
            fail('a level without a map')
        t += bytes(l['map'][:2])
    sec['terrain'] = t
    sec['level records'] = b''.join(bytes([len(l['waves'])] + l['checkpoints'] + [l['mode']]) for l in levels)
    tiles = b''
    for l in levels:
        for rows in l['tiles']:
            for c in range(32):
                tiles += bytes([sum(1 << r for r in range(8) if rows[r][c] == '#')])
    sec['tiles'] = tiles
    maps = b''
    for l in levels:
        for row in l['map'][2]:
            if any(v > len(l['tiles']) for v in row):
                fail('a map names a tile its level does not have')
            maps += bytes(row)
    sec['maps'] = maps
    sec['waves'] = b''.join(bytes(w) for l in levels for w in l['waves'])
    if any(l['boss'] is None for l in levels):
        fail('a level without boss settings')
    sec['boss settings'] = b''.join(bytes(l['boss']) for l in levels)
    out = b''
    for name, size in SECTIONS:
        if len(sec[name]) != size:
            fail('section %s is %d bytes, not %d' % (name, len(sec[name]), size))
        out += sec[name]
    if len(out) != 3113:
        fail('the pack is %d bytes, not 3113' % len(out))
    return out


def main(argv):
    if len(argv) != 3:
        fail('usage: shooter_pack_gen.py SOURCE.txt OUT.cpp')
    data = assemble(*read(argv[1]))
    lines = ['// Made by tools/games/shooter_pack_gen.py from data/games/shooter_pack.txt; do not edit.',
             '#include "games/shooter/shooter_pack.h"', '', 'namespace {',
             'const std::uint8_t kPack[%d] = {' % len(data)]
    for i in range(0, len(data), 16):
        lines.append('    ' + ', '.join('0x%02X' % b for b in data[i:i + 16]) + ',')
    lines += ['};', '}  // namespace', '', 'const std::uint8_t* shooter_builtin_pack() { return kPack; }', '']
    tmp = argv[2] + '.tmp'
    with open(tmp, 'w') as f:
        f.write('\n'.join(lines))
    import os
    os.replace(tmp, argv[2])


if __name__ == '__main__':
    main(sys.argv)
