// The alarm clock's screens: the alarm clock (application 126), its time (127) and repeat
// (128) steps, the power-off alarm (129) and the clock display option (130). UI task only.
#pragma once
#include <cstdint>

inline constexpr std::uint16_t APPL_ALARM_CLOCK = 126;
inline constexpr std::uint16_t APPL_ALARM_TIME = 127;
inline constexpr std::uint16_t APPL_ALARM_REPEAT = 128;
inline constexpr std::uint16_t APPL_CLOCK_DISPLAY = 130;
inline constexpr std::uint16_t EV_ALARM_OFF = 1510;
inline constexpr std::uint16_t EV_ALARM_ONCE = 1620;
inline constexpr std::uint16_t EV_ALARM_WEEKDAYS = 1621;
inline constexpr std::uint16_t EV_CLOCK_SHOW = 1721;
inline constexpr std::uint16_t EV_CLOCK_LEFT = 1728;
// The device task's requests of the power-off alarm.
inline constexpr std::uint8_t DEV_POWER_UP = 6;
inline constexpr std::uint8_t DEV_STAY_OFF = 7;

std::uint16_t alarm_clock_handler(std::uint16_t code);
std::uint16_t alarm_time_handler(std::uint16_t code);
std::uint16_t alarm_repeat_handler(std::uint16_t code);
std::uint16_t power_off_alarm_handler(std::uint16_t code);
std::uint16_t clock_display_handler(std::uint16_t code);
// The alarm time query's text (tests).
const char* alarm_time_text();
// The weekday marks of the repeat step, Monday first (tests).
std::uint8_t* alarm_weekday_marks();
// Start-up: the handlers into the application table.
void alarm_apps_install();
