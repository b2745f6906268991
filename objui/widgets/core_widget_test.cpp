/*
 * Tests property lookup, styles, painting, slot claims and invalidation through messages, using a
 * small widget class whose draw handler records its arguments. The fixture makes widgets from
 * screen records, keeps them in a list and deletes them at the end. Paint tests first set the
 * rectangle that the draw handler answers, then read either the recorded rectangles or the screen
 * as rows of characters. These globals are shared, so the fixture resets the answer and the draw
 * count before each test.
 */
#include "objui/widgets/core_widget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <vector>

#include "objui/panels/objui_test_support.h"
#include "objui/widgets/widget_styles.h"
#include "platform/kernel/os_mem.h"

namespace {

using objui_test::ascii;
using objui_test::screen;

// Font names are stored as addresses, so the lookup test compares pointers, while names that come
// from styles are compared by their text.
const char kSmall[] = "small", kMedium[] = "medium", kLarge[] = "large";

// A widget class of the test: declares a font name and an alignment of its own, and draws
// nothing but remembers what it was asked to draw and answers a set content rectangle.
struct Probe {
  CoreWidget w;
};
// An empty g_answer makes the draw handler return 0, which w_paint treats as no content.
ByteRect g_client{}, g_paint{}, g_answer{};
int g_draws = 0;
ObjWord probe_draw(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  g_client = *word_ptr<const ByteRect>(a);
  g_paint = *word_ptr<const ByteRect>(b);
  ++g_draws;
  return rect_empty(g_answer) ? 0 : obj_word(&g_answer);
}
// Object_New is given a screen record, which arrives here as b, while CoreWidget expects kind, id
// and list separately. Taking the super call's class from object_class(self) works only while no
// class derives from this one; a subclass would come back to this handler.
ObjWord probe_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(object_class(self), self, id, r->kind, r->id, obj_word(r->properties));
}
constexpr MessageMapEntry kProbeMap[] = {{OBJ_INIT, probe_init}, {WIDGET_DRAW, probe_draw}, {0, nullptr}};
// The 4 counts itself, two words for the wide entry and one for the packed entry.
const PropWord kProbeDefaults[] = {4, prop_wide(PROP_FONT_NAME), obj_word(kLarge), prop_packed(PROP_ALIGN, 2)};
const WidgetClass ProbeClass = {{&ProbeClass.base, &CoreWidget_Class.base, kProbeMap, 2, sizeof(Probe), "Probe"},
                                kProbeDefaults};

// Layouts of the test that report a zone set.
struct FakeLayout {
  Object head;
};
const ClassDescriptor FakeLayoutClass = {&FakeLayoutClass, &Object_Class, nullptr, 0, sizeof(FakeLayout), "Fake"};

class CoreWidgetTest : public objui_test::ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    // Reports zone set 0 for the test's layout class and refuses others, so w_set_style looks the
    // style up under 255.
    widget_zone_set_source_set([](Object* layout, std::uint32_t* set) {
      if (object_class(layout) != &FakeLayoutClass) return false;
      *set = 0;
      return true;
    });
    g_answer = {};
    g_draws = 0;
  }
  void TearDown() override {
    // Widgets are deleted before the base teardown, while what it set up still stands. A test must
    // not delete a widget from make itself, or it would be deleted twice.
    for (Object* o : made_) Object_Delete(o);
    widget_zone_set_source_set(nullptr);
    ObjUiTest::TearDown();
  }
  // The widget keeps initial by pointer, so the caller's array must stay alive for as long as the
  // test reads properties.
  Object* make(const PropWord* initial = nullptr, std::uint32_t kind = 0) {
    records_.push_back({7, &ProbeClass.base, kind, initial, nullptr, 0});
    Object* o = Object_New(&ProbeClass.base, nullptr, obj_word(&records_.back()), 0);
    made_.push_back(o);
    return o;
  }
  ObjWord get(Object* o, std::uint16_t id) { return Object_Send1(o, WIDGET_GET_PROPERTY, id); }
  void set(Object* o, std::uint16_t id, ObjWord v) { Object_Send2(o, WIDGET_SET_PROPERTY, id, v); }
  void style(Object* o, std::uint32_t kind) {
    FakeLayout layout{{&FakeLayoutClass}};
    Object_Send(o, WIDGET_SET_STYLE, 0, kind, obj_word(&layout));
  }
  ByteRect paint(Object* o, ByteRect r, ObjWord flag = 0) {
    const auto* c = word_ptr<const ByteRect>(Object_Send(o, WIDGET_PAINT_MSG, obj_word(&r), 0, flag));
    // A null answer comes back as a rectangle of 0xEE bytes, so it can't pass for an empty one.
    return c ? *c : ByteRect{0xEE, 0xEE, 0xEE, 0xEE};
  }
  // A deque, as growing at the end leaves the earlier records at their addresses.
  std::deque<ScreenRecord> records_;
  std::vector<Object*> made_;
};

TEST_F(CoreWidgetTest, LookupGoesLocalThenStyleThenRecordThenClassDefaultsThenRegistry) {
  const PropWord initial[] = {5, prop_packed(PROP_ALIGN, 3), prop_wide(0x3002), 77, prop_packed(PROP_ENABLED, 0)};
  Object* w = make(initial);
  struct Case {
    std::uint16_t id;
    ObjWord want;
  } cases[] = {
      {PROP_ALIGN, 3},                  // the record's list before the class default 2
      {PROP_FONT_NAME, obj_word(kLarge)},  // the class default
      {0xC036, 180},                    // the registry
      {0xC003, 255},
      {PROP_BORDER_OUTER, 0},
      {0x3002, 77},                     // only in the record: still read
      {0x1234, PROP_ABSENT},            // nowhere
      {PROP_ENABLED, 0},                // a cached id not set locally reads the lists
  };
  for (const Case& c : cases) EXPECT_EQ(get(w, c.id), c.want) << std::hex << c.id;

  // The widget's own values come first; an id no class declares is not taken.
  set(w, PROP_ALIGN, 5);
  set(w, PROP_FONT_NAME, obj_word(kSmall));
  set(w, 0x3002, 99);
  EXPECT_EQ(get(w, PROP_ALIGN), 5u);
  EXPECT_EQ(get(w, PROP_FONT_NAME), obj_word(kSmall));
  // The set of 99 was ignored because no class declares 0x3002, so the record's 77 is still read.
  EXPECT_EQ(get(w, 0x3002), 77u);
  EXPECT_EQ(Object_Send1(w, WIDGET_HAS_PROPERTY, PROP_FONT_NAME), 1u);
  EXPECT_EQ(Object_Send1(w, WIDGET_HAS_PROPERTY, 0x3002), 0u);
  EXPECT_EQ(as_widget(w)->own[0], 4u);  // count, one packed and one wide entry

  // A merge replaces, appends and skips in one go; the read-back lists current values.
  const PropWord merge[] = {8, prop_packed(PROP_ALIGN, 1), prop_packed(PROP_INSET_TOP, 4), prop_wide(0x3002), 5,
                            prop_wide(PROP_FILL), 0x0101, prop_packed(0xC035, 9)};
  // The alignment is replaced in place, the top inset goes to its cached byte and 0x3002 is
  // skipped. The fill and 0xC035 are appended, which takes the own list from 4 words to 7.
  Object_Send1(w, WIDGET_SET_PROPERTIES, obj_word(merge));
  EXPECT_EQ(get(w, PROP_ALIGN), 1u);
  EXPECT_EQ(get(w, PROP_INSET_TOP), 4u);
  // The enabled value of 0 came from the record, so it sets no local bit.
  EXPECT_EQ(as_widget(w)->local_mask, WIDGET_LOCAL_INSET_TOP);
  EXPECT_EQ(get(w, PROP_FILL), 0x0101u);
  EXPECT_EQ(get(w, 0xC035), 9u);
  // Only the ids matter here. 0x7777 is held nowhere and drops out, so 6 words asked become 4
  // words answered.
  const PropWord ask[] = {6, prop_packed(PROP_ALIGN, 0), prop_wide(0x7777), 0, prop_wide(PROP_FILL), 0};
  auto* back = word_ptr<PropWord>(Object_Send(w, WIDGET_GET_PROPERTIES, 0, obj_word(ask), 0));
  ASSERT_NE(back, nullptr);
  const PropWord want[] = {4, prop_packed(PROP_ALIGN, 1), prop_wide(PROP_FILL), 0x0101};
  EXPECT_EQ(std::memcmp(back, want, sizeof want), 0);
  // The list was allocated for this call and belongs to the caller.
  os_mem_free(back);
}

TEST_F(CoreWidgetTest, StylesChooseFontsByLanguageSetAndSpareWhatWasSetLocally) {
  // Kind 24: medium bold for language 1 (set 0x3025), small bold for 33 (set 0x3027).
  struct Case {
    std::uint16_t language;
    const char* font;
  } cases[] = {{1, kMedium}, {33, kSmall}, {41, kSmall}, {16, kMedium}};
  for (const Case& c : cases) {
    // Set before the widget is made, as w_init reads this word to choose the language set.
    ui_word(UI_WORD_LANGUAGE) = c.language;
    Object* w = make(nullptr, 24);
    style(w, 24);
    EXPECT_STREQ(word_ptr<const char>(get(w, PROP_FONT_NAME)), c.font) << c.language;
    // 0xC010 is in neither the registry nor the class defaults, so it is absent unless the style's
    // chosen set holds it.
    EXPECT_EQ(get(w, 0xC010), c.font == kMedium ? 1u : PROP_ABSENT) << c.language;
  }
  ui_word(UI_WORD_LANGUAGE) = 1;
  // Kind 13 (left soft key): inset left 0 and alignment 4 from the style.
  Object* local = make(nullptr, 13);
  set(local, PROP_INSET_LEFT, 3);
  style(local, 13);
  // The local bit of the left inset protects the 3 from the style's 0, while the alignment, not
  // set locally, follows the style.
  EXPECT_EQ(get(local, PROP_INSET_LEFT), 3u);
  EXPECT_EQ(get(local, PROP_ALIGN), 4u);
  const PropWord inset9[] = {2, prop_packed(PROP_INSET_LEFT, 9)};
  Object* plain = make(inset9, 13);
  style(plain, 13);
  // The 9 comes from the record and sets no local bit, so the style's 0 hides it.
  EXPECT_EQ(get(plain, PROP_INSET_LEFT), 0u);
  // Another layout class leaves the style alone.
  Object* other = make(nullptr, 13);
  FakeLayout not_zone{{&Object_Class}};
  Object_Send(other, WIDGET_SET_STYLE, 0, 13, obj_word(&not_zone));
  // The source function answers false for this layout, so no style is set and the class default 2
  // remains.
  EXPECT_EQ(get(other, PROP_ALIGN), 2u);
}

TEST_F(CoreWidgetTest, PaintClampsInsetsAndWidensTheContentByThem) {
  const PropWord insets[] = {5, prop_packed(PROP_INSET_TOP, 3), prop_packed(PROP_INSET_BOTTOM, 3),
                             prop_packed(PROP_INSET_LEFT, 4), prop_packed(PROP_INSET_RIGHT, 4)};
  Object* w = make(insets);
  g_answer = {2, 1, 5, 5};
  const ByteRect c = paint(w, {10, 10, 6, 4});
  EXPECT_EQ(g_client.x, 14);
  EXPECT_EQ(g_client.y, 13);
  EXPECT_EQ(g_client.w, 0);  // 6 - 8 clamps at 0
  // 4 - 6 also clamps at 0.
  EXPECT_EQ(g_client.h, 0);
  EXPECT_EQ(g_paint.x, 10);
  EXPECT_EQ(c.x, 0);  // 2 - 4 clamps at 0
  EXPECT_EQ(c.y, 0);
  // The size grows by both insets, 5 + 4 + 4 wide and 5 + 3 + 3 high, even though the corner was
  // clamped.
  EXPECT_EQ(c.w, 13);
  EXPECT_EQ(c.h, 11);
  // A 1 by 1 rectangle: the content is drawn at once, no insets, no border.
  const PropWord framed[] = {6, prop_packed(PROP_INSET_LEFT, 4), prop_wide(PROP_BORDER_OUTER), 0x01010101u,
                             prop_wide(PROP_FILL), 1};
  Object* tiny = make(framed);
  paint(tiny, {20, 20, 1, 1});
  // With the left inset applied this would be 24.
  EXPECT_EQ(g_client.x, 20);
  EXPECT_EQ(g_client.w, 1);
  EXPECT_EQ(ascii(screen(), 18, 18, 5, 5), ".....\n.....\n.....\n.....\n.....\n");
}

TEST_F(CoreWidgetTest, BordersStepInwardAndMirrorInRightToLeftLanguages) {
  struct Case {
    const char* what;
    std::uint32_t border;
    std::uint32_t fixed;
    std::uint16_t language;
    ByteRect rect;
    const char* want;
  } cases[] = {
      {"four top lines", 0x0F, 0, 1, {0, 0, 10, 5},
       "##########\n.########.\n..######..\n...####...\n..........\n"},
      {"short top lines stop stepping", 0x0F, 0, 1, {0, 0, 5, 4}, "#####\n.###.\n.....\n.....\n"},
      {"right side", 0x0100, 0, 1, {0, 0, 6, 4}, ".....#\n.....#\n.....#\n.....#\n"},
      {"right side mirrored", 0x0100, 0, 16, {0, 0, 6, 4}, "#.....\n#.....\n#.....\n#.....\n"},
      {"mirrored unless fixed", 0x0100, 0x10000, 25, {0, 0, 6, 4}, ".....#\n.....#\n.....#\n.....#\n"},
      {"dashed bottom", 0xA10000, 0, 1, {0, 0, 8, 3}, "........\n........\n#.#.#.#.\n"},
      {"two left lines", 0x03000000, 0, 1, {0, 0, 4, 5}, "#...\n##..\n##..\n##..\n#...\n"},
  };
  for (const Case& c : cases) {
    scr_clear();
    ui_word(UI_WORD_LANGUAGE) = c.language;
    // The record supplies both border words, so each case needs a new widget.
    const PropWord list[] = {5, prop_wide(PROP_BORDER_OUTER), c.border, prop_wide(PROP_BORDER_FIXED), c.fixed};
    Object* w = make(list);
    // g_answer is still empty, so there is no content and only the outer border can appear. For
    // 0x03000000 the left side draws column 0 over rows 0 to 4, then column 1 over rows 1 to 3.
    paint(w, c.rect);
    EXPECT_EQ(ascii(screen(), 0, 0, c.rect.w, c.rect.h), c.want) << c.what;
  }
}

TEST_F(CoreWidgetTest, FillsInvertThePaintContentAndInnerRectangles) {
  // The lowest byte inverts the paint rectangle and the third the inner one; the content byte is
  // 0. All 18 pixels are set first, then columns 3 and 4 of rows 0 and 1 are inverted back to
  // blank.
  const PropWord list[] = {4, prop_packed(PROP_INSET_LEFT, 1), prop_wide(PROP_FILL), 0x010001};
  Object* w = make(list);
  g_answer = {3, 0, 2, 2};  // the inner rectangle; the content one is one wider on the left
  paint(w, {0, 0, 6, 3});
  EXPECT_EQ(ascii(screen(), 0, 0, 6, 3), "###..#\n###..#\n######\n");
  // The no-frame flag answers before borders and fills.
  scr_clear();
  paint(w, {0, 0, 6, 3}, 1);
  EXPECT_EQ(ascii(screen(), 0, 0, 6, 3), "......\n......\n......\n");
}

TEST_F(CoreWidgetTest, SlotsGoToTheFirstFreeEntryOfTheKindAndInvalidationMarksTheParser) {
  struct Slot {
    // The first entry is already claimed, so the second one must be taken. The entry for kind 6
    // must be passed over, and the key of 0 ends the table.
    ObjWord key, widget, claimed;
  } table[] = {{5, 0, 1}, {5, 0, 0}, {6, 0, 0}, {0, 0, 0}};
  Object* w = make(nullptr, 5);
  std::uint8_t missing = 0;
  Object_Send(w, WIDGET_CLAIM_SLOT, obj_word(table), obj_word(&missing), 0);
  EXPECT_EQ(table[1].widget, obj_word(w));
  EXPECT_EQ(table[1].claimed, 1u);
  // No free slot of kind 5 is left, so this time the flag byte is set.
  Object_Send(w, WIDGET_CLAIM_SLOT, obj_word(table), obj_word(&missing), 0);
  EXPECT_EQ(missing, 1);

  // Cleared first, so that the bit checked below can only come from this message.
  g_message_parser->repaint = 0;
  Object_Send1(w, WIDGET_INVALIDATE, 1);
  EXPECT_EQ(g_message_parser->repaint & REPAINT_WIDGET_CHANGED, REPAINT_WIDGET_CHANGED);
  EXPECT_EQ(as_widget(w)->dirty, 1);
}

}  // namespace
