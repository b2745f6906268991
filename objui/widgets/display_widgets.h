// The display widgets of cards and other screens: TextWidget (multi-line text through the
// output device), LineWidget (a horizontal rule a percentage of its area wide),
// ScrollBitmapWidget (a picture, animated frame by frame, that scrolls by pixel rows when taller
// than its area) and BmpAnchorWidget (a picture link, framed while it has the focus).
// MMI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/framework/gfx/gfx_font.h"
#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t TEXTWIDGET_GET_ALIGN = 0x30B8;
inline constexpr std::uint32_t TEXTWIDGET_SET_ALIGN = 0x30B9;
inline constexpr std::uint32_t TEXTWIDGET_SET_TEXT = 0x30BA;
inline constexpr std::uint32_t TEXTWIDGET_GET_TEXT = 0x30BB;
inline constexpr std::uint32_t TEXTWIDGET_HEIGHT = 0x30BC;
inline constexpr std::uint32_t SCROLLBITMAP_LINE_DOWN = 0x5DB0;
inline constexpr std::uint32_t SCROLLBITMAP_LINE_UP = 0x5DB1;

inline constexpr std::uint16_t PROP_LINE_PERCENT = 0xC003;
inline constexpr std::uint16_t PROP_LINE_THICKNESS = 0xC002;
inline constexpr std::uint16_t PROP_IMAGE = 0x3011;
inline constexpr std::uint16_t PROP_IMAGE_WIDTH = 0xC003;
inline constexpr std::uint16_t PROP_IMAGE_HEIGHT = 0xC002;
inline constexpr std::uint16_t PROP_LOOPS = 0xC02E;
inline constexpr std::uint16_t PROP_FRAMES = 0xC02F;
inline constexpr std::uint16_t PROP_FRAME_SIZE = 0xC030;
inline constexpr std::uint16_t PROP_IMAGE_HALIGN = 0xC024;
inline constexpr std::uint16_t PROP_IMAGE_VALIGN = 0xC025;

inline constexpr std::uint8_t TEXTWIDGET_DEFAULT_STYLE = 20;
inline constexpr std::uint32_t SCROLL_MARKERS_ALL = 0xF100F1F1u;
inline constexpr std::uint8_t SCROLL_MARKER_SHOWN = 0xF1;
// Ticks of the animation timer per frame delay unit: delay x 10 ms over the 24 ms tick.
inline constexpr int SCROLLBITMAP_DELAY_MS = 10;

// A text widget's font choice and its parameters (the screen record's target word).
struct TextWidgetFont {
  const char* name;
  const char* style;
  std::uint8_t style_byte;
};
struct TextWidgetParameters {
  const std::uint16_t* text;
  std::uint32_t align;
  const TextWidgetFont* font;  // null: "small"/"plain", style 20
};

struct TextWidget {
  CoreWidget w;
  const std::uint16_t* text;
  ObjWord extra;
  std::uint32_t draw_mode;
  std::uint32_t mode;
  std::uint32_t align;
  const FontRecord* draw_font;
  const FontRecord* chosen_font;
  const FontRecord* default_font;
  std::uint8_t style;
  std::uint8_t big_font;
  std::uint8_t flag_a, flag_b;
};

struct LineWidget {
  CoreWidget w;
  std::uint8_t align, percent, thickness, visible, focusable;
};

// A scrolling picture's image record: its first 16-bit word is where the frames start, in
// 32-bit words; a record of the picture layout (objui/widgets/picture.h, 8 words) also gives
// the geometry the widget's own properties leave unset. Each frame is frame size bytes: a
// 16-bit delay in 10 ms, 2 spare bytes, then the pixels in pages of 8 rows.
inline constexpr std::size_t SCROLLBITMAP_FRAME_PREFIX = 4;

struct ScrollPosition {
  std::uint8_t x, y, shown_w, shown_h, first_line, shown_lines;
};

struct ScrollBitmapWidget {
  CoreWidget w;
  const std::uint8_t* image;
  const std::uint8_t* frames;  // the first frame
  std::uint8_t width, height;
  std::uint16_t loop_limit, frame_count, frame_size, loops, frame;
  std::uint8_t frame_started;
  std::uint8_t halign, valign;
  std::uint32_t markers;
  ScrollPosition position;
  std::uint8_t request;
  std::uint16_t timer;
  std::uint16_t last_ticks;  // the length the timer was last started for (tests read it)
};

struct BmpAnchorWidget {
  ScrollBitmapWidget s;
  std::uint8_t focused;
};

extern const WidgetClass TextWidget_Class;
extern const WidgetClass LineWidget_Class;
extern const WidgetClass ScrollBitmapWidget_Class;
extern const WidgetClass BmpAnchorWidget_Class;

// The timer length of a frame delay (units of 10 ms): at least one tick.
std::uint16_t scrollbitmap_delay_ticks(std::uint16_t delay);
