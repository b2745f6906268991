/*
 * Checks the toolkit's text codings and small rules, mostly with tables of inputs and expected
 * results. Packed texts are compared with pack_reference, a slow bit-by-bit packer that shares no
 * code with the functions under test, so an error made alike in encoder and decoder would still
 * show. The decode helper wraps simtk_text_decode and checks the terminator on each call. Table
 * loops print the case's name or input on failure, since the line number is the same for the whole
 * table.
 */
#include "mmi/apps/simtk/simtk_coding.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reference packing: the septets' bits laid out one by one, least significant first.
Bytes pack_reference(const std::string& septets) {
  // Each char is taken as a septet as it stands. That works for the letters, digits, space and CR
  // used here, whose ASCII and GSM codes are equal.
  std::vector<int> bits;
  for (char c : septets)
    for (int b = 0; b < 7; ++b) bits.push_back((c >> b) & 1);
  // Rounds up to whole octets and leaves the spare bits zero: 5 septets are 35 bits, so 5 octets
  // with 5 zero bits.
  Bytes out((bits.size() + 7) / 8, 0);
  for (std::size_t i = 0; i < bits.size(); ++i) out[i / 8] = static_cast<std::uint8_t>(out[i / 8] | bits[i] << (i % 8));
  return out;
}

std::u16string decode(std::uint8_t dcs, const Bytes& data, std::size_t max) {
  // The 0xAAAA fill makes a missing terminator visible, as a zeroed buffer would hide it. The
  // extra element is the place for that terminator.
  std::vector<Ucs2Char> out(max + 1, 0xAAAA);
  const std::size_t n = simtk_text_decode(dcs, data.size(), data.data(), out.data(), max);
  EXPECT_EQ(out[n], 0);
  return std::u16string(out.begin(), out.begin() + static_cast<long>(n));
}

TEST(SimtkTextDecode, CodingSchemesAndThePaddingCharacter) {
  struct Case {
    const char* what;
    std::uint8_t dcs;
    Bytes data;
    std::size_t max;
    std::u16string want;
  };
  // The packed rows turn on the septet count. Both "Toolkit" with CR and the 16-septet text fill
  // their octets exactly, so the last CR is taken as padding. "ab\rcdef\rg" has a CR in eighth
  // place too, but its 8 octets hold nine septets, so nothing is dropped.
  const std::vector<Case> cases = {
      {"8-bit", 0x04, {'H', 'e', 'l', 'l', 'o'}, 160, u"Hello"},
      {"8-bit cut to the maximum", 0xF4, {'H', 'e', 'l', 'l', 'o'}, 3, u"Hel"},
      {"8-bit GSM '@' and escaped euro", 0x04, {0x00, 0x1B, 0x65}, 160, u"@\u20AC"},
      {"UCS2", 0x08, {0x04, 0x10, 0x04, 0x11}, 160, u"\u0410\u0411"},
      {"UCS2 odd byte left out", 0x08, {0x00, 'A', 0x00}, 160, u"A"},
      {"packed", 0x00, pack_reference("Hello"), 160, u"Hello"},
      {"packed 8 septets ending in CR", 0x00, pack_reference("Toolkit\r"), 160, u"Toolkit"},
      {"packed 8 septets ending in 'd'", 0x00, pack_reference("Toolkitd"), 160, u"Toolkitd"},
      {"packed 16 septets ending in CR", 0x00, pack_reference("Toolkit Toolkit\r"), 160, u"Toolkit Toolkit"},
      {"packed CR inside is kept", 0x00, pack_reference("ab\rcdef\rg"), 160, u"ab\rcdef\rg"},
      {"empty", 0x04, {}, 160, u""},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.dcs, c.data, c.max), c.want) << c.what;
}

TEST(SimtkTextDecode, CompressedSchemes) {
  // The counter is an int because a std::uint8_t would wrap at 255 and the loop would not end.
  for (int dcs = 0; dcs < 256; ++dcs)
    EXPECT_EQ(simtk_dcs_compressed(static_cast<std::uint8_t>(dcs)), dcs >= 0x20 && dcs <= 0x3F) << dcs;
}

TEST(SimtkAlphaDecode, FormsAndLimits) {
  struct Case {
    const char* what;
    Bytes data;
    std::size_t max;
    std::u16string want;
  };
  // In the 0x81 form the byte after the count is a base shifted left by 7: 0x08 gives 0x0400, and
  // 0x81 adds 1 for U+0401. The 0x82 form spells its base out in two bytes, and a byte below 0x80,
  // such as 'A', comes from the default alphabet. The last row claims 127 characters but carries
  // one, so the field's length has to win over the count.
  const std::vector<Case> cases = {
      {"default alphabet with unused bytes", {'M', 'e', 'n', 'u', 0xFF, 0xFF}, 48, u"Menu"},
      {"0x80 form", {0x80, 0x04, 0x10, 0x04, 0x11, 0xFF, 0xFF}, 48, u"\u0410\u0411"},
      {"0x81 form", {0x81, 0x02, 0x08, 0x81, 0x82}, 48, u"\u0401\u0402"},
      {"0x82 form", {0x82, 0x02, 0x04, 0x00, 0x81, 'A'}, 48, u"\u0401A"},
      {"cut to the maximum", {'A', 'B', 'C', 'D'}, 2, u"AB"},
      {"0x81 count beyond the field", {0x81, 0x7F, 0x08, 0x81}, 48, u"\u0401"},
  };
  for (const auto& c : cases) {
    std::vector<Ucs2Char> out(c.max + 1, 0xAAAA);
    const std::size_t n = simtk_alpha_decode(c.data.data(), c.data.size(), out.data(), c.max);
    EXPECT_EQ(std::u16string(out.begin(), out.begin() + static_cast<long>(n)), c.want) << c.what;
  }
}

TEST(SimtkResponseText, KindsAgainstTheReferencePacking) {
  const std::u16string digits = u"12345";
  // The same response is reused throughout, so each kind must also replace what the one before it
  // left behind.
  SimtkResponse r;
  ASSERT_TRUE(simtk_response_text(digits.size(), reinterpret_cast<const Ucs2Char*>(digits.data()), &r, SIMTK_TEXT_PACKED));
  EXPECT_EQ(r.text_dcs, 0x00);
  EXPECT_EQ(Bytes(r.text.begin(), r.text.begin() + r.text_length), pack_reference("12345"));
  // Seven septets leave seven spare bits: the CR fills them, as it would an eighth septet.
  const std::u16string seven = u"1234567";
  // 49 bits take 7 octets, or 56 bits, and the seven left over are exactly one septet wide.
  ASSERT_TRUE(simtk_response_text(seven.size(), reinterpret_cast<const Ucs2Char*>(seven.data()), &r, SIMTK_TEXT_PACKED));
  EXPECT_EQ(Bytes(r.text.begin(), r.text.begin() + r.text_length), pack_reference("1234567\r"));
  ASSERT_TRUE(simtk_response_text(digits.size(), reinterpret_cast<const Ucs2Char*>(digits.data()), &r, SIMTK_TEXT_8BIT));
  EXPECT_EQ(r.text_dcs, 0x04);
  EXPECT_EQ(Bytes(r.text.begin(), r.text.begin() + r.text_length), (Bytes{'1', '2', '3', '4', '5'}));
  const std::u16string cyrillic = u"\u0410b";
  ASSERT_TRUE(simtk_response_text(2, reinterpret_cast<const Ucs2Char*>(cyrillic.data()), &r, SIMTK_TEXT_UCS2));
  EXPECT_EQ(r.text_dcs, 0x08);
  EXPECT_EQ(Bytes(r.text.begin(), r.text.begin() + r.text_length), (Bytes{0x04, 0x10, 0x00, 'b'}));
  // 200 UCS2 characters need 400 octets, more than the one-byte text length could state.
  std::u16string long_text(200, u'x');
  EXPECT_FALSE(simtk_response_text(long_text.size(), reinterpret_cast<const Ucs2Char*>(long_text.data()), &r, SIMTK_TEXT_UCS2));
  // The packed round trip through the decoder.
  ASSERT_TRUE(simtk_response_text(seven.size(), reinterpret_cast<const Ucs2Char*>(seven.data()), &r, SIMTK_TEXT_PACKED));
  // Eight septets come out of the 7 octets, and the decoder has to drop the padding CR to give
  // back seven characters.
  EXPECT_EQ(decode(0x00, Bytes(r.text.begin(), r.text.begin() + r.text_length), 160), seven);
}

TEST(SimtkDialString, Validity) {
  struct Case {
    const char* text;
    std::uint8_t want;
  };
  // "+" is 2 because only a null or zero-length string counts as empty. The long rows sit on
  // either side of the limit of 30, which leaves out the '+'.
  const std::vector<Case> cases = {
      {"", 1}, {"+", 2}, {"123", 0}, {"+4412*#", 0}, {"12a", 2}, {"1 2", 2}, {"++1", 2},
      {"123456789012345678901234567890", 0}, {"1234567890123456789012345678901", 2}, {"+123456789012345678901234567890", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(simtk_dial_string_valid(c.text), c.want) << c.text;
  EXPECT_EQ(simtk_dial_string_valid(nullptr), 1);
}

TEST(SimtkNumbers, CallNumberAndSsString) {
  SimtkNumber call;
  call.ton = 0x91;
  // The low half of each byte is the first digit: 0x10 reads "01" and 0x1C reads "p1".
  const Bytes bcd = {0x10, 0x32, 0x04, 0x21, 0x43, 0x65, 0x1C, 0x2C};
  call.length = static_cast<std::uint8_t>(bcd.size());
  std::copy(bcd.begin(), bcd.end(), call.bcd.begin());
  char out[64] = {};
  ASSERT_TRUE(simtk_call_number(call, out, sizeof out));
  EXPECT_STREQ(out, "+012340123456p1p2");
  call.ton = 0x81;
  ASSERT_TRUE(simtk_call_number(call, out, sizeof out));
  EXPECT_STREQ(out, "012340123456p1p2");
  // 31 digits do not fit the idle digits: refused rather than dialled cut.
  call.length = 16;
  for (int i = 0; i < 16; ++i) call.bcd[i] = 0x11;
  // Fifteen full bytes and one half-filled byte make 31 digits.
  call.bcd[15] = 0xF1;
  EXPECT_FALSE(simtk_call_number(call, out, sizeof out));
  // The length stays 16, so this also shows that the 0xF half ends the number: 14 full bytes and
  // one digit make 29, and the last byte is not read.
  call.bcd[14] = 0xF1;  // ends after 29 digits
  EXPECT_TRUE(simtk_call_number(call, out, sizeof out));
  EXPECT_EQ(std::string(out), std::string(29, '1'));

  SimtkNumber ss;
  ss.ton = 0x91;
  // 0xAA, 0x12 and 0x0A spell "**21*0", so the sign belongs at index 5, ahead of the 0. The 0xF in
  // the last byte ends the string after '#'.
  const Bytes forward = {0xAA, 0x12, 0x0A, 0x21, 0x43, 0x65, 0x87, 0x09, 0x21, 0x43, 0x65, 0x87, 0xA9, 0x01, 0xFB};
  ss.length = static_cast<std::uint8_t>(forward.size());
  std::copy(forward.begin(), forward.end(), ss.bcd.begin());
  ASSERT_TRUE(simtk_ss_string(ss, out, sizeof out));
  EXPECT_STREQ(out, "**21*+01234567890123456789*10#");
  ss.ton = 0x81;
  ASSERT_TRUE(simtk_ss_string(ss, out, sizeof out));
  EXPECT_STREQ(out, "**21*01234567890123456789*10#");
  ss.ton = 0x91;
  ss.bcd[0] = 0xBA;  // "*#21*...": no divert prefix, no '+'
  ASSERT_TRUE(simtk_ss_string(ss, out, sizeof out));
  EXPECT_STREQ(out, "*#21*01234567890123456789*10#");
  // The string has 29 characters and needs 30 places with its terminator.
  EXPECT_FALSE(simtk_ss_string(ss, out, 10));
}

TEST(SimtkRules, TonesDurationsAndRedial) {
  struct Tone {
    std::uint8_t code, tone;
  };
  // Codes 9, 0 and 255 have no entry of their own and check the fallback tone.
  for (auto t : std::vector<Tone>{{1, 57}, {2, 47}, {3, 49}, {4, 55}, {5, 51}, {6, 53}, {7, 45}, {8, 58},
                                  {9, 7}, {16, 12}, {17, 12}, {18, 5}, {0, 7}, {255, 7}})
    EXPECT_EQ(simtk_tone_of(t.code), t.tone) << int(t.code);
  EXPECT_EQ(simtk_duration_ms(0, 2, 1500), 120000u);
  EXPECT_EQ(simtk_duration_ms(1, 5, 1500), 5000u);
  EXPECT_EQ(simtk_duration_ms(2, 3, 1500), 300u);
  // Unit 3 is not a known unit, so the value is ignored and the fallback comes back.
  EXPECT_EQ(simtk_duration_ms(3, 3, 1500), 1500u);
  struct Redial {
    std::uint32_t ms;
    std::uint8_t attempts;
  };
  // The last row is the longest period that simtk_duration_ms can produce from a duration object,
  // and it checks the cap.
  for (auto r : std::vector<Redial>{{300, 1}, {5000, 2}, {10000, 2}, {60000, 10}, {0, 0}, {255 * 60000u, 10}})
    EXPECT_EQ(simtk_redial_attempts(r.ms), r.attempts) << r.ms;
}

TEST(SimtkRules, SsErrorMap) {
  const std::uint8_t two[] = {0x02, 0x91};
  // Its second byte is the same as in the block above, yet a length of 3 is not accepted, so the
  // answer must be network busy with no additional byte.
  const std::uint8_t three[] = {0x02, 0x91, 0x00};
  struct Case {
    std::uint8_t error;
    const std::uint8_t* network;
    std::size_t length;
    SimtkAnswer want;
  };
  // Results are written as numbers, not by constant name, so a changed constant fails here.
  const std::vector<Case> cases = {
      {7, nullptr, 0, {0x39, false, 0}},   {250, nullptr, 0, {0x39, false, 0}}, {22, nullptr, 0, {0x25, false, 0}},
      {32, nullptr, 0, {32, true, 3}},     {50, nullptr, 0, {50, false, 0}},    {57, nullptr, 0, {57, true, 1}},
      {52, two, 2, {0x34, true, 0x91}},    {52, three, 3, {0x21, false, 0}},    {52, nullptr, 0, {0x21, false, 0}},
  };
  for (const auto& c : cases) {
    const SimtkAnswer a = simtk_ss_error_map(c.error, c.network, c.length);
    EXPECT_EQ(a.result, c.want.result) << int(c.error);
    EXPECT_EQ(a.has_additional, c.want.has_additional) << int(c.error);
    EXPECT_EQ(a.additional, c.want.additional) << int(c.error);
  }
}

}  // namespace
