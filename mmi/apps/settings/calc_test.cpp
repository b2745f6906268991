// The calculator's display form against a decimal reference, its keys and events as typed
// sequences, and the currency conversion with the rate in setting 1869.
#include "mmi/apps/settings/calc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/services/phone_heap.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_fixture.h"

namespace {

std::string format(double v, bool precise = false) {
  CalcText t{};
  if (calc_format(v, precise, &t) != CALC_OK) return "overflow";
  return t.data();
}

// The display form the rules give, by decimal string work on an exact integer count of
// billionths: no floating point in the reference's rounding.
std::string reference_of_billionths(long long n) {
  const bool negative = n < 0;
  unsigned long long m = negative ? -n : n;
  std::string intpart = std::to_string(m / 1000000000ull);
  std::string frac = std::to_string(m % 1000000000ull);
  frac.insert(0, 9 - frac.size(), '0');
  std::string s = intpart + "." + frac;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  if (s.size() > 10) {
    bool up = s[10] >= '5';
    s.resize(10);
    for (int i = 9; up && i >= 0; --i) {
      if (s[i] == '.') continue;
      if (s[i] < '9') {
        ++s[i];
        up = false;
      } else {
        s[i] = '0';
        if (i == 0) s.insert(s.begin(), '1');
      }
    }
    while (s.find('.') != std::string::npos && s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return (negative && s != "0" ? "-" : "") + s;
}

TEST(CalcFormat, MatchesTheDecimalReference) {
  // Values that doubles hold exactly enough: ratios of small integers and values with few
  // fraction digits, over a wide range of magnitudes.
  struct Case {
    double value;
    long long billionths;
  };
  const Case cases[] = {
      {0, 0},
      {1, 1000000000},
      {36, 36000000000},
      {0.5, 500000000},
      {-2.25, -2250000000},
      {999999999, 999999999000000000},
      {0.001, 1000000},
      {12.125, 12125000000},
      {-0.0625, -62500000},
      {1234.5678, 1234567800000},
  };
  for (const Case& c : cases) EXPECT_EQ(format(c.value), reference_of_billionths(c.billionths)) << c.value;
}

TEST(CalcFormat, CutsAndRoundsHalfUp) {
  struct Case {
    double value;
    const char* shown;
  };
  const Case cases[] = {
      {1.0 / 3, "0.33333333"},  {2.0 / 3, "0.66666667"},   {-2.0 / 3, "-0.66666667"}, {0.9999999996, "1"},
      {0.0999999999, "0.1"},    {99.99999999, "100"},     {0.1 + 0.2, "0.3"},        {0.7 * 3, "2.1"},         {9999.999999, "10000"},
      {1e9, "overflow"},        {-1000000000.5, "overflow"}, {999999999.4, "overflow"},
      {999999998.6, "999999999"},
  };
  for (const Case& c : cases) EXPECT_EQ(format(c.value), c.shown) << c.value;
  // The precise mode takes more places only where the value is small.
  EXPECT_EQ(format(1.0 / 3, true), "0.333333333");
  EXPECT_EQ(format(0.0000123, true), "0.0000123");
  EXPECT_EQ(format(0.0000123), "0.0000123");
  EXPECT_EQ(format(1.0 / 81000, true), "0.00001234567901");
  EXPECT_EQ(format(1.0 / 81000), "0.00001235");
}

TEST(CalcParse, AcceptsOnlyStrictNumbers) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {{"0", true},   {"-12.5", true}, {".5", true},  {"5.", true},  {"", false},
                        {"-", false},  {".", false},    {"1.2.3", false}, {"1e5", false}, {"+1", false},
                        {" 1", false}, {"1-", false},   {"--1", false},   {"0x10", false}};
  for (const Case& c : cases) {
    double v = 0;
    EXPECT_EQ(calc_parse(c.text, &v), c.ok) << c.text;
  }
}

class Calc : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    calc_reset(&c);
  }
  void TearDown() override {
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // Keys as the keypad gives them; 'C' the clear key, '=' equals, '+' '-' 'x' '/' the
  // operators from the options menu, 'n' change sign, 'r' and 'b' the conversions. Answers the
  // last note shown.
  std::uint16_t type(const char* keys) {
    std::uint16_t note = 0;
    for (const char* k = keys; *k != '\0'; ++k) {
      std::uint16_t n = 0;
      switch (*k) {
        case 'C': calc_clear(&c); break;
        case '=': n = calc_event(&c, 4301, 0); break;
        case '+': n = calc_event(&c, 4300, CALC_ADD); break;
        case '-': n = calc_event(&c, 4300, CALC_SUBTRACT); break;
        case 'x': n = calc_event(&c, 4300, CALC_MULTIPLY); break;
        case '/': n = calc_event(&c, 4300, CALC_DIVIDE); break;
        case 'n': n = calc_event(&c, 4307, 0); break;
        case 'r': n = calc_event(&c, 4304, 0); break;
        case 'b': n = calc_event(&c, 4305, 0); break;
        default: n = calc_key(&c, *k); break;
      }
      if (n != 0) note = n;
    }
    return note;
  }
  static void rate_set(const char* text) {
    std::array<char, 18> b{};
    std::strncpy(b.data(), text, b.size());
    ASSERT_TRUE(ee_var_write(b.data(), b.size(), CALC_RATE_VAR));
  }
  Calculator c;
};

TEST_F(Calc, KeySequences) {
  struct Case {
    const char* keys;
    const char* display;
    std::uint16_t note;
    std::uint8_t state;
  };
  const Case cases[] = {
      {"12x3=", "36", 0, CALC_RESULT},
      {"12**3=", "9", 0, CALC_RESULT},         // a second '*' turns '+' into '-'
      {"1/3=", "0.33333333", 0, CALC_RESULT},
      {"2/3=", "0.66666667", 0, CALC_RESULT},
      {"999999999+1=", "1", CALC_TEXT_OVERFLOW, CALC_SECOND},
      {"5/0=", "0", CALC_TEXT_DIVIDE_BY_ZERO, CALC_SECOND},
      {"1##5", "1.5", 0, CALC_FIRST},
      {"#5", "0.5", 0, CALC_FIRST},
      {"1234567890", "123456789", 0, CALC_FIRST},  // nine characters at most
      {"0007", "7", 0, CALC_FIRST},
      {"12CC", "0", 0, CALC_FIRST},
      {"5n", "-5", 0, CALC_FIRST},
      {"5nC", "0", 0, CALC_FIRST},
      {"4+2*", "6", 0, CALC_OPERATOR},          // '*' in the second number computes
      {"4+2C", "0", 0, CALC_OPERATOR},          // clearing the last digit goes back
      {"7=C", "0", 0, CALC_START},
      {"2+3=4", "4", 0, CALC_FIRST},            // a digit after a result starts anew
      {"9-x", "9", 0, CALC_OPERATOR},           // the operator changes while no number follows
  };
  for (const Case& k : cases) {
    calc_reset(&c);
    const std::uint16_t note = type(k.keys);
    EXPECT_EQ(std::string(c.display.data()), k.display) << k.keys;
    EXPECT_EQ(note, k.note) << k.keys;
    EXPECT_EQ(c.state, k.state) << k.keys;
  }
  calc_reset(&c);
  type("999999999+1=");
  EXPECT_EQ(std::string(c.first.data()), "999999999");
  EXPECT_EQ(type("C"), 0);
  EXPECT_EQ(std::string(c.display.data()), "0");
}

TEST_F(Calc, ConversionWithTheStoredRate) {
  rate_set("2.5");
  type("10r");
  EXPECT_EQ(std::string(c.display.data()), "25");
  EXPECT_EQ(c.state, CALC_RESULT);
  calc_reset(&c);
  type("10b");
  EXPECT_EQ(std::string(c.display.data()), "4");

  struct Case {
    const char* stored;
    bool set;
  };
  // An erased or damaged setting is no rate: the conversion shows the divide note.
  const Case cases[] = {{"2.5", true}, {"\xFF\xFF", false}, {"0", false}, {"-1", false}, {"1.2.3", false}, {"", false}};
  for (const Case& r : cases) {
    rate_set(r.stored);
    CalcText rate{};
    EXPECT_EQ(currency_rate_read(&rate), r.set) << r.stored;
    calc_reset(&c);
    EXPECT_EQ(type("3r"), r.set ? 0 : CALC_TEXT_DIVIDE_BY_ZERO) << r.stored;
  }
}

TEST_F(Calc, RateEntryStoresTheInverseBack) {
  ASSERT_TRUE(currency_rate_store("0.4", true));
  CalcText rate{};
  ASSERT_TRUE(currency_rate_read(&rate));
  EXPECT_STREQ(rate.data(), "2.5");
  CalcText shown{};
  currency_rate_entry_text(true, &shown);
  EXPECT_STREQ(shown.data(), "0.4");
  ASSERT_TRUE(currency_rate_store(".50", false));
  ASSERT_TRUE(currency_rate_read(&rate));
  EXPECT_STREQ(rate.data(), "0.5");
  EXPECT_FALSE(currency_rate_store("0", true));
  EXPECT_FALSE(currency_rate_store("1.2.", false));
  ASSERT_TRUE(currency_rate_read(&rate));
  EXPECT_STREQ(rate.data(), "0.5");
}

TEST(CurrencyAmount, IdleNumbersChecked) {
  struct Case {
    const char* typed;
    bool ok;
    const char* amount;
  };
  const Case cases[] = {{"12*5", true, "12.5"}, {"12*5*", false, ""}, {"1.2*3", false, ""}, {"0", false, ""},
                        {"0*0", false, ""},     {"12#", false, ""},    {"+12", false, ""},    {"12p3", false, ""},
                        {"12w", false, ""},     {"*5", true, ".5"},    {"", false, ""}};
  for (const Case& k : cases) {
    char text[16];
    std::strcpy(text, k.typed);
    EXPECT_EQ(currency_amount_check(text), k.ok) << k.typed;
    if (k.ok) {
      EXPECT_STREQ(text, k.amount);
    }
  }
  CalcText amount{};
  std::strcpy(amount.data(), "10");
  EXPECT_EQ(currency_convert(&amount, "0", 0), CALC_DIVIDE_BY_ZERO);
  EXPECT_STREQ(amount.data(), "10");
}

}  // namespace
