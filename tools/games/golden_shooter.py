#!/usr/bin/env python3
"""The golden frames of the whole-emulator shooter test (tests/emulator/games_test.cpp), composed
from the art in data/games, the level pack's readable source (data/games/shooter_pack.txt) and
the shooter's layout and rules, independently of the C++ game.

The games run on the C library's minimal standard generator started at the test's seed
(x = 48271 x mod 2^31 - 1); the shooter's title draws its 30 stars from it, column then row, and
the first level's random wave rows come next.

Title, after its nine moves: a black box over the screen, the stars drawn inverted, the 80 x 14
title at (9, 17), the 89 x 14 one at (4, 33), the 21 x 9 jet at (56, 27) (the small pictures have
left the screen). A picture whose corner lies on the last column or row is not drawn.

Level 0 (dark, drawing mode 18: objects inverted over a black box): the head-up bars at (0, 0)
and (0, 54), three of the five life icons at (16 + 6i, 3), the score digits at x = 56 ... 72,
y = 2, the blast's icon at (40, 58), the ammunition "03" at (51, 58) and (55, 58); the terrain
strip of 16 rows at (0, 38) from map 0 and tile set 0 at scroll position s; the ship at (5, 26)
and the shield (two frames, one per tick) at the ship - (2, 2) up to tick 28. Tick t draws the
strip at scroll t - 1 and then moves the ship: while a move key is held, 1 pixel in the first
three ticks of the press or one pixel from the band's edge (rows 11 and 38), else 2, the row
kept to 12 ... 44 while the shield is up, else 10 ... 46. A held fire key shoots three bullets,
one every third tick, at the ship + (6, 3), moving right 2 per tick from their first tick and
gone once past the right edge. Wave 0 (three of kind 20, 18 apart) comes at tick 20 at x = 96,
rows from the generator; wave 1 (a power-up, its two frames turning each tick) at tick 50; both
move left a pixel per tick.

    golden_shooter.py SEED OUT_DIR

writes shooter_title.pbm, shooter_first_play.pbm (ticks 0 to 4), shooter_ship_up.pbm (key 8
held: the ship at the top of its band, for every tick up to 74) and shooter_ship_fired.pbm (key 8
let go, then key 1 held: the three bullets out), the last three as runs of plain PBM images, one per
possible frame.
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'images'))
import golden_frames as gf  # noqa: E402

ART = os.path.join(ROOT, 'data', 'games')
W, H = 96, 65
LAST_TICK = 74  # the third wave, at tick 75, is not drawn here


class Minstd:
    def __init__(self, seed):
        self.x = seed % 2147483647 or 1

    def __call__(self):
        self.x = self.x * 48271 % 2147483647
        return self.x & 0x7FFFFFFF


_pics = {}


def pic(name):
    if name not in _pics:
        _pics[name] = gf.read_pbm(os.path.join(ART, name + '.pbm'))
    return _pics[name]


def visible(frame, img, x, y):
    return not (x >= frame.w - 1 or y >= frame.h - 1 or x + img.w <= 0 or y + img.h <= 0)


def copy(frame, img, x, y):
    if visible(frame, img, x, y):
        gf.blit(frame, img, x, y)


def xor(frame, img, x, y):
    if not visible(frame, img, x, y):
        return
    for j in range(img.h):
        for i in range(img.w):
            if img.p[j][i] and 0 <= x + i < frame.w and 0 <= y + j < frame.h:
                frame.p[y + j][x + i] ^= 1


def black():
    f = gf.Frame()
    f.p = [[1] * W for _ in range(H)]
    return f


def level0():
    """Map 0 and tile set 0 of the pack's source: (rows of tile numbers, tiles as rows of '#')."""
    lines = open(os.path.join(ROOT, 'data', 'games', 'shooter_pack.txt')).read().split('\n')
    i = lines.index('level 0 mode 18 checkpoints 0 0 0 0')
    tiles, rows, waves = [], None, []
    while i + 1 < len(lines) and not lines[i + 1].startswith('level 1'):
        i += 1
        w = lines[i].split()
        if not w:
            continue
        if w[0] == 'wave':
            waves.append([int(v) for v in w[1:]])
        elif w[0] == 'map':
            per_row, n = int(w[1]), int(w[2])
            rows = [[int(v) for v in lines[i + 1 + r].split()] for r in range(n)]
            assert all(len(r) == per_row for r in rows)
        elif w[0] == 'tile':
            tiles.append([lines[i + 1 + r].strip() for r in range(8)])
    return rows, tiles, waves


MAP, TILES, WAVES = level0()


def strip(scroll):
    img = gf.Frame(W, 8 * len(MAP))
    per_row = len(MAP[0])
    for r, row in enumerate(MAP):
        for c in range(W):
            u = scroll + c
            t = row[(u // 32) % per_row]
            if t == 0:
                continue
            for j in range(8):
                img.p[8 * r + j][c] = 1 if TILES[t - 1][j][u % 32] == '#' else 0
    return img


def title(seed):
    f = black()
    rnd = Minstd(seed)
    for _ in range(30):
        x = rnd() % W
        y = rnd() % H
        xor(f, pic('shooter_star'), x, y)
    copy(f, pic('shooter_title_a'), 9, -10 + 27)
    copy(f, pic('shooter_title_b'), 4, 60 - 27)
    copy(f, pic('shooter_jet'), -52 + 108, 27)
    for x, y in ((27, 25), (0, 29), (-12, 26)):
        copy(f, pic('shooter_small'), x + 108, y)
    return f


def level_frame(t, ship, shield, bullets, enemies):
    f = black()
    copy(f, pic('shooter_hud_top'), 0, 0)
    copy(f, pic('shooter_hud_bottom'), 0, 54)
    for i in range(3):
        copy(f, pic('shooter_life'), 16 + 6 * i, 3)
    for i in range(5):
        copy(f, pic('shooter_digit_0'), 56 + 4 * i, 2)
    copy(f, pic('shooter_weapon_6'), 40, 58)
    copy(f, pic('shooter_digit_0'), 51, 58)
    copy(f, pic('shooter_digit_3'), 55, 58)
    xor(f, strip(max(t - 1, 0)), 0, 38)
    xor(f, pic('shooter_ship'), ship[0], ship[1])
    if shield:
        xor(f, pic('shooter_shield_%d' % (t % 2)), ship[0] - 2, ship[1] - 2)
    for x, y in bullets:
        xor(f, pic('shooter_bullet'), x, y)
    for name, x, y in enemies:
        xor(f, pic(name), x, y)
    return f


def run(seed, up_from=None, fire_from=None, last=LAST_TICK, up_until=LAST_TICK + 1):
    """The states of ticks 0 .. last with key 8 held from tick up_from to before up_until and key 1
    from fire_from:
    (tick, ship row, bullets fired, shield up, bullets, enemies), each drawn by level_frame."""
    rnd = Minstd(seed)
    for _ in range(60):  # the title's stars
        rnd()
    x, y = 5, 26
    moves = shots = 0
    fire_delay = 0
    bullets, enemies = [], []
    out = [(0, y, 0, True, (), ())]
    for t in range(1, last + 1):
        shield = t < 29
        if up_from is not None and up_from <= t < up_until:
            moves += 1
            v = 1 if moves <= 3 or y in (12, 37) else 2
            y -= v
        y = min(max(y, 12 if shield else 10), 44 if shield else 46)
        fired = False
        if fire_from is not None and t >= fire_from and fire_delay == 0 and shots < 3:
            bullets.append([x + 6, y + 3])
            shots += 1
            fire_delay = 1
            fired = True
        for at, wave in ((20, WAVES[0]), (20 + WAVES[0][5], WAVES[1])):
            if t != at:
                continue
            count, kind, spacing, param, pattern, _, row, _, _ = wave
            assert pattern == 6 and param == 1 and row == 63
            name = 'shooter_kind_%d' % kind if kind >= 20 else 'shooter_powerup'
            height = pic(name if kind >= 20 else name + '_0').h
            for j in range(count):
                y_j = min(rnd() % 38 + 11, 38 - height) + 6
                enemies.append([name, W + spacing * j, y_j, t])
        for b in bullets:
            b[0] += 2
        bullets = [b for b in bullets if b[0] + 2 <= W]
        for e in enemies:
            e[1] -= 1
        enemies = [e for e in enemies if e[1] > 0]
        if not fired:
            fire_delay = 2 if fire_delay == 1 else 0
        # A power-up's two frames turn once a tick, from its first tick.
        shown = tuple((e[0] + ('_%d' % ((t - e[3] + 1) % 2) if e[0] == 'shooter_powerup' else ''), e[1], e[2])
                      for e in enemies)
        out.append((t, y, shots, shield, tuple(tuple(b) for b in bullets), shown))
    return out


def draw(state):
    t, y, _, shield, bullets, enemies = state
    return level_frame(t, (5, y), shield, bullets, enemies)


def pbm(frame):
    return 'P1\n%d %d\n' % (frame.w, frame.h) + '\n'.join(''.join(str(v) for v in row) for row in frame.p) + '\n'


def write_run(path, states):
    """The distinct frames of the states, in order, as one run of plain PBM images."""
    seen, text = set(), []
    for st in states:
        key = (st[0], st[1], st[3], st[4], st[5])
        if key not in seen:
            seen.add(key)
            text.append(pbm(draw(st)))
    with open(path, 'w') as out:
        out.write(''.join(text))


def main():
    seed, out = int(sys.argv[1]), sys.argv[2]
    os.makedirs(out, exist_ok=True)
    title(seed).write(os.path.join(out, 'shooter_title.pbm'))
    write_run(os.path.join(out, 'shooter_first_play.pbm'), run(seed, last=4))
    up = []
    for start in range(1, LAST_TICK + 1):
        up += [st for st in run(seed, up_from=start) if st[1] == (12 if st[3] else 10)]
    write_run(os.path.join(out, 'shooter_ship_up.pbm'), up)
    # Key 8 let go once the ship is at the top (from tick 8 with key 8 held from tick 1; a later
    # start reaches the same rows), then key 1 held from at most five ticks later: the frames with
    # the three bullets out, up to eight ticks on.
    fired = []
    for release in range(9, LAST_TICK + 1):
        for fire in range(release, min(release + 5, LAST_TICK) + 1):
            fired += [st for st in run(seed, up_from=1, up_until=release, fire_from=fire)
                      if st[2] == 3 and fire + 6 <= st[0] <= fire + 14]
    write_run(os.path.join(out, 'shooter_ship_fired.pbm'), fired)


if __name__ == '__main__':
    main()
