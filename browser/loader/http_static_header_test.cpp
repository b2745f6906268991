/*
 * Compares the built block byte for byte with one put together here from literal values, so a
 * change in a table, the order or the encoding shows as a mismatch. `expected` takes the language
 * and agent, and the encoding case appends its own two bytes.
 */
#include "browser/loader/http_static_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void text(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// The block written out by hand from the WSP header encoding rules.
Bytes expected(const Bytes& language, const std::string& agent) {
  Bytes b;
  // Field and value are both short integers with the top bit set: 0x14 is sent as 0x94.
  for (std::uint8_t t : {0x14, 0x15, 0x21, 0x18, 0x1D, 0x03, 0x2E}) b.insert(b.end(), {0x80, std::uint8_t(0x80 | t)});
  for (const char* n : {"application/x-OrvelGameData", "application/x-mrm-text", "audio/vnd.orv-ringingtone",
                        "image/vnd.orv-picturemessage", "image/vnd.orv-3Dscreensaver", "image/vnd.orv-oplogo",
                        "text/x-co-desc", "application/octet-stream", "text/vnd.sun.j2me.app-descriptor",
                        "application/java-archive", "application/x-java-archive", "application/java"}) {
    b.push_back(0x80);
    text(b, n);
  }
  b.push_back(0x83);
  b.insert(b.end(), language.begin(), language.end());
  b.insert(b.end(), {0x81, 0x84});                          // ISO-8859-1
  // 03 counts the bytes that follow: 106 as 0xEA, the q parameter 0x80, and 80 + 1 = 0x51.
  b.insert(b.end(), {0x81, 0x03, 0xEA, 0x80, 0x51});        // UTF-8;q=0.8
  // 1000 does not fit in seven bits, so it takes its own length, 02 03 E8, and the total becomes
  // 5.
  b.insert(b.end(), {0x81, 0x05, 0x02, 0x03, 0xE8, 0x80, 0x3D});  // ISO-10646-UCS-2;q=0.6
  b.push_back(0xA9);
  text(b, agent);
  text(b, "X-WAP.TOD");
  text(b, "\x01");
  return b;
}

// 0 and 40 lie just outside the table's range of 1 to 39.
TEST(StaticHeaders, ByUiLanguage) {
  struct Case {
    std::uint16_t ui_language;
    Bytes language;
  } cases[] = {
      {1, {0x80 | 25}}, {13, {0x80 | 123}}, {35, {'e', 'n', '-', 'U', 'S', 0}}, {38, {'f', 'r', '-', 'C', 'A', 0}},
      {39, {0x80 | 54}}, {0, {0x80}},       {40, {0x80}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ui_language);
    WspHdrBlock block{};
    ASSERT_TRUE(http_static_header_build(&block, c.ui_language, "Orvel Z7K4/1.0"));
    EXPECT_EQ(Bytes(block.buffer, block.buffer + block.used), expected(c.language, "Orvel Z7K4/1.0"));
    wsp_hdr_block_free(&block, true, false);
  }
}

// Encoding 0 is a real value, which is why "none" is 255; testing for zero instead would lose this
// header.
TEST(StaticHeaders, AcceptEncodingOnlyWhenSet) {
  WspHdrBlock block{};
  ASSERT_TRUE(http_static_header_build(&block, 1, "UA", 0));
  Bytes want = expected({0x80 | 25}, "UA");
  want.insert(want.end(), {0x82, 0x80});  // gzip
  EXPECT_EQ(Bytes(block.buffer, block.buffer + block.used), want);
  wsp_hdr_block_free(&block, true, false);
}

}  // namespace
