// SelectBitmapWidget: a picture larger than its area, of which a view is shown; the view, or
// a blinking frame inside it, moves one pixel per request and stops at the edges. Pictures
// of several frames animate on a timer. The picture is of the multi-frame layout
// (objui/widgets/picture.h), whose header gives the geometry the widget's properties leave
// unset. MMI task only.
#pragma once

#include <cstdint>

#include "objui/widgets/core_widget.h"

inline constexpr std::uint32_t SELBMP_LEFT = 0x6150;
inline constexpr std::uint32_t SELBMP_RIGHT = 0x6151;
inline constexpr std::uint32_t SELBMP_DOWN = 0x6152;
inline constexpr std::uint32_t SELBMP_UP = 0x6153;
inline constexpr std::uint32_t SELBMP_SHOW = 0x6154;  // a frame record: the frame moves from now on

// Scroll modes: the move the next draw makes.
inline constexpr std::uint8_t SELBMP_MODE_UP = 0;
inline constexpr std::uint8_t SELBMP_MODE_DOWN = 1;
inline constexpr std::uint8_t SELBMP_MODE_LEFT = 2;
inline constexpr std::uint8_t SELBMP_MODE_RIGHT = 3;
inline constexpr std::uint8_t SELBMP_MODE_CENTRE = 8;
inline constexpr std::uint8_t SELBMP_MODE_NONE = 9;

inline constexpr std::uint16_t SELBMP_AT_TOP = 101;     // an up move blocked at the picture's top
inline constexpr std::uint16_t SELBMP_AT_BOTTOM = 102;  // a down move blocked at its bottom
inline constexpr std::uint16_t SELBMP_BLINK_TICKS = 20;

// The view over the picture (x, y its offset; w, h the size shown) and the frame inside the
// view (x, y from the view's corner). Both are the owner's records; the widget writes them.
struct SelectBitmapRect {
  std::uint16_t x, y, w, h;
};

struct SelectBitmapWidget {
  CoreWidget w;
  const std::uint8_t* image;  // the picture (property 0x3011)
  const std::uint8_t* frames;  // frame 0's 4-byte header
  std::uint16_t width, height, loop_limit, frame_count, frame_size;
  std::uint16_t frame, loops;
  SelectBitmapRect* view;  // the owner's (WIDGET_SET_PROPERTIES b), else own_view
  SelectBitmapRect own_view;
  SelectBitmapRect* cursor;  // from SELBMP_SHOW; null: the view moves
  std::uint8_t mode;
  std::uint8_t blocked;     // the last move could not be made
  std::uint8_t cursor_on;   // the blinking frame is shown
  std::uint8_t frame_started;
  std::uint8_t blink_pending;
  std::uint16_t frame_timer, blink_timer;
};

extern const WidgetClass SelectBitmapWidget_Class;
