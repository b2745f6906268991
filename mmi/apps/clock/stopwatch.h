// The stopwatch over the hardware stopwatch counter (hundredths of a second, which keeps
// counting while other screens run): split and lap timing with up to 20 recorded times, the
// time texts and list, and ten saved measurements in PMM group 138. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

inline constexpr std::uint8_t STOPWATCH_TIMES_MAX = 20;
inline constexpr std::uint8_t STOPWATCH_LAPS_MAX = 19;  // the last lap is taken at the stop
inline constexpr std::uint8_t STOPWATCH_RECORDS = 10;
inline constexpr std::size_t STOPWATCH_NAME_CHARS = 16;
inline constexpr std::uint16_t STOPWATCH_GROUP = 138;
inline constexpr std::size_t STOPWATCH_RECORD_BYTES = 132;
inline constexpr std::uint32_t STOPWATCH_MAX = 3599999;  // 9:59:59.99
inline constexpr std::uint16_t TIMER_STOPWATCH = 53;
inline constexpr std::uint16_t STOPWATCH_REFRESH_TICKS = 4;
inline constexpr std::uint16_t EV_STOPWATCH_STATE = 6306;
inline constexpr std::uint16_t EV_STOPWATCH_OUTPUT = 1304;

inline constexpr std::uint8_t STOPWATCH_MODE_NONE = 0;
inline constexpr std::uint8_t STOPWATCH_MODE_SPLIT = 10;
inline constexpr std::uint8_t STOPWATCH_MODE_LAP = 20;

// The counter commands of ClockHooks::stopwatch_command.
inline constexpr std::uint8_t STOPWATCH_RUN = 1;
inline constexpr std::uint8_t STOPWATCH_HALT = 2;
inline constexpr std::uint8_t STOPWATCH_CLEAR = 3;
inline constexpr std::uint8_t STOPWATCH_KEY_ARM = 4;
inline constexpr std::uint8_t STOPWATCH_KEY_DISARM = 5;

inline constexpr std::uint8_t STOPWATCH_SAVE_OK = 0;
inline constexpr std::uint8_t STOPWATCH_SAVE_FULL = 8;

struct StopwatchMeasurement {
  std::uint8_t count = 0;
  std::array<char16_t, STOPWATCH_NAME_CHARS + 1> name{};
  std::uint32_t total = 0;
  std::array<std::uint32_t, STOPWATCH_TIMES_MAX> time{};
};

void stopwatch_record_encode(const StopwatchMeasurement& m, std::uint8_t* record);
void stopwatch_record_decode(const std::uint8_t* record, StopwatchMeasurement* m);

// "h:mm:ss.hh" of a count of hundredths (held at the counter's maximum); with `exact` false
// the last digit alternates '2' and '8' from call to call, as a running watch shows it.
std::size_t stopwatch_format(std::uint32_t hundredths, bool exact, char* out, std::size_t capacity);
// Recorded time n (1-20), or the total for 0.
std::size_t stopwatch_time_text(char* out, std::size_t capacity, bool exact, std::uint8_t n);
// The list lines shown under the running time (scroll position wraps).
std::string stopwatch_list_text();
void stopwatch_scroll(int step);

const StopwatchMeasurement& stopwatch_current();
// The measurement shown and saved: a saved one while it is viewed (the list from its top).
void stopwatch_current_set(const StopwatchMeasurement& m);
// The counter now, as the running line shows it: the whole time, or in lap timing the lap.
std::uint32_t stopwatch_running_time();
// What the refresh redraws (the running stopwatch's screen); null for nothing.
void stopwatch_redraw_set(void (*redraw)());
std::uint8_t stopwatch_mode();
bool stopwatch_running();

// 6309 / 6310: a fresh measurement in the mode; 6301: the counter runs.
void stopwatch_mode_start(std::uint8_t mode);
void stopwatch_run();
// 6315 / 6316: false when the time was not recorded (the list is full).
bool stopwatch_split();
bool stopwatch_lap();
// 6302.
void stopwatch_stop();
// 6300, timer 53.
void stopwatch_refresh();

std::unique_ptr<StopwatchMeasurement> stopwatch_record_read(std::uint8_t n);
bool stopwatch_record_clear(std::uint8_t n);
std::uint8_t stopwatch_first_free_record();
// STOPWATCH_SAVE_FULL when all ten are used.
std::uint8_t stopwatch_save(const char16_t* name);
// Factory restore: the counter, the measurement and the ten records cleared.
void stopwatch_reset();
