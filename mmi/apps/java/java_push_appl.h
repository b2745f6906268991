// The push notice application (255): what to do with the messages that arrived for a suite
// that was not running: start it, ignore them or delete them. UI task only.
#pragma once

#include <cstdint>

inline constexpr std::uint16_t JAVA_PUSH_APPL = 255;
inline constexpr std::uint8_t MENU_JAVA_PUSH = 91;
inline constexpr std::uint16_t JAVA_PUSH_START = 6921, JAVA_PUSH_IGNORE = 6922, JAVA_PUSH_DELETE = 6923;

void java_push_appl_install();
std::uint16_t java_push_appl_handler(std::uint16_t code);
