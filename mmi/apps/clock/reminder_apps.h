// The reminders' screens: the reminders menu (application 122), the viewer (178), its options
// with sending by SMS (176) and the snooze (181). UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mmi/apps/clock/reminders.h"

inline constexpr std::uint16_t APPL_REMINDERS_MENU = 122;
inline constexpr std::uint16_t APPL_REMINDER_OPTIONS = 176;
inline constexpr std::uint16_t APPL_REMINDER_VIEW = 178;
inline constexpr std::uint16_t APPL_REMINDER_SNOOZE = 181;
inline constexpr std::uint16_t EV_REMINDER_SNOOZE = 1762;
inline constexpr std::uint16_t EV_REMINDER_SHOW = 1755;
inline constexpr std::uint16_t EV_REMINDER_MENU = 1756;
inline constexpr std::uint16_t EV_REMINDERS_CLEAR = 1771;
inline constexpr std::uint16_t EV_REMINDER_OPTION = 2450;
// The port a vCalendar object is sent to.
inline constexpr std::uint16_t VCALENDAR_PORT = 9205;
// Status items of the viewer: the alarm time, the date, the number.
inline constexpr std::uint8_t STATUS_ITEM_REMINDER_TIME = 27;
inline constexpr std::uint8_t STATUS_ITEM_REMINDER_DATE = 28;
inline constexpr std::uint8_t STATUS_ITEM_REMINDER_NUMBER = 29;

std::uint16_t reminders_menu_handler(std::uint16_t code);
std::uint16_t reminder_view_handler(std::uint16_t code);
std::uint16_t reminder_options_handler(std::uint16_t code);
std::uint16_t reminder_snooze_handler(std::uint16_t code);
// The reminder the viewer shows (1-based) and the texts of its status items (tests).
std::uint8_t reminder_view_current();
const char* reminder_view_item(std::uint8_t item);
// The shown reminder's text as UCS-2 (text 303 when it has none) (tests).
const std::uint16_t* reminder_view_text();
// Start-up: the handlers into the application table.
void reminder_apps_install();
