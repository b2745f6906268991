// The language list that the settings open (run-time menu 9). UI task only.
#pragma once
#include <cstdint>

inline constexpr std::uint8_t LANG_MENU_LIST = 9;

// Loads the code page, repairs a language the package does not hold, and builds run-time
// menu 9 again: "automatic" (50) first, then every language of the package but the common
// one, by its name; choosing one stores it in UI word 21. False when a list or item could not
// be had.
bool lang_menu_build();
