// Multi-tap Latin input through the editor screen: keys as the MessageParser hands them on,
// the mode panel's timers reporting as they would when they run out, and the indicator line
// replaced by a recorder of its requests.
#include "objui/input/roman_im.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objui/input/editor_screen_test.h"
#include "objui/input/numeric_im.h"
#include "objui/services/indicator.h"
#include "objui/widgets/timer_widget.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"
#include "platform/objects/message_parser.h"

namespace {

using objui_test::window_events;

// The indicator line's requests: (request, slot id, image).
struct IndicatorRequest {
  std::uint16_t code;
  std::uint8_t slot;
  std::uint16_t image;
};
std::vector<IndicatorRequest>& indicator_requests() {
  static std::vector<IndicatorRequest> r;
  return r;
}
ObjWord indicator_recv(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord c) {
  auto* p = word_ptr<std::uint8_t>(b);
  MpServiceRequest rq{};
  if (c == INDICATOR_KEY && MessageParser_ReadRequest(p, &rq)) {
    const auto* slot = word_ptr<const ScreenRecord>(rq.args[0]);
    const auto* content = word_ptr<const PropWord>(rq.args[1]);
    indicator_requests().push_back(
        {rq.code, slot ? static_cast<std::uint8_t>(slot->id) : std::uint8_t{0}, content ? static_cast<std::uint16_t>(content[1] & 0xFFFF) : std::uint16_t{0xFFFF}});
  }
  ComMgr_FreeMessage(p);
  return 0;
}
constexpr MessageMapEntry kIndicatorMap[] = {{CL_RECV_MESSAGE, indicator_recv}, {0, nullptr}};
const ClassDescriptor kIndicator = {&kIndicator, &Object_Class, kIndicatorMap, 1, sizeof(Object), "TestIndicator"};
Object g_indicator{&kIndicator};

class RomanIMTest : public objui_test::EditorScreenTest {
 protected:
  void SetUp() override {
    EditorScreenTest::SetUp();
    ObjUiServices s = objui_services();
    s.indicator_app = &g_indicator;
    objui_services_set(s);
    indicator_requests().clear();
  }
  // The Latin screen (editor kind 15: list 0, mode 1 first in every language) with a case mode
  // kept by the edit widget.
  void open_latin(std::uint16_t case_mode, std::uint16_t language = 1, std::uint16_t max = 40) {
    open(15, language, max);
    Object_Send1(edit(), VE_MODE, case_mode);
    Object_Send0(manager(), IMM_SHOW);  // the method starts again and reads the case mode
    ASSERT_NE(roman(), nullptr);
  }
  RomanIM* roman() {
    Object* m = im();
    return m && object_is_kind_of(m, &RomanIM_Class.base) ? obj_cast<RomanIM>(m) : nullptr;
  }
  // Presses each key of a sequence; '-' lets the multi-tap time run out.
  void type(const std::string& keys) {
    for (char k : keys) {
      if (k == '-') {
        ASSERT_TRUE(expire(6)) << "timer 6 was not running";
        continue;
      }
      const std::uint16_t code = k == '0' ? IM_KEY_0 : k == '#' ? IM_KEY_HASH : k == '*' ? IM_KEY_STAR
                                                                                      : static_cast<std::uint16_t>(k - '0');
      tap(code);
    }
  }
  std::uint16_t last_mode_image() {
    for (auto it = indicator_requests().rbegin(); it != indicator_requests().rend(); ++it)
      if (it->slot == 19 && it->code != INDICATOR_REMOVE) return it->image;
    return 0xFFFF;
  }
};

TEST_F(RomanIMTest, MultiTapTable) {
  struct Case {
    const char* what;
    std::uint16_t case_mode;
    std::string keys;
    std::u16string text;
  } cases[] = {
      {"one press", CASE_LOWER, "2", u"a"},
      {"three presses replace the pending letter twice", CASE_LOWER, "222", u"c"},
      {"the fourth is the digit", CASE_LOWER, "2222", u"2"},
      {"a different key commits", CASE_LOWER, "23", u"ad"},
      {"the same key after the time-out types anew", CASE_LOWER, "2-2", u"aa"},
      {"capitals", CASE_CAPITALS, "44-33-555-555-666", u"HELLO"},
      {"sentence case capitalises the first letter only", CASE_SENTENCE, "44-33-555-555-666", u"Hello"},
      {"also when a different key commits the pending capital", CASE_SENTENCE, "2323", u"Adad"},
      {"and in word case", CASE_WORD, "23-0-23", u"Ad Ad"},
      {"and again after a full stop and a space", CASE_SENTENCE, "44-1-0-44", u"H. H"},
      {"but not after two spaces", CASE_SENTENCE, "44-1-0-0-44", u"H.  h"},
      {"word case capitalises every word", CASE_WORD, "44-444-0-44-444", u"Hi Hi"},
      {"a short '#' toggles to capitals", CASE_LOWER, "2-#2", u"aA"},
      {"and back", CASE_CAPITALS, "2-#2", u"Aa"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open_latin(c.case_mode);
    type(c.keys);
    EXPECT_EQ(text(), c.text);
    Object_Delete(window_);
    window_ = nullptr;
  }
  // A press after the last character of the key's list starts again at the first.
  std::array<Ucs2Char, ROMAN_KEY_CHARS + 1> list{};
  const std::size_t n = roman_key_chars(kRomanKeyTable.data(), kRomanKeyTable.size(), 2, false, &list);
  ASSERT_GT(n, 4u);
  open_latin(CASE_LOWER);
  type(std::string(n, '2'));
  EXPECT_EQ(text(), std::u16string(1, list[n - 1]));
  type("2");
  EXPECT_EQ(text(), u"a");
}

TEST_F(RomanIMTest, AKeyHeldForTheMultiTapTimeGivesItsDigit) {
  open_latin(CASE_CAPITALS);
  key(5, true);
  EXPECT_EQ(text(), u"J");
  ASSERT_TRUE(expire(6));
  EXPECT_EQ(text(), u"5");
  key(5, false);
  EXPECT_EQ(roman()->state, ROMAN_TEXT);
  // The next press of the same key starts a new letter.
  tap(5);
  EXPECT_EQ(text(), u"5J");
}

TEST_F(RomanIMTest, HashTwiceIsPassedOnExceptInChineseAndRightToLeftLanguages) {
  for (std::uint16_t language : {1, 22, 16}) {
    SCOPED_TRACE(language);
    open_latin(CASE_LOWER, language);
    window_events().clear();
    type("##");
    bool passed = false;
    for (const ObjUiInputEvent& e : window_events()) passed |= e.code == IM_EV_DOUBLE_HASH;
    EXPECT_EQ(passed, language == 1);
    // After the '#' window has closed a second press is a first one again.
    window_events().clear();
    tap(IM_KEY_HASH);
    ASSERT_TRUE(expire(12));
    tap(IM_KEY_HASH);
    for (const ObjUiInputEvent& e : window_events()) EXPECT_NE(e.code, IM_EV_DOUBLE_HASH);
    Object_Delete(window_);
    window_ = nullptr;
  }
}

TEST_F(RomanIMTest, HashHeldSwitchesToTheNextMode) {
  open(5, 1);  // list 0: mode 1 (Latin), then mode 2 (digits)
  ASSERT_NE(roman(), nullptr);
  key(IM_KEY_HASH, true);
  ASSERT_TRUE(expire(6));
  // The switch comes from the handler's own one-tick timer.
  auto* handler = obj_cast<RKEventHandler>(roman()->keypad);
  ASSERT_NE(handler->timer, 0);
  EXPECT_EQ(as_imm(manager())->current, 0);
  Object_Send2(roman()->keypad, TIMER_EXPIRED, handler->timer, 1);
  EXPECT_EQ(as_imm(manager())->current, 1);
  EXPECT_TRUE(object_is_kind_of(im(), &TextNumericIM_Class.base));
  EXPECT_EQ(text(), u"");
}

TEST_F(RomanIMTest, IndicatorFollowsTheCase) {
  open_latin(CASE_SENTENCE);
  EXPECT_EQ(last_mode_image(), 0);  // a capital is due at the start, decided automatically
  type("44-");
  EXPECT_EQ(last_mode_image(), 13);
  type("1-0-");
  EXPECT_EQ(text(), u"H. ");
  EXPECT_EQ(last_mode_image(), 0);
  // A short '#' chooses by hand: lower case from the capital shown, then capitals (image 14).
  tap(IM_KEY_HASH);
  ASSERT_TRUE(expire(12));
  EXPECT_EQ(roman()->case_mode, CASE_LOWER);
  EXPECT_EQ(last_mode_image(), 13);
  tap(IM_KEY_HASH);
  ASSERT_TRUE(expire(12));
  EXPECT_EQ(roman()->case_mode, CASE_CAPITALS);
  EXPECT_EQ(last_mode_image(), 14);
  type("2");
  EXPECT_EQ(text(), u"H. A");
  // The second slot is shown beside the mode.
  bool second = false;
  for (const IndicatorRequest& r : indicator_requests()) second |= r.slot == 18 && r.code == INDICATOR_ADD;
  EXPECT_TRUE(second);
  // Closing the screen removes the indicators.
  indicator_requests().clear();
  Object_Delete(window_);
  window_ = nullptr;
  int removed = 0;
  for (const IndicatorRequest& r : indicator_requests()) removed += r.code == INDICATOR_REMOVE;
  EXPECT_EQ(removed, 2);
}

TEST_F(RomanIMTest, ClearKeyDeletesHeldClearsAndDoesNothingInAnEmptyText) {
  open_latin(CASE_LOWER);
  // Empty: no clear button, and the clear key deletes nothing.
  EXPECT_EQ(panel_child(mode_panel(), 4), nullptr);
  tap(IM_KEY_SOFT_RIGHT);
  EXPECT_EQ(text(), u"");
  type("2-3-4-");
  EXPECT_NE(panel_child(mode_panel(), 4), nullptr);
  tap(IM_KEY_SOFT_RIGHT);
  EXPECT_EQ(text(), u"ad");
  key(IM_KEY_SOFT_RIGHT, true);
  EXPECT_EQ(text(), u"a");
  ASSERT_TRUE(expire(7));
  EXPECT_EQ(text(), u"");
  key(IM_KEY_SOFT_RIGHT, false);
  EXPECT_EQ(roman()->state, ROMAN_EMPTY);
  EXPECT_EQ(panel_child(mode_panel(), 4), nullptr);
}

TEST_F(RomanIMTest, CursorModeNeedsTextAndTheClearKeyPutsTheCursorBack) {
  open_latin(CASE_LOWER);
  Object_Send1(im(), IM_CURSOR_MODE, 0);
  EXPECT_EQ(roman()->state, ROMAN_EMPTY);
  type("2-3-4-");
  Object_Send1(im(), IM_CURSOR_MODE, 0);
  EXPECT_EQ(roman()->state, ROMAN_CURSOR);
  EXPECT_NE(panel_child(mode_panel(), 3), nullptr);
  EXPECT_NE(panel_child(mode_panel(), 9), nullptr);
  tap(IM_KEY_SCROLL_B);
  tap(IM_KEY_SCROLL_B);
  std::uint16_t pos = 0;
  Object_Send2(edit(), VE_CURSOR, 10, obj_word(&pos));
  EXPECT_EQ(pos, 1);
  key(IM_KEY_SOFT_RIGHT, true);
  Object_Send2(edit(), VE_CURSOR, 10, obj_word(&pos));
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(text(), u"adg");
  EXPECT_EQ(roman()->state, ROMAN_TEXT);
  EXPECT_EQ(panel_child(mode_panel(), 9), nullptr);
}

TEST_F(RomanIMTest, AFullTextRefusesTheNextLetter) {
  open_latin(CASE_LOWER, 1, 2);
  type("2-3-4-5");
  EXPECT_EQ(text(), u"ad");
  EXPECT_EQ(roman()->state, ROMAN_TEXT);
  tap(IM_KEY_SOFT_RIGHT);
  type("5");
  EXPECT_EQ(text(), u"aj");
}

TEST_F(RomanIMTest, DrawsTheTypedTextInsideItsRectangleWithTheCaretAfterIt) {
  open_latin(CASE_SENTENCE);
  type("44-33-555-555-666-");
  ASSERT_EQ(text(), u"Hello");
  scr_clear();
  ByteRect r{4, 20, 80, 24};
  Object_Send(im(), WIDGET_DRAW, obj_word(&r), obj_word(&r), 0);
  const gfx_test::Image img = objui_test::screen();
  std::vector<int> column(GFX_SCREEN_WIDTH, 0);
  int left = GFX_SCREEN_WIDTH, caret = -1;
  for (int x = 0; x < GFX_SCREEN_WIDTH; ++x)
    for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
      if (img.get(x, y)) {
        ++column[static_cast<std::size_t>(x)];
        left = std::min(left, x);
        caret = std::max(caret, x);
      }
  ASSERT_GE(caret, 0) << "nothing drawn";
  // The text starts at the rectangle's left edge; the caret is the tall bar right of it.
  EXPECT_EQ(left, r.x);
  EXPECT_GE(column[static_cast<std::size_t>(caret)], r.h / 2) << objui_test::ascii(img, 0, 16, 60, 20);
  int letters_right = -1;
  for (int x = left; x < caret; ++x)
    if (column[static_cast<std::size_t>(x)] > 0 && column[static_cast<std::size_t>(x)] < r.h / 2) letters_right = x;
  EXPECT_GT(letters_right, left + 20);  // five letters of a bold font
  EXPECT_LE(letters_right, caret);
  // Nothing but the caret's top leaves the rectangle.
  for (int x = 0; x < GFX_SCREEN_WIDTH; ++x)
    for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y) {
      const bool in = x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
      if (img.get(x, y) && !in) { EXPECT_TRUE(x == caret && y == r.y - 1) << x << "," << y; }
    }
  // While a letter is being composed no caret is drawn.
  type("2");
  scr_clear();
  Object_Send(im(), WIDGET_DRAW, obj_word(&r), obj_word(&r), 0);
  const gfx_test::Image composing = objui_test::screen();
  int tallest = 0;
  for (int x = 0; x < GFX_SCREEN_WIDTH; ++x) {
    int n = 0;
    for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y) n += composing.get(x, y);
    tallest = std::max(tallest, n);
  }
  EXPECT_LT(tallest, r.h / 2);
}

TEST(RomanKeyChars, KeysWithoutTextGiveNoCharacters) {
  std::array<Ucs2Char, ROMAN_KEY_CHARS + 1> out{};
  EXPECT_EQ(roman_key_chars(kRomanKeyTable.data(), kRomanKeyTable.size(), IM_KEY_STAR, false, &out), 0u);
  EXPECT_EQ(roman_key_chars(kRomanKeyTable.data(), kRomanKeyTable.size(), 33, false, &out), 0u);
}

}  // namespace
