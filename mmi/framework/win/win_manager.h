// The window manager: applications show content in named windows; shown windows are
// instances kept per screen area, laid out and drawn by win_refresh at the end of each UI
// pass. UI task only.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "mmi/framework/win/win_defs.h"

// The style record the layout tags give a window.
struct WinStyle {
  std::uint16_t line;  // bits 0-4 line height, 5-8 text rows, 13-15 line spacing
  std::uint8_t font;
  std::uint8_t flags;
  std::uint16_t word;  // bits 0-3 border style; alignment bits below
  std::uint8_t margin_top, margin_bottom, margin_left, margin_right;
  std::uint8_t extra;
};
inline constexpr std::uint16_t WIN_STYLE_BORDER_MASK = 0x000F;
inline constexpr std::uint16_t WIN_STYLE_SECOND_PLANE = 1 << 4;  // ATB
inline constexpr std::uint16_t WIN_STYLE_HIGHLIGHT = 1 << 6;     // ATI
inline constexpr std::uint16_t WIN_STYLE_LEFT = 1 << 11;
inline constexpr std::uint16_t WIN_STYLE_RIGHT = 1 << 12;
inline constexpr std::uint16_t WIN_STYLE_TOP = 1 << 13;
inline constexpr std::uint16_t WIN_STYLE_BOTTOM = 1 << 14;
inline constexpr std::uint16_t WIN_STYLE_TEXT_ATTR_SHIFT = 4;

// Neighbour links, in this order.
inline constexpr int WIN_BELOW = 0;
inline constexpr int WIN_RIGHT = 1;
inline constexpr int WIN_ABOVE = 2;
inline constexpr int WIN_LEFT = 3;

// Relation flags.
inline constexpr std::uint8_t WIN_REL_CONFORM_RIGHT = 1 << 0;
inline constexpr std::uint8_t WIN_REL_CONFORM_LEFT = 1 << 1;
inline constexpr std::uint8_t WIN_REL_CONFORM_BELOW = 1 << 2;
inline constexpr std::uint8_t WIN_REL_CONFORM_ABOVE = 1 << 3;
inline constexpr std::uint8_t WIN_REL_STACKED = 1 << 4;
inline constexpr std::uint8_t WIN_REL_KEEP_WIDTH = 1 << 7;

// Relation types of win_show_ex / win_relate: where the new window goes next to the base.
inline constexpr std::uint8_t WIN_RELATE_LEFT = 1;
inline constexpr std::uint8_t WIN_RELATE_RIGHT = 2;
inline constexpr std::uint8_t WIN_RELATE_ABOVE = 3;
inline constexpr std::uint8_t WIN_RELATE_BELOW = 4;

// State flags.
inline constexpr std::uint16_t WIN_ST_TAG_CHANGED = 1 << 0;
inline constexpr std::uint16_t WIN_ST_STYLE_APPLIED = 1 << 1;
inline constexpr std::uint16_t WIN_ST_MEASURED = 1 << 2;
inline constexpr std::uint16_t WIN_ST_FIRST_DRAW = 1 << 3;
inline constexpr std::uint16_t WIN_ST_DRAWN = 1 << 4;
inline constexpr std::uint16_t WIN_ST_HIDDEN = 1 << 5;
inline constexpr std::uint16_t WIN_ST_OVERFLOW = 1 << 6;  // set by a painter while measuring
// Per-pass placement bits.
inline constexpr std::uint16_t WIN_ST_PLACED = 1 << 8;
inline constexpr std::uint16_t WIN_ST_EXCLUDED = 1 << 9;
inline constexpr std::uint16_t WIN_ST_LINE_CONFORMED = 1 << 10;
inline constexpr std::uint16_t WIN_ST_X_SET = 1 << 11;
inline constexpr std::uint16_t WIN_ST_PLACED_BEFORE = 1 << 12;  // placed once this pass already
inline constexpr std::uint16_t WIN_ST_PASS_BITS = 0xFF00;

struct WinInstance {
  WinInstance* next;
  WinInstance* prev;
  std::array<WinInstance*, 4> link;  // below, right, above, left
  std::uint8_t relation;
  std::uint8_t instance;
  WinStyle style;
  const void* content;  // null: nothing shown
  std::uintptr_t value;
  std::uint8_t painter;
  std::uint16_t state;
  std::uint8_t id;
  std::uint8_t tag;
  std::uint8_t area;
  std::uint8_t def_flags;
  std::int16_t x, y, width, height;                   // the window
  std::int16_t content_x, content_width, content_height;  // content size includes margins once measured
  std::int16_t text_y;
  std::uint8_t language;
};

// Painter slots: kind 1 draw after a change, 2 draw again, 3 the window closes, 4 it became
// hidden or covered, 5 measure (set content width and height), 6 apply the layout tags.
// Area painters are called with a null window and their area.
inline constexpr std::size_t WIN_PAINTER_SLOTS = 23;
inline constexpr std::uint8_t WIN_AREA_PAINTER_BASE = 19;
inline constexpr std::uint8_t WIN_PAINT_DRAW = 1;
inline constexpr std::uint8_t WIN_PAINT_REDRAW = 2;
inline constexpr std::uint8_t WIN_PAINT_CLOSE = 3;
inline constexpr std::uint8_t WIN_PAINT_HIDE = 4;
inline constexpr std::uint8_t WIN_PAINT_MEASURE = 5;
inline constexpr std::uint8_t WIN_PAINT_APPLY_TAGS = 6;
using WinPainterFn = void (*)(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
// Empty slots do nothing (the painters' module fills them in at start-up).
extern std::array<WinPainterFn, WIN_PAINTER_SLOTS> WinPainterTable;

struct WinAreaSlot {
  WinInstance* head;
  std::uint8_t flags;
  std::int16_t x, y, width, height;
};
inline constexpr std::uint8_t AREA_HAS_WINDOWS = 1 << 0;
inline constexpr std::uint8_t AREA_LAYOUT = 1 << 1;
inline constexpr std::uint8_t AREA_DRAWN = 1 << 2;
inline constexpr std::uint8_t AREA_RECT_CACHED = 1 << 3;

struct WinCursorState {
  std::uint8_t window = WIN_NONE;
  std::uint16_t position = 0;
  std::uint16_t first_line = 0;
  std::vector<std::uint8_t> lines;  // one byte per text line, filled by the measuring painter
  std::uint16_t lines_per_screen = 0;
  std::int16_t tallest = 0;
  std::uint8_t blink = 0;  // 0 off, 1 on, 2 blinking (timer running)
  std::uint8_t phase = 0;
};
inline constexpr std::uint8_t WIN_LINE_PAGE = 0xFE;
inline constexpr std::uint8_t WIN_LINE_OTHER = 0xFD;
inline constexpr std::uint8_t WIN_LINE_BREAK = 0xFF;
inline constexpr std::size_t WIN_LINE_TABLE_START = 15;
inline constexpr std::size_t WIN_LINE_TABLE_GROWTH = 25;
inline constexpr std::uint16_t WIN_CURSOR_TIMER = 89;
inline constexpr std::uint16_t WIN_CURSOR_BLINK_TICKS = 5000;

struct WinManState {
  std::array<WinAreaSlot, AREA_COUNT> areas{};
  WinCursorState cursor;
  std::uint8_t shield_id = WIN_NONE;
  std::uint8_t shield_instance = 0;
  bool layout_pending = false;
  bool layout_running = false;
  bool lazy_refresh = false;
};
extern WinManState WinMan;

// Reports of the layout (messages with the window name and instance); none: dropped.
using WinTraceFn = void (*)(const char* text);
void win_trace_set(WinTraceFn fn);
void win_trace(const char* format, const WinInstance* window);

struct WinGeometry {
  std::int16_t x, y, width, height;
  std::uint8_t tag;
  std::uint8_t flags;
};

WinInstance* win_lookup(std::uint8_t id, std::uint8_t instance);
WinInstance* win_find_any(std::uint8_t id);
WinInstance* win_create(std::uint8_t id, std::uint8_t instance, std::uint8_t area, bool insert);
void win_destroy(std::uint8_t id, std::uint8_t instance);
void win_destroy(WinInstance* window);
bool win_show(std::uint8_t id, const void* content);
bool win_show_ex(std::uint8_t id, std::uint8_t instance, std::uint8_t relation, const void* content,
                 std::uint8_t flags);
bool win_attach(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t type,
                std::uint8_t flags);
void win_relate(WinInstance* base, WinInstance* added, std::uint8_t type, std::uint8_t flags);
bool win_related(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint8_t type);
bool win_invalidate(std::uint8_t id, std::uint8_t instance);
void win_mark_dirty(WinInstance* window);
bool win_tag_set(std::uint8_t id, std::uint8_t instance, std::uint8_t tag);
bool win_painter_set(std::uint8_t id, std::uint8_t instance, std::uint8_t painter);
bool win_hidden_set(std::uint8_t id, std::uint8_t instance, bool on);
bool win_font_set(std::uint8_t id, std::uint8_t instance, std::uint8_t font);
bool win_text_attr_set(std::uint8_t id, std::uint8_t instance, std::uint8_t bit, bool on);
bool win_geometry_get(std::uint8_t id, std::uint8_t instance, WinGeometry* record);
void win_close_flagged();
void win_invalidate_all();
void win_reset();
void win_refresh();
void win_lazy_refresh_set(bool on);
bool win_lazy_refresh_get();
// The area's rectangle for the display mode (the first variant row that serves it).
const AreaRectRow& win_area_variant(std::uint8_t area);
// Calls a window's painter slot (nothing for an empty slot or an index out of range).
void win_paint(WinInstance* window, std::uint8_t kind);
void win_area_paint(std::uint8_t area, std::uint8_t kind);

// Cursor window and softkey shield.
bool win_cursor_window_set(std::uint8_t id, const void* content);
bool win_cursor_move(int lines, std::uint16_t position);
std::uint16_t win_cursor_lines();
struct WinCursorInfo {
  std::uint16_t position;
  std::uint16_t first_line;
  std::uint16_t lines_below;  // text lines after the ones on screen
};
// False without a cursor window. Lays the window out first when it is not measured.
bool win_cursor_info(WinCursorInfo* info);
void win_cursor_line_add(std::uint8_t entry);  // for the measuring painter
void win_cursor_blink(std::uint8_t state);
bool win_shield_show(std::uint8_t id, const void* content);
void win_shield_close();

// The layout and drawing pass.
void win_layout();
