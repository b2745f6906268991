// The profile screens event by event: choosing the active profile, the list with its options,
// sending a profile through a recording sender, and renaming.
#include "mmi/apps/profiles/profile_apps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/apps/content/content_store.h"
#include "mmi/apps/content/content_tone.h"
#include "mmi/apps/content/content_viewers.h"
#include "mmi/apps/profiles/profile_received.h"
#include "mmi/apps/profiles/profiles.h"
#include "mmi/apps/tones/ringtone_text.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/notes/softnote.h"
#include "platform/drivers/tone_task.h"
#include "mmi/apps/tones/personal_tones.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using pmm_test::Bytes;

struct Sent {
  Bytes message;
  std::uint16_t request = 0;
  int count = 0;
};
Sent g_sent;
bool g_busy = false;

class ProfileApps : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    UiEventRing = {};
    UiEventArgs = {};
    menu_dyn_reset();
    win_reset();
    status_reset();
    editor_reset();
    softi_reset();
    profiles_reset();
    profiles_factory_reset();
    g_sent = Sent{};
    g_busy = false;
    ProfileSender sender;
    sender.busy = [] { return g_busy; };
    sender.send = [](std::uint8_t* message, std::size_t length, std::uint16_t request) {
      g_sent.message.assign(message, message + length);
      g_sent.request = request;
      ++g_sent.count;
      os_mem_free(message);
      return true;
    };
    profile_sender_set(sender);
    ASSERT_NE(ppm_test::built_package_load(), nullptr);
    ppm_test::package_texts_use();
    text_language_set(LANG_FALLBACK);
  }
  void TearDown() override {
    events();
    profile_list_free(PROFILE_LIST);
    menu_dyn_reset();
    text_hooks_set({});
    text_chunk_cache_clear();
    profile_sender_set({});
    // The windows' blocks go back to the heap they came from.
    win_reset();
    status_reset();
    editor_reset();
    PmmFixture::TearDown();
    PhoneHeapDestroy();
  }
  static std::uint16_t send(std::uint16_t (*handler)(std::uint16_t), std::uint16_t code, std::uintptr_t a = 0) {
    UiEventArgs.count = 1;
    UiEventArgs.arg = {a, 0, 0};
    return handler(code);
  }
  std::vector<std::array<std::uintptr_t, 3>> events() {
    std::vector<std::array<std::uintptr_t, 3>> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;)
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1]});
    return out;
  }
  static std::u16string inline_text(const void* ref) {
    const auto* b = static_cast<const std::uint8_t*>(ref);
    std::u16string s;
    if (b == nullptr || b[1] != 255) return u"(not inline)";
    for (const auto* c = reinterpret_cast<const Ucs2Char*>(b) + 1; *c != 0; ++c) s.push_back(static_cast<char16_t>(*c));
    return s;
  }
};

TEST_F(ProfileApps, ChoosingAProfileActivatesItWithANote) {
  ui_word(95) = 6;
  EXPECT_EQ(send(profile_select_handler, APPL_ENTER), APPL_HANDLED);
  ASSERT_NE(menu_dyn_header(PROFILE_LIST), nullptr);
  EXPECT_EQ(menu_dyn_header(PROFILE_LIST)->count, 7);
  events();
  EXPECT_EQ(send(profile_select_handler, 560, 3), APPL_LEAVE_OK);
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_ACTIVE), 3);
  EXPECT_EQ(ui_word(3 - 9), 10) << "profile 3's ringing volume";
  bool noted = false;
  for (const auto& e : events()) noted = noted || (e[0] == 550 && e[1] == 37);
  EXPECT_TRUE(noted);
  EXPECT_TRUE(Softi.set[PROFILE_SOFTI]);
  EXPECT_EQ(menu_dyn_header(PROFILE_LIST), nullptr);
  // A leave request changes nothing.
  send(profile_select_handler, APPL_ENTER);
  EXPECT_EQ(send(profile_select_handler, APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_ACTIVE), 3);
}

TEST_F(ProfileApps, LeavingTheListRestoresTheProfileInFocus) {
  ui_word(UI_WORD_PROFILE_FOCUS) = 1;
  send(profile_list_handler, APPL_ENTER);
  send(profile_list_handler, 2450, 4);
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_FOCUS), 4);
  ASSERT_NE(menu_dyn_header(PROFILE_OPTIONS_LIST), nullptr);
  EXPECT_EQ(menu_dyn_header(PROFILE_OPTIONS_LIST)->count, 2);
  EXPECT_EQ(ui_word(168), 131) << "profile 4 is loaded into the editing words";
  EXPECT_EQ(send(profile_list_handler, APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(ui_word(UI_WORD_PROFILE_FOCUS), 1);
  EXPECT_EQ(menu_dyn_header(PROFILE_OPTIONS_LIST), nullptr);
}

// A personalising screen started from the options (1820-1825) works on the profile in focus:
// the list leaves for it without bringing back the focus it started with.
TEST_F(ProfileApps, PersonalisingKeepsTheProfileInFocus) {
  for (std::uint16_t event : {1820, 1821, 1823, 1824, 1825}) {
    SCOPED_TRACE(event);
    ui_word(UI_WORD_PROFILE_FOCUS) = 1;
    send(profile_list_handler, APPL_ENTER);
    send(profile_list_handler, 2450, 4);
    EXPECT_EQ(send(profile_list_handler, event), APPL_LEAVE_OK);
    EXPECT_EQ(ui_word(UI_WORD_PROFILE_FOCUS), 4);
    EXPECT_EQ(ui_word(168), 131) << "profile 4 stays in the editing words";
    EXPECT_EQ(menu_dyn_header(PROFILE_OPTIONS_LIST), nullptr);
  }
}

TEST_F(ProfileApps, SendingAProfileHandsItsMessageToTheSender) {
  const std::u16string name = u"Mine";
  ASSERT_TRUE(profile_user_name_set(2, reinterpret_cast<const Ucs2Char*>(name.c_str()), name.size()));
  const Bytes tune = {0x02, 0x4A, 0x3A, 0x49, 0x21, 0xA4, 0x04, 0x00, 0x0B, 0x1A, 0xCA, 0xEA, 0x22, 0x80, 0x00};
  ASSERT_TRUE(personal_tone_write(3, tune.data(), tune.size(), PERSONAL_TONE_FLAGS_NEW));
  drain();
  send(profile_list_handler, APPL_ENTER);
  send(profile_list_handler, 2450, 2);
  ui_word(168) = 21;  // personal slot 3

  g_busy = true;
  send(profile_list_handler, 566);
  EXPECT_EQ(g_sent.count, 0);
  bool busy_note = false;
  for (const auto& e : events()) busy_note = busy_note || (e[0] == 550 && e[1] == 7 && load_be16(reinterpret_cast<const std::uint8_t*>(e[2]) + 1) == 1435);
  EXPECT_TRUE(busy_note);

  g_busy = false;
  send(profile_list_handler, 566);
  ASSERT_EQ(g_sent.count, 1);
  EXPECT_EQ(g_sent.request, PROFILE_SEND_REQUEST);
  const Bytes& m = g_sent.message;
  ASSERT_GE(m.size(), 1u);
  EXPECT_EQ(m[0], '0');
  std::map<int, Bytes> items;
  for (std::size_t at = 1; at + 3 <= m.size();) {
    const std::size_t len = static_cast<std::size_t>(m[at + 1] << 8 | m[at + 2]);
    items[m[at]] = Bytes(m.begin() + static_cast<long>(at + 3), m.begin() + static_cast<long>(at + 3 + len));
    at += 3 + len;
  }
  EXPECT_EQ(items[4], (Bytes{0, 'M', 0, 'i', 0, 'n', 0, 'e'}));
  EXPECT_EQ(items[3], tune);
  // Profile 2's saver picture slot holds no picture: its built-in one goes.
  ASSERT_EQ(items[6].size(), 4u + 72 * 28 / 8);
  EXPECT_EQ(Bytes(items[6].begin(), items[6].begin() + 4), (Bytes{0, 72, 28, 1}));
}

TEST_F(ProfileApps, RenamingToTheBuiltInNameStoresNoUserName) {
  ui_word(UI_WORD_PROFILE_FOCUS) = 4;
  EXPECT_EQ(send(profile_rename_handler, APPL_ENTER), APPL_HANDLED);
  Ucs2Char* buffer = editor_text_get();
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"My style 1") << "the built-in name to edit";
  const std::u16string typed = u"Work";
  for (std::size_t i = 0; i <= typed.size(); ++i) buffer[i] = i < typed.size() ? typed[i] : 0;
  EXPECT_EQ(send(profile_rename_handler, 1400), APPL_CLOSE_DONE);
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 1> got{};
  ASSERT_TRUE(profile_user_name(4, &got));
  EXPECT_EQ(inline_text(profile_name_ref(4)), u"Work");

  send(profile_rename_handler, APPL_ENTER);
  buffer = editor_text_get();
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer)), u"Work");
  const std::u16string builtin = u"My style 1";
  for (std::size_t i = 0; i <= builtin.size(); ++i) buffer[i] = i < builtin.size() ? builtin[i] : 0;
  send(profile_rename_handler, 1400);
  EXPECT_FALSE(profile_user_name(4, &got));
  EXPECT_EQ(load_be16(profile_name_ref(4) + 1), 1067);
}

}  // namespace

namespace {

// A received profile as the content reader builds it: a name and a tone record.
ProfileMessageRecord* received_profile(const std::u16string& name) {
  auto* r = static_cast<ProfileMessageRecord*>(os_mem_alloc(sizeof(ProfileMessageRecord)));
  *r = ProfileMessageRecord{};
  r->name = static_cast<Ucs2String>(os_mem_alloc((name.size() + 1) * sizeof(Ucs2Char)));
  for (std::size_t i = 0; i < name.size(); ++i) r->name[i] = name[i];
  r->name[name.size()] = 0;
  // Two quarter notes, as the tone codec writes them.
  const char* text = "4c2 4d2";
  const std::uint16_t count = ringtone_text_count(text);
  std::vector<std::uint8_t> tune(ringtone_ota_size(count));
  std::uint16_t length = 0;
  ringtone_text_to_ota(text, count, 14, tune.data(), &length, "Tune");
  r->tone = static_cast<std::uint8_t*>(os_mem_alloc(PROFILE_TONE_RECORD));
  std::memset(r->tone, 0, PROFILE_TONE_RECORD);
  store_le16(r->tone, PROFILE_TONE_MARK);
  store_le16(r->tone + 2, length);
  std::memcpy(r->tone + 4, tune.data(), length);
  return r;
}

class ReceivedProfile : public ProfileApps {
 protected:
  void SetUp() override {
    ProfileApps::SetUp();
    content_store_reset();
    profile_received_reset();
  }
  void TearDown() override {
    profile_received_reset();
    drain();
    content_store_reset();
    ProfileApps::TearDown();
  }
  // The ring's events; a play request's record is released as the tone player would.
  std::vector<std::array<std::uintptr_t, 3>> drain() {
    std::vector<std::array<std::uintptr_t, 3>> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;) {
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[1]});
      if (code == 412) {
        auto* t = reinterpret_cast<ToneRecord*>(UiEventArgs.arg[0]);
        os_mem_free(const_cast<std::uint8_t*>(t->sequence));
        os_mem_free(t);
      }
    }
    return out;
  }
  static bool has(const std::vector<std::array<std::uintptr_t, 3>>& v, std::uintptr_t code, std::uintptr_t a) {
    for (const auto& e : v)
      if (e[0] == code && e[1] == a) return true;
    return false;
  }
  static std::uint16_t go(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
    UiEventArgs.count = 3;
    UiEventArgs.arg = {a, b, c};
    return profile_received_appl(code);
  }
};

TEST_F(ReceivedProfile, ItsTonePlaysAndSavingStoresItIntoTheChosenProfile) {
  content_message_store(CONTENT_PROFILE, nullptr, nullptr, received_profile(u"Party"), false, true);
  drain();
  ASSERT_EQ(go(APPL_ENTER, APPL_PROFILE_RECEIVED), APPL_HANDLED);
  EXPECT_EQ(content_message_count(CONTENT_PROFILE), 0);
  // The tone it has, no picture, then the static entries.
  std::vector<std::uint16_t> items;
  for (std::uint8_t i = 1; const DynMenuItem* it = menu_dyn_item_get(CONTENT_OPTIONS_LIST, i); ++i)
    items.push_back(it->event);
  EXPECT_EQ(items, (std::vector<std::uint16_t>{EV_PROFILE_ITEM, EV_CONTENT_SAVE, EV_CONTENT_DISCARD, EV_CONTENT_DETAILS}));
  drain();
  EXPECT_EQ(go(EV_PROFILE_ITEM, PROFILE_ITEM_TONE), APPL_HANDLED);
  const auto played = drain();
  EXPECT_TRUE(profile_received_state().playing);
  EXPECT_TRUE(has(played, 550, CONTENT_NOTE_PROFILE_TONE));
  // The tune's end marker (second argument 14) stops it.
  EXPECT_EQ(go(1350, 0x40, 14), APPL_HANDLED);
  EXPECT_TRUE(has(drain(), 401, CONTENT_TONE_STOP_ID));
  EXPECT_FALSE(profile_received_state().playing);

  EXPECT_EQ(go(EV_CONTENT_SAVE), APPL_HANDLED);
  ASSERT_NE(menu_dyn_header(PROFILE_LIST), nullptr);
  EXPECT_TRUE(profile_received_state().choosing);
  const DynMenuItem* first = menu_dyn_item_get(PROFILE_LIST, 1);
  ASSERT_NE(first, nullptr);
  const auto n = static_cast<std::uint8_t>(first->value);
  EXPECT_NE(ProfileTable[n].flags & PROFILE_F_REPLACEABLE, 0);
  EXPECT_EQ(go(560, n), APPL_CLOSE_DONE);
  EXPECT_TRUE(has(drain(), 550, 3));
  std::array<Ucs2Char, PROFILE_NAME_CHARS + 1> name{};
  ASSERT_TRUE(profile_user_name(n, &name));
  EXPECT_EQ(std::u16string(name.begin(), name.begin() + 5), u"Party");
  EXPECT_EQ(profile_received_state().record, nullptr);
}

TEST_F(ReceivedProfile, DiscardingAtOnceReleasesOneAndAnUnsavedOneGoesBack) {
  content_message_store(CONTENT_PROFILE, nullptr, nullptr, received_profile(u"One"), false, true);
  content_message_store(CONTENT_PROFILE, nullptr, nullptr, received_profile(u"Two"), false, true);
  drain();
  // 218 asks at once about the one it takes; the answer releases it and the other stays.
  ASSERT_EQ(go(APPL_ENTER, APPL_PROFILE_RECEIVED_DISCARD), APPL_HANDLED);
  EXPECT_TRUE(profile_received_state().asking);
  EXPECT_EQ(go(EV_PROFILE_DISCARDED), APPL_CLOSE_BACKSTEP);
  EXPECT_TRUE(has(drain(), 550, 3));
  EXPECT_EQ(content_message_count(CONTENT_PROFILE), 1);
  // Left unsaved, a profile goes back to the table.
  ASSERT_EQ(go(APPL_ENTER, APPL_PROFILE_RECEIVED), APPL_HANDLED);
  EXPECT_EQ(content_message_count(CONTENT_PROFILE), 0);
  EXPECT_EQ(go(APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(content_message_count(CONTENT_PROFILE), 1);
  EXPECT_NE(Softnotes.slot[SOFTNOTE_PROFILE_RECEIVED].data, nullptr);
}

}  // namespace
