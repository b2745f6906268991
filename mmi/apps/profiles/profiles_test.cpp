// The profiles: records and their words, the factory set, saving and loading through the
// EEPROM, user names, selection, the indicator, and the export and import of a profile.
#include "mmi/apps/profiles/profiles.h"

#include <gtest/gtest.h>

#include <string>

#include "host/services/phone_heap.h"
#include "mmi/apps/content/ota_picture.h"
#include "mmi/apps/profiles/picture_store.h"
#include "mmi/apps/tones/personal_tones.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/drivers/tone_task.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using pmm_test::Bytes;

class Profile : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    UiEventRing = {};
    menu_dyn_reset();
    softi_reset();
    profiles_reset();
  }
  void TearDown() override {
    menu_dyn_reset();
    // The windows' blocks go back to the heap they came from.
    win_reset();
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  static std::u16string u16(const Ucs2Char* s) {
    std::u16string out;
    for (; s != nullptr && *s != 0; ++s) out.push_back(static_cast<char16_t>(*s));
    return out;
  }
  // The characters of an inline reference, or "#id" for a text id.
  static std::u16string ref_text(const void* ref) {
    const auto* b = static_cast<const std::uint8_t*>(ref);
    if (b == nullptr) return u"(none)";
    if (b[1] != kTextRefInline) {
      std::u16string s = u"#";
      for (char c : std::to_string(load_be16(b + 1))) s.push_back(static_cast<char16_t>(c));
      return s;
    }
    return u16(reinterpret_cast<const Ucs2Char*>(b) + 1);
  }
  static void set_name(std::uint8_t n, const std::u16string& s) {
    ASSERT_TRUE(profile_user_name_set(n, reinterpret_cast<const Ucs2Char*>(s.c_str()), s.size()));
  }
};

// The settings table written out by byte: the active word's setting index, the editing word and
// the factory values of profiles 0-5.
struct Column {
  int setting, edit;
  std::array<int, 6> factory;
};
constexpr std::array<Column, 14> kTable = {{
    {3, 171, {9, 6, 6, 10, 8, 8}},
    {1, 166, {1, 4, 2, 1, 1, 1}},
    {2, 168, {58, 58, 58, 58, 131, 58}},
    {0, 169, {1, 255, 0, 2, 1, 1}},
    {6, 165, {4, 255, 255, 4, 4, 4}},
    {5, 172, {1, 0, 1, 1, 1, 1}},
    {4, 173, {1, 0, 3, 2, 1, 1}},
    {183, 174, {25, 25, 25, 25, 25, 25}},
    {125, 116, {0, 0, 0, 0, 0, 0}},
    {7, 176, {0, 1, 1, 1, 1, 0}},
    {8, 179, {0, 0, 0, 0, 0, 0}},
    {9, 180, {20, 21, 22, 23, 24, 20}},
    {11, 177, {0, 0, 0, 0, 0, 0}},
    {12, 178, {0, 0, 0, 0, 0, 0}},
}};

TEST_F(Profile, ApplyWritesActiveAndEditingWordsOfEveryFactoryProfile) {
  profiles_factory_reset();
  for (std::uint8_t n = 0; n < PROFILE_COUNT; ++n) {
    UiWords = {};
    profile_apply(n);
    for (std::size_t b = 0; b < kTable.size(); ++b) {
      SCOPED_TRACE("profile " + std::to_string(n) + " byte " + std::to_string(b));
      EXPECT_EQ(ui_word(kTable[b].setting - 9), kTable[b].factory[n]);
      EXPECT_EQ(ui_word(kTable[b].edit), kTable[b].factory[n]);
      EXPECT_EQ(profile_setting_get(n, static_cast<std::uint16_t>(kTable[b].setting)), kTable[b].factory[n]);
    }
    EXPECT_EQ(profile_active_record()[PB_RING_TONE], kTable[2].factory[n]);
  }
  EXPECT_EQ(profile_setting_get(1, 10), 0) << "setting 10 is no profile byte";
  EXPECT_EQ(profile_setting_get(6, 3), 0);
}

TEST_F(Profile, RecordsSurviveSaveLoadAndRestartAndFactoryResetBringsThemBack) {
  profiles_factory_reset();
  Profiles[2][PB_RING_VOLUME] = 7;
  Profiles[5][PB_SAVER_KIND] = 26;
  ASSERT_TRUE(profiles_save());
  restart();
  Profiles = {};
  ASSERT_TRUE(profiles_load());
  EXPECT_EQ(Profiles[2][PB_RING_VOLUME], 7);
  EXPECT_EQ(Profiles[5][PB_SAVER_KIND], 26);
  EXPECT_EQ(Profiles[0], ProfileFactory[0]);
  // The element of profile n is bytes 14n.. of the variable.
  std::array<std::uint8_t, PROFILE_RECORD_BYTES> raw{};
  ASSERT_TRUE(ee_var_read(raw.data(), raw.size(), PROFILE_RECORDS_VAR, {EE_PATH_INDEX, 2, 0}));
  EXPECT_EQ(raw[0], 7);

  set_name(3, u"Mine");
  ui_word(UI_WORD_PROFILE_ACTIVE) = 3;
  ui_word(UI_WORD_PROFILE_FOCUS) = 3;
  profiles_factory_reset();
  Profiles = {};
  ASSERT_TRUE(profiles_load());
  for (std::uint8_t n = 0; n < PROFILE_COUNT; ++n) EXPECT_EQ(Profiles[n], ProfileFactory[n]) << int(n);
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_ACTIVE), 0);
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_FOCUS), 0);
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 1> name{};
  EXPECT_FALSE(profile_user_name(3, &name));
}

TEST_F(Profile, TheChosenProfileComesBackAfterARestart) {
  profiles_factory_reset();
  profile_select(2);
  profile_settings_save();
  Profiles[2][PB_RING_VOLUME] = 7;
  ASSERT_TRUE(profiles_save());
  restart();
  profiles_reset();
  UiWords = {};
  ASSERT_TRUE(profiles_router_call("profile_current_apply", 0, 0, 0));
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_ACTIVE), 2);
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_FOCUS), 2);
  EXPECT_EQ(ui_word(3 - 9), 7) << "profile 2's stored volume is active";
}

TEST_F(Profile, AFirstStartWritesTheFactoryProfiles) {
  ASSERT_TRUE(profiles_router_call("profile_current_apply", 0, 0, 0));
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_ACTIVE), 0) << "erased settings name no profile";
  EXPECT_EQ(ui_word(3 - 9), 9);
  Profiles = {};
  ASSERT_TRUE(profiles_load());
  EXPECT_EQ(Profiles[4], ProfileFactory[4]);
}

TEST_F(Profile, UserNamesFillTheirElementWithoutTerminatorAndReadBackTerminated) {
  set_name(1, u"ABCDEFGHIJ");
  std::array<std::uint8_t, PROFILE_NAME_BYTES> raw{};
  ASSERT_TRUE(ee_var_read(raw.data(), raw.size(), PROFILE_NAMES_VAR, {EE_PATH_INDEX, 0, 0}));
  EXPECT_EQ(load_le16(raw.data() + 18), u'J') << "the tenth character fills the element's end";
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 1> name{};
  name.fill(0xFFFF);
  ASSERT_TRUE(profile_user_name(1, &name));
  EXPECT_EQ(u16(name.data()), u"ABCDEFGHIJ");

  set_name(2, u"ABCDEFGHIJKLM");  // cut to 10
  ASSERT_TRUE(profile_user_name(2, &name));
  EXPECT_EQ(u16(name.data()), u"ABCDEFGHIJ");
  EXPECT_EQ(ref_text(profile_name_ref(2)), u"ABCDEFGHIJ");
  // The neighbour's element is untouched.
  ASSERT_TRUE(profile_user_name(1, &name));
  EXPECT_EQ(u16(name.data()), u"ABCDEFGHIJ");

  EXPECT_FALSE(profile_user_name_set(0, reinterpret_cast<const Ucs2Char*>(u"X"), 1)) << "profile 0 has no name slot";
  EXPECT_EQ(ref_text(profile_name_ref(0)), u"#1068");
  EXPECT_EQ(ref_text(profile_name_ref(5)), u"#252");
}

TEST_F(Profile, SelectionAndIndicator) {
  profiles_factory_reset();
  ui_word(95) = 1;
  profile_select(6);
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_ACTIVE), 0);
  profile_select(3);
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_ACTIVE), 3);
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_FOCUS), 3);
  EXPECT_EQ(ui_word(3 - 9), 10) << "profile 3's ringing volume is active";
  EXPECT_TRUE(Softi.set[PROFILE_SOFTI]);
  EXPECT_EQ(ref_text(Softi.content[PROFILE_SOFTI][0]), u"#1343");
  EXPECT_EQ(profile_guard_default_focused(), 0);

  set_name(3, u"Loud one");
  profile_indicator_show(3);
  EXPECT_EQ(ref_text(Softi.content[PROFILE_SOFTI][0]), u"Loud one");

  profile_select(0);
  EXPECT_FALSE(Softi.set[PROFILE_SOFTI]) << "profile 0 shows no indicator";
  EXPECT_EQ(profile_guard_default_focused(), 1);
}

TEST_F(Profile, StoringTheEditedWordsOfTheActiveProfileActivatesThem) {
  profiles_factory_reset();
  profile_select(2);
  profile_edit_load(2);
  ui_word(168) = 20;  // a personal tone as ringing tone
  EXPECT_EQ(profile_store_edited(), 1);
  EXPECT_EQ(Profiles[2][PB_RING_TONE], 20);
  EXPECT_EQ(ui_word(2 - 9), 20) << "the active word follows";
  // Another profile in focus: stored, not activated.
  ui_word(UI_WORD_PROFILE_FOCUS) = 4;
  profile_edit_load(4);
  ui_word(171) = 6;
  profile_store_edited();
  EXPECT_EQ(Profiles[4][PB_RING_VOLUME], 6);
  EXPECT_EQ(ui_word(3 - 9), 6) << "still profile 2's volume";
  Profiles = {};
  profiles_load();
  EXPECT_EQ(Profiles[4][PB_RING_VOLUME], 6);
}

TEST_F(Profile, MenusListTheProfilesWithTheirNames) {
  set_name(4, u"Work");
  profile_menu_build(0);
  DynMenuHeader* h = menu_dyn_header(PROFILE_LIST);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->count, 7);
  EXPECT_EQ(ref_text(menu_dyn_item_get(PROFILE_LIST, 1)->data), u"#1069");
  EXPECT_EQ(menu_dyn_item_get(PROFILE_LIST, 2)->event, 560);
  EXPECT_EQ(ref_text(menu_dyn_item_get(PROFILE_LIST, 6)->data), u"Work");
  EXPECT_EQ(menu_dyn_item_get(PROFILE_LIST, 6)->value, 4u);
  profile_list_free(PROFILE_LIST);
  EXPECT_EQ(menu_dyn_header(PROFILE_LIST), nullptr);

  profile_replaceable_list_build();
  h = menu_dyn_header(PROFILE_LIST);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->count, 2);
  EXPECT_EQ(menu_dyn_item_get(PROFILE_LIST, 1)->value, 4u);
  profile_list_free(PROFILE_LIST);
}

// A reference reader of the export message: tag, big-endian length, data.
std::map<int, Bytes> items_of(const std::uint8_t* m, std::size_t n) {
  std::map<int, Bytes> out;
  EXPECT_EQ(m[0], '0');
  std::size_t at = 1;
  while (at + 3 <= n) {
    const std::size_t len = static_cast<std::size_t>(m[at + 1] << 8 | m[at + 2]);
    EXPECT_LE(at + 3 + len, n);
    out[m[at]] = Bytes(m + at + 3, m + at + 3 + len);
    at += 3 + len;
  }
  EXPECT_EQ(at, n);
  return out;
}

TEST_F(Profile, ExportCarriesNamePictureAndPersonalTone) {
  profiles_factory_reset();
  set_name(1, u"Ab");
  const Bytes tune = {0x02, 0x4A, 0x3A, 0x51, 0xD1, 0x95, 0xCD, 0xD0, 0x08, 0x00};
  ASSERT_TRUE(personal_tone_write(0, tune.data(), tune.size(), PERSONAL_TONE_FLAGS_NEW));
  // A 16 x 2 picture in user slot 0: the first row's first and last pixels.
  const Bytes rows = {0x80, 0x01, 0x00, 0x00};
  ASSERT_TRUE(picture_store_write_rows(1, 0, rows.data(), 16, 2));
  drain();
  ui_word(UI_WORD_PROFILE_FOCUS) = 1;
  profile_edit_load(1);
  ui_word(168) = 18;
  ui_word(180) = 20;
  ProfileExport* r = profile_export_prepare(1);
  ASSERT_NE(r, nullptr);
  std::array<std::uint8_t, PROFILE_EXPORT_MAX> out{};
  const std::size_t n = profile_export_encode(r, out.data());
  profile_export_free(r);
  ASSERT_GT(n, 0u);
  auto items = items_of(out.data(), n);
  EXPECT_EQ(items[4], (Bytes{0, 'A', 0, 'b'}));
  EXPECT_EQ(items[6], (Bytes{0, 16, 2, 1, 0x80, 0x01, 0x00, 0x00}));
  EXPECT_EQ(items[3], tune);

  // A built-in ringing tone and no picture: only the name.
  ui_word(168) = 58;
  ui_word(180) = 26;
  r = profile_export_prepare(1);
  const std::size_t m = profile_export_encode(r, out.data());
  profile_export_free(r);
  items = items_of(out.data(), m);
  EXPECT_EQ(items.size(), 1u);
}

TEST_F(Profile, ImportFillsTheProfilesOwnSlots) {
  profiles_factory_reset();
  profile_select(4);
  const std::u16string name = u"Received profile";
  const Bytes tune = {0x02, 0x4A, 0x3A, 0x51, 0xD1, 0x95, 0xCD, 0xD0, 0x08, 0x00};
  const Bytes rows(9 * 28, 0xAA);
  ProfileReceived in;
  in.name = reinterpret_cast<const Ucs2Char*>(name.c_str());
  in.tone = tune.data();
  in.tone_length = tune.size();
  in.picture = rows.data();
  in.width = 72;
  in.height = 28;
  ASSERT_TRUE(profile_import(4, in));
  drain();
  EXPECT_EQ(Profiles[4][PB_RING_TONE], 22) << "slot 5's tone value";
  EXPECT_EQ(ui_word(2 - 9), 22);
  EXPECT_EQ(ui_word(168), 22);
  EXPECT_EQ(Profiles[4][PB_SAVER_ON], 1);
  EXPECT_EQ(Profiles[4][PB_SAVER_KIND], 24);
  EXPECT_EQ(ui_word(9 - 9), 24);
  const Bytes tone_rec = read(PERSONAL_TONE_GROUP, 4);
  ASSERT_EQ(tone_rec.size(), PERSONAL_TONE_BYTES);
  EXPECT_EQ(load_le16(tone_rec.data() + 2), tune.size());
  for (std::uint8_t group : {PICTURE_STORE_GROUP_USER, PICTURE_STORE_GROUP_SAVER}) {
    std::uint8_t* pic = ui_picture_load(group, 4);
    ASSERT_NE(pic, nullptr) << int(group);
    EXPECT_EQ(picture_store_width(pic), 72);
    EXPECT_TRUE(picture_store_pixel(pic, 0, 0));
    EXPECT_FALSE(picture_store_pixel(pic, 1, 0));
    os_mem_free(pic);
  }
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 1> got{};
  ASSERT_TRUE(profile_user_name(4, &got));
  EXPECT_EQ(u16(got.data()), u"Received p");
  EXPECT_EQ(ref_text(Softi.content[PROFILE_SOFTI][0]), u"Received p");

  // A tune longer than a slot is refused, never cut.
  const Bytes long_tune(PERSONAL_TONE_TUNE_MAX + 1, 0x11);
  ProfileReceived big;
  big.tone = long_tune.data();
  big.tone_length = long_tune.size();
  EXPECT_FALSE(profile_import(5, big));
  drain();
  EXPECT_EQ(Profiles[5][PB_RING_TONE], 58);
  PmmResult res = PMM_OK;
  read(PERSONAL_TONE_GROUP, 5, &res);
  EXPECT_NE(res, PMM_OK) << "slot 6 stays unwritten";
}

}  // namespace

namespace {

// The tone player reads its start-up levels from the active profile: the keypad level for
// channel 1, the channel 0 switch, the ringing volume for the warning channels and the
// vibrating alert.
TEST_F(Profile, TheTonePlayerReadsTheActiveProfile) {
  ToneHooks hooks;
  profile_tone_hooks_fill(&hooks);
  profiles_factory_reset();
  struct Case {
    std::uint8_t profile;
    std::uint8_t keypad, channel0, volume, vibra;
  };
  // Columns of the factory table: bytes 3, 4, 0 and 5.
  const Case cases[] = {{0, 1, 4, 9, 1}, {1, 255, 255, 6, 0}, {3, 2, 4, 10, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.profile));
    profile_select(c.profile);
    EXPECT_EQ(hooks.ringing_volume(), c.keypad);
    EXPECT_EQ(hooks.keypad_tone(), c.channel0);
    EXPECT_EQ(hooks.warning_volume(), c.volume);
    EXPECT_EQ(hooks.profile_vibra(), c.vibra);
    EXPECT_EQ(hooks.profile_vibra_allowed(), c.vibra != 0);
  }
}

// A profile message as the content reader decodes it is stored like any received profile.
TEST_F(Profile, AReceivedProfileMessageIsStored) {
  profiles_factory_reset();
  static const char16_t name[] = u"Party";
  const Bytes tune = {0x02, 0x4A, 0x3A, 0x51, 0xD1, 0x95, 0xCD, 0xD0, 0x08, 0x00};
  std::vector<std::uint8_t> tone(PROFILE_TONE_RECORD, 0);
  store_le16(tone.data(), PROFILE_TONE_MARK);
  store_le16(tone.data() + 2, static_cast<std::uint16_t>(tune.size()));
  std::copy(tune.begin(), tune.end(), tone.begin() + 4);
  std::vector<std::uint8_t> pixels(2, 0);
  pixels[0] = 0x80;  // an 8 x 2 picture: its first pixel
  PictureMessageBitmap saver{};
  saver.width = 8;
  saver.height = 2;
  saver.depth = 1;
  saver.pixels = pixels.data();
  ProfileMessageRecord message{};
  message.name = reinterpret_cast<Ucs2String>(const_cast<char16_t*>(name));
  message.screen_saver = &saver;
  message.tone = tone.data();
  ASSERT_TRUE(profile_import_message(5, &message));
  drain();
  EXPECT_EQ(Profiles[5][PB_RING_TONE], 23);
  EXPECT_EQ(Profiles[5][PB_SAVER_KIND], 25);
  const Bytes tone_rec = read(PERSONAL_TONE_GROUP, 5);
  ASSERT_EQ(tone_rec.size(), PERSONAL_TONE_BYTES);
  EXPECT_EQ(Bytes(tone_rec.begin() + 4, tone_rec.begin() + 4 + static_cast<std::ptrdiff_t>(tune.size())), tune);
  std::uint8_t* pic = ui_picture_load(PICTURE_STORE_GROUP_USER, 5);
  ASSERT_NE(pic, nullptr);
  EXPECT_TRUE(picture_store_pixel(pic, 0, 0));
  EXPECT_FALSE(picture_store_pixel(pic, 1, 0));
  os_mem_free(pic);
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 1> got{};
  ASSERT_TRUE(profile_user_name(5, &got));
  EXPECT_EQ(u16(got.data()), u"Party");

  // A tone record without the reader's mark carries no tone; nothing else is asked of it.
  tone[0] = 0;
  message.screen_saver = nullptr;
  message.name = nullptr;
  ASSERT_TRUE(profile_import_message(4, &message));
  drain();
  EXPECT_EQ(Profiles[4][PB_RING_TONE], 131);
  EXPECT_FALSE(profile_import_message(4, nullptr));
}

}  // namespace
