/*
 * Checks how network codes are compared and decoded, which operator tests the home code and the
 * IMSI pass, where an operator name comes from, and how the selection list is ordered. The tests
 * drive the code through a SIM image that the fixture fills, mostly as tables of cases run in a
 * loop. The home code is kept after its first read, so a test that changes it in the image once it
 * has been read has to call plmn_reset. Names and list items come from the heap prepared for the
 * suite and are freed by the test that received them.
 */
#include "mmi/apps/network/plmn.h"

#include <gtest/gtest.h>

#include <vector>

#include "mmi/apps/network/network_test_env.h"
#include "mmi/apps/network/operator_name.h"

namespace {

using network_test::narrow;
using network_test::SimFixture;

class PlmnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { network_test::heap_and_package(); }
  // The home code is dropped along with the image being set up, so the first plmn_home of a test
  // reads this image and not the previous test's.
  void SetUp() override {
    SimFixture::one_line();
    plmn_reset();
    operator_name_hooks_set({});
  }
  // Runs after a failed ASSERT too, so the hooks of OperatorNameSources cannot reach the next
  // test.
  void TearDown() override { operator_name_hooks_set({}); }
};

// A two-digit code may come as 0xF7 or 0x70; shifting 0xF7 left by a nibble gives 0x70, so they
// are equal. 0x07 has no 0xF nibble, stays as it is and differs from 0x70. 0xFF against 0xF0
// differs because both are shifted, to 0xF0 and 0x00.
TEST_F(PlmnTest, ThirdBytesCompareWithTheShortFormShifted) {
  struct Case {
    std::uint8_t a, b;
    bool equal;
  };
  const Case cases[] = {
      {0x70, 0x70, true}, {0xF7, 0x70, true},  {0x70, 0xF7, true}, {0xF7, 0xF7, true},
      {0x07, 0x70, false}, {0xF7, 0x07, false}, {0xFF, 0xF0, false}, {0x51, 0x15, false},
  };
  // The casts make the message show numbers; a uint8_t would be streamed as a character.
  for (const Case& c : cases) EXPECT_EQ(plmn_mnc_equal(c.a, c.b), c.equal) << int(c.a) << " " << int(c.b);
}

TEST_F(PlmnTest, CodesReadAsDecimalDigits) {
  // The low nibble comes first: 0x62 0xF2 gives 2, 6, 2 and 0x70 gives 0, 7, so 262 07. 0x13 0x00
  // gives 3, 1, 0 with a third MNC digit of 0.
  const PlmnCode de = {0x62, 0xF2, 0x70}, us = {0x13, 0x00, 0x62};
  EXPECT_EQ(plmn_mcc(de.data()), 262);
  EXPECT_EQ(plmn_mnc(de.data()), 7);
  EXPECT_EQ(plmn_mcc(us.data()), 310);
  EXPECT_EQ(plmn_mnc(us.data()), 260);  // three-digit MNC 260: digit 3 in byte 1's high nibble
  EXPECT_TRUE(plmn_is_mcc_mnc(de.data(), 262, 7));
  // Taken as digits, 0xFF bytes would give 15*100 + 15*10 + 15 = 1665 and 15*10 + 15 = 165. An
  // unread code must not match even those values.
  EXPECT_FALSE(plmn_is_mcc_mnc(PLMN_UNREAD.data(), 1665, 165));
}

TEST_F(PlmnTest, HomeMatchesWithWildcards) {
  // The fixture's home network is 234 15, stored as 0x32 0xF4 0x51. The wildcard cases replace its
  // bytes with 0xFF one or two at a time.
  EXPECT_TRUE(plmn_matches_home(0x32, 0xF4, 0x51));
  EXPECT_TRUE(plmn_matches_home(0xFF, 0xFF, 0x51));
  EXPECT_TRUE(plmn_matches_home(0x32, 0xFF, 0xFF));
  EXPECT_FALSE(plmn_matches_home(0x32, 0xF4, 0x50));
  EXPECT_FALSE(home_is_homezone_operator());
  SimFixture::put(sim_field::HPLMN, {0x62, 0xF2, 0x70});
  // Without this the 234 15 read by the checks above would still be the home network.
  plmn_reset();
  EXPECT_TRUE(home_is_homezone_operator());
}

TEST_F(PlmnTest, ImsiOperatorTests) {
  struct Case {
    const char* imsi;
    bool a, b, mailbox_on_sim;
  };
  // The first five digits decide. 234 33 passes all three tests while 234 30 passes none, so the
  // country alone is not enough; 208 20 passes operator b without passing a.
  const Case cases[] = {
      {"23433000", true, true, true},   {"23588000", true, true, true},   {"23430000", false, false, false},
      {"20820000", false, true, false}, {"20801000", false, false, true}, {"26207000", false, false, true},
  };
  for (const Case& c : cases) {
    SimFixture::imsi(c.imsi);
    EXPECT_EQ(imsi_operator_a(), c.a) << c.imsi;
    EXPECT_EQ(imsi_operator_b(), c.b) << c.imsi;
    EXPECT_EQ(imsi_mailbox_on_sim(), c.mailbox_on_sim) << c.imsi;
  }
}

// The operator name sources in their order: SIM (home only), network, package, digits.
TEST_F(PlmnTest, OperatorNameSources) {
  struct Case {
    const char* what;
    PlmnCode plmn;
    bool sim_name;           // the SIM offers its operator name
    const char* network;     // the network server's name, or null
    std::uint8_t mode;       // the display mode
    const char* name;
    std::uint8_t kind;
  };
  // 0xA9 is the exact complement of 0x56, so that case shows that the remaining mode bits leave
  // the long name "o2 - de" in place, where 0x40 gives "o2". In the last case 0xF5 has 0xF as its
  // second digit, which is left out of "310 5".
  const Case cases[] = {
      {"home, SIM name", {0x32, 0xF4, 0x51}, true, "Net Name", 0, "Orvel Net", OPERATOR_NAME_SIM},
      {"home, SIM name withheld", {0x32, 0xF4, 0x51}, false, nullptr, 0, "Vodafone UK", OPERATOR_NAME_8BIT},
      {"the SIM name is for home only", {0x42, 0xF4, 0x50}, true, nullptr, 0, "Elisa", OPERATOR_NAME_8BIT},
      {"network name before the package", {0x42, 0xF4, 0x50}, true, "Radiolinja", 0, "Radiolinja",
       OPERATOR_NAME_NETWORK},
      {"empty network name is skipped", {0x42, 0xF4, 0x19}, true, "", 0, "Telia FI", OPERATOR_NAME_8BIT},
      {"short name in a narrow layout", {0x62, 0xF2, 0x20}, true, nullptr, 0x02, "Vodafone", OPERATOR_NAME_SHORT},
      {"short name for mode bit 0x40", {0x62, 0xF2, 0x70}, true, nullptr, 0x40, "o2", OPERATOR_NAME_SHORT},
      {"mode bits outside 0x56", {0x62, 0xF2, 0x70}, true, nullptr, 0xA9, "o2 - de", OPERATOR_NAME_8BIT},
      {"country known, operator not", {0x02, 0xF2, 0x20}, true, nullptr, 0, "GRC 02", OPERATOR_NAME_CODE},
      {"country unknown: digits", {0x13, 0xF0, 0x62}, true, nullptr, 0, "310 26", OPERATOR_NAME_CODE},
      {"a one-digit MNC leaves digit 2 out", {0x13, 0xF0, 0xF5}, true, nullptr, 0, "310 5", OPERATOR_NAME_CODE},
  };
  // Static storage lets the captureless lambdas below read what the loop sets for the current
  // case.
  static const char* network = nullptr;
  static std::uint8_t mode = 0;
  OperatorNameHooks hooks;
  hooks.network_name = [](const std::uint8_t*, Ucs2Char* out, std::size_t max) {
    if (network == nullptr) return false;
    std::size_t i = 0;
    // The end is written at out[max] when the name fills the buffer, so out needs max + 1 units.
    // An empty name still returns true, which differs from having no name at all.
    for (; network[i] != 0 && i < max; ++i) out[i] = static_cast<std::uint8_t>(network[i]);
    out[i] = 0;
    return true;
  };
  hooks.display_mode = [] { return mode; };
  operator_name_hooks_set(hooks);
  for (const Case& c : cases) {
    sim_image[sim_field::SIZES + 6] = c.sim_name ? 0x14 : 0;
    network = c.network;
    mode = c.mode;
    // Preset so that a call that leaves kind untouched does not pass on the previous case's value.
    std::uint8_t kind = 99;
    Ucs2Char* name = operator_name_get(c.plmn.data(), &kind);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(narrow(name), c.name) << c.what;
    EXPECT_EQ(kind, c.kind) << c.what;
    os_mem_free(name);
  }
}

// The home-zone operator's home network with nothing to name it: the digits.
TEST_F(PlmnTest, HomeZoneNetworkWithoutNamesShowsDigits) {
  SimFixture::put(sim_field::HPLMN, {0x62, 0xF2, 0x70});
  SimFixture::text(sim_field::OPERATOR, sim_field::OPERATOR_LENGTH, "");
  // A record of our own for another country stands before the package's.
  std::vector<std::uint8_t> record = {1, 0, 0, 0, 'D', 'E', 'U', 0, 0x62, 0xF2, 0, 0};
  const PlmnCode plmn = {0x62, 0xF2, 0x70};
  Ucs2Char out[OPERATOR_NAME_MAX_CHARS + 1] = {};
  std::uint8_t kind = 99;
  // This record has the country text and MCC but no operator entries, so it yields the bare "DEU"
  // and still counts as a name.
  ASSERT_TRUE(operator_table_record_name(record.data(), record.size(), plmn.data(), 0, out, &kind));
  EXPECT_EQ(kind, OPERATOR_NAME_CODE);
  EXPECT_EQ(narrow(out), "DEU");
  // The country text now gets the MNC digits after it: 0x90 reads as 0, 9 and gives "DEU 09".
  const PlmnCode unnamed = {0x62, 0xF2, 0x90};  // 262 09: DEU has no entry
  Ucs2Char* name = operator_name_get(unnamed.data(), &kind);
  EXPECT_EQ(narrow(name), "DEU 09");
  os_mem_free(name);
}

// Records are read within their length: an entry running past it, a zero first word and a
// short record are not names.
TEST_F(PlmnTest, TableRecordsReadWithinTheirLength) {
  const PlmnCode plmn = {0x62, 0xF2, 0x70};
  // Twelve fixed bytes, then one entry: its size 6 (four bytes before the text and two of text),
  // the MNC byte 0xF7, a zero, the text length 2 and "o2".
  std::vector<std::uint8_t> good = {1, 0, 0, 0, 'D', 'E', 'U', 0, 0x62, 0xF2, 1, 0, 4 + 2, 0xF7, 0, 2, 'o', '2'};
  Ucs2Char out[OPERATOR_NAME_MAX_CHARS + 1] = {};
  std::uint8_t kind = 99;
  ASSERT_TRUE(operator_table_record_name(good.data(), good.size(), plmn.data(), 0, out, &kind));
  EXPECT_EQ(kind, OPERATOR_NAME_8BIT);  // the entry stored with 0xF matches the two-digit MNC
  EXPECT_EQ(narrow(out), "o2");

  // An entry at offset 12 with size 40 would end at 52 in a record of 18 bytes. The entry is
  // passed over, but the country part still gives a result.
  auto past = good;
  past[12] = 40;  // entry size beyond the record
  ASSERT_TRUE(operator_table_record_name(past.data(), past.size(), plmn.data(), 0, out, &kind));
  EXPECT_EQ(kind, OPERATOR_NAME_CODE);
  // The entry has room for two text bytes, so a length of 9 disqualifies it although the entry
  // itself fits.
  auto names_past = good;
  names_past[15] = 9;  // name longer than its entry
  ASSERT_TRUE(operator_table_record_name(names_past.data(), names_past.size(), plmn.data(), 0, out, &kind));
  EXPECT_EQ(kind, OPERATOR_NAME_CODE);
  auto zero = good;
  zero[0] = 0;
  EXPECT_FALSE(operator_table_record_name(zero.data(), zero.size(), plmn.data(), 0, out, &kind));
  // Eleven bytes are one short of the fixed part, so there is not even a country to fall back on.
  EXPECT_FALSE(operator_table_record_name(good.data(), 11, plmn.data(), 0, out, &kind));
}

// The vector points into the list and must not be used once the list is freed.
std::vector<NwPlmnItem*> items_of(NwPlmnItem* list) {
  std::vector<NwPlmnItem*> v;
  for (; list != nullptr; list = list->next) v.push_back(list);
  return v;
}

// Built from the last code to the first, so the list keeps the vector's order. The status is the
// position plus one, which lets a test tell which network an ordered item was made from. No codes
// give a null list.
NwPlmnItem* list_of(const std::vector<PlmnCode>& codes) {
  NwPlmnItem* head = nullptr;
  for (std::size_t i = codes.size(); i-- > 0;) {
    auto* item = static_cast<NwPlmnItem*>(os_mem_alloc(sizeof(NwPlmnItem)));
    std::memcpy(item->plmn, codes[i].data(), 3);
    item->status = static_cast<std::uint8_t>(i + 1);
    item->next = head;
    head = item;
  }
  return head;
}

TEST_F(PlmnTest, NetworkListOrder) {
  const PlmnCode home = {0x32, 0xF4, 0x51}, a = {0x42, 0xF4, 0x50}, b = {0x42, 0xF4, 0x19}, c = {0x62, 0xF2, 0x20},
                 d = {0x02, 0xF2, 0x20}, gone = {0x32, 0xF4, 0x10}, broken = {0x62, 0xFF, 0x20};
  struct Case {
    const char* what;
    std::vector<PlmnCode> available, preferred, expected;
  };
  // In the first case home moves to the front, c and b follow in the SIM's order, and a and d keep
  // the order of the search.
  const Case cases[] = {
      {"home first, preferred next, the rest in search order", {a, b, home, c, d}, {c, b}, {home, c, b, a, d}},
      {"home in the preferred list is listed once", {c, home, a}, {home, a}, {home, a, c}},
      {"preferred networks not found and incomplete entries are skipped", {d, a}, {gone, broken, a}, {a, d}},
      {"a network the search reports twice is listed once", {a, d, a}, {}, {a, d}},
      {"no home network available", {d, c}, {c}, {c, d}},
      {"nothing found", {}, {a}, {}},
  };
  for (const Case& t : cases) {
    SimFixture::preferred(t.preferred);
    sim_info_reset();
    NwPlmnItem* available = list_of(t.available);
    NwPlmnItem* ordered = network_list_order(available);
    const auto items = items_of(ordered);
    // An ASSERT, because the loop below indexes expected by the number of items.
    ASSERT_EQ(items.size(), t.expected.size()) << t.what;
    for (std::size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(PlmnCode({items[i]->plmn[0], items[i]->plmn[1], items[i]->plmn[2]}), t.expected[i]) << t.what << " #" << i;
      // The status is the one the search gave the network.
      EXPECT_EQ(items[i]->status, plmn_find(items[i]->plmn, available)->status) << t.what;
    }
    // The ordered list has items of its own, so both lists are freed, and only after the status
    // comparison has looked into the available one.
    plmn_list_free(available);
    plmn_list_free(ordered);
  }
}

}  // namespace
