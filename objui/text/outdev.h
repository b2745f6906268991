// OutDev, the toolkit's one text and line output device: resolves a text, prepares it for
// right-to-left display, breaks it into lines inside a rectangle, aligns each line, shortens
// the last one with an ellipsis and draws it through the guarded screen drawing; the same
// layout without drawing measures. MMI task only; results are static and overwritten by the
// next call.
#pragma once

#include <cstdint>

#include "mmi/framework/gfx/gfx_font.h"
#include "objui/widgets/core_widget.h"
#include "platform/objects/objui_services.h"

inline constexpr std::uint32_t OUTDEV_DRAW_LINE = 0x3010;
inline constexpr std::uint32_t OUTDEV_FILL_RECT = 0x3011;
inline constexpr std::uint32_t OUTDEV_DRAW_TEXT = 0x3012;
inline constexpr std::uint32_t OUTDEV_MEASURE_TEXT = 0x3013;
inline constexpr std::uint32_t OUTDEV_CLEAR = 0x3015;
inline constexpr std::uint32_t OUTDEV_BEGIN = 0x3016;
inline constexpr std::uint32_t OUTDEV_END = 0x3017;
inline constexpr std::uint32_t OUTDEV_DRAW_OWN = 0x3018;
inline constexpr std::uint32_t OUTDEV_MEASURE_OWN = 0x3019;

// TextAttr flags.
inline constexpr std::uint8_t TEXT_INVERSE = 0x01;
inline constexpr std::uint8_t TEXT_BLINK = 0x02;
inline constexpr std::uint8_t TEXT_WRAP = 0x04;
inline constexpr std::uint8_t TEXT_SINGLE_LINE = 0x08;
inline constexpr std::uint8_t TEXT_SKIP_SPACES = 0x10;
inline constexpr std::uint8_t TEXT_BOTTOM = 0x40;
inline constexpr std::uint8_t TEXT_KEEP_SPACES = 0x80;

// Alignments.
inline constexpr std::uint32_t ALIGN_START = 1;
inline constexpr std::uint32_t ALIGN_END = 2;
inline constexpr std::uint32_t ALIGN_CENTRE = 3;
inline constexpr std::uint32_t ALIGN_LEFT = 4;
inline constexpr std::uint32_t ALIGN_RIGHT = 5;

struct TextAttr {
  std::uint16_t start;    // first character laid out; the commands rewrite it
  std::uint32_t command;  // scroll command, 0-8
  std::uint32_t align;
  const FontRecord* font_ref;
  const FontRecord* font;
  const FontRecord* alt_font;  // tried once when a line does not fit; null or == font: none
  std::uint8_t flags;
  std::uint8_t caret_on;
  std::uint16_t caret;
};

struct OutDev {
  Object head;
  TextAttr attr;
  std::uint8_t line_gap;
  std::uint8_t status;  // bit 0: the last layout reached the end of the text
  std::uint8_t max_lines;
  std::uint8_t underline;
  std::uint8_t fill_from_bottom;
  std::uint8_t tail_mode;
  std::uint8_t bottom_pass;
  std::uint8_t first_word_two_lines;
  std::uint8_t keep_leading_spaces;
  const std::uint16_t* ellipsis;     // null: none
  const std::uint16_t* more_marker;  // null: none
  ObjUiPaintState paint;             // the zone layouts' pass state, reset by MP_REDRAW
};

extern const ClassDescriptor OutDev_Class;
// The one device (made by the MessageParser); null before.
extern OutDev* outdev_instance;
// Set when not even the first line fitted and a more marker was set; a reader clears it.
extern std::uint8_t outdev_overflow;

// Resets every field to its default (the font is "small"/"plain").
void outdev_set_defaults(OutDev* dev);
