// The countdown timer: a single countdown or one of five sets of intervals, counted in
// minutes on kernel timer 51 whether or not its screens are shown. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr std::uint16_t TIMER_COUNTDOWN = 51;
inline constexpr std::uint16_t TIMER_COUNTDOWN_ALERT = 52;
// A countdown minute in kernel ticks: the handset counted 2490, not 2500.
inline constexpr std::uint16_t COUNTDOWN_MINUTE_TICKS = 2490;
inline constexpr std::uint16_t COUNTDOWN_ALERT_TICKS = 1250;
inline constexpr std::uint8_t STATUS_ITEM_COUNTDOWN = 25;
inline constexpr std::uint8_t ICON_COUNTDOWN = 47;
inline constexpr std::uint16_t EV_COUNTDOWN_DONE = 1221;
inline constexpr std::uint16_t EV_COUNTDOWN_ALERT = 1225;
inline constexpr std::uint16_t EV_BACKLIGHT_ON = 7005;
inline constexpr std::uint16_t EV_VIBRA_ALERT = 7006;
inline constexpr std::uint8_t ALERT_VOLUME = 241;
inline constexpr int UI_WORD_IN_CALL = 66;
inline constexpr int UI_WORD_CALL_ALERT = 140;

inline constexpr std::uint8_t COUNTDOWN_SETS = 5;
inline constexpr std::uint8_t COUNTDOWN_SINGLE = 5;  // the running "set" of a single countdown
inline constexpr std::uint8_t COUNTDOWN_NONE = 10;
// A set's intervals: the insertion rule keeps 9; a stored count of 10 or more is invalid.
inline constexpr std::uint8_t COUNTDOWN_INTERVALS_MAX = 9;
inline constexpr std::uint8_t COUNTDOWN_RECORD_SLOTS = 10;
inline constexpr std::size_t COUNTDOWN_NAME_CHARS = 12;
inline constexpr std::uint16_t COUNTDOWN_GROUP = 139;
inline constexpr std::size_t COUNTDOWN_RECORD_USED = 348;
inline constexpr std::size_t COUNTDOWN_RECORD_BYTES = 400;

using CountdownText = std::array<char16_t, COUNTDOWN_NAME_CHARS + 1>;

struct CountdownInterval {
  std::uint32_t minutes = 0;
  CountdownText note{};
};
struct CountdownSet {
  CountdownText name{};
  std::uint8_t count = 0;
  std::array<CountdownInterval, COUNTDOWN_RECORD_SLOTS> interval{};
};

struct CountdownState {
  std::uint32_t remaining = 0;  // minutes; 0 not running
  std::uint32_t set_time = 0;
  std::uint8_t set = COUNTDOWN_NONE;
  std::uint8_t interval = 0;
  CountdownText note{};
  std::uint8_t alert_tone = 0;  // the tone of the last alert
};
const CountdownState& countdown_state();

// The record's bytes and back; decoding cuts texts to 12 characters and turns a note that
// starts with 0xFFFF into an empty one. False when the record holds no valid set.
void countdown_set_encode(const CountdownSet& set, std::uint8_t* record);
bool countdown_set_decode(const std::uint8_t* record, CountdownSet* set);

std::unique_ptr<CountdownSet> countdown_set_read(std::uint8_t n);
bool countdown_set_write(const CountdownSet& set, std::uint8_t n);
std::uint8_t countdown_sets_used();
std::uint8_t countdown_first_free_set();
void countdown_sets_reset();

// "hh:mm": minutes, or the position - 5 of the first bad character.
int countdown_time_parse(const char* text);
void countdown_time_split(std::uint32_t minutes, std::uint8_t* hours, std::uint8_t* mins);
std::size_t countdown_time_format(std::uint32_t minutes, char* out, std::size_t capacity);
bool countdown_interval_insert(CountdownSet* set, std::uint8_t index);
// The index to show next; the set unchanged (and `index`) when it has a single interval.
std::uint8_t countdown_interval_delete(CountdownSet* set, std::uint8_t n, std::uint8_t index);

// Event 1220, timer 51 expired.
void countdown_expired();
// Event 1236: `set` 0-4 runs that set from its first interval, COUNTDOWN_SINGLE runs
// `minutes` with `note`.
void countdown_start(std::uint8_t set, std::uint32_t minutes = 0, const CountdownText* note = nullptr);
// A set from its interval `interval` (the set as stored now); false when there is none.
bool countdown_start_interval(std::uint8_t set, std::uint8_t interval);
// Event 1237.
bool countdown_next_interval();
// Event 1226 (timer 52): the alert's tone ends.
void countdown_alert_end();
inline constexpr std::uint16_t EV_COUNTDOWN_ALERT_END = 1226;
// Event 1224.
void countdown_stop();
void countdown_reset();
