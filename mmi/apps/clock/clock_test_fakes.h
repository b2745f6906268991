// A small handset for the clock's tests: the real-time clock, the EEPROM variables, the PMM
// records, the kernel timers, notes and status items as plain values.
#pragma once
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

// Tests set the inputs here, such as now, vars and counter, and read back what the clock did from
// the other fields. The hooks installed below work on one of these through clock_fake. Nothing
// here advances the time or runs a timer out by itself.
struct ClockFake {
  std::int32_t now = CLOCK_UNSET;
  bool stopped = false;  // a stopped clock reads as unset
  std::int32_t alarm = CLOCK_UNSET;
  std::uint8_t format = 0;
  std::map<std::int32_t, std::vector<std::uint8_t>> vars;
  // The key keeps groups apart only while record numbers stay below 100: group 3, record 2 is 302.
  std::map<int, std::vector<std::uint8_t>> records;  // group * 100 + record
  std::map<std::uint16_t, std::uint16_t> timers;     // running timers and their ticks
  std::vector<std::pair<ClockNote, std::string>> notes;
  ClockNote current = ClockNote::none;
  std::map<std::uint8_t, std::uintptr_t> status;
  std::uint32_t counter = 0;
  std::uint8_t counter_state = 0;
  std::vector<std::uint8_t> counter_commands;
  std::vector<std::uint16_t> posted;
  int settings_saves = 0;
  std::uint16_t saved_alarm_state = 0xFFFF;  // UI word 50 at the last save
};
// The hook lambdas capture nothing, so they reach the fake through this pointer; the fake must
// stay alive as long as a hook may be called.
inline ClockFake* clock_fake = nullptr;

inline void clock_fake_install(ClockFake& fake) {
  // The pointer is set first, so hooks left from an earlier test would already reach the new fake.
  // Words, queued events and the clock's own state are cleared before the new hooks go in.
  clock_fake = &fake;
  UiWords = {};
  while (ui_event_ring_next() != UI_QUEUE_EMPTY) {
  }
  clock_reset();
  ClockHooks h;
  h.rtc_time_get = [] { return clock_fake->stopped ? CLOCK_UNSET : clock_fake->now; };
  // Stopping leaves now as it is, so a restarted clock reads the same second again.
  h.rtc_stop = [] { clock_fake->stopped = true; };
  h.rtc_start = [] { clock_fake->stopped = false; };
  h.rtc_time_set = [](std::int32_t s) { clock_fake->now = s; };
  h.rtc_date_set = [](std::int32_t s) { clock_fake->now = s; };
  h.rtc_alarm_set = [](std::int32_t s) {
    clock_fake->alarm = s;
    return true;
  };
  h.rtc_alarm_clear = [] {
    clock_fake->alarm = CLOCK_UNSET;
    return true;
  };
  h.rtc_format_set = [](std::uint8_t f) { clock_fake->format = f; };
  h.rtc_format_get = [] { return clock_fake->format; };
  h.var_read = [](std::int32_t id, std::uint8_t* b, std::size_t n) {
    auto it = clock_fake->vars.find(id);
    // A missing or shorter entry fails and leaves the buffer untouched; a longer one gives its
    // first n bytes.
    if (it == clock_fake->vars.end() || it->second.size() < n) return false;
    std::memcpy(b, it->second.data(), n);
    return true;
  };
  h.var_write = [](std::int32_t id, const std::uint8_t* b, std::size_t n) {
    clock_fake->vars[id].assign(b, b + n);
    return true;
  };
  h.group_read = [](std::uint16_t g, std::uint16_t r, std::uint8_t* b, std::size_t n) {
    auto it = clock_fake->records.find(g * 100 + r);
    if (it == clock_fake->records.end() || it->second.size() < n) return false;
    std::memcpy(b, it->second.data(), n);
    return true;
  };
  h.group_write = [](std::uint16_t g, std::uint16_t r, const std::uint8_t* b, std::size_t n) {
    clock_fake->records[g * 100 + r].assign(b, b + n);
    return true;
  };
  h.timer_start = [](std::uint16_t id, std::uint16_t ticks) { clock_fake->timers[id] = ticks; };
  h.timer_stop = [](std::uint16_t id) { clock_fake->timers.erase(id); };
  h.note_show = [](ClockNote n, const char* t) {
    clock_fake->notes.emplace_back(n, t);
    clock_fake->current = n;
  };
  h.note_clear = [](ClockNote n) {
    // A note is cleared only while it is the one showing, so a late clear cannot take away its
    // successor; notes keeps the full history.
    if (clock_fake->current == n) clock_fake->current = ClockNote::none;
  };
  h.note_current = [] { return clock_fake->current; };
  h.status_item_show = [](std::uint8_t item, std::uintptr_t v) { clock_fake->status[item] = v; };
  h.status_item_remove = [](std::uint8_t item) { clock_fake->status.erase(item); };
  h.event_post = [](std::uint16_t code, unsigned, std::uintptr_t) { clock_fake->posted.push_back(code); };
  h.stopwatch_counter = [] { return clock_fake->counter; };
  h.stopwatch_state = [] { return clock_fake->counter_state; };
  h.stopwatch_command = [](std::uint8_t c) { clock_fake->counter_commands.push_back(c); };
  h.settings_save = [] {
    ++clock_fake->settings_saves;
    // Copied at the moment of the save, so a test can tell whether the word was set before it or
    // after.
    clock_fake->saved_alarm_state = ui_word(UI_WORD_ALARM_STATE);
  };
  clock_hooks_set(h);
}

// The codes of the events raised since the last call.
inline std::vector<std::uint16_t> clock_events_taken() {
  // Reading empties the ring, so a second call gives only what was raised in between; posted codes
  // are kept apart in the fake.
  std::vector<std::uint16_t> codes;
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) codes.push_back(c);
  return codes;
}
inline bool clock_event_seen(const std::vector<std::uint16_t>& codes, std::uint16_t code) {
  for (auto c : codes)
    if (c == code) return true;
  return false;
}
