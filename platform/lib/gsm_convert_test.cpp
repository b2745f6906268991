#include "platform/lib/gsm_convert.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/gsm_tables.h"
#include "platform/lib/sms_codec.h"
#include "port/byte_order.h"

namespace {

// What python3-gammu and Python's cp1252 codec say, read once.
struct Oracle {
  std::map<int, Ucs2Char> code_to_char;       // default alphabet
  std::map<int, Ucs2Char> extension_to_char;  // behind the escape
  std::map<Ucs2Char, std::vector<int>> septets;
  std::array<Ucs2Char, 256> cp1252{};
  bool done = false;
  std::string output;
};

const Oracle& oracle() {
  static const Oracle o = [] {
    Oracle r;
    const std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_GSM_GAMMU_SCRIPT + " 2>&1";
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return r;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      r.output += line;
      std::istringstream in(line);
      std::string kind;
      in >> kind;
      int a = 0, b = 0;
      if (kind == "done") r.done = true;
      if (kind == "D" && in >> a >> b) r.code_to_char[a] = static_cast<Ucs2Char>(b);
      if (kind == "E" && in >> a >> b) r.extension_to_char[a] = static_cast<Ucs2Char>(b);
      if (kind == "C" && in >> a >> b) r.cp1252.at(static_cast<std::size_t>(a)) = static_cast<Ucs2Char>(b);
      if (kind == "S" && in >> a)
        while (in >> b) r.septets[static_cast<Ucs2Char>(a)].push_back(b);
    }
    pclose(pipe);
    return r;
  }();
  return o;
}

constexpr int kFormFeed = 0x0A;  // gammu's extension code the handset's table lacks

class GsmConvert : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    ASSERT_TRUE(oracle().done) << "python3-gammu did not answer (scripts/install-deps.sh installs it):\n"
                               << oracle().output;
    for (std::size_t b = 0; b < 256; ++b) store_le16(&codepage_[2 * b], oracle().cp1252[b]);
    codepage_table_set(codepage_.data());
    sms_charset_source_set(nullptr);
    sms_charset_init();
  }
  void TearDown() override { codepage_table_set(nullptr); }

  static std::vector<std::uint8_t> to_gsm(const std::u16string& text) {
    std::uint8_t* out = nullptr;
    const std::size_t n = ucs2_to_gsm(reinterpret_cast<const Ucs2Char*>(text.data()), text.size(), &out);
    std::vector<std::uint8_t> bytes(out, out + n);
    os_mem_free(out);
    return bytes;
  }
  static std::u16string from_gsm(const std::vector<std::uint8_t>& bytes) {
    Ucs2Char* text = gsm_to_ucs2(bytes.data(), bytes.size());
    std::u16string s;
    for (const Ucs2Char* p = text; p != nullptr && *p != 0; ++p) s += static_cast<char16_t>(*p);
    os_mem_free(text);
    return s;
  }

  std::array<std::uint8_t, 512> codepage_{};
};

TEST_F(GsmConvert, EveryCharacterOfTheAlphabetAgreesWithGammuBothWays) {
  const Oracle& o = oracle();
  ASSERT_EQ(o.code_to_char.size(), 127u);
  for (const auto& [code, ch] : o.code_to_char) {
    EXPECT_EQ(from_gsm({static_cast<std::uint8_t>(code)}), std::u16string(1, ch)) << "GSM " << code;
    const std::vector<std::uint8_t> mine = to_gsm(std::u16string(1, ch));
    const std::vector<int>& theirs = o.septets.at(ch);
    EXPECT_EQ(std::vector<int>(mine.begin(), mine.end()), theirs) << "U+" << std::hex << ch;
  }
  for (const auto& [code, ch] : o.extension_to_char) {
    if (code == kFormFeed) continue;
    EXPECT_EQ(from_gsm({GSM_ESCAPE, static_cast<std::uint8_t>(code)}), std::u16string(1, ch)) << "ext " << code;
    const std::vector<std::uint8_t> mine = to_gsm(std::u16string(1, ch));
    EXPECT_EQ(std::vector<int>(mine.begin(), mine.end()), o.septets.at(ch)) << "U+" << std::hex << ch;
  }
}

TEST_F(GsmConvert, EscapesLookAlikesAndUnknownCharacters) {
  EXPECT_EQ(to_gsm(u"\u20AC"), (std::vector<std::uint8_t>{0x1B, 0x65}));
  EXPECT_EQ(from_gsm({0x1B, 0x1B}), u" ");
  EXPECT_EQ(from_gsm({'a', 0x1B}), u"a");             // an escape at the end is dropped
  EXPECT_EQ(from_gsm({'a', 0x1B, 0x41, 'b'}), u"ab");  // an extension the table lacks too
  EXPECT_EQ(from_gsm({'a', 0x80, 'b'}), u"a");         // bit 7 ends the text
  EXPECT_EQ(from_gsm({}), u"");
  EXPECT_EQ(to_gsm(u"\u0124\u03B7\u4E00"), (std::vector<std::uint8_t>{'H', 'H', ' '}));
  EXPECT_TRUE(to_gsm(u"").empty());
  EXPECT_EQ(ucs2_to_gsm(reinterpret_cast<const Ucs2Char*>(u"a\u20ACb"), 3, nullptr), 4u);
}

TEST_F(GsmConvert, FitLengthAndEightBitRoundTrip) {
  struct Case {
    const char16_t* text;
    std::uint8_t fit;
  };
  const Case cases[] = {
      {u"Hello @ \u00A3$", GSM_FIT_EXACT},
      // Primaries that have look-alikes are still exact.
      {u"\u00C9\u00C4\u0394\u03A3", GSM_FIT_EXACT},
      {u"{\u20AC}", GSM_FIT_EXACT},
      {u"\u0124", GSM_FIT_SUBSTITUTED},
      {u"ab\u00C1", GSM_FIT_SUBSTITUTED},
      {u"\u0124\u4E00", GSM_FIT_NEEDS_UCS2},
      {u"", GSM_FIT_EXACT},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ucs2_gsm_fit(reinterpret_cast<const Ucs2Char*>(c.text)), c.fit)
        << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  EXPECT_EQ(ucs2_gsm_length(reinterpret_cast<const Ucs2Char*>(u"a\u20ACb"), 3), 4);

  // Code page to GSM and back through UCS-2.
  const std::uint8_t local[] = {'@', 0xA3, '$', 0xC4, 0xE9, '{', 0x80};
  std::uint8_t* gsm = nullptr;
  const std::size_t n = gsm_8bit_convert(GSM_8BIT_FROM_LOCAL, local, sizeof local, &gsm);
  ASSERT_NE(gsm, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(gsm, gsm + n),
            (std::vector<std::uint8_t>{0x00, 0x01, 0x02, 0x5B, 0x05, 0x1B, 0x28, 0x1B, 0x65}));
  std::uint8_t* back = nullptr;
  const std::size_t m = gsm_8bit_convert(GSM_8BIT_TO_LOCAL, gsm, n, &back);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::vector<std::uint8_t>(back, back + m), std::vector<std::uint8_t>(local, local + sizeof local));
  os_mem_free(gsm);
  os_mem_free(back);
}

// Without the package's table the pairs convert: every code to the byte Python's cp1252 gives
// gammu's character (a blank where cp1252 has none), and back for the bytes that have one.
TEST_F(GsmConvert, TextConvertWithoutThePackageTableAgreesWithTheCodecs) {
  const Oracle& o = oracle();
  std::map<Ucs2Char, int> byte_of;
  for (int b = 255; b >= 1; --b) byte_of[o.cp1252[static_cast<std::size_t>(b)]] = b;
  std::map<int, int> code_of_byte;
  for (const auto& [code, ch] : o.code_to_char) {
    std::uint8_t buffer[1] = {static_cast<std::uint8_t>(code)};
    gsm_text_convert(GSM_CONVERT_TO_LOCAL, buffer, 1);
    const auto it = byte_of.find(ch);
    EXPECT_EQ(buffer[0], it == byte_of.end() ? 0x20 : it->second) << "GSM " << code;
    if (it != byte_of.end()) code_of_byte[it->second] = code;
  }
  for (int b = 1; b < 256; ++b) {
    std::uint8_t buffer[1] = {static_cast<std::uint8_t>(b)};
    gsm_text_convert(GSM_CONVERT_TO_GSM, buffer, 1);
    const auto it = code_of_byte.find(b);
    // A line feed is not among the bytes sent as they are.
    const int want = it == code_of_byte.end() || b == '\n' ? 0x20 : it->second;
    EXPECT_EQ(buffer[0], want) << "byte " << b;
  }
  // The end mark both ways.
  std::uint8_t text[] = {'A', 0, 'B'};
  gsm_text_convert(GSM_CONVERT_TO_GSM, text, 3);
  EXPECT_EQ(text[1], 0xFF);
  gsm_text_convert(GSM_CONVERT_TO_LOCAL, text, 3);
  EXPECT_EQ(std::memcmp(text, "A\0B", 3), 0);
}

TEST_F(GsmConvert, TextConvertWithThePackageTableConvertsOnce) {
  static std::array<std::uint8_t, 16 + SMS_CHARSET_TABLE> record{};
  record[4] = static_cast<std::uint8_t>(record.size());
  record[5] = static_cast<std::uint8_t>(record.size() >> 8);
  for (int i = 0; i < 256; ++i) {
    record[16 + i] = static_cast<std::uint8_t>(255 - i);        // code page to GSM
    record[16 + 256 + i] = static_cast<std::uint8_t>(i ^ 0x55);  // GSM to code page
  }
  sms_charset_source_set([] { return static_cast<const std::uint8_t*>(record.data()); });
  sms_charset_init();
  std::uint8_t a[] = {0x00, 0x40, 0x11};
  gsm_text_convert(GSM_CONVERT_TO_LOCAL, a, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(a, a + 3), (std::vector<std::uint8_t>{0x55, 0x15, 0x44}));
  std::uint8_t b[] = {0x40, 0x01, 0x00};
  gsm_text_convert(GSM_CONVERT_TO_GSM, b, 3);
  EXPECT_EQ(std::vector<std::uint8_t>(b, b + 3), (std::vector<std::uint8_t>{0xBF, 0xFE, 0xFF}));
  sms_charset_source_set(nullptr);
  sms_charset_init();
}

TEST(GsmNumbers, BcdNumberToText) {
  struct Case {
    std::vector<std::uint8_t> data;
    std::size_t size;
    const char* text;
  };
  const Case cases[] = {
      {{3, 0x91, 0x21, 0xF3}, 16, "+123"},
      {{3, 0x81, 0x21, 0x43}, 16, "1234"},
      {{4, 0xA1, 0xBA, 0xDC, 0x90}, 16, "*#p?09"},
      {{3, 0x81, 0x21, 0xE3}, 16, "123"},  // 14 ends the number too
      {{0, 0x91}, 16, ""},
      {{1, 0x91}, 16, "+"},
      {{3, 0x91, 0x21, 0x43}, 4, "+12"},  // cut to the buffer, terminator kept
      {{3, 0x91, 0x21, 0x43}, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<char> buffer(c.size, 'x');
    const std::size_t n = bcd_number_to_text(c.data[0], c.data.data(), buffer.data(), buffer.size());
    EXPECT_STREQ(buffer.data(), c.text);
    EXPECT_EQ(n, std::strlen(c.text));
  }
}

TEST(GsmNumbers, DataCodingSchemes) {
  struct Case {
    std::uint8_t scheme, klass;
    bool known;
    std::uint8_t info;
  };
  const Case cases[] = {
      {0x00, 0, true, 0},    {0x0F, 0, true, 0},    {0x10, 1, true, 0},    {0x11, 3, true, 8},
      {0x12, 0, true, 0},    {0x3F, 0, true, 0},    {0x40, 0, true, 0},    {0x44, 4, true, 4},
      {0x48, 2, true, 8},    {0x4C, 0, true, 0},    {0x60, 5, true, 0x20}, {0x64, 6, true, 0x24},
      {0x68, 7, true, 0x28}, {0x6C, 5, true, 0x2C}, {0x80, 0, true, 0},    {0xEF, 0, true, 0},
      {0xF0, 0, true, 0},    {0xF4, 4, true, 4},    {0xFC, 0, true, 0},    {0xF5, 4, true, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sms_dcs_class(c.scheme), c.klass) << std::hex << int(c.scheme);
    std::uint8_t info = 0xAA;
    EXPECT_EQ(sms_dcs_info(c.scheme, &info), c.known);
    EXPECT_EQ(info, c.info) << std::hex << int(c.scheme);
  }
}

TEST(GsmNumbers, SixBitPackingAgreesWithABitStream) {
  for (std::size_t count = 0; count <= 9; ++count) {
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < count; ++i) data.push_back(static_cast<std::uint8_t>(0xC0 | (i * 37 + 5)));
    // Reference: the bits one by one, least significant first.
    std::vector<std::uint8_t> want((count * 6 + 7) / 8, 0);
    for (std::size_t bit = 0; bit < count * 6; ++bit)
      if ((data[bit / 6] >> (bit % 6)) & 1) want[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    std::vector<std::uint8_t> got(want.size() + 2, 0xEE);
    EXPECT_EQ(sixbit_pack(data.data(), count, got.data()), want.size());
    got.resize(want.size());
    EXPECT_EQ(got, want) << count;
  }
}

}  // namespace
