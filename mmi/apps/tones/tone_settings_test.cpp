// Tone numbering and playing, the personal tone store and the ringing-tone list.
#include "mmi/apps/tones/tone_settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "mmi/apps/tones/personal_tones.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using pmm_test::Bytes;

// A tune titled "Hi", its fields written out bit by bit: the two command parts, a basic song
// with the title, one pattern of tempo, style, volume, scale 2 and a quarter c.
const Bytes kTune = {0x02, 0x4A, 0x3A, 0x49, 0x21, 0xA4, 0x04, 0x00, 0x0B, 0x1A, 0xCA, 0xEA, 0x22, 0x80, 0x00};

struct Raised {
  std::uint16_t code;
  std::uintptr_t a, b, c;
};

class Tones : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    UiEventRing = {};
    menu_dyn_reset();
    tone_settings_reset();
    // The build's package with the three tones of data/tones.txt (the last one unnamed).
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    ppm_test::package_texts_use();
    text_language_set(LANG_FALLBACK);
  }
  void TearDown() override {
    drain_events();
    text_hooks_set({});
    text_chunk_cache_clear();
    tone_settings_reset();
    menu_dyn_reset();
    PmmFixture::TearDown();
    // The heap stays: the converter tests of this program share the one made at load.
    ASSERT_EQ(PhoneHeapCreate(), 1);
  }
  // The raised events; tone requests are released as the tone player would.
  std::vector<Raised> drain_events() {
    std::vector<Raised> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;) {
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]});
      if (code == 412) {
        auto* r = reinterpret_cast<ToneRecord*>(UiEventArgs.arg[0]);
        if (UiEventArgs.arg[2] <= TONE_DYNAMIC_SEQUENCE_LAST) os_mem_free(const_cast<std::uint8_t*>(r->sequence));
        os_mem_free(r);
      }
    }
    return out;
  }
};

TEST_F(Tones, ValuesMapToPlayNumbers) {
  const std::pair<int, int> table[] = {{1, 0}, {15, 14}, {16, 15}, {17, 16}, {18, 65}, {24, 71}, {25, 73}, {131, 179}};
  for (auto [value, number] : table) EXPECT_EQ(tone_play_number(static_cast<std::uint8_t>(value)), number) << value;
}

TEST_F(Tones, PlayingByNumber) {
  ui_word(UI_WORD_ALERT) = 1;
  EXPECT_TRUE(tone_play_by_number(57, TONE_VOL_SETTING));
  auto ev = drain_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].code, 400);
  EXPECT_EQ(ev[0].a, 57u);
  EXPECT_EQ(ev[0].b, TONE_VOL_RINGING) << "241 becomes 242 unless the alert is 6";
  ui_word(UI_WORD_ALERT) = 6;
  tone_play_by_number(3, TONE_VOL_SETTING);
  EXPECT_EQ(drain_events()[0].b, TONE_VOL_SETTING);

  // Empty personal slots and the two numbers between the ranges play nothing.
  for (std::uint8_t n : {64, 65, 71, 72}) EXPECT_FALSE(tone_play_by_number(n, TONE_VOL_RINGING)) << int(n);
  EXPECT_TRUE(drain_events().empty());

  // Value 24 is personal slot 6, play number 71.
  ASSERT_TRUE(personal_tone_write(6, kTune.data(), kTune.size(), PERSONAL_TONE_FLAGS_NEW));
  drain();
  EXPECT_TRUE(tone_play_by_number(tone_play_number(24), TONE_VOL_RINGING));
  ev = drain_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].code, 412);
  EXPECT_EQ(ev[0].c, 71u);
  EXPECT_EQ(ev[0].b, TONE_VOL_RINGING);
  // Value 25 is the first package tone, play number 73; there is no fourth.
  EXPECT_TRUE(tone_play_by_number(tone_play_number(25), TONE_VOL_RINGING));
  ev = drain_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].code, 412);
  EXPECT_EQ(ev[0].c, 73u);
  EXPECT_FALSE(tone_play_by_number(tone_play_number(28), TONE_VOL_RINGING));
}

TEST_F(Tones, PersonalStoreKeepsTunesWholeOrRefusesThem) {
  std::uint8_t* rec = personal_tone_read(3);
  ASSERT_NE(rec, nullptr) << "a slot never written is created empty";
  EXPECT_EQ(load_le16(rec), PERSONAL_TONE_FLAGS_NEW);
  EXPECT_EQ(load_le16(rec + 2), 0);
  os_mem_free(rec);
  drain();
  EXPECT_EQ(read(PERSONAL_TONE_GROUP, 3).size(), PERSONAL_TONE_BYTES);
  EXPECT_EQ(personal_tone_name(3), nullptr);

  const Bytes full(PERSONAL_TONE_TUNE_MAX, 0x5A);
  EXPECT_TRUE(personal_tone_write(2, full.data(), full.size(), 0x10));
  const Bytes too_long(PERSONAL_TONE_TUNE_MAX + 1, 0x5A);
  EXPECT_FALSE(personal_tone_write(2, too_long.data(), too_long.size(), 0x10));
  EXPECT_FALSE(personal_tone_write(7, full.data(), full.size(), 0x10));
  drain();
  const Bytes stored = read(PERSONAL_TONE_GROUP, 2);
  ASSERT_EQ(stored.size(), PERSONAL_TONE_BYTES);
  EXPECT_EQ(load_le16(stored.data()), 0x10);
  EXPECT_EQ(load_le16(stored.data() + 2), PERSONAL_TONE_TUNE_MAX);
  EXPECT_EQ(Bytes(stored.begin() + 4, stored.begin() + 304), full);
  EXPECT_EQ(stored[304], 0);

  auto* req = static_cast<PersonalToneRequest*>(os_mem_alloc(sizeof(PersonalToneRequest)));
  req->slot = 0;
  req->length = static_cast<std::uint16_t>(kTune.size());
  req->tune = static_cast<std::uint8_t*>(pmm_test::block(kTune));
  EXPECT_TRUE(personal_tone_store_request(req));
  drain();
  const char* name = personal_tone_name(0);
  ASSERT_NE(name, nullptr);
  EXPECT_STREQ(name, "Hi");
}

std::u16string inline_text(const std::uint8_t* ref) {
  std::u16string s;
  if (ref == nullptr || ref[1] != 255) return u"(not inline)";
  for (const auto* c = reinterpret_cast<const Ucs2Char*>(ref) + 1; *c != 0; ++c) s.push_back(static_cast<char16_t>(*c));
  return s;
}

std::vector<std::uintptr_t> values(std::uint8_t list) {
  std::vector<std::uintptr_t> out;
  const DynMenuHeader* h = menu_dyn_header(list);
  for (std::uint8_t n = 1; h != nullptr && n <= h->count; ++n) out.push_back(menu_dyn_item_get(list, n)->value);
  return out;
}

TEST_F(Tones, ListsHoldTheSpecialEntriesAndThePersonalSlots) {
  std::uint8_t* numbered = tone_list_build(0x0A, 177, 450);
  ASSERT_NE(numbered, nullptr);
  EXPECT_EQ(values(TONE_LIST), (std::vector<std::uintptr_t>{25, 26, 27, 18, 19, 20, 21, 22, 23, 24}));
  EXPECT_EQ(menu_dyn_item_get(TONE_LIST, 1)->event, 450);
  EXPECT_EQ(menu_dyn_item_get(TONE_LIST, 1)->softkeys, 74u);
  EXPECT_EQ(inline_text(menu_dyn_item_get(TONE_LIST, 1)->data), u"Chimes");
  EXPECT_EQ(inline_text(menu_dyn_item_get(TONE_LIST, 3)->data), u"Tone 3") << "the unnamed one is numbered";
  // Empty slots show text 80.
  EXPECT_EQ(load_be16(menu_dyn_item_get(TONE_LIST, 4)->data + 1), 80);
  os_mem_free(numbered);
  auto ev = drain_events();
  ASSERT_FALSE(ev.empty());
  EXPECT_EQ(ev.back().code, 916);
  EXPECT_EQ(ev.back().a, TONE_LIST);

  numbered = tone_list_build(TONE_LIST_ADD_17 | TONE_LIST_ADD_16, 177, 450);
  EXPECT_EQ(values(TONE_LIST), (std::vector<std::uintptr_t>{17, 16, 25, 26, 27, 18, 19, 20, 21, 22, 23, 24}));
  os_mem_free(numbered);

  // Only the listed personal slots; a new slot's flags (30) have the bit.
  ASSERT_TRUE(personal_tone_write(1, kTune.data(), kTune.size(), 0x10));
  ASSERT_TRUE(personal_tone_write(4, kTune.data(), kTune.size(), 0x01));
  drain();
  tone_list_build(TONE_LIST_PERSONAL | TONE_LIST_LISTED_ONLY, 176, 450);
  EXPECT_EQ(values(TONE_LIST), (std::vector<std::uintptr_t>{18, 19, 20, 21, 23, 24}));
  EXPECT_EQ(menu_dyn_item_get(TONE_LIST, 1)->softkeys, 94u);
  tone_list_build(TONE_LIST_PERSONAL, 176, 450);
  EXPECT_EQ(values(TONE_LIST).size(), 7u);
  tone_names_free();
}

TEST_F(Tones, NamesOfValues) {
  ASSERT_TRUE(personal_tone_write(0, kTune.data(), kTune.size(), PERSONAL_TONE_FLAGS_NEW));
  drain();
  EXPECT_EQ(load_be16(tone_name_get(17) + 1), 619);
  EXPECT_EQ(load_be16(tone_name_get(16) + 1), 620);
  EXPECT_EQ(load_be16(tone_name_get(19) + 1), 80);
  const std::uint8_t* ref = tone_name_get(18);
  ASSERT_EQ(ref[1], 255);
  const auto* chars = reinterpret_cast<const Ucs2Char*>(ref) + 1;
  EXPECT_EQ(chars[0], u'H');
  EXPECT_EQ(chars[1], u'i');
  EXPECT_EQ(chars[2], 0);
  EXPECT_EQ(inline_text(tone_name_get(26)), u"Rising");
  EXPECT_EQ(inline_text(tone_name_get(27)), u"Tone 3");
  EXPECT_EQ(tone_name_get(28), nullptr);
  EXPECT_EQ(tone_name_get(3), nullptr);
}

}  // namespace

// The calls announce a call with event 1840 (kind, tone value), which the router hands on as a
// service event: a new call rings with its tone, a waiting call beeps, both at the settings'
// volume, and a silent or beeping alert keeps the ringing and the kind-3 tone quiet.
TEST_F(Tones, AnAnnouncedCallSoundsItsToneUnlessTheAlertIsQuiet) {
  ASSERT_TRUE(personal_tone_write(6, kTune.data(), kTune.size(), PERSONAL_TONE_FLAGS_NEW));
  drain();
  struct Case {
    std::uint16_t alert;
    std::uint8_t kind, value;
    std::uint16_t code;  // 0: nothing sounds
    std::uintptr_t tone, volume;
  };
  const Case cases[] = {
      {1, 2, 3, 400, 2, TONE_VOL_RINGING},    // a built-in ringing tone
      {1, 2, 24, 412, 71, TONE_VOL_RINGING},  // personal tone 6
      {1, 2, 26, 412, 74, TONE_VOL_RINGING},  // the second package tone
      {6, 2, 5, 400, 4, TONE_VOL_SETTING},    // alert 6 keeps the settings' volume
      {1, 3, 0, 400, 44, TONE_VOL_RINGING},
      {1, 1, 0, 400, 46, TONE_VOL_RINGING},
      {4, 2, 3, 0, 0, 0},  // silent
      {2, 2, 24, 0, 0, 0},
      {7, 3, 0, 0, 0, 0},
      {4, 1, 0, 400, 46, TONE_VOL_RINGING},  // kind 1 is never held back
      {1, 5, 3, 0, 0, 0},                    // no such kind
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "alert " << c.alert << " kind " << int(c.kind) << " value " << int(c.value));
    ui_word(UI_WORD_ALERT) = c.alert;
    EXPECT_TRUE(tone_settings_router_call("appl_service_event", 1840, c.kind, c.value));
    const auto ev = drain_events();
    if (c.code == 0) {
      EXPECT_TRUE(ev.empty());
      continue;
    }
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].code, c.code);
    EXPECT_EQ(c.code == 400 ? ev[0].a : ev[0].c, c.tone);
    EXPECT_EQ(ev[0].b, c.volume);
  }
  EXPECT_FALSE(tone_settings_router_call("appl_service_event", 1841, 2, 3)) << "other services pass on";
}
