// The field test display: one line of simulated radio values in the idle screen, displays 1 to
// 10, chosen by application 63 or scrolled by events, every change reported by name to the
// emulator's trace and print port. UI task only.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t FTD_DISPLAYS = 10;
inline constexpr std::uint8_t FTD_NEXT = 0;
inline constexpr std::uint8_t FTD_PREVIOUS = 1;
inline constexpr std::uint8_t FTD_HELP = 2;
inline constexpr std::uint8_t FTD_OFF = 3;
inline constexpr std::size_t FTD_TEXT_CHARS = 18;
inline constexpr int UI_WORD_FTD_HELP = 74;
inline constexpr int UI_WORD_FTD_ON = 75;
inline constexpr std::uint16_t FTD_TIMER = 69;  // expires as 3350
inline constexpr std::uint16_t FTD_REFRESH_TICKS = 41;
inline constexpr std::uint8_t FTD_STATUS_ITEM = 22;

struct FieldTestState {
  std::uint8_t number = 0;  // 0 off, else the display
  bool execute = false;
  std::uint16_t help = 0;
  std::uint8_t tick = 0;
  char text[FTD_TEXT_CHARS + 1] = {};
};
extern FieldTestState Ftd;

// Where the display goes; unset, nothing is shown or reported.
struct FieldTestHooks {
  void (*print)(const char* name) = nullptr;  // the emulator's print port
  void (*trace)(const char* line) = nullptr;  // the emulator's trace
  void (*line_show)(const char* text) = nullptr;  // window 123; null closes it
  void (*number_show)(const char* two_digits) = nullptr;  // status item 22; null clears it
  void (*timer_start)(std::uint16_t id, std::uint16_t ticks) = nullptr;
};
void field_test_hooks_set(const FieldTestHooks& hooks);
// The handset's screen behind line_show and number_show: the field test window and the
// status line's item.
void ftd_line_window_show(const char* text);
void ftd_number_status_show(const char* two_digits);
void field_test_reset();

void ftd_trace(const char* name);
void ftd_set(std::uint8_t value, bool execute, std::uint16_t help);
// The line (null when off) and the display number; advances the digit in normal mode.
const char* ftd_text_get(std::uint8_t* number);
void ftd_show();
// Events 3350-3353 and the SIM's start.
void field_test_event(std::uint16_t code);
void field_test_sim_start();

// Applications 63 (the display chooser) and the stubs 107 and 108.
std::uint16_t ftd_handler(std::uint16_t code);
std::uint16_t ftd_stub_handler(std::uint16_t code);
void field_test_install();
