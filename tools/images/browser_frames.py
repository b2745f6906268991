#!/usr/bin/env python3
"""The golden frames of the WML browser's cards in the whole emulator
of its exit question, of its error notes and of the password entry of Basic authentication
(tests/emulator/browser_cards_test.cpp), of the
download view's announcement (tests/emulator/browser_download_test.cpp), and of the service
inbox's screens and the idle screen's soft notes of new service messages
(tests/emulator/service_inbox_test.cpp), of pushed connection settings
(tests/emulator/browser_settings_test.cpp), of a card's telephone numbers offered for a call
(tests/emulator/browser_numbers_test.cpp), and of the select list's window
(browser/render/select_window_test.cpp), composed from the BDF fonts the language package is
made from and the windows' layout rules, independently of the C++ layout.

    browser_frames.py BUILD_DIR OUT_DIR

BUILD_DIR holds fonts/*.bdf (the build converts them); the frames are written to OUT_DIR.

The card window fills the display with the link panel; its children are the card's widgets in
document order, each paragraph's text and each link a widget of one line of the tiny font,
stacked from the top without gaps (a paragraph adds no space). Each child paints its cells in
turn, replacing what lay there:
- a text: its line from the left;
- the focused link: its line inverted over the text's width and the font's height;
- a link that has lost the focus: its line, and a one-pixel underline over the text's width
  on the row below its line, where the next child's cells (painted after it) take over;
- any other link: its line;
- an input: its value ("..." when empty) between brackets (input_field);
- a table: its rows of cells in the small font (table);
- a picture that has arrived: its pixels from the child's top-left corner, as high as the
  picture (its paragraph left-aligned); the line of its alt text is not shown;
- a picture that did not arrive: no picture, only the line of its alt text, drawn as a text.
The pictures are read from the PBM files the served WBMP and GIF are made from.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from golden_frames import ROOT, Frame, fonts, note, read_pbm, softkeys, texts, ui_images, wrap_words  # noqa: E402
from objui_frames import (DIALOG_CONTENT, DIALOG_ROWS, LIST_ZONES, Mono, dialog_list, dialog_password,  # noqa: E402
                          dialog_text, one_line, or_text, set_rect, soft_key, xor_rect)
from java_menu_frames import question  # noqa: E402


def input_field(f, tiny, small, text, y, focused):
    """An input: its text between small brackets ORed into the frame, the tiny text one column
    into the first bracket's cell, text and brackets centred on the taller font's height; the
    whole field inverted while it has the focus. Answers its height."""
    line = max(small.height, tiny.height)
    or_text(f, small, '[', 0, y + (line - small.height) // 2)
    tx = small.cell - 1
    tiny.draw(f, text, tx, y + (line - tiny.height) // 2)
    cx = tx + len(text) * tiny.cell
    or_text(f, small, ']', cx, y + (line - small.height) // 2)
    if focused:
        xor_rect(f, (0, y, cx + small.cell, line))
    return line


def table(f, small, rows, aligns, y, focused):
    """A table without borders: each column as wide as its widest text, each row as high as the
    font; a pixel before every column and after the last, two rows between rows. A cell's text
    is placed in its column by the column's letter (L, C; centred on the spare width rounded
    down). The whole first row inverted over the table's width while the table has the focus.
    Answers its height."""
    cols = len(aligns)
    widths = [max(len(r[c]) * small.cell for r in rows) for c in range(cols)]
    width = sum(widths) + cols + 1
    top = y
    for r in rows:
        cx = 1
        for c in range(cols):
            w = len(r[c]) * small.cell
            dx = (widths[c] - w) // 2 if aligns[c] == 'C' else 0
            small.draw(f, r[c], cx + dx, y)
            cx += widths[c] + 1
        y += small.height + 2
    if focused:
        xor_rect(f, (0, top, width, small.height))
    return y - top


def card(tiny, children, focus, lost=(), small=None):
    """children: (kind, text) in document order, kind 'text', 'link', 'input', 'table' (its
    text the rows and the columns' letters) or 'picture' (its text the PBM file's path under
    the tree); focus: the index of the focused child; lost: the indices of links that had the
    focus before."""
    f = Frame()
    y = 0
    for i, (kind, text) in enumerate(children):
        if kind == 'picture':
            picture = read_pbm(os.path.join(ROOT, text))
            for j in range(picture.h):
                for x in range(min(picture.w, 96)):
                    f.set(x, y + j, picture.p[j][x])
            y += picture.h
            continue
        if kind == 'input':
            y += input_field(f, tiny, small, text, y, i == focus)
            continue
        if kind == 'table':
            y += table(f, small, text[0], text[1], y, i == focus)
            continue
        w, h = len(text) * tiny.cell, tiny.height
        # The child's cells first: its whole box is cleared and its glyphs drawn.
        set_rect(f, (0, y, w, h), 0)
        tiny.draw(f, text, 0, y)
        if kind == 'link' and i == focus:
            xor_rect(f, (0, y, w, h))
        elif kind == 'link' and i in lost:
            set_rect(f, (0, y + h, w, 1), 1)
        y += h
    return f


# The test's start deck (tests/emulator/browser_cards_test.cpp) and the frames it expects.
CARD_ONE = [('text', 'Welcome'), ('link', 'Next card'), ('link', 'Other link')]
CARD_TWO = [('text', 'Card two'), ('link', 'First card')]
FRAMES = {
    'browser_card_one_1': (CARD_ONE, 1, ()),   # entered: the first link has the focus
    'browser_card_one_2': (CARD_ONE, 2, (1,)),  # down: the second link
    'browser_card_one_3': (CARD_ONE, 1, (2,)),  # up again: the first, the second underlined
    'browser_card_two_1': (CARD_TWO, 1, ()),   # the link followed: the second card
    'browser_form_empty': ([('text', 'Number'), ('input', '...')], 1, ()),  # the input, focused, empty
    'browser_form_typed': ([('text', 'Number'), ('input', '123')], 1, ()),  # digits typed under "NNN"
    # The select deck: a multiple select of three colours shows its chosen options' texts.
    'browser_select_empty': ([('text', 'Colour'), ('input', '...')], 1, ()),
    'browser_select_chosen': ([('text', 'Colour'), ('input', 'Red, Blue')], 1, ()),
    # The script deck: a link into the unit's ask(), whose confirm's answer picks the card.
    'browser_script_ask': ([('text', 'Script'), ('link', 'Ask')], 1, ()),
    # The variables deck (tests/emulator/script_decks.h): Count sets count to 3 and calls
    # nav(), which sets result to "got" + count and goes to the card that shows it; Spin
    # calls a function that never ends.
    'browser_script_vars': ([('text', 'Variables'), ('link', 'Count'), ('link', 'Spin')], 1, ()),
    'browser_script_vars_spin': ([('text', 'Variables'), ('link', 'Count'), ('link', 'Spin')], 2, (1,)),
    'browser_script_result': ([('text', 'got3')], None, ()),
    'browser_script_yes': ([('text', 'Said yes')], None, ()),
    # The deck of every kind (tests/emulator/browser_card_all_test.cpp): a text, the focused
    # link, an empty input, a WBMP and a GIF that arrived, a picture that did not (its alt
    # text), and a table of two columns, left and centred.
    'browser_card_all': ([('text', 'Kinds'), ('link', 'Again'), ('input', '...'),
                          ('picture', 'tests/emulator/card_mark.pbm'), ('picture', 'tests/emulator/card_rings.pbm'),
                          ('text', 'gone'), ('table', ([('Tea', '12')], 'LC'))], 1, ()),
    # The table deck: a text and a table of two columns, left and centred, the table focused.
    'browser_table_card': ([('text', 'Prices'), ('table', ([('Tea', '12'), ('Coffee', '5')], 'LC'))], 1, ()),
    # The active connection set's home page, opened from the Options list's Home.
    'browser_home_card': ([('text', 'Home page')], None, ()),
    # The download deck (tests/emulator/browser_download_test.cpp): a link to a ringing tone.
    'browser_download_card': ([('text', 'Downloads'), ('link', 'Tone')], 1, ()),
    # The picture download deck: a link to a WBMP picture.
    'browser_download_picture_card': ([('text', 'Downloads'), ('link', 'Picture')], 1, ()),
    # The suite download deck: a link to a MIDlet suite's descriptor.
    'browser_download_suite_card': ([('text', 'Downloads'), ('link', 'Suite')], 1, ()),
    # The over-the-air deck (tests/emulator/ota_update_test.cpp): links to two descriptors.
    'ota_two_links_card': ([('text', 'Downloads'), ('link', 'First'), ('link', 'Second')], 1, ()),
    # The card a pushed service indication's URL opens (tests/emulator/service_inbox_test.cpp).
    'inbox_weather_card': ([('text', 'Sunny')], None, ()),
    # The page behind Basic authentication, once its credentials are given.
    'browser_auth_card': ([('text', 'Inside')], None, ()),
    # A card with two telephone numbers in its texts and a link (tests/emulator/browser_numbers_test.cpp).
    'browser_numbers_card': ([('text', 'Call 504-111 222'), ('text', 'or 123 456'), ('link', 'Again')], 2, ()),
}


# A page that does not load: the browser's error note (UI_NOTE_SHOW kind 0, the information
# note with picture 165) with the text of the HTTP status, 0x44 (404) giving text 1788.
ERROR_NOTES = {'browser_note_page_not_found': 1788}
INFO_PICTURE = 165


# Back on the first page of the history: the exit question, text 1810, as the dialog service
# shows a question.
QUESTIONS = {'browser_exit_question': 1810,
             # Pushed settings with every set defined: replace one? Then: replace this one?
             'browser_settings_none_free': 1962, 'browser_settings_replace_this': 1901}
# A script's Dialogs.confirm as the dialog service shows its question: the script's own text.
SCRIPT_QUESTIONS = {'browser_script_question': 'Sure?'}


# A downloaded ringing tone announced by its view: the prompt, a confirmation query (the query
# window the Java menus' questions use) with the view's title (text 1002) and softkey set 74
# (select, back); a downloaded picture the same with its view's title (text 997).
PROMPTS = {'download_tone_prompt': 1002, 'download_picture_prompt': 997}
PROMPT_SOFTKEYS = (1505, 1476)


# Lists the dialog service shows for the browser (the options list, the bookmarks and their
# options), as the toolkit's single-choice list draws them: name -> (text ids or words, focus,
# top). The options list of a card with a focused link: its two first static entries, the
# link's select entry (text 1839), then static entries 2 and 3.
OPTIONS_ITEMS = [1837, 1841, 1839, 1958, 1827]
LISTS = {
    'browser_options_open': (OPTIONS_ITEMS, 2, 0),
    'browser_options_settings': (OPTIONS_ITEMS, 3, 0),
    # With a focused select the select entry is text 433, with a focused input text 1831.
    'browser_options_select': ([1837, 1841, 433, 1958, 1827], 2, 0),
    'browser_options_input': ([1837, 1841, 1831, 1958, 1827], 2, 0),
    'browser_options_bookmarks': (OPTIONS_ITEMS, 4, 1),
    # Down four times from the select entry: static entries 4 and 5, the service inbox and
    # "Use number", the list scrolled to keep the focus on its last row.
    'browser_options_use_number': (OPTIONS_ITEMS + [1869, 1828], 6, 3),
    # The numbers found in that card, in the order of its texts, the first marked.
    'browser_numbers_list': (['504111222', '123456'], 0, 0),
    # The empty bookmark list: its one item says so (text 1820).
    'browser_bookmarks_empty': ([1820], 0, 0),
    # The bookmark list with one bookmark, the second deck's card titled "Two".
    'browser_bookmarks_two': (['Two'], 0, 0),
    # Its options with bookmarks stored: open, edit, delete, send, new, add this page.
    'browser_bookmark_options_open': ([1826, 1711, 1825, 1922, 1712, 1713], 0, 0),
    # With none stored: new and add this page.
    'browser_bookmark_options_none': ([1712, 1713], 0, 0),
    'browser_bookmark_options_add': ([1712, 1713], 1, 0),
    # The service inbox's list with one pushed indication, its text "Weather".
    'inbox_list_weather': (['Weather'], 0, 0),
    # An item's actions with its URL: go to, details, delete.
    'inbox_actions_url': ([1870, 1867, 1868], 0, 0),
    'inbox_actions_url_details': ([1870, 1867, 1868], 1, 0),
    # After a second push with the same si-id and created date, a newer "News" over an older
    # one and, in a later run, the expiry of "Weather" and one more push.
    'inbox_list_weather_news': (['Weather', 'News update'], 0, 0),
    'inbox_list_news_traffic': (['News update', 'Traffic'], 0, 0),
    # Pushed connection settings (tests/emulator/browser_settings_test.cpp): the received
    # settings' menu (details, save, discard), and with no set free the factory sets to replace,
    # the first and then the second focused.
    'browser_settings_received_menu': ([1845, 1843, 1897], 0, 0),
    'browser_settings_received_save': ([1845, 1843, 1897], 1, 0),
    'browser_settings_replace_first': (['Java DWL', 'Set 2', 'Set 3', 'Set 4', 'Set 5'], 0, 0),
    'browser_settings_replace_second': (['Java DWL', 'Set 2', 'Set 3', 'Set 4', 'Set 5'], 1, 0),
}


# The titles those lists' clients give (text ids), which the indicator line shows in the title
# zone: the options list's "Options", the numbers found, the bookmarks (also their options),
# the service inbox's list and an item's actions, the pushed settings' menu (a push without an
# originator: "Unknown sender") and the sets to replace; the stored item's details message.
LIST_TITLES = {name: 839 for name in LISTS if name.startswith('browser_options_')}
LIST_TITLES.update({
    'browser_numbers_list': 912,
    'browser_bookmarks_empty': 1710, 'browser_bookmarks_two': 1710,
    'browser_bookmark_options_open': 1710, 'browser_bookmark_options_none': 1710,
    'browser_bookmark_options_add': 1710,
    'inbox_list_weather': 1864, 'inbox_list_weather_news': 1864, 'inbox_list_news_traffic': 1864,
    'inbox_actions_url': 1865, 'inbox_actions_url_details': 1865,
    'browser_settings_received_menu': 1918, 'browser_settings_received_save': 1918,
    'browser_settings_replace_first': 931, 'browser_settings_replace_second': 931,
    'inbox_details_weather': 1863,
})


# The details of a stored item, as the dialog service shows a message: the item's text, then
# text 1858 with its URL and text 1859 with its created date, each without its first line
# feed, joined by line feeds.
def inbox_details(text, href, created):
    words = texts()
    return '\n'.join([words[1861].replace('%0U', text),
                       words[1858].replace('\\n', '\n').replace('%0U', href)[1:],
                       words[1859].replace('\\n', '\n').replace('%0U', created)[1:]])


DETAILS = {'inbox_details_weather': ('Weather', 'http://fake.host/weather.wmlc', '08:00:00\n01.01.2026')}


# The idle screen's soft note of a new service message (text 1873, soft-note type 20 with
# soft-key set 186: text 1511 left, 1489 right). The note's window lies in the soft-note area
# (x 7, y 9, 82 wide, 45 high) between the field-strength and battery bars, which stay as the
# idle screen shows them (tests/golden/first_screen.pbm); its tags "<FS2><EV>" over the text
# defaults give the medium bold font, left and top alignment and word wrap, with a line spacing
# of 1 pixel: words go on a line while they fit the width, the space between lines dropped.
SOFT_NOTE_AREA = (7, 9, 82, 45)
SOFTKEY_TOP = 54
# The password of Basic authentication as the dialog's hidden entry shows it under the prompt
# (text 1851), typed with keys 7 and 9 and with the multi-tap ended: two stars, and the caret
# in the display's blink phase 0, which every blinking display shows in turn.
PASSWORDS = {'browser_auth_password': (1851, '**')}
# One new message has text 1873; three (in one run: an indication, a repeat of it that is not
# stored, another and a newer one replacing it) text 1874 with the count for its "%0N".
SOFT_NOTES = {'inbox_idle_soft_note': (1873, None, 186), 'inbox_idle_soft_note_3': (1874, 3, 186),
              # Pushed connection settings: slot 22, text 1908, soft-key set 184.
              'browser_settings_soft_note': (1908, None, 184)}
# Soft-key sets: left and right texts.
SOFT_NOTE_KEYS = {186: (1511, 1489), 184: (1506, 1489)}


# The soft keys' labels of those dialogs, as their clients ask for them (text ids or words; None
# hides one): the exit question's yes and no, the script's own words, the options list's OK and
# back, the bookmark list's options and back, its options' OK and back, the inbox's select and
# back, an item's details exit and back; the password the dialog's default select and, with
# text typed, its clear label.
OPTIONS_KEYS, BOOKMARK_LIST_KEYS, INBOX_KEYS = (1516, 1476), (1506, 1476), (1505, 1476)
DIALOG_KEYS = {
    'browser_exit_question': (1535, 1503),
    'browser_script_question': ('Yes', 'No'),
    'inbox_details_weather': (1500, 1476),
    'browser_options_open': OPTIONS_KEYS,
    'browser_options_settings': OPTIONS_KEYS,
    'browser_options_select': OPTIONS_KEYS,
    'browser_options_input': OPTIONS_KEYS,
    'browser_options_bookmarks': OPTIONS_KEYS,
    'browser_options_use_number': OPTIONS_KEYS,
    'browser_numbers_list': OPTIONS_KEYS,
    'browser_bookmarks_empty': BOOKMARK_LIST_KEYS,
    'browser_bookmarks_two': BOOKMARK_LIST_KEYS,
    'browser_bookmark_options_open': OPTIONS_KEYS,
    'browser_bookmark_options_none': OPTIONS_KEYS,
    'browser_bookmark_options_add': OPTIONS_KEYS,
    'inbox_list_weather': INBOX_KEYS,
    'inbox_actions_url': INBOX_KEYS,
    'inbox_actions_url_details': INBOX_KEYS,
    'inbox_list_weather_news': INBOX_KEYS,
    'inbox_list_news_traffic': INBOX_KEYS,
    'browser_auth_password': (1505, 1480),
    # The pushed settings: the questions' yes and back, the lists' OK and back.
    'browser_settings_none_free': (1505, 1476),
    'browser_settings_replace_this': (1505, 1476),
    'browser_settings_received_menu': OPTIONS_KEYS,
    'browser_settings_received_save': OPTIONS_KEYS,
    'browser_settings_replace_first': OPTIONS_KEYS,
    'browser_settings_replace_second': OPTIONS_KEYS,
}


def idle_soft_note(table, text, left, right):
    f = read_pbm(os.path.join(ROOT, 'tests/golden/first_screen.pbm'))
    x0, y0, w, h = SOFT_NOTE_AREA
    for y in range(y0, 65):
        for x in range(96):
            if y >= SOFTKEY_TOP or x0 <= x < x0 + w:
                f.set(x, y, 0)
    medium = table[('medium', 'bold')]
    top = y0
    for line in wrap_words(medium, text, w):
        if top + medium.height() > y0 + h:
            break
        medium.draw(f, line, x0, top + medium.ascent)
        top += medium.height() + 1
    softkeys(f, table, left, right)
    return f


# The select list's window: zone set 8 with the select's title in the title zone (tiny plain),
# the list's rows in the content zone as the dialog's list lays them (four rows of the grid,
# each option's mark before its text, the focused row's text inverted), no scroll bar, and the
# two soft keys' labels in their zones' style.
def select_list(tiny, keys, title, rows, focus, left, right):
    f = Frame()
    z = LIST_ZONES['default']
    one_line(f, tiny, title, z['title'], False)
    x, y, w, h = DIALOG_CONTENT
    step = h // DIALOG_ROWS
    for r, text in enumerate(rows[:DIALOG_ROWS]):
        rect = one_line(f, tiny, text, (x, y + r * step, w, h - r * step), False)
        if r == focus:
            xor_rect(f, rect)
    soft_key(f, keys, left, z['left'], False)
    soft_key(f, keys, right, z['right'], True)
    return f


def main():
    build, out = sys.argv[1], sys.argv[2]
    table = fonts(build)
    tiny = Mono(table[('tiny', 'plain')])
    small = Mono(table[('small', 'plain')])
    for name, (children, focus, lost) in FRAMES.items():
        card(tiny, children, focus, lost, small).write(os.path.join(out, name + '.pbm'))
    images = ui_images()
    text = texts()
    content = Mono(table[('medium', 'bold')])
    keys = Mono(table[('small', 'bold')])

    def labels(name):
        return {k: text[v] if isinstance(v, int) else v for k, v in zip(('left', 'right'), DIALOG_KEYS[name])}
    for name, ident in QUESTIONS.items():
        dialog_text(content, text[ident], keys, **labels(name)).write(os.path.join(out, name + '.pbm'))
    for name, (words, href, created) in DETAILS.items():
        dialog_text(content, inbox_details(words, href, created), keys, **labels(name), title=text[LIST_TITLES[name]],
                    tiny=tiny).write(os.path.join(out, name + '.pbm'))
    for name, words in SCRIPT_QUESTIONS.items():
        dialog_text(content, words, keys, **labels(name)).write(os.path.join(out, name + '.pbm'))
    for name, (items, focus, top) in LISTS.items():
        words = [text[i] if isinstance(i, int) else i for i in items]
        dialog_list(tiny, focus, top, words, keys, **labels(name), title=text[LIST_TITLES[name]]).write(
            os.path.join(out, name + '.pbm'))
    for name, ident in PROMPTS.items():
        question(table, text[ident], text[PROMPT_SOFTKEYS[0]], text[PROMPT_SOFTKEYS[1]]).write(
            os.path.join(out, name + '.pbm'))
    for name, (ident, count, sets) in SOFT_NOTES.items():
        words = text[ident] if count is None else text[ident].replace('%0N', str(count))
        idle_soft_note(table, words, *(text[k] for k in SOFT_NOTE_KEYS[sets])).write(os.path.join(out, name + '.pbm'))
    tiny_bold = Mono(table[('tiny', 'bold')])
    for name, (ident, shown) in PASSWORDS.items():
        dialog_password(tiny_bold, small, text[ident], shown, caret=False, keys=keys, **labels(name)).write(
            os.path.join(out, name + '.pbm'))
    # A multiple select titled "Colour", Red marked, the focus on Green: "Mark" and "Back".
    select_list(tiny, keys, 'Colour', ['[x] Dark red', '[ ] Green', '[ ] Blue'], 1, text[1497], text[1476]).write(
        os.path.join(out, 'browser_select_list_multiple.pbm'))
    for name, ident in ERROR_NOTES.items():
        note(images, table, text[ident], INFO_PICTURE).write(os.path.join(out, name + '.pbm'))


if __name__ == '__main__':
    main()
