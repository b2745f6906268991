// CompositeWidget: a widget owning a row of children placed by a rule object (CompDown stacks
// them downwards, CompMultiSelection sets a mark beside a label); ListWidget: a grid of items
// of which a window of rows is shown, with a focused item and wrap-around, the rows either at
// fixed offsets or, in dynamic mode, as tall as their items with the view following the focus.
// MMI task only.
#pragma once

#include <cstdint>

#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t COMPOSITE_COUNT = 0x30E8;
inline constexpr std::uint32_t COMPOSITE_INSERT = 0x30E9;  // a child record, b index
inline constexpr std::uint32_t COMPOSITE_REMOVE = 0x30EA;  // a index
inline constexpr std::uint32_t COMPOSITE_CHILD_EVENT = 0x30EB;
inline constexpr std::uint32_t RULE_DRAW = 0x31C0;
inline constexpr std::uint8_t COMPOSITE_INLINE = 2;
inline constexpr std::uint8_t COMPOSITE_GROW_BY = 5;

inline constexpr std::uint32_t LIST_NEXT = 0x3138;
inline constexpr std::uint32_t LIST_PREV = 0x3139;
inline constexpr std::uint32_t LIST_UNHIGHLIGHT = 0x313A;
inline constexpr std::uint16_t LIST_FOCUS_MOVED = 73;
inline constexpr std::uint16_t LIST_CELLS_DRAWN = 94;
inline constexpr std::uint16_t PROP_LIST_DYNAMIC = 0xC05A;
// Rows a dynamic list measures and fits in one paint.
inline constexpr std::uint8_t LIST_DYNAMIC_ROWS_MAX = 32;

struct CompositeWidget {
  CoreWidget w;
  Object* rule;
  Object* inline_children[COMPOSITE_INLINE];
  Object** children;
  Object* layout;  // from the last WIDGET_SET_STYLE
  std::uint8_t count;
  std::uint8_t capacity;
};

// The rule's drawing record.
struct RuleDrawing {
  ByteRect rect;
  ByteRect same;
  std::uint8_t count;
  Object** children;
  Object* owner;  // the composite drawing
};

// CompMultiSelection: a mark and a label side by side, the shorter centred on the taller.
struct CompMultiSelection {
  Object head;
  std::uint8_t mark_height, label_height;
};

// A list's parameter record (the target word of its screen record).
struct ListParameters {
  std::uint8_t shown_rows, columns, focus, focus_row, wrap;
  const std::uint8_t* row_offsets;     // from the top of the paint rectangle, one per shown row
  const std::uint8_t* column_offsets;  // from its left, one per column
};

struct ListWidget {
  CompositeWidget c;
  PropWord insets[5];  // the children's style list
  ListParameters params;
  std::int8_t direction;
  std::uint8_t columns, focus, focus_row, wrap, top_row, shown_rows, highlight, cells_drawn, report;
  // Rows of varying height (property 0xC05A): the view follows the focus.
  std::uint8_t dynamic;
  std::uint8_t rows_drawn;   // at the last paint
  std::uint8_t prev_top;     // the top row and the focus at the last refit
  std::uint8_t focus_last;
  std::uint8_t free_height;  // below the last whole row
};

// A composite's screen record: the child count in the property-list word, the child records
// in the panel word, the rule class (or for a list its parameter record) in the target word.
ScreenRecord composite_record(std::uint16_t id, const ClassDescriptor* cls, std::uint32_t kind, std::uint8_t count,
                              const ScreenRecord* children, const void* target);

extern const ClassDescriptor CompRule_Class;
extern const ClassDescriptor CompDown_Class;
extern const ClassDescriptor CompMultiSelection_Class;
extern const WidgetClass CompositeWidget_Class;
extern const WidgetClass ListWidget_Class;
