/*
 * Pages a label through a six-word text and checks its start and its reports after every command,
 * then compares measuring with drawing. Each test gets a fresh label whose container is a recorder
 * that appends report codes to g_reports. A command takes effect at a paint, so the helper page()
 * sends the message and paints at once.
 */
#include "objui/widgets/label_widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mmi/framework/gfx/gfx_font.h"
#include "objui/panels/objui_test_support.h"

namespace {

std::vector<std::uint16_t> g_reports;
ObjWord recorder_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  g_reports.push_back(word_ptr<const ObjUiInputEvent>(a)->code);
  return 1;
}
constexpr MessageMapEntry kRecorderMap[] = {{PANEL_INPUT_EVENT, recorder_event}, {0, nullptr}};
const ClassDescriptor Recorder = {&Recorder, &Object_Class, kRecorderMap, 1, sizeof(Object), "Recorder"};

const std::u16string kText = u"aaaa bbbb cccc dddd eeee ffff";  // pages start at 0, 10 and 20
const char kSmall[] = "small";

class LabelTest : public objui_test::ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    g_reports.clear();
    // The count word 5 covers itself and two wide properties of two words each; record_ then
    // points into this vector, which must not be resized while the label lives.
    props_ = {5, prop_wide(PROP_TEXT), obj_word(kText.c_str()), prop_wide(PROP_FONT_NAME), obj_word(kSmall)};
    record_ = {3, &LabelWidget_Class.base, 0, props_.data(), nullptr, 0};
    label_ = Object_New(&LabelWidget_Class.base, nullptr, obj_word(&record_), 0);
    as_widget(label_)->container = &recorder_;
  }
  void TearDown() override {
    // The label goes before the base class takes its environment down.
    Object_Delete(label_);
    ObjUiTest::TearDown();
  }
  std::vector<std::uint16_t> page(std::uint32_t message) {
    g_reports.clear();
    Object_Send0(label_, message);
    // This rectangle has room for two lines of the small font, so a page is two words with their
    // spaces, 10 characters.
    ByteRect r{0, 0, 30, 22};
    Object_Send(label_, WIDGET_PAINT_MSG, obj_word(&r), 0, 0);
    return g_reports;
  }
  ObjWord start() { return widget_property(label_, PROP_START); }
  std::vector<PropWord> props_;
  ScreenRecord record_{};
  Object recorder_{&Recorder};
  Object* label_ = nullptr;
};

// The steps build on each other: each starts where the one before left the text, so their order
// matters.
TEST_F(LabelTest, PagingCommandsRunAtTheNextDrawAndReportWhereTheTextStands) {
  struct Step {
    std::uint32_t message;
    ObjWord start;
    std::vector<std::uint16_t> reports;
  } steps[] = {
      {LABEL_PAGE_DOWN, 10, {LABEL_MOVED}},
      {LABEL_PAGE_DOWN, 20, {LABEL_AT_END, LABEL_MOVED}},
      {LABEL_PAGE_DOWN, 20, {LABEL_AT_END, LABEL_NOT_FORWARD}},  // already the last page
      {LABEL_PAGE_UP, 10, {LABEL_MOVED}},
      {LABEL_HOME, 0, {LABEL_AT_START, LABEL_MOVED}},
      {LABEL_PAGE_UP, 0, {LABEL_AT_START, LABEL_NOT_BACK}},
      {LABEL_LAST_PAGE, 20, {LABEL_AT_END, LABEL_MOVED}},
      {LABEL_CHAR_PREV, 19, {LABEL_AT_END, LABEL_MOVED}},  // the space skipped, the same last page
  };
  for (const Step& s : steps) {
    EXPECT_EQ(page(s.message), s.reports) << std::hex << s.message;
    EXPECT_EQ(start(), s.start) << std::hex << s.message;
  }
  // A disabled label ignores them.
  Object_Send2(label_, WIDGET_SET_PROPERTY, PROP_ENABLED, 0);
  // The paint still runs, but with no command pending it reports nothing and the start stays at
  // 19.
  EXPECT_TRUE(page(LABEL_HOME).empty());
  EXPECT_EQ(start(), 19u);
}

TEST_F(LabelTest, ItDrawsWithItsFontAndOnlyMeasuresWhenAskedTo) {
  ByteRect r{0, 0, 30, 22};
  // The last argument 1 asks for measuring.
  const auto* c = word_ptr<const ByteRect>(Object_Send(label_, WIDGET_PAINT_MSG, obj_word(&r), 0, 1));
  ASSERT_NE(c, nullptr);
  const FontRecord* font = nullptr;
  scr_font_find("small", "plain", &font);
  GlyphInfo g{};
  if (font) scr_glyph_find(font, &g, u' ');
  // The 2 is the line gap, from the label's default for property 0xC010.
  EXPECT_EQ(c->h, 2 * g.height + 2);  // two lines of the small font and the gap
  EXPECT_FALSE(objui_test::screen().get(2, 4));  // measured, not drawn
  // Measuring must give the guard back switched on.
  EXPECT_TRUE(scr_guard_get());
  Object_Send(label_, WIDGET_PAINT_MSG, obj_word(&r), 0, 0);
  int ink = 0;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 24; ++x) ink += objui_test::screen().get(x, y);
  // Enough dots to show that text was drawn, without tying the test to exact glyph shapes.
  EXPECT_GT(ink, 20);
}

}  // namespace
