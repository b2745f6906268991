#include "platform/pmm/pmm_record.h"

#include <gmock/gmock.h>

#include "port/byte_order.h"
#include "platform/pmm/app_services_double.h"
#include "platform/pmm/pmm_fatal.h"
#include "platform/pmm/pmm_fixture.h"
#include "platform/pmm/pmm_tasks.h"

namespace pmm_test {
namespace {

using Rec = PmmFixture;

TEST(PmmGroups, ConfigurationTotals) {
  std::uint64_t reservations = 0, maxima = 0;
  for (const PmmGroupConfig& g : pmm_group_configs()) {
    reservations += g.reservation;
    maxima += g.max == 0xFFFF ? g.fixed + g.dynamic : g.max;
    EXPECT_EQ(pmm_group_row(g.id), &g - pmm_group_configs().data());
  }
  EXPECT_EQ(reservations, 437107u);
  EXPECT_EQ(maxima, PMM_INDEX_ENTRIES);
  EXPECT_EQ(pmm_group_row(1), PMM_NO_ROW);
}

TEST_F(Rec, LookupsAndLimits) {
  std::uint8_t ticket = 0;
  std::uint16_t index = 0;
  EXPECT_EQ(pmm_record_write(1, 0, block({1}), 1, &ticket), PMM_ERR_GROUP);
  EXPECT_EQ(pmm_record_write(26, 200, block({1}), 1, &ticket), PMM_ERR_INDEX);
  EXPECT_EQ(pmm_record_add(26, block({1}), 1, &index, &ticket), PMM_ERR_INDEX);  // no dynamic records
  for (int i = 0; i < 2; ++i) ASSERT_EQ(pmm_record_add(109, block({1, 2}), 2, &index, nullptr), PMM_OK);
  EXPECT_EQ(pmm_record_add(109, block({1}), 1, &index, nullptr), PMM_ERR_INDEX);
  EXPECT_EQ(pmm_record_delete(26, 5, nullptr), PMM_ERR_ABSENT);
  index = PMM_NO_INDEX;
  EXPECT_EQ(pmm_record_next(113, &index), PMM_OK);
  EXPECT_EQ(index, PMM_NO_INDEX);
  index = 9;
  EXPECT_EQ(pmm_record_next(113, &index), PMM_ERR_INDEX);
  std::uint8_t t1 = 0, t2 = 0;
  pmm_record_delete(26, 1, &t1);
  pmm_record_delete(26, 1, &t2);
  EXPECT_EQ(static_cast<std::uint8_t>(t1 + 1), t2);
}

TEST_F(Rec, ReadsChecksTheirRange) {
  ASSERT_EQ(pmm_record_write(26, 3, block({1, 2, 3, 4}), 4, nullptr), PMM_OK);
  std::uint8_t out[8] = {};
  struct Case {
    std::uint32_t offset;
    std::int32_t length;
    PmmResult r;
  };
  for (Case c : {Case{0, 4, PMM_OK}, Case{4, PMM_TO_END, PMM_OK}, Case{2, 2, PMM_OK}, Case{0, 0, PMM_OK},
                 Case{3, 2, PMM_ERR_RANGE}, Case{5, PMM_TO_END, PMM_ERR_RANGE}, Case{5, 0, PMM_ERR_RANGE}}) {
    EXPECT_EQ(pmm_record_read(26, 3, c.offset, c.length, out), c.r) << c.offset << " " << c.length;
  }
  EXPECT_EQ(pmm_record_read(26, 4, 0, 1, out), PMM_ERR_ABSENT);
}

TEST_F(Rec, ShortRecordsAreStoredAtOnceLongOnesByTheWriter) {
  Bytes shortrec = pattern(688, 1), longrec = pattern(689, 2);
  ASSERT_EQ(pmm_record_write(114, 0, block(shortrec), 688, nullptr), PMM_OK);
  EXPECT_TRUE(queues().writer.empty());
  std::uint8_t ticket = 77;
  ASSERT_EQ(pmm_record_write(114, 1, block(longrec), 689, &ticket), PMM_OK);
  EXPECT_EQ(ticket, 77);  // the job took the ticket
  ASSERT_EQ(queues().writer.size(), 1u);
  EXPECT_EQ(read(114, 1), longrec);  // from RAM
  EXPECT_EQ(pmm_record_write(114, 1, block({1}), 1, nullptr), PMM_ERR_BUSY);
  EXPECT_EQ(pmm_record_delete(114, 1, nullptr), PMM_ERR_BUSY);
  EXPECT_TRUE(pmm_busy());
  drain();
  EXPECT_FALSE(pmm_busy());
  EXPECT_EQ(read(114, 1), longrec);
  restart();
  EXPECT_EQ(read(114, 0), shortrec);
  EXPECT_EQ(read(114, 1), longrec);
}

TEST_F(Rec, AGroupMayPassItsReservationWhileSharedSpaceLasts) {
  std::uint32_t free_before = 0;
  ASSERT_EQ(pmm_record_free(133, &free_before), PMM_OK);
  ASSERT_EQ(pmm_record_write(133, 0, block(pattern(500, 3)), 500, nullptr), PMM_OK);  // reservation 16
  std::uint32_t used = 0, free_after = 0;
  pmm_record_used(133, &used);
  pmm_record_free(133, &free_after);
  EXPECT_EQ(used, 512u);
  EXPECT_EQ(free_before - free_after, 512u);  // its 16 reserved bytes and 496 shared ones
  // Group 114 (33,000 reserved) keeps its reservation however full the rest is.
  std::uint32_t f114 = 0;
  pmm_record_free(114, &f114);
  EXPECT_GE(f114, 33000u);
}

TEST_F(Rec, AfterStopEveryCallAnswers11) {
  pmm_stop();
  std::uint16_t count;
  EXPECT_EQ(pmm_record_count(26, &count), PMM_ERR_STOPPED);
  EXPECT_EQ(pmm_record_write(26, 0, block({1}), 1, nullptr), PMM_ERR_STOPPED);
  std::uint8_t h;
  EXPECT_EQ(pmm_read_open(26, 0, &h), PMM_ERR_STOPPED);
}

TEST_F(Rec, PinnedReadsLockWritersAndHandBackEveryPiece) {
  Bytes big = pattern(70000, 4);  // more than a page: several pieces
  std::uint16_t index = 0;
  ASSERT_EQ(pmm_record_add(144, block(big), big.size(), &index, nullptr), PMM_OK);
  drain();
  for (int round = 0; round < 2; ++round) {
    std::uint8_t h;
    ASSERT_EQ(pmm_read_open(144, index, &h), PMM_OK);
    EXPECT_TRUE(queues().paused);
    EXPECT_EQ(pmm_record_write(26, 0, block({1}), 1, nullptr), PMM_ERR_LOCKED);
    std::uint8_t h2;
    EXPECT_EQ(pmm_read_open(144, index, &h2), PMM_ERR_STREAMING);
    Bytes got;
    const std::uint8_t* data;
    std::uint32_t len;
    PmmResult r;
    int pieces = 0;
    do {
      r = pmm_read_next(h, &data, &len);
      ASSERT_TRUE(r == PMM_OK || r == PMM_LAST_PIECE);
      got.insert(got.end(), data, data + len);
      ++pieces;
    } while (r == PMM_OK);
    EXPECT_GT(pieces, 1);
    EXPECT_EQ(pmm_read_next(h, &data, &len), PMM_ERR_HANDLE);
    EXPECT_EQ(got, big);
    EXPECT_EQ(pmm_read_close(h), PMM_OK);
    EXPECT_FALSE(queues().paused);
  }
  EXPECT_EQ(read(144, index), big);  // readable again after a close
  std::uint16_t sum = 0, want = 0;
  for (std::uint8_t b : big) want = static_cast<std::uint16_t>(want + b);
  ASSERT_EQ(pmm_record_checksum(144, index, &sum), PMM_OK);
  EXPECT_EQ(sum, want);
  std::uint8_t h;
  ASSERT_EQ(pmm_read_open(144, index, &h), PMM_OK);
  EXPECT_EQ(pmm_read_close(h), PMM_ERR_HANDLE);  // never read: still released
  EXPECT_FALSE(queues().paused);
  EXPECT_EQ(pmm_record_write(26, 0, block({1}), 1, nullptr), PMM_OK);
  restart();
  EXPECT_EQ(read(144, index), big);
}

TEST_F(Rec, StreamedWrites) {
  ASSERT_EQ(pmm_record_write(128, 2, block(pattern(300, 5)), 300, nullptr), PMM_OK);
  ASSERT_EQ(pmm_record_write_open(128, 2, 20000, nullptr), PMM_OK);
  EXPECT_EQ(pmm_record_write_open(128, 2, 10, nullptr), PMM_ERR_STREAMING);
  Bytes rd(1);
  EXPECT_EQ(pmm_record_read(128, 2, 0, 1, rd.data()), PMM_ERR_STREAMING);
  Bytes whole = pattern(15000, 6);
  for (std::size_t at = 0; at < 12000; at += 3000)
    ASSERT_EQ(pmm_record_write_part(128, 2, block(Bytes(whole.begin() + at, whole.begin() + at + 3000)), 3000, nullptr), PMM_OK);
  EXPECT_EQ(pmm_record_write_part(128, 2, block(pattern(9000, 1)), 9000, nullptr), PMM_ERR_RANGE);
  ASSERT_EQ(pmm_record_write_last(128, 2, block(Bytes(whole.begin() + 12000, whole.end())), 3000, nullptr), PMM_OK);
  EXPECT_EQ(read(128, 2), whole);
  EXPECT_EQ(pmm_record_write_part(128, 2, block({1}), 1, nullptr), PMM_ERR_NOT_STREAM);
  EXPECT_EQ(pmm_record_write_close(128, 3, nullptr), PMM_ERR_ABSENT);
  std::uint32_t used = 0;
  pmm_record_used(128, &used);
  EXPECT_EQ(used, 15012u);
  // A stream still open at the exit is lost; the version before it is what reads back.
  ASSERT_EQ(pmm_record_write_open(128, 2, 500, nullptr), PMM_OK);
  ASSERT_EQ(pmm_record_write_part(128, 2, block(pattern(100, 9)), 100, nullptr), PMM_OK);
  std::uint16_t index = 0;
  ASSERT_EQ(pmm_record_add_open(144, 50, &index, nullptr), PMM_OK);
  restart();
  EXPECT_EQ(read(128, 2), whole);
  PmmResult r;
  read(144, index, &r);
  EXPECT_EQ(r, PMM_ERR_ABSENT);
  // Deleting an open stream drops it and the version it replaced.
  ASSERT_EQ(pmm_record_write_open(128, 2, 500, nullptr), PMM_OK);
  ASSERT_EQ(pmm_record_delete(128, 2, nullptr), PMM_OK);
  restart();
  read(128, 2, &r);
  EXPECT_EQ(r, PMM_ERR_ABSENT);
}

TEST_F(Rec, DeadBytesRequestOneCompactionThatFreesThePage) {
  // Fill page 0 with records, then delete until its dead bytes pass its free end.
  std::vector<std::uint16_t> added;
  while (pmm_page_free(0) > 400) {
    std::uint16_t index;
    ASSERT_EQ(pmm_record_add(144, block(pattern(300, static_cast<unsigned>(added.size()))), 300, &index, nullptr), PMM_OK);
    added.push_back(index);
  }
  ASSERT_TRUE(queues().compactor.empty());
  std::uint64_t erases = erase_total();
  for (std::size_t i = 0; i < added.size(); i += 2) ASSERT_EQ(pmm_record_delete(144, added[i], nullptr), PMM_OK);
  EXPECT_EQ(queues().compactor.size(), 1u);
  drain();
  EXPECT_EQ(flash_sector_state(2), SECTOR_SPARE);
  EXPECT_EQ(erase_total(), erases + 1);
  EXPECT_EQ(pmm_compactions(), 1u);
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < added.size(); ++i) {
      PmmResult r;
      Bytes b = read(144, added[i], &r);
      if (i % 2) {
        EXPECT_EQ(b, pattern(300, static_cast<unsigned>(i)));
      } else {
        EXPECT_EQ(r, PMM_ERR_ABSENT);
      }
    }
    restart();
  }
}

TEST_F(Rec, ABrokenPieceHeaderInAPageFileIsDeadNotFatal) {
  ASSERT_EQ(pmm_record_write(26, 0, block(pattern(40, 1)), 40, nullptr), PMM_OK);
  ASSERT_EQ(pmm_record_write(26, 1, block(pattern(40, 2)), 40, nullptr), PMM_OK);
  ASSERT_EQ(pmm_record_write(26, 2, block(pattern(40, 3)), 40, nullptr), PMM_OK);
  drain();
  ASSERT_TRUE(flash_pages_save());
  // Record 1's header (the second piece) gets an index beyond its group and a wild end offset.
  std::vector<std::uint8_t> page = dir_.read("pmm_page_0");
  std::size_t second = 32 + 12 + 40;
  store_le16(&page[second + 2], 5000);
  store_le16(&page[second + 10], 3);
  std::FILE* f = std::fopen(dir_.file("pmm_page_0").c_str(), "wb");
  std::fwrite(page.data(), 1, page.size(), f);
  std::fclose(f);
  boot();
  EXPECT_EQ(read(26, 0), pattern(40, 1));
  PmmResult r;
  read(26, 1, &r);
  EXPECT_EQ(r, PMM_ERR_ABSENT);
  ASSERT_EQ(pmm_record_write(26, 5, block(pattern(40, 5)), 40, nullptr), PMM_OK);  // the store goes on
  restart();
  EXPECT_EQ(read(26, 5), pattern(40, 5));
}

TEST_F(Rec, OperatorLogoGoesThroughTheApplicationsStore) {
  AppServicesDouble::install();
  std::uint8_t bitmap[126];
  for (int i = 0; i < 126; ++i) bitmap[i] = static_cast<std::uint8_t>(i + 1);
  PmmOpLogo logo = {{0x12, 0x34, 0x56}, 72, 14, {0, 0}, bitmap};
  EXPECT_TRUE(op_logo_write(&logo));
  PmmOpLogo back{};
  ASSERT_TRUE(op_logo_read(&back));
  EXPECT_EQ(back.network[1], 0x34);
  EXPECT_EQ(back.width, 72);
  EXPECT_EQ(back.bitmap[125], 126);
  os_mem_free(back.bitmap);
  EXPECT_EQ(AppServicesDouble::logo_stores(), 1);
  AppServicesDouble::remove();
}

}  // namespace
}  // namespace pmm_test

namespace pmm_test {
namespace {

TEST_F(Rec, AFatalErrorStopsThePmmAndSaysWhy) {
  static std::string drawn;
  pmm_fatal_screen_set([](const char* text) { drawn = text; });
  testing::internal::CaptureStderr();
  pmm_fatal_error(20, "PMM FATAL ERROR test");
  EXPECT_THAT(testing::internal::GetCapturedStderr(), ::testing::HasSubstr("PMM FATAL ERROR test"));
  EXPECT_EQ(drawn, "PMM FATAL ERROR test");
  std::uint16_t count;
  EXPECT_EQ(pmm_record_count(26, &count), PMM_ERR_STOPPED);
  EXPECT_FALSE(pmm_busy());
  pmm_fatal_screen_set(nullptr);
}

}  // namespace
}  // namespace pmm_test
