// Date and time arithmetic on the phone's date-time record. Phone time counts seconds from
// 1 January 2050 00:00:00.
#pragma once

#include <cstdint>

struct DateTime {
  std::uint16_t year;
  std::uint8_t month;  // 1-12
  std::uint8_t day;
  std::uint8_t hour;
  std::uint8_t minute;
  std::uint8_t second;
};

bool date_is_leap_year(std::uint16_t year);
std::uint16_t day_of_year(const DateTime* d);
// 0 Monday to 6 Sunday.
std::uint8_t date_weekday(const DateTime* d);
// Seconds from a to b.
std::int64_t time_diff(const DateTime* a, const DateTime* b);
std::int64_t date_diff(const DateTime* a, const DateTime* b);
std::int64_t datetime_diff(const DateTime* a, const DateTime* b);
// Moves the date by the whole days of seconds; returns the rest within a day (0..86399).
std::int64_t date_add_seconds(DateTime* d, std::int64_t seconds);
// Moves the time with carries; returns the day change in seconds (a multiple of 86400).
std::int64_t time_add_seconds(DateTime* d, std::int64_t seconds);
void datetime_add_seconds(DateTime* d, std::int64_t seconds);
