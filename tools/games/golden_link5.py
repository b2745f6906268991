#!/usr/bin/env python3
"""The golden frames of the whole-emulator games test (tests/emulator/games_test.cpp), composed
from the games' art in data/games and Link5's screen layout, independently of the C++ game:
the board background at (0, 0), stones and the cursor at (4x + 7, 4y + 2), the upper turn
indicator at (73, 0), the lower at (73, 35), the title's final picture at (4, 24); pictures are
copied opaquely (drawing mode 16). The main menu's Games entry comes from
tools/images/golden_frames.py.

    golden_link5.py BUILD_DIR OUT_DIR
"""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, 'tools', 'images'))
import golden_frames as gf  # noqa: E402

ART = os.path.join(ROOT, 'data', 'games')


def pic(name):
    return gf.read_pbm(os.path.join(ART, name + '.pbm'))


def stone_at(x, y):
    return 4 * x + 7, 4 * y + 2


def board(upper, lower, stones=(), cursor=None):
    f = gf.Frame()
    gf.blit(f, pic('link5_board'), 0, 0)
    gf.blit(f, pic('link5_turn_upper_%d' % upper), 73, 0)
    gf.blit(f, pic('link5_turn_lower_%d' % lower), 73, 35)
    for (x, y, who) in stones:
        gf.blit(f, pic('link5_stone_player' if who == 1 else 'link5_stone_computer'), *stone_at(x, y))
    if cursor is not None:
        gf.blit(f, pic('link5_cursor'), *stone_at(*cursor))
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    images = {int(n[:4]): gf.read_pbm(os.path.join(ROOT, 'data/images', n))
              for n in os.listdir(os.path.join(ROOT, 'data/images')) if n[:4].isdigit() and n.endswith('.pbm')
              and len(n) == 8}
    gf.main_menu(images, gf.fonts(build), gf.texts(), 5).write(os.path.join(out, 'menu_main_5.pbm'))
    final = gf.Frame()
    gf.blit(final, pic('link5_title_final'), 4, 24)
    final.write(os.path.join(out, 'link5_title_final.pbm'))
    # A new game: the player to move, the upper indicator at its first blink frame, the cursor at (7, 7).
    board(1, 0, cursor=(7, 7)).write(os.path.join(out, 'link5_new_game.pbm'))
    # Left once: the cursor on (6, 7).
    board(1, 0, cursor=(6, 7)).write(os.path.join(out, 'link5_cursor_6_7.pbm'))
    # Key 5 there: the player's stone, no cursor, the indicators showing the computer's turn.
    board(0, 1, stones=[(6, 7, 1)]).write(os.path.join(out, 'link5_stone_6_7.pbm'))


if __name__ == '__main__':
    main()
