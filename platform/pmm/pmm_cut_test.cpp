// Page files taken in the middle of background work (a compaction, a queued write), as a
// power cut would leave them: the next start must find every record in its last complete
// version.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/pmm/page_files.h"
#include "platform/pmm/pmm_fixture.h"

namespace pmm_test {
namespace {

int g_cut_at = -1;  // the yield at which the images are written out
int g_yields = 0;

// Writes the ten page images as they are now, without turning write-through on.
void write_images() {
  std::array<PageFile, FLASH_SECTORS> files;
  std::array<std::array<char, 16>, FLASH_SECTORS> names;
  for (std::uint32_t i = 0; i < FLASH_SECTORS; ++i) {
    bool ee = i < FLASH_EE_PAGES;
    std::uint32_t n = ee ? i : i - FLASH_EE_PAGES;
    std::snprintf(names[i].data(), names[i].size(), ee ? "eeemu_page_%u" : "pmm_page_%u", n);
    std::uint32_t size = ee ? FLASH_EE_PAGE_SIZE : FLASH_PMM_PAGE_SIZE;
    std::uint32_t base = ee ? FLASH_EE_BASE : FLASH_PMM_BASE;
    files[i] = {names[i].data(), flash_image(base + n * size, size), size};
  }
  ASSERT_TRUE(page_files_save(files.data(), files.size()));
}

const PmmTaskLink kCutLink = {
    kTestLink.to_writer, kTestLink.to_compactor, kTestLink.pause,
    [] {
      if (g_yields++ == g_cut_at) write_images();
    },
};

class Cut : public PmmFixture {
 protected:
  void SetUp() override {
    PmmFixture::SetUp();
    pmm_task_link_set(&kCutLink);
  }
  void cut_boot() {
    g_cut_at = -1;
    boot();
    pmm_task_link_set(&kCutLink);
  }
};

TEST_F(Cut, EveryCutPointOfACompactionKeepsEveryRecord) {
  for (int cut : {0, 3, 8, 15, 24, 37}) {
    SCOPED_TRACE(cut);
    for (int i = 0; i < 8; ++i) std::remove(dir_.file("pmm_page_" + std::to_string(i)).c_str());
    cut_boot();
    // Records of 1,500 bytes (each copied in three steps) fill page 0; every other one goes.
    std::map<std::uint16_t, Bytes> live;
    std::vector<std::uint16_t> gone;
    unsigned seed = 0;
    while (pmm_page_free(0) > 1600) {
      std::uint16_t i;
      Bytes b = pattern(1500, ++seed);
      ASSERT_EQ(pmm_record_add(144, block(b), 1500, &i, nullptr), PMM_OK);
      drain();
      if (seed % 2)
        live[i] = b;
      else
        gone.push_back(i);
    }
    for (std::uint16_t i : gone) ASSERT_EQ(pmm_record_delete(144, i, nullptr), PMM_OK);
    g_yields = 0;
    g_cut_at = cut;
    drain();
    ASSERT_GT(g_yields, cut) << "the compaction should still be running at this cut";
    cut_boot();
    EXPECT_EQ(flash_sector_state(2), SECTOR_COMPACTING);
    drain();  // the start-up compaction finishes what was cut short
    EXPECT_EQ(pmm_compactions(), 1u);
    // The deletes were never saved, so the deleted records may be back; nothing else changes.
    std::map<std::uint16_t, Bytes> got = group_contents(144);
    for (auto& [i, b] : live) EXPECT_EQ(got[i], b) << i;
    EXPECT_LE(got.size(), live.size() + gone.size());
    restart();
    EXPECT_EQ(group_contents(144), got);
  }
}

TEST_F(Cut, AQueuedWriteCutShortLeavesThePreviousVersion) {
  Bytes old_version = pattern(3000, 1), new_version = pattern(5000, 2);
  ASSERT_EQ(pmm_record_write(114, 3, block(old_version), 3000, nullptr), PMM_OK);
  drain();
  ASSERT_EQ(pmm_record_write(114, 3, block(new_version), 5000, nullptr), PMM_OK);
  g_yields = 0;
  g_cut_at = 3;
  drain();
  EXPECT_EQ(read(114, 3), new_version);
  cut_boot();
  EXPECT_EQ(read(114, 3), old_version);
  std::uint32_t used = 0;
  pmm_record_used(114, &used);
  EXPECT_EQ(used, 3012u);
}

}  // namespace
}  // namespace pmm_test
