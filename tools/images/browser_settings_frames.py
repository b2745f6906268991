#!/usr/bin/env python3
"""The golden frames of the browser's connection settings and certificate manager in the whole
emulator (tests/emulator/browser_settings_test.cpp): the list of the five connection sets as
the dialog service shows it, and the details of a CA certificate a page delivered, composed from
the BDF fonts the language package is made from and the dialogs' layout rules, independently of
the C++ layout.

    browser_settings_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.
"""
import datetime
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import fonts, texts  # noqa: E402
from objui_frames import Mono, dialog_list, dialog_text  # noqa: E402

# The soft keys' labels the clients ask for: the set list's OK and back, the session
# certificate's details options and back, the discard question's select and back.
SET_LIST_KEYS, DETAILS_KEYS, DISCARD_KEYS = (1516, 1476), (1506, 1476), (1505, 1476)

# The factory sets' names (browser/settings/browser_set_factory.cpp is where the program keeps
# them; these are the names a fresh handset ships with).
FACTORY = ['Java DWL', 'Set 2', 'Set 3', 'Set 4', 'Set 5']
# The second set renamed in the run: one tap of key 2 after its name adds the multi-tap list's
# first letter, a capital "A" (the name's editor has word case: a capital is due unless a letter
# stands before the cursor, here the digit 2).
RENAMED = ['Java DWL', 'Set 2A', 'Set 3', 'Set 4', 'Set 5']

# The list of sets (the dialog's single-choice list) focuses the current set: on opening, the
# active one.
SET_LISTS = {
    'browser_sett_sets_factory': (FACTORY, 0),
    'browser_sett_sets_renamed': (RENAMED, 1),
}

# The CA certificate the test's page serves: subject, issuer and validity (Unix seconds).
DELIVERED = ('Delta Services CA', 'Alpha Root CA', 1300000000, 2100000000)


def cert_date(words, t):
    """The manager's date: month name, the day in two digits, the year; in UTC, as the
    certificates give their times."""
    d = datetime.datetime.fromtimestamp(t, datetime.timezone.utc)
    months = [1737, 1736, 1740, 1733, 1741, 1739, 1738, 1734, 1744, 1743, 1742, 1735]
    return '%s %02d %d' % (words[months[d.month - 1]], d.day, d.year)


def session_details(words, subject, issuer, valid_from, valid_until):
    """The details view of a delivered certificate: subject, issuer, validity, each a label, a
    space and the value on a line of its own; the fingerprint follows, below the lines the
    content zone shows."""
    return '\n'.join([words[1745] + ' ' + subject, words[1732] + ' ' + issuer,
                      words[1756] + ' ' + cert_date(words, valid_from),
                      words[1757] + ' ' + cert_date(words, valid_until)])


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    tiny = Mono(table[('tiny', 'plain')])
    content = Mono(table[('medium', 'bold')])
    words = texts()
    keys = Mono(table[('small', 'bold')])

    def labels(ids):
        return {'left': words[ids[0]], 'right': words[ids[1]]}
    # The titles, which the indicator line shows: "Connection sets" (text 930) over the set
    # list, "Certificates" (text 1812) over the details.
    for name, (names, focus) in SET_LISTS.items():
        dialog_list(tiny, focus, 0, names, keys, **labels(SET_LIST_KEYS), title=words[930]).write(
            os.path.join(out, name + '.pbm'))
    dialog_text(content, session_details(words, *DELIVERED), keys, **labels(DETAILS_KEYS), title=words[1812],
                tiny=tiny).write(os.path.join(out, 'certs_session_details.pbm'))
    # The question of the notification's Discard, as the dialog service shows a question.
    dialog_text(content, words[1723], keys, **labels(DISCARD_KEYS)).write(
        os.path.join(out, 'certs_discard_question.pbm'))


if __name__ == '__main__':
    main()
