// The loading picture the screen shows from the machine's start until the MIDlet first paints:
// a cup, four animation frames and text 218. Java task only.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t JAVA_LOADING_IMAGE = 116;
inline constexpr std::uint16_t JAVA_LOADING_FRAME_FIRST = 109;  // 109 to 112
inline constexpr std::uint16_t JAVA_LOADING_TEXT = 218;
inline constexpr int JAVA_LOADING_EVERY = 10;  // calls between two pictures

// Called at the start of every wait of the machine.
void java_loading_screen();
// A run starts: counter and frame back to 0, nothing painted yet.
void java_loading_reset();
// The MIDlet painted (its first refresh): the picture stops.
void java_screen_painted_set();
bool java_screen_painted();
