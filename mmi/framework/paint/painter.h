// The painters of window contents: one function per kind of content, called by the layout
// and drawing pass through WinPainterTable with the kinds of win_manager.h. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/paint/clock_face.h"
#include "mmi/framework/gfx/gfx_blit.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/date_time.h"

// Painter slots.
inline constexpr std::uint8_t PAINTER_TEXT = 0;
inline constexpr std::uint8_t PAINTER_SOFTKEY = 1;
inline constexpr std::uint8_t PAINTER_STATUS = 2;
inline constexpr std::uint8_t PAINTER_RF_BAR = 3;
inline constexpr std::uint8_t PAINTER_BATTERY_BAR = 4;
inline constexpr std::uint8_t PAINTER_ICON = 5;
inline constexpr std::uint8_t PAINTER_PICTURE = 6;
inline constexpr std::uint8_t PAINTER_LINE = 7;
inline constexpr std::uint8_t PAINTER_BOX = 8;
inline constexpr std::uint8_t PAINTER_CHAR_GRID = 9;
inline constexpr std::uint8_t PAINTER_LEVEL_BAR = 10;
inline constexpr std::uint8_t PAINTER_PROGRESS = 11;
inline constexpr std::uint8_t PAINTER_TAB = 12;
inline constexpr std::uint8_t PAINTER_ANALOG_CLOCK = 14;
inline constexpr std::uint8_t PAINTER_DIGITAL_CLOCK = 15;
inline constexpr std::uint8_t PAINTER_CLEAR = 16;
inline constexpr std::uint8_t PAINTER_TEXT_2 = 18;
inline constexpr std::uint8_t PAINTER_NOTHING = 19;
inline constexpr std::uint8_t PAINTER_BATTERY_AREA = 21;
inline constexpr std::uint8_t PAINTER_RF_AREA = 22;

inline constexpr int UI_WORD_BAR_STYLE = 155;  // low byte: the style of both status bars

// Fills the framework's slots of the table (the browser's 13 and 17 and the indicators' 20
// are left to their owners) and points the painters' images at the image table. Start-up,
// before the UI task runs.
void painters_install(std::array<WinPainterFn, WIN_PAINTER_SLOTS>& table);

// Where the image records behind image ids come from: painters_install points it at the
// image table (ui_image_get); unset, no image is found and image painters draw nothing.
using PainterImageSource = const GfxImage* (*)(std::uint16_t id);
void painter_image_source_set(PainterImageSource source);
const GfxImage* painter_image(std::uint16_t id);

// Where a progress image whose level ran past its end sends its animation slot (the
// animations' window setter); none: nothing.
using PainterAnimWindowFn = void (*)(std::uint8_t slot, std::uint8_t window);
void painter_anim_window_set_fn(PainterAnimWindowFn fn);

// The clocks' date and time when their window shows no date-time record (the real-time
// clock's reader); none: 1 January 2050 00:00, the phone's base time.
using PainterClockFn = DateTime (*)();
void painter_clock_source_set(PainterClockFn fn);

// Contents by painter. Coordinates of line and box descriptors are relative to the window.
struct LevelBar {
  std::uint8_t kind;   // LEVEL_BAR_KINDS
  std::uint8_t count;  // segments shown
};
struct ProgressImage {
  std::uint16_t image;
  std::uint8_t level;
  std::uint8_t flags;  // PROGRESS_*
  std::uint8_t anim_slot;
};
inline constexpr std::uint8_t PROGRESS_DRAW_REST = 1 << 0;
inline constexpr std::uint8_t PROGRESS_SCALED = 1 << 1;  // level in 255ths of the width
struct TabImage {
  std::uint16_t image;
  std::uint8_t x, y;
};
// paint_line takes a LinePlacement, paint_box a BoxPlacement (gfx_line.h), paint_picture a
// MonoBitmap, paint_icon an image id in the content's low 16 bits, the two clocks a DateTime
// (the idle screen's clock record) or nothing for the clock source's time.

// The level bars.
struct LevelBarSegment {
  std::uint16_t image;
  std::uint8_t src_x, src_y, width, height;
  std::uint8_t op;
};
inline constexpr std::size_t LEVEL_BAR_SEGMENTS = 10;
inline constexpr std::size_t LEVEL_BAR_ROWS = 4;
inline constexpr std::size_t LEVEL_BAR_KINDS = 2;
inline constexpr std::uint8_t LEVEL_BAR_MODE_ANY = 0xFF;  // ends a kind's search
inline constexpr std::uint8_t LEVEL_BAR_LEFT_TO_RIGHT = 1 << 0;
inline constexpr std::uint8_t LEVEL_BAR_TOP_ALIGNED = 1 << 2;
struct LevelBarRow {
  std::array<LevelBarSegment, LEVEL_BAR_SEGMENTS> segments;
  std::uint8_t mode_mask;
  std::uint8_t spacing;
  std::uint8_t flags;
};
extern const std::array<LevelBarRow, LEVEL_BAR_ROWS> LevelBarRows;
extern const std::array<std::uint8_t, LEVEL_BAR_KINDS> LevelBarStart;
// The row of a bar kind for the display mode (low byte of UI word 154); null for a bad kind.
const LevelBarRow* level_bar_row(std::uint8_t kind);

// The painters (WinPainterFn).
void paint_status(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_rf_bar(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_battery_bar(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_icon(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_picture(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_line(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_box(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_char_grid(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_level_bar(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_progress(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_tab(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_analog_clock(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_digital_clock(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_clear(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_nothing(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_battery_area(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void paint_rf_area(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);

// Shared by the painters: the content's top-left corner on the screen (after the margins)
// and its size as measured.
struct PainterBox {
  int x, y, width, height;
};
PainterBox painter_content_box(const WinInstance* window);
// Kind 5 without content: the window's size.
void painter_measure_window(WinInstance* window);
// Kind 5 of the painters that fill their area: the area's rectangle.
void painter_measure_area(WinInstance* window);
// What every painter does first: nothing for no window, the layout tags for kind 6. True
// when that was all.
bool painter_preamble(WinInstance* window, std::uint8_t kind);
bool painter_drawing(std::uint8_t kind);  // draw or redraw
// An image's rectangle (sx, sy, w, h) at (x, y) on the screen, cut to the screen.
void painter_image_part_draw(const GfxImage* image, int x, int y, int sx, int sy, int w, int h, std::uint8_t op);
// Kind 5 of an image painter: the image's size, or the window's without an image.
void painter_measure_image(WinInstance* window, const GfxImage* image);
