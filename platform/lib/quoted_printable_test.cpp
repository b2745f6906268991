/*
 * Checks the decoder on literal strings and the encoder on a phone heap that the fixture creates
 * and destroys around each test. The last test joins both directions, encoding the byte values 1
 * to 255 at several line lengths and decoding them again.
 */
#include "platform/lib/quoted_printable.h"

#include <gtest/gtest.h>

#include <string>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"

namespace {

std::string decode(std::string in) {
  // The decoder writes its terminator just past the text, so the string gets one extra byte that
  // the length leaves out.
  in.push_back('\0');
  qp_decode(reinterpret_cast<std::uint8_t*>(in.data()), static_cast<std::uint16_t>(in.size() - 1));
  return std::string(in.c_str());
}

TEST(QuotedPrintable, Decode) {
  EXPECT_EQ(decode("a=3Db=\r\nc"), "a=bc");
  EXPECT_EQ(decode("ab=4"), "ab") << "an '=' among the last two bytes ends decoding";
  EXPECT_EQ(decode("x=G1y"), "x*y");
  EXPECT_EQ(decode("tab\there\x7F\x01"), "tab\there");
  EXPECT_EQ(decode("soft=\nbreak"), "softbreak");
  EXPECT_EQ(qp_decode(nullptr, 5), 10);
}

class QpEncode : public ::testing::Test {
 protected:
  // qp_encode allocates its result from this heap, so the heap must exist before encode runs.
  void SetUp() override { ASSERT_EQ(PhoneHeapCreate(), 1); }
  void TearDown() override { PhoneHeapDestroy(); }
  std::string encode(const std::string& in, std::uint8_t line) {
    std::uint8_t* out = qp_encode(reinterpret_cast<const std::uint8_t*>(in.data()),
                                  static_cast<std::uint16_t>(in.size()), line);
    std::string s(reinterpret_cast<char*>(out));
    os_mem_free(out);
    return s;
  }
};

TEST_F(QpEncode, EscapesEdgesAndBreaksLines) {
  EXPECT_EQ(encode(" a=b ", 76), "=20a=3Db=20");
  EXPECT_EQ(encode(std::string(25, 'x'), 10),
            std::string(10, 'x') + "=\r\n" + std::string(10, 'x') + "=\r\n" + std::string(5, 'x'));
  // A break never splits an escape.
  EXPECT_EQ(encode("abcdefgh\xE9z", 10), "abcdefgh=\r\n=E9z");
  EXPECT_EQ(qp_encode(nullptr, 3, 10), nullptr);
}

TEST_F(QpEncode, EveryByteAtShortLinesRoundTrips) {
  std::string all;
  // Starts at 1 because decode returns its result through c_str, which would stop at a zero byte.
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  // Lengths 0 to 3 produce no breaks, and 4 is the shortest that does.
  for (std::uint8_t line : {0, 1, 2, 3, 4, 7, 76}) {
    std::string enc = encode(all, line);
    const std::size_t limit = line < 4 ? enc.size() : line;
    for (std::size_t start = 0; start <= enc.size();) {
      // Carriage returns in the text are escaped, so this sequence can only be a soft break; its
      // '=' is not counted in the line's length.
      std::size_t brk = enc.find("=\r\n", start);
      std::size_t end = brk == std::string::npos ? enc.size() : brk;
      EXPECT_LE(end - start, limit) << int(line);
      if (brk == std::string::npos) break;
      start = brk + 3;
    }
    std::string dec = decode(enc);
    // Controls and bytes above '~' come back through their escapes; nothing is lost.
    EXPECT_EQ(dec, all) << int(line);
  }
}

}  // namespace
