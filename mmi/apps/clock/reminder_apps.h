// The reminders' screens: the reminders menu (application 122), the viewer (178), its options
// with sending by SMS (176), the editor (179), the snooze (181) and the organiser's entry (175).
// UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mmi/apps/clock/reminder_view.h"
#include "mmi/apps/clock/reminders.h"

inline constexpr std::uint16_t APPL_REMINDERS_MENU = 122;
inline constexpr std::uint16_t APPL_REMINDER_OPTIONS = 176;
inline constexpr std::uint16_t APPL_REMINDER_VIEW = 178;
inline constexpr std::uint16_t APPL_REMINDER_EDIT = 179;
inline constexpr std::uint16_t EV_REMINDER_SAVE = 1758;
inline constexpr std::uint16_t EV_REMINDER_ALARM_CHOICE = 1759;  // 1 an alarm, 0 none
// The editor's steps (UI word 63): the text, the alarm's choice, its date, its time.
inline constexpr std::uint16_t REMINDER_STEP_TEXT = 1, REMINDER_STEP_ALARM = 2, REMINDER_STEP_DATE = 3,
                               REMINDER_STEP_TIME = 4;
inline constexpr std::size_t REMINDER_TEXT_CHARS = 35;
inline constexpr std::uint16_t APPL_REMINDER_SNOOZE = 181;
inline constexpr std::uint16_t EV_REMINDER_SNOOZE = 1762;
inline constexpr std::uint16_t EV_REMINDER_SHOW = 1755;
inline constexpr std::uint16_t EV_REMINDER_MENU = 1756;
// The organiser's reminder entry (application 175): the day, viewing (1755) and adding (1757).
inline constexpr std::uint16_t APPL_REMINDER_ENTRY = 175;
inline constexpr std::uint16_t EV_REMINDER_NEW = 1757;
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
std::uint16_t reminder_editor_handler(std::uint16_t code);
std::uint16_t reminder_snooze_handler(std::uint16_t code);
std::uint16_t reminder_entry_handler(std::uint16_t code);
// The date the organiser's reminder entry shows (tests).
const char* reminder_entry_date();
// A typed text as stored: cut to 35 characters and then to what fits 35 encoded bytes, behind
// its charset byte (1 ASCII, 2 8-bit, 3 UTF-8); an empty text stays empty.
ReminderText reminder_text_encode(const std::uint16_t* text);
// The editor's text and time query buffers (tests).
std::uint16_t* reminder_editor_text();
char* reminder_editor_time();
// The reminder the viewer shows (1-based) and the texts of its status items (tests).
std::uint8_t reminder_view_current();
const char* reminder_view_item(std::uint8_t item);
// The shown reminder's text as UCS-2 (text 303 when it has none) (tests).
const std::uint16_t* reminder_view_text();
// Start-up: the handlers into the application table.
void reminder_apps_install();
