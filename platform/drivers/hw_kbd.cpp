#include "platform/drivers/hw_kbd.h"

#include <cstdio>

#include "host/esim/esim_hw.h"
#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/lcd_ctrl.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_trace.h"

namespace {

constexpr std::uint16_t kUiKeyDown = 200;
constexpr std::uint16_t kUiKeyUp = 201;
constexpr std::uint16_t kUiKeyTimer = 44;  // the UI's key-repeat timer
constexpr std::uint16_t kTraceKeyDown = 20284;
constexpr std::uint16_t kTraceKeyUp = 20285;
// The port's gathered read: room for more bytes than it has sub-ports.
constexpr std::uint16_t kKeyboardReadBytes = 27;

KbdHooks g_hooks;

// Written at interrupt level and by the device task, both on the fiber thread.
std::uint8_t g_latch = KEY_NONE;
std::uint8_t g_latch_seen = KEY_NONE;
KbdRecord g_record{0, KEY_RECORD_NONE};
std::uint8_t g_last_key = KEY_NONE;
std::uint16_t g_power_word = POWER_WORD_OFF;
std::uint8_t g_power_on_flag = 0;
std::uint8_t g_route = KEY_ROUTE_UI;
std::uint32_t g_pressed_mask = 0;
std::uint32_t g_released_mask = 0;
bool g_key_down_mark = false;
bool g_key_dropped = false;
KbdRegisters g_regs{{}, 0, 1};

// Key events carry the code as their one argument.
void ui_post(std::uint16_t code, std::uint8_t key) {
  if (g_hooks.ui_event_post) g_hooks.ui_event_post(static_cast<std::uint16_t>(code | 1u << 14), key, 0, 0);
}

// A press dropped while the UI is overloaded takes its release with it.
void ui_key_indication(bool down, std::uint8_t code) {
  if (down) {
    mcu_trace_u8(kTraceKeyDown, code);
    if (g_hooks.ui_overload && g_hooks.ui_overload()) {
      g_key_dropped = true;
      return;
    }
    g_key_down_mark = true;
    ui_post(kUiKeyDown, code);
    return;
  }
  mcu_trace_u8(kTraceKeyUp, code);
  if (g_key_dropped) {
    g_key_dropped = false;
    return;
  }
  g_key_down_mark = false;
  os_timer_stop(kUiKeyTimer);
  ui_post(kUiKeyUp, code);
}

void capture_enable(bool on) {
  if (g_hooks.stopwatch_capture_enable) g_hooks.stopwatch_capture_enable(on);
}

}  // namespace

void kbd_hooks_set(const KbdHooks& hooks) { g_hooks = hooks; }

std::uint8_t keyboard_port_read() {
  std::uint8_t bytes[kKeyboardReadBytes] = {};
  std::uint16_t length = kKeyboardReadBytes;
  const std::size_t index = hw_port_index("KEYBOARD");
  std::uint8_t code = KEY_NONE;
  if (index < hw_port_count() &&
      HWInput(static_cast<EsimHandle>(index + esim_hw_handle_base()), &length, bytes) == 0) {
    const std::size_t n = length < KBD_SUB_PORTS ? length : KBD_SUB_PORTS;
    for (std::size_t i = 0; i < n; ++i)
      if (bytes[i] != 0) {
        code = kbd_sub_port_keys[i];
        break;
      }
  }
  if (code == g_latch) return 2;
  g_latch = code;
  return code == KEY_NONE ? 1 : 0;
}

void hw_esim_key_int(std::uintptr_t) {
  keyboard_port_read();
  hw_kbd_key_int();
}

bool kbd_latch_changed(std::uint8_t a, std::uint8_t b) {
  if (a != 1 || b != 2) return false;
  if (g_latch == g_latch_seen) return false;
  g_latch_seen = g_latch;
  return true;
}

KbdRecord kbd_latch_read(std::uint8_t a, std::uint8_t b, std::uint8_t* count) {
  if (a == 1 && b == 2) {
    g_record.code = g_latch == KEY_NONE ? KEY_RECORD_NONE : g_latch;
    if (count) *count = 1;
  }
  return g_record;
}

std::uint8_t kbd_latch() { return g_latch; }

void hw_kbd_key_int() {
  if (!kbd_latch_changed(1, 2)) return;
  std::uint8_t count = 0;
  const std::uint8_t code = kbd_latch_read(1, 2, &count).code;
  if (!hw_ready()) {
    EmulatorInfo("Invalid key press - Simulation interface and OS not yet initialized!");
    return;
  }
  if (code == KEY_RECORD_NONE) {
    if (g_power_word == POWER_WORD_HELD) {
      // The last key stays POWER: the device task's start reason reads it.
      g_power_word = POWER_WORD_RELEASED;
      g_power_on_flag = 1;
      return;
    }
    g_last_key = KEY_NONE;
    kbd_key_int_post();
    return;
  }
  g_last_key = code;
  if (code == KEY_POWER && g_power_word == POWER_WORD_OFF) {
    g_power_word = POWER_WORD_HELD;
    return;
  }
  if (code == 31) EsimTrace("CALL pressed\n");
  if (code == 41) EsimTrace("PALETTE pressed\n");
  kbd_key_int_post();
  if (g_power_word != POWER_WORD_RELEASED) {
    std::fputs("HW_KBD.C: Invalid key press.\n", stdout);
    std::fputs(" Power is not on yet!\n", stdout);
  }
}

void kbd_key_int_post() { os_msg_send_urgent(DEV_TASK, DEV_MSG_KEY_INTERRUPT); }

std::uint8_t kbd_last_key_get() { return g_last_key; }
std::uint16_t kbd_power_word() { return g_power_word; }
std::uint8_t power_on_flag_get() { return g_power_on_flag; }

std::uint8_t hw_kbd_interrupts_enable() {
  EsimTrace("HW_KBD_INTERRUPTS_DISABLED\n");
  g_regs.scan = {31, 31, 31, 31, 31, 31, 32, 63, 96, 0};
  g_regs.irq_request |= 1;
  EsimTrace("HW_KBD_INTERRUPTS_ENABLED\n");
  os_int_lock();
  g_regs.irq_mask &= static_cast<std::uint16_t>(~1u);
  os_int_unlock();
  return 1;
}

void kbd_init() {
  g_route = KEY_ROUTE_UI;
  dev_keys_clear();
  EsimTrace("HW_KBD_INTERRUPTS_DISABLED\n");
}

void key_route_set(std::uint8_t bits) { g_route = bits; }
std::uint8_t key_route_get() { return g_route; }

void key_down(std::uint8_t code) {
  if (g_route & KEY_ROUTE_PC_TEST) g_pressed_mask |= 1u << (code % 32);
  if (g_route & KEY_ROUTE_UI) {
    ui_key_indication(true, code);
    capture_enable(false);
  }
}

void key_up(std::uint8_t code) {
  if (g_route & KEY_ROUTE_PC_TEST) g_released_mask |= 1u << (code % 32);
  if (g_route & KEY_ROUTE_UI) ui_key_indication(false, code);
  capture_enable(true);
  if (code == KEY_POWER && dev_power_state_get() == DEV_POWER_DOWN) dev_power_key_released_set();
}

std::uint32_t kbd_pressed_mask() { return g_pressed_mask; }
std::uint32_t kbd_released_mask() { return g_released_mask; }
void kbd_masks_clear() { g_pressed_mask = g_released_mask = 0; }
const KbdRegisters& kbd_registers() { return g_regs; }

void kbd_reset() {
  g_hooks = {};
  g_latch = g_latch_seen = KEY_NONE;
  g_record = {0, KEY_RECORD_NONE};
  g_last_key = KEY_NONE;
  g_power_word = POWER_WORD_OFF;
  g_power_on_flag = 0;
  g_route = KEY_ROUTE_UI;
  g_pressed_mask = g_released_mask = 0;
  g_key_down_mark = g_key_dropped = false;
  g_regs = {{}, 0, 1};
}
