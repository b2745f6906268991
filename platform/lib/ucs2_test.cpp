/*
 * Checks the string, GSM, insert and UTF-8 functions of ucs2.h against literal results, against an
 * outside septet counter and by a full round trip. The helpers w and str carry texts between
 * std::u16string and Ucs2Char pointers, so expectations can be written as literals. Where the
 * exact extent of a write matters, the buffer is filled with a pattern first, and the test looks
 * for what is left of it. The table-driven cases set up their own buffer each time, so their order
 * does not matter.
 */
#include "platform/lib/ucs2.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using U = std::u16string;
// Borrows the string's buffer: the pointer holds only while the string lives. A temporary lasts to
// the end of the full expression, long enough for a call made within it.
const Ucs2Char* w(const U& s) { return reinterpret_cast<const Ucs2Char*>(s.c_str()); }
U str(const Ucs2Char* p) { return U(reinterpret_cast<const char16_t*>(p)); }

TEST(Ucs2, CopyAndConcatenateBoundaries) {
  Ucs2Char buf[8];
  // The pattern 0x7777 shows which elements the following calls leave alone.
  ucs2_fill(buf, 0x7777, 8);
  ucs2_strncpy(buf, w(u"abc"), 3);
  EXPECT_EQ(buf[3], 0x7777) << "n equal to the length writes no terminator";
  // A count beyond the text pads with zeros: indexes 2 to 4 are cleared and index 5 keeps the
  // pattern.
  ucs2_strncpy(buf, w(u"ab"), 5);
  EXPECT_EQ((std::vector<Ucs2Char>(buf, buf + 6)), (std::vector<Ucs2Char>{'a', 'b', 0, 0, 0, 0x7777}));
  ucs2_strcpy(buf, w(u"ab"));
  ucs2_strncat(buf, w(u"cdef"), 2);
  EXPECT_EQ(str(buf), u"abcd");
  ucs2_strcat(buf, w(u"xy"));
  EXPECT_EQ(str(buf), u"abcdxy");
  EXPECT_EQ(ucs2_strlen(buf), 6);
  EXPECT_EQ(ucs2_size(buf), 14);
  // A count of 0 must write nothing, so the 'a' stays.
  ucs2_fill(buf, 'z', 0);
  EXPECT_EQ(buf[0], 'a');
}

TEST(Ucs2, SearchFindsTerminatorOnlyWhereItShould) {
  U s = u"abcab";
  const Ucs2Char* p = w(s);
  EXPECT_EQ(ucs2_strchr(p, 'b'), p + 1);
  EXPECT_EQ(ucs2_strrchr(p, 'b'), p + 4);
  EXPECT_EQ(ucs2_strchr(p, 0), p + 5);
  EXPECT_EQ(ucs2_strrchr(p, 0), p + 5);
  EXPECT_EQ(ucs2_strchr(p, 'z'), nullptr);
  EXPECT_EQ(ucs2_strpbrk(p, w(u"xc")), p + 2);
  EXPECT_EQ(ucs2_strpbrk(p, w(u"")), nullptr);
  EXPECT_EQ(ucs2_strstr(p, w(u"")), p + 5) << "an empty pattern gives the end";
  EXPECT_EQ(ucs2_strstr(p, w(u"cab")), p + 2);
  // The second "ab" sits at the very end, so this also runs a partial match into the terminator of
  // s.
  EXPECT_EQ(ucs2_strstr(p, w(u"abd")), nullptr);
}

TEST(Ucs2, CompareAndParse) {
  EXPECT_EQ(ucs2_strcmp(w(u"abc"), w(u"abc")), 0);
  EXPECT_LT(ucs2_strcmp(w(u"ab"), w(u"abc")), 0);
  // Unsigned 16-bit differences: a character above 0x7FFF still sorts high.
  EXPECT_GT(ucs2_strcmp(w(u"\xFFFF"), w(u"a")), 0);
  // The difference lies at index 2, just outside the two characters compared.
  EXPECT_EQ(ucs2_strncmp(w(u"abX"), w(u"abY"), 2), 0);
  // Both strings end at index 1; the comparison must stop there and not go on to 10.
  EXPECT_EQ(ucs2_strncmp(w(u"a"), w(u"a"), 10), 0);
  EXPECT_EQ(ucs2_strncmp(w(u"a"), w(u"b"), 0), 0);
  struct {
    U text;
    int value;
  } cases[] = {{u"  42x", 42}, {u"\t-17", -17}, {u"+5", 5}, {u"x1", 0}, {u"", 0}, {u"\r\n 0099", 99}};
  for (auto& c : cases) EXPECT_EQ(ucs2_atoi(w(c.text)), c.value);
  // Only the ASCII blanks count: the no-break space and the thin space are not skipped.
  EXPECT_FALSE(uc_is_space(0xA0));
  EXPECT_FALSE(uc_is_space(0x2009));
}

TEST(Ucs2, InlineTextReference) {
  // Each character is stored low byte first. The six bytes of "hi" and its terminator move up by
  // two to make room for the marks.
  std::uint8_t buf[16] = {'h', 0, 'i', 0, 0, 0};
  text_make_inline(buf);
  const std::uint8_t want[] = {4, 255, 'h', 0, 'i', 0, 0, 0};
  EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 8), std::vector<std::uint8_t>(want, want + 8));
  text_make_inline(buf);  // already inline: unchanged
  EXPECT_EQ(std::vector<std::uint8_t>(buf, buf + 8), std::vector<std::uint8_t>(want, want + 8));
  // From 8-bit text, cut to the room: two characters and the end in 8 bytes.
  std::uint8_t small[8] = {};
  text_inline_write_latin1(small, sizeof small, "hi!");
  EXPECT_EQ(std::vector<std::uint8_t>(small, small + 8), std::vector<std::uint8_t>(want, want + 8));
}

// The expected return value is the position behind the inserted text. In "ab" with "12345" at 1
// and a maximum of 5, three characters fit, so it is 1 + 3 = 4. The limit covers the whole result,
// and with an empty destination its terminator as well, which is why the first case keeps only
// four characters.
TEST(Ucs2, InsertLimited) {
  struct Case {
    U dst, src;
    std::uint16_t pos, max;
    std::uint8_t mode;
    std::uint16_t ret;
    U result;
  } cases[] = {
      {u"", u"12345", 0, 5, 0, 4, u"1234"},
      {u"", u"123", 0, 5, 0, 3, u"123"},
      {u"", u"123", 1, 5, 0, 0, u""},
      {u"ab", u"12345", 2, 5, 0, 5, u"ab123"},
      {u"ab", u"12345", 1, 5, 0, 4, u"a123b"},
      {u"ab", u"1", 0, 10, 0, 1, u"1ab"},
      {u"ab", u"1", 3, 10, 0, 0, u"ab"},
      // Septets: the euro sign takes two, so fewer of them fit.
      {u"ab", u"\u20AC\u20AC\u20AC", 2, 5, 1, 3, u"ab\u20AC"},
      {u"\u20ACa", u"bcd", 2, 5, 1, 4, u"\u20ACabc"},
      // So do the other characters of the extension table.
      {u"ab", u"{}[]", 2, 5, 1, 3, u"ab{"},
      {u"a|", u"\f~x", 0, 6, 1, 1, u"\fa|"},
      // Escaped characters already past a small maximum: nothing more goes in (the limit
      // must not wrap round to a huge one).
      {u"\u20AC\u20ACa", u"bcdefgh", 3, 1, 1, 3, u"\u20AC\u20ACa"},
      {u"^\\x", u"bcdefgh", 0, 5, 1, 0, u"^\\x"},
  };
  for (auto& c : cases) {
    // Zeroed and longer than any case needs, so the result can be read back as a string even when
    // nothing is inserted.
    Ucs2Char buf[32] = {};
    ucs2_strcpy(buf, w(c.dst));
    Ucs2InsertRecord r{buf, w(c.src), c.pos, c.max, c.mode};
    EXPECT_EQ(ucs2_insert_limited(&r), c.ret) << std::string(c.src.begin(), c.src.end());
    EXPECT_EQ(str(buf), c.result);
  }
  // A null destination is turned away before anything is measured.
  Ucs2InsertRecord none{nullptr, w(u"a"), 0, 5, 0};
  EXPECT_EQ(ucs2_insert_limited(&none), 0);
  // 'a' and 'b' take one septet each and the euro sign two.
  EXPECT_EQ(ucs2_gsm_length(w(u"a\u20ACb"), 3), 4);
}

// python-gammu (Debian's python3-gammu) counts septets as GSM 03.38 has them: every character
// of the basic plane it counts as two must count two here, and every other one.
TEST(Ucs2, GsmLengthAgreesWithGammuOnTheWholeBasicPlane) {
  // One message holds 160 septets, so a character that leaves 158 took two. The script prints just
  // those code points, skipping surrogates, which are no characters by themselves. Error output is
  // joined to the pipe so that a failure can show it, and "done" proves that the loop ran to its
  // end.
  const std::string script =
      std::string(Z7K4_DEBIAN_PYTHON) +
      " -c 'import gammu\n"
      "for cp in range(1, 0x10000):\n"
      "    if not 0xD800 <= cp <= 0xDFFF and gammu.SMSCounter(chr(cp))[1] == 158: print(cp)\n"
      "print(\"done\")' 2>&1";
  std::FILE* pipe = popen(script.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::set<long> two;
  std::string out;
  bool done = false;
  char line[256];
  while (std::fgets(line, sizeof line, pipe)) {
    out += line;
    if (std::string(line) == "done\n")
      done = true;
    else
      two.insert(std::strtol(line, nullptr, 10));
  }
  pclose(pipe);
  // Stops here without an answer, since an empty or partial set would make the comparison below
  // meaningless.
  ASSERT_TRUE(done) << "python3-gammu did not answer (scripts/install-deps.sh installs it):\n" << out;
  EXPECT_EQ(two.size(), 10u) << "the extension table has ten characters";
  for (long cp = 1; cp <= 0xFFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    const Ucs2Char c = static_cast<Ucs2Char>(cp);
    // count gives 0 or 1 for a set, so it serves as the test for membership.
    ASSERT_EQ(ucs2_gsm_length(&c, 1), two.count(cp) ? 2 : 1) << "U+" << std::hex << cp;
  }
}

TEST(Utf8, DecodeAndEncodeEdgeCases) {
  Ucs2Char out[8];
  const std::uint8_t euro[] = {0xE2, 0x82, 0xAC};
  // 0xE2 0x82 0xAC gives 0x2000 + (0x02 << 6) + 0x2C = 0x20AC.
  EXPECT_EQ(utf8_to_ucs2(out, euro, 3), 1);
  EXPECT_EQ(out[0], 0x20AC);
  const std::uint8_t e_acute[] = {0xC3, 0xA9, 'x'};
  EXPECT_EQ(utf8_to_ucs2(out, e_acute, 3), 2);
  EXPECT_EQ(str(out), u"\u00E9x");
  const std::uint8_t lone[] = {0x80, 0x41};
  EXPECT_EQ(utf8_to_ucs2(out, lone, 2), 1) << "a lone 0x80 leads a two-byte sequence";
  // (0x80 & 0x1F) << 6 adds nothing and 0x41 & 0x3F leaves 1.
  EXPECT_EQ(out[0], 0x01);
  EXPECT_EQ(utf8_to_ucs2(out, lone, 1), 0) << "a sequence cut by the length is not read past it";
  EXPECT_EQ(out[0], 0);

  const std::uint8_t emoji[] = {0xF0, 0x9F, 0x98, 0x80, 0};
  const std::uint8_t* src = emoji;
  Ucs2Char* dst = out;
  // Four bytes make a code point above 0xFFFF, which becomes the single unit 0xFFFD. The end of
  // the source stops the loop long before 10 characters.
  EXPECT_EQ(utf8_decode_n(&src, emoji + 4, &dst, out + 8, 10), 0);
  EXPECT_EQ(out[0], 0xFFFD);
  EXPECT_EQ(out[1], 0);
  src = emoji;
  dst = out;
  EXPECT_EQ(utf8_decode_n(&src, emoji + 3, &dst, out + 8, 10), 255) << "cut sequence";
  EXPECT_EQ(out[0], 0);

  U text = u"a\u20AC";
  std::uint8_t bytes[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  const Ucs2Char* s = w(text);
  std::uint8_t* d = bytes;
  // Room for 'a' and two more bytes: the euro sign's three do not fit.
  EXPECT_EQ(ucs2_to_utf8(&s, w(text) + 2, &d, bytes + 3), 255);
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(s, w(text) + 1);

  const std::uint8_t mixed[] = {'a', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xC3, 0};
  // Four characters: the last 0xC3 has no second byte and counts as one, without a step over the
  // terminator.
  EXPECT_EQ(utf8_length(mixed), 4);
}

// Surrogate values are included: both directions treat them as ordinary 16-bit units of three
// bytes each.
TEST(Utf8, RoundTripEveryBmpCharacter) {
  std::vector<Ucs2Char> all;
  for (std::uint32_t c = 1; c <= 0xFFFF; ++c) all.push_back(static_cast<Ucs2Char>(c));
  // Three bytes is the most a 16-bit unit takes, and one more holds the terminator.
  std::vector<std::uint8_t> bytes(3 * all.size() + 1);
  const Ucs2Char* s = all.data();
  std::uint8_t* d = bytes.data();
  ASSERT_EQ(ucs2_to_utf8(&s, all.data() + all.size(), &d, bytes.data() + bytes.size()), 0);
  std::vector<Ucs2Char> back(all.size() + 1);
  const std::uint8_t* bs = bytes.data();
  Ucs2Char* bd = back.data();
  ASSERT_EQ(utf8_decode_n(&bs, d, &bd, back.data() + back.size(), 0xFFFF), 0);
  // Drops the slot that held the decoder's terminator; all has none.
  back.pop_back();
  EXPECT_EQ(back, all);
}

}  // namespace
