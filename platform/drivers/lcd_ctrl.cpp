#include "platform/drivers/lcd_ctrl.h"

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/kernel/os_sem.h"
#include "platform/kernel/os_task.h"
#include "port/event.h"

namespace {

constexpr std::uint8_t kAsicLcdIfValue = 37;
constexpr std::uint8_t kAsicLcdEnabled = 0x20;

std::array<std::array<std::uint8_t, kLcdColumns>, kLcdPages> g_pages{};
std::uint8_t g_page = 0;
std::uint8_t g_column = 0;
std::uint8_t g_asic_lcd_if = 0;
std::atomic<std::uint8_t> g_asic_lcd_ctrl{0};

std::atomic<LcdFrameWriter> g_writer{nullptr};
void (*g_sim_read)() = nullptr;

// The refresh thread's world: exists between hw_sim_init and hw_sim_close.
struct Refresh {
  std::mutex buffer_mutex;  // serialises the writers; the refresh thread holds it only to copy
  port::Event event{port::Event::Reset::kAuto};
  std::atomic<bool> stop{false};
  std::thread thread;
};
std::mutex g_refresh_life;  // guards the pointer against start and stop
Refresh* g_refresh = nullptr;
std::atomic<bool> g_hw_ready{false};

// The frame is the first nine pages, contiguous in page order.
static_assert(sizeof(g_pages) == std::size_t{kLcdPages} * kLcdColumns);

Refresh* refresh() {
  std::lock_guard<std::mutex> lock(g_refresh_life);
  return g_refresh;
}

}  // namespace

void lcd_frame_writer_set(LcdFrameWriter writer) { g_writer = writer; }

void lcd_ctrl_command(std::uint8_t byte) {
  if ((byte & 0xF0) == 0x40)
    g_page = byte & 0x0F;
  else
    g_column = byte & 0x7F;
}

void lcd_ctrl_data(std::uint8_t byte) {
  // No wrap to the next page: bytes past the last column are dropped.
  if (g_column >= kLcdColumns) return;
  g_pages[g_page][g_column++] = byte;
}

void lcd_frame_write() {
  if (LcdFrameWriter w = g_writer) w(g_pages[0].data(), kLcdColumns);
}

void lcd_buffer_lock() {
  if (Refresh* r = refresh()) r->buffer_mutex.lock();
}

void lcd_refresh_signal() {
  if (Refresh* r = refresh()) {
    r->event.set();
    r->buffer_mutex.unlock();
  }
}

void lcd_access_begin() {
  os_sem_take(OS_SEM_LCD);
  lcd_buffer_lock();
  g_asic_lcd_if = kAsicLcdIfValue;
}

void lcd_access_end() {
  lcd_refresh_signal();
  os_sem_give(OS_SEM_LCD);
}

void lcd_controller_on() {
  lcd_access_begin();
  os_int_lock();
  g_asic_lcd_ctrl |= kAsicLcdEnabled;
  os_int_unlock();
  for (int page = 0; page < kLcdShownPages; ++page) {
    lcd_ctrl_command(static_cast<std::uint8_t>(0x40 | page));
    lcd_ctrl_command(0x80);
    for (int c = 0; c < kLcdColumns; ++c) lcd_ctrl_data(0);
  }
  lcd_ctrl_command(0x20);
  lcd_access_end();
}

void lcd_controller_off() {
  lcd_access_begin();
  for (std::uint8_t cmd : {0x21, 0x80, 0x20, 0x08}) lcd_ctrl_command(cmd);
  os_int_lock();
  g_asic_lcd_ctrl &= static_cast<std::uint8_t>(~kAsicLcdEnabled);
  os_int_unlock();
  lcd_access_end();
}

void hw_sim_set_sim_loader(void (*sim_read)()) { g_sim_read = sim_read; }

void hw_sim_init() {
  {
    std::lock_guard<std::mutex> lock(g_refresh_life);
    if (!g_refresh) {
      auto* r = new Refresh;
      // Refresh thread: one frame per wake-up; the auto-reset event folds signals that come
      // while a frame is written into one more frame.
      r->thread = std::thread([r] {
        for (;;) {
          r->event.wait();
          if (r->stop) return;
          // A copy taken between writers: a writer that starts the next frame while this one
          // is sent cannot tear it.
          decltype(g_pages) frame;
          {
            std::lock_guard<std::mutex> lock(r->buffer_mutex);
            frame = g_pages;
          }
          if (LcdFrameWriter w = g_writer) w(frame[0].data(), kLcdColumns);
        }
      });
      g_refresh = r;
    }
  }
  if (g_sim_read) g_sim_read();
  g_hw_ready = true;
}

void hw_sim_close() {
  Refresh* r;
  {
    std::lock_guard<std::mutex> lock(g_refresh_life);
    r = g_refresh;
    g_refresh = nullptr;
  }
  if (!r) return;
  // The thread ends at its next wake-up; nothing is killed.
  r->stop = true;
  r->event.set();
  r->thread.join();
  delete r;
}

bool hw_ready() { return g_hw_ready; }

const std::array<std::array<std::uint8_t, kLcdColumns>, kLcdPages>& lcd_page_buffer() { return g_pages; }
std::uint8_t lcd_current_page() { return g_page; }
std::uint8_t lcd_current_column() { return g_column; }
std::uint8_t lcd_asic_ctrl() { return g_asic_lcd_ctrl; }

void lcd_ctrl_reset() {
  for (auto& p : g_pages) p.fill(0);
  g_page = 0;
  g_column = 0;
  g_asic_lcd_ctrl = 0;
  g_hw_ready = false;
}
