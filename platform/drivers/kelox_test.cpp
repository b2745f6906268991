#include "platform/drivers/kelox.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "host/services/shell_files.h"

namespace {

TEST(Kelox, FieldsAreMaskedAndShifted) {
  kelox_reset();
  struct {
    std::uint16_t id;
    std::uint8_t value, read;
    int byte;
    std::uint8_t raw;
  } cases[] = {
      {0x03FF, 11, 11, 3, 11},     // a whole byte
      {0x0D3F, 59, 59, 13, 59},    // minutes: the low six bits
      {0x0DFF, 0x7F, 0x7F, 13, 0x7F},
      {0x8980, 1, 1, 9, 0x80},     // the clock running bit; bit 7 of the id does not address
      {0x893F, 0xFF, 0x3F, 9, 0xBF},
      {0x11F0, 7, 7, 17, 0x70},    // the tick mask nibble
      {0x1108, 1, 1, 17, 0x78},
      {0x9200, 5, 0, 18, 0},       // past the block: ignored
  };
  for (auto c : cases) {
    hw_reg_write(c.id, c.value);
    EXPECT_EQ(hw_reg_read(c.id), c.read) << std::hex << c.id;
    if (c.byte < kKeloxBytes) {
      EXPECT_EQ(kelox_block()[c.byte], c.raw) << std::hex << c.id;
    }
  }
}

TEST(Kelox, BlockSurvivesASaveAndLoad) {
  const auto dir = std::filesystem::temp_directory_path() / ("z7k4_kelox_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ShellSetWorkingDirectory(dir.string());
  kelox_reset();
  EXPECT_FALSE(kelox_load()) << "no file yet: a cleared block";
  hw_reg_write(0x07FF, 84);
  hw_reg_write(0x0FFF, 0x42);
  ASSERT_TRUE(kelox_save());
  EXPECT_EQ(std::filesystem::file_size(dir / "kelox"), 18u);
  kelox_reset();
  ASSERT_TRUE(kelox_load());
  EXPECT_EQ(hw_reg_read(0x07FF), 84);
  EXPECT_EQ(hw_reg_read(0x0FFF), 0x42);
  ShellSetWorkingDirectory("");
  std::filesystem::remove_all(dir);
  kelox_reset();
}

}  // namespace
