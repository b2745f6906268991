#include "platform/drivers/lcd_ctrl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

class LcdCtrl : public ::testing::Test {
 protected:
  void SetUp() override { lcd_ctrl_reset(); }
  void TearDown() override {
    hw_sim_close();
    lcd_frame_writer_set(nullptr);
    lcd_ctrl_reset();
  }
};

TEST_F(LcdCtrl, PageAndColumnCommands) {
  struct {
    std::uint8_t cmd;
    int page, column;
  } cases[] = {{0x45, 5, 0}, {0x4F, 15, 0}, {0x3F, 15, 63}, {0xE0, 15, 96}, {0x80, 15, 0}, {0x20, 15, 32}};
  for (auto c : cases) {
    lcd_ctrl_command(c.cmd);
    EXPECT_EQ(lcd_current_page(), c.page) << std::hex << int(c.cmd);
    EXPECT_EQ(lcd_current_column(), c.column) << std::hex << int(c.cmd);
  }
}

TEST_F(LcdCtrl, DataStopsAtTheLastColumnWithoutWrapping) {
  lcd_ctrl_command(0x43);
  lcd_ctrl_command(0x80);
  for (int i = 0; i < 97; ++i) lcd_ctrl_data(static_cast<std::uint8_t>(i + 1));
  const auto& buf = lcd_page_buffer();
  EXPECT_EQ(buf[3][0], 1);
  EXPECT_EQ(buf[3][95], 96);
  EXPECT_EQ(lcd_current_column(), 96);
  for (std::uint8_t b : buf[4]) ASSERT_EQ(b, 0) << "the next page is not touched";
  lcd_ctrl_command(0xE0);
  lcd_ctrl_data(0xAA);
  EXPECT_EQ(buf[3][95], 96);
}

std::mutex g_mutex;
std::condition_variable g_cv;
int g_frames = 0;
bool g_hold = false;
std::vector<std::uint8_t> g_last;

void record_frame(const std::uint8_t* frame, std::uint16_t length_word) {
  std::unique_lock<std::mutex> lock(g_mutex);
  EXPECT_EQ(length_word, 96);
  g_last.assign(frame, frame + kLcdFrameBytes);
  ++g_frames;
  g_cv.notify_all();
  g_cv.wait(lock, [] { return !g_hold; });
}

bool wait_frames(int n) {
  std::unique_lock<std::mutex> lock(g_mutex);
  return g_cv.wait_for(lock, 10s, [n] { return g_frames >= n; });
}

TEST_F(LcdCtrl, ControllerOnClearsAndSendsTheFrame) {
  g_frames = 0;
  lcd_frame_writer_set(record_frame);
  lcd_ctrl_command(0x41);
  lcd_ctrl_data(0xFF);
  lcd_controller_on();  // before the hardware start: buffer written, no frame
  EXPECT_EQ(g_frames, 0);
  hw_sim_init();
  EXPECT_TRUE(hw_ready());
  lcd_ctrl_command(0x41);
  lcd_ctrl_command(0x80);
  lcd_ctrl_data(0xFF);
  lcd_controller_on();
  ASSERT_TRUE(wait_frames(1));
  EXPECT_EQ(g_last, std::vector<std::uint8_t>(kLcdFrameBytes, 0));
  EXPECT_EQ(lcd_current_page(), 8);
  EXPECT_EQ(lcd_current_column(), 32);
  EXPECT_TRUE(lcd_asic_ctrl() & 0x20);
  lcd_controller_off();
  EXPECT_EQ(lcd_current_column(), 8);
  EXPECT_FALSE(lcd_asic_ctrl() & 0x20);
}

TEST_F(LcdCtrl, SignalsDuringAWriteYieldExactlyOneMoreFrame) {
  g_frames = 0;
  lcd_frame_writer_set(record_frame);
  hw_sim_init();
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hold = true;
  }
  lcd_access_begin();
  lcd_access_end();
  ASSERT_TRUE(wait_frames(1));  // the refresh thread is now inside the write
  for (int i = 0; i < 10; ++i) {
    lcd_access_begin();
    lcd_ctrl_data(static_cast<std::uint8_t>(i));
    lcd_access_end();
  }
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_hold = false;
  }
  g_cv.notify_all();
  ASSERT_TRUE(wait_frames(2));
  hw_sim_close();  // joins the refresh thread: no frame can still be on its way
  EXPECT_EQ(g_frames, 2);
}

std::vector<std::vector<std::uint8_t>> g_seen;

void keep_frame(const std::uint8_t* frame, std::uint16_t) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_seen.emplace_back(frame, frame + kLcdFrameBytes);
  ++g_frames;
  g_cv.notify_all();
}

void fill_shown_pages(std::uint8_t value, int pages) {
  for (int page = 0; page < pages; ++page) {
    lcd_ctrl_command(static_cast<std::uint8_t>(0x40 | page));
    lcd_ctrl_command(0x80);
    for (int c = 0; c < kLcdColumns; ++c) lcd_ctrl_data(value);
  }
}

TEST_F(LcdCtrl, AFrameIsNeverSentHalfWritten) {
  g_frames = 0;
  g_seen.clear();
  lcd_frame_writer_set(keep_frame);
  hw_sim_init();
  for (int round = 1; round <= 20; ++round) {
    lcd_access_begin();
    fill_shown_pages(static_cast<std::uint8_t>(round), kLcdShownPages);
    lcd_access_end();
    // The next writer starts at once and stops halfway, while the refresh thread wakes.
    lcd_access_begin();
    fill_shown_pages(static_cast<std::uint8_t>(round + 100), kLcdShownPages / 2);
    std::this_thread::sleep_for(2ms);
    fill_shown_pages(static_cast<std::uint8_t>(round + 100), kLcdShownPages);
    lcd_access_end();
  }
  ASSERT_TRUE(wait_frames(1));
  hw_sim_close();
  for (const auto& frame : g_seen)
    for (std::uint8_t b : frame) ASSERT_EQ(b, frame[0]) << "a frame mixes two writers' contents";
}

}  // namespace
