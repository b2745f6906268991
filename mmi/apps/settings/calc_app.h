// The calculator (application 132) and the quick conversion of an idle number (226) on top of
// the calculator's core. UI task only.
#pragma once
#include <array>
#include <cstdint>

#include "mmi/apps/settings/calc.h"

inline constexpr std::uint16_t APPL_CALCULATOR = 132;
inline constexpr std::uint16_t APPL_RATE_ENTRY = 133;
inline constexpr std::uint16_t APPL_QUICK_CONVERSION = 226;
inline constexpr std::uint8_t CALC_SOFTKEYS_START = 82;
inline constexpr std::uint8_t CALC_SOFTKEYS_TYPING = 81;

// The three rows the calculator shows (row 0 top), as drawn.
struct CalcRows {
  std::array<CalcText, 3> row{};
  std::uint8_t softkeys = 0;
};

// Where the screen goes; unset, nothing is drawn.
struct CalcAppHooks {
  void (*rows_show)(const CalcRows& rows) = nullptr;
  void (*softkeys_show)(std::uint8_t set) = nullptr;
  // The quick conversion's rows of the message window: text references, null for a blank row.
  void (*conversion_rows_show)(const std::array<const std::uint8_t*, 4>& rows) = nullptr;
  void (*screen_close)() = nullptr;  // the calculator leaves
};
void calc_app_hooks_set(const CalcAppHooks& hooks);

// The screen the hooks reach in the handset: the rows in the three instances of the number
// window (row 0 on top), the header in the status line where the language shows headers; the
// quick conversion's rows in the instances of the message window.
inline constexpr std::uint16_t CALC_TEXT_HEADER = 842;
void calc_rows_window_show(const CalcRows& rows);
void calc_conversion_window_show(const std::array<const std::uint8_t*, 4>& rows);
void calc_screen_window_close();

// The options menu: the run-time list the calculator fills by its state and opens on 2450.
inline constexpr std::uint8_t CALC_OPTIONS_LIST = 1;
inline constexpr std::uint16_t CALC_EVENT_OPTIONS = 2450;
bool calc_menu_build(std::uint8_t state);
// The options' exchange-rate sub-menu: the rate entered as home per foreign unit, or as its
// inverse, each starting application 133.
inline constexpr std::uint16_t CALC_EVENT_RATE_HOME = 4302, CALC_EVENT_RATE_FOREIGN = 4303;
inline constexpr std::uint16_t CALC_TEXT_RATE_HOME = 522, CALC_TEXT_RATE_FOREIGN = 523;
struct MenuDescriptor;
extern const MenuDescriptor CalcRateMenuDescriptor;

extern Calculator CalcApp;
CalcRows calc_rows(const Calculator& c);
void calc_draw();
std::uint16_t calc_handler(std::uint16_t code);

// Application 133: the rate as a number query, as home per foreign unit (argument 0) or its
// inverse (1).
std::uint16_t rate_entry_handler(std::uint16_t code);

// The quick conversion's two results of the idle number; false (note text 713) when the
// number is no amount, or the conversion's note text in *note.
bool quick_conversion(const char* idle_number, CalcText* times_rate, CalcText* by_rate, std::uint16_t* note);
// Application 226 over the idle number.
std::uint16_t quick_conversion_handler(std::uint16_t code);
void calc_apps_install();
