// The picture editor (application 236) and its tools: line, rectangle and circle (246-248),
// small picture (249), text (250) and fill (251). A 72 x 28 picture or an 18 x 14 small
// picture drawn with the cursor and the pen, undo, invert, mirror, clear and a new size,
// saved into the picture store. The editor draws its area on the
// screen bitmap: the picture inside a dotted frame and the cursor. UI task.
#pragma once

#include <cstdint>

#include "mmi/apps/pictures/pe_draw.h"
#include "platform/lib/ucs2.h"

inline constexpr std::uint16_t APPL_PE_EDITOR = 236, APPL_PE_LINE = 246, APPL_PE_RECTANGLE = 247,
                               APPL_PE_CIRCLE = 248, APPL_PE_GALLERY = 243, APPL_PE_CELL_CHOOSER = 242,
                               APPL_PE_SMALL_CHOOSER = 241, APPL_PE_START_MENU = 237, APPL_PICTURE_OPTIONS = 206;
inline constexpr std::uint16_t EV_PE_KEY = 202, EV_PE_KEY_CODE = 200, EV_PE_PEN_BLACK = 3420, EV_PE_PEN_WHITE = 3421,
                               EV_PE_PEN_DOTTED = 3422, EV_PE_PEN_UP = 3435, EV_PE_PEN_DOWN = 3436,
                               EV_PE_LINE = 3431, EV_PE_RECTANGLE = 3432, EV_PE_CIRCLE = 3433, EV_PE_UNDO = 3411,
                               EV_PE_MIRROR = 3412, EV_PE_INVERT = 3417, EV_PE_CLEAR = 1400, EV_PE_SAVE = 3424,
                               EV_PE_EXIT = 3439, EV_PE_TOOL_DRAW = 3414, EV_PE_REDRAW = 552, EV_PE_REDRAW_2 = 553;
inline constexpr std::uint16_t APPL_PE_FILL = 251, APPL_PE_SMALL_TOOL = 249;
inline constexpr std::uint16_t EV_PE_SMALL_TOOL = 3415, TEXT_PE_SMALL_TOOL = 281;
inline constexpr std::uint16_t APPL_PE_TEXT_TOOL = 250, EV_PE_TEXT_TOOL = 3446, TEXT_PE_TEXT_TOOL = 284,
                               EV_PE_TEXT_TYPED = 1400, EV_PE_TEXT_STAMP = 1417;
inline constexpr std::uint16_t EV_PE_OPTIONS = 2450, EV_PE_PEN_TYPE = 3434, EV_PE_TOOLS = 3419, EV_PE_FILL = 3445,
                               EV_PE_UNDO_ASK = 3416, EV_PE_OPTIONS_CLOSE = 893, EV_PE_FILL_HERE = 3413;
// The options list and its sub-lists share one run-time list.
inline constexpr std::uint8_t PE_OPTIONS_LIST = 62;
inline constexpr std::uint8_t PE_KEY_PEN_UP = 23, PE_KEY_PEN_DOWN = 24;
inline constexpr std::uint8_t PE_INDEX_NEW = 255, PE_INDEX_KEEP = 254;
inline constexpr std::uint16_t TEXT_PE_SAVED = 825, TEXT_PE_FULL = 823;

// Editor states.
inline constexpr std::uint8_t PE_STATE_NEW = 1, PE_STATE_SAVING = 2, PE_STATE_EDITING = 3, PE_STATE_TOOL = 4,
                              PE_STATE_SIZE = 5, PE_STATE_REGION = 6, PE_STATE_TEMPLATE = 8;
inline constexpr std::uint16_t EV_PE_REGION = 3418, EV_PE_NEW = 3427, EV_PE_OPEN_INDEX = 3426;
inline constexpr std::uint16_t TEXT_PE_NEW = 290, TEXT_PE_UNDO_ASK = 341;
// The options' "Text": a text typed in a query, then placed and stamped as the text tool does.
inline constexpr std::uint16_t EV_PE_TEXT_ASK = 3423, TEXT_PE_TEXT_OPTION = 267, TEXT_PE_TEXT_PROMPT = 1328;

// The status line while editing (layout mode 7): the pen state, the pen type and the tool in
// use, each an image.
inline constexpr std::uint16_t PE_STATUS_MODE = 7;
inline constexpr std::uint8_t PE_STATUS_PEN_STATE = 33, PE_STATUS_PEN_TYPE = 34, PE_STATUS_TOOL = 35;
inline constexpr std::uint16_t PE_IMAGE_PEN_BLACK = 63, PE_IMAGE_PEN_WHITE = 64, PE_IMAGE_PEN_DOTTED = 65,
                               PE_IMAGE_PEN_UP = 66, PE_IMAGE_PEN_DOWN = 67, PE_IMAGE_FILL = 68, PE_IMAGE_TEXT = 69,
                               PE_IMAGE_SMALL = 70, PE_IMAGE_LINE = 71, PE_IMAGE_RECTANGLE = 72,
                               PE_IMAGE_CIRCLE = 73;

struct PeEditorView {
  const MonoBitmap* picture;
  PeArea area;
  PeCursor cursor;
  std::uint8_t pen;
  bool pen_down;
  std::uint8_t state;
  std::uint8_t index;  // the picture came from; PE_INDEX_NEW for a new one
};
PeEditorView pe_editor_view();
// The size class a new picture gets (the start menu's size choice sets it).
void pe_editor_size_class_set(std::uint8_t size_class);

std::uint16_t pe_editor_appl(std::uint16_t code);
std::uint16_t pe_tool_appl(std::uint16_t code);
std::uint16_t pe_fill_appl(std::uint16_t code);
std::uint16_t pe_small_tool_appl(std::uint16_t code);  // 249
std::uint16_t pe_text_tool_appl(std::uint16_t code);   // 250
// The text tool's text (the editor types into it) and its box while it is being placed.
const Ucs2Char* pe_text_tool_text();
bool pe_text_tool_box(int* x, int* y, int* width, int* height);
void pictures_install();
// A bitmap a chooser hands the editor (taken over; a later one replaces an untaken one): a
// small picture's cell, a selected region.
void pe_editor_handover(MonoBitmap* picture);
std::uint8_t pe_editor_size_class();

// Frees the editor's picture and forgets its state (tests and power-off).
void pe_editor_reset();
