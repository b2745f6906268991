#include "objui/layouts/layouts.h"

#include <gtest/gtest.h>

#include <vector>

#include "objui/panels/objui_test_support.h"
#include "objui/panels/panel.h"

namespace {

using objui_test::screen;

// A widget of the test that fills its client rectangle and records where it was painted.
struct Painted {
  std::uint8_t id;
  ByteRect rect;
};
std::vector<Painted> g_painted;
ObjWord fill_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(object_class(self), self, id, r->kind, r->id, obj_word(r->properties));
}
ObjWord fill_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  static ByteRect r;
  r = *word_ptr<const ByteRect>(a);
  g_painted.push_back({as_widget(self)->id, r});
  scr_guard_rect_fill(r.x, r.y, r.w, r.h, GFX_OP_SET);
  return obj_word(&r);
}
constexpr MessageMapEntry kFillMap[] = {{OBJ_INIT, fill_init}, {WIDGET_DRAW, fill_draw}, {0, nullptr}};
const WidgetClass Fill = {{&Fill.base, &CoreWidget_Class.base, kFillMap, 2, sizeof(CoreWidget), "Fill"}, nullptr};

const LayoutDescriptor kSet7 = {nullptr, 7};
const LayoutDescriptor kSet99 = {nullptr, 99};
const ScreenRecord kSoftKeysAndList[] = {
    {1, &Fill.base, ZONE_SOFTKEY_LEFT, nullptr, nullptr, 0},
    {2, &Fill.base, 24, nullptr, nullptr, 0},
    {3, &Fill.base, ZONE_ALWAYS_PAINTED, nullptr, nullptr, 0},
    {4, &Fill.base, ZONE_TITLE | SCREEN_RECORD_LAST, nullptr, nullptr, 0},
};
const ScreenRecord kSoftKeyOnly[] = {{7, &Fill.base, ZONE_SOFTKEY_LEFT | SCREEN_RECORD_LAST, nullptr, nullptr, 0}};
const PanelDescription kWindow = {kSoftKeysAndList, nullptr, &kSet7};
const PanelDescription kBehind = {kSoftKeyOnly, nullptr, &kSet7};
const PanelDescription kMissing = {kSoftKeyOnly, nullptr, &kSet99};

class LayoutTest : public objui_test::ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    g_painted.clear();
  }
  Object* open(const PanelDescription* d, std::uint8_t position = 1) {
    Object* l = layer(1);
    const auto id = static_cast<std::uint8_t>(Object_Send0(l, PANEL_FREE_ID));
    Object_Send(l, PANEL_OPEN_WINDOW, 0, obj_word(d), position);
    return panel_child(l, id);
  }
  std::vector<std::uint8_t> painted_ids() {
    std::vector<std::uint8_t> ids;
    for (const Painted& p : g_painted) ids.push_back(p.id);
    return ids;
  }
  ByteRect where(std::uint8_t id) {
    for (const Painted& p : g_painted)
      if (p.id == id) return p.rect;
    return {0xEE, 0xEE, 0xEE, 0xEE};
  }
};

TEST_F(LayoutTest, TheFrontWindowClaimsItsZonesAndLowerWindowsOnlyFillTheRest) {
  open(&kBehind, 0);
  open(&kWindow, 1);
  redraw();
  // Kind 13 of the window behind (id 7) loses to the front one (id 1); 23 has no zone in set 7.
  EXPECT_EQ(painted_ids(), (std::vector<std::uint8_t>{1, 2, 4}));
  const ByteRect left = where(1);
  EXPECT_EQ(left.x, 0);
  EXPECT_EQ(left.y, 56);
  EXPECT_EQ(left.w, 48);
  EXPECT_EQ(left.h, 9);
  EXPECT_EQ(where(2).y, 9);
  EXPECT_EQ(where(2).h, 45);
}

TEST_F(LayoutTest, APartialPassRepaintsOnlyTheChangedZoneAfterClearingIt) {
  Object* w = open(&kWindow);
  redraw();
  g_painted.clear();
  // Something else on the screen inside the list zone and the title zone.
  scr_rect_fill(0, 9, 96, 45, GFX_OP_CLEAR);
  scr_pixel_set(50, 3, GFX_OP_CLEAR);
  Object_Send1(panel_child(w, 2), WIDGET_INVALIDATE, 1);
  redraw();
  EXPECT_EQ(painted_ids(), (std::vector<std::uint8_t>{2}));
  EXPECT_TRUE(screen().get(50, 30));   // repainted
  EXPECT_FALSE(screen().get(50, 3));   // the title was not touched
  // A full pass (window order changed) paints every claimed zone again.
  g_painted.clear();
  g_message_parser->repaint |= REPAINT_ORDER_CHANGED;
  redraw();
  EXPECT_EQ(painted_ids(), (std::vector<std::uint8_t>{1, 2, 4}));
}

TEST_F(LayoutTest, LanguagesPickTheirListAndAMissingSetPaintsNothing) {
  struct Case {
    std::uint16_t language;
    ByteRect left, title;
  } cases[] = {
      {1, {0, 56, 48, 9}, {0, 0, 87, 8}},
      {48, {0, 56, 48, 9}, {0, 0, 87, 8}},  // no row: the default list
      {33, {0, 53, 48, 12}, {0, 0, 92, 15}},
      {41, {0, 53, 48, 12}, {0, 0, 92, 15}},
  };
  for (const Case& c : cases) {
    ui_word(UI_WORD_LANGUAGE) = c.language;
    Object* w = open(&kWindow);
    g_painted.clear();
    g_message_parser->repaint |= REPAINT_ORDER_CHANGED;
    redraw();
    const ByteRect left = where(1), title = where(4);
    EXPECT_EQ(left.y, c.left.y) << c.language;
    EXPECT_EQ(left.h, c.left.h) << c.language;
    EXPECT_EQ(title.w, c.title.w) << c.language;
    EXPECT_EQ(title.h, c.title.h) << c.language;
    Object_Send0(w, PANEL_CLOSE_WINDOW);
  }
  ui_word(UI_WORD_LANGUAGE) = 1;
  open(&kMissing);
  g_painted.clear();
  g_message_parser->repaint |= REPAINT_ORDER_CHANGED;
  redraw();
  EXPECT_TRUE(g_painted.empty());
}

TEST_F(LayoutTest, DownAndGridLayoutsStackAndFillCells) {
  const LayoutDescriptor down = {&DownLayout_Class, 0};
  const LayoutDescriptor grid = {&ListLayout_Class, 104};  // 9 rows, 4 columns
  Object* panel = open(&kBehind);
  Object_Send(panel, PANEL_SET_LAYOUT, obj_word(&DownLayout_Class), obj_word(&down), 0);
  const ScreenRecord more = {8, &Fill.base, 0, nullptr, nullptr, 0};
  Object_Send(panel, PANEL_ADD_WIDGET, 0, obj_word(&more), 0);
  PanelChildren set{as_panel(panel)->children, as_panel(panel)->count};
  ByteRect r{0, 0, 40, 30};
  g_painted.clear();
  Object_Send(as_panel(panel)->layout, LAYOUT_DO, obj_word(&r), 0, obj_word(&set));
  // The first fills the whole free area, so the loop stops.
  EXPECT_EQ(painted_ids(), (std::vector<std::uint8_t>{7}));
  Object_Send(panel, PANEL_SET_LAYOUT, obj_word(&ListLayout_Class), obj_word(&grid), 0);
  EXPECT_EQ(Object_Send0(as_panel(panel)->layout, LAYOUT_CELLS), 36u);
  g_painted.clear();
  ByteRect g{0, 0, 96, 36};
  Object_Send(as_panel(panel)->layout, LAYOUT_DO, obj_word(&g), 0, obj_word(&set));
  ASSERT_EQ(g_painted.size(), 2u);
  EXPECT_EQ(where(8).x, 24);
  EXPECT_EQ(where(8).w, 24);
  EXPECT_EQ(where(8).h, 4);
}

}  // namespace
