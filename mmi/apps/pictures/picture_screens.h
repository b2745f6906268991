// Choosing where a received picture message goes: the template slots (application 201, a
// list of pictures 8-13) and the slots 0-7 shown one by one (application 200). The message
// comes in the second start argument and stays its owner's. UI task.
#pragma once

#include <cstdint>

inline constexpr std::uint8_t PICTURE_CHOOSER_LIST = 33;
inline constexpr std::uint16_t EV_PICTURE_SCROLL_UP = 870, EV_PICTURE_SCROLL_DOWN = 871;
inline constexpr std::uint16_t TEXT_TEMPLATE_SAVED = 822, TEXT_PICTURE_SAVED_SLOT = 825;

std::uint16_t picture_template_slot_appl(std::uint16_t code);  // 201
std::uint16_t picture_slot8_appl(std::uint16_t code);          // 200
// The slot application 200 shows.
std::uint8_t picture_slot8_shown();
