/*
 * Keeps one stopwatch measurement in file-wide state and reads and commands the counter through
 * the clock hooks; a missing hook counts as zero, no action or a failure. stopwatch_mode_start
 * clears the counter, stopwatch_run sets it going with the refresh timer, splits or laps append
 * times, and stopwatch_stop fixes the total. stopwatch_save then writes the result to the first
 * record with an empty name. The mode decides what the times mean: readings of the counter for
 * splits, durations for laps.
 */
#include "mmi/apps/clock/stopwatch.h"

#include <cstdio>

#include "mmi/apps/clock/clock_alarm.h"
#include "mmi/framework/task/ui_event.h"
#include "port/byte_order.h"

namespace {

// Byte 0 holds the count, and the name's 16-bit characters start at byte 2: 19 of them end at byte
// 39, before the clear bytes 40-43.
constexpr std::size_t kNameAt = 2, kTotalAt = 44, kTimesAt = 48;

struct Stopwatch {
  StopwatchMeasurement current;
  std::uint8_t mode = STOPWATCH_MODE_NONE;
  bool running = false;
  bool toggle = false;
  // Index of the first time in the three-row list, kept within 0 to count - 1.
  int scroll = 0;
};
Stopwatch sw;
// Kept outside `sw`, so stopwatch_reset leaves the registered redraw in place.
void (*redraw_hook)() = nullptr;

std::uint32_t counter() {
  const ClockHooks& h = clock_hooks();
  const std::uint32_t v = h.stopwatch_counter ? h.stopwatch_counter() : 0;
  // The cap keeps stored times within what stopwatch_format can show.
  return v > STOPWATCH_MAX ? STOPWATCH_MAX : v;
}
std::uint8_t counter_state() {
  const ClockHooks& h = clock_hooks();
  return h.stopwatch_state ? h.stopwatch_state() : 0;
}
void command(std::uint8_t c) {
  const ClockHooks& h = clock_hooks();
  if (h.stopwatch_command) h.stopwatch_command(c);
}
// In lap mode the times are durations, so their sum is the counter reading at the last lap.
std::uint32_t laps_sum() {
  std::uint32_t sum = 0;
  for (std::uint8_t i = 0; i < sw.current.count; ++i) sum += sw.current.time[i];
  return sum;
}

}  // namespace

void stopwatch_record_encode(const StopwatchMeasurement& m, std::uint8_t* record) {
  // Clearing first supplies the name's terminating zero and the unused bytes; the caller's buffer
  // must hold STOPWATCH_RECORD_BYTES.
  for (std::size_t i = 0; i < STOPWATCH_RECORD_BYTES; ++i) record[i] = 0;
  record[0] = m.count > STOPWATCH_TIMES_MAX ? STOPWATCH_TIMES_MAX : m.count;
  // Bytes 40-43 stay clear: the name is 19 characters at most there.
  for (std::size_t i = 0; i < 19 && i < m.name.size() && m.name[i] != 0; ++i) store_le16(record + kNameAt + 2 * i, m.name[i]);
  store_le32(record + kTotalAt, m.total);
  for (std::size_t i = 0; i < STOPWATCH_TIMES_MAX; ++i) store_le32(record + kTimesAt + 4 * i, m.time[i]);
}

void stopwatch_record_decode(const std::uint8_t* record, StopwatchMeasurement* m) {
  *m = {};
  // The stored count is limited again on reading, because later loops use it to index `time`.
  m->count = record[0] > STOPWATCH_TIMES_MAX ? STOPWATCH_TIMES_MAX : record[0];
  for (std::size_t i = 0; i < STOPWATCH_NAME_CHARS; ++i) {
    const char16_t c = load_le16(record + kNameAt + 2 * i);
    if (c == 0) break;
    m->name[i] = c;
  }
  m->total = load_le32(record + kTotalAt);
  for (std::size_t i = 0; i < STOPWATCH_TIMES_MAX; ++i) m->time[i] = load_le32(record + kTimesAt + 4 * i);
}

std::size_t stopwatch_format(std::uint32_t hundredths, bool exact, char* out, std::size_t capacity) {
  if (hundredths > STOPWATCH_MAX) hundredths = STOPWATCH_MAX;
  unsigned last = hundredths % 10;
  if (!exact) {
    // An inexact time shows 2 and 8 in turn as its last digit, whatever the value: 372345 is
    // "1:02:03.45" exactly, otherwise "1:02:03.42" or "1:02:03.48". Each inexact call flips the
    // shared toggle.
    sw.toggle = !sw.toggle;
    last = sw.toggle ? 2 : 8;
  }
  const int n = std::snprintf(out, capacity, "%u:%02u:%02u.%u%u", hundredths / 360000, hundredths / 6000 % 60,
                              hundredths / 100 % 60, hundredths / 10 % 10, last);
  // snprintf returns the length it wanted, so a cut text is reported as capacity - 1, the
  // characters really written. The capacity must be at least 1.
  return n < 0 ? 0 : static_cast<std::size_t>(n) < capacity ? static_cast<std::size_t>(n) : capacity - 1;
}

std::size_t stopwatch_time_text(char* out, std::size_t capacity, bool exact, std::uint8_t n) {
  // 0 asks for the total and 1 to count for a single time; a number past the count falls back to
  // the total.
  if (n > sw.current.count) n = 0;
  return stopwatch_format(n == 0 ? sw.current.total : sw.current.time[n - 1u], exact, out, capacity);
}

std::string stopwatch_list_text() {
  const StopwatchMeasurement& m = sw.current;
  char a[16], b[16], c[16], line[64];
  std::string text;
  if (m.count == 1) {
    stopwatch_format(m.time[0], true, a, sizeof a);
    std::snprintf(line, sizeof line, " %d. %s\n", 1, a);
    return line;
  }
  // Two times are listed newest first, while three or more run upwards from the scroll position.
  if (m.count == 2) {
    stopwatch_format(m.time[1], true, a, sizeof a);
    stopwatch_format(m.time[0], true, b, sizeof b);
    std::snprintf(line, sizeof line, " %d. %s\n %d. %s\n", 2, a, 1, b);
    return line;
  }
  if (m.count >= 3) {
    char number[3][4];
    const char* times[3] = {a, b, c};
    for (int k = 0; k < 3; ++k) {
      // The rows wrap round: with five times and scroll 4 they are 5, 1 and 2.
      const int i = (sw.scroll + k) % m.count;
      std::snprintf(number[k], sizeof number[k], i + 1 > 9 ? "%d" : " %d", i + 1);
      stopwatch_format(m.time[i], true, const_cast<char*>(times[k]), sizeof a);
    }
    std::snprintf(line, sizeof line, "%s. %s\n%s. %s\n%s. %s", number[0], a, number[1], b, number[2], c);
    text = line;
  }
  return text;
}

void stopwatch_scroll(int step) {
  if (sw.current.count == 0) return;
  // The second remainder lifts negative results: one step back from 0 with three times gives -1,
  // then 2. The early return above avoids dividing by zero.
  sw.scroll = ((sw.scroll + step) % sw.current.count + sw.current.count) % sw.current.count;
}

const StopwatchMeasurement& stopwatch_current() { return sw.current; }
void stopwatch_current_set(const StopwatchMeasurement& m) {
  sw.current = m;
  // The new measurement may have fewer times than the old scroll position.
  sw.scroll = 0;
}
std::uint32_t stopwatch_running_time() {
  const std::uint32_t now = counter();
  if (sw.mode != STOPWATCH_MODE_LAP) return now;
  const std::uint32_t before = laps_sum();
  // In lap mode this is the time since the last lap: counter 1500 after laps of 700 and 500 gives
  // 300. The comparison keeps the unsigned difference from wrapping.
  return now > before ? now - before : 0;
}
void stopwatch_redraw_set(void (*redraw)()) { redraw_hook = redraw; }
std::uint8_t stopwatch_mode() { return sw.mode; }
bool stopwatch_running() { return sw.running; }

// Prepares a measurement without starting it; the name in `current` is left as it was.
void stopwatch_mode_start(std::uint8_t mode) {
  command(STOPWATCH_CLEAR);
  command(STOPWATCH_KEY_ARM);
  sw.mode = mode;
  sw.current.count = 0;
  sw.current.total = 0;
  sw.current.time = {};
  sw.scroll = 0;
  sw.running = false;
}

void stopwatch_run() {
  command(STOPWATCH_RUN);
  sw.running = true;
  const ClockHooks& h = clock_hooks();
  // The timer is started again by stopwatch_refresh, so this call only sets off the first round.
  if (h.timer_start) h.timer_start(TIMER_STOPWATCH, STOPWATCH_REFRESH_TICKS);
}

bool stopwatch_split() {
  if (sw.current.count >= STOPWATCH_TIMES_MAX) return false;
  // A split stores the full reading, so each one includes those before it. When the list is full
  // nothing changes.
  sw.current.time[sw.current.count++] = counter();
  return true;
}

bool stopwatch_lap() {
  if (sw.current.count >= STOPWATCH_LAPS_MAX) return false;
  // The sum is taken before the new lap is appended, otherwise the lap would count itself.
  const std::uint32_t now = counter(), before = laps_sum();
  sw.current.time[sw.current.count++] = now > before ? now - before : 0;
  return true;
}

void stopwatch_stop() {
  // The counter is halted before it is read, so the final lap and the total rest on a standing
  // value.
  command(STOPWATCH_HALT);
  if (sw.mode == STOPWATCH_MODE_LAP) {
    const std::uint32_t now = counter(), before = laps_sum();
    if (sw.current.count < STOPWATCH_TIMES_MAX) sw.current.time[sw.current.count++] = now > before ? now - before : 0;
    // Summed after the final lap is added, so the total matches the listed laps.
    sw.current.total = laps_sum();
  } else {
    sw.current.total = counter();
  }
  sw.running = false;
  const ClockHooks& h = clock_hooks();
  if (h.timer_stop) h.timer_stop(TIMER_STOPWATCH);
}

void stopwatch_refresh() {
  const ClockHooks& h = clock_hooks();
  const std::uint8_t state = counter_state();
  // Only state 2 restarts the timer, so in any other state the refreshes end after this redraw.
  if (state == 2 && h.timer_start) h.timer_start(TIMER_STOPWATCH, STOPWATCH_REFRESH_TICKS);
  if (state == 3) {
    clock_post(EV_STOPWATCH_OUTPUT, 1, 26);
    ui_event_raise(ui_event_word(EV_STOPWATCH_STATE, 0));
  }
  if (redraw_hook != nullptr) redraw_hook();
}

std::unique_ptr<StopwatchMeasurement> stopwatch_record_read(std::uint8_t n) {
  const ClockHooks& h = clock_hooks();
  std::array<std::uint8_t, STOPWATCH_RECORD_BYTES> record{};
  // A bad number, a missing hook and a failed read all give null, and the caller cannot tell them
  // apart.
  if (n >= STOPWATCH_RECORDS || h.group_read == nullptr || !h.group_read(STOPWATCH_GROUP, n, record.data(), record.size()))
    return nullptr;
  auto m = std::make_unique<StopwatchMeasurement>();
  stopwatch_record_decode(record.data(), m.get());
  return m;
}

bool stopwatch_record_clear(std::uint8_t n) {
  const ClockHooks& h = clock_hooks();
  if (n >= STOPWATCH_RECORDS || h.group_write == nullptr) return false;
  // An all-zero record has an empty name, which is what marks it free.
  const std::array<std::uint8_t, STOPWATCH_RECORD_BYTES> zeros{};
  return h.group_write(STOPWATCH_GROUP, n, zeros.data(), zeros.size());
}

std::uint8_t stopwatch_first_free_record() {
  for (std::uint8_t n = 0; n < STOPWATCH_RECORDS; ++n) {
    auto m = stopwatch_record_read(n);
    // A record that cannot be read is also offered as free. STOPWATCH_RECORDS as the result means
    // none was found.
    if (!m || m->name[0] == 0) return n;
  }
  return STOPWATCH_RECORDS;
}

std::uint8_t stopwatch_save(const char16_t* name) {
  const std::uint8_t n = stopwatch_first_free_record();
  if (n >= STOPWATCH_RECORDS) return STOPWATCH_SAVE_FULL;
  // The name goes into a copy, so saving leaves the current measurement unchanged.
  StopwatchMeasurement m = sw.current;
  m.name = {};
  std::size_t i = 0;
  if (name != nullptr)
    for (; i < STOPWATCH_NAME_CHARS && name[i] != 0; ++i) m.name[i] = name[i];
  if (i == 0) {  // an empty name would mark the record free: the total is its name
    char text[16];
    // The exact form keeps the toggle untouched and names a total of 6000 "0:01:00.00".
    stopwatch_format(m.total, true, text, sizeof text);
    for (; text[i] != '\0' && i < STOPWATCH_NAME_CHARS; ++i) m.name[i] = static_cast<unsigned char>(text[i]);
  }
  std::array<std::uint8_t, STOPWATCH_RECORD_BYTES> record{};
  stopwatch_record_encode(m, record.data());
  const ClockHooks& h = clock_hooks();
  // A failed write returns the same code as a full store.
  if (h.group_write == nullptr || !h.group_write(STOPWATCH_GROUP, n, record.data(), record.size()))
    return STOPWATCH_SAVE_FULL;
  return STOPWATCH_SAVE_OK;
}

void stopwatch_reset() {
  clock_post(EV_STOPWATCH_OUTPUT, 1, 26);
  const ClockHooks& h = clock_hooks();
  if (h.timer_stop) h.timer_stop(TIMER_STOPWATCH);
  command(STOPWATCH_HALT);
  command(STOPWATCH_CLEAR);
  command(STOPWATCH_KEY_DISARM);
  sw = {};
  // The saved records are erased too, not just the running measurement.
  for (std::uint8_t n = 0; n < STOPWATCH_RECORDS; ++n) stopwatch_record_clear(n);
}
