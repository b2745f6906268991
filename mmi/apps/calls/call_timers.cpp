/*
 * Counts the seconds of calls per line and keeps the stored totals in step. A connected call
 * starts the one-second timers, each expiry advances the durations in CallTimers and restarts its
 * timer, and a save runs every 60 display ticks and when the ticks stop. The stored totals take
 * only the growth of the last-call duration since the previous save, so that duration and
 * last_saved have to change together. Apart from this, each call slot has a start tick on timer
 * 113 from which its elapsed time is worked out.
 */
#include "mmi/apps/calls/call_timers.h"

#include "mmi/apps/calls/call_list.h"
#include "mmi/framework/task/ui_words.h"
#include "port/byte_order.h"

#include <cstdio>

CallTimersState CallTimers;

namespace {

CallTimerHooks g_hooks;
// Serves both as the length the timer is started with and as the amount call_timer_wrap takes off
// the start ticks; the two must stay equal or elapsed times jump at a wrap.
constexpr std::uint32_t TIMER_113_LENGTH = 0xFFFF;
// With 24 ms a tick, the 41 ticks of SECOND_TICKS come to 0.984 s.
constexpr double SECONDS_PER_TICK = 0.024;

// With no read hook or a failed read the duration is 0, so a setting never written counts as an
// empty timer.
Duration read_duration(std::uint16_t id, std::uint8_t line) {
  std::uint8_t b[DURATION_BYTES] = {};
  if (!g_hooks.var_read || !g_hooks.var_read(id, line, b, sizeof b)) return Duration{};
  // A stored value out of range reads as 0 rather than carrying garbage forward.
  if (b[0] > 99 || b[1] > 59 || b[2] > 59) return Duration{};
  return Duration{b[0], b[1], b[2]};
}

void write_duration(std::uint16_t id, std::uint8_t line, Duration d) {
  const std::uint8_t b[DURATION_BYTES] = {d.hours, d.minutes, d.seconds};
  if (g_hooks.var_write) g_hooks.var_write(id, line, b, sizeof b);
}

// Hours take two bytes, low byte first: 0x0F, 0x27 is 0x270F, or 9999. A value out of range reads
// as 0, and the next save then stores the total counted from 0.
LifeTimer read_life() {
  std::uint8_t b[LIFE_TIMER_BYTES] = {};
  if (!g_hooks.var_read || !g_hooks.var_read(VAR_LIFE_TIMER, 0, b, sizeof b)) return LifeTimer{};
  LifeTimer t{load_le16(b), b[2], b[3]};
  if (t.hours > LIFE_TIMER_HOURS_MAX || t.minutes > 59 || t.seconds > 59) return LifeTimer{};
  return t;
}

std::uint32_t seconds_of(Duration d) { return d.hours * 3600u + d.minutes * 60u + d.seconds; }

// TIMER_LAST is the one kind that is also its own index in ram; received and dialled are kinds 2
// and 3 but sit at indexes 1 and 2.
std::uint32_t growth(std::uint8_t line) {
  return seconds_of(duration_sub(CallTimers.ram[line][TIMER_LAST], CallTimers.last_saved[line]));
}

}  // namespace

void call_timer_hooks_set(const CallTimerHooks& hooks) { g_hooks = hooks; }

void call_timers_load() {
  for (std::uint8_t line = 0; line < 2; ++line) {
    CallTimers.ram[line][0] = read_duration(VAR_LAST_CALL, line);
    CallTimers.ram[line][1] = read_duration(VAR_RECEIVED, line);
    CallTimers.ram[line][2] = read_duration(VAR_DIALLED, line);
    // Starts the growth at 0; otherwise the next save would add the previous call's duration to
    // the totals again.
    CallTimers.last_saved[line] = CallTimers.ram[line][0];
  }
}

void call_timer_second(std::uint8_t line) {
  if (line > 1) return;
  auto& t = CallTimers.ram[line];
  t[0] = duration_add(t[0], 1);
  // Words 184 and 185 mark a received and a dialled call on the first line, 186 and 187 on the
  // second. The two are tested separately, so with both at 1 the second counts for both.
  if (ui_word(line == 0 ? 184 : 186) == 1) t[1] = duration_add(t[1], 1);
  if (ui_word(line == 0 ? 185 : 187) == 1) t[2] = duration_add(t[2], 1);
  call_raise(2200);
}

void call_timers_save(std::uint8_t line) {
  if (line > 1) return;
  // Taken before last_saved moves at the end. With 0:01:00 saved and 0:01:15 in RAM, the totals
  // grow by 15 s, and a repeated save adds nothing.
  const std::uint32_t grown = growth(line);
  write_duration(VAR_LAST_CALL, line, CallTimers.ram[line][0]);
  write_duration(VAR_RECEIVED, line, CallTimers.ram[line][1]);
  write_duration(VAR_DIALLED, line, CallTimers.ram[line][2]);
  write_duration(VAR_ALL_CALLS, line, duration_add(read_duration(VAR_ALL_CALLS, line), grown));
  const LifeTimer life = life_timer_add(read_life(), grown);
  std::uint8_t b[LIFE_TIMER_BYTES] = {};
  store_le16(b, life.hours);
  b[2] = life.minutes;
  b[3] = life.seconds;
  if (g_hooks.var_write) g_hooks.var_write(VAR_LIFE_TIMER, 0, b, sizeof b);
  CallTimers.last_saved[line] = CallTimers.ram[line][0];
}

// With running set, the last call comes from RAM and the all-calls total includes the seconds not
// yet saved; without it both are the stored values. Received and dialled come from RAM either way.
Duration call_timer_get(std::uint8_t line, std::uint8_t kind, bool running) {
  if (line > 1) return Duration{};
  switch (kind) {
    case TIMER_LAST: return running ? CallTimers.ram[line][0] : read_duration(VAR_LAST_CALL, line);
    case TIMER_ALL: {
      const Duration all = read_duration(VAR_ALL_CALLS, line);
      return running ? duration_add(all, growth(line)) : all;
    }
    case TIMER_RECEIVED: return CallTimers.ram[line][1];
    case TIMER_DIALLED: return CallTimers.ram[line][2];
    default: return Duration{};
  }
}

LifeTimer life_timer_get(bool running, std::uint8_t line) {
  const LifeTimer life = read_life();
  return running && line <= 1 ? life_timer_add(life, growth(line)) : life;
}

void call_timers_clear_line(std::uint8_t line) {
  if (line > 1) return;
  CallTimers.ram[line][0] = Duration{};
  // Cleared along with the duration so that the growth stays 0 instead of being taken against the
  // old call's value.
  CallTimers.last_saved[line] = Duration{};
  write_duration(VAR_LAST_CALL, line, Duration{});
}

void call_timers_reset(std::uint8_t line) {
  if (line > 1) return;
  CallTimers.ram[line] = {};
  CallTimers.last_saved[line] = Duration{};
  for (std::uint16_t id : {VAR_LAST_CALL, VAR_ALL_CALLS, VAR_RECEIVED, VAR_DIALLED}) write_duration(id, line, Duration{});
}

// Lines are 1 and 2 here, while the timer functions count them from 0. An outgoing call counts
// while its answered flag is clear, an incoming one only once it is set.
bool line_call_exists(std::uint8_t line) {
  const std::uint8_t out_kind = line == 2 ? 4 : 3;   // an outgoing call's line
  const std::uint8_t in_kind = line == 2 ? 1 : 0;    // an incoming call's kind on that line
  for (const UiCallSlot& s : Calls.slot) {
    if (!s.used || s.state == CALL_IDLE) continue;
    if (s.call_kind == out_kind && !s.answered) return true;
    if (s.call_kind == in_kind && s.answered) return true;
  }
  return false;
}

void call_timer_start(std::uint8_t slot) {
  if (slot < 1 || slot > CallTimers.start_tick.size()) return;
  // Later calls must not start the timer again, since the earlier calls' start ticks refer to the
  // count already running.
  if (!CallTimers.free_running) {
    CallTimers.free_running = true;
    if (g_hooks.timer_start) g_hooks.timer_start(TIMER_CALLS_FREE_RUNNING, TIMER_113_LENGTH);
  }
  CallTimers.start_tick[slot - 1] = g_hooks.timer_113 ? g_hooks.timer_113() : 0;
}

void call_timer_wrap() {
  // A start tick before the wrap now lies one timer length in the past; it may go "negative",
  // which the signed difference below takes as the time since.
  for (auto& t : CallTimers.start_tick) t -= TIMER_113_LENGTH;
  if (CallTimers.free_running && g_hooks.timer_start) g_hooks.timer_start(TIMER_CALLS_FREE_RUNNING, TIMER_113_LENGTH);
}

void call_timers_print() {
  if (g_hooks.trace == nullptr) return;
  for (std::uint8_t slot = 1; slot <= Calls.slot.size(); ++slot) {
    const UiCallSlot& s = Calls.slot[slot - 1];
    if (!s.used || s.state == 0) continue;
    char line[48];
    std::snprintf(line, sizeof line, "Call %d: %f sec\n", slot, call_timer_seconds(slot));
    g_hooks.trace(line);
  }
}

double call_timer_seconds(std::uint8_t slot) {
  if (slot < 1 || slot > CallTimers.start_tick.size()) return 0;
  const std::uint32_t now = g_hooks.timer_113 ? g_hooks.timer_113() : 0;
  // After a wrap, a start at 65000 has become -535 modulo 2^32; with the timer at 100 the
  // difference is 635 ticks, or 15.24 s.
  const auto ticks = static_cast<std::int32_t>(now - CallTimers.start_tick[slot - 1]);
  return ticks * SECONDS_PER_TICK;
}

namespace {

// Outgoing calls carry the line as kind 3 or 4, incoming ones as 0 or 1.
std::uint8_t line_of_kind(std::uint8_t kind) { return kind == 1 || kind == 4 ? 1 : 0; }
std::uint16_t line_timer(std::uint8_t line) { return line == 0 ? TIMER_SECOND_LINE1 : TIMER_SECOND_LINE2; }

void timer_start(std::uint16_t id) {
  if (g_hooks.timer_start) g_hooks.timer_start(id, SECOND_TICKS);
}
void timer_stop(std::uint16_t id) {
  if (g_hooks.timer_stop) g_hooks.timer_stop(id);
}

// The timer is started anew for each second, so returning without timer_start ends the line's
// tick.
void line_tick(std::uint8_t line) {
  // A tick that outlives the line's calls (the end arrived within the second) counts nothing.
  if (!line_call_exists(line + 1)) {
    CallTimers.ticking[line] = false;
    call_timers_save(line);
    return;
  }
  call_timer_second(line);
  timer_start(line_timer(line));
}

}  // namespace

void call_ticks_connected(std::uint8_t call_kind) {
  const std::uint8_t line = line_of_kind(call_kind);
  // A second call on a ticking line leaves the duration running. Clearing loses no counted
  // seconds, because line_tick and call_ticks_stop save the line when they drop the flag.
  if (!CallTimers.ticking[line]) {
    call_timers_clear_line(line);
    CallTimers.ticking[line] = true;
    timer_start(line_timer(line));
  }
  if (!CallTimers.display_ticking) {
    CallTimers.display_ticking = true;
    CallTimers.display_seconds = 0;
    timer_start(TIMER_SECOND_DISPLAY);
  }
}

void call_ticks_expired(std::uint16_t event) {
  switch (event) {
    case EV_SECOND_LINE1:
      // An expiry that arrives after the tick was stopped is ignored here, and the timer is not
      // started again.
      if (CallTimers.ticking[0]) line_tick(0);
      break;
    case EV_SECOND_LINE2:
      if (CallTimers.ticking[1]) line_tick(1);
      break;
    case EV_SECOND_DISPLAY:
      if (!CallTimers.display_ticking) break;
      call_raise(2205);
      aoc_display_tick();
      if (++CallTimers.display_seconds >= TIMERS_SAVE_SECONDS) {
        CallTimers.display_seconds = 0;
        for (std::uint8_t line = 0; line < 2; ++line)
          if (CallTimers.ticking[line]) call_timers_save(line);
      }
      timer_start(TIMER_SECOND_DISPLAY);
      break;
    default: break;
  }
}

void call_ticks_stop() {
  for (std::uint8_t line = 0; line < 2; ++line) {
    // A line that is no longer ticking was already saved by line_tick.
    if (!CallTimers.ticking[line]) continue;
    timer_stop(line_timer(line));
    CallTimers.ticking[line] = false;
    call_timers_save(line);
  }
  if (CallTimers.display_ticking) timer_stop(TIMER_SECOND_DISPLAY);
  CallTimers.display_ticking = false;
}
