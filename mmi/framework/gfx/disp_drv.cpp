#include "mmi/framework/gfx/disp_drv.h"

#include <algorithm>
#include <array>

#include "host/services/shell_services.h"
#include "mmi/framework/gfx/gfx_blit.h"
#include "mmi/framework/gfx/gfx_line.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "platform/drivers/lcd_ctrl.h"

namespace {

constexpr int kPages = (GFX_SCREEN_HEIGHT + 7) / 8;
constexpr int kBarSegments = 4;
constexpr int kBarColumns = 5;

struct BarLook {
  std::uint8_t first_column;
  std::uint8_t clear_top, clear_rows;          // styles 0 and 1
  std::uint8_t clear_top_2, clear_rows_2;      // style 2
  std::array<std::uint8_t, kBarSegments> fill_x;  // segment 1 first
  std::array<std::uint8_t, kBarSegments> fill_w;
  GfxImage icon;
  std::uint8_t icon_x, icon_y;
};

constexpr std::array<std::uint8_t, kBarSegments> kSegmentTop = {36, 27, 18, 9};
constexpr std::uint8_t kSegmentRows = 8;

constexpr std::uint8_t kBatteryIcon[] = {0x3E, 0x23, 0x23, 0x3E};
constexpr std::uint8_t kAntennaIcon[] = {0x03, 0x05, 0x3F, 0x05, 0x03};

const BarLook kBattery = {91, 9, 43, 0, 35, {94, 94, 93, 92}, {2, 2, 3, 4},
                          {kBatteryIcon, nullptr, 4, 6}, 92, 45};
const BarLook kSignal = {0, 10, 37, 0, 35, {0, 0, 0, 0}, {2, 2, 3, 4},
                         {kAntennaIcon, nullptr, 5, 6}, 0, 45};

struct Bar {
  const BarLook* look;
  std::uint8_t state = DISP_BAR_HIDDEN;
  std::uint8_t style = 0;
};

struct DisplayState {
  std::uint8_t blink_pass = 0;
  std::uint8_t blink_phase = 0;
  std::uint8_t test_mode = DISP_TEST_NONE;
  std::array<std::uint8_t, DISP_LIGHT_CHANNELS> requested{};
  std::array<std::uint8_t, DISP_LIGHT_CHANNELS> applied{};
  Bar battery{&kBattery};
  Bar signal{&kSignal};
};

DisplayState g;
DispDevice g_device{};

int power_state() { return g_device.power_state ? g_device.power_state() : 0; }
void display_update_req() {
  if (g_device.display_update_req) g_device.display_update_req();
}
void light_output(int channel, int on) {
  if (g_device.light_output) g_device.light_output(channel, on);
}

void bar_area_clear(const Bar& bar) {
  const BarLook& l = *bar.look;
  if (bar.style == DISP_BAR_STYLE_NO_SEGMENTS)
    scr_rect_fill(l.first_column, l.clear_top_2, kBarColumns, l.clear_rows_2, GFX_OP_CLEAR);
  else
    scr_rect_fill(l.first_column, l.clear_top, kBarColumns, l.clear_rows, GFX_OP_CLEAR);
}

void bar_draw(const Bar& bar, int level) {
  if (bar.state == DISP_BAR_HIDDEN) return;
  level = std::clamp(level, 0, kBarSegments);
  const BarLook& l = *bar.look;
  if (bar.style != DISP_BAR_STYLE_NO_SEGMENTS) {
    const std::uint16_t op = bar.state == DISP_BAR_BLINKING ? (GFX_OP_SET | GFX_OP_BLINK) : GFX_OP_SET;
    for (int s = 0; s < kBarSegments; ++s) {
      if (s < level)
        scr_rect_fill(l.fill_x[s], kSegmentTop[s], l.fill_w[s], kSegmentRows, op);
      else
        scr_rect_fill(l.first_column, kSegmentTop[s], kBarColumns, kSegmentRows, GFX_OP_CLEAR);
    }
  }
  lcd_write(l.first_column, kBarColumns);
}

void bar_show(Bar& bar, int level, void (*draw)(int)) {
  bar_area_clear(bar);
  ImagePlacement icon{&bar.look->icon, bar.look->icon_x, bar.look->icon_y, 0, 0, 0, 0, GFX_OP_SET};
  scr_image_draw(&icon);
  bar.state = DISP_BAR_SHOWN;
  draw(level);
}

void bar_erase(Bar& bar) {
  bar.state = DISP_BAR_HIDDEN;
  bar_area_clear(bar);
  lcd_write(bar.look->first_column, kBarColumns);
}

void bar_style_set(Bar& bar, int style) {
  if (style >= 0 && style <= DISP_BAR_STYLE_NO_SEGMENTS) bar.style = static_cast<std::uint8_t>(style);
}

int battery_level() { return g_device.battery_bars ? g_device.battery_bars() : 0; }
int signal_level() { return g_device.signal_bars ? g_device.signal_bars() : 0; }

// The test screens' light: channels 1 and 2 and the emulator's display light together.
void test_lights(int on) {
  light_output(1, on);
  light_output(2, on);
  ShellLcdLight(on ? 1.0f : 0.0f);
}

void screen_fill_columns(int first, int count, std::uint16_t op) {
  scr_rect_fill(static_cast<std::uint8_t>(first), 0, static_cast<std::uint8_t>(count), GFX_SCREEN_HEIGHT, op);
}

}  // namespace

void disp_device_set(const DispDevice& device) { g_device = device; }

void disp_drv_start() {
  g.test_mode = DISP_TEST_NONE;
  g.blink_pass = 0;
  g.blink_phase = 0;
  g.battery.state = g.signal.state = DISP_BAR_HIDDEN;
  g.battery.style = g.signal.style = 0;
  light_states_clear();
}

// Device task (display update message) and the blink pass.
void lcd_refresh(std::uintptr_t) {
  if (g.test_mode != DISP_TEST_NONE) return;
  lcd_write(0, GFX_SCREEN_WIDTH);
}

void lcd_write(int first, int count) {
  // A caller's column range may reach past the display; only real columns are sent.
  if (first < 0 || first >= GFX_SCREEN_WIDTH || count <= 0) return;
  count = std::min(count, GFX_SCREEN_WIDTH - first);
  GfxBitmap* screen = gfx_screen_get();
  if (!screen) return;
  const std::uint8_t* main = gfx_bitmap_main(screen);
  const std::uint8_t* second = gfx_bitmap_second(screen);
  lcd_access_begin();
  for (int p = 0; p < kPages; ++p) {
    lcd_ctrl_command(static_cast<std::uint8_t>(0x40 | p));
    lcd_ctrl_command(static_cast<std::uint8_t>(0x80 | first));
    for (int x = first; x < first + count; ++x) {
      std::uint8_t byte = main[p * GFX_SCREEN_WIDTH + x];
      if (g.blink_phase == 0 && second) byte = static_cast<std::uint8_t>(byte & ~second[p * GFX_SCREEN_WIDTH + x]);
      lcd_ctrl_data(byte);
    }
  }
  lcd_access_end();
}

void lcd_clear() {
  scr_clear();
  display_update_req();
}

void disp_blink_toggle() { g.blink_phase ^= 1; }
void disp_blink_phase_reset() { g.blink_phase = 0; }
void disp_blink_pass_begin() { g.blink_pass = 1; }
void disp_blink_stop() { g.blink_pass = 0; }
std::uint8_t disp_blink_phase() { return g.blink_phase; }

bool disp_blink_pixels_any() {
  GfxBitmap* screen = gfx_screen_get();
  const std::uint8_t* second = screen ? gfx_bitmap_second(screen) : nullptr;
  if (!second) return false;
  return std::any_of(second, second + kPages * GFX_SCREEN_WIDTH, [](std::uint8_t b) { return b != 0; });
}

void light_on(int n) {
  if (n >= 0 && n < DISP_LIGHT_CHANNELS) g.requested[n] = DISP_LIGHT_ON;
}
void light_off(int n) {
  if (n >= 0 && n < DISP_LIGHT_CHANNELS) g.requested[n] = DISP_LIGHT_OFF;
}
void light_blink(int n) {
  if (n >= 0 && n < DISP_LIGHT_CHANNELS) g.requested[n] = DISP_LIGHT_BLINK;
}

void light_update() {
  if (g.test_mode != DISP_TEST_NONE) return;
  for (int n = 0; n < DISP_LIGHT_CHANNELS; ++n) {
    std::uint8_t value = g.requested[n];
    if (value == DISP_LIGHT_BLINK) {
      if (!g.blink_pass) continue;
      value = g.blink_phase;
    }
    if (value == g.applied[n]) continue;
    g.applied[n] = value;
    if (n < DISP_LIGHT_OUTPUT_CHANNELS) light_output(n, value);
  }
}

bool light_blinking_any() {
  return std::any_of(g.requested.begin(), g.requested.end(), [](std::uint8_t s) { return s == DISP_LIGHT_BLINK; });
}
void light_states_clear() {
  g.requested.fill(DISP_LIGHT_OFF);
  g.applied.fill(0);
}
void light_applied_forget() { g.applied.fill(DISP_LIGHT_UNKNOWN); }
std::uint8_t light_state_get(int n) {
  return n >= 0 && n < DISP_LIGHT_CHANNELS ? g.requested[n] : DISP_LIGHT_UNKNOWN;
}
std::uint8_t light_applied_get(int n) {
  return n >= 0 && n < DISP_LIGHT_CHANNELS ? g.applied[n] : DISP_LIGHT_UNKNOWN;
}

void disp_battery_bar_draw(int level) {
  const int ps = power_state();
  if (ps == 3 || ps == 4 || ps == 7) bar_draw(g.battery, level);
}
void disp_signal_bar_draw(int level) {
  if (power_state() == 3) bar_draw(g.signal, level);
}
void disp_battery_bar_show() { bar_show(g.battery, battery_level(), disp_battery_bar_draw); }
void disp_signal_bar_show() { bar_show(g.signal, signal_level(), disp_signal_bar_draw); }
void disp_battery_bar_erase() { bar_erase(g.battery); }
void disp_signal_bar_erase() { bar_erase(g.signal); }
void disp_battery_bar_style_set(int style) { bar_style_set(g.battery, style); }
void disp_signal_bar_style_set(int style) { bar_style_set(g.signal, style); }
std::uint8_t disp_battery_bar_state() { return g.battery.state; }
std::uint8_t disp_signal_bar_state() { return g.signal.state; }

void disp_battery_bar_restore() {
  if (g.battery.state == DISP_BAR_HIDDEN) disp_battery_bar_show();
  const int ps = power_state();
  if (ps == 2 || ps == 4) disp_battery_bar_draw(0);
}

void disp_battery_bar_clear_all() {
  disp_battery_bar_erase();
  lcd_clear();
}

void scr_guard_battery_bar_erase() {
  if (scr_guard_get()) disp_battery_bar_erase();
}
void scr_guard_signal_bar_erase() {
  if (scr_guard_get()) disp_signal_bar_erase();
}
void scr_guard_battery_bar_style_set(int style) {
  if (scr_guard_get()) disp_battery_bar_style_set(style);
}
void scr_guard_signal_bar_style_set(int style) {
  if (scr_guard_get()) disp_signal_bar_style_set(style);
}

namespace {
std::uint8_t g_layout_mode_a = 0, g_layout_mode_b = 0;
}  // namespace
void scr_guard_layout_mode_a_set(int mode) {
  if (mode >= 0 && mode <= 2) g_layout_mode_a = static_cast<std::uint8_t>(mode);
}
void scr_guard_layout_mode_b_set(int mode) {
  if (mode >= 0 && mode <= 2) g_layout_mode_b = static_cast<std::uint8_t>(mode);
}
std::uint8_t scr_guard_layout_mode_a() { return g_layout_mode_a; }
std::uint8_t scr_guard_layout_mode_b() { return g_layout_mode_b; }

std::uint8_t disp_test_mode() { return g.test_mode; }

void disp_test_pattern(int mode) {
  g.test_mode = static_cast<std::uint8_t>(mode);
  switch (mode) {
    case 0: case 1: case 3: case 4: case 5: case 6:
      disp_battery_bar_erase();
      disp_signal_bar_erase();
      test_lights(1);
      break;
    default:
      break;
  }
  static constexpr std::uint8_t kPattern[8] = {0xFF, 0x55, 0x2B, 0x55, 0x2B, 0x55, 0x2B, 0x00};
  LinePlacement line{kPattern, 0, 0, GFX_SCREEN_WIDTH - 1, 0, GFX_SCREEN_HEIGHT, GFX_OP_SET};
  constexpr int half = GFX_SCREEN_WIDTH / 2;
  switch (mode) {
    case 0: scr_line_draw(&line); break;
    case 1:
      line.op = GFX_OP_CLEAR;
      scr_line_draw(&line);
      break;
    case 2: case 5:
      line.pattern = nullptr;
      scr_line_draw(&line);
      break;
    case 3:
      screen_fill_columns(0, half, GFX_OP_SET);
      screen_fill_columns(half, half, GFX_OP_CLEAR);
      display_update_req();
      break;
    case 4:
      screen_fill_columns(0, half, GFX_OP_CLEAR);
      screen_fill_columns(half, half, GFX_OP_SET);
      display_update_req();
      break;
    case 6: screen_fill_columns(0, GFX_SCREEN_WIDTH, GFX_OP_CLEAR); break;
    case 7:
      screen_fill_columns(0, GFX_SCREEN_WIDTH, GFX_OP_SET);
      scr_rect_fill(1, 1, GFX_SCREEN_WIDTH - 2, GFX_SCREEN_HEIGHT - 2, GFX_OP_CLEAR);
      break;
    default:
      break;
  }
  lcd_write(0, GFX_SCREEN_WIDTH);
}

void disp_test_end() {
  if (g.test_mode == 0 || g.test_mode == 1) test_lights(0);
  g.test_mode = DISP_TEST_NONE;
  lcd_clear();
  light_applied_forget();
  light_update();
  lcd_refresh();
}
