/*
 * Draws a grid of text, link and picture cells with a highlighted current row, and scrolls it by
 * messages. The cells lie in one flat array, row after row, and the row count is the cell count
 * divided by the columns, so a change to either count goes through recount(). Such a change sets
 * layout_needed; the next WIDGET_DRAW then runs layout(), and until then the cursor messages are
 * refused. Drawing stores rows_drawn, by which a move down chooses between moving the cursor and
 * scrolling. Picture cells own a heap copy of their picture, and records passed in by message are
 * released by the handler.
 */
#include "objui/widgets/table_widget.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/task/ui_words.h"
#include "objui/text/outdev.h"
#include "objui/widgets/label_widget.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/objui_services.h"

namespace {

TableWidget* self_of(Object* o) { return obj_cast<TableWidget>(o); }

// Tells the container about a cursor or scroll position; a table without a container reports
// nothing.
void report(Object* self, std::uint16_t code) {
  CoreWidget* w = as_widget(self);
  if (!w->container) return;
  ObjUiInputEvent e{code, w->id, 0, 0, 0};
  Object_Send1(w->container, PANEL_INPUT_EVENT, obj_word(&e));
}

// An absent property counts as off, the same as a zero one.
bool on(Object* self, std::uint16_t id) {
  const ObjWord v = widget_property(self, id);
  return v != 0 && v != PROP_ABSENT;
}
// Unlike on(), keeps a stored zero apart from an absent property: only the latter gives the
// fallback.
ObjWord value(Object* self, std::uint16_t id, ObjWord fallback) {
  const ObjWord v = widget_property(self, id);
  return v == PROP_ABSENT ? fallback : v;
}

// --- cells ----------------------------------------------------------------------------------------

ObjWord copy_picture(ObjWord content) {
  // Header and bits go into one block, so a single os_mem_free in free_content() releases both. A
  // null picture or a failed allocation gives 0, which layout() and image_cell() take as nothing
  // to show.
  const auto* from = word_ptr<const TableImage>(content);
  if (!from) return 0;
  // One byte holds eight pixels of a column, so the height is rounded up to whole bytes: 10 wide
  // by 12 high needs 2 x 10 = 20 bytes.
  const std::size_t bytes = static_cast<std::size_t>((from->height + 7) / 8) * from->width;
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(sizeof(TableImage) + bytes));
  if (!block) return 0;
  auto* to = reinterpret_cast<TableImage*>(block);
  to->width = from->width;
  to->height = from->height;
  to->bits = block + sizeof(TableImage);
  if (bytes && from->bits) std::memcpy(block + sizeof(TableImage), from->bits, bytes);
  return obj_word(block);
}

// Pictures are duplicated because the table will free them. For other kinds the content word is
// copied as it is and still refers to the source's data.
void copy_cells(TableCell* to, const TableCell* from, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    to[i] = from[i];
    if (to[i].kind == TABLE_CELL_IMAGE) to[i].content = copy_picture(from[i].content);
  }
}

// The kind decides ownership: only a picture's content is heap memory of the cell. Anything that
// moves a picture to another cell must therefore change the old cell's kind or drop it without
// calling this.
void free_content(TableCell& c) {
  if (c.kind == TABLE_CELL_IMAGE) os_mem_free(word_ptr<void>(c.content));
  c.content = 0;
}

// Releases the pictures still held by the record, then its cell array, then the record itself.
// Cells whose content has moved into a table must be marked empty before this runs.
void free_record(TableCellRecord* r) {
  if (!r) return;
  for (std::uint8_t i = 0; r->cells && i < r->count; ++i) free_content(const_cast<TableCell&>(r->cells[i]));
  os_mem_free(const_cast<TableCell*>(r->cells));
  os_mem_free(r);
}

// The old sizes are dropped, not carried over, so a new layout is requested. At least one element
// is allocated even for an empty table; if an allocation fails the pointer stays null, and
// layout() and tw_draw() check for that.
void resize_arrays(TableWidget* t) {
  os_mem_free(t->column_widths);
  os_mem_free(t->row_heights);
  t->column_widths = static_cast<std::uint32_t*>(os_mem_alloc(std::max<std::size_t>(t->columns, 1) * sizeof(std::uint32_t)));
  const std::size_t rows = std::max<std::uint32_t>(t->rows, 1);
  t->row_heights = static_cast<std::uint32_t*>(os_mem_alloc(rows * sizeof(std::uint32_t)));
  if (t->column_widths) std::memset(t->column_widths, 0, std::max<std::size_t>(t->columns, 1) * sizeof(std::uint32_t));
  if (t->row_heights) std::memset(t->row_heights, 0, rows * sizeof(std::uint32_t));
  t->layout_needed = 1;
}

void recount(TableWidget* t) {
  // Only whole rows count: 7 cells in 3 columns make 2 rows, and the seventh cell stays in the
  // array without being drawn.
  const std::uint32_t rows = t->columns ? t->cell_count / t->columns : 0;
  // The arrays are reallocated only when the row count changes, so a caller that changes the
  // columns has to call resize_arrays() itself.
  if (rows != t->rows) {
    t->rows = rows;
    resize_arrays(t);
  }
  t->layout_needed = 1;
  if (t->rows == 0) {
    t->first_row = t->current = 0;
  } else {
    // After rows have gone, the scroll position and the cursor are pulled back to the last
    // remaining row: with 3 rows left, a cursor at 5 becomes 2.
    t->first_row = static_cast<std::uint8_t>(std::min<std::uint32_t>(t->first_row, t->rows - 1));
    t->current = static_cast<std::uint8_t>(std::min<std::uint32_t>(t->current, t->rows - 1));
  }
}

std::uint8_t last_row(const TableWidget* t) { return static_cast<std::uint8_t>(t->rows == 0 ? 0 : t->rows - 1); }

// --- drawing --------------------------------------------------------------------------------------

const std::uint16_t kEllipsis[] = {'.', '.', '.', 0};

bool rtl() {
  const std::uint16_t l = ui_word(UI_WORD_LANGUAGE);
  return l == 16 || l == 25;
}
// To 1 left, 2 right or 3 centre on the screen: start (1) and end (2) follow the writing
// direction; left (4) and right (5), the output device's fixed sides the renderer gives, do not.
std::uint32_t resolved_align(std::uint32_t code) {
  // 3 - code turns 1 into 2 and 2 into 1. The swap comes before the fixed sides are mapped, so
  // that 4 and 5 are not mirrored as well.
  if (rtl() && (code == 1 || code == 2)) code = 3 - code;
  if (code == 4) return 1;
  if (code == 5) return 2;
  return code;
}

// A text cell measured (draw false) or drawn in r; answers the rectangle the device used.
ByteRect text_cell(const TableCell& c, const ByteRect& r, bool draw) {
  // Without an output device a text measures as empty and nothing is drawn.
  if (!outdev_instance) return kEmptyRect;
  Object* out = &outdev_instance->head;
  auto* dev = word_ptr<OutDev>(Object_Send0(out, OUTDEV_BEGIN));
  // A cell is a single line; text that does not fit is ended with the ellipsis.
  dev->max_lines = 1;
  dev->ellipsis = kEllipsis;
  dev->underline = c.kind == TABLE_CELL_LINK ? 1 : 0;
  // The attributes are changed in a copy, so the alignment of one cell does not stay behind in the
  // device's own record.
  TextAttr attr = dev->attr;
  attr.command = 0;
  attr.start = 0;
  const std::uint32_t align = resolved_align(c.align);
  attr.align = align == 2 ? ALIGN_RIGHT : align == 3 ? ALIGN_CENTRE : ALIGN_LEFT;
  const auto* got = word_ptr<const ByteRect>(
      Object_Send(out, draw ? OUTDEV_DRAW_TEXT : OUTDEV_MEASURE_TEXT, c.content, obj_word(&r), obj_word(&attr)));
  // The answer is a pointer, so the rectangle is copied before OUTDEV_END closes the session
  // opened by OUTDEV_BEGIN.
  const ByteRect result = got ? *got : kEmptyRect;
  Object_Send0(out, OUTDEV_END);
  return result;
}

// Sets each column to its widest cell and each row to its highest, then shrinks the columns if the
// table is wider than the area. If an array is missing it returns with layout_needed still set.
void layout(TableWidget* t, const ByteRect& area) {
  if (!t->column_widths || !t->row_heights) return;
  for (std::uint8_t c = 0; c < t->columns; ++c) t->column_widths[c] = 0;
  for (std::uint32_t r = 0; r < t->rows; ++r) t->row_heights[r] = 0;
  // Text is measured against the full 255 pixels, not the area, to get its natural width;
  // shrinking is decided later for all columns together.
  const ByteRect wide{0, 0, 255, static_cast<std::uint8_t>(std::max<int>(area.h, 1))};
  for (std::uint32_t i = 0; i < t->rows * t->columns; ++i) {
    const TableCell& cell = t->cells[i];
    int w = 0, h = 0;
    if (cell.kind == TABLE_CELL_TEXT || cell.kind == TABLE_CELL_LINK) {
      const ByteRect m = text_cell(cell, wide, false);
      w = m.w;
      // The extra pixel leaves room for the underline.
      h = m.h + (cell.kind == TABLE_CELL_LINK ? 1 : 0);
    } else if (cell.kind == TABLE_CELL_IMAGE) {
      if (const auto* image = word_ptr<const TableImage>(cell.content)) w = image->width, h = image->height;
    }
    std::uint32_t& cw = t->column_widths[i % t->columns];
    std::uint32_t& rh = t->row_heights[i / t->columns];
    cw = std::max<std::uint32_t>(cw, static_cast<std::uint32_t>(w));
    // A high picture or text cannot push its row beyond TABLE_MAX_ROW_HEIGHT; drawing crops it to
    // the row.
    rh = std::min<std::uint32_t>(TABLE_MAX_ROW_HEIGHT, std::max<std::uint32_t>(rh, static_cast<std::uint32_t>(h)));
  }
  // With borders, the gap between two columns is a blank pixel, the line and another blank pixel.
  // tw_draw() uses the same gap, and the two must agree or the lines miss the columns.
  const int gap = t->borders ? 3 : 1;
  const int gaps = gap * t->columns + 1;
  int total = gaps;
  for (std::uint8_t c = 0; c < t->columns; ++c) total += static_cast<int>(t->column_widths[c]);
  t->columns_fit = t->columns;
  t->width = static_cast<std::uint8_t>(std::min(total, 255));
  if (total > area.w) {
    const int room = std::max(0, area.w - gaps);
    // At least 1, because columns with no content at all would otherwise make the division below
    // divide by zero.
    const int content = std::max(1, total - gaps);
    for (std::uint8_t c = 0; c < t->columns; ++c) {
      // Shrinks in proportion to the natural width. Columns of 80 and 100 with borders in an area
      // 96 wide have 7 pixels of gaps and 89 of room: 89 x 81 / 180 - 1 = 39 and 89 x 101 / 180 -
      // 1 = 48, if TABLE_MIN_COLUMN is not larger.
      const int scaled = room * (static_cast<int>(t->column_widths[c]) + 1) / content - 1;
      t->column_widths[c] = static_cast<std::uint32_t>(std::max(scaled, TABLE_MIN_COLUMN));
    }
    // The scaled widths add up to no more than the room, but the minimum width can push them past
    // it. Columns are then kept from the first on until one does not fit; that one and those after
    // it are not drawn. In the example above x ends at 1 + 42 + 51 = 94.
    int x = 1;
    std::uint8_t fit = 0;
    for (std::uint8_t c = 0; c < t->columns; ++c) {
      if (x + static_cast<int>(t->column_widths[c]) + gap > area.w) break;
      x += static_cast<int>(t->column_widths[c]) + gap;
      ++fit;
    }
    t->columns_fit = fit;
    t->width = static_cast<std::uint8_t>(x);
  }
  t->layout_needed = 0;
}

// Draws the part of the picture that fits the cell. A picture narrower than the column is shifted
// by the spare width: 10 in a column of 30 moves 20 to the right, or 10 when centred. A wider one
// starts at the cell's left edge.
void image_cell(const TableCell& c, int cx, int cy, int cw, int rh) {
  const auto* image = word_ptr<const TableImage>(c.content);
  if (!image || !image->bits) return;
  const std::uint32_t align = resolved_align(c.align);
  const int w = std::min<int>(image->width, cw), h = std::min<int>(image->height, rh);
  const int spare = std::max(0, cw - image->width);
  const int x = cx + (align == 2 ? spare : align == 3 ? spare / 2 : 0);
  if (w <= 0 || h <= 0 || x > 255 || cy > 255) return;
  const GfxImage g{image->bits, nullptr, image->width, image->height};
  const ImagePlacement p{&g, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(cy), 0, 0,
                         static_cast<std::uint8_t>(w), static_cast<std::uint8_t>(h), GFX_OP_SET};
  scr_guard_image_draw(&p);
}

// Takes int coordinates, since the sums in tw_draw() can leave the byte range; a line starting
// outside it is dropped instead of wrapping round to the other side.
void line(int x, int y, int w, int h) {
  if (w <= 0 || h <= 0 || x < 0 || y < 0 || x > 255 || y > 255) return;
  scr_guard_rect_fill(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), static_cast<std::uint8_t>(std::min(w, 255)),
                      static_cast<std::uint8_t>(std::min(h, 255)), GFX_OP_SET);
}

// Draws the table in the rectangle a, or with c nonzero only works out its size. Measuring still
// runs a pending layout and updates offset and rows_drawn. The answer points to one static
// rectangle shared by all tables, so it must be used before the next draw.
ObjWord tw_draw(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord c) {
  static ByteRect result;
  TableWidget* t = self_of(self);
  const auto* ap = word_ptr<const ByteRect>(a);
  if (!ap || !on(self, PROP_VISIBLE) || !on(self, PROP_ENABLED) || t->cell_count == 0 || t->rows == 0 || !t->cells ||
      !t->column_widths || !t->row_heights)
    return obj_word(&kEmptyRect);
  const ByteRect area = *ap;
  const bool measure = c != 0;
  // Sizes are kept between draws: they are those for the area of the draw that found layout_needed
  // set.
  if (t->layout_needed) layout(t, area);
  const int spare = std::max(0, area.w - t->width);
  const std::uint32_t align = resolved_align(t->align);
  t->offset = static_cast<std::uint8_t>(align == 3 ? spare / 2 : align == 2 ? spare : 0);
  const int x0 = area.x + t->offset;
  // With borders, pad covers the left line and one blank pixel, and row_gap is blank, line, blank,
  // like the column gap.
  const int gap = t->borders ? 3 : 1, pad = t->borders ? 2 : 1, row_gap = t->borders ? 3 : 2;
  const int bottom = area.y + area.h;
  int y = area.y + (t->borders ? 1 : 0);
  std::uint8_t drawn = 0;
  for (std::uint32_t r = t->first_row; r < t->rows && y < bottom; ++r) {
    int rh = static_cast<int>(t->row_heights[r]);
    // The last visible row may be cut: with 5 pixels left, a row of 8 is drawn 5 high. It counts
    // as drawn and ends the loop.
    const bool clipped = rh > bottom - y;
    rh = std::min(rh, bottom - y);
    if (!measure) {
      int cx = x0 + pad;
      for (std::uint8_t col = 0; col < t->columns_fit; ++col) {
        const int cw = static_cast<int>(t->column_widths[col]);
        const TableCell& cell = t->cells[r * t->columns + col];
        if (cell.kind == TABLE_CELL_TEXT || cell.kind == TABLE_CELL_LINK) {
          const ByteRect cr{static_cast<std::uint8_t>(std::min(cx, 255)), static_cast<std::uint8_t>(y),
                            static_cast<std::uint8_t>(cw), static_cast<std::uint8_t>(rh + (cell.kind == TABLE_CELL_LINK))};
          if (cx <= 255 && cw > 0 && rh > 0) text_cell(cell, cr, true);
        } else if (cell.kind == TABLE_CELL_IMAGE) {
          image_cell(cell, cx, y, cw, rh);
        }
        cx += cw + gap;
      }
      // The highlight inverts what is already on the screen, so it has to follow the row's cells.
      if (t->focused && r == t->current && rh > 0 && x0 <= 255)
        scr_guard_rect_fill(static_cast<std::uint8_t>(x0), static_cast<std::uint8_t>(y), t->width, static_cast<std::uint8_t>(rh),
                            GFX_OP_XOR);
      if (t->borders) line(x0, y + rh + 1, t->width, 1);
    }
    ++drawn;
    y += rh + row_gap;
    if (clipped) break;
  }
  // y already includes the gap after the last row, which may reach below the area, so the height
  // is cut at the bottom.
  const int used = std::min(bottom, y) - area.y;
  if (!measure && t->borders) {
    // The vertical lines come after the rows because their length is known only now; they also
    // stay solid across the inverted row.
    line(x0, area.y, t->width, 1);
    int bx = x0;
    line(bx, area.y, 1, used);
    for (std::uint8_t col = 0; col < t->columns_fit; ++col) {
      bx += static_cast<int>(t->column_widths[col]) + gap;
      line(bx, area.y, 1, used);
    }
  }
  t->rows_drawn = drawn;
  if (!measure) {
    // Both ends can be reported by one draw when the whole table fits. With 5 rows, first_row 2
    // and 3 drawn, 2 + 3 reaches 5 and the end is reported. The first draw after rows were
    // inserted leaves the end report out, unless fewer than two rows were drawn; measuring does
    // not use up that exception.
    if (t->first_row == 0) report(self, LABEL_AT_START);
    if (drawn > 0 && t->first_row + drawn >= t->rows && (!t->row_grown || drawn < 2)) report(self, LABEL_AT_END);
    t->row_grown = 0;
  }
  result = {static_cast<std::uint8_t>(std::min(x0, 255)), area.y, t->width, static_cast<std::uint8_t>(std::max(0, used))};
  return obj_word(&result);
}

// --- the cursor -----------------------------------------------------------------------------------

bool movable(Object* self) { return on(self, PROP_ENABLED) && !self_of(self)->layout_needed && self_of(self)->rows > 0; }

// Moves the cursor while the next row is on the screen; at the last drawn row it scrolls by one
// and leaves the cursor. With rows 0 to 2 of 5 drawn and the cursor on 2, the first request makes
// first_row 1 and the second, after a draw, makes the cursor 3.
ObjWord tw_line_down(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  TableWidget* t = self_of(self);
  if (!movable(self)) return 0;
  const int last_drawn = t->first_row + std::max<int>(t->rows_drawn, 1) - 1;
  if (t->current >= last_row(t)) {
    report(self, LABEL_NOT_FORWARD);
    return 0;
  }
  if (t->current >= last_drawn)
    t->first_row = static_cast<std::uint8_t>(std::min<int>(t->first_row + 1, last_row(t)));
  else
    ++t->current;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

ObjWord tw_line_up(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  TableWidget* t = self_of(self);
  if (!movable(self)) return 0;
  if (t->current == 0) {
    report(self, LABEL_NOT_BACK);
    return 0;
  }
  // The mirror of moving down: a cursor on the top row makes the table scroll back first.
  // first_row cannot fall below zero here, since this branch needs it to be greater than current -
  // 1, which is at least 0.
  if (t->current - 1 >= t->first_row)
    --t->current;
  else
    --t->first_row;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

ObjWord tw_home(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (!movable(self)) return 0;
  self_of(self)->first_row = self_of(self)->current = 0;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}
ObjWord tw_last_page(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (!movable(self)) return 0;
  TableWidget* t = self_of(self);
  // The last row becomes the top one, so it is the only row the next draw shows.
  t->first_row = t->current = last_row(t);
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 1;
}

// Focus changes no sizes, so a redraw is enough and the layout is kept.
ObjWord tw_focus(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  self_of(self)->focused = a != 0;
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// --- cell messages --------------------------------------------------------------------------------

ObjWord tw_set_size(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  TableWidget* t = self_of(self);
  auto* size = word_ptr<TableSize>(a);
  if (!size) return 0;
  t->row_capacity = size->rows;
  t->columns = size->columns;
  t->rows = t->columns ? t->cell_count / t->columns : 0;
  // Needed even if the row count stays the same, because the width array depends on the columns,
  // which recount() does not compare.
  resize_arrays(t);
  recount(t);
  os_mem_free(size);
  return 1;
}

// Inserts the record's cells before row c, or after the last whole row if c is too large. A b that
// is not negative replaces the id of each inserted cell. The record is used up even when the
// allocation fails.
ObjWord tw_insert(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  TableWidget* t = self_of(self);
  auto* record = word_ptr<TableCellRecord>(a);
  if (!record) return 0;
  const std::uint32_t n = record->count;
  auto* grown = static_cast<TableCell*>(os_mem_alloc((t->cell_count + n + 1) * sizeof(TableCell)));
  if (!grown) {
    free_record(record);
    return 0;
  }
  const std::uint32_t row = std::min<std::uint32_t>(static_cast<std::uint32_t>(c), t->rows);
  // With 3 columns and 2 rows, c = 1 gives index 3 and c = 9 is cut to row 2, index 6. With no
  // whole row yet, the cells are appended, so a row can be built up from several inserts.
  const std::uint32_t at = t->rows == 0 ? t->cell_count : row * t->columns;
  if (t->cells) std::memcpy(grown, t->cells, at * sizeof(TableCell));
  for (std::uint32_t i = 0; i < n; ++i) {
    grown[at + i] = record->cells[i];  // the contents move into the table
    if (static_cast<std::int32_t>(b) >= 0) grown[at + i].id = static_cast<std::uint16_t>(b);
  }
  if (t->cells) std::memcpy(grown + at + n, t->cells + at, (t->cell_count - at) * sizeof(TableCell));
  os_mem_free(t->cells);
  t->cells = grown;
  t->cell_count += n;
  // Only the array and the record are freed; free_record() would also free the pictures the table
  // has just taken over.
  os_mem_free(const_cast<TableCell*>(record->cells));
  os_mem_free(record);
  const std::uint32_t before = t->rows;
  recount(t);
  // Makes the next draw hold back its end report, as tw_draw() describes.
  if (t->rows > before) t->row_grown = 1;
  return 1;
}

void remove_at(TableWidget* t, std::uint32_t i) {
  free_content(t->cells[i]);
  std::memmove(&t->cells[i], &t->cells[i + 1], (t->cell_count - i - 1) * sizeof(TableCell));
  --t->cell_count;
}

// With b negative, removes row a; otherwise removes the cells whose id is b, wherever they are.
// The cells behind close up, so removing by id can regroup the rows. It answers 1 even if no id
// matched.
ObjWord tw_delete(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  TableWidget* t = self_of(self);
  if (static_cast<std::int32_t>(b) < 0) {
    const auto row = static_cast<std::uint32_t>(a);
    if (row >= t->rows) return 0;
    // The index stays the same because each removal moves the row's next cell into that place.
    for (std::uint8_t k = 0; k < t->columns; ++k) remove_at(t, row * t->columns);
  } else {
    // Runs backwards so that the cells shifted down by a removal have already been checked.
    for (std::uint32_t i = t->cell_count; i-- > 0;)
      if (t->cells[i].id == static_cast<std::uint16_t>(b)) remove_at(t, i);
  }
  recount(t);
  return 1;
}

// Gives the row count, the current row and the id of that row's first cell: with 3 columns and row
// 2 current, cell 6. The record is cleared first, so an empty table leaves it all zero.
ObjWord tw_get_cursor(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  TableWidget* t = self_of(self);
  auto* out = word_ptr<TableCursor>(a);
  if (!out) return 0;
  *out = {};
  if (t->cell_count == 0 || !t->cells) return 0;
  out->rows = t->rows;
  const std::uint32_t first = static_cast<std::uint32_t>(t->current) * t->columns;
  out->cell_id = t->cells[std::min(first, t->cell_count - 1)].id;
  out->current = t->current;
  return 1;
}

// Overwrites consecutive cells, starting at the first one with id a; the new cells bring their own
// ids. If the id is not found, or the record runs past the table's end, the cells left over are
// freed with the record, and the answer is still 1.
ObjWord tw_replace(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  TableWidget* t = self_of(self);
  auto* record = word_ptr<TableCellRecord>(b);
  if (!record) return 0;
  std::uint32_t i = 0;
  while (i < t->cell_count && t->cells[i].id != static_cast<std::uint16_t>(a)) ++i;
  for (std::uint8_t k = 0; k < record->count; ++k) {
    auto& incoming = const_cast<TableCell&>(record->cells[k]);
    if (i + k < t->cell_count) {
      free_content(t->cells[i + k]);
      t->cells[i + k] = incoming;
      incoming.kind = TABLE_CELL_EMPTY;  // moved: the record no longer owns it
      incoming.content = 0;
    }
  }
  free_record(record);
  // The number of cells is unchanged, so the rows stand and only the sizes are measured again.
  t->layout_needed = 1;
  return 1;
}

// --- properties -----------------------------------------------------------------------------------

void read_properties(Object* self) {
  TableWidget* t = self_of(self);
  t->first_row = static_cast<std::uint8_t>(value(self, PROP_FIRST_ROW, 0));
  t->current = static_cast<std::uint8_t>(value(self, PROP_CURRENT, 0));
  t->focused = static_cast<std::uint8_t>(value(self, PROP_FOCUSED, 0) != 0);
  t->align = static_cast<std::uint32_t>(value(self, PROP_ALIGN, 1));
  t->borders = static_cast<std::uint8_t>(value(self, PROP_BORDERS, 0) != 0);
  recount(t);
}

// The table's own properties are changed in its fields and not passed on; other ids go to the
// parent class. Row numbers are limited to the last row.
ObjWord tw_set_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  TableWidget* t = self_of(self);
  switch (static_cast<std::uint16_t>(a)) {
    case PROP_CURRENT: t->current = static_cast<std::uint8_t>(std::min<ObjWord>(b, last_row(t))); break;
    case PROP_FIRST_ROW:
      t->first_row = static_cast<std::uint8_t>(std::min<ObjWord>(b, last_row(t)));
      // Also holds back the cursor messages until a draw has counted the rows visible from the new
      // position.
      t->layout_needed = 1;
      break;
    case PROP_ALIGN: t->align = static_cast<std::uint32_t>(b); break;
    case PROP_FOCUSED: t->focused = b != 0; break;
    case PROP_BORDERS: t->borders = b != 0; t->layout_needed = 1; break;
    default: return Object_SendSuper(&TableWidget_Class.base, self, id, a, b, c);
  }
  Object_Send1(self, WIDGET_INVALIDATE, 1);
  return 0;
}

// Answers from the fields, since cursor moves and scrolling change those and not the property
// list.
ObjWord tw_get_property(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  TableWidget* t = self_of(self);
  switch (static_cast<std::uint16_t>(a)) {
    case PROP_CURRENT: return t->current;
    case PROP_FIRST_ROW: return t->first_row;
    case PROP_ALIGN: return t->align;
    case PROP_FOCUSED: return t->focused;
    case PROP_BORDERS: return t->borders;
    default: return Object_SendSuper(&TableWidget_Class.base, self, id, a, b, c);
  }
}

ObjWord tw_set_properties(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  // The parent goes first: read_properties() then reads the values it has taken in.
  Object_SendSuper(&TableWidget_Class.base, self, id, a, b, c);
  read_properties(self);
  return 0;
}

// Builds the table from a ScreenRecord, whose target_index carries the optional TableParameters.
// Without them the table starts with no columns and no cells, to be filled by messages.
ObjWord tw_init(Object* self, std::uint32_t id, ObjWord, ObjWord b, ObjWord) {
  const auto* r = word_ptr<const ScreenRecord>(b);
  Object_SendSuper(&TableWidget_Class.base, self, id, r ? r->kind : 0, r ? r->id : 0,
                   obj_word(r ? r->properties : nullptr));
  TableWidget* t = self_of(self);
  // The pointers must be null before resize_arrays(), which frees what they hold.
  t->cells = nullptr;
  t->column_widths = nullptr;
  t->row_heights = nullptr;
  t->rows = t->cell_count = 0;
  t->rows_drawn = t->columns_fit = t->width = t->offset = t->row_grown = 0;
  const auto* p = r ? word_ptr<const TableParameters>(r->target_index) : nullptr;
  t->row_capacity = p ? p->size.rows : 0;
  t->columns = p ? p->size.columns : 0;
  if (p && p->cells.count && p->cells.cells && t->columns) {
    t->cells = static_cast<TableCell*>(os_mem_alloc(p->cells.count * sizeof(TableCell)));
    if (t->cells) {
      // The parameters stay the caller's: the table works on its own array with its own pictures.
      // If the allocation above failed, it starts empty.
      copy_cells(t->cells, p->cells.cells, p->cells.count);
      t->cell_count = p->cells.count;
    }
  }
  t->rows = t->columns ? t->cell_count / t->columns : 0;
  resize_arrays(t);
  read_properties(self);
  return obj_word(self);
}

// Pictures are freed before the array that refers to them, and the parent's disposal runs after
// the table's own memory is released.
ObjWord tw_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  TableWidget* t = self_of(self);
  for (std::uint32_t i = 0; i < t->cell_count; ++i) free_content(t->cells[i]);
  os_mem_free(t->cells);
  os_mem_free(t->column_widths);
  os_mem_free(t->row_heights);
  t->cells = nullptr;
  t->column_widths = t->row_heights = nullptr;
  t->cell_count = 0;
  return Object_SendSuper(&TableWidget_Class.base, self, id, a, b, c);
}

// The class record below gives the number of entries without the closing null one, 16 at present;
// adding a handler means raising it.
constexpr MessageMapEntry kMap[] = {
    {OBJ_INIT, tw_init},
    {OBJ_DISPOSE, tw_dispose},
    {WIDGET_DRAW, tw_draw},
    {WIDGET_SET_PROPERTY, tw_set_property},
    {WIDGET_GET_PROPERTY, tw_get_property},
    {WIDGET_SET_PROPERTIES, tw_set_properties},
    {LABEL_LINE_DOWN, tw_line_down},
    {LABEL_LINE_UP, tw_line_up},
    {LABEL_HOME, tw_home},
    {LABEL_LAST_PAGE, tw_last_page},
    {0x5D30, tw_focus},
    {TABLEWIDGET_SET_SIZE, tw_set_size},
    {TABLEWIDGET_INSERT_CELLS, tw_insert},
    {TABLEWIDGET_DELETE_CELLS, tw_delete},
    {TABLEWIDGET_GET_CURSOR, tw_get_cursor},
    {TABLEWIDGET_REPLACE_CELLS, tw_replace},
    {0, nullptr},
};

}  // namespace

const WidgetClass TableWidget_Class = {
    {&TableWidget_Class.base, &CoreWidget_Class.base, kMap, 16, sizeof(TableWidget), "TableWidget"}, nullptr};

// Makes the argument for TABLEWIDGET_SET_SIZE, whose handler frees it. A failed allocation gives
// null, which that handler refuses with 0.
TableSize* table_size_new(std::uint8_t rows, std::uint8_t columns) {
  auto* s = static_cast<TableSize*>(os_mem_alloc(sizeof(TableSize)));
  if (s) *s = {rows, columns};
  return s;
}

// Makes the record for the insert and replace messages, which take it over. The caller keeps its
// own cells and pictures, as the record holds copies.
TableCellRecord* table_cells_new(const TableCell* cells, std::uint8_t count) {
  auto* r = static_cast<TableCellRecord*>(os_mem_alloc(sizeof(TableCellRecord)));
  auto* copy = static_cast<TableCell*>(os_mem_alloc(std::max<std::size_t>(count, 1) * sizeof(TableCell)));
  // Both blocks are requested before the check, so if one fails the other is given back here.
  if (!r || !copy) {
    os_mem_free(r);
    os_mem_free(copy);
    return nullptr;
  }
  copy_cells(copy, cells, count);
  *r = {count, copy};
  return r;
}
