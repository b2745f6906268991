#include "mmi/apps/simtk/infonum.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A tree:  0 A (1)          the levels, as the SIM's flag bytes give them
//            1 A1 (2)
//            2 (empty)
//            3 A2 (2, premium)
//              4 A2x (3)
//            5 A3 (2)
//          6 B (1, home network only)
//            7 B1 (2)
//          8 C (1)
InfonumFlags tree() {
  InfonumFlags f{};
  const std::uint8_t levels[] = {1, 2, 0, 2 | INFONUM_PREMIUM, 3, 2, 1 | INFONUM_NETWORK, 2, 1};
  std::memcpy(f.data(), levels, sizeof levels);
  return f;
}

TEST(Infonum, TreeWalk) {
  const InfonumFlags f = tree();
  struct Case {
    const char* what;
    std::uint8_t mode, from;
    bool hidden;
    int want;  // -1 none
  };
  const std::vector<Case> cases = {
      {"itself", 0, 0, false, 0},
      {"next sibling skips the children", 1, 0, false, 6},
      {"next sibling skips a hidden one", 1, 0, true, 8},
      {"first child", 2, 0, false, 1},
      {"an empty record inside a group is skipped", 1, 1, false, 3},
      {"child of a child", 2, 3, false, 4},
      {"no child: the next entry is a sibling", 2, 1, false, -1},
      {"last child: a lower level ends the group", 1, 5, false, -1},
      {"last of the top level", 1, 8, false, -1},
      {"a hidden entry's own walk from mode 0", 0, 6, true, 8},
      {"beyond the table", 1, 40, false, -1},
  };
  for (const auto& c : cases) {
    std::uint8_t index = c.from;
    const bool found = infonum_next(f, c.mode, &index, 19, c.hidden);
    EXPECT_EQ(found ? index : -1, c.want) << c.what;
  }
  struct Parent {
    std::uint8_t from;
    int want;
  };
  for (auto p : std::vector<Parent>{{5, 0}, {4, 1}, {7, 0}, {0, -1}, {8, -1}}) {
    std::uint8_t index = p.from;
    const bool found = infonum_parent_first(f, &index, false);
    EXPECT_EQ(found ? index : -1, p.want) << int(p.from);
  }
}

TEST(Infonum, StartsOnlyWithAShownTopEntry) {
  InfonumFlags only_network{};
  only_network[0] = 1 | INFONUM_NETWORK;
  only_network[1] = 2;
  EXPECT_TRUE(infonum_top_exists(only_network, 19, false));
  EXPECT_FALSE(infonum_top_exists(only_network, 19, true));
  EXPECT_FALSE(infonum_top_exists(InfonumFlags{}, 19, false));
}

SimNumberListEntry entry(const char* name, std::vector<std::uint8_t> bcd) {
  SimNumberListEntry e{};
  std::memset(e.name, 0xFF, sizeof e.name);
  std::memcpy(e.name, name, std::strlen(name));
  e.bcd_length = static_cast<std::uint8_t>(bcd.size());
  std::memset(e.bcd, 0xFF, sizeof e.bcd);
  if (!bcd.empty()) std::memcpy(e.bcd, bcd.data(), bcd.size());
  return e;
}

std::u16string text_of(const SimNumberListEntry& e, bool* listed) {
  Ucs2Char out[SDN_TEXT_BYTES / 2];
  std::fill(std::begin(out), std::end(out), 0xAAAA);
  *listed = sdn_item_text(e, out);
  std::u16string s;
  for (std::size_t i = 0; i < SDN_TEXT_BYTES / 2 && out[i] != 0; ++i) s.push_back(static_cast<char16_t>(out[i]));
  return s;
}

TEST(ServiceNumbers, ListedByNameOrNumber) {
  struct Case {
    const char* what;
    SimNumberListEntry entry;
    bool listed;
    std::u16string text;
    std::string dialled;
  };
  SimNumberListEntry twelve = entry("Customer car", {0x21, 0xF3});
  SimNumberListEntry zero_name = entry("", {0x21, 0x43});
  std::memset(zero_name.name, 0, sizeof zero_name.name);
  SimNumberListEntry long_number = entry("Long", std::vector<std::uint8_t>(11, 0x21));
  SimNumberListEntry bad_length = entry("", {0x21, 0x43});
  bad_length.bcd_length = 200;
  const std::vector<Case> cases = {
      {"name", entry("Help", {0x21, 0xF3}), true, u"Help", "123"},
      {"a name of the whole field", twelve, true, u"Customer car", "123"},
      {"no name: the number", entry("", {0x21, 0x43}), true, u"1234", "1234"},
      {"a zeroed name: the number", zero_name, true, u"1234", "1234"},
      {"neither: left out", entry("", {}), false, u"", ""},
      {"22 digits, the most the field holds", long_number, true, u"Long", "1212121212121212121212"},
      {"a length beyond the field is held to it", bad_length, true, u"1234", "1234"},
  };
  for (const auto& c : cases) {
    bool listed = false;
    EXPECT_EQ(text_of(c.entry, &listed), c.text) << c.what;
    EXPECT_EQ(listed, c.listed) << c.what;
    char digits[31];
    sdn_number_text(c.entry, digits);
    EXPECT_EQ(std::string(digits), c.dialled) << c.what;
  }
}

}  // namespace
