// Cell broadcast's menu, its saved settings and the subscriptions it hands to the SMS server.
#include "mmi/apps/network/cb_apps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "mmi/apps/network/cb_screens.h"
#include "mmi/apps/network/cell_broadcast.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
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

 public:
  static void run_event(std::uint16_t code) { run(code); }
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


// ---- the topic list, the reader and the languages ----

// Types into the open query and completes it.
void typed(const char* text) {
  std::uint8_t* buffer = query_text_get();
  ASSERT_NE(buffer, nullptr) << "no query open";
  std::strcpy(reinterpret_cast<char*>(buffer), text);
  CbApps::run_event(QUERY_EVENT_COMPLETE);
}

std::string narrow(const Ucs2Char* text) {
  std::string out;
  for (std::size_t i = 0; text != nullptr && text[i] != 0; ++i) out += static_cast<char>(text[i]);
  return out;
}

bool raised(std::uint16_t code) {
  for (std::uint16_t r : record().raised)
    if (r == code) return true;
  return false;
}

// A complete message of one 7-bit page.
void message(std::uint8_t slot, std::uint16_t identifier, const char* text, std::uint8_t arrival) {
  Cb.slot[slot] = CbSlot{};
  CbSlot& s = Cb.slot[slot];
  s.identifier = identifier;
  s.serial = 0x4000;
  s.state = CB_COMPLETE;
  s.total = 1;
  s.reserved = 1;
  s.expected = s.received = 1;
  s.arrival = arrival;
  s.page_slot[0] = slot;
  Cb.page[slot].reserved = true;
  std::array<std::uint8_t, 93> septets{};
  septets.fill('\r');
  for (std::size_t i = 0; text[i] != 0; ++i) septets[i] = static_cast<std::uint8_t>(text[i]);
  // Seven bits a character, least significant first.
  Cb.page[slot].content.fill(0);
  for (std::size_t i = 0; i < septets.size(); ++i)
    for (unsigned b = 0; b < 7; ++b)
      if (septets[i] >> b & 1u) Cb.page[slot].content[(7 * i + b) / 8] |= static_cast<std::uint8_t>(1u << ((7 * i + b) % 8));
}

TEST_F(CbApps, ATopicIsAddedThroughItsNumberAndName) {
  run(APPL_START, APPL_CB_TOPICS);
  EXPECT_EQ(list_events(CB_TOPIC_LIST), (std::vector<std::uint16_t>{3169})) << "only add without topics";
  run(CB_EV_ADD);
  // An empty number is asked for again with the error signal.
  record() = {};
  typed("");
  EXPECT_TRUE(raised(410));
  ASSERT_TRUE(query_is_open());
  typed("050");
  typed("News");
  EXPECT_STREQ(Cb.topics[0].name.data(), "News");
  EXPECT_STREQ(Cb.topics[0].number.data(), "050");
  EXPECT_EQ(Cb.topic_bits, 0x01) << "a new topic is received";
  ASSERT_FALSE(record().notes.empty());
  EXPECT_EQ(record().notes.back(), "3:Topic added");
  EXPECT_EQ(list_events(CB_TOPIC_LIST), (std::vector<std::uint16_t>{3173, 3170, 3172, 3169}));

  // Without a name the number names it; the first free entry takes it.
  topic(2, "Sport", "077", false);
  run(CB_EV_ADD);
  typed("123");
  typed("");
  EXPECT_STREQ(Cb.topics[1].name.data(), "123");
  EXPECT_EQ(Cb.topic_bits, 0x03);
  reload();
  EXPECT_STREQ(Cb.topics[1].number.data(), "123") << "saved";

  // Editing keeps the entry and its bit.
  run(APPL_START, APPL_CB_TOPICS);
  run(CB_EV_EDIT_CHOSEN, 2);
  typed("078");
  typed("Sports");
  EXPECT_STREQ(Cb.topics[2].name.data(), "Sports");
  EXPECT_STREQ(Cb.topics[2].number.data(), "078");
  EXPECT_EQ(Cb.topic_bits, 0x03);
  EXPECT_EQ(record().notes.back(), "3:Stored");

  // Five topics: no add entry.
  topic(3, "D", "004", true);
  topic(4, "E", "005", true);
  run(CB_EV_DELETE_CHOSEN, 9);  // no such entry: the list is only rebuilt
  EXPECT_EQ(list_events(CB_TOPIC_LIST), (std::vector<std::uint16_t>{3173, 3170, 3172}));
}

TEST_F(CbApps, DeletingMovesTheLaterTopicsUpAndTheLastOneSwitchesReceptionOff) {
  topic(0, "A", "001", true);
  topic(1, "B", "002", false);
  topic(2, "C", "003", true);
  run(APPL_START, APPL_CB_TOPICS);
  run(CB_EV_DELETE_CHOSEN, 0);
  EXPECT_STREQ(Cb.topics[0].name.data(), "B");
  EXPECT_STREQ(Cb.topics[1].name.data(), "C");
  EXPECT_EQ(Cb.topics[2].name[0], 0);
  EXPECT_EQ(Cb.topic_bits, 0x02) << "the bits move with their topics";
  EXPECT_EQ(record().notes.back(), "3:Topic deleted");

  cb_reset();
  topic(0, "A", "001", true);
  Cb.mode = CB_MODE_TOPICS;
  run(APPL_START, APPL_CB_TOPICS);
  g_requests.clear();
  run(CB_EV_DELETE_CHOSEN, 0);
  EXPECT_FALSE(cb_topics_exist());
  EXPECT_EQ(saved_mode(), CB_MODE_OFF);
  EXPECT_EQ(g_requests, std::vector<Request>{stop()});
}

TEST_F(CbApps, TheTopicListStopsATopicSubscriptionAndRenewsItOnLeaving) {
  topic(0, "News", "050", true);
  topic(1, "Sport", "077", true);
  Cb.mode = CB_MODE_TOPICS;
  cb_subscribe_topics(false);
  g_requests.clear();
  run(APPL_START, APPL_CB_TOPICS);
  EXPECT_EQ(g_requests, std::vector<Request>{stop()});
  // The check boxes follow the topic bits; unticking one saves the topics.
  run(CB_EV_SELECT);
  ASSERT_EQ(menu_dyn_header(CB_TOPIC_CHOICE_LIST)->count, 2);
  auto* marks = reinterpret_cast<std::uint8_t*>(menu_dyn_item_get(CB_TOPIC_CHOICE_LIST, 1)->value);
  EXPECT_EQ(marks[0] & 1, 1);
  marks[0] = 0;
  run(MENU_EVENT_MULTI_DONE, 1);
  EXPECT_EQ(Cb.topic_bits, 0x02);
  reload();
  EXPECT_EQ(Cb.topic_bits, 0x02) << "saved";
  Cb.mode = CB_MODE_TOPICS;
  g_requests.clear();
  run(APPL_BACK);
  EXPECT_EQ(g_requests, std::vector<Request>{ids({77})});

  // Nothing received any more: reception goes off instead.
  Cb.subscription = 2;
  run(APPL_START, APPL_CB_TOPICS);
  Cb.topic_bits = 0;
  g_requests.clear();
  run(APPL_BACK);
  EXPECT_TRUE(g_requests.empty());
  EXPECT_EQ(saved_mode(), CB_MODE_OFF);
}

TEST_F(CbApps, TheReaderShowsATopicsMessageItsSummaryAndTheNextOne) {
  topic(0, "News", "050", true);
  topic(1, "Sport", "077", true);
  message(0, 50, "Rain at noon", 1);
  message(1, 77, "Goal", 2);
  run(APPL_START, APPL_CB_READER, 50);
  ASSERT_TRUE(editor_is_open());
  EXPECT_EQ(narrow(editor_text_get()), "News:\nRain at noon");
  EXPECT_EQ(editor_descriptor_get()->window, WIN_CB_MESSAGE_READ);
  EXPECT_EQ(Cb.slot[0].state, CB_READ);
  // Past the start: the summary, and back.
  run(EDITOR_EVENT_VIEW_START);
  EXPECT_EQ(narrow(editor_text_get()), "All pages");
  run(EDITOR_EVENT_VIEW_START);
  EXPECT_EQ(narrow(editor_text_get()), "News:\nRain at noon");
  // Past the end: the next complete message, then the end.
  run(EDITOR_EVENT_VIEW_END);
  EXPECT_EQ(narrow(editor_text_get()), "Sport:\nGoal");
  record() = {};
  run(EDITOR_EVENT_VIEW_END);
  EXPECT_EQ(record().notes, std::vector<std::string>{"3:No more messages"});
  EXPECT_FALSE(editor_is_open());
  EXPECT_NE(ui_word(UI_WORD_APPLICATION), APPL_CB_READER);
}

TEST_F(CbApps, TheNotesShowReadsTheFirstCompleteMessage) {
  topic(0, "News", "050", true);
  message(3, 50, "Later", 4);
  message(2, 50, "Earlier", 3);
  Cb.slot[2].identifier = 51;
  run(APPL_START, APPL_CB_READER, CB_READER_FIRST);
  ASSERT_TRUE(editor_is_open());
  EXPECT_EQ(narrow(editor_text_get()), ":\nEarlier") << "the first to arrive; an identifier without a topic has no name";
  EXPECT_EQ(Cb.slot[3].state, CB_COMPLETE);
  run(APPL_LEAVE_REQ);
  // Nothing complete: a note, and the reader does not stay.
  cb_messages_drop();
  record() = {};
  run(APPL_START, APPL_CB_READER, CB_READER_FIRST);
  EXPECT_EQ(record().notes, std::vector<std::string>{"3:No more messages"});
  EXPECT_FALSE(editor_is_open());
}

TEST_F(CbApps, StoppingTheReadTopicRenewsTheSubscriptionOrFallsBackToTheIndex) {
  topic(0, "News", "050", true);
  topic(1, "Sport", "077", true);
  Cb.mode = CB_MODE_TOPICS;
  message(0, 50, "Rain", 1);
  message(1, 77, "Goal", 2);
  run(APPL_START, APPL_CB_READER, 50);
  run(CB_EV_OPTIONS);
  EXPECT_EQ(list_events(CB_READER_OPTIONS), (std::vector<std::uint16_t>{CB_EV_STOP_TOPIC, CB_EV_USE_TEXT}));
  g_requests.clear();
  run(CB_EV_STOP_TOPIC);
  EXPECT_EQ(Cb.topic_bits, 0x02);
  EXPECT_EQ(g_requests, std::vector<Request>{ids({77})});
  EXPECT_TRUE(editor_is_open()) << "back to the text";
  run(APPL_LEAVE_REQ);

  run(APPL_START, APPL_CB_READER, 77);
  run(CB_EV_OPTIONS);
  g_requests.clear();
  run(CB_EV_STOP_TOPIC);
  EXPECT_EQ(Cb.topic_bits, 0);
  EXPECT_EQ(g_requests, std::vector<Request>{ids({0})});
  EXPECT_EQ(saved_mode(), CB_MODE_INDEX);
}

TEST_F(CbApps, TheLanguageListKeepsTheFirstFourTicksAndRenewsTheSubscription) {
  topic(0, "News", "050", true);
  Cb.mode = CB_MODE_TOPICS;
  cb_subscribe_topics(false);
  run(APPL_START, APPL_CB_LANGUAGES);
  ASSERT_EQ(menu_dyn_header(CB_LANGUAGE_LIST)->count, CB_LANGUAGES);
  auto* marks = reinterpret_cast<std::uint8_t*>(menu_dyn_item_get(CB_LANGUAGE_LIST, 1)->value);
  EXPECT_EQ(marks[0] & 1, 1) << "all languages at first";
  marks[0] = 0;
  for (std::size_t b : {2, 3, 5, 6, 8, 9}) marks[b] = 1;  // six ticked
  g_requests.clear();
  run(MENU_EVENT_BACK);
  EXPECT_EQ(Cb.language_bits, (1u << 2 | 1u << 3 | 1u << 5 | 1u << 6));
  EXPECT_EQ(g_requests, std::vector<Request>{ids({50}, {10, 6, 5, 0})});
  reload();
  EXPECT_EQ(Cb.language_bits, (1u << 2 | 1u << 3 | 1u << 5 | 1u << 6)) << "saved";
}

TEST_F(CbApps, TheSimsIdentifiersJoinTheSubscriptionsAndOutliveAStop) {
  CbHooks hooks;
  hooks.sim_ranges = [](CbSimRanges* out) {
    const std::int16_t raw[CB_SIM_RANGE_WORDS] = {2, 900, 901, 40, 40};
    *out = cb_sim_ranges(raw);
    return true;
  };
  cb_hooks_set(hooks);
  topic(0, "News", "050", true);
  Cb.mode = CB_MODE_TOPICS;
  cb_subscribe_topics(false);
  EXPECT_EQ(g_requests, std::vector<Request>{ids({50, 900, 901, 40})});
  g_requests.clear();
  cb_unsubscribe();
  EXPECT_EQ(g_requests, (std::vector<Request>{stop(), ids({900, 901, 40})}));
  EXPECT_EQ(Cb.subscription, 0);
  // 5123 with reception off asks for the SIM's identifiers; with topics, for both.
  g_requests.clear();
  cb_sim_list_changed();
  EXPECT_EQ(g_requests, std::vector<Request>{ids({900, 901, 40})});
  cb_subscribe_topics(false);
  g_requests.clear();
  cb_sim_list_changed();
  EXPECT_EQ(g_requests, std::vector<Request>{ids({50, 900, 901, 40})});
  // Without the SIM's list 5123 changes nothing.
  cb_hooks_set(CbHooks{});
  g_requests.clear();
  cb_sim_list_changed();
  EXPECT_TRUE(g_requests.empty());
}

TEST_F(CbApps, AFactoryRestoreClearsTopicsAndLanguagesAndSwitchesOff) {
  topic(0, "News", "050", true);
  topic(3, "Sport", "077", true);
  Cb.language_bits = 0x0006;
  cb_settings_save();
  cb_mode_set(CB_MODE_TOPICS);
  cb_factory_reset();
  reload();
  EXPECT_FALSE(cb_topics_exist());
  EXPECT_EQ(Cb.topic_bits, 0);
  EXPECT_EQ(Cb.language_bits, 1);
  EXPECT_EQ(Cb.mode, CB_MODE_OFF);
  EXPECT_EQ(ui_word(46), CB_MODE_OFF);
}

}  // namespace
