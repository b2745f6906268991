/*
 * Checks IndLayout by comparing pixels on the test screen. Box is a minimal widget that draws a
 * solid bar on the side its alignment names and answers where it drew, which is what the layout
 * measures. The test builds the children of each case from property lists, sends a single
 * LAYOUT_DO, and compares two pixel rows with strings made by spans(). One layout object serves
 * all the cases, so they also show that nothing carries over from one call to the next.
 */
#include "objui/layouts/ind_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objui/layouts/layouts.h"
#include "objui/panels/objui_test_support.h"
#include "objui/panels/panel.h"

namespace {

using objui_test::screen;

// An indicator of the test: a box 8 rows high of its width (0xC003) on the side its alignment
// names (1 and 4 left, 2 and 5 right, 3 centred in what it is given).
constexpr std::uint16_t kWidth = 0xC003;
// Indexed by widget id. box_draw runs in the measuring round too, so only the value left after
// LAYOUT_DO is the final position.
int g_x[256];  // where each id was last painted
// Object_New hands over the screen record as one argument; this unpacks it into the kind, id and
// properties that the superclass's init takes.
ObjWord box_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  return Object_SendSuper(object_class(self), self, id, r->kind, r->id, obj_word(r->properties));
}
// The width is cut to the rectangle given: a box of 50 offered the last 36 pixels draws 36. That
// is why the overflowing level-0 case ends with the span {60, 36}.
ObjWord box_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  // Static because the layout reads the answer through the returned pointer after this method has
  // ended.
  static ByteRect r;
  const ByteRect R = *word_ptr<const ByteRect>(a);
  const int w = std::min<int>(R.w, static_cast<int>(widget_property(self, kWidth)));
  const ObjWord align = widget_property(self, PROP_ALIGN);
  int x = R.x;
  if (align == 2 || align == 5) x = R.x + R.w - w;
  if (align == 3) x = R.x + (R.w - w) / 2;
  // The height is 8 whatever the rectangle's, so pixel row 8 of the 9 stays free for the separator
  // lines.
  r = {static_cast<std::uint8_t>(x), R.y, static_cast<std::uint8_t>(w), 8};
  if (w > 0) scr_guard_rect_fill(r.x, r.y, r.w, r.h, GFX_OP_SET);
  g_x[as_widget(self)->id] = x;
  return obj_word(&r);
}
constexpr MessageMapEntry kBoxMap[] = {{OBJ_INIT, box_init}, {WIDGET_DRAW, box_draw}, {0, nullptr}};
const WidgetClass Box = {{&Box.base, &CoreWidget_Class.base, kBoxMap, 2, sizeof(CoreWidget), "Box"}, nullptr};

// The last three fields default to 0, so a case without separators or a widthless centre gives
// only five values.
struct Ind {
  std::uint8_t id;
  std::uint16_t align, width, order, drop;
  std::uint16_t separator_row = 0, separator_min = 0, no_width = 0;
};

// Turns one pixel row into 96 characters, so that a failed comparison shows the picture directly.
std::string row(const gfx_test::Image& s, int y) {
  std::string r;
  for (int x = 0; x < 96; ++x) r += s.get(x, y) ? '#' : '.';
  return r;
}
// Each pair is a start and a width: {20, 13} marks pixels 20 to 32. An empty list gives a blank
// row.
std::string spans(std::vector<std::pair<int, int>> on) {
  std::string r(96, '.');
  for (auto [x, w] : on)
    for (int i = x; i < x + w; ++i) r[i] = '#';
  return r;
}

class IndLayoutTest : public objui_test::ObjUiTest {};

// A 96-pixel row 9 high: what ends on the screen (row 4 through the boxes, row 8 for the
// separator lines) after one LAYOUT_DO.
TEST_F(IndLayoutTest, GroupsKeepTheirSidesAndTheHighestDropLevelGoesFirst) {
  // The first case traced: lefts 20 + 10 = 30, right 15, centre 30. The wider side is 30, so the
  // middle is 36 wide from x 30 and the centre box starts at 30 + (36 - 30) / 2 = 33. In the last
  // case the sides are 20 and 30, the middle is the same, and the widthless box of 10 starts at 30
  // + 13 = 43.
  struct Case {
    const char* what;
    std::vector<Ind> kids;
    std::string boxes, separator;
    // Used where the pixels alone cannot tell which child drew a box: two touching boxes look like
    // one.
    std::vector<std::pair<int, int>> at = {};  // id, x of its last paint
  } cases[] = {
      {"everything fits: lefts by order from the left, the centre between the wider side",
       {{1, 4, 20, 1, 0}, {2, 5, 15, 2, 0}, {3, 4, 10, 3, 0}, {4, 3, 30, 4, 0}},
       spans({{0, 20}, {81, 15}, {20, 10}, {33, 30}}), spans({})},
      {"the draw order, not the array order, decides who is nearer the edge",
       {{1, 5, 15, 2, 0}, {2, 4, 10, 3, 0}, {3, 4, 20, 1, 0}, {4, 5, 5, 4, 0}}, spans({{0, 20}, {81, 15}, {20, 10}, {76, 5}}),
       spans({}), {{3, 0}, {1, 81}, {2, 20}, {4, 76}}},
      {"no centre and 100 > 96: the level-2 left child goes, the level-1 right one stays",
       {{1, 4, 40, 1, 0}, {2, 4, 30, 2, 2}, {3, 5, 30, 3, 1}}, spans({{0, 40}, {66, 30}}), spans({})},
      {"the left side passes the centre: level 1 takes the centre child, then all fits",
       {{1, 4, 40, 1, 0}, {2, 3, 30, 2, 1}, {3, 5, 30, 3, 2}}, spans({{0, 40}, {66, 30}}), spans({})},
      {"level 0 is never dropped, even when it overflows",
       {{1, 4, 60, 1, 0}, {2, 5, 50, 2, 0}}, spans({{0, 60}, {60, 36}}), spans({})},
      {"same order and drop level: the higher id stays",
       {{5, 4, 20, 1, 1}, {6, 4, 12, 1, 1}, {7, 5, 10, 2, 1}}, spans({{0, 12}, {86, 10}}), spans({})},
      {"separators at row 8 in both gaps of at least 5",
       {{1, 4, 20, 1, 0, 8, 5}, {2, 3, 30, 2, 0}, {3, 5, 15, 3, 0}}, spans({{0, 20}, {33, 30}, {81, 15}}),
       spans({{20, 13}, {63, 18}})},
      {"a gap below the minimum gets no line",
       {{1, 4, 20, 1, 0}, {2, 3, 30, 2, 0, 8, 15}, {3, 5, 15, 3, 0}}, spans({{0, 20}, {33, 30}, {81, 15}}),
       spans({{63, 18}})},
      {"no centre: one line between the sides",
       {{1, 4, 20, 1, 0, 8, 1}, {3, 5, 15, 3, 0}}, spans({{0, 20}, {81, 15}}), spans({{20, 61}})},
      {"a centre child without width is painted last, in the middle",
       {{1, 3, 10, 1, 0, 0, 0, 1}, {2, 4, 20, 2, 0}, {3, 5, 30, 3, 0}}, spans({{0, 20}, {66, 30}, {43, 10}}), spans({})},
  };
  Object* layout = Object_New(&IndLayout_Class, nullptr, 0, 0);
  ASSERT_NE(layout, nullptr);
  // IndLayout has no handler of its own for this message; the one inherited from CoreLayout
  // answers 0.
  EXPECT_EQ(Object_Send0(layout, LAYOUT_GET_ZONE_SET), 0u);
  for (const Case& c : cases) {
    // The records point into these lists, so props must stay alive and unchanged while the records
    // and the children made from them are in use.
    std::vector<std::vector<PropWord>> props;
    std::vector<ScreenRecord> records;
    props.reserve(c.kids.size());
    for (const Ind& k : c.kids)
      props.push_back({9, prop_packed(PROP_ALIGN, k.align), prop_packed(kWidth, k.width),
                       prop_packed(PROP_IND_ORDER, k.order), prop_packed(PROP_IND_DROP, k.drop),
                       prop_packed(PROP_IND_SEPARATOR_ROW, k.separator_row),
                       prop_packed(PROP_IND_SEPARATOR_MIN, k.separator_min), prop_packed(PROP_IND_NO_WIDTH, k.no_width),
                       prop_packed(PROP_VISIBLE, 1)});
    for (std::size_t i = 0; i < c.kids.size(); ++i)
      records.push_back({c.kids[i].id, &Box.base, 0, props[i].data(), nullptr, 0});
    std::vector<Object*> kids;
    for (const ScreenRecord& r : records) kids.push_back(Object_New(r.cls, nullptr, obj_word(&r), 0));
    PanelChildren set{kids.data(), static_cast<std::uint8_t>(kids.size())};
    scr_clear();
    // The fill starts the row all set, so a missing clear in the layout, or leftovers of its
    // measuring round, would show up as extra '#'.
    scr_guard_rect_fill(0, 0, 96, 9, GFX_OP_SET);  // whatever was there is cleared
    const ByteRect R{0, 0, 96, 9};
    const auto* got = word_ptr<const ByteRect>(Object_Send(layout, LAYOUT_DO, obj_word(&R), 0, obj_word(&set)));
    ASSERT_NE(got, nullptr);
    // The answer is the full row, even when the boxes cover less of it.
    EXPECT_EQ(got->w, 96);
    const gfx_test::Image s = screen();
    EXPECT_EQ(row(s, 4), c.boxes) << c.what;
    EXPECT_EQ(row(s, 8), c.separator) << c.what;
    for (auto [id, x] : c.at) EXPECT_EQ(g_x[id], x) << c.what << ": id " << id;
    // The children belong to the case and are deleted here; the layout is kept for the next case.
    for (Object* k : kids) Object_Delete(k);
  }
  Object_Delete(layout);
}

}  // namespace
