#include "mmi/framework/paint/ui_image.h"

#include <gtest/gtest.h>

#include "mmi/framework/paint/clock_face.h"
#include "mmi/framework/task/ui_words.h"

namespace {

class UiImageTest : public ::testing::Test {
 protected:
  void SetUp() override { UiWords = {}; }
  void TearDown() override { UiWords = {}; }
};

TEST_F(UiImageTest, AVariantServesTheModesOfItsMaskTheCatchAllTheRest) {
  constexpr std::uint8_t a[] = {1}, b[] = {2}, c[] = {3}, d[] = {4};
  // As the generator orders them: by id, masked variants before the one for every mode.
  const UiImageRecord table[] = {
      {5, 0x28, {a, nullptr, 1, 1}}, {5, 0x02, {b, nullptr, 1, 1}}, {5, UI_IMAGE_ANY_MODE, {c, nullptr, 1, 1}},
      {9, 0x10, {d, nullptr, 1, 1}},
  };
  struct Case {
    std::uint16_t id;
    std::uint8_t mode;
    const std::uint8_t* want;  // null: no variant serves the mode
  };
  for (const Case k : {Case{5, 0x08, a}, Case{5, 0x20, a}, Case{5, 0x02, b}, Case{5, 0x01, c}, Case{5, 0x00, c},
                       Case{9, 0x10, d}, Case{9, 0x01, nullptr}, Case{7, 0xFF, nullptr}, Case{10, 0x01, nullptr}}) {
    const GfxImage* image = ui_image_find(table, std::size(table), k.id, k.mode);
    EXPECT_EQ(image != nullptr ? image->data : nullptr, k.want) << "id " << k.id << " mode " << int(k.mode);
  }
}

TEST_F(UiImageTest, TheTableIsSortedAndStartsWithImageZero) {
  ASSERT_GT(UiImageRecordCount, 0u);
  EXPECT_EQ(UiImageTable[0].id, 0);
  for (std::size_t i = 1; i < UiImageRecordCount; ++i) EXPECT_LE(UiImageTable[i - 1].id, UiImageTable[i].id) << i;
}

TEST_F(UiImageTest, AnUnknownIdGetsImageZeroAndTheClockImagesComeFromTheClock) {
  const GfxImage* zero = ui_image_get(0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(ui_image_get(9999), zero);
  EXPECT_EQ(ui_image_get(CLOCK_IMAGE_FACE), clock_image_get(CLOCK_IMAGE_FACE));
  EXPECT_EQ(ui_image_get(CLOCK_IMAGE_HOUR_FIRST + 15), clock_image_get(CLOCK_IMAGE_HOUR_FIRST + 15));
  EXPECT_EQ(ui_image_width(334), 96);
}

// The images the built screens draw, at sizes that fit where they are drawn.
TEST_F(UiImageTest, TheNamedImagesFitWhereTheyAreDrawn) {
  struct Case {
    std::uint16_t first, last;
    int width, height;  // exactly; 0: at most the limit below
    int max_width, max_height;
    const char* where;
  };
  const Case cases[] = {
      {295, 314, 10, 32, 10, 32, "level bar segments: drawn from (0, 0), 10 x 32"},
      {334, 334, 96, 64, 96, 64, "start-up logo: 768 bytes of a 96 x 64 picture"},
      {374, 374, 72, 43, 72, 43, "digital clock screen saver, as the analog one is cropped"},
      {116, 116, 0, 0, 19, 16, "Java loading cup at (3, 14), above the caption at row 30"},
      {109, 112, 0, 0, 74, 16, "Java loading frames at (22, 14), above the caption at row 30"},
      {35, 35, 0, 0, 96, 9, "status indicator in the 9-row status line"},
      {13, 14, 0, 0, 24, 9, "editors' input-mode indicators in the status line"},
      {16, 18, 0, 0, 24, 9, "special characters and input-mode indicators in the status line"},
  };
  for (const Case& c : cases)
    for (std::uint16_t id = c.first; id <= c.last; ++id) {
      const GfxImage* image = ui_image_get(id);
      ASSERT_NE(image, nullptr);
      ASSERT_NE(image, ui_image_get(0)) << id << ": " << c.where;
      if (c.width != 0) {
        EXPECT_EQ(image->width, c.width) << id << ": " << c.where;
        EXPECT_EQ(image->height, c.height) << id << ": " << c.where;
      }
      EXPECT_LE(image->width, c.max_width) << id << ": " << c.where;
      EXPECT_LE(image->height, c.max_height) << id << ": " << c.where;
      EXPECT_EQ(image->width, ui_image_get(c.first)->width) << id << ": the frames of one set share a size";
    }
}

}  // namespace
