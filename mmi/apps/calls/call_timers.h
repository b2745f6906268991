// The call timers per line: last call, received and dialled calls in RAM, advanced every
// second during calls and saved to the permanent settings with the all-calls total and the
// handset's life timer; the per-call start ticks of the free-running timer 113. UI task.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "mmi/apps/calls/call_meters.h"

inline constexpr std::uint16_t VAR_LAST_CALL = 1820, VAR_RECEIVED = 1821, VAR_DIALLED = 1822, VAR_ALL_CALLS = 1823,
                               VAR_LIFE_TIMER = 1824;
inline constexpr std::size_t DURATION_BYTES = 3, LIFE_TIMER_BYTES = 4;
enum CallTimerKind : std::uint8_t { TIMER_LAST = 0, TIMER_ALL = 1, TIMER_RECEIVED = 2, TIMER_DIALLED = 3 };

// The permanent settings by id and element (line 0 or 1; 0 for the life timer).
struct CallTimerHooks {
  bool (*var_read)(std::uint16_t id, std::uint8_t element, std::uint8_t* bytes, std::size_t n) = nullptr;
  bool (*var_write)(std::uint16_t id, std::uint8_t element, const std::uint8_t* bytes, std::size_t n) = nullptr;
  std::uint16_t (*timer_113)() = nullptr;  // ticks of the free-running call timer
  // The kernel's numbered timers, for the one-second ticks.
  void (*timer_start)(std::uint16_t id, std::uint16_t ticks) = nullptr;
  void (*timer_stop)(std::uint16_t id) = nullptr;
  void (*trace)(const char* line) = nullptr;  // the emulator's trace output
};
void call_timer_hooks_set(const CallTimerHooks& hooks);

struct CallTimersState {
  // [line][last, received, dialled]
  std::array<std::array<Duration, 3>, 2> ram{};
  std::array<Duration, 2> last_saved{};  // the last-call value at the last save
  std::array<std::uint32_t, 4> start_tick{};
  bool running = false;
  std::array<bool, 2> ticking{};  // a line's one-second timer runs
  bool display_ticking = false;
  bool free_running = false;  // timer 113 started
  std::uint8_t display_seconds = 0;  // of the charge display tick, towards the next save
};
extern CallTimersState CallTimers;

void call_timers_load();
// One second of calls on the line (the router's timers 62 and 87); raises 2200.
void call_timer_second(std::uint8_t line);
void call_timers_save(std::uint8_t line);
Duration call_timer_get(std::uint8_t line, std::uint8_t kind, bool running);
LifeTimer life_timer_get(bool running, std::uint8_t line);
void call_timers_clear_line(std::uint8_t line);
// Clearing a line's timers: last call, received, dialled and all calls, in RAM and stored; the
// life timer keeps counting.
void call_timers_reset(std::uint8_t line);
// Rule guards 20 and 21: a call up on line 1 or 2.
bool line_call_exists(std::uint8_t line);
// The call in slot connected: its start on the free-running timer 113, which the first call
// starts.
inline constexpr std::uint16_t TIMER_CALLS_FREE_RUNNING = 113;
void call_timer_start(std::uint8_t slot);
// Timer 113 ran out (event 7500): the stored start ticks move back by its length and it runs
// again.
void call_timer_wrap();
// Seconds of the call in slot since its start.
double call_timer_seconds(std::uint8_t slot);
// "Call %d: %f sec\n" for each call up, to the trace (the SIM writes them with each meter
// increment).
void call_timers_print();

// The one-second ticks while calls are up: timer 62 (event 2801) for line 1, 87 (2817) for
// line 2 and the charge display's 88 (2818), each restarted for 41 ticks, about a second.
inline constexpr std::uint16_t TIMER_SECOND_LINE1 = 62, TIMER_SECOND_LINE2 = 87, TIMER_SECOND_DISPLAY = 88;
inline constexpr std::uint16_t EV_SECOND_LINE1 = 2801, EV_SECOND_LINE2 = 2817, EV_SECOND_DISPLAY = 2818;
inline constexpr std::uint16_t SECOND_TICKS = 41;
inline constexpr std::uint8_t TIMERS_SAVE_SECONDS = 60;
// A call of this kind (byte 50 of its slot) connected (event 2780): the first call up on its
// line starts the line's last-call duration from 0 and the line's tick; the display tick
// starts with the first call.
void call_ticks_connected(std::uint8_t call_kind);
// An expiry of timer 62, 87 or 88, by its event.
void call_ticks_expired(std::uint16_t event);
// No call is left (event 2624): the ticks stop and the lines' durations are saved.
void call_ticks_stop();
