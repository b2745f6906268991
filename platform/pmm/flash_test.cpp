#include "platform/pmm/flash.h"

#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>

#include "port/byte_order.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/page_files.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_test_dir.h"

namespace {

std::vector<std::string> g_errors;

class FlashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_errors.clear();
    pmm_report_set([](const char* t) { g_errors.push_back(t); }, [](const char* t) { g_errors.push_back(t); });
    boot();
  }
  void TearDown() override { pmm_report_set(nullptr, nullptr); }
  void boot() {
    flash_reset_for_test();
    dev_flash_init();
    ee_init();
  }
  pmm_test::TempDir dir_;
};

using Bytes = std::vector<std::uint8_t>;

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes text(const char* s) { return Bytes(s, s + std::strlen(s)); }

TEST_F(FlashTest, FirstRunBuildsTheDefaultPagesAndCreatesTheFilesOnlyWhenSaved) {
  for (auto& e : std::filesystem::directory_iterator(dir_.path())) ADD_FAILURE() << e.path();
  EXPECT_EQ(EepromOriginFlag, 2);
  ASSERT_TRUE(flash_pages_save());

  const Bytes ee0 = concat({{0xF0, 0xF0, 0xF8, 0xFF, 0x01, 0x00}, text("EEPROM"),
                            {0x01, 0, 0, 0, 0xFF, 0xFF, 0x01, 0, 0, 0, 0, 0, 0x03, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0},
                            {0, 0, 0x90, 0x13, 0, 0, 0xFF, 0xFF}});
  const Bytes ee1 = concat({{0xF0, 0xF0, 0xFE, 0xFF, 0x01, 0x00}, text("EEPROM"),
                            {0x01, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0x03, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0}});
  Bytes pmm0 = concat({{0xF0, 0xF0, 0xF8, 0xFF, 0x02, 0x00}, text("PMMCAT"),
                       {0x01, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0}});
  struct Case {
    std::string name;
    std::size_t size;
    Bytes head;
  };
  std::vector<Case> cases = {{"eeemu_page_0", 8192, ee0}, {"eeemu_page_1", 8192, ee1}, {"pmm_page_0", 65536, pmm0}};
  for (int i = 1; i < 8; ++i) {
    Bytes h = pmm0;
    h[2] = 0xFE;
    cases.push_back({"pmm_page_" + std::to_string(i), 65536, h});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes file = dir_.read(c.name);
    ASSERT_EQ(file.size(), c.size);
    EXPECT_TRUE(std::equal(c.head.begin(), c.head.end(), file.begin()));
    EXPECT_TRUE(std::all_of(file.begin() + static_cast<long>(c.head.size()), file.end(), [](std::uint8_t b) { return b == 0xFF; }));
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.file(kPageFilesMarker)));
  boot();
  EXPECT_EQ(EepromOriginFlag, 1);
  EXPECT_EQ(ee_outcome(), EE_OUTCOME_OK);
  EXPECT_TRUE(g_errors.empty());
}

TEST_F(FlashTest, AccessesOutsideTheAreasFailWithTheMessage) {
  std::uint8_t buf[16] = {};
  struct Case {
    std::uint32_t address;
    std::uint16_t length;
    bool ok;
  };
  for (Case c : {Case{0x5F0000, 2, false}, Case{0x5FA000, 2, false}, Case{0x56FFFF, 2, false},
                 Case{0x5EFFFE, 2, true}, Case{0x5EFFFF, 2, false}, Case{0x5FFFFF, 1, true},
                 Case{0x5FFFFF, 2, false}, Case{0x570000, 0, true}}) {
    SCOPED_TRACE(c.address);
    g_errors.clear();
    EXPECT_EQ(flash_read(buf, c.address, c.length), c.ok);
    EXPECT_EQ(flash_write(c.address, buf, c.length), c.ok);
    if (!c.ok) {
      EXPECT_THAT(g_errors, ::testing::Each(std::string("Internal error in persistent storage")));
    }
  }
}

TEST_F(FlashTest, StatesAdvanceBitByBitAndSurviveARestart) {
  EXPECT_EQ(flash_sector_state(2), SECTOR_ACTIVE);
  EXPECT_EQ(flash_sector_state(3), SECTOR_SPARE);
  std::uint16_t wanted[FLASH_SECTORS];
  for (std::uint8_t s = 2; s < FLASH_SECTORS; ++s) {
    std::uint16_t st = s % 2 ? SECTOR_RECEIVING : SECTOR_ACTIVE;
    if (flash_sector_state(s) != SECTOR_ACTIVE) flash_sector_state_advance(s, st);
    wanted[s] = flash_sector_state(s);
  }
  flash_sector_state_advance(9, 3);  // not a state: the word stays
  EXPECT_EQ(flash_state_error_byte() & 1, 1);
  ASSERT_TRUE(flash_pages_save());
  boot();
  for (std::uint8_t s = 2; s < FLASH_SECTORS; ++s) EXPECT_EQ(flash_sector_state(s), wanted[s]) << int(s);
}

TEST_F(FlashTest, AnInterruptedEraseBecomesBadAndIsErasedOnTheFirstIdlePass) {
  flash_sector_state_advance(5, SECTOR_ERASING);
  std::uint32_t before = flash_sector(5).erase_count;
  ASSERT_TRUE(flash_pages_save());
  boot();
  EXPECT_EQ(flash_sector_state(5), SECTOR_BAD);
  EXPECT_TRUE(flash_erase_pending_flag());
  flash_erase_pending();
  EXPECT_EQ(flash_sector_state(5), SECTOR_SPARE);
  EXPECT_EQ(flash_sector(5).erase_count, before + 1);
  EXPECT_FALSE(flash_erase_pending_flag());
}

TEST_F(FlashTest, ErasedPageFilesFormatTheirAreaButNeverWipeDataBesideThem) {
  std::uint8_t junk[4] = {1, 2, 3, 4};
  flash_write(FLASH_PMM_BASE + 3 * FLASH_PMM_PAGE_SIZE + 100, junk, 4);
  ASSERT_TRUE(flash_pages_save());
  std::vector<std::uint8_t> ff(65536, 0xFF);
  auto blank = [&](const std::string& name, std::size_t size) {
    std::FILE* f = std::fopen(dir_.file(name).c_str(), "wb");
    std::fwrite(ff.data(), 1, size, f);
    std::fclose(f);
  };
  // Only the last page erased: the others keep their bytes, the blank page becomes spare.
  blank("pmm_page_7", 65536);
  boot();
  EXPECT_EQ(flash_startup_byte() & 2, 0);
  EXPECT_EQ(flash_image(FLASH_PMM_BASE + 3 * FLASH_PMM_PAGE_SIZE + 100, 1)[0], 1);
  EXPECT_EQ(flash_sector_state(9), SECTOR_BAD);
  flash_erase_pending();
  EXPECT_EQ(flash_sector_state(9), SECTOR_SPARE);
  // Every page erased: the area is formatted.
  for (int i = 0; i < 8; ++i) blank("pmm_page_" + std::to_string(i), 65536);
  for (int i = 0; i < 2; ++i) blank("eeemu_page_" + std::to_string(i), 8192);
  boot();
  EXPECT_EQ(flash_startup_byte() & 3, 3);
  EXPECT_EQ(flash_sector_state(2), SECTOR_ACTIVE);
  for (std::uint8_t s = 3; s < FLASH_SECTORS; ++s) EXPECT_EQ(flash_sector_state(s), SECTOR_SPARE);
  EXPECT_EQ(ee_write_offset(), 32);  // the first write moves the image into page 1
  std::uint8_t v = 5;
  ASSERT_TRUE(ee_write(9, &v, 1));
  EXPECT_EQ(ee_active_page(), 1);
}

TEST_F(FlashTest, DeletedPmmFilesStayDeletedAndTheEepromIsStillSaved) {
  ASSERT_TRUE(flash_pages_save());
  std::uint8_t v = 0x42;
  flash_write(FLASH_EE_BASE + 6000, &v, 1);
  for (int i = 0; i < 8; ++i) std::filesystem::remove(dir_.file("pmm_page_" + std::to_string(i)));
  flash_keep_pmm_clear();
  ASSERT_TRUE(flash_pages_save());
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(std::filesystem::exists(dir_.file("pmm_page_" + std::to_string(i))));
  EXPECT_EQ(dir_.read("eeemu_page_0")[6000], 0x42);
}

TEST_F(FlashTest, AFailedSaveIsReportedAndKeepsThePreviousSet) {
  ASSERT_TRUE(flash_pages_save());
  boot();
  Bytes before = dir_.read("pmm_page_2");
  std::uint8_t v = 0x11;
  flash_write(FLASH_PMM_BASE + 2 * FLASH_PMM_PAGE_SIZE + 40, &v, 1);
  std::filesystem::create_directory(dir_.file("pmm_page_5.tmp"));  // the temporary file cannot be made
  g_errors.clear();
  EXPECT_FALSE(flash_pages_save());
  EXPECT_FALSE(g_errors.empty());
  EXPECT_EQ(dir_.read("pmm_page_2"), before);
}

TEST_F(FlashTest, ACommittedSaveIsFinishedAndAnUncommittedOneDiscardedAtStart) {
  ASSERT_TRUE(flash_pages_save());
  Bytes page(65536, 0xAB);
  auto write = [&](const std::string& name, const Bytes& b) {
    std::FILE* f = std::fopen(dir_.file(name).c_str(), "wb");
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
  };
  write("pmm_page_4.tmp", page);  // no marker: discarded
  boot();
  EXPECT_FALSE(std::filesystem::exists(dir_.file("pmm_page_4.tmp")));
  EXPECT_NE(dir_.read("pmm_page_4")[100], 0xAB);
  write("pmm_page_4.tmp", page);
  std::string list = "pmm_page_4\n../evil\n";
  write(kPageFilesMarker, Bytes(list.begin(), list.end()));
  boot();
  EXPECT_EQ(dir_.read("pmm_page_4")[100], 0xAB);
  EXPECT_FALSE(std::filesystem::exists(dir_.file(kPageFilesMarker)));
}

}  // namespace
