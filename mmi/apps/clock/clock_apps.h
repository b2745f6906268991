// The clock's screens: setting the time (application 131) and the organiser entry's clock
// check (application 121). UI task only.
#pragma once
#include <cstdint>

inline constexpr std::uint16_t APPL_ORGANISER = 121;
inline constexpr std::uint16_t APPL_SET_TIME = 131;
inline constexpr std::uint16_t EV_TIME_QUERY = 1723;
inline constexpr std::uint16_t EV_TIME_AMPM = 1722;

std::uint16_t set_time_handler(std::uint16_t code);
std::uint16_t organiser_handler(std::uint16_t code);
// The time query's text (tests).
const char* set_time_text();
// Start-up: the handlers into the application table.
void clock_apps_install();
