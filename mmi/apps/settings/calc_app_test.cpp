// The calculator as the keypad drives it: what its three rows and soft keys show, the notes,
// and the quick conversion of an idle number.
#include "mmi/apps/settings/calc_app.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/paint/painter_text.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/win/win_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

// Feeds event codes to the calculator, rate entry and quick conversion handlers, as the UI task
// would, and checks what comes back. An event's arguments go into UiEventArgs before the handler
// is called, and the answer is its own code when the calculator does not take it. Results are seen
// in three places: rows caught by the drawing hooks, events waiting in UiEventRing, and the rate
// read back from its setting. The ring and the arguments are shared by the whole UI, so tests
// empty the ring before counting what a step posts.
CalcRows g_rows;
int g_draws = 0;

class CalcApplication : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    // The heap has to exist before the base fixture and the windows use it, so TearDown destroys
    // it last.
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiEventRing = {};
    g_draws = 0;
    CalcAppHooks h;
    // The hooks are plain function pointers, so the lambda cannot capture and has to leave its
    // result in g_rows and g_draws. Hooks left null draw nothing.
    h.rows_show = [](const CalcRows& rows) {
      g_rows = rows;
      ++g_draws;
    };
    calc_app_hooks_set(h);
  }
  void TearDown() override {
    // Unhooks the recorder first, so that closing menus and windows below draws into nothing.
    calc_app_hooks_set({});
    // The options list's windows live on the phone heap.
    menu_reset();
    win_reset();
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // Sends one event 202 per character, its code in arg[0], and expects each to be consumed. An
  // empty string sends nothing, which leaves the calculator in its start state.
  static void chars(const char* keys) {
    for (const char* k = keys; *k; ++k) {
      UiEventArgs.arg[0] = static_cast<std::uint8_t>(*k);
      EXPECT_EQ(calc_handler(202), UI_EVENT_NONE);
    }
  }
  static std::vector<std::string> rows() {
    return {g_rows.row[0].data(), g_rows.row[1].data(), g_rows.row[2].data()};
  }
  // Drains the ring, so a second call sees just the notes posted since the first; events other
  // than 550 are dropped. A note's arg[1] points to a text reference whose number is big-endian in
  // the two bytes after the first.
  static std::vector<int> notes() {
    std::vector<int> out;
    for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next())
      if (c == 550) out.push_back(load_be16(reinterpret_cast<const std::uint8_t*>(UiEventArgs.arg[1]) + 1));
    return out;
  }
};

TEST_F(CalcApplication, TwelveTimesThreeFromTheKeypad) {
  EXPECT_EQ(calc_handler(APPL_ENTER), APPL_HANDLED);
  // A blank row is drawn as one space, not as an empty string.
  EXPECT_EQ(rows(), (std::vector<std::string>{" ", " ", "0"}));
  EXPECT_EQ(g_rows.softkeys, CALC_SOFTKEYS_START);
  chars("12***");  // '*' gives '+', then '-', then '*'
  EXPECT_EQ(rows(), (std::vector<std::string>{" ", "12", "*"}));
  chars("3");
  // The first digit after an operator moves the first number and the operator up one row, making
  // room for the second number at the bottom.
  EXPECT_EQ(rows(), (std::vector<std::string>{"12", "*", "3"}));
  EXPECT_EQ(g_rows.softkeys, CALC_SOFTKEYS_TYPING);
  EXPECT_EQ(calc_handler(4301), UI_EVENT_NONE);
  EXPECT_EQ(rows(), (std::vector<std::string>{" ", " ", "36"}));
  EXPECT_TRUE(notes().empty());
}

TEST_F(CalcApplication, TheKeysThemselvesReachTheCalculator) {
  // No editor is open, so the keypad's keys come as key-down events, not as characters.
  calc_handler(APPL_ENTER);
  // One press of key 12 gives '+', and key 10 is the digit 0, so the rows read 12 + 30.
  for (std::uint8_t k : {1, 2, 12, 3, 10}) {  // 1 2 * 3 0
    UiEventArgs.arg[0] = k;
    EXPECT_EQ(calc_handler(UI_KEY_DOWN), UI_EVENT_NONE) << int(k);
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"12", "+", "30"}));
  UiEventArgs.arg[0] = 11;  // '#'
  calc_handler(UI_KEY_DOWN);
  EXPECT_EQ(rows(), (std::vector<std::string>{"12", "+", "30."}));
  UiEventArgs.arg[0] = 18;  // the Clear soft key
  calc_handler(UI_KEY_DOWN);
  // arg[0] still holds 18, so this is a second Clear: "30." becomes "30", then "3".
  calc_handler(UI_KEY_DOWN);
  EXPECT_EQ(rows(), (std::vector<std::string>{"12", "+", "3"}));
  UiEventArgs.arg[0] = 14;  // SEND is not the calculator's
  // A key the calculator does not take is answered with its own event code, not UI_EVENT_NONE.
  EXPECT_EQ(calc_handler(UI_KEY_DOWN), UI_KEY_DOWN);
}

TEST_F(CalcApplication, TheOptionsOfferWhatTheStateAllows) {
  using Events = std::vector<std::pair<int, int>>;  // event, argument
  // The four operators share event 4300 and are told apart by the argument.
  const Events ops = {{4300, 1}, {4300, 2}, {4300, 3}, {4300, 4}};
  // The lists grow from one another: equals, the operators and the sign change for the second
  // number, then the conversions and the rate for the start and first number. Order counts, since
  // the vectors are compared whole.
  Events second = {{4301, 0}};
  second.insert(second.end(), ops.begin(), ops.end());
  second.push_back({4307, 0});
  Events all = second;
  // The rate's sub-menu: its value marked 1 when it is the calculator's sub-menu.
  all.insert(all.end(), {{4304, 0}, {4305, 0}, {MENU_EVENT_SUBMENU, 1}});
  struct Case {
    const char* typed;
    std::uint8_t state;
    Events offered;
  };
  // After an operator only another operator is offered, because there is no second number yet to
  // compute or convert.
  const Case cases[] = {
      {"", CALC_START, all},   {"12", CALC_FIRST, all}, {"12*", CALC_OPERATOR, ops},
      {"12*3", CALC_SECOND, second},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    calc_handler(APPL_ENTER);
    chars(c.typed);
    ASSERT_EQ(CalcApp.state, c.state);
    ASSERT_TRUE(calc_menu_build(CalcApp.state));
    Events got;
    const DynMenuHeader* h = menu_dyn_header(CALC_OPTIONS_LIST);
    ASSERT_NE(h, nullptr);
    // List entries are numbered from 1, so the count itself is a valid index.
    for (std::uint8_t n = 1; n <= h->count; ++n) {
      const DynMenuItem* item = menu_dyn_item_get(CALC_OPTIONS_LIST, n);
      // A sub-menu entry's value is a descriptor address, which has no fixed number to expect; it
      // is reduced to 1 when it is the rate's descriptor and 0 otherwise.
      if (item->event == MENU_EVENT_SUBMENU)
        got.push_back({item->event, item->value == reinterpret_cast<std::uintptr_t>(&CalcRateMenuDescriptor)});
      else
        got.push_back({item->event, static_cast<int>(item->value)});
    }
    EXPECT_EQ(got, c.offered);
    // The list is removed so that the next state builds its own under the same number.
    menu_dyn_delete(CALC_OPTIONS_LIST);
  }
}

TEST_F(CalcApplication, EqualsFromTheOptionsClosesThemAndShowsTheResult) {
  calc_handler(APPL_ENTER);
  // A single '*' gives '+', so the sum is 12 + 30 = 42.
  chars("12*30");
  EXPECT_EQ(calc_handler(CALC_EVENT_OPTIONS), UI_EVENT_NONE);
  ASSERT_NE(menu_dyn_header(CALC_OPTIONS_LIST), nullptr);
  // Drops events posted while the list opened, so that chosen holds just what OK posts.
  UiEventRing = {};
  // OK on the list as it opens: its highlight is on the first entry.
  EXPECT_EQ(menu_event(840), UI_EVENT_NONE);
  std::vector<std::uint16_t> chosen;
  // Stands in for the UI loop: ui_event_ring_next loads UiEventArgs, and the handler must run
  // before the next fetch replaces them.
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) {
    chosen.push_back(c);
    calc_handler(c);
  }
  EXPECT_EQ(chosen, std::vector<std::uint16_t>{4301});
  EXPECT_EQ(menu_dyn_header(CALC_OPTIONS_LIST), nullptr) << "the list stays after the choice";
  EXPECT_EQ(rows(), (std::vector<std::string>{" ", " ", "42"}));
  // Back from the list keeps the display as it was.
  calc_handler(CALC_EVENT_OPTIONS);
  calc_handler(MENU_EVENT_BACK);
  EXPECT_EQ(menu_dyn_header(CALC_OPTIONS_LIST), nullptr);
  EXPECT_EQ(rows(), (std::vector<std::string>{" ", " ", "42"}));
}

// The exchange rate's sub-menu, opened from the options as the menu router opens a
// sub-menu: its two entries start the rate's entry, as home per foreign unit or inverted, and
// the options go with the choice.
TEST_F(CalcApplication, TheRateSubMenuStartsTheRateEntry) {
  // The one value serves as the entry's position, the offset from event 4302 and the argument
  // application 133 must receive.
  for (std::uintptr_t which : {0u, 1u}) {
    SCOPED_TRACE(which);
    calc_handler(APPL_ENTER);
    ASSERT_EQ(calc_handler(CALC_EVENT_OPTIONS), UI_EVENT_NONE);
    const DynMenuHeader* h = menu_dyn_header(CALC_OPTIONS_LIST);
    ASSERT_NE(h, nullptr);
    // The sub-menu is the last entry offered in the start state, so the count finds it.
    const DynMenuItem* sub = menu_dyn_item_get(CALC_OPTIONS_LIST, h->count);
    ASSERT_EQ(sub->event, MENU_EVENT_SUBMENU);
    EXPECT_EQ(sub->value, reinterpret_cast<std::uintptr_t>(&CalcRateMenuDescriptor));
    menu_open(reinterpret_cast<const MenuDescriptor*>(sub->value), 0xF001, 0xFFFF);
    UiEventRing = {};
    if (which == 1) menu_event(906);  // down to the second entry
    EXPECT_EQ(menu_event(840), UI_EVENT_NONE);
    std::vector<std::uint16_t> chosen;
    std::vector<std::uintptr_t> started;
    // The loop also picks up what calc_handler posts while it runs: the menu's 4302 or 4303 makes
    // the handler post APPL_START, fetched on a later pass. That start is meant for the
    // application manager, so its arguments are recorded and it is not passed on.
    for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) {
      chosen.push_back(c);
      if (c == APPL_START) {
        started = {UiEventArgs.arg[0], UiEventArgs.arg[1]};
        continue;
      }
      calc_handler(c);
    }
    EXPECT_EQ(chosen, (std::vector<std::uint16_t>{static_cast<std::uint16_t>(4302 + which), APPL_START}));
    EXPECT_EQ(started, (std::vector<std::uintptr_t>{APPL_RATE_ENTRY, which}));
    EXPECT_EQ(menu_dyn_header(CALC_OPTIONS_LIST), nullptr) << "the options stay over the rate's entry";
    // The rate's entry done: the calculator answers its resume and is drawn again.
    const int draws = g_draws;
    UiEventArgs.arg[0] = APPL_RESUME_DONE;
    EXPECT_EQ(calc_handler(APPL_RESUME), APPL_HANDLED) << "an unanswered resume closes the calculator";
    EXPECT_GT(g_draws, draws);
    menu_reset();
  }
}

TEST_F(CalcApplication, ErrorsShowTheirNoteAndKeepTheDisplay) {
  calc_handler(APPL_ENTER);
  // 999999999 + 1 needs ten digits where the display takes nine, so note 526 appears and both
  // operands stay.
  chars("999999999*1");
  calc_handler(4301);
  EXPECT_EQ(notes(), std::vector<int>{526});
  EXPECT_EQ(rows(), (std::vector<std::string>{"999999999", "+", "1"}));
  // The failed sum has to be gone after this event, or 999999999 would still be the first number
  // when 4 is typed.
  calc_handler(861);
  chars("4");
  UiEventArgs.arg[0] = CALC_DIVIDE;
  calc_handler(4300);
  chars("0");
  calc_handler(4301);
  EXPECT_EQ(notes(), std::vector<int>{520});
  EXPECT_EQ(rows(), (std::vector<std::string>{"4", "/", "0"}));
  UiEventArgs.arg[0] = 'x';
  EXPECT_EQ(calc_handler(202), 202);  // not a calculator key
}

TEST_F(CalcApplication, QuickConversionOfTheIdleNumber) {
  std::array<char, 18> rate{};
  // The setting is written at its full 18 bytes, so the array is zeroed first and the text ends in
  // zeros.
  std::strcpy(rate.data(), "2.5");
  ASSERT_TRUE(ee_var_write(rate.data(), rate.size(), CALC_RATE_VAR));
  struct Case {
    const char* idle;
    bool ok;
    const char* times;
    const char* by;
    std::uint16_t note;
  };
  // With the rate 2.5, 10 gives 10 * 2.5 = 25 and 10 / 2.5 = 4. One '*' is the decimal point, so
  // "1*5" is 1.5 and gives 3.75 and 0.6; a second '*' makes it no amount. 999999999 * 2.5 is too
  // long for the display, hence note 526.
  const Case cases[] = {
      {"10", true, "25", "4", 0},
      {"1*5", true, "3.75", "0.6", 0},
      {"1**5", false, "", "", 713},
      {"1*5*", false, "", "", 713},
      {"999999999", false, "", "", 526},
      {"123456789012345678901234", false, "", "", 713},
  };
  for (const Case& c : cases) {
    CalcText a{}, b{};
    std::uint16_t note = 0;
    EXPECT_EQ(quick_conversion(c.idle, &a, &b, &note), c.ok) << c.idle;
    EXPECT_EQ(note, c.note) << c.idle;
    if (c.ok) {
      EXPECT_STREQ(a.data(), c.times) << c.idle;
      EXPECT_STREQ(b.data(), c.by) << c.idle;
    }
  }
}

TEST_F(CalcApplication, RateEntryStoresWhatWasTyped) {
  struct Case {
    const char* stored;
    std::uintptr_t inverse;
    const char* shown;
    const char* typed;  // null: completed unedited
    const char* after;
    bool saved_note;
  };
  // An inverse entry is converted both ways: the stored 2.5 is shown as 1 / 2.5 = 0.4, and a typed
  // 0.5 is stored as 1 / 0.5 = 2. A direct ".5" is stored in display form as "0.5".
  const Case cases[] = {
      {"2.5", 0, "2.5", "3.75", "3.75", true},
      {"2.5", 1, "0.4", "0.5", "2", true},
      {"2.5", 0, "2.5", nullptr, "2.5", false},
      {"2.5", 0, "2.5", ".5", "0.5", true},
      {"2.5", 0, "2.5", "0", "2.5", false},  // no rate: the old one stays
      {"", 0, "", "4", "4", true},
  };
  for (const Case& c : cases) {
    std::array<char, 18> rate{};
    std::strcpy(rate.data(), c.stored);
    ASSERT_TRUE(ee_var_write(rate.data(), rate.size(), CALC_RATE_VAR));
    UiEventRing = {};
    UiEventArgs.arg[0] = APPL_RATE_ENTRY;  // as the application manager starts it
    UiEventArgs.arg[1] = c.inverse;
    EXPECT_EQ(rate_entry_handler(APPL_ENTER), APPL_HANDLED);
    char* text = reinterpret_cast<char*>(query_text_get());
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, c.shown);
    if (c.typed != nullptr) {
      // Typing is imitated by writing into the editor's own buffer; the changed event then tells
      // the handler. The unedited case sends no such event, and nothing is saved or noted.
      std::strcpy(text, c.typed);
      rate_entry_handler(QUERY_EVENT_CHANGED);
    }
    // Completion closes the application even when the typed rate is refused, as with "0".
    EXPECT_EQ(rate_entry_handler(QUERY_EVENT_COMPLETE), APPL_CLOSE_DONE);
    query_close();
    CalcText now{};
    if (c.after[0] != 0) {
      ASSERT_TRUE(currency_rate_read(&now)) << c.typed;
    }
    EXPECT_STREQ(now.data(), c.after) << (c.typed ? c.typed : "unedited");
    EXPECT_EQ(notes() == std::vector<int>{527}, c.saved_note) << (c.typed ? c.typed : "unedited");
  }
  win_reset();
}

std::vector<std::string> g_conversion_rows;

// Turns a text reference into something comparable. Null gives "-"; a second byte of 255 marks
// text held in the reference itself, as two-byte characters, low byte first, up to a zero pair;
// otherwise bytes 1 and 2 are a big-endian text number, so 83 gives "#83".
std::string ref_text(const std::uint8_t* ref) {
  if (ref == nullptr) return "-";
  if (ref[1] != 255) return "#" + std::to_string(load_be16(ref + 1));
  std::string s;
  for (const std::uint8_t* p = ref + 2; p[0] | p[1]; p += 2) s.push_back(static_cast<char>(p[0]));
  return s;
}

TEST_F(CalcApplication, TheQuickConversionsRowsAreTheLinesOfTheMessageWindow) {
  std::array<char, 18> rate{};
  std::strcpy(rate.data(), "2.5");
  ASSERT_TRUE(ee_var_write(rate.data(), rate.size(), CALC_RATE_VAR));
  CalcAppHooks h;
  // Uses the real window function in place of a recorder, so the test reads the text from the
  // message window itself.
  h.conversion_rows_show = calc_conversion_window_show;
  calc_app_hooks_set(h);
  auto shown = [] {
    const WinInstance* w = win_find_any(WIN_MESSAGE_READ);
    if (w == nullptr) return std::string("none");
    std::uint16_t wide[PAINTER_TEXT_MAX] = {};
    painter_text_resolve(w, wide);
    std::string out;
    for (std::size_t i = 0; wide[i] != 0; ++i) out += static_cast<char>(wide[i]);
    return out;
  };
  idle_digits.fill(0);
  // Copies the digits without a terminator; the zero fill before it ends the number.
  std::memcpy(idle_digits.data(), "10", 2);
  ASSERT_EQ(quick_conversion_handler(APPL_ENTER), APPL_HANDLED);
  // Texts 83 and 84 have no words in the test's language: their lines stay empty.
  EXPECT_EQ(shown(), "\n25\n\n4");
  // Moves the view down one row. The fourth row is then null and adds no line, so the text ends at
  // "4".
  quick_conversion_handler(6591);
  EXPECT_EQ(shown(), "25\n\n4");
  quick_conversion_handler(APPL_LEAVE_REQ);
  EXPECT_EQ(shown(), "none");
}

TEST_F(CalcApplication, QuickConversionScreen) {
  std::array<char, 18> rate{};
  std::strcpy(rate.data(), "2.5");
  ASSERT_TRUE(ee_var_write(rate.data(), rate.size(), CALC_RATE_VAR));
  CalcAppHooks h;
  h.conversion_rows_show = [](const std::array<const std::uint8_t*, 4>& rows) {
    g_conversion_rows.clear();
    for (const auto* r : rows) g_conversion_rows.push_back(ref_text(r));
  };
  calc_app_hooks_set(h);
  struct Case {
    const char* idle;
    std::uint16_t language;
    std::uint16_t answer;
    std::vector<std::string> rows;
    std::vector<int> notes;
  };
  // Language 22 leaves the fourth row blank at first, so the second result is reached by
  // scrolling; language 1 shows all four rows at once. A refused number draws no rows, posts note
  // 713 and steps back out.
  const Case cases[] = {
      {"10", 1, APPL_HANDLED, {"#83", "25", "#84", "4"}, {}},
      {"10", 22, APPL_HANDLED, {"#83", "25", "#84", "-"}, {}},
      {"1**0", 1, APPL_CLOSE_BACKSTEP, {}, {713}},
  };
  for (const Case& c : cases) {
    g_conversion_rows.clear();
    UiEventRing = {};
    ui_word(UI_WORD_LANGUAGE) = c.language;
    idle_digits.fill(0);
    std::memcpy(idle_digits.data(), c.idle, std::strlen(c.idle));
    EXPECT_EQ(quick_conversion_handler(APPL_ENTER), c.answer) << c.idle;
    EXPECT_EQ(g_conversion_rows, c.rows) << c.idle;
    EXPECT_EQ(notes(), c.notes) << c.idle;
  }
  ui_word(UI_WORD_LANGUAGE) = 22;
  quick_conversion_handler(APPL_ENTER);
  quick_conversion_handler(6591);
  // Scrolled by one, the first caption is gone, the second result comes into view and the last row
  // is null.
  EXPECT_EQ(g_conversion_rows, (std::vector<std::string>{"25", "#84", "4", "-"}));
  EXPECT_EQ(quick_conversion_handler(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  // Leaving the conversion also empties the idle number.
  EXPECT_EQ(idle_digits[0], 0);
}

}  // namespace
