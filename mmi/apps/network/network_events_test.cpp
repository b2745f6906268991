// The network applications' router calls: SIM ready, line changes, the zone indicator on the
// SIM start, the zone check and its two ends, and what the SIM takes out of the menus.
#include "mmi/apps/network/network_install.h"

#include <gtest/gtest.h>

#include <vector>

#include "mmi/apps/network/homezone.h"
#include "mmi/apps/network/network_select.h"
#include "mmi/apps/network/network_test_env.h"
#include "mmi/apps/network/operator_features.h"
#include "mmi/apps/network/voice_mail.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/ddi.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_fixture.h"
#include "port/byte_order.h"

namespace {

// One event as it came off the UI ring. Only the first two arguments are kept, which is as many as
// these tests look at.
struct Raised {
  std::uint16_t code;
  std::uintptr_t a, b;
};

// Empties the UI event ring into a list, oldest first. The arguments sit in the shared
// UiEventArgs, so they are copied before the next event is taken. Tests also call this just to
// discard what a preparing step raised, so that a later look sees only the events of the step
// under test.
std::vector<Raised> raised_events() {
  std::vector<Raised> out;
  for (std::uint16_t c = ui_event_ring_next(); c != UI_QUEUE_EMPTY; c = ui_event_ring_next())
    out.push_back({c, UiEventArgs.arg[0], UiEventArgs.arg[1]});
  return out;
}
// The result points into the list passed in, so the list must be a named variable if the event's
// arguments are read afterwards. A temporary list will do only where the result is merely compared
// with null.
const Raised* find_raised(const std::vector<Raised>& r, std::uint16_t code) {
  for (const Raised& e : r)
    if (e.code == code) return &e;
  return nullptr;
}

// The image of the first status slot holding this kind, or -1 when no slot has it; the cases use
// -1 for "no icon".
int status_image(std::uint8_t kind) {
  for (const StatusItem& s : StatusArea.slots)
    if (s.kind == kind) return s.image;
  return -1;
}

// One message posted through the DDI hook. The hook's second parameter is dropped, the three
// argument words are kept.
struct Posted {
  std::uint16_t code;
  std::uintptr_t a, b, c;
};
// The hooks below record into these globals, so fresh() has to clear them before each case.
std::vector<Posted> g_posted;
int g_searches = 0;
bool g_last_sim = false;
// The hook that saves the settings fills these in; -1 means that it has not run since fresh().
int g_saved_line = -1, g_saved_word_18 = -1;  // what the settings words held when saved

// The SMS records handed to the server are the test's to free.
void free_posted() {
  // Only 5218 carries a heap block, in its second argument. The list is cleared afterwards, so a
  // second call cannot free the same block again.
  for (const Posted& p : g_posted)
    if (p.code == 5218) os_mem_free(reinterpret_cast<void*>(p.b));
  g_posted.clear();
}

// Gives each test a simulated SIM, empty UI words and recording hooks. Tests driven by a table
// call fresh() again for each case, so nothing but the EEPROM carries over from one case to the
// next.
class NetworkEventsTest : public pmm_test::PmmFixture {
 protected:
  static void SetUpTestSuite() { network_test::heap_and_package(); }
  void SetUp() override {
    PmmFixture::SetUp();
    fresh();
  }
  // The module states and the SIM as at a start, the EEPROM kept.
  void fresh() {
    // The SIM starts with one line; a test that needs two calls two_lines() after fresh(), since
    // fresh() would undo it.
    network_test::SimFixture::one_line();
    win_reset();
    status_reset();
    UiWords = {};
    ui_state_reset();
    plmn_reset();
    vm_reset();
    hz_reset();
    free_posted();
    g_searches = 0;
    g_last_sim = false;
    g_saved_line = g_saved_word_18 = -1;
    DdiHooks d;
    d.ui_event_post = [](std::uint16_t code, unsigned, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
      g_posted.push_back({code, a, b, c});
    };
    ddi_hooks_set(d);
    NetworkHooks n;
    n.plmn_search = [] { ++g_searches; };
    network_hooks_set(n);
    NetworkStartHooks s;
    // Reads g_last_sim at the moment of the call, so a case can still choose the answer after
    // fresh() has installed the hook.
    s.last_sim = [] { return g_last_sim; };
    // Copies the two words at the moment of saving. Looking at them after the router call would
    // not show whether the save came before or after they were set.
    s.settings_words_save = [] { g_saved_line = ui_word(VM_WORD_LINE); g_saved_word_18 = ui_word(18); };
    network_start_hooks_set(s);
  }
  void TearDown() override {
    free_posted();
    ddi_hooks_set({});
    network_hooks_set({});
    network_start_hooks_set({});
    PmmFixture::TearDown();
  }
  // The three bytes are the SIM's swapped digits: 0x32 0xF4 0x33 reads 2-3-4, a filler F, then
  // 3-3, which is 234-33. With 0x51 as the last byte the network code is 15. The reset afterwards
  // drops network state from before the change.
  static void home(std::initializer_list<std::uint8_t> plmn) {
    network_test::SimFixture::put(sim_field::HPLMN, plmn);
    plmn_reset();
  }
  static void two_lines(std::uint16_t waiting_flags) {
    for (std::size_t base : {sim_field::LINE1_PROFILE, sim_field::LINE2_PROFILE}) {
      sim_image[base + 10] = 0x01;
      sim_image[base + 16] = 0x40;
    }
    store_le16(sim_image.data() + sim_field::LINE_SELECT, 0x0001);  // line 1
    store_le16(sim_image.data() + sim_field::LINE_LOCK, 0x0000);
    store_le16(sim_image.data() + sim_field::MAILBOX, waiting_flags);
  }
  // Arguments left out go in as 0. The result is the router's own: true when the call was taken,
  // false when it is left to others as well.
  static bool call(const char* name, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
    return network_router_call(name, a, b, c);
  }
};

TEST_F(NetworkEventsTest, SimReadySetsTheLinesAndShowsWhatTheSimHasWaiting) {
  struct Case {
    const char* what;
    bool last_sim;
    std::uint8_t phone_copy;  // variable 1828 before the start
    std::uint16_t sim_flags;  // nibbles: line 1, line 2, fax, data (0xA waiting)
    int icon;
    std::uint8_t phone_copy_after;  // the SIM start only clears it, for a new SIM
  };
  const Case cases[] = {
      {"line 1 waiting on the SIM, a new SIM: its old copy cleared", false, 0x08, 0x555A, VM_ICON_LINE1, 0x00},
      {"both lines waiting, the last SIM: the copy kept", true, 0x02, 0x55AA, VM_ICON_BOTH, 0x02},
      {"nothing waiting, the old copy of a new SIM cleared", false, 0x18, 0x5555, -1, 0x00},
  };
  for (const Case& c : cases) {
    fresh();
    two_lines(c.sim_flags);
    g_last_sim = c.last_sim;
    // fresh() keeps the EEPROM, so each case writes its own starting copy and does not inherit the
    // one the case before left.
    ASSERT_TRUE(ee_var_write(&c.phone_copy, 1, VM_VAR_WAITING));
    EXPECT_FALSE(call("sim_ready_setup")) << "the SIM's start goes on to the others";
    EXPECT_EQ(ui_word(VM_WORD_TWO_LINES), 1) << c.what;
    EXPECT_EQ(ui_word(VM_WORD_LINE), 0) << c.what;
    EXPECT_EQ(status_image(VM_STATUS_VOICE), c.icon) << c.what;
    const auto raised = raised_events();
    ASSERT_NE(find_raised(raised, 2782), nullptr) << c.what;
    EXPECT_EQ(find_raised(raised, 2782)->a, 0u) << c.what;
    // 0xEE is not an expected result of any case, so a read that left the buffer untouched would
    // show up.
    std::uint8_t copy = 0xEE;
    ASSERT_TRUE(ee_var_read(&copy, 1, VM_VAR_WAITING));
    EXPECT_EQ(copy, c.phone_copy_after) << c.what;
  }
}

TEST_F(NetworkEventsTest, ALineChangeStoresTheLineAndTheZoneIndicatorFollowsOnItsOperator) {
  struct Case {
    const char* what;
    std::initializer_list<std::uint8_t> home;
    std::uint16_t in_service;
    bool zone_shown;
  };
  // The indicator needs both conditions, the 234-33 home network and UI word 77 at 1. The second
  // and third cases take away one of them each.
  const Case cases[] = {
      {"234-33 in service", {0x32, 0xF4, 0x33}, 1, true},
      {"234-33 without service", {0x32, 0xF4, 0x33}, 0, false},
      {"234-15", {0x32, 0xF4, 0x51}, 1, false},
  };
  for (const Case& c : cases) {
    fresh();
    two_lines(0x5555);
    home(c.home);
    call("sim_ready_setup");
    raised_events();
    // Service is switched on only after the SIM start, because fresh() has zeroed the UI words.
    ui_word(77) = c.in_service;
    EXPECT_TRUE(call("als_line_store", 1)) << c.what;
    EXPECT_EQ(ui_word(VM_WORD_LINE), 1) << c.what;
    EXPECT_EQ(load_le16(sim_image.data() + sim_field::LINE_SELECT) & 1, 0) << c.what << ": line 2 on the SIM";
    EXPECT_EQ(status_image(ALS_STATUS_LINE), 34) << c.what;
    EXPECT_EQ(status_image(HZ_STATUS_ITEM), c.zone_shown ? HZ_STATUS_ICON : -1) << c.what;
    EXPECT_EQ(g_saved_line, 1) << c.what << ": the settings words saved with the new line";
    EXPECT_EQ(g_saved_word_18, ui_word(48)) << c.what << ": and UI word 18 already line 2's";
  }
}

TEST_F(NetworkEventsTest, TheOutgoingLineEventIsPassedOnAs2220) {
  EXPECT_TRUE(call("appl_service_event", 2783, 1));
  const auto raised = raised_events();
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].code, 2220);
}

// The same event is sent twice with different home networks. The first must leave the slot empty,
// so the icon found at the end can only come from the second.
TEST_F(NetworkEventsTest, TheSimStartUpdatesTheZoneIndicatorOnItsOperatorOnly) {
  ui_word(77) = 1;
  home({0x32, 0xF4, 0x51});
  EXPECT_FALSE(call("appl_service_event", 5005)) << "the SIM start is everyone's";
  EXPECT_EQ(status_image(HZ_STATUS_ITEM), -1);
  home({0x32, 0xF4, 0x33});
  EXPECT_FALSE(call("appl_service_event", 5005));
  EXPECT_EQ(status_image(HZ_STATUS_ITEM), HZ_STATUS_ICON);
}

TEST_F(NetworkEventsTest, TheZoneCheckAndItsEnds) {
  std::uint8_t raw[SIM_HOMEZONE_PARAMS];
  ASSERT_TRUE(sim_info_read_homezone_params(raw));
  const HzParams params = hz_params_parse(raw);
  std::uint16_t typed = 0;
  // Zones count from 1 while the array counts from 0. The loop stops at the first zone that has a
  // type and leaves its number in typed.
  for (std::uint16_t z = 1; z <= HZ_ZONES && typed == 0; ++z)
    if (params.zone[z - 1u].type != HZ_TYPE_NONE) typed = z;
  ASSERT_NE(typed, 0) << "the simulated SIM has a zone with a type";

  // A zone with a type is named at once.
  ui_word(70) = typed;
  EXPECT_TRUE(call("homezone_zone_check"));
  auto raised = raised_events();
  ASSERT_NE(find_raised(raised, 550), nullptr);
  EXPECT_EQ(find_raised(raised, 550)->a, 2u);
  EXPECT_EQ(ui_word(70), 0);
  EXPECT_EQ(g_searches, 0);

  // No zone asked, not on the zone operator's network: not available.
  Plmn.serving = {0x32, 0xF4, 0x51};
  // Word 70 is 0 after the step before, so the check passes over the zone table and decides by the
  // serving network alone.
  ui_word(77) = 1;
  call("homezone_zone_check");
  raised = raised_events();
  ASSERT_NE(find_raised(raised, 550), nullptr);
  EXPECT_EQ(find_raised(raised, 550)->a, 0u);
  EXPECT_EQ(g_searches, 0);

  // On 262-07 the network is asked, with the waiting note, until 2705 ends it.
  Plmn.serving = {0x62, 0xF2, 0x70};
  call("homezone_zone_check");
  raised = raised_events();
  ASSERT_NE(find_raised(raised, 550), nullptr);
  EXPECT_EQ(find_raised(raised, 550)->a, 74u);
  EXPECT_EQ(g_searches, 1);
  EXPECT_EQ(ui_word(71), 1);
  // Any number other than 0 will do here; it shows that the end of the search clears the zone
  // asked for.
  ui_word(70) = 3;
  EXPECT_TRUE(call("appl_service_event", 2705));
  raised = raised_events();
  ASSERT_NE(find_raised(raised, 553), nullptr);
  EXPECT_EQ(find_raised(raised, 553)->a, 74u);
  EXPECT_EQ(ui_word(70), 0);
  EXPECT_EQ(ui_word(71), 0);
  // Once over, a late 2705 does nothing.
  ui_word(70) = 3;
  // Word 71 is already 0, so the event is dropped before it can touch word 70, which keeps its 3.
  call("appl_service_event", 2705);
  EXPECT_TRUE(raised_events().empty());
  EXPECT_EQ(ui_word(70), 3);
}

// Builds the heap record event 2702 carries: a count byte, then five bytes per entry, the first
// two being 01 10 20 30 40 and 02 11 21 31 41. The count is separate from the entries really
// allocated, so a test can claim more than there are. The router call frees the record.
std::uint8_t* cells_record(std::uint8_t count, std::size_t entries) {
  auto* r = static_cast<std::uint8_t*>(os_mem_alloc(1 + 5 * entries));
  r[0] = count;
  for (std::size_t i = 0; i < entries; ++i) {
    r[1 + 5 * i] = static_cast<std::uint8_t>(i + 1);
    for (int k = 1; k <= 4; ++k) r[1 + 5 * i + k] = static_cast<std::uint8_t>(0x10 * k + i);
  }
  return r;
}

TEST_F(NetworkEventsTest, TheZoneCellsGoOutAsTheReportOrTheSendingStops) {
  // Status 1 with 8 cells: the report for zone 2 goes to the SMS server as requester 0x66.
  ui_word(70) = 2;
  ui_word(71) = 1;
  EXPECT_TRUE(call("appl_service_event", 2702, 1, reinterpret_cast<std::uintptr_t>(cells_record(8, 8))));
  EXPECT_EQ(ui_word(71), 0);
  ASSERT_EQ(g_posted.size(), 1u);
  EXPECT_EQ(g_posted[0].code, 5218);
  EXPECT_EQ(g_posted[0].a, 0x66u);
  const auto* sms = reinterpret_cast<const std::uint8_t*>(g_posted[0].b);
  EXPECT_EQ(sms[0], 2);
  EXPECT_EQ(sms[17], 70) << "user-data length of two groups";
  EXPECT_EQ(sms[38], 2) << "the zone";
  EXPECT_EQ(sms[39], 2) << "groups";
  EXPECT_FALSE(find_raised(raised_events(), 550));

  // A count past what one SMS takes is cut to 21 cells, never read beyond them.
  ui_word(70) = 1;
  // The block holds 21 entries, 1 + 5 * 21 = 106 bytes, although its count byte says 200. Taking
  // the count at its word would read past the end.
  call("appl_service_event", 2702, 1, reinterpret_cast<std::uintptr_t>(cells_record(200, 21)));
  ASSERT_EQ(g_posted.size(), 2u);
  EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(g_posted[1].b)[39], 3);

  // Another status, or a record without a cell: the waiting note goes, "Sending stopped".
  for (std::uint8_t status : {0, 1}) {
    // The loop value only picks the case: 0 sends status 2, and 1 sends status 1 with a record
    // that has no cells.
    ui_word(70) = 2;
    ui_word(71) = 1;
    call("appl_service_event", 2702, status == 0 ? 2 : 1,
         reinterpret_cast<std::uintptr_t>(cells_record(0, 0)));
    const auto raised = raised_events();
    ASSERT_NE(find_raised(raised, 553), nullptr) << int(status);
    ASSERT_NE(find_raised(raised, 550), nullptr) << int(status);
    EXPECT_EQ(find_raised(raised, 550)->a, 0u);
    EXPECT_EQ(ui_word(70), 0);
    EXPECT_EQ(ui_word(71), 0);
  }
  EXPECT_EQ(g_posted.size(), 2u);
}

// The default profile bytes of one line: every feature bit set.
void profile_all(std::uint8_t line, std::uint8_t value) {
  const std::size_t base = line == 0 ? sim_field::LINE1_PROFILE : sim_field::LINE2_PROFILE;
  for (std::size_t i = 0; i < 20; ++i) sim_image[base + i] = value;
}
bool bit(const MenuWords& w, std::size_t word, unsigned b) { return (w[word] >> b) & 1u; }

TEST_F(NetworkEventsTest, TheLineProfileTakesItsEntriesOutOfTheMenus) {
  // No line profiles on the SIM (byte 2 without 0x01/0x02): only word 3 bit 4.
  store_le32(sim_image.data() + sim_field::LINE_SERVICES, 0x00000000);
  MenuWords w;
  w.fill(0xFFFF);
  operator_features_apply(&w);
  MenuWords expected;
  expected.fill(0xFFFF);
  // Starting from all ones, a bit missing from the result was cleared by the call. Comparing whole
  // word sets also catches an entry removed by mistake.
  expected[3] = static_cast<std::uint16_t>(~(1u << 4));
  EXPECT_EQ(w, expected);

  // Profiles with every bit set: the combined entry (word 3 bit 4) stays, its three parts go.
  store_le32(sim_image.data() + sim_field::LINE_SERVICES, 0x00030000);
  profile_all(0, 0xFF);
  profile_all(1, 0xFF);
  w.fill(0xFFFF);
  operator_features_apply(&w);
  expected.fill(0xFFFF);
  expected[3] = static_cast<std::uint16_t>(~0x0Eu);
  EXPECT_EQ(w, expected);

  struct Case {
    const char* what;
    std::size_t byte;
    std::uint8_t value;
    // The menu bits expected to go, as pairs of word and bit number.
    std::vector<std::pair<std::size_t, unsigned>> cleared;
  };
  // Where the combined entry stays, bits 1 to 3 of word 3 are listed as cleared, because its three
  // parts go whenever it is shown. "P0 without 0x08" takes the combined entry away, so bits 2 and
  // 3 stay and only 1, 4 and 5 are listed.
  const std::vector<Case> cases = {
      {"P0 without 0x08", 0, 0xF7, {{3, 1}, {3, 4}, {3, 5}}},
      {"P0 without the four", 0, 0xE1, {{3, 0}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {5, 0}, {3, 5}}},
      {"P2 without 0x10 and 0x01", 2, 0xEE, {{3, 1}, {3, 2}, {3, 3}, {1, 0}, {1, 4}}},
      {"P2 empty", 2, 0xE0, {{3, 1}, {3, 2}, {3, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {13, 1}, {6, 3}}},
      {"P4 without 0x01", 4, 0xFE, {{3, 1}, {3, 2}, {3, 3}, {2, 0}, {2, 1}, {4, 5}, {4, 6}}},
      {"P8 without 0x08 and 0x04", 8, 0xF3, {{3, 1}, {3, 2}, {3, 3}, {15, 1}, {15, 0}, {15, 2}, {15, 9}}},
      {"P16 without 0x80 and 0x40", 16, 0x3F, {{3, 1}, {3, 2}, {3, 3}, {15, 11}, {10, 3}}},
  };
  for (const Case& c : cases) {
    // The full profile is restored first, so that each case differs from it in exactly one byte.
    profile_all(0, 0xFF);
    sim_image[sim_field::LINE1_PROFILE + c.byte] = c.value;
    w.fill(0xFFFF);
    operator_features_apply(&w);
    expected.fill(0xFFFF);
    for (auto [word, b] : c.cleared) expected[word] = static_cast<std::uint16_t>(expected[word] & ~(1u << b));
    EXPECT_EQ(w, expected) << c.what;
  }

  // An Asian IMSI keeps the single entries and drops the combined one.
  profile_all(0, 0xFF);
  network_test::SimFixture::imsi("46692123");
  w.fill(0xFFFF);
  operator_features_apply(&w);
  EXPECT_FALSE(bit(w, 3, 4));
  EXPECT_TRUE(bit(w, 3, 1) && bit(w, 3, 2) && bit(w, 3, 3));

  // On line 2, word 10 bit 3 still follows line 1's byte 16.
  network_test::SimFixture::imsi("23415123");
  ui_word(VM_WORD_LINE) = 1;
  sim_image[sim_field::LINE1_PROFILE + 16] = 0x7F;
  w.fill(0xFFFF);
  operator_features_apply(&w);
  EXPECT_FALSE(bit(w, 10, 3));
  EXPECT_TRUE(bit(w, 15, 11)) << "line 2's own byte 16 allows it";
}

TEST_F(NetworkEventsTest, TheAlternateLineEntriesNeedTwoLines) {
  MenuWords w;
  w.fill(0xFFFF);
  als_menu_availability(&w);
  EXPECT_FALSE(bit(w, 5, 5));
  EXPECT_FALSE(bit(w, 13, 6));
  ui_word(VM_WORD_TWO_LINES) = 1;
  w.fill(0xFFFF);
  als_menu_availability(&w);
  EXPECT_TRUE(bit(w, 5, 5));
  EXPECT_TRUE(bit(w, 13, 6));
}

TEST_F(NetworkEventsTest, TheCallStatusIcon) {
  struct Case {
    std::uint8_t flag;
    std::uint16_t word72;
    int icon;
  };
  for (const Case& c : {Case{0, 1, CALL_STATUS_ICON}, Case{1, 1, -1}, Case{0, 0, -1}}) {
    // The icon is put up before each call, so -1 afterwards means that the call removed it. Only
    // flag 0 with word 72 at 1 keeps it.
    status_item_set(CALL_STATUS_ITEM, CALL_STATUS_ICON);
    ui_word(CALL_WORD_ICON_SHOWN) = c.word72;
    EXPECT_EQ(call_status_icon_set(c.flag), 1);
    EXPECT_EQ(status_image(CALL_STATUS_ITEM), c.icon) << int(c.flag) << " " << c.word72;
  }
}

}  // namespace
