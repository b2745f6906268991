// The calculator's and the field test's screens as the handset draws them: the hooks the shell
// plugs in, the real window manager, layout and painters with the package's fonts, compared
// with the frames tools/images/calc_frames.py draws from the windows' layout rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mmi/apps/settings/calc_app.h"
#include "mmi/apps/settings/ftd.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/gfx/gfx_test_reference.h"
#include "mmi/framework/paint/painter.h"
#include "mmi/framework/paint/painter_test_package.h"
#include "mmi/framework/paint/painter_text.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"

namespace {

namespace fs = std::filesystem;
using gfx_test::Image;

constexpr std::uint16_t kLatinMode = 0x01;  // a display mode of no script variant

// Reads a plain "P1" bitmap of exactly the screen's size. Text from '#' to the end of a line is
// cut before parsing; a line without one passes whole, since find() then gives npos. A missing
// file, another size or a short pixel list gives an image without pixels, which shows() reports as
// a missing golden frame.
Image read_pbm(const fs::path& path) {
  std::ifstream in(path);
  std::string text, line;
  while (std::getline(in, line)) text += line.substr(0, line.find('#')) + "\n";
  std::istringstream s(text);
  std::string magic;
  int w = 0, h = 0;
  s >> magic >> w >> h;
  if (magic != "P1" || w != GFX_SCREEN_WIDTH || h != GFX_SCREEN_HEIGHT) return Image(0, 0);
  Image img;
  for (int i = 0; i < w * h; ++i) {
    char c = 0;
    // Characters are read singly with white space skipped, so "0101" and "0 1 0 1" give the same
    // pixels. Pixel i lands at column i % w of row i / w: with w = 10, pixel 23 would be column 3
    // of row 2.
    if (!(s >> c) || (c != '0' && c != '1')) return Image(0, 0);
    img.set(i % w, i / w, c == '1');
  }
  return img;
}

// Calls the handlers directly, without the application manager, and compares plane 0 of the screen
// they leave. The UI words, event ring, windows and status line are global, so SetUp puts them
// back before each test; the fonts are loaded once for the suite.
class SettingsScreens : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { painter_test::package_fonts_load(); }
  static void TearDownTestSuite() { painter_test::package_fonts_unload(); }
  void SetUp() override {
    UiWords = {};
    UiEventRing = {};
    ui_word(UI_WORD_DISPLAY_MODE) = kLatinMode;
    ui_services() = ui_services_default();
    win_reset();
    status_reset();
    painters_install(WinPainterTable);
    scr_clear();
    // The handlers reach the windows through these hooks, so they must be in place before the
    // first APPL_ENTER or ftd_show().
    CalcAppHooks calc;
    calc.rows_show = calc_rows_window_show;
    calc.screen_close = calc_screen_window_close;
    calc_app_hooks_set(calc);
    FieldTestHooks ftd;
    ftd.line_show = ftd_line_window_show;
    ftd.number_show = ftd_number_status_show;
    field_test_hooks_set(ftd);
    field_test_reset();
  }
  void TearDown() override {
    calc_app_hooks_set({});
    field_test_hooks_set({});
    win_reset();
    status_reset();
    WinPainterTable.fill(nullptr);
  }

  // Types on the calculator: each character is the argument of one event 202. Repeated '*' steps
  // through the operators; by the frames' names one press gives plus, three give times and four
  // give the division.
  static void keys(const std::string& typed) {
    for (char k : typed) {
      UiEventArgs.arg[0] = static_cast<std::uint8_t>(k);
      calc_handler(202);
    }
  }
  static Image screen() {
    // The refresh has to come before the plane is read, or the frame could lack what the windows
    // have still to draw.
    win_refresh();
    return gfx_test::plane_of(gfx_screen_get(), 0);
  }
  static ::testing::AssertionResult shows(const std::string& golden) {
    const Image want = read_pbm(fs::path(Z7K4_GOLDEN_DIR) / (golden + ".pbm"));
    if (want.px.empty()) return ::testing::AssertionFailure() << "no golden frame " << golden;
    const Image got = screen();
    if (got.px == want.px) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << golden << " differs:\n" << gfx_test::picture(got, want);
  }
  static bool blank() {
    const Image got = screen();
    return std::all_of(got.px.begin(), got.px.end(), [](auto p) { return !p; });
  }
  // The status line item's text, "" when it is not set.
  static std::string status_text(std::uint8_t kind) {
    for (const StatusItem& s : StatusArea.slots)
      if (s.kind == kind && s.data != nullptr) {
        std::uint16_t wide[PAINTER_TEXT_MAX] = {};
        painter_ref_resolve(s.data, false, wide);
        std::string out;
        for (std::size_t i = 0; wide[i] != 0; ++i) out += static_cast<char>(wide[i]);
        return out;
      }
    return "";
  }
};

TEST_F(SettingsScreens, TheCalculatorsRowsStandRightAlignedRowZeroOnTop) {
  struct Case {
    const char* typed;
    bool equals;
    const char* golden;
  };
  const Case cases[] = {
      {"", false, "calc_start"},
      {"12*", false, "calc_12_plus"},          // the first operand in row 1, the operator in row 2
      {"12***3", false, "calc_12_times_3"},    // the operand, the operator and the second number
      {"1****3", true, "calc_one_third"},      // a result of ten characters
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.golden);
    scr_clear();
    ASSERT_EQ(calc_handler(APPL_ENTER), APPL_HANDLED);
    keys(c.typed);
    if (c.equals) calc_handler(4301);
    EXPECT_TRUE(shows(c.golden));
  }
}

TEST_F(SettingsScreens, ACalculationRedrawsTheRowsItChanges) {
  // From three rows back to one: the rows the result no longer uses are blanked.
  calc_handler(APPL_ENTER);
  // The three rows must be seen on the screen first; otherwise the blanking of the unused ones
  // would not be tested.
  keys("12***3");
  ASSERT_TRUE(shows("calc_12_times_3"));
  calc_handler(4301);
  keys("1****3");
  calc_handler(4301);
  EXPECT_TRUE(shows("calc_one_third"));
}

TEST_F(SettingsScreens, LeavingTheCalculatorTakesItsRowsOffTheScreen) {
  for (std::uint16_t leave : {APPL_LEAVE_REQ, APPL_BACK}) {
    SCOPED_TRACE(leave);
    calc_handler(APPL_ENTER);
    keys("12***3");
    // Without this check a calculator that drew nothing would pass the test for a blank screen.
    ASSERT_FALSE(blank());
    calc_handler(leave);
    EXPECT_TRUE(blank());
  }
}

TEST_F(SettingsScreens, TheFieldTestLineShowsItsDisplayAndItsChangingDigit) {
  // Display 7 reads "07" in the status item. Event 3350 alone, with no new ftd_set(), must move
  // the frame from field_test_7_1 to field_test_7_2.
  ftd_set(7, true, 0);
  ftd_show();
  EXPECT_TRUE(shows("field_test_7_1"));
  EXPECT_EQ(status_text(FTD_STATUS_ITEM), "07");
  field_test_event(3350);  // the refresh a second later
  EXPECT_TRUE(shows("field_test_7_2"));
  ftd_set(0, true, 0);
  ftd_show();
  EXPECT_TRUE(blank()) << "display 0 switches the line off";
  EXPECT_EQ(status_text(FTD_STATUS_ITEM), "");
}

}  // namespace
