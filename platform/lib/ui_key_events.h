// The MMI events a key press becomes: the device task sends them, the UI task and the
// objects of the UI task take them.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t UI_KEY_DOWN = 200;
inline constexpr std::uint16_t UI_KEY_UP = 201;
