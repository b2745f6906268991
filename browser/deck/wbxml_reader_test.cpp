/*
 * Exercises the WBXML reader, the charset decoders, the UCS-2 helpers and the string pools on
 * small inputs written out in the tests. The table-driven tests preset the output to a value that
 * no row expects, so a decoder that stores nothing is noticed. Reader checks often look at the
 * position as well as the result, because a refused integer or inline string has to leave it in
 * place. The tests that allocate depend on the global environment, which sets up the phone heap
 * before the first test runs.
 */
#include "browser/deck/wbxml_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "browser/deck/string_pool.h"
#include "browser/deck/wbxml_charset.h"
#include "browser/deck/wchar.h"
#include "platform/kernel/os_mem.h"

namespace {

class PhoneHeapEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { os_heap_init(); }
};
// The initializer registers the environment ahead of the test run; GoogleTest then owns the object
// and deletes it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new PhoneHeapEnvironment);

// Copies a literal into Ucs2Char units and adds the terminator that the string functions look for;
// an empty literal gives a vector holding just 0.
std::vector<Ucs2Char> u(const char16_t* s) {
  std::vector<Ucs2Char> v;
  for (; *s; ++s) v.push_back(*s);
  v.push_back(0);
  return v;
}

// Checks value and position together. 0x81 0x20 is 1 * 128 + 32 = 160, and the five-byte row
// carries 4 + 4 * 7 = 32 bits, the widest value that fits. The refused rows expect position 0, so
// the bytes already taken must be given back.
TEST(MbUInt32, DecodesUpToFiveBytesAndRefusesLongerOrCutForms) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    bool ok;
    std::uint32_t value;
    std::uint32_t pos_after;
  };
  const Case cases[] = {
      {{0x00}, true, 0, 1},
      {{0x7F}, true, 127, 1},
      {{0x81, 0x20}, true, 160, 2},
      {{0xFF, 0x7F}, true, 0x3FFF, 2},
      {{0x8F, 0xFF, 0xFF, 0xFF, 0x7F}, true, 0xFFFFFFFF, 5},
      {{0x80, 0x80, 0x80, 0x80, 0x80, 0x00}, false, 0, 0},  // six bytes
      {{0x81}, false, 0, 0},                                // cut by the end
      {{}, false, 0, 0},
  };
  for (const auto& c : cases) {
    WbxmlReader r;
    wbxml_reader_init(&r, c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), MIB_UTF_8);
    std::uint32_t v = 12345;
    EXPECT_EQ(wbxml_read_mb_u_int32(&r, &v), c.ok) << c.bytes.size();
    // A refused read still stores what it had decoded, so the value is compared for accepted rows
    // only.
    if (c.ok) { EXPECT_EQ(v, c.value); }
    EXPECT_EQ(wbxml_get_pos(&r), c.pos_after);
  }
  // Skipping stops after five bytes, as the reader does, and never passes the end.
  const std::uint8_t six[] = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
  WbxmlReader r;
  wbxml_reader_init(&r, six, sizeof six, MIB_UTF_8);
  EXPECT_EQ(wbxml_skip_mb_u_int32(&r), 5u);
  // The array still holds six bytes; the length of 2 is what has to stop the skip.
  wbxml_reader_init(&r, six, 2, MIB_UTF_8);
  EXPECT_EQ(wbxml_skip_mb_u_int32(&r), 2u);
  EXPECT_EQ(wbxml_get_pos(&r), 2u);
}

TEST(MbUInt32, EncodingRoundTripsThroughTheReader) {
  std::uint8_t out[5];
  EXPECT_EQ(mb_u_int32_encode(0, out), 1u);
  EXPECT_EQ(out[0], 0);
  ASSERT_EQ(mb_u_int32_encode(0x3FFF, out), 2u);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0x7F);
  // The values sit on both sides of the seven-bit group limits: 127 and 128 take one and two
  // bytes, 16383 and 16384 two and three, 0x1FFFFF and 0x200000 three and four. The last one needs
  // all five.
  for (std::uint32_t v : {1u, 127u, 128u, 16383u, 16384u, 0x1FFFFFu, 0x200000u, 0xFFFFFFFFu}) {
    const std::uint32_t n = mb_u_int32_encode(v, out);
    WbxmlReader r;
    wbxml_reader_init(&r, out, n, MIB_UTF_8);
    std::uint32_t back = 0;
    ASSERT_TRUE(wbxml_read_mb_u_int32(&r, &back));
    EXPECT_EQ(back, v);
    EXPECT_EQ(wbxml_get_pos(&r), n);
  }
}

// Runs one reader through a fixed sequence, so each step depends on the position the step before
// it left. The refused 32-bit read must leave position 0, or the 16-bit read after it would not
// give 0x1234.
TEST(WbxmlReader, EveryReadStaysInsideTheBuffer) {
  const std::uint8_t data[] = {0x12, 0x34, 0x56};
  WbxmlReader r;
  wbxml_reader_init(&r, data, sizeof data, MIB_ABSENT);
  EXPECT_EQ(r.charset, MIB_ISO_8859_1);
  std::uint32_t v32;
  EXPECT_FALSE(wbxml_read_u32(&r, &v32));
  EXPECT_EQ(wbxml_get_pos(&r), 0u);
  std::uint16_t v16;
  ASSERT_TRUE(wbxml_read_u16(&r, &v16));
  EXPECT_EQ(v16, 0x1234);
  EXPECT_EQ(wbxml_peek_byte(&r), 0x56);
  std::uint8_t two[2];
  // One byte is left, so two are refused; the single-byte read that follows succeeds only if the
  // position did not move.
  EXPECT_FALSE(wbxml_read_opaque(&r, two, 2));
  std::uint8_t b;
  ASSERT_TRUE(wbxml_read_byte(&r, &b));
  EXPECT_FALSE(wbxml_has_more(&r));
  EXPECT_EQ(wbxml_peek_byte(&r), WBXML_NO_BYTE);
  EXPECT_FALSE(wbxml_read_byte(&r, &b));
  EXPECT_EQ(wbxml_step_back(&r), 0x56);
  // The position is stored as given, far past the three bytes, and it is the reads that have to
  // refuse it.
  wbxml_set_pos(&r, 100);
  EXPECT_EQ(wbxml_peek_byte(&r), WBXML_NO_BYTE);
  EXPECT_FALSE(wbxml_read_byte(&r, &b));
  // The claimed length of 10 must not count when there is no buffer.
  wbxml_reader_init(&r, nullptr, 10, MIB_UTF_8);
  EXPECT_FALSE(wbxml_read_byte(&r, &b));
  EXPECT_EQ(wbxml_peek_byte(&r), WBXML_NO_BYTE);
  // A float is the 32 bits taken as IEEE single.
  const std::uint8_t one[] = {0x3F, 0x80, 0x00, 0x00};
  float f = 0;
  wbxml_reader_init(&r, one, 4, MIB_UTF_8);
  ASSERT_TRUE(wbxml_read_float(&r, &f));
  EXPECT_EQ(f, 1.0f);
}

// A used count of 0 means refused. In the two-byte UTF-8 row, 0xC3 gives 3 << 6 = 0xC0 and 0xA9
// adds 0x29, which makes 0xE9. The cut rows hold a valid lead byte with too few bytes after it, so
// the decoder has to respect the length it is given.
TEST(Charset, DecodesOneCharacterPerSetWithinTheBytesGiven) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t mib;
    std::uint32_t used;
    Ucs2Char ch;
  };
  const Case cases[] = {
      {{0xE9}, MIB_ISO_8859_1, 1, 0xE9},
      {{0x41}, MIB_UTF_8, 1, 'A'},
      {{0xC3, 0xA9}, MIB_UTF_8, 2, 0xE9},
      {{0xE2, 0x82, 0xAC}, MIB_UTF_8, 3, 0x20AC},
      {{0xC0, 0x80}, MIB_UTF_8, 2, 0},  // overlong forms are accepted
      {{0xF0, 0x9F, 0x98, 0x80}, MIB_UTF_8, 0, 0},
      {{0x80}, MIB_UTF_8, 0, 0},
      {{0xC3, 0x41}, MIB_UTF_8, 0, 0},
      {{0xE2, 0x82}, MIB_UTF_8, 0, 0},  // cut
      {{0xC3}, MIB_UTF_8, 0, 0},
      {{0x20, 0xAC}, MIB_UCS_2, 2, 0x20AC},
      {{0x20}, MIB_UCS_2, 0, 0},
      {{0x41}, 3, 0, 0},
  };
  for (const auto& c : cases) {
    Ucs2Char ch = 0xFFFF;
    const std::uint32_t used =
        charset_decode_char(c.bytes.data(), static_cast<std::uint32_t>(c.bytes.size()), &ch, c.mib);
    EXPECT_EQ(used, c.used) << c.mib << " " << c.bytes.size();
    // After a refusal the output character is not compared.
    if (used) { EXPECT_EQ(ch, c.ch); }
  }
}

// Runs through all 65536 units, surrogate values included, which are expected to pass as ordinary
// three-byte forms. ASSERT ends the test at the first mismatch instead of reporting thousands of
// them.
TEST(Charset, Utf8EncodingAgreesWithDecodingForEveryUnit) {
  for (std::uint32_t ch = 0; ch <= 0xFFFF; ++ch) {
    std::uint8_t out[3];
    const std::uint32_t n = utf8_encode_char(static_cast<Ucs2Char>(ch), out);
    ASSERT_EQ(n, ch < 0x80 ? 1u : ch < 0x800 ? 2u : 3u);
    Ucs2Char back;
    ASSERT_EQ(utf8_decode_char(out, n, &back), n) << ch;
    ASSERT_EQ(back, ch);
  }
  const auto text = u(u"a\u00e9\u20ac");
  // One, two and three bytes for the three characters, terminator not counted.
  EXPECT_EQ(ucs2_utf8_length(text.data()), 6u);
}

TEST(Charset, TerminatedStringsAreMeasuredOnlyWithinTheBuffer) {
  const std::uint8_t utf8[] = {'a', 0xE2, 0x82, 0xAC, 0};
  EXPECT_EQ(text_byte_length(utf8, sizeof utf8, MIB_UTF_8), 5u);
  EXPECT_EQ(text_char_count(utf8, sizeof utf8, MIB_UTF_8), 2u);
  EXPECT_EQ(text_byte_length(utf8, 4, MIB_UTF_8), 0u);  // no terminator inside
  const std::uint8_t ucs2[] = {0, 'h', 0, 'i', 0, 0};
  EXPECT_EQ(text_byte_length(ucs2, sizeof ucs2, MIB_UCS_2), 6u);
  EXPECT_EQ(text_char_count(ucs2, sizeof ucs2, MIB_UCS_2), 2u);
  // With five bytes the final zero has no partner, so there is no complete UCS-2 terminator.
  EXPECT_EQ(text_byte_length(ucs2, 5, MIB_UCS_2), 0u);

  WbxmlReader r;
  wbxml_reader_init(&r, utf8, sizeof utf8, MIB_UTF_8);
  EXPECT_EQ(text_char_count_in(&r, 4, MIB_UTF_8), 2u);
  // 'a' uses one byte, which is less than 2, so the three-byte character is taken as well: two
  // characters, four bytes.
  EXPECT_EQ(text_char_count_in(&r, 2, MIB_UTF_8), 2u);  // counted until at least 2 bytes are used
}

// The first string is 'h', a two-byte character and the terminator: two characters but four bytes,
// which keeps the character count and the byte count apart. The bytes after it have no terminator
// and must be refused from position 4 by each inline function.
TEST(InlineStrings, AreCheckedAgainstTheRemainingBytesBeforeUse) {
  const std::uint8_t data[] = {'h', 0xC3, 0xA9, 0, 'x', 'y'};
  WbxmlReader r;
  wbxml_reader_init(&r, data, sizeof data, MIB_UTF_8);
  EXPECT_EQ(wbxml_inline_length(&r), 2u);
  Ucs2Char buf[8];
  ASSERT_TRUE(wbxml_read_inline(&r, buf));
  EXPECT_EQ(buf[0], 'h');
  EXPECT_EQ(buf[1], 0xE9);
  EXPECT_EQ(buf[2], 0);
  EXPECT_EQ(wbxml_get_pos(&r), 4u);
  // "xy" has no terminator before the end: nothing is read or skipped.
  EXPECT_EQ(wbxml_inline_length(&r), 0u);
  EXPECT_FALSE(wbxml_read_inline(&r, buf));
  EXPECT_FALSE(wbxml_skip_inline(&r));
  EXPECT_EQ(wbxml_skip_inline_count(&r), 0u);
  EXPECT_EQ(wbxml_skip_inline_bytes(&r), 0u);
  EXPECT_EQ(wbxml_get_pos(&r), 4u);

  wbxml_set_pos(&r, 0);
  EXPECT_EQ(wbxml_skip_inline_count(&r), 2u);
  wbxml_set_pos(&r, 0);
  EXPECT_EQ(wbxml_skip_inline_bytes(&r), 4u);

  // A bad character refuses the string.
  const std::uint8_t bad[] = {'a', 0xF0, 'b', 0};
  wbxml_reader_init(&r, bad, sizeof bad, MIB_UTF_8);
  EXPECT_EQ(wbxml_inline_length(&r), 0u);
  EXPECT_FALSE(wbxml_skip_inline(&r));

  // n bytes as characters: exactly n must be used.
  wbxml_reader_init(&r, data, sizeof data, MIB_UTF_8);
  // Three bytes hold two characters, so the terminator lands in buf[2].
  EXPECT_TRUE(wbxml_read_chars(&r, buf, 3));
  EXPECT_EQ(buf[1], 0xE9);
  EXPECT_EQ(buf[2], 0);
  wbxml_reader_init(&r, data, sizeof data, MIB_UTF_8);
  EXPECT_FALSE(wbxml_read_chars(&r, buf, 2));  // cuts the two-byte character
  wbxml_reader_init(&r, data, sizeof data, MIB_ISO_8859_1);
  // The reader is set to ISO 8859-1 here, where 0xC3 0xA9 would be two characters; getting 0xE9
  // shows that the UTF-8 variant ignores the reader's charset.
  EXPECT_TRUE(wbxml_read_chars_utf8(&r, buf, 3));
  EXPECT_EQ(buf[1], 0xE9);
  wbxml_reader_init(&r, data, sizeof data, MIB_UTF_8);
  // Seven bytes are asked of six, so the length test refuses before anything is decoded.
  EXPECT_FALSE(wbxml_read_chars(&r, buf, 7));
}

// A sign with no digits counts as 0 and succeeds, while a leading space is refused because no
// whitespace is skipped. The value in a refused row is not compared.
TEST(Wchar, ParseIntAndConversions) {
  struct Case {
    const char16_t* text;
    bool ok;
    std::int32_t value;
  };
  const Case cases[] = {
      {u"+12", true, 12}, {u"-5", true, -5}, {u"1a", false, 1}, {u"", true, 0},
      {u"-", true, 0},    {u"007", true, 7}, {u" 1", false, 0},
  };
  for (const auto& c : cases) {
    const auto t = u(c.text);
    std::int32_t v = 99;
    EXPECT_EQ(wchar_parse_int(t.data(), &v), c.ok);
    if (c.ok) { EXPECT_EQ(v, c.value); }
  }
  std::int32_t v = 5;
  EXPECT_FALSE(wchar_parse_int(nullptr, &v));
  // The output is reset to 0 even when the text is null.
  EXPECT_EQ(v, 0);

  // The expected results are spelled out for ASCII ranges, so an accented letter such as 0xE9 must
  // be neither a letter nor changed by lowering.
  for (std::uint32_t ch = 0; ch <= 0xFFFF; ++ch) {
    const auto c = static_cast<Ucs2Char>(ch);
    const bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    ASSERT_EQ(wchar_is_letter(c), letter);
    ASSERT_EQ(wchar_is_digit(c), ch >= '0' && ch <= '9');
    ASSERT_EQ(wchar_is_hex_digit(c), std::isxdigit(static_cast<int>(ch)) != 0 && ch < 128);
    ASSERT_EQ(wchar_to_lower(c), ch >= 'A' && ch <= 'Z' ? ch + 32 : ch);
  }

  Ucs2Char* w = wchar_from_ascii_new("ab");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w[0], 'a');
  EXPECT_EQ(w[2], 0);
  char narrow[8];
  EXPECT_TRUE(wchar_to_ascii(narrow, w));
  EXPECT_STREQ(narrow, "ab");
  // The same string separates the two conversions: wchar_to_ascii stops in front of 0xE9, while
  // wchar_narrow keeps its low byte. The comparison goes through unsigned char because plain char
  // may be signed.
  w[1] = 0xE9;
  EXPECT_FALSE(wchar_to_ascii(narrow, w));
  EXPECT_STREQ(narrow, "a");
  wchar_narrow(narrow, w);
  EXPECT_EQ(static_cast<unsigned char>(narrow[1]), 0xE9);
  wchar_narrow(narrow, nullptr);
  EXPECT_STREQ(narrow, "");
  os_mem_free(w);
  EXPECT_EQ(wchar_from_ascii_new(nullptr), nullptr);
  EXPECT_FALSE(wchar_copy_ascii(nullptr, "x"));
}

// Covers refused sizes, zeroed blocks, reuse of a fixed pool after it was emptied, and created
// pools.
TEST(StringPool, BlocksAreZeroedAndFreedTogether) {
  EXPECT_EQ(pool_alloc(0, POOL_CARD), nullptr);
  EXPECT_EQ(pool_alloc(-3, POOL_CARD), nullptr);
  pool_free_all(POOL_NONE);  // nothing happens

  auto* a = static_cast<std::uint8_t*>(pool_alloc(10, POOL_CARD));
  auto* b = static_cast<std::uint8_t*>(pool_alloc(3, POOL_CARD));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a[i], 0);
  EXPECT_EQ(pool_block_count(POOL_CARD), 2u);
  pool_free_all(POOL_CARD);
  EXPECT_EQ(pool_block_count(POOL_CARD), 0u);
  // The card pool is emptied at every card entry and used again at once.
  void* again = pool_alloc(4, POOL_CARD);
  EXPECT_NE(again, nullptr);
  pool_free_all(POOL_CARD);

  // A POOL_NONE block belongs to no pool, so it is freed singly with os_mem_free.
  void* plain = pool_alloc(5, POOL_NONE);
  ASSERT_NE(plain, nullptr);
  os_mem_free(plain);

  // Created pools get growing ids; a freed descriptor is reused under a new id.
  const std::int32_t p = pool_create();
  const std::int32_t q = pool_create();
  EXPECT_GE(p, POOL_FIXED_COUNT);
  EXPECT_GT(q, p);
  ASSERT_NE(pool_alloc(8, p), nullptr);
  pool_free_all(p);
  // An id whose pool was freed must stay dead; since r is greater than q, the old p cannot reach
  // the new pool.
  EXPECT_EQ(pool_alloc(8, p), nullptr);  // gone
  const std::int32_t r = pool_create();
  EXPECT_GT(r, q);
  ASSERT_NE(pool_alloc(8, r), nullptr);
  pool_free_all(r);
  pool_free_all(q);
}

}  // namespace
