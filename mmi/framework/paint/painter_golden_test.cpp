// Whole frames: windows shown through the window manager, laid out and drawn by the real
// painters on a cleared screen, compared with the golden PBM frames of tests/golden. A frame
// that differs is written beside the test program, under the golden's name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/paint/painter_test_package.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"
#include "platform/lib/text_test_package.h"

namespace {

namespace fs = std::filesystem;
using gfx_test::Image;

constexpr std::uint16_t kLatinMode = 0x01;  // a display mode of no script variant

// The golden frame: a plain PBM of the whole screen; empty when it cannot be read.
Image read_pbm(const fs::path& path, std::string* error) {
  std::ifstream in(path);
  std::string text, line;
  while (std::getline(in, line)) text += line.substr(0, line.find('#')) + "\n";
  std::istringstream s(text);
  std::string magic;
  int w = 0, h = 0;
  s >> magic >> w >> h;
  if (!in.eof() || magic != "P1" || w != GFX_SCREEN_WIDTH || h != GFX_SCREEN_HEIGHT) {
    *error = path.string() + ": not a plain PBM of the screen's size";
    return Image(0, 0);
  }
  Image img;
  for (int i = 0; i < w * h; ++i) {
    char c = 0;
    if (!(s >> c) || (c != '0' && c != '1')) {
      *error = path.string() + ": short or bad pixel data";
      return Image(0, 0);
    }
    img.set(i % w, i / w, c == '1');
  }
  return img;
}

void write_pbm(const fs::path& path, const Image& img) {
  std::ofstream out(path);
  out << "P1\n" << img.width << " " << img.height << "\n";
  for (int y = 0; y < img.height; ++y) {
    for (int x = 0; x < img.width; ++x) out << (img.get(x, y) ? '1' : '0') << (x + 1 < img.width ? " " : "");
    out << "\n";
  }
}

// Texts 39 to 45 of the current language: the weekday names.
text_test::Package weekday_package() {
  text_test::TextRecordLayout layout{1, 0, 16, 1966, {}};
  const char* names[] = {"Fri", "Mon", "Sat", "Sun", "Thu", "Tue", "Wed"};
  for (std::uint16_t k = 0; k < 7; ++k) layout.texts[static_cast<std::uint16_t>(k + 3)] = text_test::bytes(names[k]);
  text_test::Package p;
  p.records.push_back(text_test::text_record(layout));
  p.codepage = text_test::codepage_record();
  return p;
}

class PainterGoldenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { painter_test::package_fonts_load(); }
  static void TearDownTestSuite() { painter_test::package_fonts_unload(); }
  void SetUp() override {
    package_ = weekday_package();
    text_test::install(package_);
    text_chunk_cache_clear();
    UiWords = {};
    ui_word(UI_WORD_LANGUAGE) = 1;
    ui_word(UI_WORD_DISPLAY_MODE) = kLatinMode;
    ui_services() = ui_services_default();
    win_reset();
    painters_install(WinPainterTable);
    scr_clear();
  }
  void TearDown() override {
    win_reset();
    WinPainterTable.fill(nullptr);
    painter_image_source_set(nullptr);
    text_reset();
  }

  // Shows the window, runs the layout and drawing pass and compares the screen.
  void expect_frame(std::uint8_t window, const void* content, const std::string& golden) {
    ASSERT_TRUE(win_show(window, content));
    win_refresh();
    const Image got = gfx_test::plane_of(gfx_screen_get(), 0);
    std::string error;
    const Image want = read_pbm(fs::path(Z7K4_GOLDEN_DIR) / golden, &error);
    if (got.px == want.px) return;
    const fs::path actual = fs::read_symlink("/proc/self/exe").parent_path() / golden;
    write_pbm(actual, got);
    ADD_FAILURE() << golden << " differs; the frame drawn is in " << actual << "\n"
                  << (error.empty() ? gfx_test::picture(got, want) : error);
  }

  text_test::Package package_;
};

TEST_F(PainterGoldenTest, TheVolumeBarAtSixOfTen) {
  const LevelBar bar{0, 6};
  expect_frame(WIN_NOTE_VOLUME_BAR, &bar, "level_bar_6.pbm");
}

TEST_F(PainterGoldenTest, TheAnalogClockAtEightPastTenOnAFriday) {
  const DateTime time{2026, 6, 5, 10, 8, 0};
  expect_frame(WIN_ANALOG_CLOCK, &time, "analog_clock_1008.pbm");
}

TEST_F(PainterGoldenTest, TheAnalogClockAtAQuarterToFourOnASunday) {
  const DateTime time{2026, 12, 20, 3, 45, 0};
  expect_frame(WIN_ANALOG_CLOCK, &time, "analog_clock_0345.pbm");
}

TEST_F(PainterGoldenTest, TheDigitalClockAtEightPastTen) {
  const DateTime time{2026, 6, 5, 10, 8, 0};
  expect_frame(WIN_DIGITAL_CLOCK, &time, "digital_clock_1008.pbm");
}

}  // namespace
