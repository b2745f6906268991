#include "platform/pmm/ee_emu.h"

#include <gtest/gtest.h>

#include <array>
#include <random>

#include "port/byte_order.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_test_dir.h"

namespace {

class EeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pmm_report_set([](const char*) {}, [](const char*) {});
    boot();
  }
  void TearDown() override { pmm_report_set(nullptr, nullptr); }
  void boot() {
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
  }
  // An orderly exit and a new start.
  void restart() {
    ASSERT_TRUE(flash_pages_save());
    boot();
  }
  std::uint8_t* page(std::uint8_t p) {
    return const_cast<std::uint8_t*>(flash_image(FLASH_EE_BASE + p * FLASH_EE_PAGE_SIZE, FLASH_EE_PAGE_SIZE));
  }
  pmm_test::TempDir dir_;
};

TEST_F(EeTest, FirstRunReadsErasedAndAppendsAfterTheImageRecord) {
  EXPECT_EQ(ee_write_offset(), EE_LOG_AFTER_IMAGE);
  std::array<std::uint8_t, EE_IMAGE_SIZE> all{};
  ASSERT_TRUE(ee_read(0, all.data(), EE_IMAGE_SIZE));
  for (std::uint8_t b : all) ASSERT_EQ(b, 0xFF);
  struct Case {
    std::uint16_t address, length;
    bool ok;
    std::uint16_t page_bytes;
  };
  std::uint8_t data[64] = {};
  for (Case c : {Case{10, 64, true, 70}, Case{10, 63, true, 68}, Case{10, 3, true, 8}, Case{5000, 8, true, 12},
                 Case{5000, 9, false, 0}, Case{0, 0, false, 0}}) {
    std::uint16_t before = ee_write_offset();
    EXPECT_EQ(ee_write(c.address, data, c.length), c.ok) << c.address << " " << c.length;
    EXPECT_EQ(ee_write_offset() - before, c.page_bytes);
  }
  std::uint8_t b;
  EXPECT_FALSE(ee_read(5008, &b, 1));
  EXPECT_FALSE(ee_read(0, &b, 0));
}

TEST_F(EeTest, AFullPageMovesTheImageAndEverythingStaysReadable) {
  std::uint8_t first[40];
  for (int i = 0; i < 40; ++i) first[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(ee_write(100, first, 40));
  std::uint8_t active = ee_active_page();
  std::uint8_t block[200];
  int n = 0;
  while (ee_active_page() == active) {
    std::fill(std::begin(block), std::end(block), static_cast<std::uint8_t>(n));
    ASSERT_TRUE(ee_write(1000, block, 200));
    ++n;
  }
  EXPECT_EQ(flash_sector_state(active), SECTOR_ERASE_REQUESTED);
  flash_erase_pending();
  EXPECT_EQ(flash_sector_state(active), SECTOR_SPARE);
  restart();
  EXPECT_EQ(ee_outcome(), EE_OUTCOME_OK);
  std::uint8_t got[200];
  ASSERT_TRUE(ee_read(100, got, 40));
  EXPECT_TRUE(std::equal(first, first + 40, got));
  ASSERT_TRUE(ee_read(1000, got, 200));
  for (std::uint8_t b : got) EXPECT_EQ(b, n - 1);
}

TEST_F(EeTest, AWriteOfTheWholeImageIsSplitAndSurvivesARestart) {
  std::array<std::uint8_t, EE_IMAGE_SIZE> img;
  for (std::size_t i = 0; i < img.size(); ++i) img[i] = static_cast<std::uint8_t>(i * 7);
  for (int round = 0; round < 3; ++round) ASSERT_TRUE(ee_write(0, img.data(), EE_IMAGE_SIZE));
  restart();
  std::array<std::uint8_t, EE_IMAGE_SIZE> got{};
  ASSERT_TRUE(ee_read(0, got.data(), EE_IMAGE_SIZE));
  EXPECT_EQ(got, img);
}

TEST_F(EeTest, AnIncompleteRecordIsSkippedAndABadOneEndsTheLog) {
  std::uint8_t a = 1, b = 2, c = 3;
  ASSERT_TRUE(ee_write(10, &a, 1));
  std::uint16_t at_b = ee_write_offset();
  ASSERT_TRUE(ee_write(20, &b, 1));
  ASSERT_TRUE(ee_write(30, &c, 1));
  std::uint16_t at_d = ee_write_offset();
  std::uint8_t* p = page(ee_active_page());
  p[at_b + 1] |= 0x01;  // bit 8 of the tag: incomplete
  ASSERT_TRUE(ee_write(40, &c, 1));
  store_le16(p + at_d + 2, 5008);  // address outside the image: the log ends here
  restart();
  std::uint8_t got[4];
  for (auto [addr, want] : {std::pair{10, 1}, {20, 0xFF}, {30, 3}, {40, 0xFF}}) {
    ASSERT_TRUE(ee_read(static_cast<std::uint16_t>(addr), got, 1));
    EXPECT_EQ(got[0], want) << addr;
  }
  EXPECT_EQ(ee_write_offset(), at_d);
  ASSERT_TRUE(ee_write(50, &a, 1));  // the word at the offset is not erased: a transfer first
  restart();
  ASSERT_TRUE(ee_read(50, got, 1));
  EXPECT_EQ(got[0], 1);
  ASSERT_TRUE(ee_read(30, got, 1));
  EXPECT_EQ(got[0], 3);
}

TEST_F(EeTest, RandomWritesAgreeWithAPlainArrayAcrossRestarts) {
  std::mt19937 rng(1234);
  std::array<std::uint8_t, EE_IMAGE_SIZE> model;
  model.fill(0xFF);
  std::vector<std::uint8_t> buf(EE_IMAGE_SIZE);
  for (int i = 0; i < 3000; ++i) {
    std::uint16_t len = static_cast<std::uint16_t>(1 + (rng() % 8 == 0 ? rng() % 3000 : rng() % 70));
    std::uint16_t addr = static_cast<std::uint16_t>(rng() % (EE_IMAGE_SIZE - len + 1));
    for (std::uint16_t k = 0; k < len; ++k) buf[k] = static_cast<std::uint8_t>(rng());
    ASSERT_TRUE(ee_write(addr, buf.data(), len));
    std::copy(buf.begin(), buf.begin() + len, model.begin() + addr);
    if (rng() % 5 == 0) flash_erase_pending();
    if (rng() % 300 == 0) {
      restart();
      ASSERT_FALSE(ee_fatal());
    }
  }
  restart();
  std::array<std::uint8_t, EE_IMAGE_SIZE> got{};
  ASSERT_TRUE(ee_read(0, got.data(), EE_IMAGE_SIZE));
  EXPECT_EQ(got, model);
}

TEST_F(EeTest, ATransferInterruptedByAnExitIsRecovered) {
  std::uint8_t v = 9;
  ASSERT_TRUE(ee_write(77, &v, 1));
  // The active page left vacating with no active page: the next start moves it again.
  flash_sector_state_advance(ee_active_page(), SECTOR_VACATING);
  restart();
  EXPECT_EQ(ee_outcome() >> 8, 0xF1);
  EXPECT_FALSE(ee_fatal());
  std::uint8_t got = 0;
  ASSERT_TRUE(ee_read(77, &got, 1));
  EXPECT_EQ(got, 9);
}

}  // namespace
