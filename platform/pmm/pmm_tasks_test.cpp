// The writer and compaction tasks on the real kernel: a long record goes through task 12, a
// pinned read holds the tasks back, and the shutdown waits for a pending write before the
// pages are saved.
#include "platform/pmm/pmm_tasks.h"

#include <gtest/gtest.h>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/pmm/pmm_fixture.h"

namespace {

using pmm_test::Bytes;
using pmm_test::pattern;

class PmmTasks : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    pmm_report_set([](const char*) {}, [](const char*) {});
    table_[PMM_COMPACT_TASK] = {pmm_compact_task, 50000, 130, 30, 0, 0};
    table_[PMM_WRITE_TASK] = {pmm_write_task, 50000, 131, 30, 0, 0};
    hooks_.pmm_busy = pmm_busy;
    hooks_.flash_lock_final = flash_lock_final;
    hooks_.flash_pages_save = [] { flash_pages_save(); };
    pmm_task_link_set(nullptr);
    power_on();
    start({5, PMM_COMPACT_TASK, PMM_WRITE_TASK});
  }
  void TearDown() override {
    KernelTest::TearDown();
    PhoneHeapCreate();  // the kernel's shutdown took the heap the other tests use
    pmm_report_set(nullptr, nullptr);
  }
  static void power_on() {
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
    pmm_init();
  }
  pmm_test::TempDir dir_;
};

Bytes read_back(std::uint8_t group, std::uint16_t index) {
  Bytes out(5000);
  return pmm_record_read(group, index, 0, 5000, out.data()) == PMM_OK ? out : Bytes{};
}

TEST_F(PmmTasks, TheWriterStoresLongRecordsAndWaitsWhileAReadIsPinned) {
  static const Bytes kFirst = pattern(5000, 1), kSecond = pattern(5000, 2);
  run_in(5, [] {
    ASSERT_EQ(pmm_record_write(26, 0, pmm_test::block({1, 2, 3}), 3, nullptr), PMM_OK);
    ASSERT_EQ(pmm_record_write(114, 0, pmm_test::block(kFirst), 5000, nullptr), PMM_OK);
  });
  EXPECT_FALSE(pmm_busy());
  EXPECT_EQ(pmm_rec_state(pmm_group_row(114), 0), REC_STORED);
  static std::uint8_t handle;
  run_in(5, [] {
    ASSERT_EQ(pmm_record_write(114, 1, pmm_test::block(kSecond), 5000, nullptr), PMM_OK);
    ASSERT_EQ(pmm_read_open(26, 0, &handle), PMM_OK);
  });
  EXPECT_EQ(os_task_state(PMM_WRITE_TASK), OS_TASK_DORMANT);
  EXPECT_EQ(pmm_rec_state(pmm_group_row(114), 1), REC_PENDING);
  EXPECT_TRUE(pmm_busy());
  // The shutdown waits until the read is closed and the writer has stored the record.
  post_command(5, [] { pmm_read_close(handle); });
  os_shutdown();
  power_on();
  EXPECT_EQ(read_back(114, 0), kFirst);
  EXPECT_EQ(read_back(114, 1), kSecond);
}

}  // namespace

namespace {

TEST_F(PmmTasks, AFullWriterRingDoesNotLockTheCallerOut) {
  // Task 5 is more urgent than the writer: every queued write waits in the ring, which holds
  // fewer entries than there are pending slots, so the last post has to wait for the writer.
  static std::vector<std::uint16_t> added;
  added.clear();
  run_in(5, [] {
    for (int i = 0; i < 31; ++i) {
      std::uint16_t index;
      ASSERT_EQ(pmm_record_add(144, pmm_test::block(pattern(1000, i)), 1000, &index, nullptr), PMM_OK) << i;
      added.push_back(index);
    }
  });
  ASSERT_EQ(added.size(), 31u);
  EXPECT_FALSE(pmm_busy());
  for (std::size_t i = 0; i < added.size(); ++i) {
    EXPECT_EQ(pmm_rec_state(pmm_group_row(144), added[i]), REC_STORED);
    Bytes out(1000);
    ASSERT_EQ(pmm_record_read(144, added[i], 0, 1000, out.data()), PMM_OK);
    EXPECT_EQ(out, pattern(1000, static_cast<unsigned>(i)));
  }
}

}  // namespace

namespace {

TEST_F(PmmTasks, TheCompactionTaskReclaimsAPageOfDeletedRecords) {
  static std::vector<std::uint16_t> added;
  added.clear();
  run_in(5, [] {
    while (pmm_page_free(0) > 400) {
      std::uint16_t index;
      ASSERT_EQ(pmm_record_add(144, pmm_test::block(pattern(300, static_cast<unsigned>(added.size()))), 300, &index, nullptr), PMM_OK);
      added.push_back(index);
    }
    for (std::size_t i = 0; i < added.size(); i += 2) ASSERT_EQ(pmm_record_delete(144, added[i], nullptr), PMM_OK);
  });
  EXPECT_FALSE(pmm_busy());
  EXPECT_EQ(pmm_compactions(), 1u);
  EXPECT_EQ(flash_sector_state(2), SECTOR_SPARE);
  run_in(5, [] {
    for (std::size_t i = 1; i < added.size(); i += 2) {
      Bytes out(300);
      ASSERT_EQ(pmm_record_read(144, added[i], 0, 300, out.data()), PMM_OK);
      EXPECT_EQ(out, pattern(300, static_cast<unsigned>(i)));
    }
  });
}

}  // namespace

namespace {

// A caller more urgent than task 11 that never blocks rewrites its records far beyond the
// store's size: each write that finds only dead bytes compacts first, so none fails, and the
// last versions survive a restart.
TEST_F(PmmTasks, ACallerThatNeverBlocksStillFindsRoomInPagesOfDeadBytes) {
  static const Bytes kShort = pattern(600, 3), kLong = pattern(2000, 4);
  static int failed_at;
  failed_at = -1;
  run_in(5, [] {
    for (int i = 0; i < 700 && failed_at < 0; ++i) {
      if (pmm_record_write(114, 0, pmm_test::block(kShort), 600, nullptr) != PMM_OK ||
          pmm_record_write_open(114, 1, 2000, nullptr) != PMM_OK ||
          pmm_record_write_last(114, 1, pmm_test::block(kLong), 2000, nullptr) != PMM_OK)
        failed_at = i;
    }
  });
  EXPECT_EQ(failed_at, -1) << "a rewrite found no room";
  EXPECT_GT(pmm_compactions(), 0u);
  os_shutdown();
  power_on();
  for (auto [index, want] : {std::pair<std::uint16_t, const Bytes*>{0, &kShort}, {1, &kLong}}) {
    Bytes out(want->size());
    EXPECT_EQ(pmm_record_read(114, index, 0, PMM_TO_END, out.data()), PMM_OK) << index;
    EXPECT_EQ(out, *want) << index;
  }
}

}  // namespace
