#!/usr/bin/env python3
"""The golden frames of the whole-emulator pinball test (tests/emulator/games_test.cpp), composed
from the art in data/games and the pinball game's layout, independently of the C++ game.

The playfield is a 96 x 144 picture: the table's picture at (0, 0), the lane (the spring at
(88, 103), lines down columns 85 and 94, the cover pieces from the top), then the pictures of the
ramp and the elements in table order, each copied opaquely. On the screen the playfield layer
stands at y = -(view // 16) with view = 1888 - 620 while the ball waits on the plunger; in the
layer come the playfield, the ball (5 x 5) at (88, 118 + 2b), the plunger at (87, 123 + 2b) for
plunger step b, the flippers (drawn over, mode 32) at (23, 126) and (47, 126), the decorations and
sprites; the status bar (96 x 11) stands at the top. A picture whose corner lies on the last
column or row of its target is not drawn, as in the engine.

    golden_pinball.py OUT_DIR

writes pinball_title, pinball_first_play, pinball_flipper_up, pinball_plunger_pulled and
pinball_launched (a run of images, one per tick of the launch).
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'images'))
import golden_frames as gf  # noqa: E402

ART = os.path.join(ROOT, 'data', 'games')


def pic(name):
    return gf.read_pbm(os.path.join(ART, name + '.pbm'))


def put(frame, img, x, y, op='copy'):
    if x >= frame.w - 1 or y >= frame.h - 1 or x + img.w <= 0 or y + img.h <= 0:
        return
    gf.blit(frame, img, x, y, op=op)


# Table 2: the second definition (with the ramp at (6, 3)) and its extra elements.
STANDARD = [('kicker_a', 22, 108), ('kicker_b', 53, 108), ('kickback', 4, 124)]
EXTRA = [('bumper', 27, 86), ('bumper', 56, 43), ('bumper', 23, 33), ('post_b', 75, 49), ('post_a', 3, 73)] + \
        [('light_on', x, y) for x, y in ((39, 109), (41, 98), (47, 89), (56, 83), (66, 85))]
SPRITES = [('deco_a', 6 + 2, 3 + 48), ('deco_b', 6 + 29, 3 + 17), ('bumper_cap', 27 - 1, 86), ('post_cap', 75 - 4, 49 - 4)]


def playfield():
    f = gf.Frame(96, 144)
    put(f, pic('pinball_table_1'), 0, 0)
    put(f, pic('pinball_spring'), 88, 103)
    for x in (85, 94):
        for y in range(144):
            f.set(x, y)
    put(f, pic('pinball_cover_top'), 85, 0)
    for y in (5, 15, 25, 35, 45):
        put(f, pic('pinball_cover_mid'), 85, y)
    put(f, pic('pinball_cover_end'), 85, 55)
    put(f, pic('pinball_ramp'), 6, 3)
    for name, x, y in STANDARD + EXTRA:
        put(f, pic('pinball_' + name), x, y)
    return f


def status(score, balls):
    s = gf.Frame(96, 11)
    put(s, pic('pinball_status'), 0, 0)
    put(s, pic('pinball_score_field'), 13, 2)
    put(s, pic('pinball_balls_field'), 66, 2)
    for x in (42, 37, 32, 25, 20, 15):
        put(s, pic('pinball_digit_%d' % (score % 10)), x, 3)
        score //= 10
    put(s, pic('pinball_digit_%d' % (balls % 10)), 75, 3)
    put(s, pic('pinball_digit_%d' % (balls // 10)), 70, 3)
    return s


def play(plunger_step=0, left_frame=0, right_frame=0, ball=None, view=1888 - 620):
    """The play screen with the view at `view` (1/16 pixel) and the ball at `ball` (None: hidden);
    by default the ball waits on the plunger at its step."""
    if ball == 'plunger':
        ball = (88, 118 + 2 * plunger_step)
    screen = gf.Frame()
    oy = -int(view / 16)  # the layer's row, the quotient cut toward zero
    field = playfield()
    # Objects of the layer, drawn onto the screen in their order.
    objects = ([('pinball_ball', ball[0], ball[1], 'copy')] if ball else []) + \
              [('pinball_plunger', 87, 123 + 2 * plunger_step, 'copy'),
               ('pinball_flipper_l_%d' % left_frame, 23, 126, 'or'),
               ('pinball_flipper_r_%d' % right_frame, 47, 126, 'or')] + \
              [('pinball_' + n, x, y, 'copy') for n, x, y in SPRITES]
    put(screen, field, 0, oy)
    for name, x, y, op in objects:
        put(screen, pic(name), x, y + oy, op)
    put(screen, status(0, 3), 0, 0)
    return screen


def launched():
    """The ticks after key 5 is let go at full power (128): the plunger springs back; from the next
    tick the ball rises 128/16 = 8 rows a tick from y = -2144 (row 134), hidden once above lane row
    62 (y over -992); the view follows while y lies from -1913 to -416 (view = -y - 620); the tick
    the ball passes the table's entry row (27: y over -432) it is put at the entry (75, 27),
    where the play takes over."""
    frames = []
    view = 1888 - 620
    for k in range(0, 15):
        y = -2144 + 128 * k
        if k == 0:
            ball = (88, 134)
        elif y > -16 * 27:
            y = -16 * 27
            ball = None
        else:
            ball = (88, (-y) >> 4) if y <= -992 else None
        if -1913 <= y <= -416:
            view = -y - 620
        frames.append(play(ball=ball, view=view))
    return frames


def title():
    f = gf.Frame()
    put(f, pic('pinball_title'), 3, 9)
    put(f, pic('pinball_logo_a'), 10, 31)
    put(f, pic('pinball_logo_b'), 58, 31)
    return f


def main():
    out = sys.argv[1]
    title().write(os.path.join(out, 'pinball_title.pbm'))
    play(ball='plunger').write(os.path.join(out, 'pinball_first_play.pbm'))
    # Key 1 holding the left flipper up; then key 5 held until the power is full (plunger step 8).
    play(left_frame=4, ball='plunger').write(os.path.join(out, 'pinball_flipper_up.pbm'))
    play(plunger_step=8, ball='plunger').write(os.path.join(out, 'pinball_plunger_pulled.pbm'))
    # Then key 5 let go: every frame of the ball's way up the lane, as one run of images.
    with open(os.path.join(out, 'pinball_launched.pbm'), 'w') as f:
        for frame in launched():
            f.write('P1\n96 65\n' + '\n'.join(''.join(str(v) for v in row) for row in frame.p) + '\n')


if __name__ == '__main__':
    main()
