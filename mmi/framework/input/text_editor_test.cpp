// The text editor through the UI task's chain: inserts under each limit, the counters, the
// read-only views at their ends, the input mode at open and the case key.
#include "mmi/framework/input/text_editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "mmi/framework/menu/menu_test_fixture.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/lib/text_id.h"

namespace {

using menu_test::Bench;

// Only the pointer type changes, so char16_t and Ucs2Char must have the same size and the
// literal's closing zero ends the text.
const Ucs2Char* w(const char16_t* s) { return reinterpret_cast<const Ucs2Char*>(s); }
// The text must end in a zero unit; a null pointer reads as empty, so a comparison fails instead
// of crashing the test.
std::u16string text_of(const Ucs2Char* t) { return t != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(t)) : u""; }

// The buffer and the descriptor are members because the editor works on the caller's own copies
// after open returns: typed text lands in the buffer, and a new maximum is written into the
// descriptor.
class TextEditor : public Bench {
 protected:
  void open(const std::u16string& initial, std::uint16_t max, std::uint8_t full = 0, std::uint16_t flags8 = 0,
            std::uint16_t flags10 = 0) {
    // The zero fill wipes the text of an earlier case and terminates the new one, so the initial
    // text must be shorter than 1024 units.
    buffer.assign(1024, 0);
    std::copy(initial.begin(), initial.end(), buffer.begin());
    d = {};
    d.max_length = max;
    d.window = WIN_MESSAGE_WRITE;
    d.full = full;
    d.flags8 = flags8;
    d.flags10 = flags10;
    // softkeys_filled stays 0 from the reset above, so these softkeys also serve a text that is
    // not empty.
    d.softkeys_empty = 74;
    editor_open(buffer.data(), &d);
    run(EDITOR_EVENT_REDRAW);
  }
  // Characters as the multi-tap input gives them (1423 with UCS-2).
  void type(const std::u16string& s) {
    // Each character is an event of its own, so a limit is checked between characters: the first
    // of two can be taken and the second refused.
    for (char16_t c : s) run(EDITOR_EVENT_CHAR, c);
  }
  std::u16string text() const { return text_of(editor_text_get()); }
  void SetUp() override {
    Bench::SetUp();
    menu_test::record() = {};
  }
  // Looks through everything recorded since the record was last cleared, so a test clears it just
  // before the step it asks about.
  bool raised(std::uint16_t code) const {
    for (std::uint16_t c : menu_test::record().raised)
      if (c == code) return true;
    return false;
  }

  std::vector<Ucs2Char> buffer;
  EditorDescriptor d{};
};

// Lengths depend on the mode. With GSM length, "abc" and a euro sign are 3 + 2 = 5 septets and fit
// a maximum of 5, while "abcd" makes 6 and is refused. With the smallest set, U+00E9 counts one,
// but U+0416 is two UTF-8 bytes, so "abcd" again comes to 6. Characters dropped by the digits-only
// and sign modes raise no 1406.
TEST_F(TextEditor, InsertsKeepToEachLimit) {
  struct Case {
    const char* what;
    std::u16string initial;
    std::uint16_t max;
    std::uint8_t full;
    std::uint16_t flags8, flags10;
    std::u16string typed;
    std::u16string after;
    bool refused;  // 1406 raised
  };
  // Each string is one short of its class limit (182, 81, 40): the next character of that class
  // still fits and the one after it is refused. The 80 characters are also past 40, so a wide
  // character is refused there at once.
  const std::u16string a181(181, u'a'), a80(80, u'a'), a39(39, u'a');
  const Case cases[] = {
      {"full drops the first", u"abc", 3, EDITOR_FULL_DROP_FIRST, 0, 0, u"d", u"bcd", false},
      {"full refuses", u"abc", 3, 0, 0, 0, u"d", u"abc", true},
      {"digits only", u"", 5, 0, EDITOR_F8_DIGITS_ONLY, 0, u"a5#b6", u"56", false},
      {"sign: * puts a minus in front", u"12", 5, 0, EDITOR_F8_SIGN, 0, u"*", u"-12", false},
      {"sign: * again takes it away", u"12", 5, 0, EDITOR_F8_SIGN, 0, u"**", u"12", false},
      {"sign: letters do nothing", u"12", 5, 0, EDITOR_F8_SIGN, 0, u"a", u"12", false},
      {"GSM: the euro sign takes two", u"abc", 5, 0, EDITOR_F8_GSM_LENGTH, 0, u"\u20AC", u"abc\u20AC", false},
      {"GSM: no room for a euro sign", u"abcd", 5, 0, EDITOR_F8_GSM_LENGTH, 0, u"\u20AC", u"abcd", true},
      {"smallest set: 8-bit characters count one", u"abc", 5, 0, 0, EDITOR_F10_SMALLEST_SET, u"\u00E9", u"abc\u00E9",
       false},
      {"smallest set: UTF-8 bytes count", u"abcd", 5, 0, 0, EDITOR_F10_SMALLEST_SET, u"\u0416", u"abcd", true},
      {"class: 182 plain characters", a181, 300, 0, 0, EDITOR_F10_CLASS_LIMIT, u"bc", a181 + u"b", true},
      {"class: an 8-bit character allows 81", a80, 300, 0, 0, EDITOR_F10_CLASS_LIMIT, u"\u00E9a", a80 + u"\u00E9",
       true},
      {"class: too long for a wide character", a80, 300, 0, 0, EDITOR_F10_CLASS_LIMIT, u"\u0416", a80, true},
      {"class: a wide character allows 40", a39, 300, 0, 0, EDITOR_F10_CLASS_LIMIT, u"\u0416a", a39 + u"\u0416", true},
  };
  for (const Case& c : cases) {
    open(c.initial, c.max, c.full, c.flags8, c.flags10);
    // Cleared after opening, so that a 1406 can come only from the typed characters.
    menu_test::record().raised.clear();
    type(c.typed);
    EXPECT_EQ(text(), c.after) << c.what;
    EXPECT_EQ(raised(EDITOR_EVENT_FULL), c.refused) << c.what;
    editor_close(0);
  }
}

// The text opens at exactly 40 with its wide character last, so "b" is refused. Once the wide
// character is deleted, 39 + 2 = 41 characters fit only if the limit has been worked out again
// from what remains.
TEST_F(TextEditor, ADeletionRecomputesTheClassLimit) {
  open(std::u16string(39, u'a') + u"\u0416", 300, 0, 0, EDITOR_F10_CLASS_LIMIT);
  type(u"b");
  EXPECT_EQ(text().size(), 40u) << "40 with a wide character";
  run(860);  // the wide character goes
  type(u"bc");
  EXPECT_EQ(text(), std::u16string(39, u'a') + u"bc") << "back to 182";
}

TEST_F(TextEditor, AFullTextEndsEditingUnchangedOrChanged) {
  struct Case {
    std::u16string initial;
    std::u16string typed;
    bool outside_change;
    // First argument of the completion event: 2 when the text was changed, 0 when it was not.
    std::uintptr_t result;
  };
  const Case cases[] = {
      {u"ab", u"c", false, 2},   // the third character ends it, changed
      {u"abc", u"", false, 0},   // full already: 208 ends it unchanged
      {u"ab", u"", true, 2},     // an outside change, then 208
  };
  for (const Case& c : cases) {
    open(c.initial, 3, EDITOR_FULL_END);
    // The whole record is reset, not just the raised codes: the arguments are looked up by the
    // code's index, so both lists must start empty together.
    menu_test::record() = {};
    type(c.typed);
    // Makes "abx", which fills the maximum of 3. A change made by a call counts as a change just
    // like a typed one, hence the result 2.
    if (c.outside_change) editor_insert(w(u"x"), 1, 2, 8);
    if (c.typed.empty()) run(208);
    const auto& r = menu_test::record();
    const auto it = std::find(r.raised.begin(), r.raised.end(), EDITOR_EVENT_COMPLETE);
    ASSERT_NE(it, r.raised.end()) << "ended";
    EXPECT_EQ(r.first_args[static_cast<std::size_t>(it - r.raised.begin())], c.result) << "the completion's argument";
    EXPECT_FALSE(editor_is_open());
  }
}

TEST_F(TextEditor, ChangesFromOutsideAreClampedToTheTextAndTheBuffer) {
  open(u"hello", 20);
  // Position 99 is taken as the end, 5. A buffer of 7 units holds 6 characters and the closing
  // zero, so one of the three new characters fits.
  editor_insert(w(u"XYZ"), 3, 99, 7);  // past the end: appended, cut to a buffer of 7 units
  EXPECT_EQ(text(), u"helloX");
  // The count is cut to what follows position 5, here the single "X".
  editor_delete(5, 99, 8);
  EXPECT_EQ(text(), u"hello");
  editor_delete(99, 1, 8);
  EXPECT_EQ(text(), u"hello") << "a position past the text does nothing";
  // Both sizes are clamped: 99 characters are asked for, but 4 units leave room for 3 and the
  // zero.
  editor_text_set(w(u"0123456789"), 99, 4);
  EXPECT_EQ(text(), u"012");
  // The cap is 11 - 1 = 10, keeping a unit for the closing zero, and it is written into the
  // caller's descriptor.
  editor_max_length_set(500, 11);
  EXPECT_EQ(d.max_length, 10) << "the maximum is capped by the buffer";
  editor_max_length_set(2, 11);
  EXPECT_EQ(text(), u"01") << "a shorter maximum cuts the text";
  // The cursor stood in a longer text, so it has to be pulled back along with the cut.
  EXPECT_LE(editor_cursor_get(), 2);
}

TEST_F(TextEditor, CursorAtZeroAndLeftGoesToTheEnd) {
  open(u"abc", 10, 0, EDITOR_F8_CURSOR_START);
  EXPECT_EQ(editor_cursor_get(), 0);
  run(871);
  EXPECT_EQ(editor_cursor_get(), 3);
  run(870);
  EXPECT_EQ(editor_cursor_get(), 0) << "right from the end wraps to the start";
}

TEST_F(TextEditor, ClearOnAnEmptyTextRaises1405AndPassesTheClearOn) {
  open(u"", 10, 0, EDITOR_F8_CLEAR_EMPTY_1405);
  UiEventArgs = {};
  // Called directly instead of through run, so that the return value can be seen: getting 860 back
  // means the key was not used up and goes on along the chain. The 1405 is then still waiting in
  // the ring.
  EXPECT_EQ(editor_event(860), 860);
  EXPECT_EQ(ui_event_ring_next(), EDITOR_EVENT_CLEARED_EMPTY);
}

TEST_F(TextEditor, MessagePartsAndCharactersLeft) {
  struct Case {
    std::uint32_t septets;
    bool ucs2;
    std::uint16_t parts;
  };
  // A single message holds 160 septets or 70 UCS-2 characters. Split messages lose room to the
  // joining header, leaving 153 or 67 a part, so 306 = 2 x 153 and 134 = 2 x 67 are the last
  // lengths that fit two parts.
  const Case cases[] = {{160, false, 1}, {161, false, 2}, {306, false, 2}, {307, false, 3},
                        {70, true, 1},   {71, true, 2},   {134, true, 2},  {135, true, 3}};
  for (const Case& c : cases) EXPECT_EQ(editor_message_parts(c.septets, c.ucs2), c.parts) << c.septets << " " << c.ucs2;
  // Through the editor: the counter in status item 2, characters left and parts.
  struct Shown {
    std::u16string text;
    const char* counter;
  };
  // The first number is the maximum of 912 less the length, the second the parts. 159 letters and
  // a euro sign are 160 characters but 161 septets, giving 912 - 161 = 751 and two parts. One
  // character outside the default alphabet turns the count to UCS-2, where 71 characters already
  // need two.
  const Shown shown[] = {
      {std::u16string(160, u'a'), "752/1"},
      {std::u16string(161, u'a'), "751/2"},
      {std::u16string(159, u'a') + u"\u20AC", "751/2"},  // the euro sign is two septets
      {std::u16string(70, u'\u0416'), "842/1"},
      {std::u16string(71, u'\u0416'), "841/2"},
  };
  for (const Shown& s : shown) {
    open(s.text, 912, 0, EDITOR_F8_MESSAGE_COUNTER);
    EXPECT_EQ(status_text(2), s.counter);
    editor_close(0);
  }
  open(u"abc", 10, 0, EDITOR_F8_CHARS_LEFT);
  EXPECT_EQ(status_text(2), "7");
  editor_close(0);
  EXPECT_EQ(status_text(2), "") << "the counter goes with the editor";
}

// For both kinds of view, 870 scrolls back and 871 forward. The end event comes when a step is
// asked for with nothing further to show; a step that does move raises a redraw instead.
TEST_F(TextEditor, ReadOnlyViewsRaiseTheirEndEventsAtBothEnds) {
  std::u16string text;
  for (int i = 0; i < 30; ++i) text += u"Line " + std::u16string(1, static_cast<char16_t>(u'A' + i % 26)) + u"\n";
  for (std::uint16_t kind : {EDITOR_VIEW_LINES, EDITOR_VIEW_PAGES}) {
    open(text, kind);
    win_refresh();
    menu_test::record().raised.clear();
    run(870);
    EXPECT_TRUE(raised(EDITOR_EVENT_VIEW_START)) << "back at the top: " << kind;
    int steps = 0;
    // The bound keeps a view that never reports its end from hanging the test. At least one step
    // must succeed first, which shows that the 30 lines are more than one screenful.
    for (; steps < 100; ++steps) {
      // Cleared on every pass, so that the redraw and end checks speak of this step alone.
      menu_test::record().raised.clear();
      run(871);
      win_refresh();
      if (raised(EDITOR_EVENT_VIEW_END)) break;
      EXPECT_TRUE(raised(EDITOR_EVENT_REDRAW));
    }
    EXPECT_GT(steps, 0) << kind;
    EXPECT_LT(steps, 100) << "the end is reached: " << kind;
    menu_test::record().raised.clear();
    type(u"x");
    EXPECT_EQ(editor_text_get()[0], u'L') << "a view takes no characters";
    editor_close(0);
  }
}

TEST_F(TextEditor, TheInputModeAtOpenAndTheCaseKeyCycle) {
  open(u"", 10);
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_UPPER) << "an empty text begins a sentence";
  EXPECT_TRUE(editor_sentence_capital_due());
  // Event 202 carries a lower-case letter and the editor applies the mode's case: "h" is stored as
  // "H", after which the mode falls to lower case and "i" stays as it is.
  run(202, 'h');
  run(202, 'i');
  EXPECT_EQ(text(), u"Hi");
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_LOWER) << "after the capital";
  run(202, '.');
  run(202, ' ');
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_UPPER) << "a new sentence";
  editor_close(0);
  // A text that does not end a sentence opens in lower case, which gives the case key a known
  // starting point.
  open(u"x", 10);
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_LOWER);
  key(11);  // the case key: lower to upper
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_UPPER);
  key(11);
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_LOWER);
  editor_close(0);
  open(u"", 10, 0, EDITOR_F8_LOWER);
  EXPECT_EQ(editor_mode_get(), EDITOR_MODE_LOWER);
  editor_close(0);
  open(u"", 10, 0, EDITOR_F8_DIGITS_ONLY);
  EXPECT_EQ(ui_word(UI_WORD_LETTERS), 0);
  editor_close(0);
  // The language word is global and outlives the editor, so it is put back to 1 at the end for the
  // tests that follow.
  ui_word(UI_WORD_LANGUAGE) = 25;
  open(u"x", 10);
  EXPECT_EQ(editor_mode_get(), 3) << "language 25 has its own letters";
  // With script letters the cycle has three steps: lower case, script, upper case.
  EXPECT_EQ(editor_mode_next(EDITOR_MODE_LOWER), 3);
  EXPECT_EQ(editor_mode_next(3), EDITOR_MODE_UPPER);
  ui_word(UI_WORD_LANGUAGE) = 1;
}

// The options' mode events: letters (a capital at an empty text), digits, and script letters
// only where the UI language has them.
TEST_F(TextEditor, TheOptionsModeEventsChangeTheInputMode) {
  struct Case {
    std::uint16_t language;
    const char16_t* initial;
    std::uint16_t event;
    std::uint16_t letters;
    std::uint8_t mode;
  };
  const Case cases[] = {
      {1, u"", EDITOR_EVENT_MODE_DIGITS, 0, EDITOR_MODE_UPPER},
      {1, u"x", EDITOR_EVENT_MODE_LETTERS, 1, EDITOR_MODE_LOWER},
      {1, u"", EDITOR_EVENT_MODE_LETTERS, 1, EDITOR_MODE_UPPER},
      {1, u"x", EDITOR_EVENT_MODE_SCRIPT, 1, EDITOR_MODE_LOWER},  // no script letters
      {25, u"x", EDITOR_EVENT_MODE_SCRIPT, 1, 3},
      {16, u"x", EDITOR_EVENT_MODE_SCRIPT, 1, 4},
      {48, u"x", EDITOR_EVENT_MODE_SCRIPT, 1, 4},
  };
  for (const Case& c : cases) {
    ui_word(UI_WORD_LANGUAGE) = c.language;
    // In a language with script letters a text can open in script mode already. Forcing lower case
    // at open makes sure that the mode checked below comes from the event.
    open(c.initial, 10, 0, c.language == 1 ? 0 : EDITOR_F8_LOWER);
    // Letters are the state at open, so the test goes to digits first; otherwise an event that did
    // nothing would pass.
    if (c.event == EDITOR_EVENT_MODE_LETTERS) run(EDITOR_EVENT_MODE_DIGITS);
    run(c.event);
    EXPECT_EQ(ui_word(UI_WORD_LETTERS), c.letters) << c.language << " " << c.event;
    // The mode is compared for letters only; in the digits row the mode column is not checked.
    if (c.letters == 1) {
      EXPECT_EQ(editor_mode_get(), c.mode) << c.language << " " << c.event;
    }
    editor_close(0);
  }
  ui_word(UI_WORD_LANGUAGE) = 1;
  // A digits-only text keeps its digits.
  open(u"", 10, 0, EDITOR_F8_DIGITS_ONLY);
  // The descriptor's digits-only flag outranks the event, so word 73 stays 0.
  run(EDITOR_EVENT_MODE_LETTERS);
  EXPECT_EQ(ui_word(UI_WORD_LETTERS), 0);
  editor_close(0);
}

TEST_F(TextEditor, SpecialCharactersComeFromTheirScreen) {
  open(u"", 10, 0, EDITOR_F8_LOWER);
  run(200, 12);  // the star key opens the screen
  run(201, 12);
  ASSERT_TRUE(special_chars_is_open());
  EXPECT_EQ(softkey_current_get(), SPECIAL_SOFTKEYS);
  // The first character is selected when the screen opens; one step right selects the second,
  // which the choose event inserts as it closes the screen.
  run(870);
  run(SPECIAL_EVENT_CHOOSE);
  EXPECT_FALSE(special_chars_is_open());
  EXPECT_EQ(text(), u",") << "the table's second character";
}

// The case key's long press on the kernel's stepped tick: timer 99 runs 41 ticks.
class CaseKeyTick : public os_test::KernelTest {};

TEST_F(CaseKeyTick, ALongPressSwitchesBetweenLettersAndDigits) {
  start({5});
  // Static because the editor holds on to both between the two run_in calls, while the kernel's
  // ticks run in between.
  static std::array<Ucs2Char, 16> buffer{};
  static EditorDescriptor d{};
  // 9 is neither letters nor digits, so a body that never ran cannot pass for a result of 0.
  std::uint16_t left = 0, letters_after = 9, state_after_release = 9;
  run_in(5, [&] {
    UiEventRing = {};
    d = {};
    d.max_length = 10;
    d.window = WIN_MESSAGE_WRITE;
    d.flags8 = EDITOR_F8_CASE_LONG_PRESS;
    buffer.fill(0);
    editor_open(buffer.data(), &d);
    // One argument, key 11, the case key.
    UiEventArgs = {1, {11, 0, 0}};
    editor_event(UI_KEY_DOWN);
    // Read before any tick has passed, so the full 41 are still left.
    left = os_timer_remaining(EDITOR_TIMER_CASE);
  });
  EXPECT_EQ(left, EDITOR_CASE_TICKS);
  tick(EDITOR_CASE_TICKS);
  // The expiry is the timer's constant record: event 1451.
  bool expired = false;
  for (OsMessage m : received(5)) {
    // A message below the limit is a plain code; from the limit up it is the address of a record,
    // and only those may be read through a pointer.
    if (m < OS_MSG_CODE_LIMIT) continue;
    // The event sits in bytes 2 and 3 of the record, low byte first.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m);
    if (ui_event_code(static_cast<UiEvent>(bytes[2] | bytes[3] << 8)) == EDITOR_EVENT_CASE_TIMEOUT) expired = true;
  }
  EXPECT_TRUE(expired);
  run_in(5, [&] {
    // Starts from letters, so that a switch to digits shows as 0. The expiry was only received
    // above, so the event is handed to the editor here by hand.
    ui_word(UI_WORD_LETTERS) = 1;
    UiEventArgs = {};
    editor_event(EDITOR_EVENT_CASE_TIMEOUT);
    letters_after = ui_word(UI_WORD_LETTERS);
    // A short press and release in letters mode flips the case and stops the timer.
    ui_word(UI_WORD_LETTERS) = 1;
    UiEventArgs = {1, {11, 0, 0}};
    editor_event(UI_KEY_DOWN);
    editor_event(UI_KEY_UP);
    // Read before the editor closes, so that it is the key's release that must have stopped the
    // timer.
    state_after_release = os_timer_state(EDITOR_TIMER_CASE);
    editor_close(0);
    // The editor's state and the event ring are global, so both are emptied for the next test.
    editor_reset();
    UiEventRing = {};
  });
  EXPECT_EQ(letters_after, 0) << "letters became digits";
  EXPECT_EQ(state_after_release, OS_TIMER_IDLE);
}

// A prompt goes beside the text, in the shield: it never hides what is typed.
TEST_F(TextEditor, APromptLeavesTheTypedTextShown) {
  // Draws the same typed text with the given prompt and returns rows 9 to 53 over 96 columns as
  // one string, "#" for a set pixel. Differences outside that band do not count, so a prompt may
  // be drawn there.
  auto frame_with = [this](const std::uint8_t* prompt) {
    buffer.assign(64, 0);
    d = {};
    d.max_length = 20;
    d.window = WIN_QUERY_NAME;
    d.softkeys_empty = 74;
    d.prompt = prompt;
    editor_open(buffer.data(), &d);
    type(u"Abc");
    run(EDITOR_EVENT_REDRAW);
    win_refresh();
    std::string rows;
    for (int y = 9; y < 54; ++y)
      for (int x = 0; x < 96; ++x) rows += scr_pixel_get(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y)) ? '#' : '.';
    // Closing and refreshing takes the window off the screen, so the second frame starts from the
    // same state as the first.
    editor_close(0);
    win_refresh();
    return rows;
  };
  const std::string plain = frame_with(nullptr);
  // Without this check two blank frames would compare equal and the test would prove nothing.
  ASSERT_NE(plain.find('#'), std::string::npos) << "the text is drawn";
  EXPECT_EQ(frame_with(text_ref(1431)), plain);
}

}  // namespace
