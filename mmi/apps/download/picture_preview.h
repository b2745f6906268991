// The preview of a downloaded multi-frame picture (application 49): the picture animated,
// moved about with the digit keys when it is larger than the screen and, in crop mode, cut to
// the visible 96 x 65 window by the left softkey. Started with the content record in the
// first argument and the crop mode (1) in the second; the record stays its owner's. The cut
// picture comes back in the first argument slot with APPL_CLOSE_DONE (its length in the
// second). UI task.
#pragma once

#include <cstdint>

#include "mmi/framework/win/win_manager.h"

inline constexpr std::uint16_t APPL_PICTURE_PREVIEW = 49;
inline constexpr std::uint16_t MCD_TIMER_FRAME = 118, MCD_TIMER_FRAME_OFF = 129;
inline constexpr std::uint16_t MCD_EVENT_FRAME_STEP = 6547, MCD_EVENT_FRAME_OFF = 6141;
inline constexpr std::uint16_t MCD_FRAME_OFF_TICKS = 104;
inline constexpr std::uint8_t MCD_PREVIEW_PAINTER = 17;
// Pictures higher than this take the whole screen.
inline constexpr std::uint32_t MCD_PREVIEW_SMALL_ROWS = 54;

struct McdPreviewView {
  bool open;
  bool crop;
  bool frame_on;
  std::uint8_t window;  // WIN_MCD_CROP_FULL or WIN_MCD_CROP_SOFTKEYS
  std::uint32_t x, y;   // the visible window's top left in the picture
  std::uint32_t frame;
};
McdPreviewView mcd_preview_view();

std::uint16_t mcd_preview_appl(std::uint16_t code);
// The painter of the two preview windows: the frame centred, the dotted crop frame around it.
void mcd_preview_paint(std::uint8_t painter, WinInstance* window, std::uint8_t kind, std::uint8_t area);
void picture_preview_install();
void picture_preview_reset();
