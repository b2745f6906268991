#include "mmi/apps/content/content_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "host/services/shell_files.h"
#include "mmi/apps/content/content_test_env.h"
#include "mmi/apps/content/msg_alert.h"
#include "mmi/apps/content/ota_picture.h"
#include "mmi/apps/content/vcalendar.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_id.h"

namespace {

struct Raised {
  std::uint16_t code;
  std::uintptr_t a, b;
  bool operator==(const Raised& o) const { return code == o.code && a == o.a && b == o.b; }
};

std::vector<Raised> drain() {
  std::vector<Raised> out;
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next())
    out.push_back({c, UiEventArgs.arg[0], UiEventArgs.arg[1]});
  return out;
}

bool has(const std::vector<Raised>& v, std::uint16_t code) {
  for (const Raised& r : v)
    if (r.code == code) return true;
  return false;
}

void* block(std::size_t n = 8) {
  void* b = os_mem_alloc(n);
  std::memset(b, 0, n);
  return b;
}

const std::uint8_t kSender[12] = {12, 0x91, 0x44, 0x77, 0x00, 0x09, 0x10, 0x32};
const std::uint8_t kStamp[7] = {0x15, 0x30, 0x40, 0x50, 0x60, 0x70, 0x00};  // 51-03-04 05:06:07

class ContentStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_store_reset();
    softnote_reset();
    ui_event_hooks_init();
    drain();
    ui_word(UI_WORD_CALL_ACTIVE) = 0;
    ui_word(UI_WORD_MESSAGE_ALERT) = 2;
  }
  void TearDown() override {
    drain();
    content_store_reset();
    softnote_reset();
    ui_event_hooks_init();
  }
  const std::uint8_t* note(std::uint8_t type) { return static_cast<const std::uint8_t*>(Softnotes.slot[type].data); }
};

TEST_F(ContentStoreTest, TwoCardsShowTheCountAndTakingOneLeavesTheOther) {
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, block());
  const std::vector<Raised> first = drain();
  EXPECT_TRUE(has(first, 400));  // the alert: tone 61 at the setting's volume
  for (const Raised& r : first)
    if (r.code == 400) {
      EXPECT_EQ(r.a, 61u);
      EXPECT_EQ(r.b, 241u);
    }
  EXPECT_TRUE(has(first, 501));
  ASSERT_NE(note(SOFTNOTE_CARD_RECEIVED), nullptr);
  EXPECT_EQ(note(SOFTNOTE_CARD_RECEIVED)[1], 493 >> 8);
  EXPECT_EQ(note(SOFTNOTE_CARD_RECEIVED)[2], 493 & 0xFF);
  content_message_received(CONTENT_BUSINESS_CARD, nullptr, nullptr, block());
  EXPECT_EQ(content_message_count(CONTENT_BUSINESS_CARD), 2);
  EXPECT_EQ(note(SOFTNOTE_CARD_RECEIVED)[1], kTextRefInline);  // text 492 formatted with 2
  std::uint8_t sender[12], stamp[7];
  void* r = content_message_take(CONTENT_BUSINESS_CARD, sender, stamp);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::memcmp(sender, kSender, 12), 0);
  EXPECT_EQ(std::memcmp(stamp, kStamp, 7), 0);
  os_mem_free(r);
  r = content_message_take(CONTENT_BUSINESS_CARD, sender, stamp);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(sender[0], 0xFF);  // unknown sender
  EXPECT_EQ(stamp[6], 0xFF);
  os_mem_free(r);
  EXPECT_EQ(content_message_take(CONTENT_BUSINESS_CARD, nullptr, nullptr), nullptr);
}

TEST_F(ContentStoreTest, AFullTableReleasesTheEleventh) {
  for (int i = 0; i < 10; ++i) content_message_store(CONTENT_CALENDAR_NOTE, nullptr, nullptr, block(), false, false);
  EXPECT_EQ(content_message_count(CONTENT_CALENDAR_NOTE), 10);
  // A picture message with all its parts: released whole (the leak checker watches).
  auto* pic = static_cast<PictureMessageRecord*>(block(sizeof(PictureMessageRecord)));
  pic->text = static_cast<Ucs2String>(block(4));
  pic->picture = static_cast<PictureMessageBitmap*>(block(sizeof(PictureMessageBitmap)));
  pic->picture->pixels = static_cast<std::uint8_t*>(block(252));
  content_message_store(CONTENT_PICTURE_MESSAGE, nullptr, nullptr, pic, true, true);
  EXPECT_EQ(content_message_count(CONTENT_PICTURE_MESSAGE), 0);
  EXPECT_EQ(Softnotes.slot[SOFTNOTE_PICTURE_RECEIVED].state, SOFTNOTE_EMPTY);
}

TEST_F(ContentStoreTest, SoftNotesChosenAndDropped) {
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, block());
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, block());
  content_message_received(CONTENT_RINGING_TONE, kSender, kStamp, block());
  drain();
  // The first stored item put the soft-note hook in front of the routers; once only.
  std::size_t hooks = 0;
  for (std::size_t i = 0; i < ui_event_hooks.count; ++i)
    if (ui_event_hooks.entries[i].handler == content_soft_note_cleared) ++hooks;
  EXPECT_EQ(hooks, 1u);
  // Chosen (reason 2): the delete confirmation with its text.
  UiEventArgs = {2, {SOFTNOTE_CARD_RECEIVED, 2, 0}};
  content_soft_note_cleared(1522);
  ASSERT_NE(note(SOFTNOTE_CARD_DELETE), nullptr);
  EXPECT_EQ(note(SOFTNOTE_CARD_DELETE)[2], 38);
  // The confirmation accepted (reason 2): every card released, the tone kept.
  UiEventArgs = {2, {SOFTNOTE_CARD_DELETE, 2, 0}};
  content_soft_note_cleared(1522);
  EXPECT_EQ(content_message_count(CONTENT_BUSINESS_CARD), 0);
  EXPECT_EQ(content_message_count(CONTENT_RINGING_TONE), 1);
  // Dropping the tone's soft note (reason 5) releases the tone.
  UiEventArgs = {2, {SOFTNOTE_TONE_RECEIVED, 5, 0}};
  content_soft_note_cleared(1522);
  EXPECT_EQ(content_message_count(CONTENT_RINGING_TONE), 0);
  // Other soft notes and reasons leave the store alone.
  content_message_received(CONTENT_OPERATOR_LOGO, kSender, kStamp, block());
  UiEventArgs = {2, {SOFTNOTE_LOGO_RECEIVED, 4, 0}};
  content_soft_note_cleared(1522);
  UiEventArgs = {2, {17, 5, 0}};
  content_soft_note_cleared(1522);
  EXPECT_EQ(content_message_count(CONTENT_OPERATOR_LOGO), 1);
}

TEST_F(ContentStoreTest, AlertRules) {
  struct Case {
    std::uint16_t call, setting;
    bool tone;
    std::uintptr_t id, volume;
    bool done;
  };
  const Case cases[] = {
      {1, 0, false, 0, 0, false},  // in a call: nothing at all
      {2, 0, true, 20, 241, true},
      {0, 0, true, 60, 240, true},
      {0, 4, true, 63, 241, true},
      {0, 9, false, 0, 0, true},
  };
  for (const Case& c : cases) {
    ui_word(UI_WORD_CALL_ACTIVE) = c.call;
    ui_word(UI_WORD_MESSAGE_ALERT) = c.setting;
    msg_alert_tone_play();
    const std::vector<Raised> got = drain();
    EXPECT_EQ(has(got, 400), c.tone) << c.call << " " << c.setting;
    EXPECT_EQ(has(got, 501), c.done);
    for (const Raised& r : got) {
      if (r.code == 400) {
        EXPECT_EQ(r, (Raised{400, c.id, c.volume}));
      }
    }
  }
}

std::u16string text(const Ucs2Char* s, std::size_t n) { return std::u16string(s, s + n); }

TEST_F(ContentStoreTest, DetailsTextAndTheNotificationRecord) {
  Ucs2Char buf[CONTENT_DETAILS_CHARS];
  // No language package here: the two texts format to nothing, the separators stay.
  const std::size_t n = content_details_text(buf, kSender, kStamp, true);
  EXPECT_EQ(text(buf, n), std::u16string(u"\f\f"));
  std::uint8_t unknown[12];
  std::memset(unknown, 0xFF, sizeof unknown);
  EXPECT_EQ(content_details_text(buf, unknown, unknown, false), 0u);

  auto* r = static_cast<NotificationRecord*>(block(sizeof(NotificationRecord)));
  r->type = 3;
  std::strcpy(r->field2, "Bob");
  std::strcpy(r->field3, "Ann");
  std::strcpy(r->field5, "gone");
  content_message_received(CONTENT_NOTIFICATION, kSender, kStamp, r);
  EXPECT_TRUE(ContentStore.notification_received);
  EXPECT_STREQ(ContentStore.notification[2].data(), "Bob");
  EXPECT_STREQ(ContentStore.notification[5].data(), "");  // field 5 is not kept
  EXPECT_TRUE(has(drain(), 550));
  for (const ContentSlot& s : ContentStore.slot) EXPECT_EQ(s.kind, 0);
}

// With the language package's texts: the sender is named from the phonebook above its number;
// a number the phonebook does not know stands alone.
TEST_F(ContentStoreTest, DetailsNameTheSenderFromThePhonebook) {
  ASSERT_NE(ppm_test::built_package_load(), nullptr);
  ppm_test::package_texts_use();
  text_language_set(LANG_FALLBACK);
  static std::vector<std::string> asked;
  asked.clear();
  struct Case {
    const char* name;  // what the phonebook knows, null nothing
    std::u16string from;
  };
  for (const Case& c : {Case{"Ann", u"From: Ann\n+447700900123\f"}, Case{nullptr, u"From: +447700900123\f"}}) {
    static const char* known;
    known = c.name;
    ContentStoreHooks hooks;
    hooks.pb_name_by_number = [](const char* number) -> Ucs2Char* {
      asked.emplace_back(number);
      if (known == nullptr) return nullptr;
      const std::size_t n = std::strlen(known);
      auto* name = static_cast<Ucs2Char*>(os_mem_alloc(static_cast<std::uint32_t>((n + 1) * sizeof(Ucs2Char))));
      for (std::size_t i = 0; i <= n; ++i) name[i] = static_cast<unsigned char>(known[i]);
      return name;
    };
    content_store_hooks_set(hooks);
    Ucs2Char buf[CONTENT_DETAILS_CHARS];
    const std::u16string shown = text(buf, content_details_text(buf, kSender, kStamp, false));
    EXPECT_EQ(shown.substr(0, c.from.size()), c.from);
    EXPECT_NE(shown.find(u"Time: "), std::u16string::npos) << "the time follows";
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), "+447700900123");
  }
  content_store_hooks_set({});
}

}  // namespace
