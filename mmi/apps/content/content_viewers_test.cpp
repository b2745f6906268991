// The viewers of received content through the application manager: the options of each kind,
// a ringing tone played and stopped, discarding (also while it plays), saving into the tone
// store and the phonebook, an item left unsaved going back to the table with its soft note,
// the logo and calendar saves through their stores, and the details.
#include "mmi/apps/content/content_viewers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mmi/apps/content/content_store.h"
#include "mmi/apps/content/content_test_env.h"
#include "mmi/apps/content/content_tone.h"
#include "mmi/apps/content/ota_picture.h"
#include "mmi/apps/tones/ringtone_text.h"
#include "mmi/apps/tones/tone_apps.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"

namespace {

struct Raised {
  std::uint16_t code;
  std::uintptr_t a, b, c;
};

const std::uint8_t kSender[12] = {12, 0x91, 0x44, 0x77, 0x00, 0x09, 0x10, 0x32};
const std::uint8_t kStamp[7] = {0x15, 0x30, 0x40, 0x50, 0x60, 0x70, 0x00};

// What the stand-in applications the viewers start do: 117 and 174 close at once as saved.
std::vector<std::uint16_t> g_started;
std::uint16_t saved_at_once(std::uint16_t code) {
  if (code == APPL_ENTER) {
    g_started.push_back(static_cast<std::uint16_t>(UiEventArgs.arg[0]));
    return APPL_CLOSE_DONE;
  }
  return code;
}

std::vector<const std::uint8_t*> g_logos;
int g_reminder_result = 0;
std::vector<std::string> g_reminders;

class Viewers : public ::testing::Test {
 protected:
  void SetUp() override {
    while (ui_event_ring_next() != UI_QUEUE_EMPTY) {
    }
    UiWords = {};
    win_reset();
    ui_services() = ui_services_default();
    appl_table_reset();
    appl_history = ApplHistory{};
    appl_current_set(APPL_IDLE);
    menu_reset();
    note_reset();
    softnote_reset();
    ui_event_hooks_init();
    content_store_reset();
    content_viewers_reset();
    content_viewers_install();
    appl_handler_set(117, saved_at_once);
    appl_handler_set(APPL_TONE_SAVE, saved_at_once);
    g_started.clear();
    g_logos.clear();
    g_reminders.clear();
    g_reminder_result = 0;
    ContentViewerHooks hooks;
    hooks.operator_logo_store = [](const std::uint8_t* r) { g_logos.push_back(r); };
    hooks.reminder_add = [](const CalendarNoteRecord* n) {
      g_reminders.emplace_back(n->text);
      return g_reminder_result;
    };
    content_viewer_hooks_set(hooks);
    raised.clear();
  }
  void TearDown() override {
    pump();
    if (query_is_open()) query_close();
    content_viewers_reset();
    content_viewer_hooks_set({});
    content_store_reset();
    menu_reset();
    note_reset();
    softnote_reset();
    ui_event_hooks_init();
    win_reset();
  }

  std::vector<Raised> raised;
  void pump() {
    for (int n = 0; n < 2000; ++n) {
      const std::uint16_t code = ui_event_ring_next();
      if (code == UI_QUEUE_EMPTY) return;
      const auto& a = UiEventArgs.arg;
      raised.push_back({code, a[0], a[1], a[2]});
      if (code == 412) {
        // The tone player would take the record and its note list.
        auto* r = reinterpret_cast<ToneRecord*>(a[0]);
        os_mem_free(const_cast<std::uint8_t*>(r->sequence));
        os_mem_free(r);
        continue;
      }
      // The UI task's order: the applications, the menus, the queries.
      std::uint16_t left = appl_manager(code);
      left = menu_event(left);
      query_event(left);
    }
    FAIL() << "events kept coming";
  }
  void go(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
    raised.clear();
    ui_event_raise(ui_event_word(code, 3), a, b, c);
    pump();
  }
  bool saw(std::uint16_t code, std::uintptr_t a) const {
    for (const Raised& r : raised)
      if (r.code == code && r.a == a) return true;
    return false;
  }
  // The note of a kind with its text id, as raised.
  bool noted(std::uintptr_t kind, std::uint16_t text) const {
    for (const Raised& r : raised)
      if (r.code == 550 && r.a == kind && r.b != 0 && load_be16(reinterpret_cast<const std::uint8_t*>(r.b) + 1) == text)
        return true;
    return false;
  }
  static std::vector<std::uint16_t> option_events() {
    std::vector<std::uint16_t> out;
    // Item 0 is the list's own.
    for (std::uint8_t i = 1; const DynMenuItem* it = menu_dyn_item_get(CONTENT_OPTIONS_LIST, i); ++i)
      out.push_back(it->event);
    return out;
  }

  static std::uint8_t* tone(const char* text = "4c2 8d2 8e2", const char* title = "Tune") {
    auto* r = static_cast<std::uint8_t*>(os_mem_alloc(CONTENT_TONE_RECORD));
    std::memset(r, 0, CONTENT_TONE_RECORD);
    const std::uint16_t count = ringtone_text_count(text);
    std::vector<std::uint8_t> out(ringtone_ota_size(count));
    std::uint16_t length = 0;
    ringtone_text_to_ota(text, count, 14, out.data(), &length, title);
    store_le16(r + 2, length);
    std::memcpy(r + 4, out.data(), length);
    return r;
  }
  static BusinessCardRecord* card(const char* number) { return business_card_make(number, nullptr); }
};

TEST_F(Viewers, EachKindOpensItsOptionsOnTheOldestItem) {
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, card("111"));
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, card("222"));
  pump();
  go(APPL_START, APPL_CONTENT_CARD);
  EXPECT_EQ(appl_current(), APPL_CONTENT_CARD);
  EXPECT_STREQ(static_cast<const BusinessCardRecord*>(content_viewer_state().record)->number, "111");
  EXPECT_EQ(content_message_count(CONTENT_BUSINESS_CARD), 1);
  EXPECT_EQ(option_events(), (std::vector<std::uint16_t>{EV_CONTENT_SHOW, EV_CONTENT_SAVE, EV_CONTENT_DISCARD,
                                                         EV_CONTENT_DETAILS}));
  // Nothing of another kind: the viewer does not open.
  go(APPL_BACK);
  go(APPL_START, APPL_CONTENT_LOGO);
  EXPECT_NE(appl_current(), APPL_CONTENT_LOGO);
}

TEST_F(Viewers, ATonePlaysStopsAndIsDiscardedWhilePlaying) {
  content_message_received(CONTENT_RINGING_TONE, kSender, kStamp, tone());
  pump();
  go(APPL_START, APPL_CONTENT_TONE);
  ASSERT_EQ(appl_current(), APPL_CONTENT_TONE);
  EXPECT_EQ(Softnotes.slot[SOFTNOTE_TONE_RECEIVED].state, SOFTNOTE_EMPTY);
  go(EV_CONTENT_SHOW);
  bool played = false;
  for (const Raised& r : raised)
    if (r.code == 412 && r.b == 242 && r.c == CONTENT_TONE_ID) played = true;
  EXPECT_TRUE(played);
  EXPECT_TRUE(saw(550, CONTENT_NOTE_TONE));  // "Playing" with the tune's title
  EXPECT_TRUE(content_viewer_state().playing);
  // The tone's end stops it; back shows the options again.
  go(1350, CONTENT_TONE_ID, 14);
  EXPECT_TRUE(saw(401, CONTENT_TONE_STOP_ID));
  EXPECT_FALSE(content_viewer_state().playing);
  go(1515);
  EXPECT_FALSE(content_viewer_state().shown);
  // Played again and discarded: stopped first, released on the answer, ended with the note.
  go(EV_CONTENT_SHOW);
  go(EV_CONTENT_DISCARD);
  EXPECT_TRUE(saw(401, CONTENT_TONE_STOP_ID));
  EXPECT_TRUE(content_viewer_state().asking);
  go(840);
  EXPECT_EQ(content_viewer_state().record, nullptr);
  EXPECT_TRUE(noted(CONTENT_NOTE_DISCARDED, 1148));
  go(552);
  EXPECT_NE(appl_current(), APPL_CONTENT_TONE);
  EXPECT_EQ(content_message_count(CONTENT_RINGING_TONE), 0);
  EXPECT_EQ(Softnotes.slot[SOFTNOTE_TONE_RECEIVED].state, SOFTNOTE_EMPTY);
}

TEST_F(Viewers, SavingATuneHandsItToTheToneStoreAndGoesToTheNext) {
  content_message_received(CONTENT_RINGING_TONE, kSender, kStamp, tone("4c2", "One"));
  content_message_received(CONTENT_RINGING_TONE, kSender, kStamp, tone("4d2", "Two"));
  pump();
  go(APPL_START, APPL_CONTENT_TONE);
  const void* first = content_viewer_state().record;
  go(EV_CONTENT_SAVE);
  ASSERT_EQ(g_started, std::vector<std::uint16_t>{APPL_TONE_SAVE});
  // The second tone is now the viewer's; the table is empty.
  EXPECT_EQ(appl_current(), APPL_CONTENT_TONE);
  EXPECT_NE(content_viewer_state().record, nullptr);
  EXPECT_NE(content_viewer_state().record, first);
  EXPECT_EQ(content_message_count(CONTENT_RINGING_TONE), 0);
}

TEST_F(Viewers, AnItemLeftUnsavedGoesBackAndTheSoftNoteFollows) {
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, card("111"));
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, card("222"));
  pump();
  go(APPL_START, APPL_CONTENT_CARD);
  // Saved through the phonebook: the next card is taken.
  go(EV_CONTENT_SAVE);
  EXPECT_EQ(g_started, std::vector<std::uint16_t>{117});
  ASSERT_EQ(appl_current(), APPL_CONTENT_CARD);
  EXPECT_STREQ(static_cast<const BusinessCardRecord*>(content_viewer_state().record)->number, "222");
  // Left for good unsaved: back in the table, the soft note with the single card's text.
  go(APPL_LEAVE_REQ);
  EXPECT_EQ(content_message_count(CONTENT_BUSINESS_CARD), 1);
  ASSERT_NE(Softnotes.slot[SOFTNOTE_CARD_RECEIVED].data, nullptr);
  EXPECT_EQ(load_be16(static_cast<const std::uint8_t*>(Softnotes.slot[SOFTNOTE_CARD_RECEIVED].data) + 1), 493);
}

TEST_F(Viewers, BackStartsTheViewerAgainOnTheNextItem) {
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, card("111"));
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, card("222"));
  pump();
  go(APPL_START, APPL_CONTENT_CARD);
  go(APPL_BACK);
  ASSERT_EQ(appl_current(), APPL_CONTENT_CARD);
  EXPECT_STREQ(static_cast<const BusinessCardRecord*>(content_viewer_state().record)->number, "222");
  EXPECT_EQ(content_message_count(CONTENT_BUSINESS_CARD), 1);
  // Step back from the options asks to discard; the answer releases it.
  go(1515);
  EXPECT_TRUE(content_viewer_state().asking);
  go(840);
  EXPECT_TRUE(noted(CONTENT_NOTE_DISCARDED, 491));
  go(552);
  ASSERT_EQ(appl_current(), APPL_CONTENT_CARD);
  EXPECT_STREQ(static_cast<const BusinessCardRecord*>(content_viewer_state().record)->number, "111");
}

// The discarded note ends by a key (552) or on its own (1433, which closes it without a 552):
// either way the viewer goes on to the next item, and ends once none is left.
TEST_F(Viewers, TheDiscardedNoteGoesOnWhetherAKeyOrItsTimeEndsIt) {
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, card("111"));
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, card("222"));
  pump();
  go(APPL_START, APPL_CONTENT_CARD);
  for (const char* number : {"111", "222"}) {
    SCOPED_TRACE(number);
    ASSERT_EQ(appl_current(), APPL_CONTENT_CARD);
    ASSERT_NE(content_viewer_state().record, nullptr);
    EXPECT_STREQ(static_cast<const BusinessCardRecord*>(content_viewer_state().record)->number, number);
    go(EV_CONTENT_DISCARD);
    go(840);
    EXPECT_TRUE(noted(CONTENT_NOTE_DISCARDED, 491));
    go(std::string(number) == "111" ? 552 : 1433);
  }
  EXPECT_NE(appl_current(), APPL_CONTENT_CARD);
  EXPECT_EQ(content_message_count(CONTENT_BUSINESS_CARD), 0);
  EXPECT_EQ(Softnotes.slot[SOFTNOTE_CARD_RECEIVED].state, SOFTNOTE_EMPTY);
}

TEST_F(Viewers, LogoAndCalendarSaveThroughTheirStores) {
  auto* logo = static_cast<std::uint8_t*>(os_mem_alloc(LOGO_RECORD_SIZE));
  std::memset(logo, 0, LOGO_RECORD_SIZE);
  content_message_received(CONTENT_OPERATOR_LOGO, kSender, kStamp, logo);
  pump();
  go(APPL_START, APPL_CONTENT_LOGO);
  go(EV_CONTENT_SAVE);
  ASSERT_EQ(g_logos.size(), 1u);
  EXPECT_TRUE(noted(3, 1139));
  EXPECT_NE(appl_current(), APPL_CONTENT_LOGO);

  // A full reminder list asks, and its acceptance opens the reminder list; a saved one notes it.
  struct Case {
    int result;
    bool kept;
  };
  for (const Case c : {Case{0, false}, Case{1, true}}) {
    SCOPED_TRACE(c.result);
    auto* cal = static_cast<CalendarNoteRecord*>(os_mem_alloc(sizeof(CalendarNoteRecord)));
    std::memset(cal, 0, sizeof *cal);
    std::strcpy(cal->text, "Dentist");
    content_message_received(CONTENT_CALENDAR_NOTE, kSender, kStamp, cal);
    pump();
    g_reminder_result = c.result;
    go(APPL_START, APPL_CONTENT_CALENDAR);
    go(EV_CONTENT_SAVE);
    EXPECT_EQ(g_reminders.back(), "Dentist");
    EXPECT_EQ(noted(3, 300), !c.kept);
    EXPECT_EQ(content_viewer_state().record != nullptr, c.kept);
    if (c.kept) {
      go(840);
      EXPECT_TRUE(saw(APPL_START, 178));
      // The viewer keeps the note beneath the list.
      EXPECT_NE(content_viewer_state().record, nullptr);
    }
  }
}

// Show hands the note to the reminder view and Back takes it away again; every way out of the
// shown note (back to the options, discarding, leaving) clears what was shown, once.
TEST_F(Viewers, ACalendarNoteShowsThroughTheReminderViewUntilItIsLeft) {
  static std::vector<std::string> shown;
  static int hidden = 0;
  shown.clear();
  hidden = 0;
  ContentViewerHooks hooks;
  hooks.reminder_show = [](const CalendarNoteRecord* n) { shown.emplace_back(n->text); };
  hooks.reminder_hide = [] { ++hidden; };
  content_viewer_hooks_set(hooks);
  enum class Out { BACK, DISCARD, LEAVE };
  for (const Out out : {Out::BACK, Out::DISCARD, Out::LEAVE}) {
    SCOPED_TRACE(static_cast<int>(out));
    shown.clear();
    hidden = 0;
    auto* cal = static_cast<CalendarNoteRecord*>(os_mem_alloc(sizeof(CalendarNoteRecord)));
    std::memset(cal, 0, sizeof *cal);
    std::strcpy(cal->text, "Dentist");
    content_message_received(CONTENT_CALENDAR_NOTE, kSender, kStamp, cal);
    pump();
    go(APPL_START, APPL_CONTENT_CALENDAR);
    go(EV_CONTENT_SHOW);
    ASSERT_EQ(shown, std::vector<std::string>{"Dentist"});
    EXPECT_TRUE(content_viewer_state().shown);
    EXPECT_FALSE(query_is_open()) << "no query of the text over the reminder view";
    EXPECT_EQ(hidden, 0);
    switch (out) {
      case Out::BACK:
        go(1515);
        EXPECT_FALSE(content_viewer_state().shown);
        EXPECT_EQ(option_events().size(), 4u) << "the options again";
        go(EV_CONTENT_DISCARD);
        go(840);
        go(552);
        break;
      case Out::DISCARD:
        go(EV_CONTENT_DISCARD);
        EXPECT_EQ(hidden, 1) << "the question replaces the shown note";
        go(840);
        go(552);
        break;
      case Out::LEAVE:
        go(APPL_LEAVE_REQ);
        break;
    }
    EXPECT_EQ(hidden, 1);
    content_viewers_reset();
    content_store_reset();
  }
}

TEST_F(Viewers, DetailsShowTheSenderOrSayThereAreNone) {
  content_message_received(CONTENT_BUSINESS_CARD, kSender, kStamp, card("111"));
  content_message_received(CONTENT_BUSINESS_CARD, nullptr, nullptr, card("222"));
  pump();
  go(APPL_START, APPL_CONTENT_CARD);
  go(EV_CONTENT_DETAILS);
  EXPECT_EQ(appl_current(), APPL_CONTENT_DETAILS);
  EXPECT_TRUE(query_is_open());
  go(840);
  EXPECT_EQ(appl_current(), APPL_CONTENT_CARD);
  // The card without a sender or time.
  go(APPL_BACK);
  ASSERT_EQ(appl_current(), APPL_CONTENT_CARD);
  go(EV_CONTENT_DETAILS);
  EXPECT_TRUE(noted(2, 816));
  EXPECT_EQ(appl_current(), APPL_CONTENT_CARD);
}

}  // namespace
