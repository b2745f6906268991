#!/usr/bin/env python3
"""The golden frames of the Canvas MIDlet of tests/midlets/canvas (tests/emulator/java_run_test.cpp),
computed from the Java drawing rules and the BDF fonts, independently of the C++ natives:

- the Java fonts: "small" "plain" is the 6x10 misc-fixed face; a text's box starts at its top y,
  its baseline one row below the font's ascent (the Java ascent is the font's plus one), each
  character one glyph cell wide, drawn black on the white canvas;
- the key line the MIDlet draws: key code, game action and key name from the handset's key table.

    java_canvas_frames.py BUILD_DIR OUT_DIR
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import golden_frames  # noqa: E402

# Key code, game action and name of the keys the test presses.
KEYS = {
    '5': (53, 8, '5'),
    'up': (-1, 1, 'UP'),
    'soft_left': (-6, 8, 'SOFT1'),
}


def key_frame(table, key):
    code, action, name = KEYS[key]
    frame = golden_frames.Frame()
    font = table[('small', 'plain')]
    line = '%d %d %s' % (code, action, name)
    top = 0
    font.draw(frame, line, 0, top + font.ascent + 1)
    return frame


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = golden_frames.fonts(build)
    for key in KEYS:
        key_frame(table, key).write(os.path.join(out, 'java_canvas_key_%s.pbm' % key))


if __name__ == '__main__':
    main()
