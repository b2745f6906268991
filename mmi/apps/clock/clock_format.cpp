/*
 * Turns times and dates into text and back, driven by a 16-bit layout whose nibbles say where each
 * field starts. Formatting hands the fields to one routine that fills the text with separators and
 * writes digits over them; parsing reads digits at the same positions and reports the first bad
 * field by its position. A second group converts between signed seconds from 2050 and a calendar
 * record. The parsers write their result after the last check, so a failed parse leaves the
 * caller's record as it was.
 */
#include "mmi/apps/clock/clock_format.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kAbsent = 0xF;

unsigned nibble(std::uint16_t layout, int shift) { return (layout >> shift) & 0xFu; }

// Works from the last digit back, so leading zeros come out by themselves (4 in two digits gives
// 04) and a value too large for the field loses its high digits.
void put_digits(char* out, unsigned position, unsigned value, unsigned digits) {
  for (unsigned i = digits; i-- > 0;) {
    out[position + i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
}

// The field's value, or -1 when a character of it is not a digit (the text may end early).
int read_digits(const char* text, std::size_t length, unsigned position, unsigned digits) {
  // Tested before any character is read, so a short text is not read past its end: a minute at
  // position 3 needs five characters, and "10:1" fails.
  if (position + digits > length) return -1;
  int value = 0;
  for (unsigned i = 0; i < digits; ++i) {
    const char c = text[position + i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

struct Field {
  unsigned position;
  unsigned value;
  unsigned digits;
};

// Lays out the present fields over a run of separators.
std::size_t lay_out(const Field* fields, std::size_t count, char* out, char separator) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (fields[i].position == kAbsent) continue;
    length = std::max<std::size_t>(length, fields[i].position + fields[i].digits);
  }
  // A position can be as high as 14, so the end is held to 15 to leave room for the terminator; a
  // field that would cross it is skipped below.
  length = std::min(length, CLOCK_TEXT_MAX - 1);
  // With 0x0F3F and 00:05 the length is 5: five colons are laid down first, then 00 at 0 and 05 at
  // 3 leave just the one at 2.
  std::memset(out, separator, length);
  for (std::size_t i = 0; i < count; ++i) {
    if (fields[i].position == kAbsent || fields[i].position + fields[i].digits > length) continue;
    put_digits(out, fields[i].position, fields[i].value, fields[i].digits);
  }
  out[length] = '\0';
  return length;
}

int month_length(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && date_is_leap_year(static_cast<std::uint16_t>(year))) return 29;
  return kDays[month - 1];
}

// Division in C++ cuts toward zero, so one is taken off when there is a remainder and the signs
// differ: -1 over 86400 gives -1, not 0.
std::int64_t floor_div(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days from 1 January 2050 to the first of the year.
std::int64_t days_before_year(int year) {
  std::int64_t days = 0;
  if (year >= 2050) {
    for (int y = 2050; y < year; ++y) days += date_is_leap_year(static_cast<std::uint16_t>(y)) ? 366 : 365;
  } else {
    for (int y = year; y < 2050; ++y) days -= date_is_leap_year(static_cast<std::uint16_t>(y)) ? 366 : 365;
  }
  return days;
}

}  // namespace

std::size_t clock_time_format(const TimeOfDay& time, char* out, std::uint16_t layout, char separator) {
  unsigned hour_position = nibble(layout, 12);
  unsigned hour = time.hour;
  // Without a 24-hour position the hour is shown on the 12-hour dial, where 0 and 12 both read 12
  // and 13 reads 1.
  if (hour_position == kAbsent) {
    hour_position = nibble(layout, 8);
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  const Field fields[] = {{hour_position, hour, 2}, {nibble(layout, 4), time.minute, 2}, {nibble(layout, 0), time.second, 2}};
  return lay_out(fields, 3, out, separator);
}

std::uint8_t clock_time_parse(const char* text, TimeOfDay* out, std::uint16_t layout) {
  const std::size_t length = std::strlen(text);
  TimeOfDay t{0, 0, 0};
  const unsigned h12 = nibble(layout, 8), h24 = nibble(layout, 12), m = nibble(layout, 4), s = nibble(layout, 0);
  // The hour stays as typed, 1 to 12; clock_12h_adjust has to follow with the am or pm choice to
  // get the hour of the day.
  if (h12 != kAbsent) {
    const int v = read_digits(text, length, h12, 2);
    if (v < 1 || v > 12) return static_cast<std::uint8_t>(h12);
    t.hour = static_cast<std::uint8_t>(v);
  } else if (h24 != kAbsent) {
    const int v = read_digits(text, length, h24, 2);
    if (v < 0 || v > 23) return static_cast<std::uint8_t>(h24);
    t.hour = static_cast<std::uint8_t>(v);
  }
  if (m != kAbsent) {
    const int v = read_digits(text, length, m, 2);
    if (v < 0 || v > 59) return static_cast<std::uint8_t>(m);
    t.minute = static_cast<std::uint8_t>(v);
  }
  if (s != kAbsent) {
    const int v = read_digits(text, length, s, 2);
    if (v < 0 || v > 59) return static_cast<std::uint8_t>(s);
    t.second = static_cast<std::uint8_t>(v);
  }
  *out = t;
  return CLOCK_PARSE_OK;
}

std::size_t clock_date_format(const DateTime& date, char* out, std::uint16_t layout, char separator) {
  const Field fields[] = {{nibble(layout, 12), static_cast<unsigned>(date.year % 100), 2},
                          {nibble(layout, 8), date.day, 2},
                          {nibble(layout, 4), date.month, 2},
                          {nibble(layout, 0), date.year, 4}};
  return lay_out(fields, 4, out, separator);
}

std::uint8_t clock_date_parse(const char* text, DateTime* out, std::uint16_t layout, std::uint16_t lowest,
                              std::uint16_t highest) {
  const std::size_t length = std::strlen(text);
  const unsigned yy = nibble(layout, 12), dd = nibble(layout, 8), mm = nibble(layout, 4), yyyy = nibble(layout, 0);
  // The record is input as well: a field the layout leaves out keeps its value from *out and still
  // takes part in the day check.
  int year = out->year;
  unsigned year_position = kAbsent;
  if (yy != kAbsent) {
    const int v = read_digits(text, length, yy, 2);
    if (v < 0) return static_cast<std::uint8_t>(yy);
    // Two digits up to 90 fall in 2000 to 2090 and 91 to 99 in the 1990s, so 95 becomes 1995 and
    // then fails a lowest year of 2002.
    year = v > 90 ? 1900 + v : 2000 + v;
    year_position = yy;
  } else if (yyyy != kAbsent) {
    year = read_digits(text, length, yyyy, 4);
    if (year < 0) return static_cast<std::uint8_t>(yyyy);
    year_position = yyyy;
  }
  if (year_position != kAbsent && (year < lowest || year > highest)) return static_cast<std::uint8_t>(year_position);
  int month = out->month;
  if (mm != kAbsent) {
    month = read_digits(text, length, mm, 2);
    if (month < 1 || month > 12) return static_cast<std::uint8_t>(mm);
  }
  int day = out->day;
  if (dd != kAbsent) {
    day = read_digits(text, length, dd, 2);
    // The day comes last because its limit needs the year and month. The month is tested again
    // since one taken from *out has not been checked and would index the table of month lengths.
    if (month < 1 || month > 12 || day < 1 || day > month_length(year, month)) return static_cast<std::uint8_t>(dd);
  }
  out->year = static_cast<std::uint16_t>(year);
  out->month = static_cast<std::uint8_t>(month);
  out->day = static_cast<std::uint8_t>(day);
  return CLOCK_PARSE_OK;
}

std::uint8_t clock_date_parse_default(const char* text, DateTime* out, std::uint16_t layout) {
  return clock_date_parse(text, out, layout, CLOCK_YEAR_LOWEST, CLOCK_YEAR_HIGHEST);
}

std::uint16_t clock_date_layout_get(const char* pattern) {
  const std::size_t length = std::strlen(pattern);
  unsigned d = kAbsent, m = kAbsent, y = kAbsent;
  for (std::size_t i = 0; i < length && i < kAbsent; ++i) {
    // Setting bit 0x20 turns ASCII capitals into small letters, so MM/DD/YYYY matches too.
    const char c = static_cast<char>(pattern[i] | 0x20);
    if (c == 'd' && d == kAbsent) d = static_cast<unsigned>(i);
    if (c == 'm' && m == kAbsent) m = static_cast<unsigned>(i);
    if (c == 'y' && y == kAbsent) y = static_cast<unsigned>(i);
  }
  // The length tells a four-digit year from a two-digit one: dd.mm.yyyy has ten characters and
  // gives 0xF036, dd.mm.yy has eight and gives 0x603F.
  const bool four_digits = length > 9 || y == kAbsent;
  const unsigned layout = four_digits ? (kAbsent << 12 | d << 8 | m << 4 | y) : (y << 12 | d << 8 | m << 4 | kAbsent);
  switch (layout) {
    case DATE_LAYOUT_YY_MM_DD:
    case DATE_LAYOUT_DD_MM_YY:
    case DATE_LAYOUT_MM_DD_YY:
    case DATE_LAYOUT_DD_MM_YYYY:
    case DATE_LAYOUT_MM_DD_YYYY:
    case DATE_LAYOUT_YYYY_MM_DD:
      return static_cast<std::uint16_t>(layout);
    default:
      return DATE_LAYOUT_DD_MM_YY;
  }
}

std::uint16_t clock_date_layout_short(std::uint16_t layout) {
  return layout == DATE_LAYOUT_DD_MM_YYYY || layout == DATE_LAYOUT_DD_MM_YY ? DATE_LAYOUT_SHORT_DD_MM
                                                                            : DATE_LAYOUT_SHORT_MM_DD;
}

void clock_12h_adjust(TimeOfDay* time, std::uint8_t choice) {
  // 12 am is hour 0 and 12 pm stays 12, so the hour 12 is the exception in both directions;
  // another choice changes nothing.
  if (choice == 1 && time->hour == 12) time->hour = 0;
  if (choice == 2 && time->hour != 12) time->hour = static_cast<std::uint8_t>(time->hour + 12);
}

std::size_t clock_text_with_ampm(char* out, std::size_t capacity, std::uint8_t hour, const char* am, const char* pm) {
  std::size_t length = std::strlen(out);
  const char* suffix = hour < 12 ? am : pm;
  const std::size_t add = std::strlen(suffix);
  if (capacity == 0 || length + 1 + add >= capacity) return length;  // no room: the time alone
  out[length++] = ' ';
  std::memcpy(out + length, suffix, add);
  length += add;
  out[length] = '\0';
  return length;
}

void clock_template_mask(const char* text, char* out, std::size_t capacity) {
  std::size_t i = 0;
  for (; text[i] != '\0' && i + 1 < capacity; ++i) out[i] = std::strchr("-./:", text[i]) ? text[i] : '-';
  if (capacity > 0) out[i] = '\0';
}

std::int32_t clock_day_of(std::int32_t seconds) {
  // Floor division keeps days before 2050 right: -1 belongs to the day starting at -86400, whereas
  // plain division would give 0.
  return static_cast<std::int32_t>(floor_div(seconds, CLOCK_DAY) * CLOCK_DAY);
}

DateTime clock_to_datetime(std::int32_t seconds) {
  DateTime d{2050, 1, 1, 0, 0, 0};
  if (seconds == CLOCK_UNSET) return d;
  const std::int64_t rest = date_add_seconds(&d, seconds);
  d.hour = static_cast<std::uint8_t>(rest / 3600);
  d.minute = static_cast<std::uint8_t>(rest / 60 % 60);
  d.second = static_cast<std::uint8_t>(rest % 60);
  return d;
}

std::int64_t clock_from_datetime(const DateTime& d) {
  // A month outside 1 to 12 counts as January, which keeps the loop below inside the month table.
  const int month = d.month >= 1 && d.month <= 12 ? d.month : 1;
  std::int64_t days = days_before_year(d.year);
  for (int m = 1; m < month; ++m) days += month_length(d.year, m);
  // The first of a month adds no days: 1 March 2050 is 31 + 28 = 59 days, or 5097600 seconds.
  days += d.day - 1;
  return days * CLOCK_DAY + d.hour * 3600 + d.minute * 60 + d.second;
}
