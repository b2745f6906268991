#!/usr/bin/python3
"""Whether texts stand in an LCD frame, each drawn in a font of the language package as the
goldens draw it (tools/images/golden_frames.py: glyph cells of the BDF fonts the build
converts), anywhere on the screen:

  frame_texts.py BUILD_DIR FRAME FONT STYLE TEXT [FONT STYLE TEXT ...]

FRAME holds the frame's 96 x 65 pixels as 6240 characters '0' and '1', row by row. Every text's
cells (ink and background) must match somewhere; the texts not found are printed and the exit
status is 1.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'tools', 'images'))
from golden_frames import H, W, Frame, fonts  # noqa: E402


def found(pixels, font, text):
    box = Frame(font.width(text), font.height())
    font.draw(box, text, 0, font.ascent)
    rows = [''.join(str(box.get(x, y)) for x in range(box.w)) for y in range(box.h)]
    for top in range(H - box.h + 1):
        for left in range(W - box.w + 1):
            if all(pixels[(top + y) * W + left:(top + y) * W + left + box.w] == rows[y] for y in range(box.h)):
                return True
    return False


def main():
    build, frame = sys.argv[1], sys.argv[2]
    pixels = open(frame).read().strip()
    if len(pixels) != W * H:
        sys.exit('a frame of %d pixels' % len(pixels))
    table = fonts(build)
    args = sys.argv[3:]
    missing = [' '.join(args[i:i + 3]) for i in range(0, len(args), 3)
               if not found(pixels, table[(args[i], args[i + 1])], args[i + 2])]
    for m in missing:
        print('not on the screen: ' + m)
    sys.exit(1 if missing else 0)


if __name__ == '__main__':
    main()
