// Times and dates as texts in the language's layouts, and back. Clock time counts signed
// seconds from 1 January 2050 00:00:00; CLOCK_UNSET means the clock is not set. Any task: no
// state.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/lib/date_time.h"

inline constexpr std::int32_t CLOCK_UNSET = 0x7FFFFFFF;
inline constexpr std::int32_t CLOCK_DAY = 86400;

// Time layouts: nibbles give the positions of the 24-hour hour (bits 12-15), the 12-hour hour
// (8-11), the minute (4-7) and the second (0-3); 0xF leaves a field out.
inline constexpr std::uint16_t CLOCK_LAYOUT_24H = 0x0F3F;
inline constexpr std::uint16_t CLOCK_LAYOUT_12H = 0xF03F;
// Date layouts: two-digit year (bits 12-15), day (8-11), month (4-7), four-digit year (0-3).
inline constexpr std::uint16_t DATE_LAYOUT_YY_MM_DD = 0x063F;
inline constexpr std::uint16_t DATE_LAYOUT_DD_MM_YY = 0x603F;
inline constexpr std::uint16_t DATE_LAYOUT_MM_DD_YY = 0x630F;
inline constexpr std::uint16_t DATE_LAYOUT_DD_MM_YYYY = 0xF036;
inline constexpr std::uint16_t DATE_LAYOUT_MM_DD_YYYY = 0xF306;
inline constexpr std::uint16_t DATE_LAYOUT_YYYY_MM_DD = 0xF850;
inline constexpr std::uint16_t DATE_LAYOUT_SHORT_DD_MM = 0xF03F;
inline constexpr std::uint16_t DATE_LAYOUT_SHORT_MM_DD = 0xF30F;

inline constexpr std::uint16_t CLOCK_YEAR_LOWEST = 2002;
inline constexpr std::uint16_t CLOCK_YEAR_HIGHEST = 2092;
inline constexpr std::uint8_t CLOCK_PARSE_OK = 0xFF;
// The longest text a layout gives ("yyyy mm dd" and the like) with its terminator.
inline constexpr std::size_t CLOCK_TEXT_MAX = 16;

struct TimeOfDay {
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
};

// Writes the fields at the layout's positions, `separator` between them; zero-terminated.
// Returns the length. `out` holds CLOCK_TEXT_MAX bytes.
std::size_t clock_time_format(const TimeOfDay& time, char* out, std::uint16_t layout, char separator = ':');
// CLOCK_PARSE_OK, or the position of the first bad field.
std::uint8_t clock_time_parse(const char* text, TimeOfDay* out, std::uint16_t layout);

std::size_t clock_date_format(const DateTime& date, char* out, std::uint16_t layout, char separator = '.');
std::uint8_t clock_date_parse(const char* text, DateTime* out, std::uint16_t layout, std::uint16_t lowest,
                              std::uint16_t highest);
std::uint8_t clock_date_parse_default(const char* text, DateTime* out, std::uint16_t layout);
// The layout of a date pattern such as "dd.mm.yyyy" (the language's text).
std::uint16_t clock_date_layout_get(const char* pattern);
// The layout of a date without its year.
std::uint16_t clock_date_layout_short(std::uint16_t layout);

// Choice 1 am, 2 pm.
void clock_12h_adjust(TimeOfDay* time, std::uint8_t choice);
// Appends a blank and `am` (hour below 12) or `pm`; the length. `out` holds `capacity` bytes.
std::size_t clock_text_with_ampm(char* out, std::size_t capacity, std::uint8_t hour, const char* am, const char* pm);
// A template with every character but the separators "-./:" turned into '-' (an unset clock).
void clock_template_mask(const char* text, char* out, std::size_t capacity);

// Clock time and the date-time record; the record of CLOCK_UNSET is 1 January 2050.
DateTime clock_to_datetime(std::int32_t seconds);
std::int64_t clock_from_datetime(const DateTime& d);
// The start of the day and the time of day, by floor division.
std::int32_t clock_day_of(std::int32_t seconds);
