/*
 * Checks the key-string decoder, the BCD number conversions, the request-to-string builder and the
 * SIM toolkit text against hand-written values. The decoding table turns each string into a fresh
 * SsRequest and compares its fields; the number is compared after ss_bcd_to_number has made it
 * text again, so those rows rest on the BCD tests further down. The rebuild test joins decoder and
 * builder in a round trip. The tests share no state and can run in any order.
 */
#include "mmi/apps/ss/ss_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// What a string should decode to; `number` is the text the BCD field gives back.
struct Case {
  const char* text;
  bool service;
  std::uint8_t operation;
  std::uint16_t code;
  std::uint8_t basic_service;
  std::uint8_t kind;
  const char* number;
  std::uint8_t time;
};

// A row the decoder must refuse. Its zero fields are fillers that are not compared, because the
// loop moves on once the refusal is confirmed.
constexpr Case no(const char* text) { return {text, false, 0, 0, 0, 0, "", 0}; }

TEST(SsStringDecode, KeyStringsByProcedureCodeAndField) {
  // The prefix picks the operation: ** registers, * activates, *# interrogates, ## erases and #
  // deactivates. An empty field keeps its place, so **61*0401**20# has the number 0401, no basic
  // service and a time of 20 seconds.
  const Case cases[] = {
      // forwarding: registration, activation carrying a number registers it
      {"**21*0123456789#", true, SS_REGISTER, 21, 0, SS_PARAM_NUMBER, "0123456789", 0},
      {"*21*0123456789#", true, SS_REGISTER, 21, 0, SS_PARAM_NUMBER, "0123456789", 0},
      {"**21*+358401234*11#", true, SS_REGISTER, 21, 11, SS_PARAM_NUMBER, "+358401234", 0},
      no("**21*0123*11*25#"),  // rule 4 takes no time
      {"*#21#", true, SS_INTERROGATE, 21, 0, SS_PARAM_NONE, "", 0},
      {"*#21**11#", true, SS_INTERROGATE, 21, 11, SS_PARAM_NONE, "", 0},
      no("*#21*11#"),  // a basic service belongs in SIB
      {"##21#", true, SS_ERASE, 21, 0, SS_PARAM_NONE, "", 0},
      {"#21#", true, SS_DEACTIVATE, 21, 0, SS_PARAM_NONE, "", 0},
      {"*21#", true, SS_ACTIVATE, 21, 0, SS_PARAM_NONE, "", 0},
      no("*#002#"),  // interrogation of all forwarding is not allowed
      {"##002#", true, SS_ERASE, 2, 0, SS_PARAM_NONE, "", 0},
      {"**004*0401*11*30#", true, SS_REGISTER, 4, 11, SS_PARAM_NUMBER, "0401", 30},
      {"**61*0401*11*25#", true, SS_REGISTER, 61, 11, SS_PARAM_NUMBER, "0401", 25},
      no("**61*0401*11*12#"),
      {"**61*0401*11*5#", true, SS_REGISTER, 61, 11, SS_PARAM_NUMBER, "0401", 5},
      {"**61*0401**20#", true, SS_REGISTER, 61, 0, SS_PARAM_NUMBER, "0401", 20},  // SIB empty, SIC a time
      no("**61*0401*14#"),  // 14 is no basic service
      no("**61**11*20#"),   // no number
      {"**62*" "12345678901234567890123456789012345678" "#", true, SS_REGISTER, 62, 0, SS_PARAM_NUMBER,
       "12345678901234567890123456789012345678", 0},
      no("**62*" "123456789012345678901234567890123456789" "#"),  // 39 digits
      no("**67*12a4#"),
      // barring: the password in SIA, a basic service in SIB
      {"*33*1234#", true, SS_ACTIVATE, 33, 0, SS_PARAM_PASSWORD, "", 0},
      {"*33*1234*11#", true, SS_ACTIVATE, 33, 11, SS_PARAM_PASSWORD, "", 0},
      {"*33**11#", true, SS_ACTIVATE, 33, 11, SS_PARAM_NONE, "", 0},
      no("*33*123#"),
      {"#330*1234#", true, SS_DEACTIVATE, 330, 0, SS_PARAM_PASSWORD, "", 0},
      no("*330*1234#"),  // 330 can only be deactivated
      {"*#331#", true, SS_INTERROGATE, 331, 0, SS_PARAM_NONE, "", 0},
      no("*#331*1234#"),
      no("**33*1234#"),  // no registration for barring
      // waiting
      {"*43#", true, SS_ACTIVATE, 43, 0, SS_PARAM_NONE, "", 0},
      {"*43*11#", true, SS_ACTIVATE, 43, 11, SS_PARAM_NONE, "", 0},
      no("*43**11#"),
      {"*#43#", true, SS_INTERROGATE, 43, 0, SS_PARAM_NONE, "", 0},
      no("##43#"),
      // password change: three passwords after 330 or after an empty SIA
      {"**03*330*1111*2222*2222#", true, SS_REGISTER_PASSWORD, 330, 0, SS_PARAM_PASSWORDS, "", 0},
      {"*03*330*1111*2222*2222#", true, SS_REGISTER_PASSWORD, 330, 0, SS_PARAM_PASSWORDS, "", 0},
      {"**03**1111*2222*2222#", true, SS_REGISTER_PASSWORD, 0, 0, SS_PARAM_PASSWORDS, "", 0},
      {"**03*0330*1111*2222*2222#", true, SS_REGISTER_PASSWORD, 330, 0, SS_PARAM_PASSWORDS, "", 0},
      no("**03*330*111*2222*2222#"),
      no("**03*331*1111*2222*2222#"),
      no("**03*330*1111*2222*2222*3333#"),  // a fifth field
      // identity
      {"*#30#", true, SS_INTERROGATE, 30, 0, SS_PARAM_NONE, "", 0},
      no("*30#"),
      // not service strings
      no("*#21"), no("*21#x"), no("*#21#ab#"), no("*21#ab#"), no("#21"),
      no("*#9#"), no("*#2100#"), no("*100#"), no("*#44#"), no("+21#"),
      no("*#"), no(""), no("21*12#"), no("**21*01#23#"),
  };
  for (const Case& c : cases) {
    // All rows share the same assertion lines, so the trace is what names the failing string.
    SCOPED_TRACE(c.text);
    SsRequest r;
    // ASSERT ends the whole test at the first wrong verdict, since the field checks below mean
    // nothing without a decoded request.
    ASSERT_EQ(ss_string_decode(c.text, &r), c.service);
    if (!c.service) continue;
    EXPECT_EQ(r.operation, c.operation);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.basic_service, c.basic_service);
    // For the password rows the kind alone is compared here; the password digits have their own
    // test below.
    EXPECT_EQ(r.parameter_kind, c.kind);
    EXPECT_EQ(r.no_reply_time, c.time);
    // 48 bytes hold the longest result: a '+', 38 digits and the terminator make 40.
    char number[48] = {};
    ss_bcd_to_number(r.number.data(), r.number_length, number, sizeof number);
    EXPECT_STREQ(number, c.number);
  }
}

// The three passwords differ from each other, so a swapped or repeated slot shows up. It also
// fixes that decoding accepts a new password whose repetition does not match (2222 and 3333).
TEST(SsStringDecode, PasswordsAreCarriedAndWiped) {
  SsRequest r;
  ASSERT_TRUE(ss_string_decode("**03*330*1111*2222*3333#", &r));
  // A slot holds four characters and no terminator, so the length has to be given.
  EXPECT_EQ(std::string(r.passwords[0].data(), 4), "1111");
  EXPECT_EQ(std::string(r.passwords[1].data(), 4), "2222");
  EXPECT_EQ(std::string(r.passwords[2].data(), 4), "3333");
  r.wipe();
  for (const auto& p : r.passwords)
    for (char ch : p) EXPECT_EQ(ch, 0);
}

// BCD by hand: type byte, then digit pairs low semi-octet first, 0xF filling the last.
TEST(SsNumberBcd, EncodesAndDecodesByHandValues) {
  struct Bcd {
    const char* text;
    std::vector<std::uint8_t> bytes;
  };
  // Worked through for +35840: the '+' becomes type 145, 3 and 5 give 0x53, 8 and 4 give 0x48, and
  // the lone 0 is paired with the filler as 0xF0. An empty byte list stands for a refused number.
  const Bcd cases[] = {
      {"0123456789", {129, 0x10, 0x32, 0x54, 0x76, 0x98}},
      {"+35840", {145, 0x53, 0x48, 0xF0}},
      {"7", {129, 0xF7}},
      {"", {}},
      {"+", {}},
      {"12a", {}},
  };
  for (const Bcd& c : cases) {
    SCOPED_TRACE(c.text);
    std::uint8_t buffer[SS_NUMBER_FIELD] = {};
    const std::size_t n = ss_number_to_bcd(c.text, buffer);
    // The sizes must agree before the bytes are compared, and a refused number must report 0.
    ASSERT_EQ(n, c.bytes.size());
    EXPECT_TRUE(std::equal(c.bytes.begin(), c.bytes.end(), buffer));
    if (n == 0) continue;
    char text[48];
    EXPECT_EQ(ss_bcd_to_number(buffer, n, text, sizeof text), std::strlen(c.text));
    EXPECT_STREQ(text, c.text);
  }
  // The longest number fills the 20-byte field exactly.
  std::uint8_t full[SS_NUMBER_FIELD] = {};
  // The '+' goes into the type byte and takes no digit place: 38 digits make 19 pairs, and 1 + 19
  // = 20.
  EXPECT_EQ(ss_number_to_bcd("+12345678901234567890123456789012345678", full), SS_NUMBER_FIELD);
}

TEST(SsNumberBcd, DecodingStopsAtFillerAndOutputEnd) {
  // 0x21 reads as 1 then 2, and 0xF3 as 3 then the filler, so the trailing 0x55 must not appear in
  // the text.
  const std::uint8_t bcd[] = {0x91, 0x21, 0xF3, 0x55};  // international (bits 4-6 = 1)
  char text[16];
  EXPECT_EQ(ss_bcd_to_number(bcd, sizeof bcd, text, sizeof text), 4u);
  EXPECT_STREQ(text, "+123");
  // Three bytes leave room for '+', one digit and the terminator; the returned count of 2 leaves
  // the terminator out.
  char small[3];
  EXPECT_EQ(ss_bcd_to_number(bcd, sizeof bcd, small, sizeof small), 2u);
  EXPECT_STREQ(small, "+1");
  // With no bytes there is not even a type byte, and the text must still be terminated.
  EXPECT_EQ(ss_bcd_to_number(bcd, 0, text, sizeof text), 0u);
  EXPECT_STREQ(text, "");
}

TEST(SsRequestString, RebuildsTheStringOfEachKind) {
  // Each string is in the form the builder writes. The decoder also takes **03*330 for a password
  // change, but that gives the same fields as *03*330 and so could not come back unchanged.
  const char* strings[] = {
      "**21*0123456789#",       "**21*+358401234*11#", "**61*0401*11*25#", "**61*0401*11*5#", "*#21#",
      "##002#",                 "#004#",               "*33*1234#",        "#330*1234#",      "*#331#",
      "*43#",                   "*#43#",               "*#30#",            "*#77#",
      "*03*330*1111*2222*2222#", "*03**1111*2222*2222#",
  };
  for (const char* s : strings) {
    SCOPED_TRACE(s);
    SsRequest r;
    ASSERT_TRUE(ss_string_decode(s, &r));
    const std::string back = ss_request_to_string(r);
    EXPECT_EQ(back, s);
    EXPECT_LE(back.size(), SS_REQUEST_STRING_MAX);
  }
  // An activation that carried a number comes back as the registration it is.
  SsRequest r;
  ASSERT_TRUE(ss_string_decode("*21*0401#", &r));
  EXPECT_EQ(ss_request_to_string(r), "**21*0401#");
}

// Characters are checked, not grammar: the first string passes although digits follow its closing
// '#'.
TEST(SsStringChars, OnlyDialDigitsStarHashPlus) {
  EXPECT_TRUE(ss_string_chars_valid("*#21#+0123456789"));
  EXPECT_FALSE(ss_string_chars_valid("*21*p1#"));
  EXPECT_FALSE(ss_string_chars_valid("*21 #"));
}

TEST(SimtkSsString, PlusGoesBeforeTheForwardedNumber) {
  // "**21*12#" as BCD: '*' 0xA, '#' 0xB, low semi-octet first.
  const std::uint8_t bcd[] = {0xAA, 0x12, 0x1A, 0xB2};
  // Bits 4-6 of 0x91 are 1, an international type, while those of 0x81 are 0, so the same digits
  // get no '+' below.
  EXPECT_EQ(simtk_ss_string_text(bcd, sizeof bcd, 0x91), "**21*+12#");
  EXPECT_EQ(simtk_ss_string_text(bcd, sizeof bcd, 0x81), "**21*12#");
  // The type is international again, but an interrogation carries no number to mark. The 0xF in
  // the last byte is filler and must not reach the text.
  const std::uint8_t interrogate[] = {0xBA, 0x12, 0xFB};  // "*#21#"
  EXPECT_EQ(simtk_ss_string_text(interrogate, sizeof interrogate, 0x91), "*#21#");
}

}  // namespace
