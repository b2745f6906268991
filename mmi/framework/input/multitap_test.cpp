// Multi-tap input through the UI task's chain with the real rules, from key presses to the
// text editor's text: the cycles, the sets, the definitions' limits and the sentence capital.
#include <cstdio>
#include <cwctype>
#include <clocale>
#include <fstream>
#include <sstream>
#include <string>

#include "host/services/esim_switches.h"
#include "host/services/esim_trace.h"
#include "mmi/framework/input/multitap_keys.h"
#include "mmi/framework/menu/menu_test_fixture.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/lib/codepage.h"

namespace {

using menu_test::Bench;

std::u16string text_of(const Ucs2Char* t) { return t != nullptr ? std::u16string(reinterpret_cast<const char16_t*>(t)) : u""; }
const std::uint8_t* bytes(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

class Multitap : public Bench {
 protected:
  void SetUp() override {
    Bench::SetUp();
    multitap_reset();
    keypad_charset_select(KEYPAD_SET_LANGUAGE);
  }
  void open(const std::u16string& initial, std::uint16_t flags8 = 0, std::uint16_t flags10 = 0) {
    buffer.assign(256, 0);
    std::copy(initial.begin(), initial.end(), buffer.begin());
    d = {};
    d.max_length = 100;
    d.window = WIN_MESSAGE_WRITE;
    d.flags8 = flags8;
    d.flags10 = flags10;
    editor_open(buffer.data(), &d);
    run(EDITOR_EVENT_REDRAW);
  }
  // Key presses: digits as keys 1-9 and 10 for "0".
  void press(const std::string& keys) {
    for (char k : keys) key(k == '0' ? 10 : static_cast<std::uint8_t>(k - '0'));
  }
  std::u16string text() const { return text_of(editor_text_get()); }
  bool raised(std::uint16_t code) const {
    for (std::uint16_t c : menu_test::record().raised)
      if (c == code) return true;
    return false;
  }
  std::vector<Ucs2Char> buffer;
  EditorDescriptor d{};
};

TEST_F(Multitap, TheLanguageSetsListsAsTheKeysType) {
  struct Case {
    const char* keys;
    std::u16string shown;
  };
  const Case cases[] = {
      {"22", u"b"},             // the same key again replaces its character
      {"223", u"bd"},           // another key starts a new character
      {"2222", u"2"},           // the digit after the letters
      {"22222", u"\u00E0"},     // then the accented letters
      {"2222222222222", u"a"},  // back to the first after the last of twelve
      {"0", u" "},
      {"111", u"?"},
      {"4433555", u"hel"},
  };
  for (const Case& c : cases) {
    open(u"", EDITOR_F8_LOWER);
    press(c.keys);
    EXPECT_EQ(text(), c.shown) << c.keys;
    editor_close(0);
  }
}

TEST_F(Multitap, ALoadedListCyclesThroughItsCharactersAndBack) {
  const KeypadDefinition abc2[] = {{keypad_list_index(2, false), bytes("abc2")}};
  ASSERT_EQ(keypad_definitions_load(abc2, 1), 0);
  open(u"x", EDITOR_F8_LOWER);
  const std::u16string cycle[] = {u"xa", u"xb", u"xc", u"x2", u"xa"};
  for (const std::u16string& after : cycle) {
    key(2);
    EXPECT_EQ(text(), after);
  }
  EXPECT_EQ(multitap_state().pending, 2);
  key(3);
  EXPECT_EQ(text(), u"xad") << "key 3 starts a new character";
}

TEST_F(Multitap, KeysWithoutListsRaiseTheirPlainEvents) {
  open(u"ab", EDITOR_F8_LOWER);
  struct Case {
    std::uint8_t key;
    std::uint16_t event;
  };
  for (const Case& c : {Case{18, 860}, Case{24, 870}, Case{23, 871}}) {
    menu_test::record() = {};
    key(c.key);
    EXPECT_TRUE(raised(c.event)) << int(c.key);
    EXPECT_FALSE(raised(MULTITAP_FIRST_EVENT)) << int(c.key);
  }
  menu_test::record() = {};
  key(12);
  EXPECT_FALSE(raised(MULTITAP_FIRST_EVENT)) << "the star key's lists are empty";
  // Typing digits, the keys give their digits.
  editor_close(0);
  open(u"", EDITOR_F8_DIGITS_ONLY);
  press("223");
  EXPECT_EQ(text(), u"223");
}

TEST_F(Multitap, DefinitionsKeepThirteenCharactersAndTraceAboveFourteen) {
  esim_switches().trace_ring = true;
  trace_filter_set({"ALL"});
  struct Case {
    const char* definition;
    std::uint16_t result;
    bool traced;
  };
  const Case cases[] = {
      {"abcdefghijklm", 0, false},    // 13
      {"abcdefghijklmn", 0, false},   // 14
      {"abcdefghijklmno", 1, true},   // 15
  };
  for (const Case& c : cases) {
    trace_ring_reset();
    trace_filter_set({"ALL"});
    const KeypadDefinition table[] = {{keypad_list_index(5, true), bytes(c.definition)}};
    EXPECT_EQ(keypad_definitions_load(table, 1), c.result) << c.definition;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(multitap_list(5, true))), "abcdefghijklm") << c.definition;
    bool seen = false;
    for (const std::string& line : trace_ring_snapshot()) seen |= line.find("Key-definition too large!") != std::string::npos;
    EXPECT_EQ(seen, c.traced) << c.definition;
  }
  trace_ring_reset();
  esim_switches().trace_ring = false;
}

TEST_F(Multitap, SetsLoadOnlyWhenTheSetOrTheLanguageChanges) {
  const KeypadDefinition mark[] = {{keypad_list_index(2, false), bytes("q")}};
  keypad_definitions_load(mark, 1);
  keypad_charset_select(KEYPAD_SET_LANGUAGE);
  EXPECT_STREQ(reinterpret_cast<const char*>(multitap_list(2, false)), "q") << "same set, same language";
  keypad_charset_select(7);
  EXPECT_STREQ(reinterpret_cast<const char*>(multitap_list(2, false)), "\xA0\xA1\xA2\xA3" "2abc");
  keypad_definitions_load(mark, 1);
  keypad_charset_select(7);
  EXPECT_STREQ(reinterpret_cast<const char*>(multitap_list(2, false)), "q") << "set 7 twice loads once";
  ui_word(UI_WORD_LANGUAGE) = 2;  // a language the package lacks: back from set 7 language 1's texts
  keypad_charset_select(KEYPAD_SET_LANGUAGE);
  EXPECT_STREQ(reinterpret_cast<const char*>(multitap_list(2, false)), "abc2\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE7");
  EXPECT_EQ(ui_word(UI_WORD_LANGUAGE), 2) << "the UI language stays";
  keypad_charset_select(4);
  EXPECT_STREQ(reinterpret_cast<const char*>(multitap_list(2, true)), "\xD3\xD4\xD5" "2");
  EXPECT_STREQ(reinterpret_cast<const char*>(multitap_list(2, false)), "") << "set 4 fills only the upper lists";
  ui_word(UI_WORD_LANGUAGE) = 1;
}

TEST_F(Multitap, TheSentenceCapitalFollowsSentenceEndsAndNamesFollowEveryBlank) {
  struct Case {
    std::u16string before;
    std::uint16_t flags10;
    std::u16string after;  // key 2 pressed once
  };
  const Case cases[] = {
      {u"", 0, u"A"},
      {u"Hi. ", 0, u"Hi. A"},
      {u"Hi? ", 0, u"Hi? A"},
      {u"Hi! ", 0, u"Hi! A"},
      {u"Hi: ", 0, u"Hi: A"},
      {u"Hi, ", 0, u"Hi, a"},
      {u"Hi ", 0, u"Hi a"},
      {u"Hi.", 0, u"Hi.a"},
      {u"Ann ", EDITOR_F10_NAME, u"Ann A"},
      {u"Ann", EDITOR_F10_NAME, u"Anna"},
  };
  for (const Case& c : cases) {
    open(c.before);
    if (!c.before.empty()) {
      d.flags10 = c.flags10;
      // The text as typed: the last character goes through the editor's own input.
      editor_text_set(reinterpret_cast<const Ucs2Char*>(c.before.c_str()), static_cast<std::uint16_t>(c.before.size() - 1), 64);
      run(EDITOR_EVENT_CHAR, c.before.back());
    }
    key(2);
    EXPECT_EQ(text(), c.after) << std::string(c.before.begin(), c.before.end());
    key(3);
    EXPECT_EQ(text().back(), u'd') << "the capital is used once";
    editor_close(0);
  }
}

// A text the editor opened with gets its capital at the first press, as typed text does; not
// with the cursor inside the text.
TEST_F(Multitap, TheFirstPressAppliesTheSentenceCapitalToAnOpenedText) {
  struct Case {
    std::u16string initial;
    bool cursor_back;  // one step left first
    std::u16string after;
  };
  const Case cases[] = {
      {u"Note: ", false, u"Note: A"},
      {u"Hi. ", false, u"Hi. A"},
      {u"Hi ", false, u"Hi a"},
      {u"Hi. x", true, u"Hi. ax"},
  };
  for (const Case& c : cases) {
    open(c.initial);
    if (c.cursor_back) run(871);
    key(2);
    EXPECT_EQ(text(), c.after) << std::string(c.initial.begin(), c.initial.end());
    editor_close(0);
  }
}

TEST_F(Multitap, ACaseChangeMovesThePressCountToTheCounterpart) {
  open(u"x", EDITOR_F8_LOWER);
  press("2222");
  key(2);  // the fifth: "à"
  EXPECT_EQ(multitap_char(2, true), 0xC0) << "the upper list's counterpart";
  EXPECT_EQ(multitap_state().count, 4);
  const KeypadDefinition odd[] = {{keypad_list_index(7, true), bytes("PQRS7")}, {keypad_list_index(7, false), bytes("pqrs7\xDF")}};
  keypad_definitions_load(odd, 2);
  editor_close(0);
  open(u"x", EDITOR_F8_LOWER);
  press("777777");  // "ß"
  EXPECT_EQ(multitap_char(7, true), 'P') << "no counterpart: the first character";
  EXPECT_EQ(multitap_state().count, 0);
}

TEST_F(Multitap, TheCaseKeyShowsEachModesIndicatorWithItsNote) {
  open(u"x");
  struct Step {
    std::uint8_t mode;
    std::uint16_t image;
  };
  for (Step s : {Step{EDITOR_MODE_UPPER, 14}, Step{EDITOR_MODE_LOWER, 13}}) {
    menu_test::record() = {};
    key(11);
    EXPECT_EQ(editor_mode_get(), s.mode);
    const auto& r = menu_test::record();
    const auto it = std::find(r.raised.begin(), r.raised.end(), 1303);
    ASSERT_NE(it, r.raised.end()) << "the mode note";
    EXPECT_EQ(r.first_args[static_cast<std::size_t>(it - r.raised.begin())], 11u);
    bool shown = false;
    for (const StatusItem& item : StatusArea.slots) shown |= item.kind == 11 && item.image == s.image;
    EXPECT_TRUE(shown) << int(s.mode);
  }
  press("2");
  EXPECT_EQ(text(), u"xa");
}

// Each mode's indicator is a picture of data/images whose own comment names that mode.
TEST_F(Multitap, EachModesIndicatorIsThePictureOfThatMode) {
  struct Case {
    std::u16string text;
    std::uint16_t flags8;
    const char* named;
  };
  const Case cases[] = {
      {u"x", EDITOR_F8_LOWER, "lower case"},
      {u"", 0, "a capital is due"},
      {u"", EDITOR_F8_DIGITS_ONLY, "digits"},
  };
  for (const Case& c : cases) {
    open(c.text, c.flags8);
    std::uint16_t image = 0;
    for (const StatusItem& item : StatusArea.slots)
      if (item.kind == 11) image = item.image;
    char name[16];
    std::snprintf(name, sizeof name, "%04u.pbm", image);
    std::ifstream in(std::string(Z7K4_SOURCE_DIR) + "/data/images/" + name);
    std::string magic, comment;
    std::getline(in, magic);
    std::getline(in, comment);
    EXPECT_EQ(comment, std::string("# input mode indicator: ") + c.named) << "image " << image;
    editor_close(0);
  }
}

// Every case pair of the package's code page, against the C library's simple case mapping.
TEST(MultitapCasePairs, AreTheCodePagesCasePairs) {
  ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
  std::ifstream in(std::string(Z7K4_SOURCE_DIR) + "/data/codepage.txt");
  ASSERT_TRUE(in);
  std::array<unsigned, 256> cp{};
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    unsigned b = 0, u = 0;
    std::istringstream(line) >> std::hex >> b >> u;
    cp[b] = u;
  }
  std::vector<std::pair<unsigned, unsigned>> expected;
  for (unsigned b = 0; b < 256; ++b) {
    const auto upper = static_cast<unsigned>(std::towupper(static_cast<wint_t>(cp[b])));
    if (upper == cp[b]) continue;
    for (unsigned c = 0; c < 256; ++c)
      if (cp[c] == upper) expected.emplace_back(c, b);
  }
  std::vector<std::pair<unsigned, unsigned>> ours;
  for (const MultitapCasePair& p : MultitapCasePairs) ours.emplace_back(p.upper, p.lower);
  std::sort(expected.begin(), expected.end());
  std::sort(ours.begin(), ours.end());
  EXPECT_EQ(ours, expected);
}


// The commit timer on the kernel's stepped tick: a key resting for the time-out gives up its
// letter, so a press of the same key starts the next one ("hi" is 44, a pause, 444).
class MultitapCommit : public os_test::KernelTest {
 protected:
  static void chain(std::uint16_t code, std::uintptr_t a = 0) {
    UiEventArgs = {1, {a, 0, 0}};
    ui_chain_run(code);
    for (std::uint16_t next = ui_event_ring_next(); next != UI_QUEUE_EMPTY; next = ui_event_ring_next())
      ui_chain_run(next);
  }
  static void press(std::uint8_t k) {
    chain(UI_KEY_DOWN, k);
    chain(UI_KEY_UP, k);
  }
  // The UI events the commit timer's expiries brought to task 5 since the last call.
  std::vector<std::uint16_t> expiries() {
    std::vector<std::uint16_t> out;
    const std::vector<OsMessage> all = received(5);
    for (std::size_t i = seen_; i < all.size(); ++i) {
      if (all[i] < OS_MSG_CODE_LIMIT) continue;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(all[i]);
      if (bytes[0] == 1) out.push_back(ui_event_code(static_cast<UiEvent>(bytes[2] | bytes[3] << 8)));
    }
    seen_ = all.size();
    return out;
  }
  // The UI task's services with the real rule chain, the editor and the multi-tap guards, from idle.
  static void chain_reset() {
    UiEventRing = {};
    UiWords = {};
    UiServices& s = ui_services();
    s = ui_services_default();
    s.rules_run = ui_rules_run;
    query_services_install(s);
    editor_services_install(s);
    multitap_guards_install();
    appl_table_reset();
    appl_history = {};
    chain(UI_RESET_IDLE);
    multitap_reset();
  }
  // Everything the chain opened goes while this test's heap still holds it: the next test's
  // reset would free it into a heap that is gone.
  static void chain_end() {
    editor_reset();
    win_reset();
    ui_services() = ui_services_default();
    UiEventRing = {};
  }
  std::size_t seen_ = 0;
};

TEST_F(MultitapCommit, ARestingKeyCommitsItsLetterAfterTheTimeOut) {
  // Steps: a key press, or a number of ticks to let pass.
  struct Step {
    char key;  // 0: ticks
    unsigned ticks;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::u16string text;
  };
  constexpr unsigned T = MULTITAP_COMMIT_TICKS;
  const Case cases[] = {
      {"hi", {{'4', 0}, {'4', 0}, {0, T}, {'4', 0}, {'4', 0}, {'4', 0}}, u"hi"},
      {"a tick short still replaces", {{'4', 0}, {0, T - 1}, {'4', 0}}, u"h"},
      {"each press restarts the time-out", {{'4', 0}, {0, T - 1}, {'4', 0}, {0, T - 1}, {'4', 0}}, u"i"},
      {"after the time-out a new letter", {{'4', 0}, {0, T}, {'4', 0}}, u"gg"},
      {"another key needs no time-out", {{'4', 0}, {'6', 0}, {0, T}, {'6', 0}, {'6', 0}}, u"gmn"},
  };
  start({5});
  static std::array<Ucs2Char, 32> buffer{};
  static EditorDescriptor d{};
  run_in(5, [] {
    chain_reset();
  });
  for (const Case& c : cases) {
    run_in(5, [] {
      buffer.fill(0);
      d = {};
      d.max_length = 20;
      d.window = WIN_MESSAGE_WRITE;
      d.flags8 = EDITOR_F8_LOWER;
      d.flags10 = EDITOR_F10_LATIN;
      editor_open(buffer.data(), &d);
      // The open loads the language's lists; these stand in for them.
      const KeypadDefinition lists[] = {{keypad_list_index(4, false), bytes("ghi4")},
                                        {keypad_list_index(6, false), bytes("mno6")}};
      keypad_definitions_load(lists, 2);
      ui_word(UI_WORD_LETTERS) = 1;
      ui_word(UI_WORD_UPPER) = 0;
    });
    expiries();
    for (const Step& step : c.steps) {
      if (step.key != 0) {
        run_in(5, [&] { press(static_cast<std::uint8_t>(step.key - '0')); });
        continue;
      }
      tick(step.ticks);
      // The expiry reaches the chain as the UI task would hand it on; the editor takes it.
      for (std::uint16_t code : expiries()) {
        EXPECT_EQ(code, MULTITAP_EVENT_COMMIT) << c.name;
        run_in(5, [&] { chain(code); });
      }
    }
    std::u16string text;
    run_in(5, [&] {
      text = text_of(editor_text_get());
      editor_close(0);
      multitap_pending_clear();
    });
    EXPECT_EQ(text, c.text) << c.name;
  }
  run_in(5, [] { chain_end(); });
}

// The letter ends with the timer even when the expiry never reached an editor (a list lay
// over it): the timer's state is what counts.
TEST_F(MultitapCommit, ALostExpiryStillEndsTheLetter) {
  start({5});
  static std::array<Ucs2Char, 32> buffer{};
  static EditorDescriptor d{};
  std::u16string after;
  std::uint16_t left = 0;
  run_in(5, [&] {
    chain_reset();
    d = {};
    d.max_length = 20;
    d.window = WIN_MESSAGE_WRITE;
    d.flags8 = EDITOR_F8_LOWER;
    d.flags10 = EDITOR_F10_LATIN;
    editor_open(buffer.data(), &d);
    const KeypadDefinition list[] = {{keypad_list_index(4, false), bytes("ghi4")}};
    keypad_definitions_load(list, 1);
    ui_word(UI_WORD_LETTERS) = 1;
    press(4);
    left = os_timer_remaining(MULTITAP_TIMER_COMMIT);
  });
  EXPECT_EQ(left, MULTITAP_COMMIT_TICKS);
  tick(MULTITAP_COMMIT_TICKS);
  run_in(5, [&] {
    // The expiry is left unread.
    press(4);
    after = text_of(editor_text_get());
    editor_close(0);
    chain_end();
  });
  EXPECT_EQ(after, u"gg");
}

// Digits: "*" pressed again before the multi-tap time-out runs through "+", "p" and "w" and
// back to "*"; after the time-out, or after another key, a "*" is a new character.
TEST_F(MultitapCommit, AStarPressedAgainInTimeTurnsIntoPlusPauseAndWait) {
  struct Step {
    char key;  // 0: ticks
    unsigned ticks;
  };
  constexpr unsigned T = MULTITAP_COMMIT_TICKS;
  const struct {
    std::vector<Step> steps;
    const char* text;
  } cases[] = {
      {{{'*', 0}}, "*"},
      {{{'*', 0}, {'*', 0}}, "+"},
      {{{'5', 0}, {'*', 0}, {'*', 0}, {'*', 0}, {'1', 0}}, "5p1"},
      {{{'*', 0}, {'*', 0}, {'*', 0}, {'*', 0}}, "w"},
      {{{'*', 0}, {'*', 0}, {'*', 0}, {'*', 0}, {'*', 0}}, "*"},
      {{{'*', 0}, {0, T - 1}, {'*', 0}, {0, T - 1}, {'*', 0}}, "p"},
      {{{'*', 0}, {0, T}, {'*', 0}}, "**"},
      {{{'*', 0}, {'1', 0}, {'*', 0}}, "*1*"},
  };
  start({5});
  static std::array<std::uint8_t, 24> buffer{};
  static QueryDescriptor d{};
  run_in(5, [] { chain_reset(); });
  for (const auto& c : cases) {
    run_in(5, [] {
      buffer.fill(0);
      d = {};
      d.max_length = 20;
      d.window = WIN_QUERY_NUMBER;
      query_open(buffer.data(), &d);
      ui_word(UI_WORD_LETTERS) = 0;
    });
    for (const Step& step : c.steps) {
      if (step.key == 0) {
        tick(step.ticks);
        for (std::uint16_t code : expiries()) run_in(5, [&] { chain(code); });
        continue;
      }
      const std::uint8_t k = step.key == '*' ? 12 : static_cast<std::uint8_t>(step.key - '0');
      run_in(5, [&] { press(k); });
    }
    std::string text;
    run_in(5, [&] {
      text = reinterpret_cast<const char*>(buffer.data());
      query_close();
      multitap_pending_clear();
    });
    EXPECT_EQ(text, c.text);
  }
  run_in(5, [] { chain_end(); });
}

}  // namespace
