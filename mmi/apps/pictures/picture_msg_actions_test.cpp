// Saving and sending picture messages, on the real messages sender, SMS server and SIM
// simulation: the store's first free slot, the slot chooser when all fourteen are used, the
// template chooser for clip art, the busy note, and the parts sent to port 5514 read back by
// python3-gammu's decoder.
#include "mmi/apps/pictures/picture_msg_actions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "mmi/apps/messages/msg_app_fixture.h"
#include "mmi/apps/messages/msg_sender.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using msg_test::submitted;
using msg_test::u16;

// Runs the external decoder over the hex text and returns what it printed, with stderr merged in
// so that a failing script explains itself in the assertion output. The hex goes through a
// temporary file because popen with "r" gives only the reading end of the process. The path must
// be a writable array, as mkstemp replaces the X characters in place.
std::string oracle(const std::string& hex) {
  char path[] = "/tmp/picture_oracle_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (fd < 0) return "";
  EXPECT_EQ(write(fd, hex.data(), hex.size()), static_cast<ssize_t>(hex.size()));
  close(fd);
  const std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_PICTURE_ORACLE + " < " + path + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while (pipe != nullptr && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (pipe != nullptr) {
    EXPECT_EQ(pclose(pipe), 0) << out;
  }
  std::remove(path);
  return out;
}

class Actions : public msg_test::MsgApp {
 protected:
  // Builds the storage from the bottom up: blank flash first, then the layers that read it. The
  // test link is set before pmm_init, so messages the store posts land in the fixture's queues.
  void SetUp() override {
    MsgApp::SetUp();
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    pmm_task_link_set(&pmm_test::kTestLink);
    pmm_init();
    pmm_compact_startup();
    pictures_hooks_set({});
  }
  // Messages still in the two queues are heap blocks carried as integers. They have to be freed
  // before the queues are reset, since the reset drops the last pointers to them.
  void TearDown() override {
    MsgApp::TearDown();
    for (OsMessage m : pmm_test::queues().writer) os_mem_free(reinterpret_cast<void*>(m));
    for (OsMessage m : pmm_test::queues().compactor) os_mem_free(reinterpret_cast<void*>(m));
    pmm_test::queues() = pmm_test::Queues{};
    pmm_task_link_set(nullptr);
  }
  // Builds a heap record that the test releases with picture_record_free. The bitmap is 72 x 28 at
  // one bit per pixel, 9 bytes a row, so 9 * 28 = 252 bytes.
  static PictureMessageRecord* make(const std::u16string& text, std::uint8_t kind) {
    auto* r = static_cast<PictureMessageRecord*>(os_mem_alloc(sizeof(PictureMessageRecord)));
    std::memset(r, 0, sizeof *r);
    r->text = static_cast<Ucs2String>(os_mem_alloc((text.size() + 1) * 2));
    for (std::size_t i = 0; i < text.size(); ++i) r->text[i] = text[i];
    r->text[text.size()] = 0;
    r->text_origin = kind;
    r->picture = static_cast<PictureMessageBitmap*>(os_mem_alloc(sizeof(PictureMessageBitmap)));
    std::memset(r->picture, 0, sizeof *r->picture);
    r->picture->width = 72;
    r->picture->height = 28;
    r->picture->depth = 1;
    r->picture->pixels = static_cast<std::uint8_t*>(os_mem_alloc(252));
    // Since 37 is odd, no two of the 252 bytes are equal (11, 48, 85 and so on), so a shifted or
    // swapped byte shows up in the comparison.
    for (int i = 0; i < 252; ++i) r->picture->pixels[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return r;
  }
  // Drains the event ring, so each call returns just what was raised since the previous one. An
  // entry holds the code followed by its three arguments.
  static std::vector<std::array<std::uintptr_t, 4>> ring() {
    std::vector<std::array<std::uintptr_t, 4>> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]});
    return out;
  }
  // Reads the text number back from a reference: the first byte is skipped and the next two are
  // taken high byte first.
  static std::uint16_t text_of(std::uintptr_t ref) { return load_be16(reinterpret_cast<const std::uint8_t*>(ref) + 1); }
  // Lists the pixels row by row as '0' and '1', the highest bit of a byte first: pixel 10 is bit 5
  // of byte 1. Counting straight through works because a 72-pixel row fills whole bytes.
  static std::string bits(const PictureMessageBitmap* b) {
    std::string s;
    for (int n = 0; n < b->width * b->height; ++n) s.push_back((b->pixels[n / 8] >> (7 - n % 8) & 1) ? '1' : '0');
    return s;
  }
};

TEST_F(Actions, SavingTakesTheFirstFreeSlotThenTheChoosers) {
  PictureMessageRecord* r = make(u"Hello", PICTURE_TEXT_UCS2);
  for (std::uint8_t expected = 0; expected < PICTURE_STORE_COUNT; ++expected) {
    // Starts at a value no slot has, so a save that failed to write the index would be caught.
    std::uint8_t index = 99;
    ASSERT_EQ(picture_message_save(r, &index), PictureSave::SAVED);
    EXPECT_EQ(index, expected);
    const auto ev = ring();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0][0], 550u);
    EXPECT_EQ(ev[0][1], PICTURE_NOTE_DONE);
  }
  // All fourteen used: the error note and the chooser of slots 0-7, handed the record.
  EXPECT_EQ(picture_message_save(r, nullptr), PictureSave::SLOT_CHOOSER);
  // The order matters here: the note is raised first, then the chooser is started.
  auto ev = ring();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0][1], PICTURE_NOTE_ERROR);
  EXPECT_EQ(text_of(ev[0][2]), TEXT_PICTURE_STORE_FULL);
  EXPECT_EQ(ev[1][0], 1504u);
  EXPECT_EQ(ev[1][1], APPL_PICTURE_SLOT_CHOOSER);
  EXPECT_EQ(ev[1][3], reinterpret_cast<std::uintptr_t>(r));
  // The chooser got only the pointer, so the test still owns the record and frees it.
  picture_record_free(&r);

  // A template sent from another handset goes to the template chooser, its marker stripped
  // when shown.
  PictureMessageRecord* clip = make(u"//clip art gallery Stars", PICTURE_TEXT_8BIT);
  EXPECT_EQ(picture_message_save(clip, nullptr), PictureSave::TEMPLATE_CHOOSER);
  ev = ring();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0][1], APPL_PICTURE_TEMPLATE_CHOOSER);
  EXPECT_EQ(ev[0][3], reinterpret_cast<std::uintptr_t>(clip));
  picture_clip_art_strip(clip);
  EXPECT_EQ(u16(clip->text), u"Stars");
  EXPECT_FALSE(picture_is_clip_art(clip));
  picture_record_free(&clip);
}

TEST_F(Actions, ASentPictureMessageDecodesInGammuToTheSameTextAndPicture) {
  struct Case {
    std::uint8_t index;
    std::u16string text;
    std::string text_hex;  // what gammu reads, UTF-8
  };
  // One index on each side of the template boundary at 8: slot 3 goes out with its text as it is,
  // slot 9 gains the marker.
  for (const Case& c : {Case{3, u"See you @ 5", "53656520796f75204020 35"}, Case{9, u"Sun", ""}}) {
    SCOPED_TRACE(int(c.index));
    submitted.clear();
    PictureMessageRecord* r = make(c.text, PICTURE_TEXT_8BIT);
    ASSERT_TRUE(picture_write(c.index, r));
    // Sends the copy read back from the store, while the picture is later compared with the
    // original r, so the store's round trip is covered as well.
    PictureMessageRecord* stored = picture_read(c.index);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(picture_message_send(stored, c.index));
    pump();
    ASSERT_EQ(msg_sender_state(), 5) << "the number is asked";
    type("5550123");
    if (msg_sender_state() == 6) type("+7090512");
    // Parts to port 5514 with a concatenation header; their payloads joined.
    ASSERT_GE(submitted.size(), 2u);
    std::string hex;
    for (std::size_t p = 0; p < submitted.size(); ++p) {
      const auto& s = submitted[p];
      ASSERT_EQ(s[SUBMIT_FO] & SMS_TP_UDHI, SMS_TP_UDHI);
      const std::uint8_t* ud = s.data() + SUBMIT_UD;
      const std::size_t udhl = ud[0];
      bool port = false, concat = false;
      // Walks the header's elements, each an identifier, a length and that many bytes, hence the
      // step of 2 plus the length.
      for (std::size_t k = 1; k + 1 < 1 + udhl; k += 2 + ud[k + 1]) {
        // Element 5 holds the destination port first, high byte leading: 0x15, 0x8A is 21 * 256 +
        // 138 = 5514.
        if (ud[k] == 5 && ud[k + 1] == 4) port = (ud[k + 2] << 8 | ud[k + 3]) == PICTURE_PORT;
        // Element 0 holds a reference, the total and a part number from 1. As the total is
        // compared with submitted.size(), all parts must have been submitted before the first is
        // accepted.
        if (ud[k] == 0 && ud[k + 1] == 3) concat = ud[k + 3] == submitted.size() && ud[k + 4] == p + 1;
      }
      EXPECT_TRUE(port && concat) << "part " << p;
      char two[3];
      // With 8-bit coding the length field counts bytes, header included, so it serves directly as
      // the end index.
      for (std::size_t k = 1 + udhl; k < s[SUBMIT_UDL]; ++k) {
        std::snprintf(two, sizeof two, "%02x", ud[k]);
        hex += two;
      }
      network_accepts();
    }
    const std::string out = oracle(hex);
    std::string expected_text = c.text_hex;
    // Spaces in the expected hex are only for reading and are dropped before the comparison.
    expected_text.erase(std::remove(expected_text.begin(), expected_text.end(), ' '), expected_text.end());
    if (c.index >= 8) {
      // A template travels with the clip-art marker in front.
      expected_text = "2f2f636c6970206172742067616c6c65727920" "53756e";
    }
    EXPECT_NE(out.find("TEXT " + expected_text + "\n"), std::string::npos) << out;
    EXPECT_NE(out.find("PBM 72 28 " + bits(r->picture) + "\n"), std::string::npos) << out;
    picture_record_free(&stored);
    picture_record_free(&r);
  }
}

// The first send is left unacknowledged to keep the client busy. The second must then fail with a
// single note and submit nothing.
TEST_F(Actions, SendingWhileTheClientIsBusyShowsTheBusyNote) {
  PictureMessageRecord* r = make(u"a", PICTURE_TEXT_8BIT);
  ASSERT_TRUE(picture_message_send(r, 0));
  pump();
  ASSERT_EQ(msg_sender_state(), 5);
  type("5550123");
  if (msg_sender_state() == 6) type("+7090512");
  ASSERT_TRUE(sms_busy());
  const std::size_t sent = submitted.size();
  // Discards the events of the first send, so that the ring read below holds only those of the
  // refused one.
  ring();
  EXPECT_FALSE(picture_message_send(r, 0));
  const auto ev = ring();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0][1], PICTURE_NOTE_INFO);
  EXPECT_EQ(text_of(ev[0][2]), TEXT_MESSAGES_BUSY);
  EXPECT_EQ(submitted.size(), sent);
  // Accepts each outstanding part, so the first message is not left waiting when the test ends.
  for (std::size_t p = 0; p < sent; ++p) network_accepts();
  picture_record_free(&r);
}

}  // namespace
