// The tone and picture download views: a tone shown at once plays and stops on the tune's end
// marker, an over-long one is refused; a picture larger than the screen asks to be cut, a
// screen saver of 4096 bytes goes to the chosen slot of group 128 and one of 4097 is refused.
#include "mmi/apps/download/download_views.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/tones/ringtone_notes.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"

namespace {

using pmm_test::Bytes;

struct Raised {
  std::uint16_t code;
  std::uint8_t count;
  std::array<std::uintptr_t, 3> arg;
};

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
Bytes picture(std::uint32_t w, std::uint32_t h, std::uint32_t frames) {
  const std::uint32_t frame = w * ((h + 7) / 8) + 4;
  Bytes b(32 + frame * frames, 0x5A);
  std::fill(b.begin(), b.begin() + 32, 0);
  put32(b, 0, 8);
  put32(b, 12, w);
  put32(b, 16, h);
  put32(b, 24, frames);
  put32(b, 28, frame * frames);
  return b;
}

class Views : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiEventRing = {};
    download_views_reset();
  }
  void TearDown() override {
    download_views_reset();
    for (const Raised& r : events()) free_of(r);
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  // What the raised events hand over (the tune and its notes, a record back to the session).
  static void free_of(const Raised& r) {
    if (r.code == 412) {
      auto* t = reinterpret_cast<ToneRecord*>(r.arg[0]);
      os_mem_free(const_cast<std::uint8_t*>(t->sequence));
      os_mem_free(t);
    }
    if (r.code == 6100 && r.arg[0]) {
      auto* d = reinterpret_cast<DownloadRecord*>(r.arg[0]);
      download_record_free(&d);
    }
  }
  static std::vector<Raised> events() {
    std::vector<Raised> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.count, UiEventArgs.arg});
    return out;
  }
  static std::uint16_t run(std::uint16_t (*view)(std::uint16_t), std::uint16_t code,
                           std::vector<std::uintptr_t> args = {}) {
    UiEventArgs.count = static_cast<std::uint8_t>(args.size());
    UiEventArgs.arg = {};
    for (std::size_t i = 0; i < args.size(); ++i) UiEventArgs.arg[i] = args[i];
    return view(code);
  }
  static DownloadRecord* record(std::uint16_t flags, const Bytes& data) {
    DownloadRecord* d = download_record_new();
    d->store_kind = flags;
    d->data = static_cast<std::uint8_t*>(pmm_test::block(data));
    d->length = static_cast<std::uint16_t>(data.size());
    return d;
  }
  static std::uint16_t note_text(const Raised& r) {
    const auto* ref = reinterpret_cast<const std::uint8_t*>(r.arg[1]);
    return static_cast<std::uint16_t>(ref[1] << 8 | ref[2]);
  }
};

// Bytes of a tune in the over-the-air layout; the player gets what ringtone_to_notes makes of them.
const Bytes kTone = {0x02, 0x4A, 0x3A, 0x51, 0xD1, 0x95, 0xCD, 0xD0, 0x04, 0x00, 0x1B, 0x20,
                     0x55, 0x05, 0x90, 0x61, 0x05, 0x60, 0x55, 0x05, 0x90, 0x61, 0x05, 0x00};

TEST_F(Views, AToneShownAtOncePlaysAndStopsOnTheEndMarker) {
  DownloadRecord* d = record(MCD_FLAG_SHOW_AT_ONCE, kTone);
  EXPECT_EQ(run(mcd_tone_view, APPL_ENTER, {APPL_TONE_VIEW, 2, reinterpret_cast<std::uintptr_t>(d)}), APPL_HANDLED);
  auto r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, MCD_EVENT_SHOW) << "no options first";
  run(mcd_tone_view, MCD_EVENT_SHOW);
  r = events();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].code, 7001) << "the key tones are held back";
  EXPECT_EQ(r[0].arg[1], 255u);
  ASSERT_EQ(r[1].code, 412);
  const auto* tune = reinterpret_cast<const ToneRecord*>(r[1].arg[0]);
  EXPECT_EQ(tune->channel, 3);
  EXPECT_EQ(tune->flags, 12);
  EXPECT_EQ(tune->length, RINGTONE_LIST_SHORT);
  std::uint8_t* expected = ringtone_to_notes(kTone.data(), kTone.size(), RINGTONE_LIST_SHORT);
  EXPECT_EQ(std::memcmp(tune->sequence, expected + RINGTONE_HEADER_BYTES, RINGTONE_LIST_SHORT), 0);
  os_mem_free(expected);
  EXPECT_EQ(r[1].arg[1], 242u);
  EXPECT_EQ(r[2].code, 550);
  EXPECT_EQ(r[2].arg[0], 84u);
  free_of(r[1]);
  EXPECT_EQ(mcd_view_info().state, MCD_VIEW_SHOWING);

  // Another report of the player goes on; the end marker stops the tune.
  run(mcd_tone_view, 1350, {0, 3});
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(run(mcd_tone_view, 1350, {0, 14}), 1350);
  r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, 401);
  EXPECT_EQ(r[0].arg[0], 42u);
  EXPECT_EQ(mcd_view_info().state, MCD_VIEW_IDLE);
  EXPECT_EQ(run(mcd_tone_view, APPL_BACK), APPL_CLOSE_BACKSTEP);
  r = events();
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.back().code, 6100);
  EXPECT_EQ(r.back().arg[0], reinterpret_cast<std::uintptr_t>(d));
  EXPECT_EQ(r.back().arg[2], 0u) << "left by a back step";
  free_of(r.back());
}

TEST_F(Views, AToneLongerThanTheNoteListInputIsRefused) {
  DownloadRecord* d = record(MCD_FLAG_SHOW_AT_ONCE, Bytes(MCD_TONE_MAX + 1, 0x4A));
  run(mcd_tone_view, APPL_ENTER, {APPL_TONE_VIEW, 2, reinterpret_cast<std::uintptr_t>(d)});
  auto r = events();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].code, 550);
  EXPECT_EQ(r[0].arg[0], 0u);
  EXPECT_EQ(note_text(r[0]), 994);
  EXPECT_EQ(mcd_view_info().state, MCD_VIEW_FINISHED);
  run(mcd_tone_view, MCD_EVENT_SHOW);
  EXPECT_TRUE(events().empty()) << "nothing plays";
  run(mcd_tone_view, APPL_LEAVE_REQ);
  for (const Raised& e : events()) free_of(e);
}

TEST_F(Views, SavingAPictureAsAScreenSaver) {
  struct Case {
    const char* name;
    Bytes picture;
    std::uint16_t note;  // 0: none
    std::uint16_t start;  // the application started, 0 none
  };
  const Case cases[] = {
      {"120 x 80 asks to crop", picture(120, 80, 1), 0, 49},
      {"4096 bytes", picture(56, 65, 8), 440, 220},
      {"4097 bytes", picture(89, 24, 15), 1016, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DownloadRecord* d = record(MCD_FLAG_SAVE, c.picture);
    run(mcd_picture_view, APPL_ENTER, {APPL_PICTURE_VIEW, 2, reinterpret_cast<std::uintptr_t>(d)});
    EXPECT_TRUE(events().empty()) << "waits for the options";
    run(mcd_picture_view, MCD_EVENT_SAVE);
    const auto r = events();
    std::uint16_t note = 0, start = 0;
    for (const Raised& e : r) {
      if (e.code == 550) note = note_text(e);
      if (e.code == APPL_START) start = static_cast<std::uint16_t>(e.arg[0]);
    }
    EXPECT_EQ(note, c.note);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(mcd_view_info().crop_asked, c.start == 49);
    if (c.start == 220) {
      // The gallery's choice: slot kind 22 is record 2 of group 128, the picture whole.
      run(mcd_picture_view, 1984, {22});
      drain();
      EXPECT_EQ(read(MCD_SAVER_GROUP, 2), c.picture);
      const auto saved = events();
      ASSERT_EQ(saved.size(), 1u);
      EXPECT_EQ(note_text(saved[0]), 1014);
    }
    run(mcd_picture_view, APPL_LEAVE_REQ);
    for (const Raised& e : events()) free_of(e);
  }
}

}  // namespace
