// Reminders: up to ten short notes with a date and an optional alarm, kept in 40 EEPROM slots
// of 12 bytes (variable 1872) chained by a slot map (variable 1871), a RAM index sorted by
// alarm for the minute tick, the alert and its ten-minute snoozes, and the vCalendar text of a
// sent reminder. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::int32_t VAR_REMINDER_MAP = 1871;
inline constexpr std::int32_t VAR_REMINDER_SLOTS = 1872;
inline constexpr std::size_t REMINDER_SLOTS = 40;
inline constexpr std::size_t REMINDER_SLOT_BYTES = 12;
inline constexpr std::size_t REMINDERS_MAX = 10;
inline constexpr std::size_t REMINDER_TEXT_SLOTS = 3;
inline constexpr std::size_t REMINDER_TEXT_BYTES = 36;  // the charset byte and the encoded text
inline constexpr std::uint8_t REMINDER_MAP_FREE = 0;
inline constexpr std::uint8_t REMINDER_MAP_HEAD = 255;
inline constexpr std::uint8_t REMINDER_MAP_LAST = 254;
inline constexpr std::uint8_t REMINDER_NO_TEXT = 254;
inline constexpr std::uint8_t REMINDER_NONE = 255;
inline constexpr std::int32_t REMINDER_ALARM_NONE = 0x7FFFFFFF;
inline constexpr std::uint32_t REMINDER_ALARM_SKIP = 0x80000000u;
inline constexpr std::uint8_t REMINDER_SNOOZE_STEP = 10;
inline constexpr std::uint8_t REMINDER_SNOOZE_LAST = 89;  // above it the snooze starts over
inline constexpr std::size_t REMINDER_VCALENDAR_MAX = 442;

inline constexpr std::uint16_t TIMER_REMINDER_ALERT = 92;
inline constexpr std::uint16_t REMINDER_ALERT_TICKS = 2500;
inline constexpr int UI_WORD_REMINDER_ALERT = 152;
inline constexpr std::uint16_t EV_REMINDERS_CHANGED = 1760;
inline constexpr std::uint16_t EV_REMINDER_INDEX = 1761;
inline constexpr std::uint16_t EV_REMINDER_RING = 1768;
inline constexpr std::uint16_t EV_REMINDER_QUIET = 1769;
inline constexpr std::uint16_t TONE_REMINDER = 18;
inline constexpr std::uint8_t REMINDER_APPL_BLOCKING = 10;  // no alert while it is current

struct ReminderHead {
  std::int32_t date = 0;  // the day's clock time
  std::int32_t alarm = REMINDER_ALARM_NONE;
  std::uint8_t kind = 0;  // bits 0-1
};
// The text as stored: a charset byte (1 ASCII, 2 8-bit, 3 UTF-8) and the encoded text.
struct ReminderText {
  std::array<std::uint8_t, REMINDER_TEXT_BYTES> bytes{};
  std::size_t length = 0;  // 0: no text
};

struct ReminderIndexEntry {
  std::int32_t alarm;
  std::uint32_t packed;  // bits 0-6 (year + 46) % 128, 7-10 month, 11-15 day, 16-17 kind, 18-23 head
};
struct ReminderIndex {
  std::array<ReminderIndexEntry, REMINDERS_MAX> entry{};
  std::uint8_t count = 0;
};
const ReminderIndex& reminder_index();

// Event 304: the index from the stored map and heads.
void reminder_index_load();
bool reminder_get(std::uint8_t n, ReminderHead* head, ReminderText* text);
// The editor's add and the remote link's (event 1765, `remote`); false when refused (ten
// reminders, too few free slots, or for the remote link a date or alarm outside the clock's
// range), and nothing is written then.
bool reminder_add(std::uint8_t kind, const ReminderHead& head, const ReminderText& text, bool remote = false);
bool reminder_delete(std::uint8_t n, bool remote = false);
void reminders_delete_all();

struct ReminderReply {
  std::int32_t date;
  std::int32_t alarm;  // 0 without one
  ReminderText text;
};
bool reminder_read_request(std::uint8_t n, ReminderReply* reply);

// The vCalendar text of a reminder; the length, or 0 when it does not fit.
std::size_t reminder_vcalendar(const ReminderHead& head, const ReminderText& text, char* out, std::size_t capacity);

// From the minute tick: the reminder due at `now` alerts.
void reminder_due_check(std::int32_t now);
// Events 1763, 1764, 1842.
void reminder_alert_dismiss();
// Event 1738 (timer 92): the alert's tone ends; its note stays until dismissed.
void reminder_alert_timeout();
inline constexpr std::uint16_t EV_REMINDER_ALERT_END = 1738;
// The snooze screen (application 181) opens on the running reminder; each 1762 is the next
// snooze of ten more minutes (after 90, 10 again), from the current minute. Its minutes.
void reminder_snooze_enter();
bool reminder_snoozed();
std::uint8_t reminder_snooze(std::int32_t now);
std::uint8_t reminder_running();

// Start-up: the minute tick's due check; tests: the RAM state cleared.
void reminders_install();
void reminders_reset();
