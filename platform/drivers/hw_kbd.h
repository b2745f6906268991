// The keyboard driver: the KEYBOARD port's interrupt turns the key bytes into one latched key
// code, handles POWER before the phone is on, and tells the device task that the keys
// changed. The device task debounces and hands confirmed presses back through key_down and
// key_up, which route them to the UI task and the PC test's key masks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t KEY_NONE = 62;          // '>': no key down
inline constexpr std::uint8_t KEY_RECORD_NONE = 254;  // the key record's form of KEY_NONE
inline constexpr std::uint8_t KEY_HASH = 11;
inline constexpr std::uint8_t KEY_STAR = 12;
inline constexpr std::uint8_t KEY_POWER = 13;
inline constexpr std::uint8_t KEY_SEND = 14;
inline constexpr std::uint8_t KEY_END = 15;

// The power word.
inline constexpr std::uint16_t POWER_WORD_OFF = 0;
inline constexpr std::uint16_t POWER_WORD_RELEASED = 2;  // the phone may come up
inline constexpr std::uint16_t POWER_WORD_HELD = 21;     // POWER down before power-on

// Key routing bits.
inline constexpr std::uint8_t KEY_ROUTE_UI = 1;
inline constexpr std::uint8_t KEY_ROUTE_PC_TEST = 2;

inline constexpr std::uint8_t DEV_TASK = 1;
inline constexpr std::uintptr_t DEV_MSG_KEY_INTERRUPT = 65;

// The KEYBOARD port's sub-ports, in the port's order, and the key code each stands for. The
// key is told by which sub-port is non-zero, never by the byte's value.
inline constexpr std::size_t KBD_SUB_PORTS = 24;
inline constexpr std::array<std::uint8_t, KBD_SUB_PORTS> kbd_sub_port_keys = {
    4, 7, 12, 22, 18, 1, 5, 8, 10, 26, 25, 14, 2, 6, 9, 11, 24, 23, 15, 3, 13, 16, 17, 33};

// A post of an MMI event to the UI task (the word carries its argument count); the MMI's
// ui_event_post. Any task.
using UiEventPoster = std::uint8_t (*)(std::uint16_t word, std::uintptr_t first, std::uintptr_t second,
                                       std::uintptr_t third);

// What the driver needs of layers built on it; each unset entry does nothing.
struct KbdHooks {
  bool (*ui_overload)() = nullptr;  // the UI task's overload flag
  UiEventPoster ui_event_post = nullptr;
  void (*stopwatch_capture_enable)(bool on) = nullptr;
};
void kbd_hooks_set(const KbdHooks& hooks);

// The KEYBOARD port's interrupt handler: reads the key bytes into the latch, then runs the
// driver. Fiber thread at interrupt level (the dispatcher queues it there).
void hw_esim_key_int(std::uintptr_t port_index);
// The latch step alone: 0 a new key latched, 1 all keys up latched, 2 unchanged.
std::uint8_t keyboard_port_read();
// The driver; interrupt level.
void hw_kbd_key_int();

struct KbdRecord {
  std::uint8_t unused;
  std::uint8_t code;  // KEY_RECORD_NONE when no key is down
};
// Only for the argument pair (1, 2); other pairs answer the record as it stood, or false.
KbdRecord kbd_latch_read(std::uint8_t a, std::uint8_t b, std::uint8_t* count);
bool kbd_latch_changed(std::uint8_t a, std::uint8_t b);
std::uint8_t kbd_latch();

void kbd_key_int_post();
std::uint8_t kbd_last_key_get();
std::uint16_t kbd_power_word();
std::uint8_t power_on_flag_get();
// The PC test's scan setup: the keyboard interrupt raised and unmasked. Returns 1.
std::uint8_t hw_kbd_interrupts_enable();

// Device task.
void kbd_init();
void key_route_set(std::uint8_t bits);
std::uint8_t key_route_get();
void key_down(std::uint8_t code);
void key_up(std::uint8_t code);

// The PC test's key masks (bit code mod 32) and the simulated keyboard registers.
std::uint32_t kbd_pressed_mask();
std::uint32_t kbd_released_mask();
void kbd_masks_clear();  // the PC test's display test
struct KbdRegisters {
  std::array<std::uint8_t, 10> scan;  // column and row settings
  std::uint16_t irq_request;
  std::uint16_t irq_mask;
};
const KbdRegisters& kbd_registers();

// Tests: every driver byte back to its state at load.
void kbd_reset();
