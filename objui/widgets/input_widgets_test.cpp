/*
 * Drives the edit box, the entry widgets, buttons, links and bracketed fields through the messages
 * they answer. The fixture builds each widget from a screen record and hangs it under a stub
 * parent, whose handler appends incoming events to one global list. Behaviour tests compare
 * answers, widget state and that list, while drawing tests compare blocks of screen pixels with
 * each other instead of with stored images.
 */
#include "objui/widgets/input_widgets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objui/panels/objui_test_support.h"
#include "objui/widgets/edit_box.h"
#include "objui/widgets/entry_widgets.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"
#include "platform/objects/com_timer.h"

namespace {

// Keeps the code and first argument but not the sender's id, so a comparison cannot tell which
// widget reported.
struct Event {
  std::uint16_t code;
  ObjWord a;
  bool operator==(const Event& o) const { return code == o.code && a == o.a; }
};
// GoogleTest uses this to print a mismatch in readable form, for example 54(0).
std::ostream& operator<<(std::ostream& os, const Event& e) { return os << e.code << "(" << e.a << ")"; }
std::vector<Event> g_events;
// The fields are copied out because the event record belongs to the sender and may be gone once
// the send returns.
ObjWord parent_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* e = word_ptr<const ObjUiInputEvent>(a);
  g_events.push_back({e->code, e->a1});
  return 1;
}
constexpr MessageMapEntry kParentMap[] = {{PANEL_INPUT_EVENT, parent_event}, {0, nullptr}};
const ClassDescriptor Parent = {&Parent, &Object_Class, kParentMap, 1, sizeof(Object), "Parent"};

// The language package's texts, for the letter lists.

class InputWidgetsTest : public objui_test::ObjUiTest {
 protected:
  // The event list is global and outlives a test, so it is emptied before each one.
  void SetUp() override {
    ObjUiTest::SetUp();
    g_events.clear();
    ppm_test::package_texts_use(/*ui_words=*/true);
  }
  // The widgets are deleted first, while their records, their parent and the base fixture's setup
  // still exist.
  void TearDown() override {
    for (Object* o : made_) Object_Delete(o);
    text_hooks_set({});
    text_chunk_cache_clear();
    ObjUiTest::TearDown();
  }
  // The container is set only after Object_New, so anything a widget reports during its own init
  // does not reach the log.
  Object* make(const ClassDescriptor* cls, const PropWord* props, const void* parameters = nullptr) {
    records_.push_back(std::make_unique<ScreenRecord>(ScreenRecord{7, cls, 0, props, nullptr, obj_word(parameters)}));
    Object* o = Object_New(cls, nullptr, obj_word(records_.back().get()), 0);
    as_widget(o)->container = &parent_;
    made_.push_back(o);
    return o;
  }
  // Reads by the stored length, not up to the terminator, so a wrong length shows up in the
  // comparison.
  static std::u16string text_of(Object* box) {
    const EditBoxWidget* e = obj_cast<EditBoxWidget>(box);
    return std::u16string(e->text, e->text + e->length);
  }
  // Held by pointer so that a record keeps its address when the vector grows; widgets may go on
  // pointing into their record.
  std::vector<std::unique_ptr<ScreenRecord>> records_;
  std::vector<Object*> made_;
  Object parent_{&Parent};
};

TEST_F(InputWidgetsTest, AnEditBoxOfCapacity5RefusesAtFullDeletesAndKeepsTheFirstFiveOfALongText) {
  const EditBoxParameters five{5, 0, nullptr};
  Object* box = make(&EditBoxWidget_Class.base, nullptr, &five);
  const std::u16string abcde = u"abcde", longer = u"abcdefghij";
  // The rows run in order on one box, each starting from the state the last one left. The insert
  // at 0 succeeds only because an earlier delete brought the text down to four characters. The
  // longer text brings no "not empty" event, as the box already held "xabcd".
  struct Step {
    const char* what;
    std::uint32_t message;
    ObjWord a;
    ObjWord answer;
    std::u16string text;
    std::uint16_t cursor;
    std::vector<std::uint16_t> events;
  } steps[] = {
      {"set five", EDITBOX_SET_TEXT, obj_word(abcde.c_str()), 1, u"abcde", 5,
       {EDITBOX_EVENT_CHANGED, EDITBOX_EVENT_NOT_EMPTY, EDITBOX_EVENT_FULL}},
      {"insert at full", EDITBOX_INSERT, 'f', 0, u"abcde", 5, {EDITBOX_EVENT_REFUSED}},
      {"delete at the end", EDITBOX_DELETE, 0, 1, u"abcd", 4, {EDITBOX_EVENT_CHANGED, EDITBOX_EVENT_NOT_FULL}},
      {"cursor to 0", EDITBOX_SET_CURSOR, 0, 1, u"abcd", 0, {}},
      {"delete at 0", EDITBOX_DELETE, 0, 0, u"abcd", 0, {}},
      {"cursor past the end", EDITBOX_SET_CURSOR, 9, 0, u"abcd", 0, {}},
      {"insert at 0", EDITBOX_INSERT, 'x', 1, u"xabcd", 1, {EDITBOX_EVENT_CHANGED, EDITBOX_EVENT_FULL}},
      {"set a longer text", EDITBOX_SET_TEXT, obj_word(longer.c_str()), 1, u"abcde", 5,
       {EDITBOX_EVENT_CHANGED, EDITBOX_EVENT_FULL}},
      {"clear", EDITBOX_CLEAR, 0, 1, u"", 0, {EDITBOX_EVENT_CHANGED, EDITBOX_EVENT_EMPTY}},
      {"delete when empty", EDITBOX_DELETE, 0, 0, u"", 0, {EDITBOX_EVENT_DELETE_EMPTY}},
  };
  for (const Step& s : steps) {
    // Cleared for each step, so a row lists only the events of its own message.
    g_events.clear();
    EXPECT_EQ(Object_Send1(box, s.message, s.a), s.answer) << s.what;
    EXPECT_EQ(text_of(box), s.text) << s.what;
    EXPECT_EQ(obj_cast<EditBoxWidget>(box)->cursor, s.cursor) << s.what;
    std::vector<std::uint16_t> got;
    for (const Event& e : g_events) got.push_back(e.code);
    EXPECT_EQ(got, s.events) << s.what;
  }
  // The buffer holds capacity + 1 characters and stays terminated.
  EXPECT_EQ(obj_cast<EditBoxWidget>(box)->text[5], 0);
}

TEST_F(InputWidgetsTest, TheEditBoxTakesCharacterRecordsTheClearKeyAndReplacements) {
  const EditBoxParameters three{3, 0, nullptr};
  Object* box = make(&EditBoxWidget_Class.base, nullptr, &three);
  // The press type defaults to 3, an ordinary press; the calls below also use 5 for a long press
  // and 6 for one the box ignores.
  auto key = [&](std::uint8_t replace, std::uint16_t code, ObjWord press = 3) {
    CharRecord r{replace, 0, code};
    return Object_Send(box, WIDGET_KEY, obj_word(&r), 0, press);
  };
  EXPECT_EQ(key(0, 'a'), 1u);
  EXPECT_EQ(key(0, 'b'), 1u);
  EXPECT_EQ(key(1, 'c'), 1u);  // replaces "b"
  EXPECT_EQ(text_of(box), u"ac");
  EXPECT_EQ(key(0, 'd'), 1u);  // fills the box
  // Replacing does not lengthen the text, so it must work on a full box: "acd" becomes "ace",
  // where a plain insert would be refused.
  EXPECT_EQ(key(1, 'e'), 1u);  // a multi-tap step on the character that filled it
  EXPECT_EQ(text_of(box), u"ace");
  EXPECT_EQ(key(0, 18), 1u);  // clear, short: one character
  EXPECT_EQ(text_of(box), u"ac");
  EXPECT_EQ(key(0, 18, 5), 1u);  // long: all
  EXPECT_EQ(text_of(box), u"");
  EXPECT_EQ(key(0, 7), 0u);  // other control codes are not the box's
  EXPECT_EQ(key(0, 'z', 6), 0u);  // an ignored press
}

TEST_F(InputWidgetsTest, TheStarKeyCyclesWhileDiallingAndTheTimerEndsTheCycle) {
  const EntryParameters dialling{0};
  Object* num = make(&NumericInputWidget_Class.base, nullptr, &dialling);
  // Returns the answer together with the record the widget wrote. The record starts out as 9, 9,
  // 0, so a replace value of 0 shows that the widget really set it.
  auto press = [&](std::uint16_t k) {
    EntryKeyRecord key{0, 0, k};
    CharRecord out{9, 9, 0};
    const ObjWord answer = Object_Send(num, WIDGET_KEY, obj_word(&key), obj_word(&out), 3);
    return std::make_tuple(answer, out.replace, out.code);
  };
  using R = std::tuple<ObjWord, std::uint8_t, std::uint16_t>;
  EXPECT_EQ(press(5), (R{2, 0, '5'}));
  EXPECT_EQ(press(12), (R{2, 0, '*'})) << "a star after a digit never replaces it";
  // From the second star on, replace is 1, so the edit box swaps the symbol in place instead of
  // adding another.
  EXPECT_EQ(press(12), (R{2, 1, '+'}));
  EXPECT_EQ(press(12), (R{2, 1, 'p'}));
  EXPECT_EQ(press(12), (R{2, 1, 'w'}));
  EXPECT_EQ(press(12), (R{2, 1, '*'})) << "the fifth press starts again";
  EXPECT_EQ(press(10), (R{2, 0, '0'}));
  EXPECT_EQ(press(11), (R{2, 0, '#'}));
  // Key 13 is not one the widget knows, so it answers 0 and only the answer is checked.
  EXPECT_EQ(std::get<0>(press(13)), 0u);
  // The timer's expiry: the character is final.
  g_events.clear();
  // The expiry is sent by hand with the widget's own timer, so the test does not wait for real
  // ticks.
  Object_Send(num, TIMER_EXPIRED, obj_cast<NumericInputWidget>(num)->timer, 0, 0);
  EXPECT_EQ(g_events, (std::vector<Event>{{NUMINPUT_FINAL, 0}}));
  EXPECT_EQ(press(12), (R{2, 0, '*'})) << "after the timer a new cycle starts";
  // Plain numeric mode: the star key gives a comma.
  Object_Send2(num, WIDGET_EVENT, 1, 1);
  // The star just above opened a cycle, yet the comma comes with replace 0: in this mode it is a
  // new character and does not overwrite the star.
  EXPECT_EQ(press(12), (R{2, 0, ','}));
  EXPECT_EQ(press(11), (R{2, 0, ','}));
}

// The case change checked here comes from a long press. Starting with the small flag at 1 makes
// the first characters small letters.
TEST_F(InputWidgetsTest, TheLetterKeysWrapAroundTheirListAndTheHashKeyChangesCase) {
  const EntryParameters small{1};
  Object* alpha = make(&AlphaInputWidget_Class.base, nullptr, &small);
  auto press = [&](std::uint16_t k, ObjWord type = 3) {
    EntryKeyRecord key{0, 0, k};
    CharRecord out{9, 9, 0};
    Object_Send(alpha, WIDGET_KEY, obj_word(&key), obj_word(&out), type);
    return std::make_pair(out.replace, out.code);
  };
  using P = std::pair<std::uint8_t, std::uint16_t>;
  // Key 2's small letters (text 1613): "abc2" and eight accented letters.
  const std::u16string list = u"abc2\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7";
  // Key 2's capitals are text 1608 + 2 * 2 = 1612 and its small letters the next, 1613. The list
  // has twelve characters: this press gives the first, the loop the other eleven, and the
  // thirteenth press wraps to "a".
  EXPECT_EQ(press(2), (P{0, 'a'}));
  for (std::size_t i = 1; i < list.size(); ++i) EXPECT_EQ(press(2), (P{1, list[i]})) << i;
  EXPECT_EQ(press(2), (P{1, 'a'})) << "past the end of the list the first character again";
  EXPECT_EQ(press(3), (P{0, 'd'})) << "another key starts afresh";
  // A long press gives the same character in the other case.
  EXPECT_EQ(press(3, 5), (P{1, 'D'}));
  // The star key has its own list, so the first symbol is a new character and the second replaces
  // it.
  EXPECT_EQ(press(12), (P{0, '.'}));
  EXPECT_EQ(press(12), (P{1, '/'}));
  g_events.clear();
  Object_Send(alpha, TIMER_EXPIRED, obj_cast<AlphaInputWidget>(alpha)->timer, 0, 0);
  EXPECT_EQ(g_events, (std::vector<Event>{{ALPHAINPUT_FINAL, 0}}));
}

TEST_F(InputWidgetsTest, AButtonReportsPressesOnlyWhileEnabledAndAnAnchorShowsItsFocus) {
  // The leading 2 counts the words of the list, itself included. The other button gets no list, so
  // the test also relies on buttons being enabled by default.
  const PropWord disabled[] = {2, prop_packed(PROP_ENABLED, 0)};
  Object* on = make(&ButtonWidget_Class.base, nullptr);
  Object* off = make(&ButtonWidget_Class.base, disabled);
  EXPECT_EQ(Object_Send0(on, BUTTON_PRESS), 1u);
  Object_Send0(on, BUTTON_RELEASE);
  EXPECT_EQ(g_events, (std::vector<Event>{{BUTTON_PRESSED, 0}, {BUTTON_RELEASED, 0}}));
  g_events.clear();
  EXPECT_EQ(Object_Send0(off, BUTTON_PRESS), 0u);
  Object_Send0(off, BUTTON_RELEASE);
  // Neither the press nor the release of the disabled button may reach the parent.
  EXPECT_TRUE(g_events.empty());

  Object* anchor = make(&AnchorWidget_Class.base, nullptr);
  Object_Send1(anchor, LINKWIDGET_SET_FOCUS, 1);
  // 256 is the fill value the anchor stores while it has the focus; fill and underline swap over
  // when the focus goes.
  EXPECT_EQ(widget_property(anchor, PROP_FILL), 256u);
  EXPECT_EQ(widget_property(anchor, PROP_UNDERLINE), 0u);
  Object_Send1(anchor, LINKWIDGET_SET_FOCUS, 0);
  EXPECT_EQ(widget_property(anchor, PROP_FILL), 0u);
  EXPECT_EQ(widget_property(anchor, PROP_UNDERLINE), 1u);
}

// The pixels of a rectangle of the screen.
std::string pixels(int x, int y, int w, int h) { return objui_test::ascii(objui_test::screen(), x, y, w, h); }

// The expected picture is drawn by a second, plain box holding the stars as ordinary text, so the
// test needs no knowledge of the font's pixels.
TEST_F(InputWidgetsTest, PasswordAndMaskedBoxesShowStarsWithTheCharacterJustTypedInClear) {
  const EditBoxParameters twelve{12, 0, nullptr};
  Object* secret = make(&EditBoxWidget_Class.base, nullptr, &twelve);
  Object* shown = make(&EditBoxWidget_Class.base, nullptr, &twelve);  // the reference: plain text
  auto draw = [&](Object* box, std::uint8_t y) {
    ByteRect r{0, y, 96, 12};
    Object_Send(box, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0);
  };
  // Carets off: a caret blinks, which is the display's business, not the box's.
  Object_Send0(secret, EDITBOX_CARET_OFF);
  Object_Send0(shown, EDITBOX_CARET_OFF);
  // Puts the box under test at y 0 and the reference at y 20, then compares the two 96 by 12
  // blocks. The clear first removes what the previous comparison left behind.
  auto same = [&](const std::u16string& reference) {
    scr_clear();
    Object_Send1(shown, EDITBOX_SET_TEXT, obj_word(reference.c_str()));
    draw(secret, 0);
    draw(shown, 20);
    return pixels(0, 0, 96, 12) == pixels(0, 20, 96, 12);
  };
  Object_Send0(secret, EDITBOX_PASSWORD_ON);
  Object_Send1(secret, EDITBOX_INSERT, 'a');
  Object_Send1(secret, EDITBOX_INSERT, 'b');
  EXPECT_TRUE(same(u"*b")) << "the last character typed shows in clear";
  Object_Send0(secret, EDITBOX_SNAPSHOT);
  EXPECT_TRUE(same(u"**")) << "after the snapshot all are hidden";
  Object_Send0(secret, EDITBOX_PASSWORD_OFF);
  Object_Send0(secret, EDITBOX_MASK_ON);
  const std::u16string twelve_chars = u"abcdefghijkl";
  Object_Send1(secret, EDITBOX_SET_TEXT, obj_word(twelve_chars.c_str()));
  // Twelve characters are set but ten stars expected, so the masked picture does not give away a
  // longer length.
  EXPECT_TRUE(same(u"**********")) << "masked: at most ten stars";
}

TEST_F(InputWidgetsTest, AnInputFieldSwapsItsBracketsInLanguage16) {
  const PropWord props[] = {4, prop_wide(PROP_TEXT), obj_word(u"ab"), prop_packed(PROP_FIELD_KIND, 2)};
  Object* input = make(&InputWidget_Class.base, props);
  const InputBracketMetrics& m = input_bracket_metrics();
  // A width of 0 would mean the font was not measured and would make the block widths below
  // negative, so the test stops here.
  ASSERT_GT(m.small_w, 0);
  // Draws the field in one language and returns the pixels at its two ends. The left block is read
  // at x 0, so this relies on the field being placed at the left edge.
  auto brackets = [&](std::uint16_t language) {
    ui_word(UI_WORD_LANGUAGE) = language;
    scr_clear();
    ByteRect r{0, 0, 96, 12};
    const auto* got = word_ptr<const ByteRect>(Object_Send(input, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0));
    // The closing bracket is found from the right edge of the rectangle the draw returned, less
    // one bracket width.
    const int close_x = got->x + got->w - m.small_w;
    // The text starts in the first bracket's last (blank) column: compare the columns before it.
    return std::make_pair(pixels(0, 0, m.small_w - 1, 12), pixels(close_x, 0, m.small_w - 1, 12));
  };
  const auto latin = brackets(1);
  const auto hebrew = brackets(16);
  // The language word is global, so it is put back before the checks.
  ui_word(UI_WORD_LANGUAGE) = 1;
  // If both brackets looked alike the two comparisons below would prove nothing about the swap.
  EXPECT_NE(latin.first, latin.second);
  EXPECT_EQ(hebrew.first, latin.second) << "\"]\" on the left";
  EXPECT_EQ(hebrew.second, latin.first) << "\"[\" on the right";
}

}  // namespace
