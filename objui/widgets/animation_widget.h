// AnimationWidget: a bitmap widget that steps through the frames of the animation table
// entry for the UI language on a ComMgr timer, each frame shown for its duration scaled by the
// speed property, looping the entry's number of times (255 endless). MMI task only.
#pragma once

#include <cstdint>

#include "objui/widgets/bitmap_widget.h"

inline constexpr std::uint32_t ANIM_START = 0x3341;
inline constexpr std::uint32_t ANIM_STOP = 0x3342;
inline constexpr std::uint32_t ANIM_RESUME = 0x3343;
inline constexpr std::uint16_t PROP_ANIM_TABLE = 0x3012;
inline constexpr std::uint16_t PROP_ANIM_SPEED = 0xC02B;    // percent
inline constexpr std::uint16_t PROP_ANIM_FRAME = 0xC02C;
inline constexpr std::uint16_t PROP_ANIM_RUNNING = 0xC02D;
inline constexpr std::uint16_t ANIM_REPORT_RUNNING = 51;    // the new running value
inline constexpr std::uint16_t ANIM_REPORT_FRAME = 52;      // old, new frame index
inline constexpr std::uint16_t ANIM_REPORT_STOPPED_AT = 53;  // the frame index
inline constexpr std::uint8_t ANIM_ENDLESS = 255;
inline constexpr std::int32_t ANIM_FRAME_STOP = -1;

struct AnimFrame {
  std::int32_t duration_ms;  // -1 stop here; 0 ends the list
  std::uint16_t bitmap;
};
struct AnimEntry {
  std::uint16_t language_class;  // 0 ends the table
  std::uint8_t loops;
  const AnimFrame* frames;
};

struct AnimationWidget {
  CoreWidget w;
  const AnimEntry* entry;
  std::uint16_t timer;
  std::uint16_t frame;
  std::uint8_t loops_done;
  std::uint8_t running;
  std::uint8_t pending_start;  // started at the next draw
  std::uint8_t timer_pending;
};

extern const WidgetClass AnimationWidget_Class;
