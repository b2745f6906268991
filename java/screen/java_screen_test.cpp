// Copies of the Java screen to the LCD, the saved screens and the overlays, against pictures
// computed in the test.
#include "java/screen/java_screen.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "host/services/shell_files.h"
#include "java/gfx/java_gfx.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/gfx/ppm_test_built.h"

namespace {

using gfx_test::Image;
using gfx_test::plane_fill;
using gfx_test::plane_of;
using gfx_test::same;
using gfx_test::scatter;

// Gives each test a fresh Java bitmap and a blank LCD. The soft-key switch and the overlay mask
// are reset by hand because java_screen_create does not touch them.
class JavaScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gfx_test::heap_once();
    ppm_test::built_package_use();
    gfx_init();
  }
  void SetUp() override {
    java_screen_softkeys_set(false);
    java_overlay_clear();
    java_screen_create();
    gfx_bitmap_clear(gfx_screen_get());
  }
  void TearDown() override { java_screen_free(); }
  static Image lcd() { return plane_of(gfx_screen_get(), 0); }
};

// Keeps the pixels of one rectangle, end excluded, in an otherwise blank image of the same size,
// so that it compares directly with a whole plane.
Image part(const Image& from, int x0, int y0, int x1, int y1) {
  Image out(from.width, from.height);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) out.set(x, y, from.get(x, y));
  return out;
}

// Covers corners given in any order, the full screen, coordinates past the edges, and rectangles
// that are or become empty and must leave the LCD blank.
TEST_F(JavaScreen, CopiesOrderAndClampTheirRectangle) {
  struct Case {
    int x0, y0, x1, y1;
    int wx0, wy0, wx1, wy1;  // what arrives
  };
  const Case cases[] = {{10, 5, 50, 40, 10, 5, 50, 40},  {50, 40, 10, 5, 10, 5, 50, 40},   {50, 5, 10, 40, 10, 5, 50, 40},
                        {0, 0, 96, 65, 0, 0, 96, 65},    {0, 0, 0, 65, 0, 0, 0, 0},        {-10, -10, 200, 200, 0, 0, 96, 65},
                        {96, 65, 120, 90, 0, 0, 0, 0},   {30, 20, 30, 20, 0, 0, 0, 0}};
  const Image src = scatter();
  plane_fill(java_screen_bitmap(), 0, src);
  for (const Case& c : cases) {
    // Without this, pixels of the previous case would remain and hide a copy that is too small.
    gfx_bitmap_clear(gfx_screen_get());
    java_screen_refresh(c.x0, c.y0, c.x1, c.y1);
    EXPECT_TRUE(same(lcd(), part(src, c.wx0, c.wy0, c.wx1, c.wy1))) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
  }
}

// While another screen has the display, refreshes land in the saved copy; popping shows the
// MIDlet's latest picture.
TEST_F(JavaScreen, RefreshesWhileHiddenAppearWhenTheScreenReturns) {
  const Image first = scatter();
  plane_fill(java_screen_bitmap(), 0, first);
  java_screen_refresh(0, 0, 96, 65);
  ASSERT_TRUE(java_screen_push());
  // Stands for the picture of the screen that has taken over the display.
  Image note;
  note.rect(10, 10, 40, 20);
  plane_fill(gfx_screen_get(), 0, note);
  Image latest;
  latest.rect(0, 0, 96, 65);
  latest.rect(20, 20, 10, 10, false);
  plane_fill(java_screen_bitmap(), 0, latest);
  java_screen_refresh(0, 0, 96, 65);
  // The refresh must not reach the LCD while a copy is saved.
  EXPECT_TRUE(same(lcd(), note));
  java_screen_pop();
  EXPECT_TRUE(same(lcd(), latest));
  EXPECT_EQ(java_saved_screen_count(), 0u);
}

// Fills each slot, checks that the refused push leaves the count alone, and then pops the stack
// empty.
TEST_F(JavaScreen, AFifthPushIsRefused) {
  for (std::size_t i = 0; i < JAVA_SAVED_SCREENS; ++i) EXPECT_TRUE(java_screen_push()) << i;
  EXPECT_FALSE(java_screen_push());
  EXPECT_EQ(java_saved_screen_count(), JAVA_SAVED_SCREENS);
  for (std::size_t i = 0; i < JAVA_SAVED_SCREENS; ++i) java_screen_pop();
  EXPECT_EQ(java_saved_screen_count(), 0u);
}

// The call indicator covers the MIDlet's pixels at (0, 0) and gives them back when it goes.
TEST_F(JavaScreen, TheOverlayBackgroundRoundTrips) {
  Image pic;
  pic.rect(0, 0, 96, 65);
  // Column 1 of the indicator is 0x1E, rows 1 to 4, so its rows 1 to 3 fall on these cleared
  // pixels and must show against the solid picture.
  pic.rect(1, 1, 5, 3, false);
  plane_fill(java_screen_bitmap(), 0, pic);
  java_screen_refresh(0, 0, 96, 65);
  java_overlay_show(JAVA_OVERLAY_CALL);
  const Image shown = lcd();
  // Columns from 9 on lie outside the indicator and must be unchanged.
  EXPECT_TRUE(same(part(shown, 9, 0, 96, 65), part(pic, 9, 0, 96, 65)));
  EXPECT_FALSE(same(part(shown, 0, 0, 9, 7), part(pic, 0, 0, 9, 7))) << "no indicator drawn";
  // The background bitmap is 23 x 7, so the expected image is built in that size with only the
  // indicator's nine columns filled.
  EXPECT_TRUE(same(part(plane_of(java_overlay_background(), 0), 0, 0, 9, 7), [&] {
    Image bg(23, 7);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 9; ++x) bg.set(x, y, pic.get(x, y));
    return bg;
  }()));
  java_overlay_hide(JAVA_OVERLAY_CALL);
  EXPECT_EQ(java_overlay_mask(), 0);
  EXPECT_TRUE(same(lcd(), pic));
}

// Turning the soft keys on shortens the usable height by one font line, while the full height
// stays 65.
TEST_F(JavaScreen, TheSoftKeyLineTakesOneFontLine) {
  int w = 0, h = 0, depth = 0, full = 0;
  std::int32_t erase = 0;
  std::uint32_t caps = 0;
  java_display_caps(&w, &h, &erase, &depth, &caps);
  java_full_height(&full);
  EXPECT_EQ(w, 96);
  EXPECT_EQ(h, 65);
  EXPECT_EQ(full, 65);
  EXPECT_EQ(erase, 0xFFFFFF);
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(caps, 16u);
  java_screen_softkeys_set(true);
  int a = 0, d = 0, l = 0;
  // Style 1 and size 8 repeat the private constants of java_screen.cpp; a change there has to be
  // made here too.
  java_font_metrics(0, 1, 8, &a, &d, &l);
  java_display_caps(nullptr, &h, nullptr, nullptr, nullptr);
  EXPECT_EQ(h, 65 - (a + d + l));
  java_full_height(&full);
  EXPECT_EQ(full, 65);
}

}  // namespace
