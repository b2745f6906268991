// The select list's display hooks and windows: the standard hooks the browser hands the
// select list (rows one at a time into a ListPanel, list rows counted from 0 against level
// entries from 1, the option group's title in the window's title), the single and the
// multiple list windows, and the row widget that shows an option's mark before its text.
// Constant data and MMI-task functions.
#pragma once

#include <array>
#include <cstddef>

#include "objui/services/select_list.h"
#include "objui/widgets/label_widget.h"

// A row's text, and the mark shown before it ("[x] ", "[ ] ", "(*) ", "( ) ", "> ").
inline constexpr std::size_t SELECT_ROW_CHARS = 48;
inline constexpr std::size_t SELECT_ROW_MARK_CHARS = 4;

struct SelectRowWidget {
  LabelWidget label;
  std::uint16_t mark;
  std::array<Ucs2Char, SELECT_ROW_CHARS> source;
  std::array<Ucs2Char, SELECT_ROW_MARK_CHARS + SELECT_ROW_CHARS> shown;  // what the label draws
};
extern const WidgetClass SelectRowWidget_Class;

// The widget ids of the list windows.
inline constexpr std::uint8_t SELECT_W_TITLE = 1, SELECT_W_LEFT = 2, SELECT_W_RIGHT = 3, SELECT_W_LIST = 4;

// The standard display hooks (their window records built on first use).
const SelectListHooks* render_select_hooks();
struct PanelEncoderDisplayHooks;
// The whole table of the browser's cards, the select list's entries among them.
const PanelEncoderDisplayHooks* render_display_hooks();
