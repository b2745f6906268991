#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "platform/lib/date_time.h"
#include "platform/lib/number_text.h"

namespace {

TEST(NumberText, DecimalAndPackedDialStrings) {
  char buf[40];
  EXPECT_STREQ(u16_to_dec(0, buf), "0");
  EXPECT_STREQ(u16_to_dec(65535, buf), "65535");
  EXPECT_STREQ(u16_to_dec2(7, buf), "07");
  EXPECT_STREQ(u16_to_dec2(65535, buf), "65535");
  const std::uint8_t bytes[] = {1, 2, 250};
  EXPECT_EQ(byte_sum(bytes, 3), 253u);

  std::uint8_t packed[17] = {};
  number_pack("+358*1", packed);
  EXPECT_EQ(packed[0], 6);
  EXPECT_EQ(packed[1], 0xF3);
  EXPECT_EQ(packed[2], 0x58);
  EXPECT_EQ(packed[3], 0xB1);
  EXPECT_EQ(number_unpack(packed, buf), packed + 4);
  EXPECT_STREQ(buf, "+358*1");

  number_pack("12#", packed);
  EXPECT_EQ(number_unpack(packed, buf), packed + 2) << "an odd count leaves its last byte unfinished";
  EXPECT_STREQ(buf, "12#");

  std::string long_number(40, '9');
  number_pack(long_number.c_str(), packed);
  EXPECT_EQ(packed[0], 32);
  std::uint8_t hostile[17] = {200};
  number_unpack(hostile, buf);
  EXPECT_EQ(std::string(buf).size(), 32u) << "the count is capped";
}

// Checks the date helpers day by day against the C library's calendar (UTC).
TEST(DateTime, AgreesWithTheCalendarFrom2000To2100) {
  DateTime base{2050, 1, 1, 0, 0, 0};
  EXPECT_EQ(date_weekday(&base), 5);
  DateTime y2k{2000, 1, 1, 0, 0, 0};
  EXPECT_EQ(date_weekday(&y2k), 5);
  for (std::int64_t day = -18263; day <= 18262; day += 7) {  // 2000-01-01 .. 2099-12-31
    DateTime d = base;
    EXPECT_EQ(date_add_seconds(&d, day * 86400 + 5), 5);
    std::time_t t = static_cast<std::time_t>((day + 29220) * 86400);  // 2050 is 29220 days after 1970
    std::tm tm;
    gmtime_r(&t, &tm);
    ASSERT_EQ(d.year, tm.tm_year + 1900) << day;
    ASSERT_EQ(d.month, tm.tm_mon + 1) << day;
    ASSERT_EQ(d.day, tm.tm_mday) << day;
    EXPECT_EQ(date_weekday(&d), (tm.tm_wday + 6) % 7) << day;
    EXPECT_EQ(day_of_year(&d), tm.tm_yday + 1);
    EXPECT_EQ(date_diff(&base, &d), day * 86400);
    EXPECT_EQ(date_diff(&d, &base), -day * 86400);
  }
}

TEST(DateTime, AddingSecondsCarriesBothWays) {
  struct {
    DateTime start;
    std::int64_t seconds;
    DateTime want;
  } cases[] = {
      {{2050, 12, 31, 23, 59, 59}, 1, {2051, 1, 1, 0, 0, 0}},
      {{2050, 1, 1, 0, 0, 0}, -1, {2049, 12, 31, 23, 59, 59}},
      {{2052, 2, 28, 12, 0, 0}, 86400, {2052, 2, 29, 12, 0, 0}},
      {{2052, 3, 1, 0, 30, 0}, -3600, {2052, 2, 29, 23, 30, 0}},
      {{2050, 6, 15, 10, 0, 0}, 0, {2050, 6, 15, 10, 0, 0}},
      {{2050, 6, 15, 10, 0, 0}, -400LL * 86400, {2049, 5, 11, 10, 0, 0}},
  };
  for (auto& c : cases) {
    DateTime d = c.start;
    datetime_add_seconds(&d, c.seconds);
    EXPECT_EQ(d.year, c.want.year);
    EXPECT_EQ(d.month, c.want.month);
    EXPECT_EQ(d.day, c.want.day);
    EXPECT_EQ(d.hour, c.want.hour);
    EXPECT_EQ(d.minute, c.want.minute);
    EXPECT_EQ(d.second, c.want.second);
    EXPECT_EQ(datetime_diff(&c.start, &d), c.seconds);
  }
  DateTime t{2050, 1, 1, 23, 0, 0};
  EXPECT_EQ(time_add_seconds(&t, 7200), 86400);
  EXPECT_EQ(t.hour, 1);
}

}  // namespace
