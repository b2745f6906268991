/*
 * Checks the dial string functions with tables of typed text and expected results. The fixture
 * supplies a tiny phonebook and SIM through DialHooks and resets the UI words, dialling buffers,
 * hooks and service codes before each test, so a test may change them freely. The SIM hooks read
 * two globals at the time of the call, which lets single cases switch to another SIM.
 */
#include "mmi/apps/calls/dial_strings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mmi/framework/task/ui_words.h"

namespace {

// Typed location digits name a location 1-999; with a final '#' only a stored entry counts.
// Locations 5 and 9 are stored; location 9 holds a service string.
std::uint8_t location_parse(const char* text) {
  // The '#' is left out of the digit count: "5#" has n = 2 and digits = 1, while "#" alone has
  // none and names no location.
  const std::size_t n = std::strlen(text);
  const bool hash = n > 0 && text[n - 1] == '#';
  const std::size_t digits = hash ? n - 1 : n;
  if (digits == 0 || digits > 3) return PB_NO_LOCATION;
  for (std::size_t i = 0; i < digits; ++i)
    if (text[i] < '0' || text[i] > '9') return PB_NO_LOCATION;
  // atoi stops at the '#', so "5#" reads as 5. Zero is left only for texts such as "0" or "00".
  const int v = std::atoi(text);
  if (v == 0) return PB_NO_LOCATION;
  // Without '#' every value from 1 to 999 passes, so "7" is a location and "7#" is not. The
  // classifier only compares the answer with PB_NO_LOCATION, so 1 stands for any hit.
  return !hash || v == 5 || v == 9 ? 1 : PB_NO_LOCATION;
}

// Begins with neither 234 nor 235, so the codec codes are available unless a case sets another
// IMSI.
const char* g_imsi = "262011234567890";
int g_admin = 0;

class DialTest : public ::testing::Test {
 protected:
  // UiWords must be zeroed because the classifier reads word 66 and the location check reads word
  // 95; a value left by an earlier test would change their answers.
  void SetUp() override {
    UiWords.fill(0);
    Dial = DialState{};
    DialHooks h;
    h.location_parse = location_parse;
    h.location_number = [](const char* text, char* out, std::size_t cap) {
      const int n = std::atoi(text);
      if (n != 5 && n != 9) return false;
      std::snprintf(out, cap, "%s", n == 5 ? "0401112222" : "*#21#");
      return true;
    };
    h.sim_admin_first_byte = [] { return g_admin; };
    h.sim_imsi_digits = [](char* out, std::size_t cap) {
      std::snprintf(out, cap, "%s", g_imsi);
      return true;
    };
    dial_hooks_set(h);
    dial_service_codes_set(DialServiceCodes{});
    g_imsi = "262011234567890";
    g_admin = 0;
  }
  // Drops the hooks so that code run after the fixture does not call into this phonebook. The
  // service codes are put back by the next SetUp.
  void TearDown() override { dial_hooks_set(DialHooks{}); }
};

TEST_F(DialTest, ClassifiesTypedStrings) {
  // The two lengths lie on either side of the digit limit: 32 digits are still a number, 33 are
  // refused.
  const std::string d33(33, '7'), d32(32, '7');
  struct Case {
    std::string text;
    bool idle;  // the idle screen current and no call
    std::uint8_t cls;
  } cases[] = {
      {"", true, DIAL_EMPTY},
      {"2", true, DIAL_LOCATION},
      {"1", true, DIAL_NUMBER},              // no single-digit location 1
      {"12", true, DIAL_NUMBER},
      {"02", false, DIAL_NUMBER},            // a leading 0 is never a location
      {"02", true, DIAL_SS_STRING},          // two digits in idle are a network string
      {"45", false, DIAL_NUMBER},
      {"5#", true, DIAL_LOCATION},
      {"7#", true, DIAL_SS_STRING},          // no location 7
      {"*31#1234567", true, DIAL_IDENTITY_PREFIX},
      {"#31#1234567", true, DIAL_IDENTITY_PREFIX},
      {"#31#", true, DIAL_SS_STRING},        // nothing after it: no prefix
      {"123p456", true, DIAL_POST_DIAL},
      {"123w", true, DIAL_POST_DIAL},
      {"+441234567", true, DIAL_NUMBER},
      {"441234567+", true, DIAL_POST_DIAL},
      {"4412+567", true, DIAL_POST_DIAL},
      {"**21*+44123#", true, DIAL_SS_STRING},
      {"12+3*4", true, 0},                   // '+' not after '*' before a '*'
      {"+", true, 0},
      {"1+2", true, DIAL_POST_DIAL},
      {"*#06#", true, DIAL_SS_STRING},
      {"123-456", true, DIAL_NUMBER},
      {"12a", true, 0},
      {d32, true, DIAL_NUMBER},
      {d33, true, 0},
      {"###2123456", true, 33},
  };
  for (const Case& c : cases) {
    // Value 1 switches on the rule for two-character strings, which is why "02" appears twice with
    // different classes. Any other value would do in place of 7.
    ui_word(UI_WORD_APPLICATION) = c.idle ? 1 : 7;
    EXPECT_EQ(dial_string_classify(c.text.c_str()), c.cls) << '"' << c.text << '"';
  }
}

TEST_F(DialTest, ClassifiesCodesTypedInIdle) {
  struct Case {
    const char* text;
    const char* imsi;
    std::uint8_t code;
  } cases[] = {
      {"", nullptr, DIAL_CODE_EMPTY},
      {"*pw+1", nullptr, DIAL_CODE_STAR_PW},
      {"#pw+", nullptr, DIAL_CODE_HASH_PW},
      {"12p", nullptr, DIAL_CODE_NONE},
      {"123", nullptr, DIAL_CODE_SHORT_DIGITS},
      {"1234", nullptr, DIAL_CODE_DIGITS},
      {"12345678", nullptr, DIAL_CODE_DIGITS},
      {"123456789", nullptr, DIAL_CODE_NONE},
      {"**04*1234*5678*5678#", nullptr, DIAL_CODE_CHANGE_PIN},
      {"**042*1234*5678*5678#", nullptr, DIAL_CODE_CHANGE_PIN2},
      {"**05*12345678*1234*1234#", nullptr, DIAL_CODE_UNBLOCK_PIN},
      {"**052*12345678*1234*1234#", nullptr, DIAL_CODE_UNBLOCK_PIN2},
      {"*#06", nullptr, DIAL_CODE_IMEI},
      {"*#5151", nullptr, DIAL_CODE_SOFTWARE},
      {"*#31847150", nullptr, DIAL_CODE_WARRANTY},
      {"*#24183095", nullptr, DIAL_CODE_OPERATOR},
      {"*#381904173", nullptr, DIAL_CODE_CLOCK_STOP},
      {"*8152", nullptr, DIAL_CODE_EFR_ON},
      {"#8152", nullptr, DIAL_CODE_EFR_OFF},
      {"*6091", nullptr, DIAL_CODE_HR_ON},
      {"#6091", nullptr, DIAL_CODE_HR_OFF},
      {"*8152", "234331234567890", DIAL_CODE_NONE},  // a UK network with network digit 3
      {"#6091", "235301234567890", DIAL_CODE_NONE},
      {"*8152", "234151234567890", DIAL_CODE_EFR_ON},
      {"*#0", nullptr, DIAL_CODE_NONE},
  };
  for (const Case& c : cases) {
    // Set anew for every case, so that a UK IMSI does not carry over into the cases after it.
    g_imsi = c.imsi != nullptr ? c.imsi : "262011234567890";
    // A text that did not fit would leave the buffer empty and be classified as such, so the test
    // stops here instead.
    ASSERT_TRUE(dial_text_set(Dial.buffer, c.text));
    EXPECT_EQ(dial_code_classify(), c.code) << '"' << c.text << '"';
  }
  // The table has shown this IMSI blocking "*8152"; with the administrative data unreadable the
  // same code is offered again.
  g_imsi = "234331234567890";
  g_admin = -1;  // administrative data unreadable: the SIM is not taken as UK
  dial_text_set(Dial.buffer, "*8152");
  EXPECT_EQ(dial_code_classify(), DIAL_CODE_EFR_ON);
}

TEST_F(DialTest, HiddenServiceCodesComeFromTheSettings) {
  // Starts from the defaults, since setting the codes replaces all of them at once. The old
  // warranty code must then stop matching, as well as the new one start.
  DialServiceCodes codes;
  codes.warranty = "*#1111";
  dial_service_codes_set(codes);
  dial_text_set(Dial.buffer, "*#31847150");
  EXPECT_EQ(dial_code_classify(), DIAL_CODE_NONE);
  dial_text_set(Dial.buffer, "*#1111");
  EXPECT_EQ(dial_code_classify(), DIAL_CODE_WARRANTY);
}

TEST_F(DialTest, LocationCheckNeedsAReadySimAndADiallableEntry) {
  // Word 95 is still 0 after SetUp, so even the stored location 5 is refused.
  EXPECT_FALSE(dial_location_check("5#"));
  ui_word(95) = 6;
  ui_word(UI_WORD_APPLICATION) = 7;
  EXPECT_TRUE(dial_location_check("5#"));
  EXPECT_FALSE(dial_location_check("9#")) << "location 9 holds a service string";
  // A plain number is accepted without asking the phonebook for an entry.
  EXPECT_TRUE(dial_location_check("0401234"));
}

TEST_F(DialTest, FixedDiallingMatchesWithWildcards) {
  // The empty middle entry checks that blanks are skipped: taken as a prefix it would allow
  // "0298". The array is static so that the lambda can use it without a capture.
  static const char* entries[] = {"01?", "", "4420"};
  // Extends a copy of the fixture's hooks, because setting hooks replaces the whole structure.
  DialHooks h = dial_hooks();
  h.fdn_count = [] { return std::size_t{3}; };
  h.fdn_number = [](std::size_t i, char* out, std::size_t cap) {
    std::snprintf(out, cap, "%s", entries[i]);
    return true;
  };
  dial_hooks_set(h);
  struct Case {
    const char* number;
    std::uint8_t allowed;
  } cases[] = {{"0198", 1}, {"0298", 0}, {"01", 0}, {"019", 1}, {"44201", 1}, {"4421", 0}, {"", 0}};
  for (const Case& c : cases) EXPECT_EQ(fdn_number_allowed(c.number), c.allowed) << c.number;
}

TEST_F(DialTest, SuffixCutAndKeep) {
  // Arrays are used because both functions write into the text. The first suffix character wins,
  // so the later 'w' plays no part.
  char a[] = "+4412p34w5";
  EXPECT_EQ(number_cut_at_suffix(a), 'p');
  EXPECT_STREQ(a, "+4412");
  char b[] = "+4412p34w5";
  number_keep_suffix(b);
  EXPECT_STREQ(b, "p34w5");
  char c[] = "12345";
  number_keep_suffix(c);
  EXPECT_STREQ(c, "12345");
  // Left uninitialised on purpose of the last check: the refused copy itself has to clear it.
  DialText t;
  EXPECT_FALSE(dial_text_set(t, std::string(33, '1').c_str())) << "a longer text is never copied";
  EXPECT_EQ(t[0], 0);
}

}  // namespace
