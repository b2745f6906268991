/*
 * Builds cards from small screen records, presses keys on them and checks the focus, the table's
 * cell cursor, the scrolling and the events sent to the owner. The owner is a stand-alone widget
 * whose handler logs every input event in two global vectors and sends the start and end events
 * back to the card. The fixture's make constructs the card and normally paints it; key sends one
 * event and paints again, so the layout fields are read after a paint. SetUp empties the log, so
 * each test sees its own events only.
 */
#include "objui/panels/link_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "objui/layouts/link_layout.h"
#include "objui/panels/objui_test_support.h"
#include "objui/widgets/input_widgets.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/table_widget.h"

namespace {

// Parallel to g_args: entry i of both belongs to the same event, so the two must be pushed and
// cleared together.
std::vector<std::uint16_t> g_events;
std::vector<std::pair<ObjWord, ObjWord>> g_args;
// Set by make once construction has returned, so an event that arrives while the card is still
// being built is logged but not sent back.
Object* g_card = nullptr;
// The window's part: what the card passes on as 112 and 113 comes back to it as input.
ObjWord owner_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* e = word_ptr<const ObjUiInputEvent>(a);
  g_events.push_back(e->code);
  g_args.emplace_back(e->a1, e->a2);
  if ((e->code == LINK_BEFORE_START || e->code == LINK_PAST_END) && g_card) {
    // A fresh event with zero arguments, handled by the card inside this call, so the log may grow
    // further before the owner returns.
    ObjUiInputEvent back{e->code, 0, 0, 0, 0};
    Object_Send1(g_card, PANEL_INPUT_EVENT, obj_word(&back));
  }
  return 1;
}
constexpr MessageMapEntry kOwnerMap[] = {{PANEL_INPUT_EVENT, owner_event}, {0, nullptr}};
const ClassDescriptor Owner = {&Owner, &Object_Class, kOwnerMap, 1, sizeof(CoreWidget), "Owner"};

const LayoutDescriptor kLinkLayout = {&LinkhandlerLayout_Class, 0};
const char kSmall[] = "small";

const std::u16string kLines = u"one\ntwo\nthree\nfour\nfive\nsix";
const std::u16string kFirst = u"First", kSecond = u"Second";
// The first word counts the whole list, itself included: two id and value pairs make 5, one pair
// makes 3. The strings are defined above these lists because their pointers are taken during
// initialization.
const PropWord kTextProps[] = {5, prop_wide(PROP_TEXT), obj_word(kLines.c_str()), prop_wide(PROP_FONT_NAME), obj_word(kSmall)};
const PropWord kFirstProps[] = {3, prop_wide(PROP_TEXT), obj_word(kFirst.c_str())};
const PropWord kSecondProps[] = {3, prop_wide(PROP_TEXT), obj_word(kSecond.c_str())};
const std::u16string kCells[6] = {u"a", u"b", u"c", u"d", u"e", u"f"};
const TableCell kTableCells[6] = {
    {obj_word(kCells[0].c_str()), 11, TABLE_CELL_TEXT, 0, 1}, {obj_word(kCells[1].c_str()), 12, TABLE_CELL_TEXT, 0, 1},
    {obj_word(kCells[2].c_str()), 13, TABLE_CELL_TEXT, 0, 1}, {obj_word(kCells[3].c_str()), 14, TABLE_CELL_TEXT, 0, 1},
    {obj_word(kCells[4].c_str()), 15, TABLE_CELL_TEXT, 0, 1}, {obj_word(kCells[5].c_str()), 16, TABLE_CELL_TEXT, 0, 1}};
// Three rows of two cells, stored row by row: row 1 starts at cell 2, whose id is 13.
const TableParameters kTable = {{3, 2}, {6, kTableCells}};

class LinkPanelTest : public objui_test::ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    g_events.clear();
    g_args.clear();
  }
  void TearDown() override {
    if (card_) Object_Delete(card_);
    g_card = nullptr;
    ObjUiTest::TearDown();
  }
  // With drawn false the card is left unpainted, the state the deferred report is tested in. The
  // area must be set before the call, because the default paints at once.
  void make(const ScreenRecord* children, bool drawn = true) {
    description_ = {children, nullptr, &kLinkLayout};
    record_ = {1, &Linkhandler_Class.base, 0, nullptr, &description_, 0};
    PanelContext context{nullptr, &owner_, {}};
    card_ = Object_New(&Linkhandler_Class.base, nullptr, obj_word(&record_), obj_word(&context));
    g_card = card_;
    if (drawn) draw();
  }
  // The arguments of the last report of this code.
  std::pair<ObjWord, ObjWord> last(std::uint16_t code) {
    // Searches from the newest event back. The decrement sits in the condition, so the unsigned
    // index ends at 0 without wrapping inside the body.
    for (std::size_t i = g_events.size(); i-- > 0;)
      if (g_events[i] == code) return g_args[i];
    // All ones stands for "never reported", so a missing event cannot pass for a report with zero
    // arguments.
    return {~ObjWord{0}, ~ObjWord{0}};
  }
  void draw() {
    scr_clear();
    Object_Send(card_, WIDGET_PAINT_MSG, obj_word(&area_), obj_word(&area_), 0);
  }
  void key(std::uint16_t code) {
    ObjUiInputEvent e{code, 0, 0, 0, 0};
    Object_Send1(card_, PANEL_INPUT_EVENT, obj_word(&e));
    draw();
  }
  Linkhandler* lh() { return obj_cast<Linkhandler>(card_); }
  LinkhandlerLayout* layout() { return obj_cast<LinkhandlerLayout>(lh()->p.layout); }
  Object* child(int i) { return lh()->p.children[i]; }

  ByteRect area_{0, 0, 96, 30};
  PanelDescription description_{};
  ScreenRecord record_{};
  // Widget-sized: the panel marks its container dirty as it would a window.
  CoreWidget owner_widget_{{&Owner}, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  Object& owner_ = owner_widget_.head;
  Object* card_ = nullptr;
};

TEST_F(LinkPanelTest, DownMovesThroughTheTableRowsThenToTheNextLinkAndUpComesBack) {
  const ScreenRecord children[] = {
      {1, &AnchorWidget_Class.base, 0, kFirstProps, nullptr, 0},
      {2, &TableWidget_Class.base, 0, nullptr, nullptr, obj_word(&kTable)},
      {3, &AnchorWidget_Class.base, SCREEN_RECORD_LAST, kSecondProps, nullptr, 0},
  };
  area_ = {0, 0, 96, 65};
  make(children);
  ASSERT_EQ(lh()->focus, 0);
  EXPECT_EQ(widget_property(child(0), PROP_FILL), 256u) << "the first link is inverted";
  auto* table = obj_cast<TableWidget>(child(1));
  // Down enters the table at row 0, takes two more presses to reach row 2, then leaves for the
  // second link, where a further press changes nothing. The table keeps row 2 while unfocused, so
  // the first Up comes back to that row, and three more presses lead to the first link.
  struct Step {
    std::uint16_t key;
    int focus;
    int row;
  } steps[] = {{LINK_KEY_DOWN, 1, 0}, {LINK_KEY_DOWN, 1, 1}, {LINK_KEY_DOWN, 1, 2}, {LINK_KEY_DOWN, 2, 2},
               {LINK_KEY_DOWN, 2, 2}, {LINK_KEY_UP, 1, 2},   {LINK_KEY_UP, 1, 1},   {LINK_KEY_UP, 1, 0},
               {LINK_KEY_UP, 0, 0}};
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    key(steps[i].key);
    EXPECT_EQ(lh()->focus, steps[i].focus) << "step " << i;
    EXPECT_EQ(table->current, steps[i].row) << "step " << i;
    EXPECT_EQ(table->focused, steps[i].focus == 1) << "step " << i;
  }
  EXPECT_EQ(widget_property(child(0), PROP_FILL), 256u);
  EXPECT_EQ(widget_property(child(2), PROP_FILL), 0u);
}

TEST_F(LinkPanelTest, ALinkBelowTheViewIsScrolledIntoViewAndUpAtTheFirstLinkScrollsBack) {
  const ScreenRecord children[] = {
      {1, &LabelWidget_Class.base, 0, kTextProps, nullptr, 0},
      {2, &AnchorWidget_Class.base, SCREEN_RECORD_LAST, kFirstProps, nullptr, 0},
  };
  // Two lines of the text fill it, with too few rows left below them to start the link.
  area_ = {0, 0, 96, 25};
  make(children);
  ASSERT_EQ(lh()->focus, 1);  // the only link, though not shown
  EXPECT_EQ(layout()->last, 0) << "the text fills the view";
  EXPECT_TRUE(layout()->more_below);
  int presses = 0;
  // The limit of 20 presses ends the loop if the link never appears; the assertion after it then
  // reports the failure instead of the test hanging.
  while (layout()->last < 1 && presses < 20) {
    key(LINK_KEY_DOWN);
    ++presses;
  }
  ASSERT_EQ(layout()->last, 1) << "the link never came into view";
  EXPECT_GT(presses, 1) << "the text scrolls line by line first";
  EXPECT_EQ(lh()->focus, 1);
  for (int i = 0; i < 20 && layout()->first > 0; ++i) key(LINK_KEY_UP);
  EXPECT_EQ(layout()->first, 0) << "up at the first link brings the text back";
}

TEST_F(LinkPanelTest, SelectBeforeTheFirstDrawIsReportedAfterItAndATableReportsItsCurrentCell) {
  const ScreenRecord children[] = {
      {1, &AnchorWidget_Class.base, 0, kFirstProps, nullptr, 0},
      {2, &TableWidget_Class.base, SCREEN_RECORD_LAST, nullptr, nullptr, obj_word(&kTable)},
  };
  area_ = {0, 0, 96, 65};
  make(children, false);
  ObjUiInputEvent select{LINK_KEY_SELECT, 0, 0, 0, 0};
  // Sent directly and not through key, which would paint and so end the very state under test.
  Object_Send1(card_, PANEL_INPUT_EVENT, obj_word(&select));
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), LINK_FOCUS_REPORT), 0) << "deferred until drawn";
  draw();
  EXPECT_EQ(last(LINK_FOCUS_REPORT), (std::pair<ObjWord, ObjWord>{1, 0})) << "the link's widget id";
  EXPECT_EQ(last(LINK_FOCUS_CHANGED).first, 1u);
  key(LINK_KEY_DOWN);
  key(LINK_KEY_DOWN);
  Object_Send1(card_, PANEL_INPUT_EVENT, obj_word(&select));
  // The first Down entered the table at row 0 and the second went to row 1, so the report holds
  // cell id 13 and row 1.
  EXPECT_EQ(last(LINK_FOCUS_REPORT), (std::pair<ObjWord, ObjWord>{13, 1})) << "the current row's first cell and the row";
  Object_Send0(card_, LINKHANDLER_REPORT_RANGE);
  EXPECT_EQ(last(LINK_VISIBLE_RANGE), (std::pair<ObjWord, ObjWord>{1, 2}));
}

}  // namespace
