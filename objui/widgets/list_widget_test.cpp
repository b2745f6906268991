#include "objui/widgets/list_widget.h"

#include <gtest/gtest.h>

#include <vector>

#include "objui/panels/objui_test_support.h"

namespace {

struct Seen {
  std::uint16_t code;
  ObjWord a1, a2;
  bool operator==(const Seen&) const = default;
};
std::vector<Seen> g_reports;
std::vector<std::uint8_t> g_painted;  // item ids in paint order
ObjWord recorder_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* e = word_ptr<const ObjUiInputEvent>(a);
  g_reports.push_back({e->code, e->a1, e->a2});
  return 1;
}
constexpr MessageMapEntry kRecorderMap[] = {{PANEL_INPUT_EVENT, recorder_event}, {0, nullptr}};
const ClassDescriptor Recorder = {&Recorder, &Object_Class, kRecorderMap, 1, sizeof(Object), "Recorder"};

// Items of the test: 8 rows high, remembering the order they were painted in.
ObjWord item_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(object_class(self), self, id, r->kind, r->id, 0);
}
ObjWord item_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  static ByteRect r;
  r = *word_ptr<const ByteRect>(a);
  r.h = std::min<std::uint8_t>(r.h, 8);
  g_painted.push_back(as_widget(self)->id);
  return obj_word(&r);
}
constexpr MessageMapEntry kItemMap[] = {{OBJ_INIT, item_init}, {WIDGET_DRAW, item_draw}, {0, nullptr}};
const WidgetClass Item = {{&Item.base, &CoreWidget_Class.base, kItemMap, 2, sizeof(CoreWidget), "Item"}, nullptr};

constexpr std::uint8_t kRowOffsets[] = {0, 8, 16, 24};
constexpr std::uint8_t kColumnOffsets[] = {0, 48};

class ListTest : public objui_test::ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    g_reports.clear();
    g_painted.clear();
    for (std::uint16_t i = 0; i < 8; ++i) items_[i] = {static_cast<std::uint16_t>(i + 1), &Item.base, 0, nullptr, nullptr, 0};
  }
  void TearDown() override {
    for (Object* o : made_) Object_Delete(o);
    ObjUiTest::TearDown();
  }
  Object* list(std::uint8_t count, ListParameters p) {
    params_.push_back(p);
    const ScreenRecord r = composite_record(20, &ListWidget_Class.base, 24, count, items_, &params_.back());
    PanelContext x{nullptr, &recorder_, {}};
    Object* l = Object_New(&ListWidget_Class.base, nullptr, obj_word(&r), obj_word(&x));
    as_widget(l)->container = &recorder_;
    made_.push_back(l);
    return l;
  }
  std::vector<std::uint8_t> paint(Object* l) {
    g_painted.clear();
    ByteRect r{0, 0, 96, 32};
    Object_Send(l, WIDGET_PAINT_MSG, obj_word(&r), 0, 0);
    return g_painted;
  }
  ListWidget* state(Object* l) { return obj_cast<ListWidget>(l); }
  ScreenRecord items_[8];
  std::deque<ListParameters> params_;
  std::vector<Object*> made_;
  Object recorder_{&Recorder};
};

TEST_F(ListTest, ANonWrappingListStopsAtItsEndsAndScrollsTheFocusIntoView) {
  Object* l = list(8, {3, 1, 0, 0, 0, kRowOffsets, nullptr});
  EXPECT_EQ(paint(l), (std::vector<std::uint8_t>{1, 2, 3}));
  for (int i = 0; i < 7; ++i) Object_Send0(l, LIST_NEXT);
  EXPECT_EQ(state(l)->focus, 7);
  EXPECT_EQ(state(l)->top_row, 5);  // focus - focus row
  EXPECT_EQ(state(l)->focus_row, 2);
  EXPECT_EQ(Object_Send0(l, LIST_NEXT), 7u);
  EXPECT_EQ(paint(l), (std::vector<std::uint8_t>{6, 7, 8}));
  g_reports.clear();
  for (int i = 0; i < 8; ++i) Object_Send0(l, LIST_PREV);
  EXPECT_EQ(state(l)->focus, 0);
  EXPECT_EQ(state(l)->top_row, 0);
  EXPECT_EQ(g_reports.front(), (Seen{LIST_FOCUS_MOVED, 7, 6}));
  EXPECT_EQ(g_reports.back(), (Seen{LIST_FOCUS_MOVED, 0, 0}));
}

TEST_F(ListTest, AWrappingListRunsRoundBothEndsAndIsDrawnRoundTheEnd) {
  Object* l = list(8, {3, 1, 7, 2, 1, kRowOffsets, nullptr});
  EXPECT_EQ(paint(l), (std::vector<std::uint8_t>{6, 7, 8}));
  Object_Send0(l, LIST_NEXT);  // to item 0 on the bottom row
  EXPECT_EQ(state(l)->focus, 0);
  EXPECT_EQ(state(l)->focus_row, 2);
  g_reports.clear();
  EXPECT_EQ(paint(l), (std::vector<std::uint8_t>{7, 8, 1}));
  EXPECT_EQ(g_reports, (std::vector<Seen>{{LIST_CELLS_DRAWN, 3, 0}}));
  // From item 0 on the top row, back: the last row on top, then rows 0 and 1.
  Object* m = list(8, {3, 1, 0, 0, 1, kRowOffsets, nullptr});
  Object_Send0(m, LIST_PREV);
  EXPECT_EQ(state(m)->focus, 7);
  EXPECT_EQ(paint(m), (std::vector<std::uint8_t>{8, 1, 2}));
}

TEST_F(ListTest, TwoColumnsCountRowsByPairsAndPaintEachRowsCells) {
  Object* l = list(7, {2, 2, 0, 0, 0, kRowOffsets, kColumnOffsets});
  EXPECT_EQ(paint(l), (std::vector<std::uint8_t>{1, 2, 3, 4}));
  for (int i = 0; i < 5; ++i) Object_Send0(l, LIST_NEXT);
  EXPECT_EQ(state(l)->focus, 2);  // 7 items are 3 rows
  EXPECT_EQ(paint(l), (std::vector<std::uint8_t>{3, 4, 5, 6}));
  // Fewer items than shown rows: no scrolling, the focus row is the focus.
  Object* s = list(2, {3, 1, 1, 0, 0, kRowOffsets, nullptr});
  EXPECT_EQ(state(s)->focus_row, 1);
  EXPECT_EQ(paint(s), (std::vector<std::uint8_t>{1, 2}));
}

TEST_F(ListTest, ACompositeKeepsTwoChildrenInlineAndGrowsByFiveStackingThemDown) {
  const ScreenRecord r = composite_record(30, &CompositeWidget_Class.base, 0, 2, items_, nullptr);
  Object* c = Object_New(&CompositeWidget_Class.base, nullptr, obj_word(&r), 0);
  made_.push_back(c);
  auto* cw = obj_cast<CompositeWidget>(c);
  EXPECT_EQ(cw->children, cw->inline_children);
  Object_Send2(c, COMPOSITE_INSERT, obj_word(&items_[2]), 99);  // past the count: appended
  EXPECT_NE(cw->children, cw->inline_children);
  EXPECT_EQ(cw->capacity, 7);
  Object_Send2(c, COMPOSITE_INSERT, obj_word(&items_[3]), 0);
  EXPECT_EQ(Object_Send0(c, COMPOSITE_COUNT), 4u);
  Object_Send1(c, COMPOSITE_REMOVE, 9);  // nothing there
  EXPECT_EQ(Object_Send0(c, COMPOSITE_COUNT), 4u);
  g_painted.clear();
  ByteRect area{0, 0, 96, 20};
  const auto* used = word_ptr<const ByteRect>(Object_Send(c, WIDGET_PAINT_MSG, obj_word(&area), 0, 0));
  // 8 rows each: two fit whole, the third takes what is left and stops the stack.
  EXPECT_EQ(g_painted, (std::vector<std::uint8_t>{4, 1, 2}));
  EXPECT_EQ(used->h, 20);
}

// Marks and labels of the test: the mark (id 1) answers a box of its size at its rectangle's
// corner, the label (id 2) a line of its height; both remember where they were last painted.
struct Size {
  std::uint8_t w, h;
};
Size g_sizes[3];
ByteRect g_at[3];
ObjWord box_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  static ByteRect r;
  const std::uint8_t id = as_widget(self)->id;
  r = *word_ptr<const ByteRect>(a);
  g_at[id] = r;
  r.w = std::min(r.w, g_sizes[id].w);
  r.h = std::min(r.h, g_sizes[id].h);
  return obj_word(&r);
}
constexpr MessageMapEntry kBoxMap[] = {{OBJ_INIT, item_init}, {WIDGET_DRAW, box_draw}, {0, nullptr}};
const WidgetClass Box = {{&Box.base, &CoreWidget_Class.base, kBoxMap, 2, sizeof(CoreWidget), "Box"}, nullptr};

TEST_F(ListTest, AMultiSelectionRowCentresTheShorterOfMarkAndLabelOnTheTaller) {
  const ScreenRecord parts[] = {{1, &Box.base, 0, nullptr, nullptr, 0}, {2, &Box.base, 0, nullptr, nullptr, 0}};
  struct Case {
    const char* what;
    std::uint8_t count;
    Size mark, label;
    std::uint8_t mark_y, label_y, row;
  } cases[] = {
      {"mark taller: the label moves down", 2, {8, 10}, {60, 4}, 10, 13, 10},
      {"label taller: the mark moves down", 2, {6, 4}, {60, 10}, 13, 11, 12},
      {"no label: nothing", 1, {8, 10}, {60, 4}, 0xEE, 0xEE, 0},
  };
  for (const Case& c : cases) {
    g_sizes[1] = c.mark;
    g_sizes[2] = c.label;
    g_at[1] = g_at[2] = {0xEE, 0xEE, 0xEE, 0xEE};
    const ScreenRecord r = composite_record(31, &CompositeWidget_Class.base, 0, c.count, parts, &CompMultiSelection_Class);
    Object* row = Object_New(&CompositeWidget_Class.base, nullptr, obj_word(&r), 0);
    made_.push_back(row);
    ByteRect area{4, 10, 80, 20};
    const auto* used = word_ptr<const ByteRect>(Object_Send(row, WIDGET_PAINT_MSG, obj_word(&area), 0, 0));
    EXPECT_EQ(g_at[1].y, c.mark_y) << c.what;
    EXPECT_EQ(g_at[2].y, c.label_y) << c.what;
    if (c.count == 2) {
      EXPECT_EQ(g_at[2].x, 4 + c.mark.w + 2) << c.what;
    }
    EXPECT_EQ(used->h, c.row) << c.what;
  }
}

// Selected (fill 0x100): the label's frame is set, one row above and below its line, beside
// the mark; the rest of the row is clear.
TEST_F(ListTest, ASelectedMultiSelectionRowMarksTheLabelsFrame) {
  const ScreenRecord parts[] = {{1, &Box.base, 0, nullptr, nullptr, 0}, {2, &Box.base, 0, nullptr, nullptr, 0}};
  g_sizes[1] = {8, 10};
  g_sizes[2] = {60, 4};
  const PropWord selected[] = {3, prop_wide(PROP_FILL), 0x100};
  const ScreenRecord r = composite_record(32, &CompositeWidget_Class.base, 0, 2, parts, &CompMultiSelection_Class);
  Object* row = Object_New(&CompositeWidget_Class.base, nullptr, obj_word(&r), 0);
  made_.push_back(row);
  Object_Send1(row, WIDGET_SET_PROPERTIES, obj_word(selected));
  ByteRect area{4, 10, 80, 20};
  scr_guard_rect_fill(0, 0, 96, 65, GFX_OP_SET);
  Object_Send(row, WIDGET_PAINT_MSG, obj_word(&area), 0, 1);  // the rule's own drawing only
  const gfx_test::Image s = objui_test::screen();
  struct Px {
    int x, y, on;
  } px[] = {{13, 12, 1}, {13, 17, 1}, {60, 15, 1}, {13, 11, 0}, {13, 18, 0}, {12, 15, 0}, {13, 21, 0}, {8, 15, 0}};
  for (const Px& p : px) EXPECT_EQ(s.get(p.x, p.y), p.on) << p.x << "," << p.y;
}

// Items inserted or removed before the focus keep the same item focused; removing all empties
// the view; type 13 gives every item the same properties.
TEST_F(ListTest, InsertingAndRemovingBeforeTheFocusKeepsItsItemFocused) {
  Object* l = list(6, {3, 1, 4, 1, 0, kRowOffsets, nullptr});
  ASSERT_EQ(state(l)->focus, 4);
  ASSERT_EQ(state(l)->top_row, 3);
  Object* focused = obj_cast<CompositeWidget>(l)->children[4];
  Object_Send(l, WIDGET_EVENT, 0, obj_word(&items_[6]), 1);  // before the focus
  EXPECT_EQ(Object_Send0(l, COMPOSITE_COUNT), 7u);
  EXPECT_EQ(state(l)->focus, 5);
  EXPECT_EQ(state(l)->top_row, 4);
  EXPECT_EQ(obj_cast<CompositeWidget>(l)->children[5], focused);
  Object_Send(l, WIDGET_EVENT, 0, obj_word(&items_[7]), 6);  // after it
  EXPECT_EQ(state(l)->focus, 5);
  Object_Send(l, WIDGET_EVENT, 1, 0, 0);
  EXPECT_EQ(state(l)->focus, 4);
  EXPECT_EQ(obj_cast<CompositeWidget>(l)->children[4], focused);
  Object_Send(l, WIDGET_EVENT, 1, 40, 0);  // no such item
  EXPECT_EQ(Object_Send0(l, COMPOSITE_COUNT), 7u);

  static const PropWord kHidden[] = {2, prop_packed(PROP_VISIBLE, 0)};
  Object_Send(l, WIDGET_EVENT, 13, obj_word(kHidden), 0);
  for (std::uint8_t i = 0; i < 7; ++i) EXPECT_EQ(widget_property(obj_cast<CompositeWidget>(l)->children[i], PROP_VISIBLE), 0u);

  Object_Send(l, WIDGET_EVENT, 2, 0, 0);
  EXPECT_EQ(Object_Send0(l, COMPOSITE_COUNT), 0u);
  EXPECT_EQ(state(l)->focus, 0);
  EXPECT_EQ(state(l)->focus_row, 0);
  EXPECT_EQ(state(l)->top_row, 0);
}


// Items of the dynamic tests: as tall as g_heights says (by id), each final paint recorded
// with where it went; measuring paints (flag set) draw and record nothing.
std::vector<int> g_heights;
struct Placed {
  std::uint8_t id, y, h;
  bool operator==(const Placed&) const = default;
};
std::vector<Placed> g_placed;
ObjWord tall_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect r;
  r = *word_ptr<const ByteRect>(a);
  r.h = static_cast<std::uint8_t>(std::min<int>(r.h, g_heights[as_widget(self)->id - 1]));
  if (c == 0) g_placed.push_back({as_widget(self)->id, r.y, r.h});
  return obj_word(&r);
}
constexpr MessageMapEntry kTallMap[] = {{OBJ_INIT, item_init}, {WIDGET_DRAW, tall_draw}, {0, nullptr}};
const WidgetClass Tall = {{&Tall.base, &CoreWidget_Class.base, kTallMap, 2, sizeof(CoreWidget), "Tall"}, nullptr};

// Six items 10, 20, 10, 15, 10 and 10 rows high in 45 rows, four rows shown, wrapping. Each
// step is a move and a paint; the rows that fit whole are drawn from the top, and the view
// follows the focus: down a row that was not whole, the focus row goes to the bottom (fitted
// upwards), across the end the view runs round it, and up past the top the focus becomes the
// top. Worked out by hand from the heights.
TEST_F(ListTest, ADynamicListFitsWholeRowsOfTheirOwnHeightAndFollowsTheFocus) {
  g_heights = {10, 20, 10, 15, 10, 10};
  ScreenRecord tall[6];
  for (std::uint16_t i = 0; i < 6; ++i) tall[i] = {static_cast<std::uint16_t>(i + 1), &Tall.base, 0, nullptr, nullptr, 0};
  params_.push_back({4, 1, 0, 0, 1, nullptr, nullptr});
  const ScreenRecord r = composite_record(20, &ListWidget_Class.base, 24, 6, tall, &params_.back());
  PanelContext x{nullptr, &recorder_, {}};
  Object* l = Object_New(&ListWidget_Class.base, nullptr, obj_word(&r), obj_word(&x));
  as_widget(l)->container = &recorder_;
  made_.push_back(l);
  Object_Send(l, WIDGET_EVENT, 10, 1, 0);
  EXPECT_EQ(widget_property(l, PROP_LIST_DYNAMIC), 1u);
  struct Step {
    std::uint32_t move;  // 0: none
    std::uint8_t focus, top;
    std::vector<Placed> placed;
    std::uint8_t free;
  } steps[] = {
      {0, 0, 0, {{1, 0, 10}, {2, 10, 20}, {3, 30, 10}}, 5},
      {LIST_NEXT, 1, 0, {{1, 0, 10}, {2, 10, 20}, {3, 30, 10}}, 5},
      {LIST_NEXT, 2, 0, {{1, 0, 10}, {2, 10, 20}, {3, 30, 10}}, 5},
      {LIST_NEXT, 3, 1, {{2, 0, 20}, {3, 20, 10}, {4, 30, 15}}, 0},
      {LIST_NEXT, 4, 2, {{3, 0, 10}, {4, 10, 15}, {5, 25, 10}}, 10},
      {LIST_NEXT, 5, 2, {{3, 0, 10}, {4, 10, 15}, {5, 25, 10}, {6, 35, 10}}, 0},
      {LIST_NEXT, 0, 3, {{4, 0, 15}, {5, 15, 10}, {6, 25, 10}, {1, 35, 10}}, 0},
      {LIST_PREV, 5, 3, {{4, 0, 15}, {5, 15, 10}, {6, 25, 10}, {1, 35, 10}}, 0},
      {LIST_PREV, 4, 3, {{4, 0, 15}, {5, 15, 10}, {6, 25, 10}, {1, 35, 10}}, 0},
      {LIST_PREV, 3, 3, {{4, 0, 15}, {5, 15, 10}, {6, 25, 10}, {1, 35, 10}}, 0},
      {LIST_PREV, 2, 2, {{3, 0, 10}, {4, 10, 15}, {5, 25, 10}, {6, 35, 10}}, 0},
  };
  int n = 0;
  for (const Step& st : steps) {
    if (st.move) Object_Send0(l, st.move);
    g_placed.clear();
    g_reports.clear();
    ByteRect area{0, 0, 96, 45};
    Object_Send(l, WIDGET_PAINT_MSG, obj_word(&area), 0, 0);
    EXPECT_EQ(state(l)->focus, st.focus) << "step " << n;
    EXPECT_EQ(state(l)->top_row, st.top) << "step " << n;
    EXPECT_EQ(state(l)->focus_row, (st.focus - st.top + 6) % 6) << "step " << n;
    EXPECT_EQ(state(l)->free_height, st.free) << "step " << n;
    EXPECT_EQ(g_placed, st.placed) << "step " << n;
    if (st.move) {
      EXPECT_EQ(g_reports, (std::vector<Seen>{{LIST_CELLS_DRAWN, st.placed.size(), 0}})) << "step " << n;
    }
    ++n;
  }
  // A jump (type 7) restarts the view from the focus; removing every item leaves nothing to draw.
  Object_Send(l, WIDGET_EVENT, 7, 1, 0);
  g_placed.clear();
  ByteRect area{0, 0, 96, 45};
  Object_Send(l, WIDGET_PAINT_MSG, obj_word(&area), 0, 0);
  EXPECT_EQ(state(l)->top_row, 1);
  EXPECT_EQ(g_placed, (std::vector<Placed>{{2, 0, 20}, {3, 20, 10}, {4, 30, 15}}));
  Object_Send(l, WIDGET_EVENT, 2, 0, 0);
  g_placed.clear();
  Object_Send(l, WIDGET_PAINT_MSG, obj_word(&area), 0, 0);
  EXPECT_TRUE(g_placed.empty());
}

}  // namespace
