// TableWidget: rows of text and image cells laid out in columns as wide as their widest cell
// (scaled down, but never below 14 pixels, when the table is wider than its area), drawn from a
// first shown row with a current row that a focused table marks; the link panel moves its
// cursor. MMI task only.
#pragma once

#include <cstdint>

#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t TABLEWIDGET_SET_SIZE = 0x5D60;
inline constexpr std::uint32_t TABLEWIDGET_INSERT_CELLS = 0x5D61;
inline constexpr std::uint32_t TABLEWIDGET_DELETE_CELLS = 0x5D62;
inline constexpr std::uint32_t TABLEWIDGET_GET_CURSOR = 0x5D63;
inline constexpr std::uint32_t TABLEWIDGET_REPLACE_CELLS = 0x5D64;

inline constexpr std::uint16_t PROP_FIRST_ROW = 0xC057;
inline constexpr std::uint16_t PROP_CURRENT = 0x3007;
inline constexpr std::uint16_t PROP_FOCUSED = 0xC01C;
inline constexpr std::uint16_t PROP_BORDERS = 0xC058;

// A column scaled below this is widened back to it.
inline constexpr int TABLE_MIN_COLUMN = 14;
// No row is taller.
inline constexpr int TABLE_MAX_ROW_HEIGHT = 40;

enum : std::uint8_t { TABLE_CELL_EMPTY = 0, TABLE_CELL_IMAGE = 2, TABLE_CELL_TEXT = 3, TABLE_CELL_LINK = 4 };

// A cell's picture: width by height pixels in pages of 8 rows ((height + 7) / 8 * width bytes).
struct TableImage {
  std::uint8_t width, height;
  const std::uint8_t* bits;
};

struct TableCell {
  ObjWord content;  // UCS-2 text (kinds 3, 4; not owned) or a TableImage (kind 2; owned by the cell)
  std::uint16_t id;
  std::uint8_t kind;
  std::uint8_t spare;
  std::uint32_t align;  // 1 left, 2 right, 3 centre
};

struct TableSize {
  std::uint8_t rows, columns;
};
struct TableCellRecord {
  std::uint8_t count;
  const TableCell* cells;
};
// A table's screen record: the target word points to these; the widget copies both (and each
// cell's picture), so they may be constant.
struct TableParameters {
  TableSize size;
  TableCellRecord cells;
};

struct TableWidget {
  CoreWidget w;
  TableCell* cells;  // phone heap, owned
  std::uint8_t row_capacity, columns;
  std::uint32_t align;
  std::uint32_t* column_widths;  // owned
  std::uint32_t* row_heights;    // owned
  std::uint32_t rows;
  std::uint32_t cell_count;
  std::uint8_t first_row, current, offset, layout_needed, width, rows_drawn, columns_fit, focused, borders,
      row_grown;
};

// The cursor report of TABLEWIDGET_GET_CURSOR.
struct TableCursor {
  std::uint32_t rows;
  std::uint16_t cell_id;
  std::uint8_t current;
  std::uint8_t zero;
};
static_assert(sizeof(TableCursor) == 8);

extern const WidgetClass TableWidget_Class;

// Heap records for the table's messages (the widget frees them): a size record, and a cell
// record whose cells array is a heap copy of count cells (pictures copied too).
TableSize* table_size_new(std::uint8_t rows, std::uint8_t columns);
TableCellRecord* table_cells_new(const TableCell* cells, std::uint8_t count);
