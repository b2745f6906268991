/*
 * Drives the selection screen through its events as the user and the network server would, with
 * the server's requests replaced by hooks that count into g_calls. Each screen test opens the
 * application, feeds a search and its answer, and checks the state, the recorded notes and the
 * list. The last two tests call the cell-broadcast bridge directly and read the event ring to see
 * what it raised. Lists, records and requests come from the phone heap, because the code under
 * test takes them over and frees them.
 */
#include "mmi/apps/network/network_select.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mmi/apps/network/cell_broadcast.h"
#include "mmi/apps/network/network_test_env.h"
#include "mmi/apps/network/operator_logo.h"
#include "mmi/apps/network/plmn.h"
#include "mmi/framework/menu/menu_test_fixture.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/win/win_manager.h"

namespace {

using menu_test::record;

struct Calls {
  int searches = 0;
  std::vector<PlmnCode> manual;
  int automatic = 0;
  bool in_call = false;
};
Calls g_calls;

// Builds from the last code to the first, putting each node in front, so the list has the order of
// the vector. An empty vector gives null.
NwPlmnItem* list_of(const std::vector<PlmnCode>& codes) {
  NwPlmnItem* head = nullptr;
  for (std::size_t i = codes.size(); i-- > 0;) {
    auto* item = static_cast<NwPlmnItem*>(os_mem_alloc(sizeof(NwPlmnItem)));
    std::memcpy(item->plmn, codes[i].data(), 3);
    item->status = 1;
    item->next = head;
    head = item;
  }
  return head;
}

// Three bytes of PLMN and the type in byte 3, the layout the handler and plmn_serving_ind() read.
// The test does not free it: the record goes with the event.
std::uint8_t* registration(const PlmnCode& plmn, std::uint8_t type) {
  auto* r = static_cast<std::uint8_t*>(os_mem_alloc(4));
  std::memcpy(r, plmn.data(), 3);
  r[3] = type;
  return r;
}

// The digits are packed low half first, with F where a third network digit would be: 32 F4 51
// reads 2 3 4, F, 1 5, which is 234-15, the home network of the SIM fixture.
constexpr PlmnCode kHome = {0x32, 0xF4, 0x51}, kElisa = {0x42, 0xF4, 0x50}, kVodafoneDe = {0x62, 0xF2, 0x20};

class NetworkSelectTest : public menu_test::Bench {
 protected:
  void SetUp() override {
    menu_test::Bench::SetUp();
    network_test::SimFixture::one_line();
    plmn_reset();
    menu_dyn_reset();
    g_calls = {};
    // Installing resets the module's state but not its hooks, so the hooks are set in full for
    // every test.
    network_select_install();
    NetworkHooks h;
    h.call_active = [] { return g_calls.in_call; };
    h.plmn_search = [] { ++g_calls.searches; };
    // The hook stands in for the server's request and so has to free the record, as the handler
    // has given it away.
    h.select_manual = [](std::uint8_t* r) {
      g_calls.manual.push_back({r[0], r[1], r[2]});
      os_mem_free(r);
    };
    h.select_auto = [] { ++g_calls.automatic; };
    network_hooks_set(h);
  }
  // The reset frees the list and the subscription copy a test left behind, and has to run before
  // the bench is taken down.
  void TearDown() override {
    network_select_reset();
    network_hooks_set({});
    menu_test::Bench::TearDown();
  }
  // The bench gives its heap back: windows opened on it since its last reset are gone too.
  static void TearDownTestSuite() {
    menu_test::Bench::TearDownTestSuite();
    WinMan = {};
  }
  static void open() { run(APPL_START, APPL_NETWORK_SELECT); }
  // The search has to come first: the list is accepted just in the searching state. An empty
  // result is sent as a null list, which the handler answers with a note and by closing.
  static void search_finds(const std::vector<PlmnCode>& found) {
    run(NW_EV_SEARCH);
    run(NW_EV_LIST, reinterpret_cast<std::uintptr_t>(found.empty() ? nullptr : list_of(found)));
  }
};

TEST_F(NetworkSelectTest, DuringACallOnlyTheNote) {
  g_calls.in_call = true;
  open();
  // Notes are recorded as kind and text, so the leading 0 is the information kind.
  EXPECT_EQ(record().notes, std::vector<std::string>{"0:Not during a call"});
  EXPECT_EQ(g_calls.searches, 0);
  EXPECT_NE(ui_word(UI_WORD_APPLICATION), APPL_NETWORK_SELECT);
}

TEST_F(NetworkSelectTest, ASearchWithoutNetworksCloses) {
  open();
  EXPECT_EQ(network_select_state(), NW_SELECT_MENU);
  search_finds({});
  EXPECT_EQ(g_calls.searches, 1);
  ASSERT_FALSE(record().notes.empty());
  EXPECT_EQ(record().notes.back(), "0:No networks found");
  EXPECT_EQ(network_select_state(), NW_SELECT_IDLE);
  EXPECT_NE(ui_word(UI_WORD_APPLICATION), APPL_NETWORK_SELECT);
}

TEST_F(NetworkSelectTest, TheListShowsHomeFirstByName) {
  open();
  // Home is given last and must come out first; the other two keep the order in which they were
  // found.
  search_finds({kVodafoneDe, kElisa, kHome});
  ASSERT_EQ(network_select_state(), NW_SELECT_LIST);
  const NwPlmnItem* l = network_select_list();
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(PlmnCode({l->plmn[0], l->plmn[1], l->plmn[2]}), kHome);
  // The home network's name is the SIM's; the others the package's.
  EXPECT_EQ(menu_test::text_of(menu_dyn_item_get(NETWORK_LIST_MENU, 1)->data), "Orvel Net");
  EXPECT_EQ(menu_test::text_of(menu_dyn_item_get(NETWORK_LIST_MENU, 2)->data), "Vodafone.de");
  EXPECT_EQ(menu_test::text_of(menu_dyn_item_get(NETWORK_LIST_MENU, 3)->data), "Elisa");
  EXPECT_EQ(menu_dyn_item_get(NETWORK_LIST_MENU, 1)->event, NW_EV_CHOSEN);
}

TEST_F(NetworkSelectTest, ChoosingAnotherNetworkNamesIt) {
  open();
  search_finds({kHome, kElisa});
  // Home heads the list, so the next node is the other network. The handler copies its code, which
  // is why the hook sees the same three bytes.
  run(NW_EV_CHOSEN, reinterpret_cast<std::uintptr_t>(network_select_list()->next));
  ASSERT_EQ(g_calls.manual.size(), 1u);
  EXPECT_EQ(g_calls.manual[0], kElisa);
  EXPECT_EQ(network_select_state(), NW_SELECT_REGISTERING);
  run(NW_EV_REGISTRATION, reinterpret_cast<std::uintptr_t>(registration(kElisa, NW_IND_REGISTERED)));
  ASSERT_FALSE(record().notes.empty());
  EXPECT_EQ(record().notes.back(), "3:Network selected:\nElisa");
  EXPECT_EQ(ui_word(15), 1);
  // The registration raises a leave request, and the list is gone only because that queued event
  // has been handled as well by the time run() returns.
  EXPECT_EQ(network_select_list(), nullptr);  // freed on the way out
}

TEST_F(NetworkSelectTest, ChoosingHomeAndGoingBackToAutomatic) {
  open();
  search_finds({kElisa, kHome});
  // Home was found second but is sorted to the head, so the head is the item chosen here. The
  // result is the home note of kind 37 instead of the one with a name.
  run(NW_EV_CHOSEN, reinterpret_cast<std::uintptr_t>(network_select_list()));
  run(NW_EV_REGISTRATION, reinterpret_cast<std::uintptr_t>(registration(kHome, NW_IND_REGISTERED)));
  EXPECT_EQ(record().notes.back(), "37:Home network");
  open();
  run(NW_EV_AUTOMATIC);
  EXPECT_EQ(g_calls.automatic, 1);
  EXPECT_EQ(ui_word(15), 0);
  EXPECT_NE(ui_word(UI_WORD_APPLICATION), APPL_NETWORK_SELECT);
}

TEST_F(NetworkSelectTest, ARefusedRegistrationGoesBackToTheList) {
  open();
  search_finds({kHome, kVodafoneDe});
  run(NW_EV_CHOSEN, reinterpret_cast<std::uintptr_t>(network_select_list()->next));
  // Type 3 is not the registered type, which is all the handler checks, so it counts as a refusal.
  // The list survives it and is freed by the leave request below.
  run(NW_EV_REGISTRATION, reinterpret_cast<std::uintptr_t>(registration(kVodafoneDe, 3)));
  EXPECT_EQ(record().notes.back(), "0:Network not allowed");
  EXPECT_EQ(network_select_state(), NW_SELECT_LIST);
  run(APPL_LEAVE_REQ);
  EXPECT_EQ(network_select_list(), nullptr);
}

TEST_F(NetworkSelectTest, SubscriptionBridge) {
  auto request = [] {
    auto* r = static_cast<std::uint8_t*>(os_mem_alloc(CB_REQUEST_BYTES));
    std::memset(r, 7, CB_REQUEST_BYTES);
    return r;
  };
  cb_subscription_request(CB_OWNER_CB, 1, request());
  EXPECT_EQ(cb_bridge_owner(), CB_OWNER_CB);
  std::vector<std::uintptr_t> answers;
  // Taking an event from the ring fills UiEventArgs, so the argument is read before the next one
  // is taken. Other events are skipped.
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next())
    if (c == CB_EV_SUBSCRIBED) answers.push_back(UiEventArgs.arg[0]);
  EXPECT_EQ(answers, std::vector<std::uintptr_t>{0});
  // The refusal of 'x' raises no event, as answers go to CB_OWNER_CB alone; the unchanged owner is
  // what shows it.
  cb_subscription_request('x', 1, request());  // another owner is refused
  EXPECT_EQ(cb_bridge_owner(), CB_OWNER_CB);
  cb_subscription_stop('x');
  EXPECT_EQ(cb_bridge_owner(), CB_OWNER_CB);
  cb_subscription_stop(CB_OWNER_CB);
  EXPECT_EQ(cb_bridge_owner(), CB_OWNER_NONE);
  // Now 'x' subscribes first and holds the bridge, so the request that follows is the one refused,
  // with answer 1.
  cb_subscription_request('x', 2, request());
  cb_subscription_request(CB_OWNER_CB, 1, request());
  answers.clear();
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next())
    if (c == CB_EV_SUBSCRIBED) answers.push_back(UiEventArgs.arg[0]);
  EXPECT_EQ(answers, std::vector<std::uintptr_t>{1});  // refused while 'x' holds it
}

TEST_F(NetworkSelectTest, PagesAreRoutedByServiceAndOwner) {
  // The page's bytes are left unset: routing looks at word 77, the special flag and the owner, not
  // at the content.
  auto page = [] { return static_cast<std::uint8_t*>(os_mem_alloc(CB_PAGE_BYTES)); };
  auto routed = [] {
    std::vector<std::uint16_t> codes;
    for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next()) {
      codes.push_back(c);
      // A routed page belongs to whoever receives the event, so the helper frees it in place of
      // cell broadcast. Dropped pages were freed by the bridge.
      if (c == CB_EV_PAGE || c == CB_EV_CELL_INFO) os_mem_free(reinterpret_cast<void*>(UiEventArgs.arg[0]));
    }
    return codes;
  };
  ui_word(77) = 0;
  cb_subscription_request(CB_OWNER_CB, 1, static_cast<std::uint8_t*>(os_mem_alloc(CB_REQUEST_BYTES)));
  // Empties the ring of the subscription's answer, which would otherwise show up in the first
  // check.
  routed();
  cb_page_route(page());
  EXPECT_TRUE(routed().empty());  // no service: dropped
  ui_word(77) = 1;
  cb_page_route(page());
  EXPECT_EQ(routed(), std::vector<std::uint16_t>{CB_EV_PAGE});
  // The subscription is still held here, so this shows that the special phase wins over the owner.
  // Ending the phase leaves the owner in place, and stopping is a step of its own.
  cb_special_request_take(static_cast<std::uint8_t*>(os_mem_alloc(8)));
  cb_page_route(page());
  EXPECT_EQ(routed(), std::vector<std::uint16_t>{CB_EV_CELL_INFO});
  cb_special_request_send();
  EXPECT_FALSE(cb_bridge_special());
  cb_subscription_stop(CB_OWNER_CB);
  cb_page_route(page());
  EXPECT_TRUE(routed().empty());  // nobody subscribed
}

}  // namespace
