#include "platform/pmm/ee_var.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/flash.h"
#include "platform/pmm/pmm_report.h"
#include "platform/pmm/pmm_test_dir.h"

namespace {

class EeVarTest : public ::testing::Test {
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
  pmm_test::TempDir dir_;
};

TEST(EeVarResolve, TableLookupsAndPaths) {
  struct Case {
    std::int32_t id;
    std::vector<std::uint16_t> path;
    std::size_t used;
    std::uint16_t offset, size;
  };
  const Case cases[] = {
      {1874, {EE_PATH_INDEX, 3, 0}, 8, 3126, 2},
      {1027, {EE_PATH_FIELD, 1031, 0}, 8, 1129, 1},
      {1031, {0}, 4, 9, 1},
      {1031, {}, 4, 9, 1},
      {2817, {0}, 4, 3904, 65},
      {1883, {0}, 4, 3338, 450},
      {1866, {0}, 4, 1621, 1},
      {1, {0}, 4, 0, 596},
      {1874, {EE_PATH_INDEX, 0xFFFF, 0}, 8, 3118, 2},  // element -1
      {2818, {0}, 0, 0, 0},
      {0x7FFFFFFF, {0}, 0, 0, 0},
      {-1, {0}, 0, 0, 0},
      {0, {0}, 0, 0, 0},
      {1027, {EE_PATH_FIELD, 999, 0}, 0, 0, 0},
      {1027, {0x1234, 1, 0}, 0, 0, 0},
      {2817, {EE_PATH_INDEX, 30000, 0}, 0, 0, 0},  // far outside the image
      {1, {EE_PATH_INDEX, 0x8000, 0}, 0, 0, 0},     // before its start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::uint16_t off = 0xAAAA, size = 0xAAAA;
    std::size_t used = ee_var_resolve(&off, &size, c.id, c.path);
    EXPECT_EQ(used, c.used);
    EXPECT_EQ(size, c.size);
    if (c.used) {
      EXPECT_EQ(off, c.offset);
    }
  }
  for (std::size_t g = 0; g < EE_VAR_GROUPS; ++g)
    for (std::size_t i = 1; i < ee_var_group(g).size(); ++i)
      EXPECT_EQ(ee_var_find(ee_var_group(g)[i].id), &ee_var_group(g)[i]);
}

TEST_F(EeVarTest, EveryGroupRoundTripsThroughARestart) {
  std::array<std::uint8_t, EE_IMAGE_SIZE> model;
  model.fill(0xFF);
  std::vector<std::uint8_t> buf;
  int n = 0;
  for (std::size_t g = 0; g < EE_VAR_GROUPS; ++g) {
    for (std::size_t i = 1; i < ee_var_group(g).size(); ++i) {
      const EeVarDef& d = ee_var_group(g)[i];
      buf.assign(d.size, 0);
      for (std::size_t k = 0; k < d.size; ++k) buf[k] = static_cast<std::uint8_t>(n * 31 + k);
      ++n;
      ASSERT_TRUE(ee_var_write(buf.data(), buf.size(), d.id)) << d.id;
      std::copy(buf.begin(), buf.end(), model.begin() + d.offset);
    }
  }
  ASSERT_TRUE(flash_pages_save());
  boot();
  for (std::size_t g = 0; g < EE_VAR_GROUPS; ++g) {
    for (std::size_t i = 1; i < ee_var_group(g).size(); ++i) {
      const EeVarDef& d = ee_var_group(g)[i];
      buf.assign(d.size, 0);
      ASSERT_TRUE(ee_var_read(buf.data(), buf.size(), d.id)) << d.id;
      EXPECT_TRUE(std::equal(buf.begin(), buf.end(), model.begin() + d.offset)) << d.id;
    }
  }
}

TEST_F(EeVarTest, BuffersAndPathsAreChecked) {
  std::uint8_t small[1] = {0x5A};
  EXPECT_FALSE(ee_var_read(small, 1, 1874, {EE_PATH_INDEX, 3, 0}));
  EXPECT_EQ(small[0], 0x5A);
  EXPECT_FALSE(ee_var_write(small, 1, 1874, {EE_PATH_INDEX, 3, 0}));
  std::uint8_t two[2] = {1, 2};
  ASSERT_TRUE(ee_var_write(two, 2, 1874, {EE_PATH_INDEX, 3, 0}));
  std::uint8_t got[2] = {};
  ASSERT_TRUE(ee_read(3126, got, 2));
  EXPECT_EQ(got[1], 2);
  std::uint8_t one = 7;  // overlapping ids see each other's writes
  ASSERT_TRUE(ee_var_write(&one, 1, 1843));
  ASSERT_TRUE(ee_var_read(got, 1, 1844));
  EXPECT_EQ(got[0], 7);
}

TEST_F(EeVarTest, RemoteEntries) {
  // Write id 1874 element 3 = {0xBE, 0xEF}, then read it back.
  const std::uint8_t write_req[] = {0x00, 0x07, 0x52, 0x7F, 0xF0, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0xBE, 0xEF};
  std::size_t len = 0;
  std::uint8_t* reply = ee_var_remote_write(write_req, sizeof write_req, &len);
  ASSERT_NE(reply, nullptr);
  ASSERT_EQ(len, 12u);
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(reply[1], 8);
  EXPECT_EQ(reply[10], 0);
  EXPECT_EQ(reply[11], 2);
  os_mem_free(reply);
  const std::uint8_t read_req[] = {0x00, 0x07, 0x52, 0x7F, 0xF0, 0x00, 0x03, 0x00, 0x00};
  reply = ee_var_remote_read(read_req, sizeof read_req, &len);
  ASSERT_EQ(len, 14u);
  EXPECT_EQ(reply[0], 1);
  EXPECT_EQ(reply[12], 0xBE);
  EXPECT_EQ(reply[13], 0xEF);
  os_mem_free(reply);
  std::uint8_t wrong_size[sizeof write_req];
  std::copy(std::begin(write_req), std::end(write_req), wrong_size);
  wrong_size[10] = 3;
  reply = ee_var_remote_write(wrong_size, sizeof wrong_size, &len);
  EXPECT_EQ(reply[0], 0xFF);
  os_mem_free(reply);
  const std::uint8_t unknown[] = {0x00, 0x0B, 0x02, 0x00, 0x00};
  reply = ee_var_remote_read(unknown, sizeof unknown, &len);
  EXPECT_EQ(reply[0], 0xFF);
  EXPECT_EQ(len, 8u);  // n = 4: the id and the terminating 0
  os_mem_free(reply);
  const std::uint8_t cut[] = {0x00, 0x07, 0x52, 0x7F};  // no terminating 0
  EXPECT_EQ(ee_var_remote_read(cut, sizeof cut, &len), nullptr);

  const std::uint8_t low[] = {0x1F, 0xFF, 0xFF, 1, 0};
  const std::uint8_t inside[] = {0x20, 0x00, 0x00, 1, 0};
  EXPECT_EQ(mem_remote_check(low, 3), 0x1FFFFFu);
  EXPECT_EQ(mem_remote_check(inside, 3), 0u);
  EXPECT_FALSE(mem_remote_write(low, sizeof low));
}

}  // namespace
