#include "objui/layouts/layouts.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "mmi/framework/gfx/disp_drv.h"
#include "objui/layouts/layout_selector.h"
#include "objui/panels/objui_test_support.h"
#include "objui/panels/panel.h"
#include "objui/widgets/bitmap_widget.h"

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
    std::uint8_t mode;  // the graphics layer's layout modes A and B, both handed on from the row
  } cases[] = {
      {1, {0, 56, 48, 9}, {0, 0, 87, 8}, 1},
      {25, {0, 56, 48, 9}, {0, 0, 87, 8}, 0},
      {48, {0, 56, 48, 9}, {0, 0, 87, 8}, 1},  // no row: the default list
      {33, {0, 53, 48, 12}, {0, 0, 92, 15}, 2},
      {16, {0, 56, 48, 9}, {0, 0, 87, 8}, 0},
      {41, {0, 53, 48, 12}, {0, 0, 92, 15}, 2},
  };
  for (const Case& c : cases) {
    ui_word(UI_WORD_LANGUAGE) = c.language;
    scr_guard_layout_mode_a_set(7 - c.mode);  // out of range: ignored
    EXPECT_NE(scr_guard_layout_mode_a(), 7 - c.mode);
    Object* w = open(&kWindow);
    g_painted.clear();
    g_message_parser->repaint |= REPAINT_ORDER_CHANGED;
    redraw();
    const ByteRect left = where(1), title = where(4);
    EXPECT_EQ(left.y, c.left.y) << c.language;
    EXPECT_EQ(left.h, c.left.h) << c.language;
    EXPECT_EQ(title.w, c.title.w) << c.language;
    EXPECT_EQ(title.h, c.title.h) << c.language;
    EXPECT_EQ(scr_guard_layout_mode_a(), c.mode) << c.language;
    EXPECT_EQ(scr_guard_layout_mode_b(), c.mode) << c.language;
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

// Zones of set 4 relative to the panel: kinds 17 (0,0)-(86,7), 18 (7,9)-(88,24) and 19
// (7,25)-(88,53); a zone running past the panel's right edge is skipped; the answer is as tall
// as the tallest zone painted; a change of UI language reloads the table.
TEST_F(LayoutTest, TheRelativeZoneLayoutPlacesZonesFromThePanelsCornerAndSkipsThoseThatDoNotFit) {
  const ScreenRecord records[] = {{1, &Fill.base, ZONE_TITLE, nullptr, nullptr, 0},
                                  {2, &Fill.base, 18, nullptr, nullptr, 0},
                                  {3, &Fill.base, 19, nullptr, nullptr, 0},
                                  {4, &Fill.base, 99, nullptr, nullptr, 0}};
  Object* kids[4];
  for (int i = 0; i < 4; ++i) kids[i] = Object_New(records[i].cls, nullptr, obj_word(&records[i]), 0);
  PanelChildren set{kids, 4};
  Object* layout = Object_New(&RelZoneLayout_Class, nullptr, 0, 4);
  EXPECT_EQ(Object_Send0(layout, LAYOUT_GET_ZONE_SET), 4u);
  struct Case {
    std::uint16_t language;
    ByteRect panel;
    std::vector<std::uint8_t> painted;
    ByteRect title, second;
    std::uint8_t height;
  } cases[] = {
      {1, {0, 5, 96, 60}, {1, 2, 3}, {0, 5, 87, 8}, {7, 14, 82, 16}, 29},
      {1, {0, 0, 88, 65}, {1}, {0, 0, 87, 8}, {0xEE, 0xEE, 0xEE, 0xEE}, 8},
      {33, {0, 5, 96, 60}, {1, 2, 3}, {0, 5, 96, 15}, {7, 20, 82, 16}, 22},
  };
  for (const Case& c : cases) {
    ui_word(UI_WORD_LANGUAGE) = c.language;
    g_painted.clear();
    const auto* got = word_ptr<const ByteRect>(Object_Send(layout, LAYOUT_DO, obj_word(&c.panel), 0, obj_word(&set)));
    EXPECT_EQ(painted_ids(), c.painted) << c.language;
    const ByteRect t = where(1), s2 = where(2);
    EXPECT_TRUE(t.x == c.title.x && t.y == c.title.y && t.w == c.title.w && t.h == c.title.h)
        << c.language << ": " << int(t.x) << "," << int(t.y) << "," << int(t.w) << "," << int(t.h);
    EXPECT_TRUE(s2.x == c.second.x && s2.y == c.second.y && s2.w == c.second.w && s2.h == c.second.h)
        << c.language << ": " << int(s2.x) << "," << int(s2.y) << "," << int(s2.w) << "," << int(s2.h);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->h, c.height) << c.language;
  }
  ui_word(UI_WORD_LANGUAGE) = 1;
  Object_Delete(layout);
  for (Object* k : kids) Object_Delete(k);
}

// Key 1 on a panel of set 26 selects set 27 (zone 45 two lines high), the panel hears event
// 153 with the layout class and descriptor; an unknown key changes nothing; a set without a
// table uses the first (31/31). INFO reports the table's last entry and a zone of its set.
TEST_F(LayoutTest, TheLayoutSelectorSwitchesAPanelBetweenTheVariantsOfItsZoneSet) {
  static const LayoutDescriptor set26 = {nullptr, 26}, set99 = {nullptr, 99};
  static constexpr std::uint16_t kHeard = 0x3020;  // a registry property no drawing reads
  static constexpr PanelAction kTell[] = {{1, WIDGET_SET_PROPERTY, ACT_EVENT_A2 | ACT_LAST, kHeard, 0, 0}};
  static constexpr PanelKeyEntry kKeys[] = {{LAYOUTSEL_APPLIED, PANEL_SUB_HANDSET | KEY_ENTRY_LAST, kTell}};
  static const ScreenRecord kUpper[] = {{1, &Fill.base, 45 | SCREEN_RECORD_LAST, nullptr, nullptr, 0}};
  static const PanelDescription kScreen = {kUpper, kKeys, &set26};
  Object* w = open(&kScreen);
  ASSERT_NE(w, nullptr);
  Object* upper = panel_child(w, 1);
  Object* sel = Object_New(&LayoutSelector_Class, nullptr, 0, obj_word(upper));
  auto zone_set = [&] { return Object_Send0(as_panel(w)->layout, LAYOUT_GET_ZONE_SET); };

  EXPECT_EQ(Object_Send(sel, LAYOUTSEL_SELECT, obj_word(&set26), 2, 0), 0u);
  EXPECT_EQ(zone_set(), 26u);
  EXPECT_EQ(Object_Send(sel, LAYOUTSEL_SELECT, obj_word(&set26), 1, 0), 1u);
  EXPECT_EQ(zone_set(), 27u);
  const auto* heard = word_ptr<const LayoutDescriptor>(widget_property(upper, kHeard));  // the event's a2
  ASSERT_NE(heard, nullptr);
  EXPECT_EQ(heard->parameter, 27u);
  g_painted.clear();
  redraw();
  const ByteRect r = where(1);
  EXPECT_TRUE(r.x == 0 && r.y == 10 && r.w == 96 && r.h == 20) << int(r.y) << " " << int(r.h);
  EXPECT_EQ(Object_Send(sel, LAYOUTSEL_SELECT, obj_word(&set99), 1, 0), 1u);
  EXPECT_EQ(zone_set(), 31u);

  LayoutSelInfo info{ZONE_SOFTKEY_LEFT, nullptr, nullptr, 0};
  EXPECT_EQ(Object_Send(sel, LAYOUTSEL_INFO, obj_word(&set26), obj_word(&info), 0), 1u);
  EXPECT_EQ(info.count, 2);
  ASSERT_NE(info.last, nullptr);
  EXPECT_EQ(info.last->layout->parameter, 27u);
  ASSERT_NE(info.zone, nullptr);
  EXPECT_EQ(info.zone->y0, 56);
  // Every variant table's last set has a table in each list: the soft keys where that list
  // puts them, and the icon zone 21 of set 30 mirrored in language 25.
  struct SetCase {
    std::uint16_t language;
    std::uint8_t key;
    std::uint8_t x0, y0, y1;
  } zone_cases[] = {{1, ZONE_SOFTKEY_LEFT, 0, 56, 64}, {25, ZONE_SOFTKEY_LEFT, 0, 56, 64},
                    {33, ZONE_SOFTKEY_LEFT, 0, 53, 64}, {1, 21, 0, 10, 29}, {25, 21, 82, 10, 29},
                    {33, 21, 0, 15, 39}};
  static const LayoutDescriptor kFirsts[] = {{nullptr, 31}, {nullptr, 28}, {nullptr, 29}, {nullptr, 26},
                                             {nullptr, 24}, {nullptr, 108}, {nullptr, 91}, {nullptr, 32}};
  for (const SetCase& zc : zone_cases) {
    ui_word(UI_WORD_LANGUAGE) = zc.language;
    for (const LayoutDescriptor& first : kFirsts) {
      if (zc.key == 21 && first.parameter != 29) continue;
      info = {zc.key, nullptr, nullptr, 0};
      Object_Send(sel, LAYOUTSEL_INFO, obj_word(&first), obj_word(&info), 0);
      ASSERT_NE(info.last, nullptr);
      if (first.parameter == 29) {
        EXPECT_EQ(info.last->layout->parameter, 30u);
      }
      ASSERT_NE(info.zone, nullptr) << "set " << info.last->layout->parameter << " in language " << zc.language;
      EXPECT_EQ(info.zone->x0, zc.x0) << "set " << info.last->layout->parameter << " in language " << zc.language;
      EXPECT_EQ(info.zone->y0, zc.y0) << "set " << info.last->layout->parameter << " in language " << zc.language;
      EXPECT_EQ(info.zone->y1, zc.y1) << "set " << info.last->layout->parameter << " in language " << zc.language;
    }
  }
  ui_word(UI_WORD_LANGUAGE) = 1;

  // A variant's property list reaches the widget.
  static const PropWord kProps[] = {2, prop_packed(PROP_INSET_TOP, 3)};
  static const LayoutVariant kOwn = {0, &set26, kProps};
  Object_Send1(sel, LAYOUTSEL_APPLY, obj_word(&kOwn));
  EXPECT_EQ(zone_set(), 26u);
  EXPECT_EQ(widget_property(upper, PROP_INSET_TOP), 3u);
  Object_Delete(sel);
}

// A text line of the test: 7 rows high at the top of its rectangle.
ObjWord line_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  static ByteRect r;
  r = *word_ptr<const ByteRect>(a);
  r.h = std::min<std::uint8_t>(r.h, 7);
  g_painted.push_back({as_widget(self)->id, r});
  return obj_word(&r);
}
constexpr MessageMapEntry kLineMap[] = {{OBJ_INIT, fill_init}, {WIDGET_DRAW, line_draw}, {0, nullptr}};
const WidgetClass Line = {{&Line.base, &CoreWidget_Class.base, kLineMap, 2, sizeof(CoreWidget), "Line"}, nullptr};

// An 8 by 12 bitmap on its side and a 7-row line beside it, one pixel apart: the line is
// centred on the bitmap, the row is as tall as the bitmap. In language 25 the layout swaps the
// side for the paint and the bitmap swaps it back, so the bitmap keeps its side; the side
// property is restored.
TEST_F(LayoutTest, AnOptionRowSetsTheBitmapOnItsSideAndCentresTheLabelOnIt) {
  static const std::uint8_t kInk[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                        0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};
  static const GfxImage kImage = {kInk, nullptr, 8, 12};
  const PropWord props[] = {4, prop_wide(PROP_IMAGE_DESCRIPTOR), obj_word(&kImage), prop_packed(PROP_PLACE_X, 1)};
  const ScreenRecord records[] = {{1, &BitmapWidget_Class.base, 0, props, nullptr, 0}, {2, &Line.base, 0, nullptr, nullptr, 0}};
  Object* kids[2];
  for (int i = 0; i < 2; ++i) kids[i] = Object_New(records[i].cls, nullptr, obj_word(&records[i]), 0);
  PanelChildren set{kids, 2};
  Object* layout = Object_New(&OptGroupLayout_Class, nullptr, 0, 0);
  struct Case {
    std::uint16_t language, side;
    int ink_x, label_x;
  } cases[] = {{1, 1, 0, 9}, {1, 2, 88, 0}, {25, 1, 0, 9}, {25, 2, 88, 0}};
  for (const Case& c : cases) {
    ui_word(UI_WORD_LANGUAGE) = c.language;
    Object_Send2(kids[0], WIDGET_SET_PROPERTY, PROP_PLACE_X, c.side);
    scr_guard_rect_fill(0, 0, 96, 65, GFX_OP_CLEAR);
    g_painted.clear();
    const ByteRect R{0, 10, 96, 30};
    const auto* got = word_ptr<const ByteRect>(Object_Send(layout, LAYOUT_DO, obj_word(&R), 0, obj_word(&set)));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->h, 12) << c.language;
    const ByteRect label = g_painted.back().rect;
    EXPECT_EQ(label.x, c.label_x) << c.language << " side " << c.side;
    EXPECT_EQ(label.y, 12) << c.language;
    EXPECT_EQ(label.w, 87) << c.language;
    const gfx_test::Image s = screen();
    EXPECT_EQ(s.get(c.ink_x, 10), 1) << c.language << ": the bitmap at the top of the row";
    EXPECT_EQ(s.get(c.ink_x, 21), 1) << c.language;
    EXPECT_EQ(s.get(c.ink_x, 25), 0) << c.language << ": where it was first drawn, centred in the panel";
    EXPECT_EQ(widget_property(kids[0], PROP_PLACE_X), c.side) << c.language;
  }
  ui_word(UI_WORD_LANGUAGE) = 1;
  Object_Delete(layout);
  for (Object* k : kids) Object_Delete(k);
}


// An item of the dynamic list layout: as high as 0xC002 and as wide as 0xC003 (0: all it is
// given); the paints that draw (flag 0) are recorded.
ObjWord sized_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect r;
  r = *word_ptr<const ByteRect>(a);
  const auto w = static_cast<int>(widget_property(self, 0xC003));
  r.h = static_cast<std::uint8_t>(std::min<int>(r.h, static_cast<int>(widget_property(self, 0xC002))));
  if (w > 0) r.w = static_cast<std::uint8_t>(std::min<int>(r.w, w));
  if (c == 0) g_painted.push_back({as_widget(self)->id, r});
  return obj_word(&r);
}
constexpr MessageMapEntry kSizedMap[] = {{OBJ_INIT, fill_init}, {WIDGET_DRAW, sized_draw}, {0, nullptr}};
const WidgetClass Sized = {{&Sized.base, &CoreWidget_Class.base, kSizedMap, 2, sizeof(CoreWidget), "Sized"}, nullptr};

// Rows 10, 20, 10 and 15 high in 45 rows (grid 106: one column), or two to a row (grid 103,
// nine columns, the second item of a row in what the first left): the first item moves down
// until the focus row is whole, round the end of the window; the count is capped by the
// list's last index; a focus row taller than the area is shown first, cut.
TEST_F(LayoutTest, ADynamicListLayoutFitsWholeRowsAroundTheFocus) {
  struct Case {
    const char* what;
    std::uint8_t grid;
    std::vector<std::array<int, 2>> items;  // height, width
    std::int32_t last;
    std::uint8_t first, focus;
    std::uint8_t out_first, out_count;
    std::vector<std::array<int, 3>> painted;  // id, x, y
  } cases[] = {
      {"the focus is already whole", 106, {{10, 0}, {20, 0}, {10, 0}, {15, 0}}, 9, 0, 2, 0, 3, {{1, 0, 0}, {2, 0, 10}, {3, 0, 30}}},
      {"the first moves down one", 106, {{10, 0}, {20, 0}, {10, 0}, {15, 0}}, 9, 0, 3, 1, 3, {{2, 0, 0}, {3, 0, 20}, {4, 0, 30}}},
      {"round the end of the window", 106, {{10, 0}, {20, 0}, {10, 0}, {15, 0}}, 9, 3, 0, 3, 3, {{4, 0, 0}, {1, 0, 15}, {2, 0, 25}}},
      {"capped at the last index", 106, {{10, 0}, {20, 0}, {10, 0}, {15, 0}}, 1, 0, 1, 0, 2, {{1, 0, 0}, {2, 0, 10}}},
      {"a focus row taller than the area", 106, {{10, 0}, {50, 0}, {10, 0}}, 9, 0, 1, 1, 1, {{2, 0, 0}}},
      {"a row of nine columns holds what fits beside", 103, {{10, 60}, {30, 60}, {5, 20}}, 9, 0, 0, 0, 9,
       {{1, 0, 0}, {2, 60, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<std::array<PropWord, 3>> props;
    std::vector<ScreenRecord> records;
    props.reserve(c.items.size());
    for (std::size_t i = 0; i < c.items.size(); ++i)
      props.push_back({3, prop_packed(0xC002, static_cast<std::uint16_t>(c.items[i][0])),
                       prop_packed(0xC003, static_cast<std::uint16_t>(c.items[i][1]))});
    for (std::size_t i = 0; i < c.items.size(); ++i)
      records.push_back({static_cast<std::uint16_t>(i + 1), &Sized.base, 0, props[i].data(), nullptr, 0});
    std::vector<Object*> kids;
    for (const ScreenRecord& r : records) kids.push_back(Object_New(r.cls, nullptr, obj_word(&r), 0));
    PanelChildren set{kids.data(), static_cast<std::uint8_t>(kids.size())};
    Object* layout = Object_New(&ListLayoutDyn_Class, nullptr, 0, c.grid);
    ListLayoutDynInfo info{c.last, c.first, c.focus, 0, static_cast<std::uint8_t>(kids.size())};
    const ByteRect R{0, 0, 96, 45};
    g_painted.clear();
    const auto* got = word_ptr<const ByteRect>(Object_Send(layout, LAYOUT_DO, obj_word(&R), obj_word(&info), obj_word(&set)));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->h, 45) << c.what;
    EXPECT_EQ(info.first, c.out_first) << c.what;
    EXPECT_EQ(info.count, c.out_count) << c.what;
    std::vector<std::array<int, 3>> painted;
    for (const Painted& p : g_painted) painted.push_back({p.id, p.rect.x, p.rect.y});
    EXPECT_EQ(painted, c.painted) << c.what;
    Object_Delete(layout);
    for (Object* k : kids) Object_Delete(k);
  }
}

}  // namespace
