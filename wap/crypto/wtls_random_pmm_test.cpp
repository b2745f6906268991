#include <gtest/gtest.h>

#include "platform/pmm/pmm_fixture.h"
#include "wap/crypto/wtls_random.h"

namespace pmm_test {
namespace {

using RandomStart = PmmFixture;

// The start-up maps records of groups 79, 82, 81 and 10 for their addresses; every mapping is
// released again, so the store still takes writes.
TEST_F(RandomStart, MapsRecordsAndReleasesThem) {
  for (std::uint8_t group : {std::uint8_t{79}, std::uint8_t{10}}) {
    for (int i = 0; i < 12; ++i) {
      std::uint16_t index = 0;
      ASSERT_EQ(pmm_record_add(group, block(pattern(40, i)), 40, &index, nullptr), PMM_OK);
    }
  }
  drain();
  wtls_random_start();
  std::uint8_t a[16];
  wtls_random_bytes(a, sizeof a);
  std::uint16_t index = 0;
  EXPECT_EQ(pmm_record_add(79, block(pattern(8, 99)), 8, &index, nullptr), PMM_OK) << "a mapping was left open";
  EXPECT_EQ(pmm_record_write(10, 0, block(pattern(8, 98)), 8, nullptr), PMM_OK);
}

}  // namespace
}  // namespace pmm_test
