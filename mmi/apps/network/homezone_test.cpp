/*
 * The tests call the home zone functions directly and share one global, Hz, as input and result. A
 * test puts the serving cell into Hz.cell_key, applies a position with parameters from
 * params_with, and then reads the caches, the recent list, the icon flag and the soft indicator.
 * The report test builds a cells record and checks the bytes against a second, bit-by-bit packer
 * written here. The fixture resets the shared state before a test, so the tests do not depend on
 * their order.
 */
#include "mmi/apps/network/homezone.h"

#include <gtest/gtest.h>

#include "host/services/phone_heap.h"
#include "mmi/framework/win/win_manager.h"

#include <vector>

#include "mmi/framework/notes/softi.h"
#include "mmi/framework/status/status_area.h"

namespace {

// Fills the first zone and leaves the other three at HZ_TYPE_NONE, so a match can come from
// zone[0] alone. The tag is four letters padded with 0xFF to its twelve characters.
HzParams params_with(std::uint8_t type, std::int64_t x, std::int64_t y, std::uint32_t r2) {
  HzParams p;
  p.activity = 0x01;
  p.zone[0].type = type;
  p.zone[0].x = x;
  p.zone[0].y = y;
  p.zone[0].radius_squared = r2;
  p.zone[0].tag = {'H', 'o', 'm', 'e', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  return p;
}

class HomeZoneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    WinMan = {};
    PhoneHeapCreate();
  }
  void SetUp() override {
    // Zone, window, indicator and status state are globals that outlive a test; without these
    // resets a tag or cached cell from one test would satisfy the checks of the next.
    hz_reset();
    win_reset();  // windows of an earlier suite's heap are gone
    softi_reset();
    status_reset();
  }
};

TEST_F(HomeZoneTest, ZoneGeometry) {
  struct Case {
    std::int64_t dx, dy;
    std::uint32_t r2;
    bool in;
  };
  // The axis limit is inclusive. 10001 squared is 100020001, far below the radius 0xFFFFFFFF, so
  // the first three cases can fail by the axis limit alone. The radius is inclusive too: 10000
  // squared is exactly 100000000 and matches, while one less does not.
  const Case cases[] = {
      {10001, 0, 0xFFFFFFFF, false},  // beyond the axis limit, whatever the radius
      {0, -10001, 0xFFFFFFFF, false},
      {-10001, 0, 0xFFFFFFFF, false},
      {10000, 0, 100000000, true},
      {10000, 0, 99999999, false},
      {8000, -8000, 128000000, true},  // squares summed: 64e6 + 64e6
      {8000, -8000, 127999999, false},
      {0, 0, 0, true},
  };
  // The centre lies well away from zero, so a test of the raw coordinates instead of the distances
  // would fail: x alone is already beyond 10000.
  const std::int64_t cx = 119999, cy = 139998;
  for (const Case& c : cases) {
    const HzParams p = params_with(HZ_TYPE_HOME, cx, cy, c.r2);
    EXPECT_EQ(hz_position_in_zone(p.zone[0], cx + c.dx, cy + c.dy), c.in) << c.dx << "," << c.dy << " r2 " << c.r2;
  }
}

TEST_F(HomeZoneTest, PositionIsTwelveDigits) {
  const std::uint8_t good[] = "129999139998";
  std::int64_t x = 0, y = 0;
  ASSERT_TRUE(hz_position_read(good, 12, &x, &y));
  EXPECT_EQ(x, 129999);
  EXPECT_EQ(y, 139998);
  // The fault sits in the last character, so the reader has to check all twelve. The
  // eleven-character call below fails on length although its characters are digits.
  const std::uint8_t bad[] = "12999913999x";
  EXPECT_FALSE(hz_position_read(bad, 12, &x, &y));
  EXPECT_FALSE(hz_position_read(good, 11, &x, &y));
}

TEST_F(HomeZoneTest, MatchingHomeZoneCachesTheCellAndShowsItsIcon) {
  const HzParams p = params_with(HZ_TYPE_HOME, 1000, 1000, 100);
  Hz.cell_key = {0x12, 0x34, 0x00, 0x01};
  // The offset of 5 on both axes gives 25 + 25 = 50, within the squared radius 100. The later move
  // to 1020 gives 400 and is outside.
  hz_position_apply(p, 1005, 1005);
  EXPECT_TRUE(Hz.in_home_zone);
  EXPECT_EQ(Hz.cache[0][0], Hz.cell_key);
  EXPECT_TRUE(Softi.set[HZ_SOFTI_TAG]);
  hz_position_apply(p, 1005, 1005);  // once only
  EXPECT_EQ(Hz.cache[0][1], HZ_FREE_ENTRY);
  // The cell check finds it in the cache now.
  hz_cell_check(p);
  EXPECT_TRUE(Hz.in_home_zone);
  // Outside, the cell leaves the zone's cache.
  hz_position_apply(p, 1020, 1000);
  EXPECT_FALSE(Hz.in_home_zone);
  EXPECT_FALSE(Softi.set[HZ_SOFTI_TAG]);
  EXPECT_EQ(Hz.cache[0][0], HZ_FREE_ENTRY);
}

TEST_F(HomeZoneTest, AFullCacheIsOverwrittenInTurn) {
  const HzParams p = params_with(HZ_TYPE_HOME, 0, 0, 100);
  // Cells 0 to 20 fill the 21 entries in order; cells 21 and 22 then overwrite indexes 0 and 1.
  // The counter is 1-based, so it ends at 3, which names index 2, still holding cell 2.
  for (std::uint8_t i = 0; i < 23; ++i) {
    Hz.cell_key = {0, 1, 0, i};
    hz_position_apply(p, 0, 0);
  }
  EXPECT_EQ(Hz.cache[0][0], (HzCellKey{0, 1, 0, 21}));  // the 22nd cell replaced entry 1
  EXPECT_EQ(Hz.cache[0][1], (HzCellKey{0, 1, 0, 22}));  // the next one entry 2
  EXPECT_EQ(Hz.cache[0][2], (HzCellKey{0, 1, 0, 2}));
  EXPECT_EQ(Hz.cache_next, 3);
}

TEST_F(HomeZoneTest, CityZoneCellsAreRememberedMostRecentFirst) {
  HzParams p = params_with(HZ_TYPE_CITY, 0, 0, 100);
  // Six cells go through a list of five, so cell 1 is lost and cells 6 down to 2 remain. A city
  // zone match fills this list and leaves the icon off.
  for (std::uint8_t i = 1; i <= 6; ++i) {
    Hz.cell_key = {0, 2, 0, i};
    hz_position_apply(p, 0, 0);
  }
  EXPECT_FALSE(Hz.in_home_zone);
  EXPECT_EQ(Hz.recent[0].key, (HzCellKey{0, 2, 0, 6}));
  EXPECT_EQ(Hz.recent[4].key, (HzCellKey{0, 2, 0, 2}));  // the oldest of five dropped out
  Hz.cell_key = {0, 2, 0, 4};
  hz_position_apply(p, 0, 0);  // already there: the order stays
  EXPECT_EQ(Hz.recent[0].key, (HzCellKey{0, 2, 0, 6}));
  hz_cell_check(p);
  EXPECT_TRUE(Softi.set[HZ_SOFTI_TAG]);  // its tag, no icon
  EXPECT_FALSE(Hz.in_home_zone);
}

// The 6-bit values as the operator reads them: a bit stream, least significant bits first.
std::vector<std::uint8_t> sixbit_reference(const std::vector<std::uint8_t>& values) {
  // The size is rounded up to whole bytes: 7 values are 42 bits and take 6 bytes, 21 values are
  // 126 bits and take 16. As an example of the order, 0x20 followed by 0x21 gives 0x60, 0x08: the
  // second value's two lowest bits fill the top of the first byte.
  std::vector<std::uint8_t> out((values.size() * 6 + 7) / 8, 0);
  for (std::size_t i = 0; i < values.size(); ++i)
    for (int b = 0; b < 6; ++b)
      if ((values[i] >> b) & 1) out[(6 * i + b) / 8] |= static_cast<std::uint8_t>(1u << ((6 * i + b) % 8));
  return out;
}

// The count byte is given apart from the number of entries written, so a record can claim more
// cells than it holds. The values start at 0x20 and reach 61 for thirty cells, which still fits
// six bits.
std::vector<std::uint8_t> cells_record(std::size_t n, std::size_t count_byte) {
  std::vector<std::uint8_t> r = {static_cast<std::uint8_t>(count_byte)};
  for (std::size_t i = 0; i < n; ++i)
    r.insert(r.end(), {static_cast<std::uint8_t>(0x20 + i), 0x10, static_cast<std::uint8_t>(i), 0xC0,
                       static_cast<std::uint8_t>(0x80 + i)});
  return r;
}

TEST_F(HomeZoneTest, ReportLayout) {
  HzParams p = params_with(HZ_TYPE_HOME, 0, 0, 0);
  p.centre = {7, 0x91, 0x94, 0x71, 0x06, 0x00, 0x00, 0xF0};
  p.destination = {5, 0x81, 0x21, 0x43, 0xF5, 0, 0, 0};
  struct Case {
    std::size_t cells, count_byte, groups, udl;
  };
  // Cells are padded to whole groups of seven. For 8 cells that means 14 slots, so the length is 3
  // bytes before the slots, 14 * 4 = 56 cell bytes and 11 packed bytes: 70.
  const Case cases[] = {
      {8, 8, 2, 70},      // 14 slots, 14 values in 11 bytes
      {1, 1, 1, 31 + 6},  // 7 slots, 42 bits in 6 bytes
      {7, 7, 1, 31 + 6},
      {21, 21, 3, 56 + 16 + 31},
      {30, 30, 3, 56 + 16 + 31},  // cut to 21
      {3, 9, 1, 31 + 6},          // a count beyond the record: only the entries it holds
  };
  for (const Case& c : cases) {
    const auto record = cells_record(c.cells, c.count_byte);
    std::uint8_t out[HZ_REPORT_BYTES];
    ASSERT_TRUE(homezone_report_build(p, 2, record.data(), record.size(), out)) << c.cells;
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(std::vector<std::uint8_t>(out + 1, out + 9), std::vector<std::uint8_t>(p.centre.begin(), p.centre.end()));
    EXPECT_EQ(out[13], 0x11);
    EXPECT_EQ(out[14], 0xFF);
    EXPECT_EQ(out[15], 0x41);
    EXPECT_EQ(out[16], 0xF6);
    EXPECT_EQ(out[17], c.udl) << c.cells;
    EXPECT_EQ(std::vector<std::uint8_t>(out + 18, out + 26),
              std::vector<std::uint8_t>(p.destination.begin(), p.destination.end()));
    EXPECT_EQ(out[30], 0xA7);
    EXPECT_EQ(out[37], 0x21);
    EXPECT_EQ(out[38], 2);
    EXPECT_EQ(out[39], c.groups) << c.cells;
    // Slots past the last cell must be zero both in their four cell bytes and in the packed
    // values, so both are compared over all slots and not just over n.
    const std::size_t n = std::min<std::size_t>(c.cells, 21), slots = 7 * c.groups;
    std::vector<std::uint8_t> values(slots, 0);
    for (std::size_t i = 0; i < slots; ++i) {
      const std::vector<std::uint8_t> expected =
          i < n ? std::vector<std::uint8_t>{0x10, static_cast<std::uint8_t>(i), 0xC0, static_cast<std::uint8_t>(0x80 + i)}
                : std::vector<std::uint8_t>{0, 0, 0, 0};
      EXPECT_EQ(std::vector<std::uint8_t>(out + 40 + 4 * i, out + 44 + 4 * i), expected) << c.cells << " slot " << i;
      if (i < n) values[i] = static_cast<std::uint8_t>(0x20 + i);
    }
    // The packed values start after the last slot, padding included: with 14 slots that is byte 40
    // + 56 = 96.
    const auto packed = sixbit_reference(values);
    EXPECT_EQ(std::vector<std::uint8_t>(out + 40 + 4 * slots, out + 40 + 4 * slots + packed.size()), packed) << c.cells;
    // The user data runs from byte 37 to the packed values' end, and fits one SMS.
    EXPECT_EQ(out[17], 40 + 4 * slots + packed.size() - 37) << c.cells;
    EXPECT_LE(out[17], 140);
  }
  std::uint8_t out[HZ_REPORT_BYTES];
  const std::uint8_t empty[] = {0};
  EXPECT_FALSE(homezone_report_build(p, 1, empty, 1, out));
}

TEST_F(HomeZoneTest, Guard) {
  HzParams p = params_with(HZ_TYPE_HOME, 0, 0, 0);
  // Zone numbers passed to the guard count from 1, so zone[1] is zone 2. Zone 3 has no type and
  // gives 0, as null parameters do.
  p.zone[1].type = HZ_TYPE_CITY;
  EXPECT_EQ(homezone_guard_of(nullptr, 1), 0);
  EXPECT_EQ(homezone_guard_of(&p, 1), 1);  // active, not a city zone
  EXPECT_EQ(homezone_guard_of(&p, 2), 2);  // a city zone
  EXPECT_EQ(homezone_guard_of(&p, 3), 0);
  EXPECT_EQ(homezone_guard_of(&p, 0), 2);
  p.activity = 0x10;
  EXPECT_EQ(homezone_guard_of(&p, 0), 0);  // the subscriber without a zone
}

}  // namespace
