// The simulated page-addressed display controller and its refresh thread. Phone code sends
// command and data bytes between lcd_access_begin and lcd_access_end; the refresh thread
// hands pages 0-8 of the buffer to the shell's display port.
#pragma once

#include <array>
#include <cstdint>

constexpr int kLcdColumns = 96;
constexpr int kLcdPages = 16;      // selectable
constexpr int kLcdShownPages = 9;  // the 96 x 65 frame
constexpr int kLcdFrameBytes = kLcdColumns * kLcdShownPages;

// Where a frame goes: the shell's display port (DISP_ROW0). Set at start-up; runs on the
// refresh thread with the buffer's address; the length word is 96.
using LcdFrameWriter = void (*)(const std::uint8_t* frame, std::uint16_t length_word);
void lcd_frame_writer_set(LcdFrameWriter writer);

// Fiber thread (or a shell thread holding the buffer lock).
void lcd_ctrl_command(std::uint8_t byte);
void lcd_ctrl_data(std::uint8_t byte);
void lcd_frame_write();

// Any thread; no-ops while no refresh thread runs.
void lcd_buffer_lock();
void lcd_refresh_signal();

// Phone tasks: semaphore OS_SEM_LCD, then the buffer lock.
void lcd_access_begin();
void lcd_access_end();

void lcd_controller_on();
void lcd_controller_off();

// The simulated hardware's start (the refresh thread, the SIM image) and stop.
void hw_sim_init();
void hw_sim_close();
bool hw_ready();
// Loads the SIM image during hw_sim_init; set by the SIM simulation.
void hw_sim_set_sim_loader(void (*sim_read)());

// For tests and the display driver: the controller's state.
const std::array<std::array<std::uint8_t, kLcdColumns>, kLcdPages>& lcd_page_buffer();
std::uint8_t lcd_current_page();
std::uint8_t lcd_current_column();
std::uint8_t lcd_asic_ctrl();
// Back to power-on state (buffer zero, page and column 0); tests only.
void lcd_ctrl_reset();
