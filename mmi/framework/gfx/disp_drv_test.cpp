// The display driver against frames read back from the LCD controller's page buffer and
// images drawn by hand in the test from the display's tables.
#include "mmi/framework/gfx/disp_drv.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "host/services/shell_services.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "platform/drivers/lcd_ctrl.h"

namespace {

using gfx_test::Image;
using gfx_test::plane_fill;
using gfx_test::same;

struct FakeDevice {
  int power_state = 3;
  int battery = 0;
  int signal = 0;
  int update_requests = 0;
  std::vector<std::pair<int, int>> lights;
};
FakeDevice fake;

const DispDevice kFakeDevice = {
    [] { return fake.power_state; },
    [] { ++fake.update_requests; },
    [](int channel, int on) { fake.lights.emplace_back(channel, on); },
    [] { return fake.battery; },
    [] { return fake.signal; },
};

// What the LCD shows: pages 0..8 of the controller's buffer.
Image lcd_image() {
  Image img;
  const auto& buf = lcd_page_buffer();
  for (int y = 0; y < GFX_SCREEN_HEIGHT; ++y)
    for (int x = 0; x < GFX_SCREEN_WIDTH; ++x) img.set(x, y, (buf[y / 8][x] >> (y % 8)) & 1);
  return img;
}

Image screen_plane(int plane) { return gfx_test::plane_of(gfx_screen_get(), plane); }

// Draws page-format icon columns into a reference image.
void icon(Image& img, int x, int y, std::initializer_list<int> columns) {
  for (int c : columns) {
    for (int r = 0; r < 8; ++r)
      if ((c >> r) & 1) img.set(x, y + r);
    ++x;
  }
}

class DispDrv : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    gfx_test::heap_once();
    gfx_screen_create();
  }
  void SetUp() override {
    fake = FakeDevice{};
    disp_device_set(kFakeDevice);
    lcd_ctrl_reset();
    scr_clear();
    disp_drv_start();
  }
  void TearDown() override {
    disp_device_set(DispDevice{});
    scr_clear();
    disp_drv_start();
  }
};

TEST_F(DispDrv, BlinkPixelsAreSentOnlyInTheShownPhase) {
  Image main, second;
  main.rect(10, 5, 20, 30);
  second.rect(15, 0, 5, 65);
  plane_fill(gfx_screen_get(), 0, main);
  plane_fill(gfx_screen_get(), 1, second);
  EXPECT_TRUE(disp_blink_pixels_any());

  Image hidden = main;
  hidden.rect(15, 0, 5, 65, false);
  lcd_refresh();
  EXPECT_TRUE(same(lcd_image(), hidden));

  disp_blink_toggle();
  EXPECT_EQ(disp_blink_phase(), 1);
  lcd_refresh();
  EXPECT_TRUE(same(lcd_image(), main));

  disp_blink_phase_reset();
  lcd_refresh();
  EXPECT_TRUE(same(lcd_image(), hidden));

  scr_clear();
  EXPECT_FALSE(disp_blink_pixels_any());
}

TEST_F(DispDrv, WriteSendsOnlyItsColumnsCutToTheDisplay) {
  Image all;
  all.rect(0, 0, 96, 65);
  plane_fill(gfx_screen_get(), 0, all);
  struct {
    int first, count, from, to;  // columns expected lit: [from, to)
  } cases[] = {{10, 3, 10, 13}, {90, 20, 90, 96}, {0, 96, 0, 96}, {95, 1, 95, 96}, {96, 5, 0, 0},
               {200, 1, 0, 0},  {-1, 10, 0, 0},  {5, 0, 0, 0}};
  for (auto c : cases) {
    lcd_ctrl_reset();
    lcd_write(c.first, c.count);
    Image want;
    want.rect(c.from, 0, c.to - c.from, 65);
    EXPECT_TRUE(same(lcd_image(), want)) << c.first << " " << c.count;
    // Nothing spilled into the hidden pages behind the frame.
    for (int p = kLcdShownPages; p < kLcdPages; ++p)
      for (std::uint8_t b : lcd_page_buffer()[p]) ASSERT_EQ(b, 0);
  }
}

TEST_F(DispDrv, ClearEmptiesBothPlanesAndAsksForAnUpdate) {
  Image some;
  some.rect(3, 3, 9, 9);
  plane_fill(gfx_screen_get(), 0, some);
  plane_fill(gfx_screen_get(), 1, some);
  lcd_clear();
  EXPECT_TRUE(same(screen_plane(0), Image()));
  EXPECT_TRUE(same(screen_plane(1), Image()));
  EXPECT_EQ(fake.update_requests, 1);
}

// The bars by hand: icons, segment columns and rows as the display's tables give them.
Image battery_bar(int level) {
  Image img;
  icon(img, 92, 45, {0x3E, 0x23, 0x23, 0x3E});
  const int tops[] = {36, 27, 18, 9};
  const int widths[] = {2, 2, 3, 4};
  for (int s = 0; s < level; ++s) img.rect(96 - widths[s], tops[s], widths[s], 8);
  return img;
}
Image signal_bar(int level) {
  Image img;
  icon(img, 0, 45, {0x03, 0x05, 0x3F, 0x05, 0x03});
  const int tops[] = {36, 27, 18, 9};
  const int widths[] = {2, 2, 3, 4};
  for (int s = 0; s < level; ++s) img.rect(0, tops[s], widths[s], 8);
  return img;
}

TEST_F(DispDrv, BarsShowTheirIconAndLevel) {
  for (int level = 0; level <= 4; ++level) {
    scr_clear();
    lcd_ctrl_reset();
    disp_drv_start();
    fake.battery = level;
    fake.signal = 4 - level;
    disp_battery_bar_show();
    disp_signal_bar_show();
    Image want = battery_bar(level);
    Image sig = signal_bar(4 - level);
    for (std::size_t i = 0; i < want.px.size(); ++i) want.px[i] |= sig.px[i];
    EXPECT_TRUE(same(screen_plane(0), want)) << level;
    // Only the bars' columns went to the LCD, and they went.
    EXPECT_TRUE(same(lcd_image(), want)) << level;
    EXPECT_EQ(disp_battery_bar_state(), DISP_BAR_SHOWN);
  }
}

TEST_F(DispDrv, BarDrawingCapsLevelAndHonoursStateAndPowerState) {
  fake.battery = 1;
  disp_battery_bar_show();
  disp_battery_bar_draw(7);
  EXPECT_TRUE(same(screen_plane(0), battery_bar(4)));
  disp_battery_bar_draw(2);
  EXPECT_TRUE(same(screen_plane(0), battery_bar(2))) << "segments above the level are cleared";

  // The battery bar draws in power states 3, 4 and 7, the signal bar only in 3.
  for (int ps : {0, 1, 2, 4, 5, 6, 7}) {
    fake.power_state = ps;
    disp_battery_bar_draw(4);
    const bool draws = ps == 4 || ps == 7;
    EXPECT_TRUE(same(screen_plane(0), battery_bar(draws ? 4 : 2))) << ps;
    fake.power_state = 3;
    disp_battery_bar_draw(2);
  }
  disp_signal_bar_show();
  fake.power_state = 4;
  disp_signal_bar_draw(4);
  Image want = battery_bar(2);
  icon(want, 0, 45, {0x03, 0x05, 0x3F, 0x05, 0x03});
  EXPECT_TRUE(same(screen_plane(0), want)) << "the signal bar draws only in power state 3";

  // Hidden: nothing is drawn.
  fake.power_state = 3;
  disp_battery_bar_erase();
  disp_battery_bar_draw(4);
  Image sig_only;
  icon(sig_only, 0, 45, {0x03, 0x05, 0x3F, 0x05, 0x03});
  EXPECT_TRUE(same(screen_plane(0), sig_only));
}

TEST_F(DispDrv, EraseAndStylesClearTheirAreas) {
  Image all;
  all.rect(0, 0, 96, 65);
  struct {
    int style;
    int top, rows;
  } cases[] = {{0, 9, 43}, {1, 9, 43}, {2, 0, 35}};
  for (auto c : cases) {
    plane_fill(gfx_screen_get(), 0, all);
    lcd_ctrl_reset();
    disp_battery_bar_style_set(c.style);
    disp_battery_bar_erase();
    Image want = all;
    want.rect(91, c.top, 5, c.rows, false);
    EXPECT_TRUE(same(screen_plane(0), want)) << c.style;
    Image sent;
    sent.rect(91, 0, 5, 65);
    for (std::size_t i = 0; i < sent.px.size(); ++i) sent.px[i] &= want.px[i];
    EXPECT_TRUE(same(lcd_image(), sent)) << c.style;
  }
  disp_battery_bar_style_set(3);  // ignored: style 2 stays
  plane_fill(gfx_screen_get(), 0, all);
  disp_battery_bar_show();
  Image want = all;
  want.rect(91, 0, 5, 35, false);
  want.rect(92, 45, 4, 6, false);  // replace: the icon's cell takes the icon's pixels
  icon(want, 92, 45, {0x3E, 0x23, 0x23, 0x3E});
  EXPECT_TRUE(same(screen_plane(0), want)) << "style 2 draws no segment";

  // The signal bar with style 0: rows 10 to 46 of columns 0-4.
  plane_fill(gfx_screen_get(), 0, all);
  disp_signal_bar_erase();
  want = all;
  want.rect(0, 10, 5, 37, false);
  EXPECT_TRUE(same(screen_plane(0), want));
}

TEST_F(DispDrv, GuardedBarCallsActOnlyWhileGuarded) {
  fake.battery = 4;
  disp_battery_bar_show();
  scr_guard_off();
  scr_guard_battery_bar_erase();
  scr_guard_battery_bar_style_set(2);
  EXPECT_EQ(disp_battery_bar_state(), DISP_BAR_SHOWN);
  disp_battery_bar_draw(4);
  EXPECT_TRUE(same(screen_plane(0), battery_bar(4)));
  scr_guard_on();
  scr_guard_battery_bar_erase();
  scr_guard_off();
  EXPECT_EQ(disp_battery_bar_state(), DISP_BAR_HIDDEN);
}

TEST_F(DispDrv, RestoreShowsAHiddenBatteryBar) {
  fake.battery = 3;
  fake.power_state = 4;
  disp_battery_bar_restore();
  EXPECT_EQ(disp_battery_bar_state(), DISP_BAR_SHOWN);
  EXPECT_TRUE(same(screen_plane(0), battery_bar(0))) << "charging only: drawn at level 0";
  fake.power_state = 3;
  disp_battery_bar_draw(3);
  disp_battery_bar_restore();
  EXPECT_TRUE(same(screen_plane(0), battery_bar(3))) << "shown already: left as it is";

  disp_battery_bar_clear_all();
  EXPECT_EQ(disp_battery_bar_state(), DISP_BAR_HIDDEN);
  EXPECT_TRUE(same(screen_plane(0), Image()));
  EXPECT_EQ(fake.update_requests, 1);
}

TEST_F(DispDrv, LightsApplyTheirRequests) {
  light_on(5);
  light_blink(7);
  for (int n = 0; n < DISP_LIGHT_CHANNELS; ++n) EXPECT_EQ(light_state_get(n), DISP_LIGHT_OFF);
  EXPECT_FALSE(light_blinking_any());

  light_on(1);
  light_on(3);
  light_update();
  // Only changed channels, and only channels 0..2, reach the output.
  EXPECT_EQ(fake.lights, (std::vector<std::pair<int, int>>{{1, 1}}));
  EXPECT_EQ(light_applied_get(3), 1);
  fake.lights.clear();
  light_update();
  EXPECT_TRUE(fake.lights.empty());

  light_blink(2);
  EXPECT_TRUE(light_blinking_any());
  light_update();
  EXPECT_TRUE(fake.lights.empty()) << "a blinking channel is skipped outside a blink pass";
  disp_blink_toggle();  // phase 1
  disp_blink_pass_begin();
  light_update();
  disp_blink_stop();
  EXPECT_EQ(fake.lights, (std::vector<std::pair<int, int>>{{2, 1}}));
  disp_blink_toggle();  // phase 0, but no pass: the light keeps its value
  light_update();
  EXPECT_EQ(light_applied_get(2), 1);
  disp_blink_pass_begin();
  light_update();
  disp_blink_stop();
  EXPECT_EQ(light_applied_get(2), 0);

  fake.lights.clear();
  light_applied_forget();
  EXPECT_EQ(light_applied_get(0), DISP_LIGHT_UNKNOWN);
  light_update();
  EXPECT_EQ(fake.lights, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}}));

  light_states_clear();
  EXPECT_EQ(light_state_get(1), DISP_LIGHT_OFF);
  EXPECT_EQ(light_applied_get(1), 0);
}

Image pattern_image(bool inverse) {
  const int pattern[8] = {0xFF, 0x55, 0x2B, 0x55, 0x2B, 0x55, 0x2B, 0x00};
  Image img;
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 96; ++x) img.set(x, y, (((pattern[x % 8] >> (y % 8)) & 1) != 0) != inverse);
  return img;
}

TEST_F(DispDrv, TestPatternsDrawAndSendTheWholeScreen) {
  Image left, right, frame, full;
  left.rect(0, 0, 48, 65);
  right.rect(48, 0, 48, 65);
  full.rect(0, 0, 96, 65);
  frame = full;
  frame.rect(1, 1, 94, 63, false);
  const struct {
    int mode;
    Image want;
    bool lights;
    int updates;
  } cases[] = {{0, pattern_image(false), true, 0}, {1, pattern_image(true), true, 0}, {2, full, false, 0},
               {3, left, true, 1},                 {4, right, true, 1},               {5, full, true, 0},
               {6, Image(), true, 0},              {7, frame, false, 0}};
  for (const auto& c : cases) {
    Image scatter = gfx_test::scatter();
    plane_fill(gfx_screen_get(), 0, scatter);
    lcd_ctrl_reset();
    fake = FakeDevice{};
    ShellLcdLight(0.0f);
    disp_test_pattern(c.mode);
    EXPECT_EQ(disp_test_mode(), c.mode);
    EXPECT_TRUE(same(screen_plane(0), c.want)) << c.mode;
    EXPECT_TRUE(same(lcd_image(), c.want)) << c.mode;
    EXPECT_EQ(fake.update_requests, c.updates) << c.mode;
    if (c.lights)
      EXPECT_EQ(fake.lights, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}})) << c.mode;
    else
      EXPECT_TRUE(fake.lights.empty()) << c.mode;
    EXPECT_EQ(ShellLcdLightByte(), c.lights ? 1 : 0) << c.mode;
    disp_test_end();
  }
}

TEST_F(DispDrv, TestModeHoldsTheLcdUntilItEnds) {
  disp_test_pattern(7);
  Image drawn = lcd_image();
  Image other;
  other.rect(20, 20, 10, 10);
  plane_fill(gfx_screen_get(), 0, other);
  light_on(1);
  lcd_refresh();
  light_update();
  EXPECT_TRUE(same(lcd_image(), drawn)) << "no refresh during a test";
  EXPECT_TRUE(fake.lights.empty()) << "no light update during a test";

  fake.lights.clear();
  disp_test_end();
  EXPECT_EQ(disp_test_mode(), DISP_TEST_NONE);
  EXPECT_TRUE(same(lcd_image(), Image())) << "the end clears the screen and sends it";
  // Applied values were forgotten, so every output channel is applied again.
  EXPECT_EQ(fake.lights, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 0}}));

  // Modes 0 and 1 switch the test lights off at the end.
  disp_test_pattern(0);
  fake.lights.clear();
  disp_test_end();
  ASSERT_GE(fake.lights.size(), 2u);
  EXPECT_EQ(fake.lights[0], (std::pair<int, int>{1, 0}));
  EXPECT_EQ(fake.lights[1], (std::pair<int, int>{2, 0}));
  EXPECT_EQ(ShellLcdLightByte(), 0);
}

}  // namespace
