/*
 * Checks the time and date texts with small tables of cases, each run through one loop, and then
 * the day arithmetic against Python. The tables hold the input, the layout and the expected text
 * or return value; on a bad parse only the returned position is compared. The last test starts an
 * interpreter through popen and compares its rows one by one with the conversions in both
 * directions.
 */
#include "mmi/apps/clock/clock_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Hours 0 and 12 must both show 12 on the 12-hour dial. Layout 0x0F36 is the one case with
// seconds: hour at 0, minute at 3, second at 6.
TEST(ClockTimeFormat, LayoutsAndTwelveHourHours) {
  struct Case {
    TimeOfDay time;
    std::uint16_t layout;
    const char* text;
  } cases[] = {
      {{0, 5, 0}, CLOCK_LAYOUT_24H, "00:05"},  {{23, 59, 0}, CLOCK_LAYOUT_24H, "23:59"},
      {{0, 15, 0}, CLOCK_LAYOUT_12H, "12:15"}, {{12, 0, 0}, CLOCK_LAYOUT_12H, "12:00"},
      {{13, 30, 0}, CLOCK_LAYOUT_12H, "01:30"}, {{23, 1, 0}, CLOCK_LAYOUT_12H, "11:01"},
      {{7, 8, 9}, 0x0F36, "07:08:09"},
  };
  for (const auto& c : cases) {
    char out[CLOCK_TEXT_MAX];
    EXPECT_EQ(clock_time_format(c.time, out, c.layout), std::string(c.text).size());
    EXPECT_STREQ(out, c.text);
  }
}

// The expected result of a failure is the start of the bad field: 24:00 fails at 0, 23:60 at 3,
// and 10:1 also at 3 because the text ends inside the minute.
TEST(ClockTimeParse, FieldsAndBadPositions) {
  struct Case {
    const char* text;
    std::uint16_t layout;
    std::uint8_t result;
    TimeOfDay time;
  } cases[] = {
      {"13:30", CLOCK_LAYOUT_24H, CLOCK_PARSE_OK, {13, 30, 0}},
      {"00:00", CLOCK_LAYOUT_24H, CLOCK_PARSE_OK, {0, 0, 0}},
      {"24:00", CLOCK_LAYOUT_24H, 0, {}},
      {"23:60", CLOCK_LAYOUT_24H, 3, {}},
      {"2a:10", CLOCK_LAYOUT_24H, 0, {}},
      {"10:1", CLOCK_LAYOUT_24H, 3, {}},
      {"12:15", CLOCK_LAYOUT_12H, CLOCK_PARSE_OK, {12, 15, 0}},
      {"00:15", CLOCK_LAYOUT_12H, 0, {}},
      {"13:15", CLOCK_LAYOUT_12H, 0, {}},
      {"07:08:61", 0x0F36, 6, {}},
  };
  for (const auto& c : cases) {
    // The start values lie outside the valid range, so an hour or minute the parser failed to
    // write would show up in the comparison.
    TimeOfDay t{99, 99, 99};
    EXPECT_EQ(clock_time_parse(c.text, &t, c.layout), c.result) << c.text;
    if (c.result == CLOCK_PARSE_OK) {
      EXPECT_EQ(t.hour, c.time.hour) << c.text;
      EXPECT_EQ(t.minute, c.time.minute) << c.text;
    }
  }
}

TEST(ClockTwelveHour, AmPmAdjust) {
  struct Case {
    std::uint8_t hour, choice, result;
  } cases[] = {{12, 1, 0}, {1, 1, 1}, {11, 1, 11}, {12, 2, 12}, {1, 2, 13}, {11, 2, 23}};
  for (const auto& c : cases) {
    TimeOfDay t{c.hour, 15, 0};
    clock_12h_adjust(&t, c.choice);
    EXPECT_EQ(t.hour, c.result) << int(c.hour) << " choice " << int(c.choice);
  }
  // Nine bytes are needed: five for the time, a blank, two letters and the terminator. Twelve are
  // enough, the eight of the next buffer are not.
  char text[12] = "12:15";
  clock_text_with_ampm(text, sizeof text, 0, "am", "pm");
  EXPECT_STREQ(text, "12:15 am");
  char small[8] = "12:15";
  clock_text_with_ampm(small, sizeof small, 13, "am", "pm");
  EXPECT_STREQ(small, "12:15");  // no room: the time is kept whole
}

// The last three patterns lack a letter the layout needs, so they end in the fallback: dd.mm has
// no year, xyz has neither day nor month.
TEST(ClockDateLayout, FromPatterns) {
  struct Case {
    const char* pattern;
    std::uint16_t layout;
  } cases[] = {
      {"dd.mm.yyyy", DATE_LAYOUT_DD_MM_YYYY}, {"MM/DD/YYYY", DATE_LAYOUT_MM_DD_YYYY},
      {"yyyy-mm-dd", DATE_LAYOUT_YYYY_MM_DD}, {"dd.mm.yy", DATE_LAYOUT_DD_MM_YY},
      {"yy-mm-dd", DATE_LAYOUT_YY_MM_DD},     {"mm/dd/yy", DATE_LAYOUT_MM_DD_YY},
      {"dd.mm", DATE_LAYOUT_DD_MM_YY},        {"xyz", DATE_LAYOUT_DD_MM_YY},
      {"", DATE_LAYOUT_DD_MM_YY},
  };
  for (const auto& c : cases) EXPECT_EQ(clock_date_layout_get(c.pattern), c.layout) << c.pattern;
  EXPECT_EQ(clock_date_layout_short(DATE_LAYOUT_DD_MM_YYYY), DATE_LAYOUT_SHORT_DD_MM);
  EXPECT_EQ(clock_date_layout_short(DATE_LAYOUT_YYYY_MM_DD), DATE_LAYOUT_SHORT_MM_DD);
}

TEST(ClockDate, FormatAndParseAroundLeapDaysAndBounds) {
  char out[CLOCK_TEXT_MAX];
  clock_date_format({2052, 2, 29, 0, 0, 0}, out, DATE_LAYOUT_YYYY_MM_DD, '-');
  EXPECT_STREQ(out, "2052-02-29");
  clock_date_format({2004, 3, 7, 0, 0, 0}, out, DATE_LAYOUT_MM_DD_YY, '/');
  EXPECT_STREQ(out, "03/07/04");
  // The short layout has no year position, and the separator is left to its default, the full
  // stop.
  clock_date_format({2004, 3, 7, 0, 0, 0}, out, DATE_LAYOUT_SHORT_DD_MM);
  EXPECT_STREQ(out, "07.03");
  // Year, month and day are checked in that order, and the result is the position of the first to
  // fail. So 29.02.2000 gives 6 for a year below 2002, while 29.02.2003 passes its year and gives
  // 0 for the day.
  struct Case {
    const char* text;
    std::uint16_t layout;
    std::uint8_t result;
    struct {
      int year, month, day;
    } date;
  } cases[] = {
      {"29.02.2004", DATE_LAYOUT_DD_MM_YYYY, CLOCK_PARSE_OK, {2004, 2, 29}},
      {"29.02.2003", DATE_LAYOUT_DD_MM_YYYY, 0, {}},
      {"29.02.2000", DATE_LAYOUT_DD_MM_YYYY, 6, {}},  // the year is checked first
      {"28.02.2100", DATE_LAYOUT_DD_MM_YYYY, 6, {}},
      {"01.01.2002", DATE_LAYOUT_DD_MM_YYYY, CLOCK_PARSE_OK, {2002, 1, 1}},
      {"31.12.2001", DATE_LAYOUT_DD_MM_YYYY, 6, {}},
      {"31.12.2092", DATE_LAYOUT_DD_MM_YYYY, CLOCK_PARSE_OK, {2092, 12, 31}},
      {"01.01.2093", DATE_LAYOUT_DD_MM_YYYY, 6, {}},
      {"2092-02-29", DATE_LAYOUT_YYYY_MM_DD, CLOCK_PARSE_OK, {2092, 2, 29}},
      {"2050-13-01", DATE_LAYOUT_YYYY_MM_DD, 5, {}},
      {"2050-04-31", DATE_LAYOUT_YYYY_MM_DD, 8, {}},
      {"31.04.50", DATE_LAYOUT_DD_MM_YY, 0, {}},
      {"30.04.50", DATE_LAYOUT_DD_MM_YY, CLOCK_PARSE_OK, {2050, 4, 30}},
      {"01.01.95", DATE_LAYOUT_DD_MM_YY, 6, {}},  // 1995: before the clock's range
      {"02/29/52", DATE_LAYOUT_MM_DD_YY, CLOCK_PARSE_OK, {2052, 2, 29}},
      {"02/3x/52", DATE_LAYOUT_MM_DD_YY, 3, {}},
      {"", DATE_LAYOUT_DD_MM_YYYY, 6, {}},
  };
  for (const auto& c : cases) {
    DateTime d{2050, 1, 1, 0, 0, 0};
    EXPECT_EQ(clock_date_parse_default(c.text, &d, c.layout), c.result) << c.text;
    if (c.result == CLOCK_PARSE_OK) {
      EXPECT_EQ(d.year, c.date.year) << c.text;
      EXPECT_EQ(d.month, c.date.month) << c.text;
      EXPECT_EQ(d.day, c.date.day) << c.text;
    }
  }
}

TEST(ClockTemplate, UnsetClockMasksAllButSeparators) {
  char out[CLOCK_TEXT_MAX];
  clock_template_mask("00:00", out, sizeof out);
  EXPECT_STREQ(out, "--:--");
  clock_template_mask("dd/mm-yyyy.x", out, sizeof out);
  EXPECT_STREQ(out, "--/-------.-");
}

// Python's datetime gives every day's date and weekday from 2002 to 2092.
TEST(ClockDays, AgreeWithPythonDatetime) {
  // Adding 3723 seconds puts each sample at 01:02:03, so the time of day is checked along with the
  // date. Days before 2050 come out as negative seconds, which tests the floor division.
  const std::string cmd = std::string(Z7K4_DEBIAN_PYTHON) +
                          " -c \"import datetime as t\n"
                          "b=t.datetime(2050,1,1)\n"
                          "d=t.datetime(2002,1,1)\n"
                          "while d.year<2093:\n"
                          " s=int((d-b).total_seconds())+3723\n"
                          " print(s,d.year,d.month,d.day,d.weekday())\n"
                          " d+=t.timedelta(days=1)\"";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  long long seconds = 0;
  int year = 0, month = 0, day = 0, weekday = 0, rows = 0, wrong = 0;
  // Stops at the end of the output or at the first row without five numbers; the row count below
  // catches a run cut short.
  while (std::fscanf(pipe, "%lld %d %d %d %d", &seconds, &year, &month, &day, &weekday) == 5) {
    ++rows;
    const DateTime d = clock_to_datetime(static_cast<std::int32_t>(seconds));
    const bool ok = d.year == year && d.month == month && d.day == day && d.hour == 1 && d.minute == 2 &&
                    d.second == 3 && date_weekday(&d) == weekday && clock_from_datetime(d) == seconds &&
                    clock_day_of(static_cast<std::int32_t>(seconds)) == seconds - 3723;
    // Only the first four mismatches are printed, while wrong counts them all.
    if (!ok && ++wrong < 5) ADD_FAILURE() << "day " << year << "-" << month << "-" << day;
  }
  EXPECT_EQ(pclose(pipe), 0);
  // 91 years of 365 days are 33215, and the 23 leap years from 2004 to 2092 make 33238.
  EXPECT_EQ(rows, 33238);  // the days from 2002 to 2092
  EXPECT_EQ(wrong, 0);
}

}  // namespace
