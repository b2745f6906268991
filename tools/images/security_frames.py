#!/usr/bin/env python3
"""The golden frames of the code requests at power-up (tests/emulator/pin_request_test.cpp,
security_level_test.cpp), drawn
from the code query's layout rules with the fonts and the English words of data/texts/en.txt:
the query window of codes (window 70) lies in the query area, 9 pixels down the screen, with
layout tag "<FS1>" (the small bold font) and shows its prompt, text 1170, from its top left;
the digits typed are hidden, so an empty query shows the prompt only. Softkey set 19 gives
the left label, text 1505, and none on the right. The security code request at SIM start has
its own query of the same window, with the prompt text 1286, and the same softkey set 19.

112 and SEND at the request show the outgoing-call screen as tools/images/calls_frames.py draws
it, with the number 112: the calling screen sets its own status layout, so the field-strength
and battery bars stand beside it as over idle, though the request showed none.

    security_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frame is written to OUT_DIR.
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import Frame, fonts, softkeys, texts  # noqa: E402
from calls_frames import calling  # noqa: E402

QUERY_AREA_TOP = 9
ENTER_PIN, ENTER_CODE, SELECT = 1170, 1286, 1505
EMERGENCY_NUMBER = '112'


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    text = texts()
    small = table[('small', 'bold')]
    for name, prompt in (('pin_request', ENTER_PIN), ('security_code_request', ENTER_CODE)):
        f = Frame()
        small.draw(f, text[prompt], 0, QUERY_AREA_TOP + small.ascent)
        softkeys(f, table, text[SELECT], '')
        f.write(os.path.join(out, name + '.pbm'))

    calling(table, text, EMERGENCY_NUMBER).write(os.path.join(out, 'calling_%s.pbm' % EMERGENCY_NUMBER))


if __name__ == '__main__':
    main()
