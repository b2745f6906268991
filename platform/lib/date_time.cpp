#include "platform/lib/date_time.h"

namespace {
constexpr std::int64_t kDay = 86400;
constexpr std::uint16_t kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

int days_in_year(int year) { return date_is_leap_year(static_cast<std::uint16_t>(year)) ? 366 : 365; }

int days_in_month(int year, int month) {
  static constexpr int kLength[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && date_is_leap_year(static_cast<std::uint16_t>(year)) ? 29 : kLength[month - 1];
}

// Floor division: a negative remainder borrows one more unit.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

bool date_is_leap_year(std::uint16_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

std::uint16_t day_of_year(const DateTime* d) {
  int m = d->month >= 1 && d->month <= 12 ? d->month : 1;
  int days = kDaysBefore[m - 1] + d->day;
  if (m > 2 && date_is_leap_year(d->year)) ++days;
  return static_cast<std::uint16_t>(days);
}

std::uint8_t date_weekday(const DateTime* d) {
  int y = d->year;
  int m;
  if (d->month <= 2) {
    y -= 1;
    m = d->month + 10;
  } else {
    m = d->month - 2;
  }
  int w = (y % 100 + (26 * m - 2) / 10 + (y / 100) / 4 + d->day + (y % 100) / 4 - 2 * (y / 100)) % 7;
  if (w < 0) w += 7;  // 0 = Sunday
  return static_cast<std::uint8_t>(w == 0 ? 6 : w - 1);
}

std::int64_t time_diff(const DateTime* a, const DateTime* b) {
  return ((std::int64_t{b->hour} - a->hour) * 60 + (b->minute - a->minute)) * 60 + (b->second - a->second);
}

std::int64_t date_diff(const DateTime* a, const DateTime* b) {
  std::int64_t s = 0;
  for (int y = a->year; y < b->year; ++y) s += days_in_year(y) * kDay;
  for (int y = b->year; y < a->year; ++y) s -= days_in_year(y) * kDay;
  return s + (std::int64_t{day_of_year(b)} - day_of_year(a)) * kDay;
}

std::int64_t datetime_diff(const DateTime* a, const DateTime* b) { return date_diff(a, b) + time_diff(a, b); }

std::int64_t date_add_seconds(DateTime* d, std::int64_t seconds) {
  std::int64_t days = floor_div(seconds, kDay);
  std::int64_t rest = seconds - days * kDay;
  std::int64_t doy = day_of_year(d) + days;
  int year = d->year;
  while (doy <= 0) doy += days_in_year(--year);
  while (doy > days_in_year(year)) doy -= days_in_year(year++);
  int month = 1;
  while (doy > days_in_month(year, month)) doy -= days_in_month(year, month++);
  d->year = static_cast<std::uint16_t>(year);
  d->month = static_cast<std::uint8_t>(month);
  d->day = static_cast<std::uint8_t>(doy);
  return rest;
}

std::int64_t time_add_seconds(DateTime* d, std::int64_t seconds) {
  std::int64_t total = (std::int64_t{d->hour} * 60 + d->minute) * 60 + d->second + seconds;
  std::int64_t days = floor_div(total, kDay);
  total -= days * kDay;
  d->hour = static_cast<std::uint8_t>(total / 3600);
  d->minute = static_cast<std::uint8_t>(total / 60 % 60);
  d->second = static_cast<std::uint8_t>(total % 60);
  return days * kDay;
}

void datetime_add_seconds(DateTime* d, std::int64_t seconds) {
  std::int64_t rest = date_add_seconds(d, seconds);
  std::int64_t change = time_add_seconds(d, rest);
  if (change) date_add_seconds(d, change);
}
