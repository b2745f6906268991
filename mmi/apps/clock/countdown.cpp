/*
 * Runs countdowns in whole minutes, either a single one or the intervals of a stored set, and
 * packs the sets into fixed-size records. A start copies the set, fills the shared state and arms
 * a one-minute timer; countdown_expired takes the expiries, re-arms until the last minute and then
 * raises the alert. After an interval that is not the last the run waits for
 * countdown_next_interval, and countdown_stop ends it. Hooks may be null and are tested before
 * use.
 */
#include "mmi/apps/clock/countdown.h"

#include <cstdio>

#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "port/byte_order.h"

namespace {

CountdownState state;
CountdownSet running_set;  // the running set's copy, read when it started

constexpr std::size_t kCountAt = 26;
// A slot takes 32 bytes, minutes in the first four and the note after them, so slot 2 starts at 28
// + 64 = 92.
constexpr std::size_t interval_at(std::size_t i) { return 28 + 32 * i; }
constexpr std::uint16_t kToneCall = 13, kToneQuiet = 19, kToneAlert = 17;
constexpr std::uint16_t kTextNoNote = 679;
constexpr std::uint16_t kTextStarted = 682;
constexpr std::uint16_t kTextInterval = 58;  // "interval n of m"

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

void text_encode(const CountdownText& text, std::uint8_t* at) {
  for (std::size_t i = 0; i < text.size(); ++i) store_le16(at + 2 * i, i < COUNTDOWN_NAME_CHARS ? text[i] : 0);
}
void text_decode(const std::uint8_t* at, CountdownText* text) {
  *text = {};
  if (load_le16(at) == 0xFFFF) return;
  for (std::size_t i = 0; i < COUNTDOWN_NAME_CHARS; ++i) {
    const char16_t c = load_le16(at + 2 * i);
    if (c == 0) break;
    (*text)[i] = c;
  }
}

// The note's text as 8-bit characters (what a soft note shows here).
void note_text(const CountdownText& note, char* out, std::size_t capacity) {
  std::size_t n = 0;
  for (; n + 1 < capacity && n < COUNTDOWN_NAME_CHARS && note[n] != 0; ++n)
    out[n] = note[n] < 0x100 ? static_cast<char>(note[n]) : '?';
  out[n] = '\0';
}

void run_interval(std::uint32_t minutes) {
  const ClockHooks& h = clock_hooks();
  state.remaining = minutes;
  state.set_time = minutes;
  if (h.timer_start) h.timer_start(TIMER_COUNTDOWN, COUNTDOWN_MINUTE_TICKS);
  if (h.status_item_show) h.status_item_show(STATUS_ITEM_COUNTDOWN, ICON_COUNTDOWN);
  clock_note(3, kTextStarted);
}

}  // namespace

const CountdownState& countdown_state() { return state; }

void countdown_set_encode(const CountdownSet& set, std::uint8_t* record) {
  // Clears the gaps between fields, and every slot is written below, used or not, so nothing of
  // the buffer's older content survives.
  for (std::size_t i = 0; i < COUNTDOWN_RECORD_BYTES; ++i) record[i] = 0;
  text_encode(set.name, record);
  record[kCountAt] = set.count;
  for (std::size_t i = 0; i < COUNTDOWN_RECORD_SLOTS; ++i) {
    store_le32(record + interval_at(i), set.interval[i].minutes);
    text_encode(set.interval[i].note, record + interval_at(i) + 4);
  }
}

bool countdown_set_decode(const std::uint8_t* record, CountdownSet* set) {
  const std::uint16_t first = load_le16(record);
  const std::uint8_t count = record[kCountAt];
  // The first unit of the name doubles as the in-use mark, so a set without a name reads as free.
  // The test comes before *set is touched.
  if (first == 0 || first == 0xFFFF || count >= COUNTDOWN_RECORD_SLOTS) return false;
  *set = {};
  text_decode(record, &set->name);
  set->count = count;
  for (std::size_t i = 0; i < COUNTDOWN_RECORD_SLOTS; ++i) {
    set->interval[i].minutes = load_le32(record + interval_at(i));
    text_decode(record + interval_at(i) + 4, &set->interval[i].note);
  }
  return true;
}

std::unique_ptr<CountdownSet> countdown_set_read(std::uint8_t n) {
  const ClockHooks& h = clock_hooks();
  std::array<std::uint8_t, COUNTDOWN_RECORD_BYTES> record{};
  if (n >= COUNTDOWN_SETS || h.group_read == nullptr || !h.group_read(COUNTDOWN_GROUP, n, record.data(), record.size()))
    return nullptr;
  auto set = std::make_unique<CountdownSet>();
  if (!countdown_set_decode(record.data(), set.get())) return nullptr;
  return set;
}

bool countdown_set_write(const CountdownSet& set, std::uint8_t n) {
  const ClockHooks& h = clock_hooks();
  if (n >= COUNTDOWN_SETS || h.group_write == nullptr) return false;
  std::array<std::uint8_t, COUNTDOWN_RECORD_BYTES> record{};
  countdown_set_encode(set, record.data());
  return h.group_write(COUNTDOWN_GROUP, n, record.data(), record.size());
}

std::uint8_t countdown_sets_used() {
  std::uint8_t used = 0;
  for (std::uint8_t n = 0; n < COUNTDOWN_SETS; ++n) used += countdown_set_read(n) != nullptr;
  return used;
}

std::uint8_t countdown_first_free_set() {
  for (std::uint8_t n = 0; n < COUNTDOWN_SETS; ++n)
    if (!countdown_set_read(n)) return n;
  return COUNTDOWN_SETS;
}

void countdown_sets_reset() {
  // An empty set has a zero first unit in its name, which countdown_set_decode takes as unused.
  for (std::uint8_t n = 0; n < COUNTDOWN_SETS; ++n) countdown_set_write(CountdownSet{}, n);
}

int countdown_time_parse(const char* text) {
  // A bad character gives its index less 5, so -5 for the first and -1 for the fifth. Index 2
  // takes any separator, minutes above 59 pass, and "01:30" gives 90.
  for (int i = 0; i < 5; ++i) {
    if (i == 2) {
      if (text[i] == '\0') return i - 5;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return i - 5;
  }
  return ((text[0] - '0') * 10 + (text[1] - '0')) * 60 + (text[3] - '0') * 10 + (text[4] - '0');
}

void countdown_time_split(std::uint32_t minutes, std::uint8_t* hours, std::uint8_t* mins) {
  *hours = static_cast<std::uint8_t>(minutes / 60 > 99 ? 99 : minutes / 60);
  *mins = static_cast<std::uint8_t>(minutes % 60);
}

std::size_t countdown_time_format(std::uint32_t minutes, char* out, std::size_t capacity) {
  std::uint8_t h = 0, m = 0;
  countdown_time_split(minutes, &h, &m);
  const char* sep = clock_text(TEXT_TIME_SEPARATOR);
  const int n = std::snprintf(out, capacity, "%02u%c%02u", h, sep[0] ? sep[0] : ':', m);
  // snprintf returns the length it wanted, so a cut text is reported as capacity - 1; capacity
  // must be at least 1.
  return n < 0 ? 0 : static_cast<std::size_t>(n) < capacity ? static_cast<std::size_t>(n) : capacity - 1;
}

bool countdown_interval_insert(CountdownSet* set, std::uint8_t index) {
  if (set->count >= COUNTDOWN_INTERVALS_MAX || index >= set->count) return false;
  // Moves from the top down so that no interval is overwritten before it is copied: with three
  // intervals and index 0, 2 goes to 3 and 1 to 2, then 1 is emptied.
  for (std::size_t i = set->count; i > index + 1u; --i) set->interval[i] = set->interval[i - 1];
  set->interval[index + 1u] = {};
  ++set->count;
  return true;
}

std::uint8_t countdown_interval_delete(CountdownSet* set, std::uint8_t n, std::uint8_t index) {
  if (set->count < 2 || index >= set->count) return index;
  for (std::size_t i = index; i + 1 < set->count; ++i) set->interval[i] = set->interval[i + 1];
  set->interval[set->count - 1u] = {};
  --set->count;
  countdown_set_write(*set, n);
  // The index to select next: deleting the last of three gives 1, the new last.
  return index < set->count ? index : static_cast<std::uint8_t>(set->count - 1);
}

void countdown_expired() {
  const ClockHooks& h = clock_hooks();
  if (state.remaining == 0) return;  // stopped meanwhile
  // A run of 3 minutes re-arms the timer twice and ends on the third expiry.
  if (state.remaining > 1) {
    if (h.timer_start) h.timer_start(TIMER_COUNTDOWN, COUNTDOWN_MINUTE_TICKS);
    --state.remaining;
    return;
  }
  state.remaining = 0;
  char text[16];
  countdown_time_format(0, text, sizeof text);
  raise(EV_COUNTDOWN_DONE);
  // Counted up before the test, so it is the number of finished intervals and also the index of
  // the next: with two intervals, 1 means go on and 2 means done.
  ++state.interval;
  const bool last = state.set == COUNTDOWN_SINGLE || state.interval >= running_set.count;
  char note[COUNTDOWN_NAME_CHARS + 1];
  note_text(state.note, note, sizeof note);
  if (note[0] == '\0') std::snprintf(note, sizeof note, "%s", clock_text(kTextNoNote));
  if (h.note_show) h.note_show(last ? ClockNote::countdown_elapsed : ClockNote::countdown_continue, note);
  if (last && h.status_item_remove) h.status_item_remove(STATUS_ITEM_COUNTDOWN);
  ui_word(UI_WORD_ALERT_RINGING) = 4;
  raise(EV_COUNTDOWN_ALERT);
  const bool in_call = ui_word(UI_WORD_IN_CALL) != 0;
  const std::uint16_t alert = ui_word(UI_WORD_CALL_ALERT);
  // A call takes precedence over the alert setting in choosing the tone, and during one no alert
  // timer is started.
  state.alert_tone = static_cast<std::uint8_t>(in_call ? kToneCall : alert == 2 || alert == 4 ? kToneQuiet : kToneAlert);
  raise(EV_TONE_PLAY, 2, state.alert_tone, ALERT_VOLUME);
  if (!in_call && h.timer_start) h.timer_start(TIMER_COUNTDOWN_ALERT, COUNTDOWN_ALERT_TICKS);
  clock_post(EV_BACKLIGHT_ON);
  clock_post(EV_VIBRA_ALERT);
  // Cleared only after the last interval, since countdown_next_interval needs the set number to go
  // on.
  if (last) state.set = COUNTDOWN_NONE;
}

bool countdown_start_interval(std::uint8_t set, std::uint8_t interval) {
  auto read = countdown_set_read(set);
  if (!read || interval >= read->count) return false;
  // The run works on this copy, so later edits of the stored set do not reach it; a failed read
  // has left the old run as it was.
  running_set = *read;
  state.set = set;
  state.interval = interval;
  state.note = running_set.interval[interval].note;
  clock_note_numbers(3, kTextInterval, interval + 1u, running_set.count);
  run_interval(running_set.interval[interval].minutes);
  return true;
}

void countdown_start(std::uint8_t set, std::uint32_t minutes, const CountdownText* note) {
  // A stored set's number wins: minutes and note are then ignored. For a single run, zero minutes
  // leaves everything as it is.
  if (set < COUNTDOWN_SETS) {
    countdown_start_interval(set, 0);
    return;
  }
  if (minutes == 0) return;
  running_set = {};
  state.set = COUNTDOWN_SINGLE;
  state.interval = 0;
  state.note = note ? *note : CountdownText{};
  run_interval(minutes);
}

bool countdown_next_interval() {
  // The index was moved on by countdown_expired, so it is not counted up here.
  if (state.set >= COUNTDOWN_SETS || state.interval >= running_set.count) return false;
  state.note = running_set.interval[state.interval].note;
  clock_note_numbers(3, kTextInterval, state.interval + 1u, running_set.count);
  run_interval(running_set.interval[state.interval].minutes);
  return true;
}

void countdown_alert_end() {
  if (state.alert_tone != 0) ui_event_raise(ui_event_word(EV_TONE_STOP, 1), state.alert_tone);
}

void countdown_stop() {
  const ClockHooks& h = clock_hooks();
  if (h.status_item_remove) h.status_item_remove(STATUS_ITEM_COUNTDOWN);
  if (h.timer_stop) {
    h.timer_stop(TIMER_COUNTDOWN_ALERT);
    h.timer_stop(TIMER_COUNTDOWN);
  }
  // With zero here, countdown_expired ignores an expiry that was already on its way when the timer
  // was stopped.
  state.remaining = 0;
  state.set_time = 0;
  state.set = COUNTDOWN_NONE;
}

void countdown_reset() {
  // Clears the memory only; timers and the status item are left to countdown_stop.
  state = {};
  running_set = {};
}
