// The menu engine through the UI task's chain: the main menu from the first screen, the
// views, the scroll bar, start items, run-time lists, the number shortcut and multiple
// selection.
#include "mmi/framework/menu/menu.h"

#include <cstring>
#include <deque>

#include "mmi/framework/menu/menu_internal.h"
#include "mmi/framework/menu/menu_test_fixture.h"
#include "platform/kernel/os_mem.h"

namespace {

using menu_test::Bench;
using menu_test::record;

// Digit keys are passed as plain numbers in the tests, with 10 standing for the digit 0.
constexpr std::uint8_t KEY_DOWN = 24, KEY_UP = 23, KEY_SOFT_LEFT = 25, KEY_SOFT_RIGHT = 26;

// Texts that live as long as the test: inline references to "E1", "E2", ...
class Texts {
 public:
  // Builds the marker 4, 0xFF, then two bytes a character with the low byte first, closed by a
  // zero pair. "E1" takes 2 + 2 * 3 = 8 bytes. The high bytes and the end come from the zero fill,
  // so this suits ASCII texts.
  const std::uint8_t* operator()(const std::string& s) {
    std::vector<std::uint8_t>& ref = refs_.emplace_back(2 + 2 * (s.size() + 1), 0);
    ref[0] = 4;
    ref[1] = 0xFF;
    for (std::size_t i = 0; i < s.size(); ++i) ref[2 + 2 * i] = static_cast<std::uint8_t>(s[i]);
    return ref.data();
  }

 private:
  // A deque does not move its elements when it grows at the end, so references handed out earlier
  // stay valid.
  std::deque<std::vector<std::uint8_t>> refs_;
};

// A static menu of count entries "E1".."En" with the given values, opened as a submenu of
// the main menu.
struct TestMenu {
  // Element 0 is the title, so items[i] is entry i and tests can index it by entry number.
  std::vector<MenuEntry> items;
  // Points into this same object, at items and availability. A TestMenu must therefore not be
  // copied or moved once built, nor its items grown, and it must outlive its time on the menu
  // stack.
  MenuDescriptor d{};
  std::uint16_t availability = 0xFFFF;
  // Entry i gets the value 100 + i, so a test can ask for entry 2 by the value 102.
  TestMenu(Texts& t, int count, std::uint8_t flags_a, std::uint8_t flags_b = 0, std::uint8_t setting = 0) {
    items.push_back({t("Test"), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION});
    for (int i = 1; i <= count; ++i)
      items.push_back({t("E" + std::to_string(i)), static_cast<std::uintptr_t>(100 + i), MENU_NO_ICON, 555, 0, 0,
                       MENU_NO_ANIMATION});
    // Filled in last, because each push_back may move the items and leave an earlier data()
    // pointer dangling.
    d = {items.data(), static_cast<std::uint8_t>(count), flags_a, flags_b, setting, &availability};
  }
};

class Menus : public Bench {
 protected:
  // Goes through the event chain as a submenu entry would, with the descriptor's address as the
  // first argument.
  void open(const TestMenu& m) { run(MENU_EVENT_SUBMENU, reinterpret_cast<std::uintptr_t>(&m.d)); }
  // Sees the events run() took from the ring, not the code handed to run() itself. Tests clear the
  // record first when an earlier event of the same code would count.
  bool raised(std::uint16_t code) const {
    for (std::uint16_t c : record().raised)
      if (c == code) return true;
    return false;
  }
  Texts text;
};

TEST_F(Menus, MenuOnTheFirstScreenOpensTheMainMenuAtItsFirstEntry) {
  open_main_menu();
  EXPECT_EQ(appl_current(), APPL_MAIN_MENU);
  EXPECT_EQ(shown_text(WIN_MENU_TEXT), "Messages");
  EXPECT_EQ(Anim.slot[0].type, 19) << "the entry's animation in place of its icon";
  EXPECT_EQ(Anim.slot[0].window, WIN_MENU_MAIN_ANIM);
  EXPECT_EQ(shown(WIN_MENU_MAIN_ICON), nullptr);
  EXPECT_EQ(status_text(8), "Menu") << "the header";
  EXPECT_EQ(status_text(7), "1") << "the path";
  EXPECT_EQ(softkey_current_get(), 74);
  EXPECT_EQ(ui_word(UI_WORD_STATUS_LAYOUT), 1);
  EXPECT_EQ(Menu.shortcut, 1) << "digits may be typed at once";
}

TEST_F(Menus, MainMenuEntriesAnimateOneAtATimeAndEndOnTheirIcon) {
  open_main_menu();
  // Timer 46's expiries, one a tick, until the animation has ended.
  const auto ticks = [](int n) {
    // Plays the timer's expiry by hand: stop it, then call the tick it would have caused. Once the
    // animation no longer arms the timer the remaining rounds do nothing, so a generous n is
    // harmless.
    for (int t = 0; t < n; ++t)
      if (os_timer_state(ANIM_TIMER) == OS_TIMER_ARMED) {
        os_timer_stop(ANIM_TIMER);
        anim_tick();  // event 1447
      }
  };
  // The delay is 24 ticks: after 23 the window is still empty, and the next one brings the first
  // picture.
  ticks(23);
  EXPECT_EQ(shown(WIN_MENU_MAIN_ANIM), nullptr) << "nothing before the type's delay";
  ticks(1);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shown(WIN_MENU_MAIN_ANIM)), AnimPictureSets[17].pictures[0]);
  ticks(60);
  // Picture windows hold the picture's number in place of a pointer, hence the cast. 600 is the
  // first entry's own icon.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shown(WIN_MENU_MAIN_ANIM)), 600u);
  key(KEY_DOWN);
  int busy = 0;
  // Counts the slots in use: each comparison adds 1 or 0.
  for (const AnimSlot& a : Anim.slot) busy += a.type != ANIM_NONE;
  EXPECT_EQ(busy, 1) << "the previous entry's animation stopped";
  EXPECT_EQ(Anim.slot[0].type, 20);
  EXPECT_EQ(shown(WIN_MENU_MAIN_ANIM), nullptr) << "its picture went with it";
  ticks(24 + 4 * 4);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(shown(WIN_MENU_MAIN_ANIM)), 601u);
  key(KEY_SOFT_RIGHT);
  EXPECT_EQ(appl_current(), APPL_IDLE);
  EXPECT_EQ(Anim.slot[0].type, ANIM_NONE) << "leaving the menu stops it";
  EXPECT_EQ(shown(WIN_MENU_MAIN_ANIM), nullptr);
}

TEST_F(Menus, DownAndUpStepThroughTheMainMenuWrappingAtBothEnds) {
  open_main_menu();
  const char* expected[] = {"Call register", "Profiles", "Settings"};
  for (const char* e : expected) {
    key(KEY_DOWN);
    EXPECT_EQ(shown_text(WIN_MENU_TEXT), e);
  }
  EXPECT_EQ(status_text(7), "4");
  // From entry 4 the highlight goes 3, 2, 1 and then 10, so the fourth step is the one that wraps.
  for (int i = 0; i < 4; ++i) key(KEY_UP);
  EXPECT_EQ(shown_text(WIN_MENU_TEXT), "SIM services") << "up from the first entry wraps to the last";
  EXPECT_EQ(status_text(7), "10");
  key(KEY_DOWN);
  EXPECT_EQ(shown_text(WIN_MENU_TEXT), "Messages") << "down from the last wraps to the first";
}

TEST_F(Menus, SettingsOpensItsListAndBackReturnsToTheMainMenuThenTheFirstScreen) {
  open_main_menu();
  for (int i = 0; i < 3; ++i) key(KEY_DOWN);
  key(KEY_SOFT_LEFT);
  EXPECT_EQ(status_text(8), "Settings");
  // Three rows are asked for; two of the list's rows fit the menu area.
  EXPECT_EQ(rows(), "[Language] Time settings");
  // The second entry is already in view, so the highlight moves and the rows stay; the next Down
  // passes the last row and moves the list by one.
  key(KEY_DOWN);
  EXPECT_EQ(rows(), "Language [Time settings]");
  key(KEY_DOWN);
  EXPECT_EQ(rows(), "Time settings [Tone settings]");
  key(KEY_SOFT_RIGHT);
  EXPECT_EQ(appl_current(), APPL_MAIN_MENU);
  EXPECT_EQ(rows(), "");
  EXPECT_EQ(shown_text(WIN_MENU_TEXT), "Settings") << "back at the entry the submenu came from";
  EXPECT_EQ(status_text(8), "Menu");
  key(KEY_SOFT_RIGHT);
  EXPECT_EQ(appl_current(), APPL_IDLE);
  EXPECT_EQ(shown(WIN_MENU_TEXT), nullptr);
  EXPECT_EQ(status_text(8), "");
}

TEST_F(Menus, TheThumbFollowsTheHighlight) {
  struct Case {
    // The number of entries, the highlighted one counted from 1 (0 for none), and the height of
    // the box.
    int n, p, h;
    int top, height;
  };
  // Worked by hand from the rule: height (h - 2) / n but at least 6, the last entry at the
  // bottom, the others spread over the rest.
  const Case cases[] = {
      {10, 1, 45, 1, 6},   {10, 10, 45, 38, 6}, {10, 5, 45, 17, 6},  {3, 2, 45, 15, 14},
      {3, 1, 45, 1, 14},   {3, 3, 45, 30, 14},  {4, 2, 45, 12, 10},  {50, 25, 45, 19, 6},
      {1, 1, 45, 1, 43},   {0, 0, 45, 1, 43},   {4, 0, 45, 1, 43},   {2, 2, 20, 10, 9},
  };
  // Entry 5 of 10 in a box of 45: 43 / 10 gives 4, raised to 6. That leaves 43 - 6 = 37 to spread
  // over nine steps, 37 * 4 / 9 = 16, and the one-pixel border makes the top 17. The last entry
  // ends at 45 - 1 - 6 = 38.
  for (const Case& c : cases) {
    const MenuThumb t = menu_thumb(c.n, c.p, c.h);
    EXPECT_EQ(t.top, c.top) << c.n << "/" << c.p << "/" << c.h;
    EXPECT_EQ(t.height, c.height) << c.n << "/" << c.p << "/" << c.h;
  }
  // And what the scroller's painter gets from the main menu (10 entries, box 45 high).
  open_main_menu();
  // Up from the first entry wraps to the tenth, which puts the thumb at the bottom.
  key(KEY_UP);
  EXPECT_EQ(Menu.thumb_top, 38);
  const auto* box = static_cast<const BoxPlacement*>(shown(WIN_SCROLLER_BOX));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->y, 38);
  EXPECT_EQ(box->height, 6);
}

TEST_F(Menus, TheListsFirstRowFollowsTheHighlightRoundTheCircle) {
  Texts t;
  TestMenu m(t, 10, MENU_A_LIST_VIEW);
  TestMenu few(t, 3, MENU_A_LIST_VIEW);
  struct Step {
    int from, first, to;  // highlight before, first row before, highlight after
    int rows;
    int expected_first;
  };
  // With ten entries and four rows from 7, the rows are 7 to 10. Going down to entry 1 moves them
  // on to 8, 9, 10, 1, so the first row becomes 8.
  const Step steps[] = {
      {1, 1, 10, 4, 10},   // up from the first row: the last entry, then 1, 2, 3
      {10, 10, 9, 4, 9},   // up again: the list moves back by one
      {4, 1, 5, 4, 2},     // down past the last row: the list moves on by one
      {10, 7, 1, 4, 8},    // down from the last entry: it goes on round to the first
      {3, 1, 4, 4, 1},     // within the rows: nothing moves
      {5, 2, 1, 4, 8},     // a jump back is reached going forward round the circle
  };
  for (const Step& s : steps) {
    // The record is filled as if the move had been made: the new highlight, the first row still as
    // before, and the highlight it came from. The function has only the new first row left to
    // find.
    MenuRecord r{&m.d, 0xFFFF, static_cast<std::uint8_t>(s.to), static_cast<std::uint8_t>(s.first),
                 static_cast<std::uint8_t>(s.from), false};
    EXPECT_EQ(menu_detail::menu_list_first_row(r, r.highlight, s.rows), s.expected_first)
        << s.from << " -> " << s.to;
  }
  // Says the first row is 2, which four rows and three entries cannot need; the answer must still
  // be 1.
  MenuRecord r{&few.d, 0xFFFF, 3, 2, 2, false};
  EXPECT_EQ(menu_detail::menu_list_first_row(r, 3, 4), 1) << "fewer entries than rows start at the first";
}

TEST_F(Menus, TheStartItemComesFromTheSettingTheWantedItemOrAValue) {
  struct Case {
    std::uint8_t flags_b;
    // Names a UI word when MENU_B_SETTING_IS_WORD is set; the third case, without that flag, uses
    // the byte itself as the entry.
    std::uint8_t setting;
    std::uint16_t word;
    std::uint16_t wanted;
    // 0xFFFD clears bit 1, so entry 2 cannot be selected; 0xFFFE clears bit 0 and does the same to
    // entry 1.
    std::uint16_t availability;
    int highlight;
  };
  const int kWord = 30;  // UI word 21
  const Case cases[] = {
      {MENU_B_START_FROM_SETTING | MENU_B_SETTING_IS_WORD, kWord, 0x0203, 0, 0xFFFF, 3},  // the word's low byte
      {MENU_B_START_FROM_SETTING | MENU_B_START_GIVEN, kWord, 0, 5, 0xFFFF, 5},            // the wanted item
      {MENU_B_START_FROM_SETTING, 4, 0, 0, 0xFFFF, 4},                                    // the setting byte
      {MENU_B_SETTING_IS_WORD, kWord, 106, 0, 0xFFFF, 6},  // the entry whose value is the word
      {0, 0, 0, 102, 0xFFFF, 2},                          // the entry whose value is the wanted item
      {0, 0, 0, 999, 0xFFFF, 1},                          // none: the first entry
      {0, 0, 0, 102, 0xFFFD, 1},                          // not selectable: the first selectable
      {0, 0, 0, 999, 0xFFFE, 2},                          // the first is not selectable either
  };
  for (const Case& c : cases) {
    TestMenu m(text, 6, MENU_A_PUSH, c.flags_b, c.setting);
    m.availability = c.availability;
    // Set before the menu opens, since the start entry is chosen at opening.
    ui_word(21) = c.word;
    open_main_menu();
    menu_open(&m.d, c.wanted, 0xFFFF);
    EXPECT_EQ(highlight(), c.highlight) << "flags " << int(c.flags_b) << " wanted " << c.wanted;
    // One step back to the main menu and one to the first screen, so the next case starts afresh
    // and m is off the menu stack before it goes out of scope.
    key(KEY_SOFT_RIGHT);
    key(KEY_SOFT_RIGHT);
  }
}

TEST_F(Menus, ValuesOfTheSameKeyTakeTheLastEntryInStaticMenusAndTheFirstInLists) {
  TestMenu m(text, 3, MENU_A_PUSH);
  // Entries 1 and 3 share the value 7. The change reaches the menu because the descriptor points
  // at these items.
  m.items[1].value = m.items[3].value = 7;
  open_main_menu();
  menu_open(&m.d, 7, 0xFFFF);
  EXPECT_EQ(highlight(), 3);
  ASSERT_TRUE(menu_dyn_create(20, MENU_A_PUSH, 0, 0, text("List")));
  for (std::uintptr_t v : {7, 8, 7}) ASSERT_TRUE(menu_dyn_item_add(20, 0, {text("x"), nullptr, nullptr, v, MENU_NO_ICON, 555, 0, 0, 0, 0}));
  menu_dyn_open(20, 7);
  EXPECT_EQ(highlight(), 1);
}

// The entries of a run-time list by their texts.
std::string list_texts(std::uint8_t id) {
  std::string out;
  const DynMenuHeader* h = menu_dyn_header(id);
  // Item 0 is the title, so the walk starts at 1. A list that does not exist gives an empty
  // string.
  for (std::uint8_t n = 1; h != nullptr && n <= h->count; ++n)
    out += (out.empty() ? "" : " ") + menu_test::text_of(menu_dyn_item_get(id, n)->data);
  return out;
}

TEST_F(Menus, RunTimeListsLinkTheirItemsByPosition) {
  ASSERT_TRUE(menu_dyn_create(5, 0, 0, 0, text("Title")));
  auto item = [&](const char* s) { return DynMenuItem{text(s), nullptr, nullptr, 0, MENU_NO_ICON, 555, 0, 0, 0, 0}; };
  struct Step {
    std::uint8_t position;
    const char* text;
    const char* after;
  };
  // Position 0 appends, n puts the item behind entry n, and a position past the end appends too.
  // With "a c b" in the list, position 2 puts d behind c.
  const Step steps[] = {
      {0, "a", "a"},         {0, "b", "a b"},           {1, "c", "a c b"},  // 1: right behind the first entry
      {2, "d", "a c d b"},   {99, "e", "a c d b e"},  // past the end: appended
  };
  for (const Step& s : steps) {
    ASSERT_TRUE(menu_dyn_item_add(5, s.position, item(s.text)));
    EXPECT_EQ(list_texts(5), s.after) << "position " << int(s.position);
  }
  EXPECT_EQ(menu_test::text_of(menu_dyn_item_get(5, 0)->data), "Title");
  EXPECT_EQ(menu_dyn_item_get(5, 6), nullptr);
  menu_dyn_item_remove(5, 9);
  menu_dyn_item_remove(5, 0);
  EXPECT_EQ(list_texts(5), "a c d b e") << "nothing beyond the list, and never the title";
  menu_dyn_item_remove(5, 3);
  EXPECT_EQ(list_texts(5), "a c b e");
  EXPECT_EQ(menu_dyn_item_get(9, 1), nullptr) << "no such list";
  EXPECT_FALSE(menu_dyn_item_add(9, 0, item("x")));
}

TEST_F(Menus, TheThirteenthListAndTheEightyFirstItemAreRefused) {
  // Even a null title takes an item from the common store, which the count below relies on.
  for (std::uint8_t id = 1; id <= MENU_DYN_LISTS; ++id) ASSERT_TRUE(menu_dyn_create(id, 0, 0, 0, nullptr)) << int(id);
  EXPECT_FALSE(menu_dyn_create(13, 0, 0, 0, nullptr));
  EXPECT_FALSE(menu_dyn_create(1, 0, 0, 0, nullptr)) << "an id in use";
  // Twelve titles hold 12 of the 80 items.
  const DynMenuItem item{nullptr, nullptr, nullptr, 0, MENU_NO_ICON, 555, 0, 0, 0, 0};
  for (int i = 0; i < 80 - 12; ++i) ASSERT_TRUE(menu_dyn_item_add(1, 0, item)) << i;
  // Asked of list 2, which holds nothing but its title: the limit is on the items of all lists
  // together, not on one list.
  EXPECT_FALSE(menu_dyn_item_add(2, 0, item));
  // Gives back list 1's header, its title and its 68 items, enough for the new list's title and
  // one more item.
  menu_dyn_delete(1);
  EXPECT_TRUE(menu_dyn_create(13, 0, 0, 0, nullptr)) << "a deleted list frees its header and items";
  EXPECT_TRUE(menu_dyn_item_add(2, 0, item));
}

TEST_F(Menus, DeleteFreeReleasesEachPointerOnce) {
  ASSERT_TRUE(menu_dyn_create(3, 0, 0, 0, nullptr));
  for (int i = 0; i < 3; ++i) {
    auto* data = static_cast<std::uint8_t*>(os_mem_alloc(8));
    // Entry 1 uses its data block for both pointers, so the six pointers name five blocks.
    void* second = i == 1 ? data : os_mem_alloc(8);  // one entry points twice at one block
    ASSERT_TRUE(menu_dyn_item_add(3, 0, {data, second, nullptr, 0, MENU_NO_ICON, 555, 0, 0, 0, 0}));
  }
  menu_dyn_delete_free(3, 3);  // ASan reports a block freed twice or leaked
  EXPECT_EQ(menu_dyn_header(3), nullptr);
}

TEST_F(Menus, ANumberGoesToItsEntryAndOpensItAfterTheWait) {
  open_main_menu();
  // With ten entries no longer number can start with 4, so the choice is settled at once and waits
  // for the timer.
  key(4);
  EXPECT_EQ(shown_text(WIN_MENU_TEXT), "Settings") << "as Down would";
  EXPECT_EQ(status_text(7), "4");
  EXPECT_EQ(Menu.direct, 1);
  // The timer's event is run by hand in place of waiting for it.
  run(1446);  // timer 70
  EXPECT_EQ(status_text(8), "Settings");
  EXPECT_EQ(rows(), "[Language] Time settings");
}

TEST_F(Menus, ADigitThatCouldStartALongerNumberWaitsForTheNext) {
  open_main_menu();
  key(1);
  EXPECT_EQ(shown_text(WIN_MENU_TEXT), "Messages");
  EXPECT_EQ(status_text(7), "1...") << "ten entries: 1 may become 10";
  EXPECT_EQ(Menu.direct, 0);
  // Key 10 types a 0, which completes the number 10. No entry has a longer number, so the choice
  // is now settled.
  key(10);
  EXPECT_EQ(shown_text(WIN_MENU_TEXT), "SIM services");
  EXPECT_EQ(Menu.direct, 1);
  record().raised.clear();
  key(5);  // another key while the choice waits selects it
  EXPECT_TRUE(raised(APPL_START));
  EXPECT_EQ(appl_current(), 69) << "the SIM services entry opens the toolkit's menu";
}

TEST_F(Menus, ANumberWithoutAnEntryShowsTheInvalidNumberNote) {
  TestMenu m(text, 4, MENU_A_PUSH | MENU_A_SHORTCUT_OPEN);
  open_main_menu();
  open(m);
  // Four entries, so 5 has none to go to.
  key(5);
  ASSERT_EQ(record().notes.size(), 1u);
  EXPECT_EQ(record().notes[0], "0:Invalid number");
  EXPECT_TRUE(raised(APPL_LEAVE_REQ));
}

TEST_F(Menus, ATypedNumberIsDroppedWhenTheQueryEndsWithoutText) {
  open_main_menu();
  key(1);
  key(18);  // clear the digit
  // Ends the query with 0 as its argument, as no text is left. The path goes back from the typed
  // digit to the entry's number.
  run(QUERY_EVENT_COMPLETE, 0);
  EXPECT_EQ(Menu.shortcut, 0);
  EXPECT_EQ(status_text(7), "1");
  EXPECT_EQ(shown_text(WIN_MENU_TEXT), "Messages");
}

struct MultiCase {
  bool byte_mode;
  // Which answer the question gets: event 917 accepts, 918 cancels.
  bool accept;
};

class MultiSelection : public Menus, public ::testing::WithParamInterface<MultiCase> {};

TEST_P(MultiSelection, MarksAreWrittenBackOnAcceptAndRestoredOnCancel) {
  const MultiCase c = GetParam();
  // The bit is given by the entry's event, so entry 1 is bit 1 and bit 0 belongs to none.
  std::uint8_t settings = 0b0000'0100;  // bit-mask mode: entry 2 is bit 2, marked
  std::array<std::uint8_t, 3> marks = {0, 1, 0};  // byte mode: entry 2 marked
  TestMenu m(text, 3, MENU_A_MULTI | MENU_A_LIST_VIEW | MENU_A_PUSH, c.byte_mode ? MENU_B_MARK_BYTES : 0);
  for (int i = 1; i <= 3; ++i) {
    // In mask mode the entries share one byte and their events tell them apart. In byte mode the
    // first entry carries the address of the whole array, one byte an entry, and the others carry
    // 0.
    m.items[i].value = reinterpret_cast<std::uintptr_t>(c.byte_mode && i == 1 ? marks.data() : &settings);
    m.items[i].event = static_cast<std::uint16_t>(i);
  }
  if (c.byte_mode) m.items[2].value = m.items[3].value = 0;
  ui_word(156) = 2;
  open_main_menu();
  open(m);
  EXPECT_EQ(softkey_current_get(), 66) << "entry 1 unmarked";
  key(KEY_SOFT_LEFT);  // mark entry 1
  EXPECT_EQ(softkey_current_get(), 67);
  key(KEY_DOWN);
  key(KEY_SOFT_LEFT);  // unmark entry 2
  record().raised.clear();
  // At this point entry 1 is marked and entry 2 is not, the reverse of what was stored, so both
  // answers give a different result.
  run(919);  // leaving with changes asks first
  EXPECT_TRUE(Menu.confirming);
  EXPECT_EQ(softkey_current_get(), 65);
  EXPECT_EQ(rows(), "") << "the menu is hidden behind the question";
  run(c.accept ? 917 : 918);
  EXPECT_FALSE(Menu.confirming);
  if (c.byte_mode) {
    EXPECT_EQ(marks, (c.accept ? std::array<std::uint8_t, 3>{1, 0, 0} : std::array<std::uint8_t, 3>{0, 1, 0}));
  } else {
    // Accepting sets bit 1 and clears bit 2, giving 0b010; cancelling leaves 0b100 as it was.
    EXPECT_EQ(settings, c.accept ? 0b0000'0010 : 0b0000'0100);
  }
  EXPECT_EQ(record().notes, (c.accept ? std::vector<std::string>{"3:Saved"} : std::vector<std::string>{}));
  EXPECT_TRUE(raised(MENU_EVENT_MULTI_DONE));
  EXPECT_EQ(status_text(8), "Menu") << "back in the main menu";
}

INSTANTIATE_TEST_SUITE_P(BitsAndBytes, MultiSelection,
                         ::testing::Values(MultiCase{false, true}, MultiCase{false, false}, MultiCase{true, true},
                                           MultiCase{true, false}));

TEST_F(Menus, BackInTheFirstMenuOfALevelGoesToTheApplication) {
  TestMenu m(text, 2, MENU_A_PUSH);
  open_main_menu();
  open(m);
  run(MENU_EVENT_BACK);
  EXPECT_EQ(appl_current(), APPL_MAIN_MENU) << "a menu to go back to: consumed";
  EXPECT_EQ(status_text(8), "Menu");
  record().raised.clear();
  run(MENU_EVENT_BACK);
  EXPECT_TRUE(raised(APPL_BACK)) << "passed on to the routers, which step the application back";
  EXPECT_EQ(appl_current(), APPL_IDLE);
}

TEST_F(Menus, AMenuWithoutSelectableEntriesIsNotShown) {
  TestMenu m(text, 3, MENU_A_PUSH | MENU_A_SHORTCUT_CLOSE);
  // Works after construction because the descriptor holds the word's address, not its value.
  m.availability = 0;
  open_main_menu();
  record().raised.clear();
  open(m);
  EXPECT_TRUE(raised(MENU_EVENT_BACK));
  EXPECT_EQ(shown_text(WIN_MENU_TEXT), "Messages") << "back in the menu it was opened from";
}

TEST_F(Menus, ALongHeaderIsCutToFifteenCharactersAndDots) {
  struct Case {
    const char* title;
    const char* header;
  };
  // Eighteen characters still fit. A nineteenth cuts the title to its first 15 plus three dots, 18
  // again. A line break becomes a space.
  const Case cases[] = {
      {"Eighteen chars abc", "Eighteen chars abc"},
      {"Nineteen chars abcd", "Nineteen chars ..."},
      {"A\nB", "A B"},
  };
  for (const Case& c : cases) {
    TestMenu m(text, 2, MENU_A_PUSH);
    m.items[0].text = text(c.title);
    open_main_menu();
    open(m);
    EXPECT_EQ(menu_test::text_of(Menu.header.data()), c.header);
    key(KEY_SOFT_RIGHT);
    key(KEY_SOFT_RIGHT);
  }
}

TEST_F(Menus, SlotsStayWithinTheTenAndAPushFromTheLastReplacesIt) {
  // Held by pointer so that a growing vector does not move the menus: the slots keep their
  // descriptors' addresses.
  std::vector<std::unique_ptr<TestMenu>> menus;
  open_main_menu();
  // The main menu takes one slot and nine pushes fill the rest; the last three then each take over
  // the final slot.
  for (int i = 0; i < 12; ++i) {
    menus.push_back(std::make_unique<TestMenu>(text, 2, MENU_A_PUSH | MENU_A_SHORTCUT_CLOSE));
    open(*menus.back());
  }
  EXPECT_EQ(Menu.levels[0].current_slot, MENU_SLOTS - 1);
  EXPECT_EQ(Menu.slots[MENU_SLOTS - 1].menu, &menus.back()->d);
}

}  // namespace

#include "mmi/framework/menu/lang_menu.h"

namespace {

TEST_F(Menus, TheLanguageListOffersAutomaticThenThePackagesLanguages) {
  ASSERT_TRUE(lang_menu_build());
  EXPECT_EQ(list_texts(LANG_MENU_LIST), "Automatic English");
  EXPECT_EQ(menu_dyn_item_get(LANG_MENU_LIST, 1)->value, LANG_AUTOMATIC);
  EXPECT_EQ(menu_dyn_item_get(LANG_MENU_LIST, 2)->value, 1u);
  ASSERT_TRUE(lang_menu_build()) << "built again, the old labels are released (ASan)";
  // Set before opening, because the list highlights the entry whose value matches this word.
  ui_word(UI_WORD_LANGUAGE_CHOICE) = LANG_AUTOMATIC;
  open_main_menu();
  menu_dyn_open(LANG_MENU_LIST, 1);
  EXPECT_EQ(rows(), "[Automatic] English") << "the current choice highlighted";
  key(KEY_DOWN);
  record().raised.clear();
  key(KEY_SOFT_LEFT);
  EXPECT_EQ(ui_word(UI_WORD_LANGUAGE_CHOICE), 1);
  EXPECT_TRUE(raised(MENU_EVENT_SETTING_CHANGED));
  menu_dyn_open(LANG_MENU_LIST, 1);
  EXPECT_EQ(rows(), "Automatic [English]");
  // Cleared so that the event from the first choice is not taken for one from choosing English
  // again.
  record().raised.clear();
  key(KEY_SOFT_LEFT);
  EXPECT_EQ(ui_word(UI_WORD_LANGUAGE_CHOICE), 1);
  EXPECT_FALSE(raised(MENU_EVENT_SETTING_CHANGED)) << "unchanged";
}

}  // namespace

namespace {

TEST_F(Menus, WithoutHeadersThePathNumbersEveryMenuOnTheWay) {
  ui_word(UI_WORD_LANGUAGE) = 22;  // a language that shows no header texts
  open_main_menu();
  EXPECT_EQ(status_text(8), "");
  EXPECT_EQ(status_text(7), "1");
  for (int i = 0; i < 3; ++i) key(KEY_DOWN);
  key(KEY_SOFT_LEFT);
  key(KEY_DOWN);
  // Entry 4 of the main menu, then entry 2 of the settings list.
  EXPECT_EQ(status_text(7), "4-2");
  EXPECT_EQ(status_text(8), "");
  ui_word(UI_WORD_LANGUAGE) = 1;
}

}  // namespace
