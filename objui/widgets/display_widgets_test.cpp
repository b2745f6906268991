/*
 * Builds table, line and scrolling picture widgets from screen records, paints them and checks the
 * screen pixels, the widget fields and the events sent to the parent. The fixture's make ties a
 * new widget to one parent object, whose handler stores the event codes in g_events; paint sends
 * the paint message and hands back the area the widget answered. Tests that look at layout or
 * scroll position paint first, and those that check events clear g_events just before the step
 * they are about. Widgets live until TearDown, which deletes them before the base fixture goes
 * down.
 */
#include "objui/widgets/display_widgets.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "mmi/framework/task/ui_words.h"
#include "objui/panels/objui_test_support.h"
#include "objui/widgets/label_widget.h"
#include "objui/widgets/table_widget.h"
#include "platform/objects/com_timer.h"
#include "port/byte_order.h"

namespace {

std::vector<std::uint16_t> g_events;
// The event is reached through a pointer that belongs to the sender, so its code is copied out
// during the call.
ObjWord parent_event(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  g_events.push_back(word_ptr<const ObjUiInputEvent>(a)->code);
  return 1;
}
constexpr MessageMapEntry kParentMap[] = {{PANEL_INPUT_EVENT, parent_event}, {0, nullptr}};
// The 1 counts the map entries without the closing {0, nullptr}; a second handler needs it raised
// to 2.
const ClassDescriptor Parent = {&Parent, &Object_Class, kParentMap, 1, sizeof(Object), "Parent"};

bool has(const std::vector<std::uint16_t>& v, std::uint16_t code) { return std::find(v.begin(), v.end(), code) != v.end(); }

// A picture cell of width w (one row high), so that its column is exactly w wide.
struct Picture {
  // bits is declared before image and is therefore filled first, which makes bits.data() valid
  // here. image keeps a pointer into bits, so a copied Picture would still point at the pixels of
  // its original.
  explicit Picture(std::uint8_t w) : bits(w, 0xFF), image{w, 1, bits.data()} {}
  std::vector<std::uint8_t> bits;
  TableImage image;
};

class DisplayWidgetsTest : public objui_test::ObjUiTest {
 protected:
  void SetUp() override {
    ObjUiTest::SetUp();
    // The list is global and would otherwise start with the codes of the previous test.
    g_events.clear();
  }
  void TearDown() override {
    // The widgets go while the base fixture is still up. The language is put back to 1 because the
    // right-to-left tests end with 25.
    for (Object* o : made_) Object_Delete(o);
    ui_word(UI_WORD_LANGUAGE) = 1;
    ObjUiTest::TearDown();
  }
  Object* make(const ClassDescriptor* cls, const PropWord* props, const void* parameters = nullptr) {
    // The record has its own heap allocation, so its address stays the same when records_ grows
    // with later widgets of the same test.
    records_.push_back(std::make_unique<ScreenRecord>(ScreenRecord{7, cls, 0, props, nullptr, obj_word(parameters)}));
    Object* o = Object_New(cls, nullptr, obj_word(records_.back().get()), 0);
    // The container is set once Object_New has returned, so parent_ hears nothing from the widget
    // while it is being built.
    as_widget(o)->container = &parent_;
    made_.push_back(o);
    return o;
  }
  // The same rectangle goes into both message words. A null answer becomes the empty rectangle, so
  // a test can read its height without a check.
  ByteRect paint(Object* o, ByteRect r) {
    const auto* got = word_ptr<const ByteRect>(Object_Send(o, WIDGET_PAINT_MSG, obj_word(&r), obj_word(&r), 0));
    return got ? *got : kEmptyRect;
  }
  std::vector<std::unique_ptr<ScreenRecord>> records_;
  std::vector<Object*> made_;
  Object parent_{&Parent};
};

TEST_F(DisplayWidgetsTest, ATableWiderThanItsAreaIsScaledWithA14PixelFloorAndDropsTheColumnThatNoLongerFits) {
  // Columns of 52, 60 and 4 pixels: 116 + 3 gaps + 1 = 120 on 96.
  Picture a(52), b(60), c(4);
  const TableCell cells[3] = {{obj_word(&a.image), 1, TABLE_CELL_IMAGE, 0, 1},
                              {obj_word(&b.image), 2, TABLE_CELL_IMAGE, 0, 1},
                              {obj_word(&c.image), 3, TABLE_CELL_IMAGE, 0, 1}};
  const TableParameters p{{1, 3}, {3, cells}};
  Object* table = make(&TableWidget_Class.base, nullptr, &p);
  paint(table, {0, 0, 96, 20});
  const TableWidget* t = obj_cast<TableWidget>(table);
  // (96 - 4) * (w + 1) / 116 - 1: 41, 47 and 2, raised to 14.
  EXPECT_EQ(t->column_widths[0], 41u);
  EXPECT_EQ(t->column_widths[1], 47u);
  EXPECT_EQ(t->column_widths[2], 14u);
  // Two columns, a gap after each and one more pixel give 41 + 47 + 2 + 1 = 91. The third would
  // add 14 + 1 and reach 106, more than the 96 available.
  EXPECT_EQ(t->columns_fit, 2);
  EXPECT_EQ(t->width, 91);
  // The picture of the first column is cut to the column.
  const gfx_test::Image s = objui_test::screen();
  // The first column covers x 1 to 41, 42 is the gap, and the second runs from 43 to 89. After the
  // gap at 90 a third column would begin at 91.
  EXPECT_TRUE(s.get(1, 0));
  EXPECT_TRUE(s.get(41, 0));
  EXPECT_FALSE(s.get(42, 0));
  EXPECT_TRUE(s.get(43, 0));
  EXPECT_FALSE(s.get(91, 0)) << "the third column is not drawn";
}

TEST_F(DisplayWidgetsTest, TheTableCursorStopsAtTheLastRowAndCellsSwapSidesRightToLeft) {
  Picture dot(3);
  std::array<TableCell, 3> cells{};
  for (std::uint16_t i = 0; i < 3; ++i) cells[i] = {obj_word(&dot.image), static_cast<std::uint16_t>(i + 1), TABLE_CELL_IMAGE, 0, 1};
  const TableParameters p{{3, 1}, {3, cells.data()}};
  // The first word counts the whole list, itself included, so two properties make 3. It has to
  // change with the list.
  const PropWord props[] = {3, prop_packed(PROP_ALIGN, 1), prop_packed(PROP_FOCUSED, 1)};
  Object* table = make(&TableWidget_Class.base, props, &p);
  paint(table, {0, 0, 96, 30});
  const TableWidget* t = obj_cast<TableWidget>(table);
  Object_Send0(table, LABEL_LINE_DOWN);
  Object_Send0(table, LABEL_LINE_DOWN);
  EXPECT_EQ(t->current, 2);
  // Cleared so that the comparison below sees what the third step sends. Comparing the whole list
  // also shows that exactly one report goes out.
  g_events.clear();
  Object_Send0(table, LABEL_LINE_DOWN);
  EXPECT_EQ(t->current, 2);
  EXPECT_EQ(t->first_row, 0);
  EXPECT_EQ(g_events, (std::vector<std::uint16_t>{LABEL_NOT_FORWARD}));
  TableCursor c{};
  Object_Send1(table, TABLEWIDGET_GET_CURSOR, obj_word(&c));
  EXPECT_EQ(c.rows, 3u);
  // The ids were given as row index + 1, so the cursor at index 2 reports id 3.
  EXPECT_EQ(c.cell_id, 3);
  EXPECT_EQ(c.current, 2);

  // A left-aligned table and cell: at the left; in language 25 at the right.
  for (std::uint16_t language : {1, 25}) {
    ui_word(UI_WORD_LANGUAGE) = language;
    // Without this the pixels drawn for the previous language would still be lit on the other
    // side.
    scr_clear();
    const TableCell one{obj_word(&dot.image), 9, TABLE_CELL_IMAGE, 0, 1};
    const TableParameters q{{1, 1}, {1, &one}};
    static const PropWord left_align[] = {2, prop_packed(PROP_ALIGN, 1)};
    Object* small = make(&TableWidget_Class.base, left_align, &q);
    paint(small, {0, 40, 96, 10});
    const gfx_test::Image s = objui_test::screen();
    // x 1 and x 94 lie one pixel inside the two edges of the 96 pixel area. The picture is 3
    // pixels wide and cannot light both.
    const bool left = s.get(1, 40), right = s.get(94, 40);
    EXPECT_EQ(left, language == 1) << language;
    EXPECT_EQ(right, language == 25) << language;
  }
}

// A table's and its cells' alignment: start and end follow the writing direction, the renderer's
// fixed left (4) and right (5) do not.
TEST_F(DisplayWidgetsTest, ATablesFixedSidesStayPutRightToLeftWhereStartAndEndSwap) {
  Picture dot(3);
  struct Case {
    std::uint32_t align;
    std::uint16_t language;
    bool at_right;
  };
  // Align 1 goes left and then right as the language changes, 2 does the opposite, 4 stays left
  // and 5 stays right.
  const Case cases[] = {{1, 1, false}, {1, 25, true}, {2, 1, true},  {2, 25, false},
                        {4, 1, false}, {4, 25, false}, {5, 1, true}, {5, 25, true}};
  for (const Case& c : cases) {
    ui_word(UI_WORD_LANGUAGE) = c.language;
    scr_clear();
    const TableCell one{obj_word(&dot.image), 9, TABLE_CELL_IMAGE, 0, c.align};
    const TableParameters q{{1, 1}, {1, &one}};
    // The table and its cell get the same value, so this test does not tell which of the two
    // decided the side.
    const PropWord align[] = {2, prop_packed(PROP_ALIGN, c.align)};
    Object* table = make(&TableWidget_Class.base, align, &q);
    paint(table, {0, 40, 96, 10});
    const gfx_test::Image s = objui_test::screen();
    EXPECT_EQ(s.get(94, 40), c.at_right) << "align " << c.align << " language " << c.language;
    EXPECT_EQ(s.get(1, 40), !c.at_right) << "align " << c.align << " language " << c.language;
  }
}

TEST_F(DisplayWidgetsTest, AHalfWidthCentredLineStartsAtAQuarter) {
  const PropWord props[] = {4, prop_packed(PROP_ALIGN, 3), prop_packed(PROP_LINE_PERCENT, 50),
                            prop_packed(PROP_LINE_THICKNESS, 2)};
  Object* line = make(&LineWidget_Class.base, props);
  const ByteRect r = paint(line, {0, 10, 96, 8});
  EXPECT_EQ(r.h, 2);
  // 50 percent of 96 is 48 pixels, and centring leaves (96 - 48) / 2 = 24 on the left. The window
  // starts at x 22 and y 9, so it shows two blank columns on either side of the line and one blank
  // row above and below it.
  EXPECT_EQ(objui_test::ascii(objui_test::screen(), 22, 9, 52, 4),
            std::string(52, '.') + "\n" + ".." + std::string(48, '#') + "..\n" + ".." + std::string(48, '#') + "..\n" +
                std::string(52, '.') + "\n");
  // Not drawn when the area is not taller than the line.
  scr_clear();
  EXPECT_EQ(paint(line, {0, 10, 96, 2}).h, 0);
}

// A picture of `frames` frames, each `delay` tens of milliseconds, 8 by `height` pixels.
std::vector<std::uint8_t> picture(std::uint16_t frames, std::uint16_t delay, std::uint8_t height) {
  // One byte holds 8 rows of one column, so the height is rounded up to whole bytes: 8 rows take 8
  // bytes, 30 rows take 4 * 8 = 32.
  const std::size_t pixels = static_cast<std::size_t>((height + 7) / 8) * 8;
  const std::size_t frame = SCROLLBITMAP_FRAME_PREFIX + pixels;
  // The record: one word (its count, where the frames start), then the frames.
  std::vector<std::uint8_t> image(4 + frames * frame, 0xFF);
  store_le32(image.data(), 1);
  // The delay goes into the first two bytes of the frame; the pixel bytes keep their 0xFF and are
  // lit.
  for (std::uint16_t f = 0; f < frames; ++f) store_le16(&image[4 + f * frame], delay);
  return image;
}

TEST_F(DisplayWidgetsTest, AnimationDelaysBecomeTimerTicksAndScrollingPastTheEndIsReported) {
  EXPECT_EQ(scrollbitmap_delay_ticks(5), 2);
  EXPECT_EQ(scrollbitmap_delay_ticks(1), 1);
  for (std::uint16_t delay : {5, 1}) {
    const std::vector<std::uint8_t> image = picture(2, delay, 8);
    // PROP_IMAGE takes its value from the following word, so seven properties and the count make
    // nine words. The frame size of 12 has to match what picture builds: 4 bytes of prefix and 8
    // of pixels.
    const PropWord props[] = {9,
                              prop_wide(PROP_IMAGE),
                              obj_word(image.data()),
                              prop_packed(PROP_IMAGE_WIDTH, 8),
                              prop_packed(PROP_IMAGE_HEIGHT, 8),
                              prop_packed(PROP_FRAMES, 2),
                              prop_packed(PROP_FRAME_SIZE, 12),
                              prop_packed(PROP_ENABLED, 1),
                              prop_packed(PROP_LOOPS, 1)};
    Object* anim = make(&ScrollBitmapWidget_Class.base, props);
    paint(anim, {0, 0, 96, 20});
    EXPECT_EQ(obj_cast<ScrollBitmapWidget>(anim)->last_ticks, delay == 5 ? 2 : 1) << delay;
    // The expiry is sent by hand with the widget's own timer id, so the test does not wait for a
    // clock.
    Object_Send(anim, TIMER_EXPIRED, obj_cast<ScrollBitmapWidget>(anim)->timer, 0, 0);
    EXPECT_EQ(obj_cast<ScrollBitmapWidget>(anim)->frame, 1);
    paint(anim, {0, 0, 96, 20});
    // The second expiry passes the last of the two frames: the widget returns to frame 0 and, with
    // PROP_LOOPS at 1, does not go round again.
    Object_Send(anim, TIMER_EXPIRED, obj_cast<ScrollBitmapWidget>(anim)->timer, 0, 0);
    EXPECT_EQ(obj_cast<ScrollBitmapWidget>(anim)->frame, 0);
    EXPECT_EQ(obj_cast<ScrollBitmapWidget>(anim)->frame_started, 0) << "one loop, then it stops";
  }
  // A picture 30 rows high in 20: down by one line moves it, at the end it reports 40.
  const std::vector<std::uint8_t> tall = picture(1, 0, 30);
  // 30 rows need 32 bytes of pixels, which with the 4 byte prefix gives the frame size of 36.
  const PropWord props[] = {6, prop_wide(PROP_IMAGE), obj_word(tall.data()), prop_packed(PROP_IMAGE_WIDTH, 8),
                            prop_packed(PROP_IMAGE_HEIGHT, 30), prop_packed(PROP_FRAME_SIZE, 36)};
  Object* pic = make(&ScrollBitmapWidget_Class.base, props);
  paint(pic, {0, 0, 96, 20});
  Object_Send0(pic, LABEL_LAST_PAGE);
  // Cleared between the message and the paint, so LABEL_AT_END has to come from the paint. The
  // last page starts at row 30 - 20 = 10.
  g_events.clear();
  paint(pic, {0, 0, 96, 20});
  EXPECT_EQ(obj_cast<ScrollBitmapWidget>(pic)->position.first_line, 10);
  EXPECT_TRUE(has(g_events, LABEL_AT_END));
  Object_Send0(pic, SCROLLBITMAP_LINE_DOWN);
  g_events.clear();
  paint(pic, {0, 0, 96, 20});
  EXPECT_EQ(obj_cast<ScrollBitmapWidget>(pic)->position.first_line, 10);
  EXPECT_TRUE(has(g_events, LABEL_NOT_FORWARD));
}

}  // namespace

namespace {

TEST_F(DisplayWidgetsTest, RowsInsertedAndDeletedByMessageChangeTheCursorReportAndFreeWhatTheyHeld) {
  Picture dot(2);
  const TableCell first[2] = {{obj_word(&dot.image), 1, TABLE_CELL_IMAGE, 0, 1}, {obj_word(&dot.image), 2, TABLE_CELL_IMAGE, 0, 1}};
  // Two cells in two columns make one row; the 4 does not show in the reported row count.
  const TableParameters p{{4, 2}, {2, first}};
  Object* table = make(&TableWidget_Class.base, nullptr, &p);
  TableCursor c{};
  Object_Send1(table, TABLEWIDGET_GET_CURSOR, obj_word(&c));
  EXPECT_EQ(c.rows, 1u);
  EXPECT_EQ(c.cell_id, 1);
  // A row of two pictures before row 0, given the id 9.
  Object_Send(table, TABLEWIDGET_INSERT_CELLS, obj_word(table_cells_new(first, 2)), 9, 0);
  // The report now names 9, the id given to the inserted row, although the copied cells carried 1
  // and 2.
  Object_Send1(table, TABLEWIDGET_GET_CURSOR, obj_word(&c));
  EXPECT_EQ(c.rows, 2u);
  EXPECT_EQ(c.cell_id, 9);
  // Replacing from the first cell of id 1 on; then removing the cells of id 9.
  const TableCell other[1] = {{obj_word(&dot.image), 5, TABLE_CELL_IMAGE, 0, 1}};
  // The test never frees what table_cells_new returns, so the table has to release the cells it is
  // handed as well as those it drops.
  Object_Send2(table, TABLEWIDGET_REPLACE_CELLS, 1, obj_word(table_cells_new(other, 1)));
  Object_Send2(table, TABLEWIDGET_DELETE_CELLS, 0, 9);
  Object_Send1(table, TABLEWIDGET_GET_CURSOR, obj_word(&c));
  EXPECT_EQ(c.rows, 1u);
  EXPECT_EQ(c.cell_id, 5);
  // With -1 in place of an id the message empties the table.
  Object_Send2(table, TABLEWIDGET_DELETE_CELLS, 0, static_cast<ObjWord>(-1));
  Object_Send1(table, TABLEWIDGET_GET_CURSOR, obj_word(&c));
  EXPECT_EQ(c.rows, 0u);
  // Every picture copy is freed: the fixture checks the heap at the end.
}

}  // namespace
