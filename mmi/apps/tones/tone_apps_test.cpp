// The tone settings screens driven event by event: the delayed preview of the ringing tone
// list, no preview in a call, the loudest volume's confirmation and saving a received tone.
#include "mmi/apps/tones/tone_apps.h"

#include <gtest/gtest.h>

#include <vector>

#include "host/services/phone_heap.h"
#include "mmi/apps/tones/personal_tones.h"
#include "mmi/apps/tones/tone_settings.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/win/win_manager.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_test_package.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

using pmm_test::Bytes;

const Bytes kTune = {0x02, 0x4A, 0x3A, 0x49, 0x21, 0xA4, 0x04, 0x00, 0x0B, 0x1A, 0xCA, 0xEA, 0x22, 0x80, 0x00};

int g_stored = 0;

class ToneApps : public pmm_test::PmmFixture {
 protected:
  void SetUp() override {
    ASSERT_EQ(PhoneHeapCreate(), 1);
    PmmFixture::SetUp();
    UiWords = {};
    UiEventRing = {};
    UiEventArgs = {};
    menu_dyn_reset();
    tone_settings_reset();
    router_call_sink_set(nullptr);
    g_stored = 0;
    ToneAppHooks hooks;
    hooks.profile_store_edited = [] { return ++g_stored; };
    tone_app_hooks_set(hooks);
    tone_apps_reset();
  }
  void TearDown() override {
    events();
    tone_apps_reset();
    tone_settings_reset();
    menu_dyn_reset();
    // The windows' blocks go back to the heap they came from.
    win_reset();
    status_reset();
    editor_reset();
    PmmFixture::TearDown();
    ASSERT_EQ(PhoneHeapCreate(), 1);
  }
  static std::uint16_t send(std::uint16_t (*handler)(std::uint16_t), std::uint16_t code, std::uintptr_t a = 0,
                            std::uintptr_t b = 0) {
    UiEventArgs.count = 2;
    UiEventArgs.arg = {a, b, 0};
    return handler(code);
  }
  // The raised events' codes with their first and third arguments; tone requests released.
  std::vector<std::array<std::uintptr_t, 3>> events() {
    std::vector<std::array<std::uintptr_t, 3>> out;
    for (std::uint16_t code; (code = ui_event_ring_next()) != UI_QUEUE_EMPTY;) {
      out.push_back({code, UiEventArgs.arg[0], UiEventArgs.arg[2]});
      if (code == 412) {
        auto* r = reinterpret_cast<ToneRecord*>(UiEventArgs.arg[0]);
        if (UiEventArgs.arg[2] <= TONE_DYNAMIC_SEQUENCE_LAST) os_mem_free(const_cast<std::uint8_t*>(r->sequence));
        os_mem_free(r);
      }
    }
    return out;
  }
  static int count(const std::vector<std::array<std::uintptr_t, 3>>& ev, std::uintptr_t code) {
    int n = 0;
    for (const auto& e : ev) n += e[0] == code;
    return n;
  }
};

TEST_F(ToneApps, ARingingToneIsPreviewedFromTheSecondHighlightOnOutsideCalls) {
  ASSERT_TRUE(personal_tone_write(0, kTune.data(), kTune.size(), PERSONAL_TONE_FLAGS_NEW));
  drain();
  ui_word(166) = 1;  // the edited profile rings
  ui_word(168) = 18;
  EXPECT_EQ(send(ringing_tone_handler, APPL_ENTER), APPL_HANDLED);
  auto ev = events();
  EXPECT_EQ(count(ev, MENU_EVENT_LIST), 1);
  EXPECT_NE(menu_dyn_header(TONE_LIST), nullptr);

  send(ringing_tone_handler, MENU_EVENT_HIGHLIGHT, 18);  // right after entering: nothing
  EXPECT_TRUE(events().empty());
  send(ringing_tone_handler, MENU_EVENT_HIGHLIGHT, 18);
  ev = events();
  EXPECT_EQ(count(ev, 401), 1) << "the tone before is stopped";
  send(ringing_tone_handler, TONE_PREVIEW_EVENT);
  ev = events();
  ASSERT_EQ(count(ev, 412), 1);
  EXPECT_EQ(ev.back()[2], 65u) << "personal slot 0";

  // A built-in tone plays by event 400.
  send(ringing_tone_handler, MENU_EVENT_HIGHLIGHT, 5);
  events();
  send(ringing_tone_handler, TONE_PREVIEW_EVENT);
  ev = events();
  ASSERT_EQ(count(ev, 400), 1);
  EXPECT_EQ(ev.back()[1], 4u);

  // In a call nothing is previewed: one ringing, being set up, active, held or ending.
  for (std::uint16_t call : {1, 2, 3, 4, 5, 6}) {
    SCOPED_TRACE(call);
    ui_word(66) = call;
    send(ringing_tone_handler, MENU_EVENT_HIGHLIGHT, 18);
    send(ringing_tone_handler, TONE_PREVIEW_EVENT);
    ev = events();
    EXPECT_EQ(count(ev, 412) + count(ev, 400) + count(ev, 401), 0);
  }
  ui_word(66) = 0;

  // A silent alert previews nothing either.
  ui_word(UI_WORD_ALERT) = 4;
  send(ringing_tone_handler, TONE_PREVIEW_EVENT);
  EXPECT_EQ(count(events(), 412), 0);

  EXPECT_EQ(send(ringing_tone_handler, 450, 19), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(ui_word(168), 19);
  EXPECT_EQ(g_stored, 1);
  EXPECT_EQ(menu_dyn_header(TONE_LIST), nullptr);
}

TEST_F(ToneApps, TheLoudestVolumeAsksFirst) {
  ui_word(171) = 7;
  send(ringing_volume_handler, APPL_ENTER);
  events();
  EXPECT_EQ(send(ringing_volume_handler, MENU_EVENT_SELECTED, 10), UI_EVENT_NONE);
  EXPECT_EQ(ui_word(171), 7) << "not applied before the answer";
  EXPECT_EQ(ui_word(63), 1);
  send(ringing_volume_handler, 840);
  auto ev = events();
  ASSERT_EQ(count(ev, 439), 1);
  EXPECT_EQ(send(ringing_volume_handler, 439), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(ui_word(171), 10);
  EXPECT_EQ(g_stored, 1);

  // Another level applies at once; leaving puts the entry value back.
  ui_word(171) = 7;
  send(ringing_volume_handler, APPL_ENTER);
  EXPECT_EQ(send(ringing_volume_handler, MENU_EVENT_SELECTED, 8), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(ui_word(171), 8);
  send(ringing_volume_handler, APPL_ENTER);
  ui_word(171) = 6;
  EXPECT_EQ(send(ringing_volume_handler, APPL_LEAVE_REQ), APPL_LEAVE_OK);
  EXPECT_EQ(ui_word(171), 8);
}

// A call coming in (5000) over a preview list frees the list and steps back out of it: a
// list left current would show empty once the call screen goes.
TEST_F(ToneApps, ACallComingInClosesThePreviewLists) {
  struct Case {
    const char* name;
    std::uint16_t (*handler)(std::uint16_t);
    std::uint8_t list;
  } cases[] = {
      {"ringing volume", ringing_volume_handler, 29},
      {"ringing tone", ringing_tone_handler, TONE_LIST},
      {"message tone (its kinds' menu first)", message_tone_handler, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui_word(166) = 1;
    ASSERT_EQ(send(c.handler, APPL_ENTER), APPL_HANDLED);
    events();
    if (c.list != 0) {
      ASSERT_NE(menu_dyn_header(c.list), nullptr);
    }
    EXPECT_EQ(send(c.handler, 5000), APPL_CLOSE_BACKSTEP);
    EXPECT_EQ(menu_dyn_header(c.list != 0 ? c.list : TONE_LIST), nullptr);
    events();
  }
}

TEST_F(ToneApps, AReceivedToneIsSavedInTheChosenSlot) {
  ToneSaveRequest req{};
  req.tune = kTune.data();
  req.length = static_cast<std::uint16_t>(kTune.size());
  req.flags = PERSONAL_TONE_FLAGS_NEW;
  req.slot = 2;
  req.set_ringing = 1;
  // Without a request the screen closes.
  UiEventArgs.count = 1;
  EXPECT_EQ(tone_save_handler(APPL_ENTER), APPL_CLOSE_BACKSTEP);
  EXPECT_EQ(send(tone_save_handler, APPL_ENTER, APPL_TONE_SAVE, reinterpret_cast<std::uintptr_t>(&req)), APPL_HANDLED);
  EXPECT_EQ(ui_word(167), 20);
  events();
  send(tone_save_handler, 450, 23);
  send(tone_save_handler, 1400);
  drain();
  EXPECT_EQ(tone_save_result(), 5);
  EXPECT_EQ(ui_word(168), 23) << "asked to become the ringing tone";
  EXPECT_EQ(g_stored, 1);
  const Bytes rec = read(PERSONAL_TONE_GROUP, 5);
  ASSERT_EQ(rec.size(), PERSONAL_TONE_BYTES);
  EXPECT_EQ(Bytes(rec.begin() + 4, rec.begin() + 4 + static_cast<long>(kTune.size())), kTune);
  EXPECT_EQ(send(tone_save_handler, APPL_BACK), APPL_CLOSE_DONE);
  EXPECT_EQ(UiEventArgs.arg[2], 5u);
}

// The result note ends the store whether a key closes it (552) or it ends on its own (1433,
// which closes it without a 552); the prompt note's end before saving leaves the list open.
TEST_F(ToneApps, TheResultNoteEndsTheStoreByAKeyOrOnItsOwn) {
  for (const std::uint16_t end : {std::uint16_t{552}, std::uint16_t{1433}}) {
    SCOPED_TRACE(end);
    ToneSaveRequest req{};
    req.tune = kTune.data();
    req.length = static_cast<std::uint16_t>(kTune.size());
    req.slot = 0;
    ASSERT_EQ(send(tone_save_handler, APPL_ENTER, APPL_TONE_SAVE, reinterpret_cast<std::uintptr_t>(&req)), APPL_HANDLED);
    events();
    send(tone_save_handler, end);
    EXPECT_EQ(count(events(), APPL_BACK), 0) << "the prompt's end closed the list";
    send(tone_save_handler, 450, 18);
    send(tone_save_handler, 1400);
    events();
    send(tone_save_handler, end);
    EXPECT_EQ(count(events(), APPL_BACK), 1) << "the store waits after saving";
    EXPECT_EQ(send(tone_save_handler, APPL_BACK), APPL_CLOSE_DONE);
    events();
  }
}

}  // namespace

namespace {

// The question names the chosen slot: the slot's name goes into the question's text, not the
// question's own words (both pass through the shared text buffer).
TEST_F(ToneApps, TheSaveQuestionNamesTheChosenSlot) {
  text_test::Package p;
  text_test::TextRecordLayout english{1, 0, 16, 1966, {}};
  english.texts[80 - TEXT_COMMON_IDS] = text_test::bytes("(empty)");
  english.texts[100 - TEXT_COMMON_IDS] = text_test::bytes("Replace %U?");
  p.records.push_back(text_test::text_record(english));
  p.codepage = text_test::codepage_record();
  text_test::install(p);
  text_test::words()[UI_WORD_LANGUAGE] = 1;
  text_chunk_cache_clear();
  ToneSaveRequest req{};
  req.tune = kTune.data();
  req.length = static_cast<std::uint16_t>(kTune.size());
  req.slot = 2;
  req.texts[1] = text_ref(100);
  ASSERT_EQ(send(tone_save_handler, APPL_ENTER, APPL_TONE_SAVE, reinterpret_cast<std::uintptr_t>(&req)), APPL_HANDLED);
  send(tone_save_handler, 450, 23);
  std::u16string shown;
  for (const Ucs2Char* t = editor_text_get(); t && *t; ++t) shown.push_back(static_cast<char16_t>(*t));
  EXPECT_EQ(shown, u"Replace (empty)?");
  send(tone_save_handler, APPL_BACK);
  text_hooks_set(TextHooks{});
  text_chunk_cache_clear();
}

}  // namespace
