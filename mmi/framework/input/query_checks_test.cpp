// The query editor's checks as typed: time and date digits at every position against the
// set of valid times and dates, decimal separators, telephone-number counting, the case key,
// and the special-character screen's paging.
#include <cstring>
#include <set>
#include <string>

#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/special_chars.h"
#include "mmi/framework/menu/menu_test_fixture.h"

namespace {

using menu_test::Bench;

class Query : public Bench {
 protected:
  void open(std::uint16_t max, std::uint16_t flags8, std::uint8_t flags6 = 0, const char* initial = "") {
    buffer.fill(0);
    std::strncpy(reinterpret_cast<char*>(buffer.data()), initial, buffer.size() - 1);
    d = {};
    d.max_length = max;
    d.window = WIN_QUERY_NUMBER;
    d.flags6 = flags6;
    d.flags8 = flags8;
    query_open(buffer.data(), &d);
    run(QUERY_EVENT_REDRAW);
  }
  void type(const std::string& s) {
    for (char c : s) run(202, static_cast<std::uint8_t>(c));
  }
  std::string text() const { return reinterpret_cast<const char*>(buffer.data()); }
  bool raised(std::uint16_t code) const {
    for (std::uint16_t c : menu_test::record().raised)
      if (c == code) return true;
    return false;
  }
  std::array<std::uint8_t, 64> buffer{};
  QueryDescriptor d{};
};

// Every string of the pattern ('9' a digit, others as they stand) whose digits make a valid
// value by `valid`, and the prefixes those strings have.
std::set<std::string> prefixes(const std::set<std::string>& valid) {
  std::set<std::string> out;
  for (const std::string& v : valid)
    for (std::size_t n = 0; n <= v.size(); ++n) out.insert(v.substr(0, n));
  return out;
}

// Types each digit after each valid prefix at the prefix's end (over a template text) and
// compares the query's answer with the reference: accepted exactly when some valid string
// goes on that way.
void check_all(const std::set<std::string>& valid, const std::string& pattern, int* checked, int* wrong) {
  const std::set<std::string> good = prefixes(valid);
  for (const std::string& p : good) {
    if (p.size() >= pattern.size() || pattern[p.size()] != '9') continue;
    for (char c = '0'; c <= '9'; ++c) {
      std::string text = p + pattern.substr(p.size());
      for (char& ch : text)
        if (ch == '9') ch = '0';
      text.replace(0, p.size(), p);
      const bool expected = good.count(p + c) != 0;
      const bool got = query_digit_allowed(reinterpret_cast<const std::uint8_t*>(text.c_str()),
                                           static_cast<std::uint16_t>(p.size()), static_cast<std::uint8_t>(c));
      ++*checked;
      if (expected != got) {
        ++*wrong;
        ADD_FAILURE() << "after \"" << p << "\" the digit " << c << (expected ? " should pass" : " should be refused");
      }
    }
  }
}

std::string two(int v) { return std::string(1, static_cast<char>('0' + v / 10)) + static_cast<char>('0' + v % 10); }

TEST_F(Query, TimeDigitsAreCheckedAtEveryPosition) {
  open(8, QUERY_F8_TIME, 0, "00:00:00");
  query_time_layout_set(0x0F36);  // "HH:MM:SS", 24 hours
  std::set<std::string> valid;
  for (int h = 0; h < 24; ++h)
    for (int m = 0; m < 60; ++m)
      for (int s = 0; s < 60; ++s) valid.insert(two(h) + ":" + two(m) + ":" + two(s));
  int checked = 0, wrong = 0;
  check_all(valid, "99:99:99", &checked, &wrong);
  EXPECT_GT(checked, 0);
  // Through the keys: "3" refused with the error tone at the hour's tens; "2" then "4" refuses "4".
  query_time_layout_set(0x0F3F);
  open(5, QUERY_F8_TIME, 0, "00:00");
  menu_test::record() = {};
  type("3");
  EXPECT_EQ(text(), "00:00");
  EXPECT_TRUE(raised(400)) << "the error tone";
  type("24");
  EXPECT_EQ(text(), "20:00");
  type("35");
  EXPECT_EQ(text(), "23:50") << "the separator is stepped over";
  EXPECT_EQ(query_cursor_get(), 4);
  type("9");
  EXPECT_EQ(text(), "23:59");
  EXPECT_EQ(query_cursor_get(), 0) << "the cursor wraps to the start";
}

TEST_F(Query, TwelveHourTimesTakeOneToTwelve) {
  open(5, QUERY_F8_TIME, 0, "00:00");
  query_time_layout_set(0xF03F);
  std::set<std::string> valid;
  for (int h = 0; h <= 12; ++h)
    for (int m = 0; m < 60; ++m) valid.insert(two(h) + ":" + two(m));
  int checked = 0, wrong = 0;
  check_all(valid, "99:99", &checked, &wrong);
  EXPECT_GT(checked, 0);
  query_time_layout_set(QUERY_TIME_LAYOUT_DEFAULT);
}

TEST_F(Query, DateDigitsAreCheckedWithTwoAndFourDigitYears) {
  std::set<std::string> two_digit, four_digit;
  for (int day = 1; day <= 31; ++day)
    for (int month = 1; month <= 12; ++month) {
      for (int y = 0; y < 100; ++y) two_digit.insert(two(day) + "." + two(month) + "." + two(y));
      for (int y = 1991; y <= 2090; ++y) four_digit.insert(two(day) + "." + two(month) + "." + std::to_string(y));
    }
  int checked = 0, wrong = 0;
  open(8, QUERY_F8_DATE, 0, "01.01.00");
  query_date_layout_set(QUERY_DATE_LAYOUT_DEFAULT);
  query_year4_set(false);
  check_all(two_digit, "99.99.99", &checked, &wrong);
  open(10, QUERY_F8_DATE, 0, "01.01.2000");
  query_year4_set(true);
  check_all(four_digit, "99.99.9999", &checked, &wrong);
  EXPECT_GT(checked, 0);
  // Typed: "1990" refuses its last "0", "2090" is taken, "2091" refuses the "1".
  // The refused digit leaves the one it would have replaced.
  const std::pair<const char*, const char*> typed[] = {
      {"1990", "01.01.1995"}, {"2090", "01.01.2090"}, {"2091", "01.01.2095"}};
  for (const auto& [year, after] : typed) {
    open(10, QUERY_F8_DATE, 0, "01.01.2005");
    query_cursor_set(6);
    type(year);
    EXPECT_EQ(text(), after) << year;
  }
  query_year4_set(false);
}

// An unset clock's texts show '-' in every digit place: typing goes over them one by one and
// steps over the real separators only (a date's '-' between fields stays a separator).
TEST_F(Query, MaskedTimesAndDatesAreTypedOverDigitByDigit) {
  struct Case {
    std::uint16_t max, flags8, layout;
    bool year4;
    const char *initial, *typed, *after;
    std::uint16_t cursor;
  } cases[] = {
      {5, QUERY_F8_TIME, QUERY_TIME_LAYOUT_DEFAULT, false, "--:--", "0902", "09:02", 0},
      {5, QUERY_F8_TIME, QUERY_TIME_LAYOUT_DEFAULT, false, "--:--", "1", "1-:--", 1},
      {5, QUERY_F8_TIME, QUERY_TIME_LAYOUT_DEFAULT, false, "--:--", "12", "12:--", 3},
      {8, QUERY_F8_TIME, QUERY_TIME_LAYOUT_DEFAULT, false, "--:--:--", "235", "23:5-:--", 4},
      {10, QUERY_F8_DATE, QUERY_DATE_LAYOUT_DEFAULT, true, "--.--.----", "31122030", "31.12.2030", 0},
      {10, QUERY_F8_DATE, 0x850, true, "----------", "2030", "2030------", 5},
      {10, QUERY_F8_DATE, 0x850, true, "----------", "20301231", "2030-12-31", 0},
      {10, QUERY_F8_DATE, 0x850, true, "2030-01-01", "2031", "2031-01-01", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.initial) + " " + c.typed);
    open(c.max, c.flags8, 0, c.initial);
    query_time_layout_set(c.layout);
    query_date_layout_set(c.layout);
    query_year4_set(c.year4);
    type(c.typed);
    EXPECT_EQ(text(), c.after);
    EXPECT_EQ(query_cursor_get(), c.cursor);
  }
  query_time_layout_set(QUERY_TIME_LAYOUT_DEFAULT);
  query_date_layout_set(QUERY_DATE_LAYOUT_DEFAULT);
  query_year4_set(false);
}

TEST_F(Query, DecimalKeysTypeOneSeparator) {
  struct Case {
    std::uint16_t flags8;
    const char* keys;
    const char* after;
  };
  const Case cases[] = {
      {QUERY_F8_DECIMAL_COMMA, "1*5*", "1,5"},
      {QUERY_F8_DECIMAL_COMMA, "1#5", "1,5"},
      {QUERY_F8_DECIMAL_POINT, "1#5*", "1.5"},
      {QUERY_F8_DECIMAL_COMMA | QUERY_F8_DECIMAL_POINT, "1#*", "1,"},
      {QUERY_F8_DECIMAL_COMMA | QUERY_F8_DECIMAL_POINT, "2*5", "2.5"},
      {0, "1*5#", "1*5#"},
  };
  for (const Case& c : cases) {
    open(10, c.flags8);
    type(c.keys);
    EXPECT_EQ(text(), c.after) << c.keys;
  }
  // A separator cleared away may be typed again; one already in the text counts at open.
  open(10, QUERY_F8_DECIMAL_COMMA, 0, "3,");
  type("*");
  EXPECT_EQ(text(), "3,");
  run(860);
  type("*");
  EXPECT_EQ(text(), "3,");
}

TEST_F(Query, ATelephoneNumberKeepsRoomForThePlusSign) {
  open(20, QUERY_F8_COUNTER, QUERY_F6_PHONE_NUMBER);
  type(std::string(25, '5'));
  EXPECT_EQ(text().size(), 19u);
  EXPECT_EQ(status_text(2), "0");
  open(20, QUERY_F8_COUNTER, QUERY_F6_PHONE_NUMBER);
  type("+" + std::string(25, '5'));
  EXPECT_EQ(text().size(), 20u);
  open(20, QUERY_F8_COUNTER, QUERY_F6_PHONE_NUMBER);
  type("12");
  EXPECT_EQ(status_text(2), "17") << "20 less the one kept, less 2";
}

TEST_F(Query, TheCaseKeyFlipsTheCaseAndALongPressSwitchesToDigits) {
  open(10, QUERY_F8_CASE_LONG_PRESS);
  ui_word(UI_WORD_LETTERS) = 1;
  ui_word(UI_WORD_UPPER) = 0;
  menu_test::record() = {};
  run(200, 11);
  run(201, 11);
  EXPECT_EQ(ui_word(UI_WORD_UPPER), 1);
  EXPECT_TRUE(raised(1303)) << "the mode note";
  run(200, 11);
  run(QUERY_EVENT_CASE_TIMEOUT);
  EXPECT_EQ(ui_word(UI_WORD_LETTERS), 0) << "the long press: digits";
  menu_test::record() = {};
  run(200, 11);  // the press types its "#"
  const std::size_t typed = text().size();
  run(QUERY_EVENT_CASE_TIMEOUT);
  EXPECT_EQ(ui_word(UI_WORD_LETTERS), 1) << "and back to letters";
  EXPECT_TRUE(raised(860));
  EXPECT_EQ(text().size(), typed - 1) << "the # the press typed is taken away";
}

// A table of n characters "A", "B", ... as an inline text reference.
std::vector<std::uint8_t> table_of(int n) {
  std::vector<std::uint8_t> ref(2 + 2 * (n + 1), 0);
  ref[0] = 4;
  ref[1] = 0xFF;
  for (int i = 0; i < n; ++i) ref[2 + 2 * i] = static_cast<std::uint8_t>(0x21 + i);
  return ref;
}

TEST_F(Query, TheSpecialCharacterScreenPagesAndWraps) {
  open(10, 0);  // the screen takes the events of an open editor first
  const std::vector<std::uint8_t> table = table_of(60);
  special_chars_open(table.data(), 4, 9);  // pages of 36
  EXPECT_EQ(SpecialChars.page_size, 36);
  EXPECT_EQ(special_chars_selected(), 0x21);
  run(871);
  EXPECT_EQ(special_chars_selected(), 0x21 + 59) << "before the first: the last";
  EXPECT_EQ(SpecialChars.page, 1);
  run(870);
  EXPECT_EQ(special_chars_selected(), 0x21) << "after the last: the first";
  run(SPECIAL_EVENT_NEXT_PAGE);
  EXPECT_EQ(special_chars_selected(), 0x21 + 36);
  run(SPECIAL_EVENT_NEXT_PAGE);
  EXPECT_EQ(special_chars_selected(), 0x21) << "past the last page: the first";
  for (int i = 0; i < 30; ++i) run(870);
  run(200, 11);  // a row down from row 3 wraps to the same column of the first row
  EXPECT_EQ(SpecialChars.selected, 3);
  menu_test::record() = {};
  run(SPECIAL_EVENT_CHOOSE);
  EXPECT_FALSE(special_chars_is_open());
  EXPECT_TRUE(raised(1423));
  EXPECT_EQ(text(), "$") << "the chosen character typed into the query";
  special_chars_open(table_of(100).data(), 7, 9);
  EXPECT_EQ(SpecialChars.page_size, SPECIAL_PAGE_CHARS) << "a page holds 56 at most";
  for (int i = 0; i < 55; ++i) run(870);
  EXPECT_EQ(SpecialChars.selected, 55);
  special_chars_close();
}

}  // namespace
