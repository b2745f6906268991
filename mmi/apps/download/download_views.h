// The download views of ringing tones (application 38) and of pictures and screen savers
// (48): started with a content record (first argument 2), they show or play it, save it where
// that kind lives and report the end of their work with event 6100. UI task.
#pragma once

#include <cstddef>
#include <cstdint>

#include "java/download/content_download.h"

inline constexpr std::uint16_t APPL_TONE_VIEW = 38, APPL_PICTURE_VIEW = 48;
// The content record's flags word (its first word).
inline constexpr std::uint16_t MCD_FLAG_SAVE = 1, MCD_FLAG_SHOW_AT_ONCE = 2, MCD_FLAG_MORE = 4;
inline constexpr std::uint16_t MCD_EVENT_SAVE_AND_SET = 6130, MCD_EVENT_SAVE = 6131, MCD_EVENT_SHOW = 6132,
                               MCD_EVENT_DISCARD = 6133;
enum McdViewState : std::uint8_t { MCD_VIEW_IDLE = 0, MCD_VIEW_SHOWING = 4, MCD_VIEW_DISCARD = 5, MCD_VIEW_FINISHED = 6 };
// An OTA ringing tone longer than the player's note-list input is refused.
inline constexpr std::size_t MCD_TONE_MAX = 300;
inline constexpr std::uint16_t MCD_SAVER_GROUP = 128;
inline constexpr int MCD_SAVER_KIND_FIRST = 20, MCD_SAVER_KIND_LAST = 25;

struct McdViewInfo {
  std::uint8_t state;
  bool crop_asked;
};
McdViewInfo mcd_view_info();

std::uint16_t mcd_tone_view(std::uint16_t code);
std::uint16_t mcd_picture_view(std::uint16_t code);
void download_views_install();
void download_views_reset();
