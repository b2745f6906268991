#include "mmi/apps/phonebook/sim_alpha.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using Name = std::u16string;

const Ucs2Char* u(const Name& s) { return reinterpret_cast<const Ucs2Char*>(s.c_str()); }

// A reference written from the SIM standard's annex B and GSM 03.38, apart from the code:
// the default alphabet by code as it is printed, and the extension as printed.
const Name kRefDefault =
    u"@\u00A3$\u00A5\u00E8\u00E9\u00F9\u00EC\u00F2\u00C7\n\u00D8\u00F8\r\u00C5\u00E5"
    u"\u0394_\u03A6\u0393\u039B\u03A9\u03A0\u03A8\u03A3\u0398\u039E\x1B\u00C6\u00E6\u00DF\u00C9"
    u" !\"#\u00A4%&'()*+,-./0123456789:;<=>?"
    u"\u00A1ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00C4\u00D6\u00D1\u00DC\u00A7"
    u"\u00BFabcdefghijklmnopqrstuvwxyz\u00E4\u00F6\u00F1\u00FC\u00E0";
const std::u16string kRefExtChars = u"^{}\\[~]|\u20AC";
const Bytes kRefExtCodes = {0x14, 0x28, 0x29, 0x2F, 0x3C, 0x3D, 0x3E, 0x40, 0x65};

int ref_default(char16_t c) {
  if (c == 0x1B) return -1;
  const auto p = kRefDefault.find(c);
  return p == Name::npos ? -1 : static_cast<int>(p);
}
int ref_ext(char16_t c) {
  const auto p = kRefExtChars.find(c);
  return p == Name::npos ? -1 : kRefExtCodes[p];
}

Bytes ref_encode(const Name& name) {
  bool all_gsm = true;
  std::vector<char16_t> offsets;
  for (char16_t c : name) {
    if (ref_default(c) < 0 && ref_ext(c) < 0) all_gsm = false;
    if (ref_default(c) < 0) offsets.push_back(c);
  }
  Bytes out;
  if (all_gsm) {
    for (char16_t c : name) {
      if (ref_default(c) >= 0)
        out.push_back(static_cast<std::uint8_t>(ref_default(c)));
      else
        out.insert(out.end(), {0x1B, static_cast<std::uint8_t>(ref_ext(c))});
    }
    out.push_back(0xFF);
    return out;
  }
  bool one_block = true;
  for (char16_t c : offsets) one_block = one_block && (c >> 7) == (offsets[0] >> 7);
  if (!one_block) {
    out.push_back(0x80);
    for (char16_t c : name) out.insert(out.end(), {static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c)});
    out.insert(out.end(), {0xFF, 0xFF});
    return out;
  }
  const unsigned base = offsets[0] & 0xFF80u;
  if (base < 0x8000)
    out = {0x81, static_cast<std::uint8_t>(name.size()), static_cast<std::uint8_t>(base >> 7)};
  else
    out = {0x82, static_cast<std::uint8_t>(name.size()), static_cast<std::uint8_t>(base >> 8),
           static_cast<std::uint8_t>(base)};
  for (char16_t c : name)
    out.push_back(ref_default(c) >= 0 ? static_cast<std::uint8_t>(ref_default(c))
                                      : static_cast<std::uint8_t>(0x80 | (c - base)));
  return out;
}

Bytes encode(const Name& name, std::size_t capacity = SIM_ALPHA_MAX_BYTES) {
  Bytes out(capacity);
  out.resize(sim_alpha_encode(u(name), out.data(), capacity));
  return out;
}

// Decodes from a heap copy of exactly the field, so a read past it trips the sanitizer.
Name decode(const Bytes& field, std::size_t out_chars = 64) {
  auto copy = std::make_unique<std::uint8_t[]>(field.size());
  std::copy(field.begin(), field.end(), copy.get());
  std::vector<Ucs2Char> out(out_chars, 0xEEEE);
  const std::size_t n = sim_alpha_decode(copy.get(), field.size(), out.data(), out_chars);
  EXPECT_EQ(out[n], 0);
  return Name(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
}

struct CodingCase {
  const char* what;
  Name name;
  Bytes coded;            // as written, end marks included
  std::size_t fit_field;  // a field it fits exactly (remaining 0), one byte less does not
};

// Worked by hand from annex B; the first two are its published examples' names.
const CodingCase kCodingCases[] = {
    {"plain Latin", u"Anna", {0x41, 0x6E, 0x6E, 0x61, 0xFF}, 4},
    {"GSM specials", u"@\u00A3$", {0x00, 0x01, 0x02, 0xFF}, 3},
    {"extension chars", u"a{b", {0x61, 0x1B, 0x28, 0x62, 0xFF}, 4},
    {"euro", u"\u20AC5", {0x1B, 0x65, 0x35, 0xFF}, 3},
    {"Bengali, 0x81 (annex B)", u"S\u0995\u09A6", {0x81, 0x03, 0x13, 0x53, 0x95, 0xA6}, 6},
    // The annex's own 0x82 example spans two 128-character blocks: written here as 0x80.
    {"Armenian across two blocks",
     u"-\u0532\u0583-1",
     {0x80, 0x00, 0x2D, 0x05, 0x32, 0x05, 0x83, 0x00, 0x2D, 0x00, 0x31, 0xFF, 0xFF},
     11},
    {"Greek with GSM capitals and a blank",
     u"\u0393\u03B9\u03CE\u03C1\u03B3\u03BF\u03C2 \u03A0",
     {0x81, 0x09, 0x07, 0x13, 0xB9, 0xCE, 0xC1, 0xB3, 0xBF, 0xC2, 0x20, 0x16},
     12},
    {"Cyrillic", u"\u0418\u0432\u0430\u043D", {0x81, 0x04, 0x08, 0x98, 0xB2, 0xB0, 0xBD}, 7},
    {"Latin outside the alphabet", u"Zo\u00EB", {0x81, 0x03, 0x01, 0x5A, 0x6F, 0xEB}, 6},
    {"extension char among offsets", u"[`", {0x81, 0x02, 0x00, 0xDB, 0xE0}, 5},
    {"Hangul, 0x82", u"\uAC00\uAC01", {0x82, 0x02, 0xAC, 0x00, 0x80, 0x81}, 6},
    {"Cyrillic and Greek mixed", u"\u0418\u03B1", {0x80, 0x04, 0x18, 0x03, 0xB1, 0xFF, 0xFF}, 5},
    {"extension char and Greek", u"[\u03B1", {0x80, 0x00, 0x5B, 0x03, 0xB1, 0xFF, 0xFF}, 5},
    {"empty", u"", {0xFF}, 0},
};

TEST(SimAlpha, HandWorkedCasesEncodeDecodeAndFit) {
  for (const CodingCase& c : kCodingCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(encode(c.name), c.coded);
    EXPECT_EQ(ref_encode(c.name), c.coded);  // the reference agrees with the hand
    EXPECT_EQ(decode(c.coded), c.name);
    EXPECT_EQ(sim_alpha_length(c.coded.data(), c.coded.size()), c.coded.size());
    std::size_t remaining = 99;
    std::uint8_t form = 0x55;
    EXPECT_TRUE(sim_alpha_fits(c.fit_field, u(c.name), &remaining, &form));
    EXPECT_EQ(remaining, 0u);
    EXPECT_EQ(form, c.coded[0] >= 0x80 && c.coded[0] != 0xFF ? c.coded[0] : 0);
    EXPECT_EQ(sim_alpha_coding_choose(u(c.name)), form);
    if (c.fit_field > 0) {
      EXPECT_FALSE(sim_alpha_fits(c.fit_field - 1, u(c.name), &remaining, nullptr));
      EXPECT_EQ(remaining, 1u);
    }
  }
}

TEST(SimAlpha, AnnexBArmenianExampleDecodes) {
  // The standard's 0x82 example, base 0x0530.
  EXPECT_EQ(decode({0x82, 0x05, 0x05, 0x30, 0x2D, 0x82, 0xD3, 0x2D, 0x31}), u"-\u0532\u0583-1");
}

TEST(SimAlpha, SixteenByteFieldLimits) {
  const Name sixteen = u"ABCDEFGHIJKLMNOP";
  std::size_t remaining = 99;
  EXPECT_TRUE(sim_alpha_fits(16, u(sixteen), &remaining, nullptr));
  EXPECT_EQ(remaining, 0u);
  const Bytes coded = encode(sixteen, 16);
  EXPECT_EQ(coded.size(), 16u);  // no room, so no end mark
  EXPECT_EQ(decode(coded), sixteen);
  EXPECT_FALSE(sim_alpha_fits(16, u(u"ABCDEFGHIJKLMNO["), &remaining, nullptr));
  EXPECT_EQ(remaining, 1u);
  EXPECT_FALSE(sim_alpha_fits(16, nullptr, &remaining, nullptr));
  EXPECT_EQ(remaining, 0u);
  // Cut to the field: whole characters only, and the count tells the truth.
  EXPECT_EQ(decode(encode(u"ABCDEFGHIJKLMNO[", 16)), u"ABCDEFGHIJKLMNO");
  const Bytes cyr = encode(u"\u0418\u0432\u0430\u043D\u0418\u0432\u0430\u043D", 6);
  EXPECT_EQ(cyr, (Bytes{0x81, 0x03, 0x08, 0x98, 0xB2, 0xB0}));
  EXPECT_EQ(decode(encode(u"\u0418\u03B1\u0418\u03B1", 6)), u"\u0418\u03B1");
}

TEST(SimAlpha, TruncatedAndHostileFieldsStayInside) {
  const struct {
    Bytes field;
    Name name;
  } cases[] = {
      {{0xFF, 0x41, 0x42}, u""},
      {{0x41, 0x1B}, u"A"},
      {{0x41, 0x1B, 0xFF, 0x42}, u"A"},
      {{0x1B, 0x1B}, u" "},                               // escape twice reads as a blank
      {{0x1B, 0x41}, u"A"},                               // escaped code without an extension character
      {{0x41, 0xC5, 0x42}, u"A B"},                       // no GSM code has bit 7
      {{0x81, 0x40, 0x08, 0x98, 0xB2}, u"\u0418\u0432"},  // count past the field
      {{0x81, 0x05, 0x08}, u""},
      {{0x82, 0x05, 0x04, 0x00}, u""},
      {{0x82, 0xFF, 0x04, 0x00, 0x98}, u"\u0418"},
      {{0x81, 0x03, 0x08, 0x1B}, u""},  // escape as the last byte
      {{0x81, 0x02, 0x00, 0x1B, 0x28}, u"{"},
      {{0x80, 0x04}, u""},
      {{0x80, 0x04, 0x18, 0x03}, u"\u0418"},  // an odd byte at the end is no character
      {{0x80, 0x04, 0x18, 0xFF, 0xFF, 0x00, 0x41}, u"\u0418"},
      {{}, u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.field));
    EXPECT_EQ(decode(c.field), c.name);
  }
  // The output buffer bounds the name too.
  EXPECT_EQ(decode({0x41, 0x42, 0x43, 0x44}, 3), u"AB");
}

TEST(SimAlpha, GsmTableAgreesWithThePrintedAlphabet) {
  for (std::uint16_t code = 0; code < 128; ++code) {
    if (code == 0x1B) continue;
    SCOPED_TRACE(code);
    const char16_t c = kRefDefault[code];
    EXPECT_EQ(gsm_char_to_ucs2(code), c);
    EXPECT_EQ(gsm_code_of(c), code);
    EXPECT_TRUE(gsm_char_lookup(c, false));
  }
  for (std::size_t i = 0; i < kRefExtChars.size(); ++i) {
    const char16_t c = kRefExtChars[i];
    EXPECT_EQ(gsm_char_to_ucs2(kRefExtCodes[i] | 0x80), c);
    EXPECT_TRUE(gsm_char_lookup(c, true));
    EXPECT_FALSE(gsm_char_lookup(c, false));
    std::uint8_t buf[2];
    std::size_t len = 0;
    EXPECT_FALSE(gsm_char_put(c, buf, &len, 1));
    EXPECT_TRUE(gsm_char_put(c, buf, &len, 2));
    EXPECT_EQ(len, 2u);
    EXPECT_EQ(buf[0], 0x1B);
    EXPECT_EQ(buf[1], kRefExtCodes[i]);
  }
  EXPECT_EQ(gsm_char_to_ucs2(0x9B), u' ');
  EXPECT_FALSE(gsm_char_lookup(0x00EB, true));
  EXPECT_EQ(gsm_code_of(0x0430), GSM_NO_CODE);
}

TEST(SimAlpha, RandomNamesAgreeWithTheReference) {
  // Latin, GSM Greek capitals, extension characters, Greek, Cyrillic, Latin-1 and Hangul.
  const Name pool = u"AbZ 09@\u00E9\u00C5\u0394\u03A3[\u20AC~\u03B1\u03C9\u0418\u044F\u00EB\u00FE\uAC00\uAC7F`";
  std::mt19937 rng(69);
  for (int round = 0; round < 3000; ++round) {
    Name name;
    const int n = static_cast<int>(rng() % 20);
    // Mostly few scripts at once, so every form comes up often.
    const std::size_t lo = rng() % pool.size(), span = 1 + rng() % 8;
    for (int i = 0; i < n; ++i) name.push_back(pool[(lo + rng() % span) % pool.size()]);
    SCOPED_TRACE(round);
    const Bytes coded = encode(name);
    ASSERT_EQ(coded, ref_encode(name));
    ASSERT_EQ(decode(coded), name);
    ASSERT_EQ(sim_alpha_length(coded.data(), coded.size()), coded.size());
    std::size_t remaining = 0;
    const std::size_t end_marks = coded[0] == 0x80 ? 2 : coded[0] < 0x80 || coded[0] == 0xFF ? 1 : 0;
    ASSERT_TRUE(sim_alpha_fits(coded.size() - end_marks, u(name), &remaining, nullptr));
    ASSERT_EQ(remaining, 0u);
  }
}

}  // namespace
