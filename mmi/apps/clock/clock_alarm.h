// The clock in idle and the status area, setting the time, the alarm clock and the network's
// time. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/apps/clock/clock_format.h"

// UI words of the clock.
inline constexpr int UI_WORD_CLOCK_HIDDEN = 25;
inline constexpr int UI_WORD_CLOCK_12H = 26;
inline constexpr int UI_WORD_AUTO_TIME = 36;  // 0 off, 1 confirm large changes, 2 on
inline constexpr int UI_WORD_CLOCK_STARTED = 49;
inline constexpr int UI_WORD_ALARM_STATE = 50;
inline constexpr int UI_WORD_DATE_SET = 51;
inline constexpr int UI_WORD_ALARM_WEEKDAYS = 52;
inline constexpr int UI_WORD_ALERT_RINGING = 151;
inline constexpr std::uint16_t ALARM_OFF = 0;
inline constexpr std::uint16_t ALARM_ONCE = 1;
inline constexpr std::uint16_t ALARM_WEEKDAYS = 4;

// EEPROM variables: the alarm's time of day (hour, minute, second), the last network zone.
inline constexpr std::int32_t VAR_ALARM_TIME = 1870;
inline constexpr std::int32_t VAR_NET_ZONE = 1873;
inline constexpr std::uint8_t NET_ZONE_NONE = 255;
inline constexpr std::uint8_t NET_ZONE_QUARTERS_MAX = 48;
// A network time this close to the clock is taken without asking when asking is on.
inline constexpr std::int32_t NET_TIME_QUIET_SECONDS = 120;

// Events.
inline constexpr std::uint16_t EV_SETTINGS_CHANGED = 1950;
inline constexpr std::uint16_t EV_CLOCK_TICK = 1724;
inline constexpr std::uint16_t EV_STATUS_CLOCK = 1727;
inline constexpr std::uint16_t EV_NOTE_TIME = 1520;
inline constexpr std::uint16_t EV_NET_TIME_APPLIED = 6852;
inline constexpr std::uint16_t EV_TONE_STOP = 401;
inline constexpr std::uint16_t EV_TONE_PLAY = 400;
// Kernel timer of a ringing alarm; status item and icon of an armed alarm; the clock format
// flag of a started clock.
inline constexpr std::uint16_t TIMER_ALARM_RING = 91;
inline constexpr std::uint8_t STATUS_ITEM_ALARM = 24;
inline constexpr std::uint8_t STATUS_ITEM_CLOCK = 23;  // idle's status clock text
inline constexpr std::uint16_t APPL_START_EVENT = 1504;
inline constexpr std::uint8_t ICON_ALARM = 46;
inline constexpr std::uint8_t RTC_FORMAT_STARTED = 32;
inline constexpr std::uint16_t TONE_ALARM = 17;
inline constexpr std::uint8_t TONE_ALARM_VOLUME = 241;
// A ringing alarm's limit (timer 91) and the snooze.
inline constexpr std::uint16_t ALARM_RING_TICKS = 2500;
inline constexpr std::int32_t ALARM_SNOOZE_SECONDS = 600;
// UI word 151 while the alarm rings and while it is snoozed.
inline constexpr std::uint16_t ALARM_RINGING = 1;
inline constexpr std::uint16_t ALARM_SNOOZED = 2;
// The alarm notes' keys and the ring's time-out.
inline constexpr std::uint16_t EV_ALARM_SNOOZE = 1731;
inline constexpr std::uint16_t EV_ALARM_STOP = 1732;
inline constexpr std::uint16_t EV_ALARM_RING_OUT = 1733;
inline constexpr std::uint16_t EV_ALARM_SNOOZE_STOP = 1735;
inline constexpr std::uint16_t APPL_POWER_OFF_ALARM = 129;
inline constexpr std::uint16_t TEXT_NOTE_TIME = 451;

// Texts of the language package the clock reads.
inline constexpr std::uint16_t TEXT_TIME_SEPARATOR = 1203;
inline constexpr std::uint16_t TEXT_TIME_TEMPLATE = 1603;
inline constexpr std::uint16_t TEXT_DATE_TEMPLATE = 720;
inline constexpr std::uint16_t TEXT_DATE_PATTERN = 536;
inline constexpr std::uint16_t TEXT_AM = 1196;
inline constexpr std::uint16_t TEXT_PM = 1201;

// The soft notes of the clock and its timers.
enum class ClockNote : std::uint8_t {
  alarm_expired,
  alarm_expired_pending,
  calendar_note,
  countdown_elapsed,
  countdown_continue,
  network_time,
  alarm_snooze,
  none,
};

// What the clock reaches outside the UI task's words and events. Unset entries do nothing,
// read nothing or answer "none"; the clock reads CLOCK_UNSET.
struct ClockHooks {
  std::int32_t (*rtc_time_get)() = nullptr;
  void (*rtc_time_set)(std::int32_t seconds) = nullptr;
  void (*rtc_date_set)(std::int32_t seconds) = nullptr;
  void (*rtc_stop)() = nullptr;
  void (*rtc_start)() = nullptr;  // a stopped clock runs again
  bool (*rtc_alarm_set)(std::int32_t seconds) = nullptr;
  bool (*rtc_alarm_clear)() = nullptr;
  void (*rtc_format_set)(std::uint8_t flags) = nullptr;
  std::uint8_t (*rtc_format_get)() = nullptr;
  bool (*var_read)(std::int32_t id, std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*var_write)(std::int32_t id, const std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*group_read)(std::uint16_t group, std::uint16_t record, std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*group_write)(std::uint16_t group, std::uint16_t record, const std::uint8_t* bytes, std::size_t n) = nullptr;
  void (*timer_start)(std::uint16_t id, std::uint16_t ticks) = nullptr;
  void (*timer_stop)(std::uint16_t id) = nullptr;
  // The note takes a copy of the text.
  void (*note_show)(ClockNote note, const char* text) = nullptr;
  void (*note_clear)(ClockNote note) = nullptr;
  ClockNote (*note_current)() = nullptr;
  void (*status_item_show)(std::uint8_t item, std::uintptr_t value) = nullptr;
  void (*status_item_remove)(std::uint8_t item) = nullptr;
  // Posts an event to the UI task's mailbox (what another task would send).
  void (*event_post)(std::uint16_t code, unsigned count, std::uintptr_t first) = nullptr;
  // The language's 8-bit text; null or empty takes the built-in English one.
  const char* (*text)(std::uint16_t id) = nullptr;
  // The stopwatch counter of the hardware in hundredths, its state and its controls.
  std::uint32_t (*stopwatch_counter)() = nullptr;
  std::uint8_t (*stopwatch_state)() = nullptr;  // 0 reset, 1 stopped, 2 running, 3 at maximum
  void (*stopwatch_command)(std::uint8_t command) = nullptr;
  // The device task: whether the handset is up only for its alarm, and its requests (6 power
  // up, 7 stay off).
  bool (*power_alarm)() = nullptr;
  void (*device_request)(std::uint8_t request) = nullptr;
  // The messages sender: content (a copy taken) sent by SMS to an application port, the
  // number asked of the user; false when the sender is busy.
  bool (*content_send)(const std::uint8_t* data, std::uint16_t length, std::uint16_t port) = nullptr;
  // The UI settings written to their EEPROM variable (the clock's words are among them).
  void (*settings_save)() = nullptr;
};
void clock_hooks_set(const ClockHooks& hooks);
const ClockHooks& clock_hooks();
std::int32_t clock_time_now();
const char* clock_text(std::uint16_t id);
void clock_post(std::uint16_t code, unsigned count = 0, std::uintptr_t first = 0);
// The clock's settings words changed (event 1950): they are saved at once, since the
// emulator's exit does not power the handset down and a set alarm must outlive it.
void clock_settings_changed();
// A note of the framework (event 550) of `kind` with a language text.
inline constexpr std::uint16_t EV_NOTE = 550;
void clock_note(std::uint8_t kind, std::uint16_t text_id);
// The same with a text formatted with two numbers (cut to CLOCK_NOTE_CHARS).
inline constexpr std::size_t CLOCK_NOTE_CHARS = 40;
void clock_note_numbers(std::uint8_t kind, std::uint16_t text_id, std::uint32_t first, std::uint32_t second = 0);

// The shared texts the minute tick keeps.
inline constexpr std::size_t CLOCK_SHARED_TEXT = 24;
struct ClockTexts {
  std::array<char, CLOCK_SHARED_TEXT> clock{};
  std::array<char, CLOCK_SHARED_TEXT> status_clock{};
  std::array<char, CLOCK_SHARED_TEXT> date{};
};
const ClockTexts& clock_texts();

std::uint16_t clock_date_layout();
// The time formatted for the notes (12- or 24-hour as set), put into text 451.
std::size_t clock_time_text_get(char* out, std::size_t capacity);
// An 8-bit text with its first "%S" ("%0S", "%N", "%U") replaced by value; a format
// without a placeholder (or empty) keeps its text, an empty one gives the value.
std::size_t clock_text_fill(const char* format, const char* value, char* out, std::size_t capacity);
void clock_time_set(std::int32_t seconds);
// Arms the clock alarm at the stored alarm time of day, on the next day it has not passed
// (and, with weekdays chosen, on the next chosen weekday). The armed moment, CLOCK_UNSET for
// none.
std::int32_t alarm_arm(std::int32_t now);
void alarm_time_set(std::int32_t seconds);
// The clock alarm went off (event 1730): it rings (tone, note, timer 91), or, with the
// handset up only for it, the power-off alarm screen opens. An alarm on chosen weekdays is
// armed for the next.
void alarm_rang(std::int32_t now);
// The alarm's notes and time-out: 1731 snooze, 1732 stop, 1733 rung out, 1735 snooze ended.
void alarm_ring_event(std::uint16_t code);
// The status clock text as the idle status line shows it (event 1727).
void clock_status_show(const char* text);
void alarm_settings_set(std::int32_t time, std::uint16_t date_set, std::uint16_t state, std::uint16_t weekdays);
void clock_minute_tick(std::int32_t now);

// The network's time: 6 BCD semi-octets (low digit first) or null, and the zone byte.
void net_time_received(const std::uint8_t* bcd, std::uint8_t zone);
void net_time_apply();
// The time a confirmation waits on; CLOCK_UNSET when none.
std::int32_t net_time_pending();

// Start-up and tests.
void clock_reset();
