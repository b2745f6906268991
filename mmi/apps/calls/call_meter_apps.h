// The call meters' screens: the call timers menu and the clearing of a line's timers, and the
// warranty screen with the product data records and the life timer. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mmi/apps/calls/call_meters.h"

inline constexpr std::uint16_t APPL_WARRANTY = 10, APPL_CALL_TIMERS = 20, APPL_TIMERS_CLEAR = 21;

// Product data records: 1 the serial number, 2 the manufacturing date, 3 the purchase date,
// 4 the repair date; the dates as "MMYY". Results: 0 done, 8 not set, anything else failed.
inline constexpr std::uint8_t PRODUCT_RECORD_OK = 0, PRODUCT_RECORD_NOT_SET = 8;
inline constexpr std::uint8_t PRODUCT_SERIAL = 1, PRODUCT_MADE = 2, PRODUCT_PURCHASED = 3, PRODUCT_REPAIRED = 4;

struct CallMeterAppHooks {
  std::uint8_t (*product_record_read)(std::uint8_t record, char* out, std::size_t capacity) = nullptr;
  std::uint8_t (*product_record_write)(std::uint8_t record, const char* text) = nullptr;
  void (*ui_settings_save)() = nullptr;
};
void call_meter_app_hooks_set(const CallMeterAppHooks& hooks);

std::uint16_t call_timers_handler(std::uint16_t code);
std::uint16_t timers_clear_handler(std::uint16_t code);
std::uint16_t warranty_handler(std::uint16_t code);
void call_meter_apps_install();

// The timer of kind 0-3 of the current line as the menu shows it, running while calls are up.
std::uint32_t call_timer_shown_seconds(std::uint8_t kind);
// Hours with at least two digits, ":", minutes with two.
std::string life_timer_text(const LifeTimer& t);
// A typed "MMYY" purchase date against the manufacturing date "MMYY": the month at most 12,
// and the year within 70 years after the manufacturing year across a century's turn.
bool purchase_date_valid(const char* typed, const char* manufactured);
// The warranty menu's values in window 39; false for an entry of another screen.
bool warranty_value_show(std::uint16_t event, std::uintptr_t entry);
