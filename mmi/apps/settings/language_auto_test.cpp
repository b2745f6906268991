// The automatic language over the SIM's languages, the home network and the package's set, and
// the home-network table against the mobile country codes its rows are written for.
#include "mmi/apps/settings/language_auto.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

std::uint64_t set_of(std::initializer_list<int> languages) {
  std::uint64_t s = 0;
  for (int l : languages) s |= std::uint64_t{1} << l;
  return s;
}

// The SIM's coding of a country code with no third network digit, written from the rule
// (digit 2 high and digit 1 low in byte 0; 0xF and digit 3 in byte 1).
std::vector<std::uint8_t> home_of(const char* mcc) {
  return {static_cast<std::uint8_t>((mcc[1] - '0') << 4 | (mcc[0] - '0')),
          static_cast<std::uint8_t>(0xF0 | (mcc[2] - '0'))};
}

TEST(LanguageAuto, ChoosesBySimThenHomeNetworkThenFallback) {
  struct Case {
    const char* name;
    std::uint64_t present;
    std::vector<std::uint8_t> sim;
    const char* home;  // null: unreadable
    std::uint16_t expected;
  };
  const std::uint64_t europe = set_of({1, 2, 3, 4, 21});
  const Case cases[] = {
      {"first SIM language present", europe, {0, 1}, "234", 2},
      {"SIM order beats table order", europe, {3, 0}, nullptr, 3},
      {"code 1 without English takes the second English", set_of({35, 2}), {1}, nullptr, 35},
      {"SIM languages the package lacks: home network", set_of({1, 21}), {0, 2}, "230", 21},
      {"SIM languages the package lacks, no home network", set_of({1, 21}), {0, 2}, nullptr, 1},
      {"no SIM languages, home network 32 F0", europe, {}, "230", 21},
      {"home network 32 F0 without Czech", set_of({1, 2}), {}, "230", 1},
      {"home network with two languages: first present", set_of({3, 4}), {}, "228", 3},
      {"unknown home network", europe, {}, "999", 1},
      {"nothing readable", europe, {}, nullptr, 1},
      {"only English, German SIM and network", set_of({1}), {0}, "262", 1},
      {"only English, UK network", set_of({1}), {}, "234", 1},
      {"code 14 is Polish", ~std::uint64_t{0}, {14}, nullptr, 28},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> home;
    if (c.home != nullptr) home = home_of(c.home);
    EXPECT_EQ(language_auto_choose(c.present, c.sim.data(), c.sim.size(), c.home ? home.data() : nullptr), c.expected)
        << c.name;
  }
}

TEST(LanguageAuto, HomeNetworkTableRowsAreWellFormed) {
  // Every row a real country code's coding (three decimal digits, no network digit) and a
  // language of the SIM table's or one of the two Chinese.
  std::set<int> languages = {22, 23};
  for (const LanguagePair& p : LanguageSimPairs) languages.insert(p.language);
  std::set<std::pair<int, int>> seen;
  for (const HomeNetworkLanguage& h : LanguageHomeNetworks) {
    EXPECT_LE(h.byte0 & 0x0F, 9);
    EXPECT_LE(h.byte0 >> 4, 9);
    EXPECT_EQ(h.byte1 >> 4, 0xF);
    EXPECT_LE(h.byte1 & 0x0F, 9);
    EXPECT_TRUE(languages.count(h.language)) << int(h.language);
    EXPECT_TRUE(seen.insert({h.byte0 << 8 | h.byte1, h.language}).second) << "row twice";
  }
  // The rows the handset is known to have, at their places.
  const std::vector<std::pair<std::string, int>> known = {{"202", 11}, {"204", 7}, {"208", 3}, {"212", 3},
                                                          {"222", 4},  {"230", 21}, {"240", 9}, {"262", 2},
                                                          {"460", 22}, {"886", 23}};
  for (std::size_t i = 0; i < known.size(); ++i) {
    const auto home = home_of(known[i].first.c_str());
    EXPECT_EQ(LanguageHomeNetworks[i].byte0, home[0]) << known[i].first;
    EXPECT_EQ(LanguageHomeNetworks[i].byte1, home[1]) << known[i].first;
    EXPECT_EQ(LanguageHomeNetworks[i].language, known[i].second) << known[i].first;
  }
}

}  // namespace
