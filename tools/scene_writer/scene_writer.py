#!/usr/bin/env python3
"""Writes scene files (the 3D screen saver's gallery scenes) from readable JSON sources.

  scene_writer.py SOURCE.json OUT.c3d           one scene file
  scene_writer.py --listing SOURCE.json         what the source holds, as the loader should see it
  scene_writer.py --cpp OUT.cpp NAME=SOURCE...   the scenes as byte arrays of a C++ source

Source units: node translations and camera planes in scene units; packed mesh positions on a
grid of small units (-127..127) that the geometry's "unit" turns into scene units; quaternions
in 2.14 (x, y, z, w); key durations in milliseconds.
"""
import json
import math
import struct
import sys

# Header field widths (the loader reads them from the header).
N = [0, 0, 0, 0, 0, 4, 4, 4]  # N4 is set per scene
M = [4, 4, 3, 8, 4, 16, 12]
P0, P1 = 8, 8
SCALE = 32767.0 / 32768.0  # 32767 / scale is 32768: translations and planes stay exact
PLAIN = 15                  # width of the plainly coded values of tracks and morph frames


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


class Msb:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        value &= (1 << n) - 1 if n else 0
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)
        return self

    def putf(self, f):
        return self.put(struct.unpack('<I', struct.pack('<f', f))[0], 32)

    def align(self):
        while len(self.bits) % 8:
            self.bits.append(0)

    def raw(self, data):
        self.align()
        for b in data:
            self.put(b, 8)

    def bytes(self):
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            chunk = self.bits[i:i + 8] + [0] * (8 - len(self.bits[i:i + 8]))
            out.append(int(''.join(map(str, chunk)), 2))
        return bytes(out)


class Lsb:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n):
            self.bits.append((value >> i) & 1)
        return self

    def putf(self, f):
        return self.put(struct.unpack('<I', struct.pack('<f', f))[0], 32)

    def bytes(self):
        out = bytearray()
        for i in range(0, len(self.bits), 8):
            chunk = self.bits[i:i + 8]
            out.append(sum(b << k for k, b in enumerate(chunk)))
        return bytes(out)


def renumber(mesh):
    """Vertices renumbered in order of first use, as the index code needs."""
    order, seen = [], {}
    for strip in mesh['strips']:
        for i in strip:
            if i not in seen:
                seen[i] = len(order)
                order.append(i)
    for i in range(len(mesh['positions'])):
        if i not in seen:
            seen[i] = len(order)
            order.append(i)
    return order, seen


def packed_mesh(mesh):
    order, new_index = renumber(mesh)
    positions = [mesh['positions'][i] for i in order]
    normals = [mesh['normals'][i] for i in order] if 'normals' in mesh else None
    strips = [[new_index[i] for i in s] for s in mesh['strips']]
    total = sum(len(s) for s in strips)
    w = Lsb()
    w.put(13, 5).put(7, 5).put(23, 5).put(0, 8).put(len(strips), 16).put(len(positions), 16).put(15, 5)
    w.put(total, 16).put(1, 1).put(1 | (2 if normals else 0), 4)
    margin = 1 + 2 ** -20  # truncation toward zero then gives back the stored integers
    w.put(3, 2).put(3, 2).putf(256.0 / 32767 * margin).putf(0.0)
    if normals:
        w.put(3, 2).put(1, 2).putf(1.0 / 127 * margin).putf(0.0)
    w.put(0, 1)
    cache, counter, nxt = list(range(32)), 0, 0
    for s in strips:
        w.put(len(s), 16)
        for i in s:
            if i in cache and i != nxt:
                w.put(1, 1).put(1, 1).put(cache.index(i), 5)
                continue
            if i == nxt:
                w.put(0, 1)
                nxt += 1
            else:
                width = (nxt.bit_length() - 1 if nxt else 0) + 1
                w.put(1, 1).put(0, 1).put(nxt - i, width)
            if i not in cache:
                counter += 1
                cache[counter % 32] = i
    for values in [positions] + ([normals] if normals else []):
        w.put(7, 3)  # long deltas of 9 bits
        prev = [0, 0, 0]
        for v in values:
            for c in range(3):
                d = v[c] - prev[c]
                assert -256 <= d <= 255, 'a delta too large for the packed code'
                if d == 0:
                    w.put(0, 1)
                elif -4 <= d <= 3:
                    w.put(1, 1).put(0, 1).put(d & 7, 3)
                else:
                    w.put(1, 1).put(1, 1).put(d & 511, 9)
                prev[c] = v[c]
    return w.bytes(), order


def plain_decoder(w, base=0):
    w.put(0, 2).put(0, 2).put(base, 5).put(PLAIN, 4).put(PLAIN, 4).put(0, 1)


PROPERTIES = {'rotation': 0, 'scale': 1, 'translation': 2, 'frame': 3}


def write_track(w, anim):
    prop = PROPERTIES[anim['property']]
    w.put(prop, 3).put(anim.get('mode', 1), 2).put(0, 1)
    b = {0: 1.0 / 16384, 1: 1.0 / 256, 2: 2.0 ** -15, 3: 1.0}[prop]
    keys = anim['keys']
    w.put(0, 4).putf(b).put(len(keys), M[3])
    plain_decoder(w)
    plain_decoder(w)
    for duration, value in keys:
        w.put(duration, PLAIN)
        vals = value if isinstance(value, list) else [value]
        if prop == 0:
            for c in vals[:3]:
                w.put(c, PLAIN)
            w.put(1 if vals[3] < 0 else 0, 1)
        else:
            for c in vals:
                w.put(c, PLAIN)


def write_geometry(w, g):
    kind = g['type']
    if kind == 'packed':
        unit = g.get('unit', 1.0)
        w.put(0, 3).put(1, 1).putf(unit / 256.0 * SCALE)
        block, order = packed_mesh(g)
        frames = g.get('frames', [])
        w.put(len(frames), M[4]).put(len(block), M[5])
        w.raw(block)
        for fr in frames:
            w.put(32768, 16)
            plain_decoder(w, 16)
            offsets = [fr['offsets'][i] for i in order]
            for off in offsets:
                for c in off:
                    w.put(c * 256, PLAIN)
            if 'normals' in g:
                plain_decoder(w, 8)
                for _ in order:
                    for c in range(3):
                        w.put(0, PLAIN)
    elif kind == 'box':
        w.put(1, 3).put(0, 1)
        for v in g['half']:
            w.put(v, 9)
    elif kind == 'sphere':
        w.put(2, 3).put(0, 1).put(g['radius'], 9).put(g['detail'], 2)
    else:
        raise ValueError('geometry ' + kind)


def write_texture(w, t):
    w.put(0, 3).put(1 if t.get('mipmap') else 0, 1)
    size = t['size']
    log = size.bit_length() - 1
    w.put(0, 2).put(log, 4).put(log, 4).put(7, 3)
    for texel in t['texels']:
        w.put(texel, 8)


def write_material(w, m):
    def rgb(c):
        for v in c[:3]:
            w.put(v, P1)
    diffuse = m['diffuse']
    rgb(diffuse)
    w.put(diffuse[3] if len(diffuse) > 3 else 255, P1)
    rgb(m.get('specular', [0, 0, 0]))
    rgb(m.get('ambient', [0, 0, 0]))
    rgb(m.get('emission', [0, 0, 0]))
    w.put(m.get('shininess', 0), 3)
    w.put(m.get('blend', 0), 2).put(1 if m.get('flat') else 0, 1).put(1 if m.get('two_sided') else 0, 1)
    w.put(0, 1)
    tex = m.get('texture')
    w.put(1 if tex else 0, 1)
    if tex:
        w.put(0, 2).put(0, 1)
        write_texture(w, tex)


def write_node(w, n):
    kind = {'group': 0, 'mesh': 1, 'camera': 2, 'light': 3}[n['kind']]
    w.put(kind, 3)
    t, r = n.get('translation'), n.get('rotation')
    w.put(1 if t else 0, 1).put(1 if r else 0, 1).put(0, 1)
    if t:
        for v in t:
            w.put(v, P0 + 8)
    if r:
        for v in r:
            w.put(min(2 * v, 32767), M[6] + 4)
    anims = n.get('animations', [])
    w.put(len(anims), M[2])
    if kind == 0:
        w.put(len(n['children']) - 1, M[1])
        for c in n['children']:
            write_node(w, c)
    elif kind == 1:
        w.put(0, 1).put(0, 1).put(1, 1).put(0, 1)
        write_geometry(w, n['geometry'])
        write_material(w, n['material'])
    elif kind == 2:
        # n = near x scale / 65536 x 32768: the plane given in scene units is stored doubled.
        w.put(math.ceil(n['near'] * 2 / SCALE), 17).put(math.ceil(n['far'] * 2 / SCALE), 17)
        w.put(n['width'] * 256 // n['near'], 12).put(n['height'] * 256 // n['near'], 12)
    else:
        for v in n['colour']:
            w.put(v, P1)
        w.put(n['intensity'], 16)
    for a in anims:
        write_track(w, a)


def count_nodes(nodes):
    return sum(1 + count_nodes(n.get('children', [])) for n in nodes)


def scene_file(src):
    w = Msb()
    capacity = count_nodes(src['nodes'])
    log = max(1, (capacity - 1).bit_length())
    w.put(0x777, 12).put(src.get('version', 22), 16).put(1, 1)
    for i, v in enumerate(N):
        w.put(log if i == 4 else v, 4)
    for v in M[:5]:
        w.put(v, 4)
    w.put(M[5], 5).put(M[6], 5).put(P0, 5).put(P1, 4).putf(SCALE)
    w.put(1, 3).put(capacity, 16).put(src.get('background_mode', 1), 3).put(0, 1)
    for v in src.get('background', [0, 0, 0]) + [0, 0, 0]:
        w.put(v, P1)
    for n in src['nodes']:
        w.put(2, 3)
        write_node(w, n)
    w.put(0, 3)
    return w.bytes()


def listing(nodes, out):
    for n in nodes:
        t, r = n.get('translation') or [], n.get('rotation') or []
        line = [n['kind'], 'T', *(t if any(t) else []), 'R', *(r if any(r) else [])]
        if n['kind'] == 'mesh':
            g = n['geometry']
            if g['type'] == 'packed':
                line += ['V', len(g['positions']), 'F', len(g.get('frames', [])) + 1, 'S', *[len(s) for s in g['strips']]]
        line += ['A', *[len(a['keys']) for a in n.get('animations', [])]]
        out.append(' '.join(str(x) for x in line))
        listing(n.get('children', []), out)


def main(argv):
    if argv[1] == '--listing':
        out = []
        listing(json.load(open(argv[2]))['nodes'], out)
        print('\n'.join(out))
    elif argv[1] == '--cpp':
        lines = ['// Made by tools/scene_writer from data/3d: the gallery\'s default scenes.',
                 '#include <cstdint>', '#include <span>', '']
        names = []
        for arg in argv[3:]:
            name, path = arg.split('=', 1)
            data = scene_file(json.load(open(path)))
            names.append(name)
            body = ','.join(str(b) for b in data)
            lines.append(f'extern const std::uint8_t {name}[{len(data)}] = {{{body}}};')
            lines.append(f'extern const std::uint16_t {name}_size = {len(data)};')
        open(argv[2], 'w').write('\n'.join(lines) + '\n')
    else:
        open(argv[2], 'wb').write(scene_file(json.load(open(argv[1]))))


if __name__ == '__main__':
    main(sys.argv)
