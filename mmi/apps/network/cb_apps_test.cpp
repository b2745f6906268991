// Cell broadcast's menu, its saved settings and the subscriptions it hands to the SMS server.
#include "mmi/apps/network/cb_apps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "mmi/apps/network/cell_broadcast.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/menu/menu_test_fixture.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_test_dir.h"

namespace {

using menu_test::record;

// What reached the SMS server: a subscription's identifiers and languages, or a stop.
struct Request {
  bool stop = false;
  std::vector<std::uint16_t> ids;
  std::vector<std::uint8_t> languages;
  bool operator==(const Request& o) const { return stop == o.stop && ids == o.ids && languages == o.languages; }
};
std::vector<Request> g_requests;

void posted(std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  if (code == 5217) {
    EXPECT_EQ(a, CB_REQUESTER);
    g_requests.push_back({true, {}, {}});
  } else if (code == 5216) {
    EXPECT_EQ(a, CB_REQUESTER);
    EXPECT_EQ(b, 1u);
    auto* r = reinterpret_cast<std::uint8_t*>(c);
    Request q;
    for (std::size_t i = 0; i < r[0]; ++i) q.ids.push_back(static_cast<std::uint16_t>(r[3 + i] << 8 | r[51 + i]));
    for (std::size_t i = 0; i < r[2]; ++i) q.languages.push_back(r[99 + i]);
    g_requests.push_back(q);
    os_mem_free(r);
  }
}

Request stop() { return {true, {}, {}}; }
Request ids(std::vector<std::uint16_t> v, std::vector<std::uint8_t> l = {}) { return {false, std::move(v), std::move(l)}; }

void topic(std::uint8_t i, const char* name, const char* number, bool received) {
  Cb.topics[i] = CbTopic{};
  std::strncpy(Cb.topics[i].name.data(), name, CB_TOPIC_NAME_CHARS);
  std::strncpy(Cb.topics[i].number.data(), number, CB_TOPIC_NUMBER_CHARS);
  if (received)
    Cb.topic_bits = static_cast<std::uint8_t>(Cb.topic_bits | 1u << i);
  else
    Cb.topic_bits = static_cast<std::uint8_t>(Cb.topic_bits & ~(1u << i));
}

class CbApps : public menu_test::Bench {
 protected:
  static void TearDownTestSuite() {
    menu_test::Bench::TearDownTestSuite();
    WinMan = {};
  }
  void SetUp() override {
    menu_test::Bench::SetUp();
    dir_ = std::make_unique<pmm_test::TempDir>();
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    cb_reset();
    cb_apps_install();
    DdiHooks h;
    h.ui_event_post = posted;
    ddi_hooks_set(h);
    g_requests.clear();
  }
  void TearDown() override {
    run(APPL_LEAVE_REQ);
    ddi_reset();
    cb_reset();
    menu_test::Bench::TearDown();
    dir_.reset();
  }
  static std::vector<std::uint16_t> list_events(std::uint8_t id) {
    std::vector<std::uint16_t> out;
    const DynMenuHeader* h = menu_dyn_header(id);
    for (std::uint8_t n = 1; h != nullptr && n <= h->count; ++n) out.push_back(menu_dyn_item_get(id, n)->event);
    return out;
  }
  static std::uint16_t saved_mode() {
    std::uint16_t m = 0xFFFF;
    EXPECT_TRUE(ee_var_read(&m, sizeof m, 1856));
    return m;
  }
  // Settings as a power-up finds them: the memory copy forgotten, the EEPROM's read.
  static void reload() {
    cb_reset();
    cb_settings_load();
  }
  std::unique_ptr<pmm_test::TempDir> dir_;
};

TEST_F(CbApps, TopicsLanguagesAndModeSurviveAPowerUp) {
  topic(0, "News", "050", true);
  topic(2, "Weather", "123", false);
  topic(4, "ABCDEFGHIJ", "999", true);  // a name of the full ten characters
  Cb.language_bits = 0x0006;
  cb_settings_save();
  run(APPL_START, APPL_CB_MENU);
  run(CB_EV_ON);
  reload();
  EXPECT_EQ(Cb.mode, CB_MODE_TOPICS);
  EXPECT_EQ(ui_word(46), CB_MODE_TOPICS);
  EXPECT_STREQ(Cb.topics[0].name.data(), "News");
  EXPECT_STREQ(Cb.topics[0].number.data(), "050");
  EXPECT_STREQ(Cb.topics[2].name.data(), "Weather");
  EXPECT_STREQ(Cb.topics[4].name.data(), "ABCDEFGHIJ");
  EXPECT_STREQ(Cb.topics[4].number.data(), "999");
  EXPECT_EQ(Cb.topics[1].name[0], 0);
  EXPECT_EQ(Cb.topic_bits, 0x11);
  EXPECT_EQ(Cb.language_bits, 0x0006);
  EXPECT_EQ(cb_topic_number(0), 50);
  EXPECT_EQ(cb_topic_number(1), 0xFFFF);
}

TEST_F(CbApps, TheSimStartResumesTheSavedModeOnlyForAKnownSim) {
  struct Case {
    const char* what;
    std::uint16_t mode;
    bool topics, known;
    std::vector<Request> sent;
    std::uint16_t mode_after;
  };
  const Case cases[] = {
      {"topics, known SIM", CB_MODE_TOPICS, true, true, {ids({50, 999})}, CB_MODE_TOPICS},
      {"topics, new SIM", CB_MODE_TOPICS, true, false, {stop()}, CB_MODE_OFF},
      {"index, known SIM", CB_MODE_INDEX, false, true, {ids({0})}, CB_MODE_INDEX},
      {"index, new SIM", CB_MODE_INDEX, false, false, {stop()}, CB_MODE_OFF},
      {"on without topics", CB_MODE_TOPICS, false, true, {}, CB_MODE_TOPICS},
      {"off", CB_MODE_OFF, true, true, {}, CB_MODE_OFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cb_reset();
    if (c.topics) {
      topic(0, "News", "050", true);
      topic(1, "Sport", "077", false);
      topic(2, "Traffic", "999", true);
    }
    Cb.mode = c.mode;
    cb_settings_save();
    ee_var_write(&Cb.mode, sizeof Cb.mode, 1856);
    cb_reset();
    g_requests.clear();
    cb_start(c.known);
    EXPECT_EQ(g_requests, c.sent);
    EXPECT_EQ(Cb.mode, c.mode_after);
    EXPECT_EQ(saved_mode(), c.mode_after);
  }
}

TEST_F(CbApps, ASubscriptionCarriesTheTickedLanguages) {
  topic(0, "News", "050", true);
  Cb.mode = CB_MODE_TOPICS;
  struct Case {
    std::uint16_t bits;
    std::vector<std::uint8_t> codes;
  };
  const Case cases[] = {{0x0001, {}}, {0x0006, {9, 10}}, {0x0041, {}}, {0x00C0, {0, 1}}};
  for (const Case& c : cases) {
    g_requests.clear();
    Cb.language_bits = c.bits;
    cb_subscribe_topics(false);
    ASSERT_EQ(g_requests.size(), 1u);
    EXPECT_EQ(g_requests[0], ids({50}, c.codes)) << c.bits;
  }
  EXPECT_EQ(Cb.subscription, 2);
}

TEST_F(CbApps, SwitchingOnWithoutReceivedTopicsFallsBackToTheIndex) {
  topic(0, "News", "050", false);
  run(APPL_START, APPL_CB_MENU);
  EXPECT_EQ(list_events(CB_MENU_LIST), (std::vector<std::uint16_t>{3176, 3177, 3178, 3179, 3181}));
  run(CB_EV_ON);
  EXPECT_EQ(g_requests, std::vector<Request>{ids({0})});
  EXPECT_EQ(Cb.mode, CB_MODE_INDEX);
  EXPECT_EQ(saved_mode(), CB_MODE_INDEX);
  EXPECT_EQ(Cb.subscription, 1);

  // With a received topic the topics are asked for.
  topic(0, "News", "050", true);
  g_requests.clear();
  run(APPL_START, APPL_CB_MENU);
  run(CB_EV_ON);
  EXPECT_EQ(g_requests, std::vector<Request>{ids({50})});
  EXPECT_EQ(saved_mode(), CB_MODE_TOPICS);
}

TEST_F(CbApps, OffStopsReceptionAndDropsTheMessages) {
  topic(0, "News", "050", true);
  Cb.mode = CB_MODE_TOPICS;
  cb_subscribe_topics(false);
  Cb.slot[0].identifier = 50;
  Cb.slot[0].state = CB_COMPLETE;
  Cb.new_message = true;
  run(APPL_START, APPL_CB_MENU);
  // A message to read shows the read entry.
  EXPECT_EQ(list_events(CB_MENU_LIST), (std::vector<std::uint16_t>{3176, 3177, 3178, 3179, 3180, 3181}));
  g_requests.clear();
  run(CB_EV_OFF);
  EXPECT_EQ(g_requests, std::vector<Request>{stop()});
  EXPECT_EQ(Cb.slot[0].state, CB_FREE);
  EXPECT_FALSE(Cb.new_message);
  EXPECT_EQ(saved_mode(), CB_MODE_OFF);
  ASSERT_FALSE(record().notes.empty());
  EXPECT_EQ(record().notes.back().substr(0, 2), "3:");
  EXPECT_NE(ui_word(UI_WORD_APPLICATION), APPL_CB_MENU) << "left";
}

TEST_F(CbApps, TheIndexEntrySubscribesThenReadsOrWaits) {
  run(APPL_START, APPL_CB_MENU);
  run(CB_EV_INDEX);
  EXPECT_EQ(g_requests, std::vector<Request>{ids({0})});
  EXPECT_EQ(saved_mode(), CB_MODE_INDEX);
  // Subscribed, no index message yet: a note.
  record() = {};
  run(CB_EV_INDEX);
  EXPECT_EQ(g_requests.size(), 1u);
  ASSERT_EQ(record().notes.size(), 1u);
  EXPECT_EQ(record().notes[0].substr(0, 2), "3:");
  // The index message here: the reader is started with identifier 0.
  Cb.slot[3].identifier = 0;
  Cb.slot[3].state = CB_READ;
  record() = {};
  run(CB_EV_INDEX);
  bool started = false;
  for (std::size_t i = 0; i < record().raised.size(); ++i)
    started = started || (record().raised[i] == APPL_START && record().first_args[i] == APPL_CB_READER);
  EXPECT_TRUE(started);
  EXPECT_TRUE(record().notes.empty());
}

TEST_F(CbApps, TheReadEntryListsTopicsWithMessages) {
  topic(0, "News", "050", true);
  topic(1, "Sport", "077", true);
  topic(2, "Traffic", "088", false);
  Cb.mode = CB_MODE_TOPICS;
  cb_subscribe_topics(false);
  Cb.new_message = true;
  Cb.slot[1] = CbSlot{};
  Cb.slot[1].identifier = 77;
  Cb.slot[1].state = CB_COMPLETE;
  Cb.slot[2].identifier = 88;  // a topic not received
  Cb.slot[2].state = CB_COMPLETE;
  Cb.slot[4].identifier = 50;  // still arriving
  Cb.slot[4].state = CB_RECEIVING;
  run(APPL_START, APPL_CB_MENU);
  run(CB_EV_READ);
  const DynMenuHeader* h = menu_dyn_header(CB_TOPIC_CHOICE_LIST);
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h->count, 1);
  EXPECT_EQ(menu_dyn_item_get(CB_TOPIC_CHOICE_LIST, 1)->value, 77u);
  EXPECT_EQ(menu_test::text_of(menu_dyn_item_get(CB_TOPIC_CHOICE_LIST, 1)->data), "Sport");
  // Nothing left to read: a note instead of the list.
  Cb.slot[1].state = CB_FREE;
  record() = {};
  run(CB_EV_READ);
  ASSERT_EQ(record().notes.size(), 1u);
  EXPECT_EQ(record().notes[0].substr(0, 2), "2:");
}

TEST_F(CbApps, TheMenuEntryShowsTheModeAndResubscribingRenewsIt) {
  struct Case {
    std::uint16_t mode;
    std::uint16_t text;
    std::vector<Request> renewed;
  };
  topic(0, "News", "050", true);
  const Case cases[] = {{CB_MODE_OFF, 593, {}}, {CB_MODE_TOPICS, 594, {ids({50})}}, {CB_MODE_INDEX, 585, {ids({0})}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Cb.mode = c.mode;
    EXPECT_EQ(cb_menu_handler(APPL_QUERY), APPL_HANDLED);
    const WinInstance* w = win_find_any(WIN_MENU_CURRENT_TEXT);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->content, text_ref(c.text));
    Cb.slot[0].identifier = 50;
    Cb.slot[0].state = CB_COMPLETE;
    g_requests.clear();
    record() = {};
    cb_resubscribe();
    EXPECT_EQ(g_requests, c.renewed);
    EXPECT_EQ(Cb.slot[0].state, c.mode == CB_MODE_OFF ? CB_COMPLETE : CB_FREE);
  }
}

}  // namespace
