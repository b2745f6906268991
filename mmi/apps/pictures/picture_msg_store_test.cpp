// The picture-message store: the record layout, cutting, counting, hostile records, labels,
// the profiles' pictures, the factory pictures across a restart (against their PBM files), the
// SMS form (against python3-gammu's decoder) and the PC link's transfer records.
#include "mmi/apps/pictures/picture_msg_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "mmi/apps/messages/msg_test_package.h"
#include "mmi/apps/profiles/picture_store.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using msg_test::u16;
using pmm_test::Bytes;

// Pixels as a string of '0'/'1', rows top down (the oracles' form).
using Bits = std::string;

// Pixels are numbered straight through the rows with no padding at a row's end, top bit first. In
// an 18-wide picture the first pixel of row 1 is n = 18, bit 5 of byte 2. Pictures made here and
// pictures read back from the store can be compared this way.
Bits bits_of(const PictureMessageBitmap* b) {
  Bits out;
  for (int y = 0; y < b->height; ++y)
    for (int x = 0; x < b->width; ++x) {
      const std::size_t n = static_cast<std::size_t>(y) * b->width + x;
      out.push_back((b->pixels[n / 8] >> (7 - n % 8) & 1) != 0 ? '1' : '0');
    }
  return out;
}

// An independent reader of the plain PBM art (comments, whitespace-separated pixels).
Bits pbm_bits(const std::string& path, int* w, int* h) {
  std::ifstream f(path);
  std::string tok, all;
  std::string line;
  // The magic line is read apart, since the loop below drops only lines that begin with '#' and
  // would join "P1" to the size.
  std::getline(f, line);
  EXPECT_EQ(line, "P1") << path;
  while (std::getline(f, line))
    if (line.empty() || line[0] != '#') all += line + "\n";
  std::istringstream in(all);
  in >> *w >> *h;
  Bits out;
  // Extraction into a char skips whitespace, so "0 1 1" and "011" give the same three pixels.
  char c;
  while (in >> c) out.push_back(c);
  return out;
}

// python3-gammu's reading of an SMS form given as hex.
std::string oracle(const std::string& hex) {
  // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char path[] = "/tmp/picture_oracle_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  // ASSERT_GE cannot be used in a function that returns a value, so a failed open needs this
  // return to keep write() and close() off a bad descriptor.
  if (fd < 0) return "";
  EXPECT_EQ(write(fd, hex.data(), hex.size()), static_cast<ssize_t>(hex.size()));
  close(fd);
  // The decoder's error output joins its normal output, so the failing expectations that print
  // `out` also show why it failed.
  const std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_PICTURE_ORACLE + " < " + path + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while (pipe != nullptr && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (pipe != nullptr) {
    EXPECT_EQ(pclose(pipe), 0) << out;
  }
  // Removed only after pclose has waited for the command, which reads the file as its input.
  std::remove(path);
  return out;
}

// Fixture for the store's tests: records built by hand with make(), raw record bytes written with
// put_raw(), and strings in the store's own allocator. Hooks and the last-written index outlive a
// single test, so SetUp clears both, and TearDown drops the hooks again before the storage below
// goes down.
class Store : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() { msg_test::package_load(); }
  void SetUp() override {
    PmmFixture::SetUp();
    pictures_hooks_set({});
    picture_last_written_clear();
  }
  void TearDown() override {
    pictures_hooks_set({});
    PmmFixture::TearDown();
  }
  static Ucs2String ucs2(const std::u16string& s) {
    // One unit more than the text, two bytes each, for the closing zero. The block comes from
    // os_mem_alloc, so that picture_record_free can release it as part of a record.
    auto* out = static_cast<Ucs2String>(os_mem_alloc((s.size() + 1) * 2));
    for (std::size_t i = 0; i < s.size(); ++i) out[i] = s[i];
    out[s.size()] = 0;
    return out;
  }
  // A record with a sender of `digits` (type 129 unless given), a text and a w x h picture whose
  // pixel n is black when n % 3 == 0.
  static PictureMessageRecord* make(const std::string& digits, const std::u16string& text, std::uint8_t kind,
                                    int w = 72, int h = 28, std::uint8_t type = 129) {
    auto* r = static_cast<PictureMessageRecord*>(os_mem_alloc(sizeof(PictureMessageRecord)));
    // Parts that are not asked for stay null: empty digits leave no sender, empty text no text,
    // and w = 0 no picture.
    std::memset(r, 0, sizeof *r);
    if (!digits.empty()) {
      r->sender = static_cast<std::uint8_t*>(os_mem_alloc(12));
      // A count byte, a type byte and ten bytes of digits, enough for twenty. Bytes the digits do
      // not reach keep 0xFF, as the store gives them back.
      std::memset(r->sender, 0xFF, 12);
      r->sender[0] = static_cast<std::uint8_t>(digits.size());
      r->sender[1] = type;
      for (std::size_t i = 0; i < digits.size(); ++i) {
        std::uint8_t& b = r->sender[2 + i / 2];
        const std::uint8_t d = static_cast<std::uint8_t>(digits[i] - '0');
        // Two digits to a byte, the first in the low half. "12345" becomes 0x21 0x43 0xF5, where
        // the F is the filler left in the unused half.
        b = i % 2 == 0 ? static_cast<std::uint8_t>((b & 0xF0) | d) : static_cast<std::uint8_t>((b & 0x0F) | d << 4);
      }
    }
    if (!text.empty()) r->text = ucs2(text);
    r->text_origin = kind;
    if (w != 0) {
      r->picture = static_cast<PictureMessageBitmap*>(os_mem_alloc(sizeof(PictureMessageBitmap)));
      std::memset(r->picture, 0, sizeof *r->picture);
      r->picture->width = static_cast<std::uint16_t>(w);
      r->picture->height = static_cast<std::uint16_t>(h);
      r->picture->depth = 1;
      // Only the unpadded pixels, as a received picture holds them.
      const std::size_t n = (static_cast<std::size_t>(w) * h + 7) / 8;
      r->picture->pixels = static_cast<std::uint8_t*>(os_mem_alloc(n));
      std::memset(r->picture->pixels, 0, n);
      // The first byte gets pixels 0, 3 and 6, which is 0x80 | 0x10 | 0x02 = 0x92. The pattern has
      // no period of 8, so a shift by a bit or a row shows up in the comparison.
      for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; i += 3)
        r->picture->pixels[i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
    }
    return r;
  }
  void put_raw(std::uint8_t index, const Bytes& bytes) {
    // Goes straight to the record layer, past picture_write, so a test can store bytes that
    // picture_write would not lay out. The block is a fresh one from pmm_test::block.
    std::uint8_t ticket = 0;
    ASSERT_EQ(pmm_record_write(PICTURE_GROUP, index, pmm_test::block(bytes), static_cast<std::uint32_t>(bytes.size()),
                               &ticket),
              PMM_OK);
  }
};

// Checks the stored bytes first and the read-back second, so an error made alike in writing and
// reading still shows. The order is flags, digit count, number type, digits, text kind, text
// length, text, the four-byte picture header, then pixels.
TEST_F(Store, RecordLayoutAndRoundTrip) {
  struct Case {
    const char* name;
    std::string digits;
    std::u16string text;
    std::uint8_t kind;
    // Where the text begins: 7 fixed bytes and (digits + 1) / 2 digit bytes. Kind and length sit
    // just before it, at text_at - 3 and text_at - 2.
    std::size_t text_at;
    Bytes stored_text;
  };
  const std::vector<Case> cases = {
      // Five digits take three bytes: the text starts at 7 + 3.
      {"five digits, UCS-2", "12345", u"Hi\u20ac", PICTURE_TEXT_UCS2, 10, {'H', 0, 'i', 0, 0xAC, 0x20}},
      // 8-bit text is kept in code-page bytes (not GSM codes, where '@' would be 0).
      {"no sender, 8-bit", "", u"@$\u00e9", PICTURE_TEXT_8BIT, 7, {0x40, 0x24, 0xE9}},
      {"twenty digits", "12345678901234567890", u"x", PICTURE_TEXT_UCS2, 17, {'x', 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureMessageRecord* r = make(c.digits, c.text, c.kind);
    ASSERT_TRUE(picture_write(4, r, 0x18));
    // The raw record is looked at only after drain(), whereas picture_read is also used straight
    // after a write in these tests.
    drain();
    const Bytes rec = read(PICTURE_GROUP, 4);
    // The record has the same size for every case, however short its number and text are.
    ASSERT_EQ(rec.size(), PICTURE_RECORD_BYTES);
    EXPECT_EQ(load_le16(rec.data()), 0x18);
    EXPECT_EQ(rec[2], c.digits.size());
    // Holds for the case without a sender too: the type byte is 129 even where the digit count is
    // 0.
    EXPECT_EQ(rec[3], 129);
    EXPECT_EQ(rec[c.text_at - 3], c.kind);
    // The byte order differs within one record: the flags are little-endian, the text length is
    // big-endian.
    EXPECT_EQ(load_be16(rec.data() + c.text_at - 2), c.stored_text.size());
    EXPECT_EQ(Bytes(rec.begin() + c.text_at, rec.begin() + c.text_at + c.stored_text.size()), c.stored_text);
    // Nothing separates text and picture header. In the first case the text takes bytes 10 to 15
    // and the header follows at 16.
    const std::size_t header = c.text_at + c.stored_text.size();
    EXPECT_EQ(Bytes(rec.begin() + header, rec.begin() + header + 4), (Bytes{0, 72, 28, 1}));

    std::uint16_t flags = 0;
    PictureMessageRecord* back = picture_read(4, &flags);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(flags, 0x18);
    EXPECT_EQ(u16(back->text), c.text);
    EXPECT_EQ(back->text_origin, c.kind);
    ASSERT_NE(back->picture, nullptr);
    EXPECT_EQ(bits_of(back->picture), bits_of(r->picture));
    if (c.digits.empty()) {
      // A digit count of 0 comes back as no sender at all, not as an empty one, although a type
      // byte is stored.
      EXPECT_EQ(back->sender, nullptr);
    } else {
      ASSERT_NE(back->sender, nullptr);
      // Only the used digit bytes are in the record, so the reader has to fill the rest of the 12
      // with 0xFF again.
      EXPECT_EQ(Bytes(back->sender, back->sender + 12), Bytes(r->sender, r->sender + 12));
    }
    std::uint8_t written = 0;
    EXPECT_TRUE(picture_last_written(&written));
    EXPECT_EQ(written, 4);
    picture_record_free(&back);
    EXPECT_EQ(back, nullptr);
    // The test still owns what it gave to picture_write, which is why `r` could be compared above
    // and is freed here.
    picture_record_free(&r);
  }
}

// The text gives way and the picture stays whole. Without a sender the room is 400 - 11 - 252 =
// 137 bytes, and UCS-2 takes 136 of them, since a character needs two. Five digits use 3 bytes and
// leave 134. For 8-bit text it is 137 - 3 = 134, and with four digits 135 - 3 = 132.
TEST_F(Store, LongTextsAreCutToTheRoomTheRecordLeaves) {
  // 400 bytes less 11 fixed, the digits and 252 pixel bytes; an 8-bit text three bytes less.
  struct Case {
    std::string digits;
    std::uint8_t kind;
    std::size_t text_bytes;
  };
  // Too long for either kind: 400 bytes as UCS-2 and 200 bytes as 8-bit text, against at most 137
  // bytes of room.
  const std::u16string long_text(200, u'k');
  for (const Case& c : {Case{"", PICTURE_TEXT_UCS2, 136}, Case{"12345", PICTURE_TEXT_UCS2, 134},
                        Case{"", PICTURE_TEXT_8BIT, 134}, Case{"1234", PICTURE_TEXT_8BIT, 132}}) {
    SCOPED_TRACE(c.digits + " kind " + std::to_string(c.kind));
    PictureMessageRecord* r = make(c.digits, long_text, c.kind);
    ASSERT_TRUE(picture_write(0, r));
    drain();
    const Bytes rec = read(PICTURE_GROUP, 0);
    // An odd last digit takes a whole byte, so five digits need 3. The text length then stands at
    // 5 + d.
    const std::size_t d = (c.digits.size() + 1) / 2;
    EXPECT_EQ(load_be16(rec.data() + 5 + d), c.text_bytes);
    PictureMessageRecord* back = picture_read(0);
    ASSERT_NE(back, nullptr);
    // The length counts bytes, so 136 bytes of UCS-2 are 68 characters, while 134 bytes of 8-bit
    // text are 134.
    EXPECT_EQ(u16(back->text), long_text.substr(0, c.kind == PICTURE_TEXT_UCS2 ? c.text_bytes / 2 : c.text_bytes));
    ASSERT_NE(back->picture, nullptr);
    EXPECT_EQ(bits_of(back->picture), bits_of(r->picture));
    picture_record_free(&back);
    picture_record_free(&r);
  }
}

// The count is the length of the unbroken run from index 0. With 0, 1, 2, 3 and 5 stored it is 4,
// and once 3 is deleted it is 3, though 5 is still there.
TEST_F(Store, CountStopsAtTheFirstGapAndDeleteMakesOne) {
  PictureMessageRecord* r = make("", u"t", PICTURE_TEXT_UCS2);
  for (std::uint8_t i : {0, 1, 2, 3, 5}) ASSERT_TRUE(picture_write(i, r));
  EXPECT_EQ(picture_count(), 4);
  ASSERT_TRUE(picture_delete(3));
  drain();
  // Deleting overwrites the record with zeros at full size. The record stays in its group, and the
  // reader takes the zeros as an empty place.
  EXPECT_EQ(read(PICTURE_GROUP, 3), Bytes(PICTURE_RECORD_BYTES, 0));
  EXPECT_EQ(picture_read(3), nullptr);
  EXPECT_EQ(picture_count(), 3);
  // The message pictures end at 13 and the profiles' pictures begin at 20. Indexes between them
  // are refused for writing and deleting, and read as nothing.
  EXPECT_FALSE(picture_write(14, r));
  EXPECT_FALSE(picture_delete(14));
  EXPECT_EQ(picture_read(17), nullptr);
  picture_record_free(&r);
}

TEST_F(Store, BrokenStoredRecordsReadAsTextOnlyOrNothing) {
  // {flags, count 0, 129, kind, text length, text "ab", header, pixels}, then a change.
  auto base = [] {
    // Zeros give the digit count at b[2] and the white pixels from b[13] on. The whole record
    // needs 13 + 252 = 265 of its bytes.
    Bytes b(PICTURE_RECORD_BYTES, 0);
    store_le16(b.data(), 30);
    b[3] = 129;
    b[4] = PICTURE_TEXT_8BIT;
    store_be16(b.data() + 5, 2);
    b[7] = 'a';
    b[8] = 'b';
    b[9] = 0;
    b[10] = 72;
    b[11] = 28;
    b[12] = 1;
    return b;
  };
  struct Case {
    const char* name;
    void (*change)(Bytes&);
    bool text, picture;
  };
  // With no text the picture header moves up from 9 to 7, which is why that case rewrites bytes 7
  // to 10. A 255 x 255 picture would need 8129 pixel bytes, far more than the record has, and 100
  // bytes are fewer than the 265 needed. A bad picture costs only the picture, but a bad count,
  // kind or text length leaves no way to find what follows, so nothing is read.
  const std::vector<Case> cases = {
      {"whole", [](Bytes&) {}, true, true},
      {"depth 2", [](Bytes& b) { b[12] = 2; }, true, false},
      {"depth 2 without text", [](Bytes& b) { store_be16(b.data() + 5, 0); b[7] = 0; b[8] = 72; b[9] = 28; b[10] = 2; }, false, false},
      {"info field 1", [](Bytes& b) { b[9] = 1; }, true, false},
      {"width 0", [](Bytes& b) { b[10] = 0; }, true, false},
      {"pixels beyond the record", [](Bytes& b) { b[10] = 255; b[11] = 255; }, true, false},
      {"short record", [](Bytes& b) { b.resize(100); }, true, false},
      {"text beyond the record", [](Bytes& b) { store_be16(b.data() + 5, 0xFFFF); }, false, false},
      {"digit count 255", [](Bytes& b) { b[2] = 255; }, false, false},
      {"text kind 7", [](Bytes& b) { b[4] = 7; }, false, false},
      {"a record longer than 400 bytes", [](Bytes& b) { b.resize(2000, 0xAA); }, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = base();
    c.change(b);
    // Each case overwrites the same index, so a result can only come from the record just stored.
    put_raw(6, b);
    PictureMessageRecord* r = picture_read(6);
    // A record with neither text nor picture left is reported as null, not as an empty record, so
    // there is nothing to free.
    if (!c.text && !c.picture) {
      EXPECT_EQ(r, nullptr);
      continue;
    }
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(u16(r->text), c.text ? u"ab" : u"");
    EXPECT_EQ(r->picture != nullptr, c.picture);
    picture_record_free(&r);
  }
}

// For indexes 0 to 7 the first of these that exists is used: the phonebook name, the number, the
// text, the place's own name. Templates and saved pictures go by their place alone, even when the
// record has a sender and a text.
TEST_F(Store, LabelsBySenderNameNumberTextOrIndex) {
  // The hook gets the number as plain digits and answers with an allocated name, or null for a
  // number it does not know.
  pictures_hooks_set({[](const char* number) -> Ucs2Char* {
    return std::string(number) == "5550100" ? ucs2(u"Anna") : nullptr;
  }});
  struct Case {
    const char* name;
    std::string digits;
    std::u16string text;
    std::uint8_t index;
    bool record;
    std::u16string label;
  };
  // Place names count from 1 within their range: index 2 is "Picture 3", 8 is "Template 1", 13 is
  // "Template 6" and 25 is "Saved picture 6". Indexes outside the three ranges get the general
  // name.
  const std::vector<Case> cases = {
      {"phonebook name", "5550100", u"hello", 0, true, u"Anna"},
      {"number", "5550199", u"hello", 7, true, u"5550199"},
      {"text cut to 21", "", u"abcdefghijklmnopqrstuvwxyz", 1, true, u"abcdefghijklmnopqrstu"},
      {"no sender, no text", "", u"", 2, true, u"Picture 3"},
      {"no record", "", u"", 5, false, u"Picture 6"},
      {"template ignores the sender", "5550100", u"hi", 8, true, u"Template 1"},
      {"last template", "", u"", 13, false, u"Template 6"},
      {"profile picture", "", u"", 25, false, u"Saved picture 6"},
      {"beyond the store", "", u"", 26, false, u"*Picture*"},
      {"unused index", "", u"", 15, false, u"*Picture*"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null record is a valid argument: the label then comes from the index alone.
    PictureMessageRecord* r = c.record ? make(c.digits, c.text, PICTURE_TEXT_UCS2) : nullptr;
    Ucs2String label = picture_label(r, c.index);
    EXPECT_EQ(u16(label), c.label);
    // The label is a fresh string that the caller must free.
    os_mem_free(label);
    picture_record_free(&r);
  }
}

TEST_F(Store, DisplayTextJoinsTextAndSenderLine) {
  struct Case {
    std::u16string text, sender, shown;
  };
  // A newline joins the two parts only if both are there, and the form feed that closes the sender
  // line is left out of the result.
  for (const Case& c : {Case{u"Hi", u"From:\n123\f", u"Hi\nFrom:\n123"}, Case{u"", u"From: 1\f", u"From: 1"},
                        Case{u"Hi", u"", u"Hi"}}) {
    PictureMessageRecord* r = make("", c.text, PICTURE_TEXT_UCS2);
    const std::u16string sender = c.sender;
    std::vector<Ucs2Char> s(sender.begin(), sender.end());
    s.push_back(0);
    Ucs2String shown = picture_display_text(r, s.data());
    EXPECT_EQ(u16(shown), c.shown);
    // Releases the record and the joined text together and clears the caller's pointers; null
    // stands for a part that the caller does not have.
    picture_view_free(&r, &shown, nullptr);
    EXPECT_EQ(shown, nullptr);
  }
}

TEST_F(Store, ProfilePicturesAreIndexesTwentyToTwentyFive) {
  PictureMessageRecord* r = make("", u"", PICTURE_TEXT_UCS2, 18, 14);
  ASSERT_TRUE(picture_write(22, r));
  drain();
  // Index 22 is record 22 - 20 = 2 of the user picture group. Such a record gives back only a
  // picture, without sender or text.
  EXPECT_FALSE(read(PICTURE_STORE_GROUP_USER, 2).empty());
  PictureMessageRecord* back = picture_read(22);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->sender, nullptr);
  EXPECT_EQ(back->text, nullptr);
  ASSERT_NE(back->picture, nullptr);
  EXPECT_EQ(back->picture->width, 18);
  EXPECT_EQ(bits_of(back->picture), bits_of(r->picture));
  EXPECT_EQ(picture_read(23), nullptr);

  // An 18 x 14 picture in the group of 131: padded rows in the record, the same pixels back.
  ASSERT_TRUE(picture_write(9, r));
  PictureMessageRecord* small = picture_read(9);
  ASSERT_NE(small, nullptr);
  ASSERT_NE(small->picture, nullptr);
  // 18 pixels pad to 3 bytes a row, 42 bytes in all, while the unpadded form packs the 252 pixels
  // into 32. Were the padding left in on reading, row 1 would start at bit 24 instead of 18 and
  // this comparison would fail.
  EXPECT_EQ(bits_of(small->picture), bits_of(r->picture));
  picture_record_free(&small);
  picture_record_free(&back);
  picture_record_free(&r);
}

// Records are put in all three groups first, so the checks after the restore cannot pass on
// storage that was empty from the start.
TEST_F(Store, FactoryPicturesComeFromTheirArtAndSurviveARestart) {
  std::uint8_t ticket = 0;
  ASSERT_EQ(pmm_record_write(PICTURE_STORE_GROUP_USER, 1, pmm_test::block(Bytes(50, 1)), 50, &ticket), PMM_OK);
  ASSERT_EQ(pmm_record_write(PICTURE_STORE_GROUP_SAVER, 0, pmm_test::block(Bytes(50, 1)), 50, &ticket), PMM_OK);
  PictureMessageRecord* r = make("123", u"mine", PICTURE_TEXT_UCS2);
  ASSERT_TRUE(picture_write(3, r));
  picture_record_free(&r);

  ASSERT_TRUE(pictures_factory_restore());
  restart();
  // The restore empties the user and saver groups; only the message pictures get factory contents.
  EXPECT_TRUE(group_contents(PICTURE_STORE_GROUP_USER).empty());
  EXPECT_TRUE(group_contents(PICTURE_STORE_GROUP_SAVER).empty());
  // As the count stops at the first gap, this value means that every place is filled, also place
  // 3, which held the user's own picture.
  EXPECT_EQ(picture_count(), PICTURE_STORE_COUNT);
  for (std::uint8_t i = 0; i < PICTURE_STORE_COUNT; ++i) {
    SCOPED_TRACE(int(i));
    char name[16];
    std::snprintf(name, sizeof name, "/%04d.pbm", PICTURE_FACTORY_IMAGE + i);
    int w = 0, h = 0;
    const Bits art = pbm_bits(std::string(Z7K4_IMAGE_DIR) + name, &w, &h);
    ASSERT_EQ(w, 72);
    ASSERT_EQ(h, 28);
    // Without a black pixel in the art, a picture that was read back blank would pass the
    // comparison below.
    EXPECT_NE(art.find('1'), std::string::npos);
    std::uint16_t flags = 0;
    PictureMessageRecord* f = picture_read(i, &flags);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(flags, 30);
    EXPECT_EQ(f->sender, nullptr);
    EXPECT_EQ(f->text, nullptr);
    ASSERT_NE(f->picture, nullptr);
    EXPECT_EQ(bits_of(f->picture), art);
    picture_record_free(&f);
  }
}

// The SMS form, read back by gammu.
TEST_F(Store, SmsFormDecodesInGammuToTheSamePictureAndText) {
  // '@' tells the alphabets apart: it is 0x40 in the code page and 0 in the GSM alphabet.
  PictureMessageRecord* r = make("", u"Hi @ home", PICTURE_TEXT_8BIT);
  std::uint8_t* sms = nullptr;
  // The encoder allocates the buffer and returns its length. The test frees it after each call.
  const std::size_t n = picture_sms_encode(r, &sms);
  ASSERT_GT(n, 0u);
  // Text item {0, 9 big-endian, code-page bytes}, then the picture item of 256 bytes.
  EXPECT_EQ(Bytes(sms, sms + 4), (Bytes{'0', 0, 0, 9}));
  // The version, a text item of 3 + 9 bytes and a picture item of 3 + 4 + 252: 272 bytes in all.
  EXPECT_EQ(n, 1 + 3 + 9 + 3 + 4 + 252u);
  std::string hex;
  char two[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(two, sizeof two, "%02x", sms[i]);
    hex += two;
  }
  os_mem_free(sms);
  const std::string out = oracle(hex);
  // These are the code-page bytes of "Hi @ home", with the '@' as the 40 in the middle.
  EXPECT_NE(out.find("TEXT 4869204020686f6d65\n"), std::string::npos) << out;
  EXPECT_NE(out.find("PBM 72 28 " + bits_of(r->picture)), std::string::npos) << out;

  // Without text only the picture item; without either nothing but the version.
  os_mem_free(r->text);
  // Cleared by hand, as os_mem_free leaves the pointer as it was: the encoder would read freed
  // text and picture_record_free would free it twice.
  r->text = nullptr;
  EXPECT_EQ(picture_sms_encode(r, &sms), 1 + 3 + 4 + 252u);
  EXPECT_EQ(sms[1], 2);
  os_mem_free(sms);
  picture_record_free(&r);
}

// Collects the records that the reply hook receives. The hook is a lambda without captures, so it
// needs a place of static lifetime, and this one keeps its contents between tests unless cleared.
std::vector<PicturePcRecord*>& pc_answers() {
  static std::vector<PicturePcRecord*> a;
  return a;
}

// The picture has no block of its own: it points into the text's block, so freeing the text frees
// both.
void free_pc(PicturePcRecord* p) {
  os_mem_free(p->text);
  os_mem_free(p);
}

TEST_F(Store, PcTransferRecordsBothWays) {
  PicturesHooks hooks;
  hooks.pc_reply = [](PicturePcRecord* p) { pc_answers().push_back(p); };
  pictures_hooks_set(hooks);
  pc_answers().clear();
  PictureMessageRecord* r = make("12345", u"Hey", PICTURE_TEXT_UCS2);
  ASSERT_TRUE(picture_write(2, r, 0x1E));

  // A refused index sends no answer, so the two answers counted below belong to indexes 2 and 7.
  EXPECT_FALSE(picture_pc_send(15));
  ASSERT_TRUE(picture_pc_send(2));
  ASSERT_TRUE(picture_pc_send(7));  // empty
  ASSERT_EQ(pc_answers().size(), 2u);
  PicturePcRecord* full = pc_answers()[0];
  EXPECT_EQ(full->text_kind, 1);
  EXPECT_EQ(Bytes(full->sender, full->sender + 13),
            (Bytes{5, 129, 0x21, 0x43, 0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Counted in bytes: three UCS-2 characters are 6. The picture follows directly at text + 6, and
  // its 256 bytes are the 4-byte header and 252 bytes of pixels.
  EXPECT_EQ(full->text_length, 6);
  EXPECT_EQ(Bytes(full->text, full->text + 6), (Bytes{'H', 0, 'e', 0, 'y', 0}));
  EXPECT_EQ(full->picture_length, 256);
  EXPECT_EQ(full->picture, full->text + 6);
  EXPECT_EQ(Bytes(full->picture, full->picture + 4), (Bytes{0, 72, 28, 1}));
  EXPECT_EQ(full->flags, 0x1E);
  PicturePcRecord* empty = pc_answers()[1];
  EXPECT_EQ(empty->sender[0], 0);
  EXPECT_EQ(empty->sender[1], 0);
  EXPECT_EQ(empty->text_length, 0);
  // An empty place is still answered, with the four header bytes and no pixels, no sender and
  // flags 0.
  EXPECT_EQ(empty->picture_length, 4);
  EXPECT_EQ(empty->flags, 0);
  free_pc(empty);

  // What was sent, stored back at 11, reads as the same message.
  ASSERT_TRUE(picture_pc_store(11, full, 6 + 256));
  // Index 11 had nothing before, so whatever is read here came through the transfer record. `full`
  // is not used or freed by the test after the call.
  PictureMessageRecord* back = picture_read(11);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(u16(back->text), u"Hey");
  EXPECT_EQ(Bytes(back->sender, back->sender + 12), Bytes(r->sender, r->sender + 12));
  EXPECT_EQ(bits_of(back->picture), bits_of(r->picture));
  picture_record_free(&back);
  picture_record_free(&r);
}

TEST_F(Store, HostilePcRecordsAreRefusedAndWriteNothing) {
  // A block of 6 text bytes and a 72 x 28 picture, then one field changed.
  struct Case {
    const char* name;
    std::uint8_t index;
    void (*change)(PicturePcRecord&);
    std::size_t block;
  };
  // The valid block is 6 + 4 + 252 = 262 bytes. A picture length of 300 makes 306, more than the
  // block, and one of 100 leaves 96 bytes for 252 bytes of pixels. A picture at text + 100 does
  // not follow the 6 text bytes.
  const std::vector<Case> cases = {
      {"index 14", 14, [](PicturePcRecord&) {}, 262},
      {"picture length 3", 0, [](PicturePcRecord& p) { p.picture_length = 3; }, 262},
      {"lengths beyond the block", 0, [](PicturePcRecord& p) { p.picture_length = 300; }, 262},
      {"block shorter than its lengths", 0, [](PicturePcRecord&) {}, 200},
      {"picture pointer outside", 0, [](PicturePcRecord& p) { p.picture = p.text + 100; }, 262},
      {"text too long for the room", 0, [](PicturePcRecord& p) {
         p.text_length = 200;
         // The picture moves along with the longer text, and 200 + 256 fits the 456-byte block
         // exactly. The lengths agree with each other, and only the record's room of 136 text
         // bytes is exceeded.
         p.picture = p.text + 200;
         p.picture[1] = 72;
         p.picture[2] = 28;
         p.picture[3] = 1;
       }, 456},
      {"depth 2", 0, [](PicturePcRecord& p) { p.picture[3] = 2; }, 262},
      {"too few pixels for the size", 0, [](PicturePcRecord& p) { p.picture_length = 100; }, 262},
      {"digit count 21", 0, [](PicturePcRecord& p) { p.sender[0] = 21; }, 262},
      {"odd text length", 0, [](PicturePcRecord& p) { p.text_length = 5; }, 262},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* p = static_cast<PicturePcRecord*>(os_mem_alloc(sizeof(PicturePcRecord)));
    std::memset(p, 0, sizeof *p);
    std::memset(p->sender, 0xFF, sizeof p->sender);
    // Count and type 0 are how a record without a sender is sent, so the unchanged record has no
    // fault in its sender.
    p->sender[0] = 0;
    p->sender[1] = 0;
    p->text = static_cast<std::uint8_t*>(os_mem_alloc(c.block));
    std::memset(p->text, 0, c.block);
    p->text_length = 6;
    p->picture = p->text + 6;
    p->picture[1] = 72;
    p->picture[2] = 28;
    p->picture[3] = 1;
    p->picture_length = 256;
    c.change(*p);
    EXPECT_FALSE(picture_pc_store(c.index, p, c.block));
    drain();
    // No case may leave a record behind, not even a partly written one, and the group has to stay
    // empty over all cases.
    EXPECT_TRUE(group_contents(PICTURE_GROUP).empty());
  }
}

}  // namespace

namespace {

std::u16string item_text(std::uint8_t list, std::uint8_t n) {
  const DynMenuItem* item = menu_dyn_item_get(list, n);
  // A missing item becomes a text that matches no label, so a comparison fails with a message
  // instead of reading through null.
  if (item == nullptr || item->data == nullptr) return u"(none)";
  // The label starts two bytes into the item's data.
  return u16(reinterpret_cast<const Ucs2Char*>(item->data + 2));
}

TEST_F(Store, PictureListsByApplicationWithLabelsAndRefresh) {
  constexpr std::uint8_t kList = 33;
  menu_dyn_reset();
  PictureMessageRecord* r = make("5550199", u"", PICTURE_TEXT_UCS2);
  for (std::uint8_t i : {1, 4, 9}) ASSERT_TRUE(picture_write(i, r));
  ASSERT_TRUE(picture_write(21, r));
  picture_record_free(&r);

  struct Case {
    std::uint16_t application;
    std::vector<std::uint8_t> indexes;
    std::uint16_t event;
  };
  // The running application decides what is listed: 200 takes indexes 0 to 7, 201 the templates,
  // 222 and 199 these and the profiles' pictures as well. Each item also carries the event that
  // the application expects when it is chosen.
  for (const Case& c : {Case{200, {1, 4}, 6538}, Case{201, {9}, 6538}, Case{222, {1, 4, 9, 21}, 6555},
                        Case{199, {1, 4, 9, 21}, 6530}}) {
    SCOPED_TRACE(c.application);
    ui_word(UI_WORD_APPLICATION) = c.application;
    ASSERT_TRUE(picture_list_build(kList, 4));
    const DynMenuHeader* h = menu_dyn_header(kList);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(h->count, c.indexes.size());
    // Items are numbered from 1, the expected indexes from 0.
    for (std::uint8_t n = 1; n <= h->count; ++n) {
      const DynMenuItem* item = menu_dyn_item_get(kList, n);
      EXPECT_EQ(item->value, c.indexes[n - 1]);
      EXPECT_EQ(item->event, c.event);
    }
    menu_dyn_delete_free(kList, 1);
  }
  ui_word(UI_WORD_APPLICATION) = 199;
  ASSERT_TRUE(picture_list_build(kList, 4));
  EXPECT_EQ(item_text(kList, 1), u"5550199");
  // Item 3 is index 9, the second template, and item 4 is index 21, the second saved picture. The
  // sender's number labels only the message picture.
  EXPECT_EQ(item_text(kList, 3), u"Template 2");
  EXPECT_EQ(item_text(kList, 4), u"Saved picture 2");
  // Picture 4 deleted and picture 1 renamed by its text: the list follows.
  ASSERT_TRUE(picture_delete(4));
  r = make("", u"Renamed", PICTURE_TEXT_UCS2);
  ASSERT_TRUE(picture_write(1, r));
  picture_record_free(&r);
  // The application word is still 199, so the refreshed list covers the same ranges as the one
  // built above.
  ASSERT_TRUE(picture_list_refresh(kList));
  ASSERT_EQ(menu_dyn_header(kList)->count, 3);
  EXPECT_EQ(item_text(kList, 1), u"Renamed");
  EXPECT_EQ(menu_dyn_item_get(kList, 2)->value, 9u);
  menu_dyn_delete_free(kList, 1);

  // Nothing stored for the application: no list.
  for (std::uint8_t i : {1, 9}) ASSERT_TRUE(picture_delete(i));
  // Only the profile picture 21 is left, and application 200 does not list that range.
  ui_word(UI_WORD_APPLICATION) = 200;
  EXPECT_FALSE(picture_list_build(kList, 0));
  EXPECT_EQ(menu_dyn_header(kList), nullptr);
  menu_dyn_reset();
  win_reset();
}

}  // namespace
