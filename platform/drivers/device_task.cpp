// Device task (fiber thread, task 1). Only this task touches these variables, except the
// power-key-released flag that key_up sets from the same task.
#include "platform/drivers/device_task.h"

#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/power_up.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_tick.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_trace.h"

namespace {

// Task states (the resume points of the power state machine).
enum : std::uint16_t {
  ST_START = 1,
  ST_ALARM_UP = 2,
  ST_ALARM_WAIT = 3,
  ST_ON = 4,
  ST_CHARGING = 5,
  ST_CHARGE_END = 8,
  ST_ON_A = 9,
  ST_ON_B = 10,
  ST_ON_AB = 11,
  ST_POWER_DOWN = 12,
  ST_POWER_UP = 13,
  ST_DROP_TO_116 = 14,  // the charge check's wait for its own marker
};

// Timers.
constexpr std::uint16_t T_POWER_UP = 0, T_BLINK = 1, T_BLINK2 = 2, T_KEY = 4, T_KEY_SLOW = 5,
                        T_GUARD = 6, T_ACC_START = 8, T_ACC_POLL = 9, T_HEADSET = 10, T_BUTTON = 11,
                        T_HOOK = 13, T_HOOK_FAST = 14, T_CHARGER = 20, T_CHARGER_DEBOUNCE = 21;

// Events.
constexpr std::uint16_t EV_DEBOUNCE = 66, EV_RELEASE_POLL = 67, EV_BLINK = 49, EV_POWER_UP = 16,
                        EV_DOWN_TIMEOUT = 4, EV_ALARM_TIMEOUT = 26;
constexpr std::uint16_t kKeyPolls = 100;
constexpr std::uint8_t kUiTask = 5;
constexpr std::uint16_t kTraceStartReason = 29189;
constexpr std::uint16_t kTraceUnexpected = 3074;
constexpr std::uint16_t kTraceChargeUnit = 20261;
// A constant event message head {1, 0, 2802}, as the UI's timers expire: its release ignores it.
constexpr OsTimerRecord kChargeUnitEvent{1, 0, 2802};

DevHooks g_hooks;

std::uint16_t g_state = ST_START;
std::uint8_t g_power = 0;  // low nibble the power state, bits 4 and 5 the conditions
std::uint8_t g_start_reason = 0;
std::uint8_t g_up_flags = 0;
std::uint8_t g_alarm_flags = 0;
struct Acks {
  bool m9, m10, m11, m12, m13, m28, m29;
};
Acks g_acks{};
std::uint8_t g_down_kind = 0;
std::uint8_t g_power_key_released = 0;
std::uint8_t g_phone_on = 0;

std::uint16_t g_ev_timer0 = 0, g_ev_timer6 = 0, g_ev_blink = EV_BLINK, g_ev_key = EV_DEBOUNCE;
std::uintptr_t g_unknown = 0;

std::uint8_t g_cur_key = KEY_NONE, g_new_key = KEY_NONE;
std::uint16_t g_polls = 0;

std::uint8_t g_blink_state = 0;
bool g_plane_pixels = false, g_light_blinks = false, g_blink_phase = false;
bool g_anim_on = false;
std::uint8_t g_anim_level = 0;

std::uint8_t g_chg_sample = 0, g_chg_prev = 0, g_chg_count = 0;
std::uint16_t g_chg_interval = 20;

std::uint8_t g_acc_kind = ACC_NONE, g_acc_stage = 0, g_acc_retries = 0, g_button_polls = 0;
bool g_supply_switched = false, g_button_down = false, g_headset_redetect = false;

std::uint8_t g_errors = 0;

template <typename F, typename... A>
void call(F f, A... a) {
  if (f) f(a...);
}
template <typename R, typename F, typename... A>
R ask(F f, R dflt, A... a) {
  return f ? f(a...) : dflt;
}

void post_self(std::uintptr_t m) { os_msg_send(DEV_TASK, m); }

// Events without arguments.
void ui_post(std::uint16_t code) {
  if (g_hooks.ui_event_post) g_hooks.ui_event_post(code, 0, 0, 0);
}

std::uint8_t power_state() { return g_power & 0x0F; }
void set_power_state(std::uint8_t s) { g_power = static_cast<std::uint8_t>((g_power & 0xF0) | (s & 0x0F)); }
bool display_on_state() {
  const std::uint8_t s = power_state();
  return s == 3 || s == 5 || s == 6 || s == 7;
}
bool lights_on_state() {
  const std::uint8_t s = power_state();
  return s == 3 || s == 6 || s == 7;
}

void lights(bool l1, bool l0, bool l2) {
  call(g_hooks.light_set, std::uint8_t{1}, l1);
  call(g_hooks.light_set, std::uint8_t{0}, l0);
  call(g_hooks.light_set, std::uint8_t{2}, l2);
}
void lights_bars_test_off() {
  lights(false, false, false);
  call(g_hooks.bars_erase);
  call(g_hooks.disp_test_end);
}

bool pc_link_fast_mode() {
  const std::uint8_t m = phone_mode_get();
  return m == 1 || m == 5 || m == 6 || m == 11 || m > 102;
}

// --- display and blinking ---

void blink_timer_start() {
  os_timer_stop(T_BLINK2);
  g_ev_blink = EV_BLINK;
  os_timer_start(T_BLINK, 20);
  g_blink_state = 3;
}
void blink_stop() {
  os_timer_stop(T_BLINK);
  os_timer_stop(T_BLINK2);
  g_blink_state = 0;
}
void blink_schedule() {
  const bool need = g_anim_on || (display_on_state() && (g_plane_pixels || g_light_blinks));
  if (need && (g_blink_state == 0 || g_blink_state == 2))
    blink_timer_start();
  else if (!need && (g_blink_state == 3 || g_blink_state == 2))
    blink_stop();
}

void blink_tick() {
  if (g_anim_on) {
    call(g_hooks.charge_anim_step, g_anim_level);
    g_anim_level = static_cast<std::uint8_t>((g_anim_level + 1) % 5);
  } else if (!display_on_state()) {
    blink_stop();
    return;
  }
  if (display_on_state()) {
    g_blink_phase = !g_blink_phase;
    if (g_plane_pixels) call(g_hooks.blink_pass, true, g_blink_phase);
    if (g_light_blinks) call(g_hooks.blink_pass, false, g_blink_phase);
  }
  blink_timer_start();
}

// --- keys ---

void key_interrupt() {
  g_new_key = kbd_last_key_get();
  if (ask(g_hooks.stopwatch_key_armed, false)) call(g_hooks.stopwatch_key_capture, g_new_key);
  if (g_new_key == KEY_NONE) {
    EsimTrace("HW_KBD_INTERRUPTS_ENABLED\n");
    return;
  }
  // A confirmed key still held when another takes the latch gets its release first, so the
  // UI never sees a press without its release.
  if (g_ev_key == EV_RELEASE_POLL && g_cur_key != KEY_NONE && g_cur_key != g_new_key) key_up(g_cur_key);
  g_cur_key = g_new_key;
  g_ev_key = EV_DEBOUNCE;
  os_timer_stop(T_KEY_SLOW);
  os_timer_start(T_KEY, dev_ms_ticks(20));
}

void key_debounce() {
  g_new_key = kbd_last_key_get();
  if (g_new_key == g_cur_key) {
    call(g_hooks.stopwatch_key_confirm);
    key_down(g_cur_key);
    g_ev_key = EV_RELEASE_POLL;
    os_timer_start(T_KEY, dev_ms_ticks(50));
    g_polls = kKeyPolls;
  } else if (g_new_key == KEY_NONE) {
    call(g_hooks.stopwatch_key_bounce);
    EsimTrace("HW_KBD_INTERRUPTS_ENABLED\n");
  } else {
    g_cur_key = g_new_key;
    g_ev_key = EV_DEBOUNCE;
    os_timer_start(T_KEY, dev_ms_ticks(20));
    call(g_hooks.stopwatch_key_bounce);
  }
}

void key_release_poll() {
  g_new_key = kbd_last_key_get();
  if (g_new_key == KEY_NONE) {
    key_up(g_cur_key);
    g_cur_key = KEY_NONE;
    EsimTrace("HW_KBD_INTERRUPTS_ENABLED\n");
  } else if (g_new_key != g_cur_key && g_new_key != 29) {
    key_up(g_cur_key);
    g_cur_key = g_new_key;
    g_ev_key = EV_DEBOUNCE;
    os_timer_start(T_KEY, dev_ms_ticks(20));
  } else {
    g_ev_key = EV_RELEASE_POLL;
    if (g_polls == 0 || --g_polls == 0)
      os_timer_start(T_KEY_SLOW, dev_ms_ticks(1000));
    else
      os_timer_start(T_KEY, dev_ms_ticks(50));
  }
}

// --- charger ---

std::uint8_t charger_sample() { return ask(g_hooks.charger_detect, false) ? 1 : 0; }

void charger_debounce_start() {
  g_chg_prev = g_chg_sample;
  g_chg_count = 8;
  os_timer_start(T_CHARGER_DEBOUNCE, 2);
}

void charger_debounce() {
  g_chg_sample = charger_sample();
  if (g_chg_sample != g_chg_prev) {
    charger_debounce_start();
    return;
  }
  if (g_chg_count > 0 && --g_chg_count == 0) {
    call(g_hooks.charger_state_update);
    call(g_hooks.charger_off);
    if (g_chg_sample) os_timer_start(T_CHARGER, g_chg_interval);
    return;
  }
  os_timer_start(T_CHARGER_DEBOUNCE, 2);
}

// --- accessories ---

std::uint8_t acc_status() { return ask(g_hooks.acc_status, std::uint8_t{0x06}); }

void acc_detect_start() {
  os_timer_stop(T_HOOK);
  os_timer_stop(T_HOOK_FAST);
  call(g_hooks.hook_line, false);
  EsimTrace("Line Off");
  g_supply_switched = true;
  call(g_hooks.acc_supply, true);
  os_timer_stop(T_HEADSET);
  os_timer_stop(T_BUTTON);
  call(g_hooks.acc_switch_stage, std::uint8_t{2});
  g_acc_stage = 0;
  g_acc_retries = 3;
  os_timer_start(T_ACC_POLL, 31);
}

void acc_detect_end() {
  if (g_supply_switched) call(g_hooks.acc_supply, false);
  g_supply_switched = false;
  call(g_hooks.acc_switch_stage, std::uint8_t{3});
}

void acc_kind(std::uint8_t kind) {
  g_acc_kind = kind;
  call(g_hooks.acc_set, kind);
}

void acc_failed_try() {
  if (g_acc_retries > 0) {
    --g_acc_retries;
    os_timer_start(T_ACC_POLL, 31);
    return;
  }
  acc_kind(ACC_NONE);
  acc_detect_end();
}

void acc_poll() {
  if ((acc_status() & 0x04) == 0) {
    acc_kind(ACC_NONE);
    acc_detect_end();
    return;
  }
  const std::uint16_t v = ask(g_hooks.acc_adc_read, acc_line_adc_read());
  if (g_acc_stage == 1) {
    if (v >= 488 && v <= 709) {
      acc_kind(ACC_HEADSET);
      os_timer_start(T_HEADSET, 20);
      if (g_headset_redetect) os_timer_start(T_ACC_START, 125);
      acc_detect_end();
      return;
    }
    g_acc_stage = 0;
    acc_failed_try();
    return;
  }
  if (v >= 692 && v <= 795) {
    acc_kind(ACC_CAR_KIT_65);
    acc_detect_end();
  } else if (v >= 831 && v <= 940) {
    acc_kind(ACC_CAR_KIT_64);
    acc_detect_end();
  } else if (v <= 70) {
    call(g_hooks.acc_switch_stage, std::uint8_t{1});
    g_acc_stage = 1;
    os_timer_start(T_ACC_POLL, 31);
  } else {
    acc_failed_try();
  }
}

bool button_low() { return (acc_status() & 0x02) == 0; }

void hook_poll_fast() {
  if (button_low())
    os_timer_start(T_HOOK_FAST, 2);
  else
    call(g_hooks.hook_line, false);
}

void button_interrupt() {
  g_button_polls = 0;
  if (button_low() && !g_button_down) {
    os_timer_start(T_BUTTON, 2);
    return;
  }
  if (!g_supply_switched) {
    os_timer_stop(T_BUTTON);
    if (g_button_down && !button_low()) {
      ui_post(1132);
      g_button_down = false;
    }
    call(g_hooks.hook_line, false);
  }
}

void button_poll() {
  if (!button_low()) return;
  if (++g_button_polls >= 3 && g_acc_kind == ACC_HEADSET) {
    if (!g_button_down) ui_post(1131);
    g_button_down = true;
    return;
  }
  os_timer_start(T_BUTTON, 2);
}

// --- the common handler ---

void unexpected(std::uintptr_t m) {
  ++g_errors;
  mcu_trace_u16(kTraceUnexpected, static_cast<std::uint16_t>(m));
}

void power_down_start();

void common(std::uintptr_t m) {
  switch (m) {
    case DEV_MSG_KEY_INTERRUPT: key_interrupt(); return;
    case EV_DEBOUNCE: key_debounce(); return;
    case EV_RELEASE_POLL: key_release_poll(); return;
    case DEV_MSG_DISPLAY_UPDATE:
      if (display_on_state()) {
        g_plane_pixels = ask(g_hooks.lcd_refresh, false);
        blink_schedule();
      }
      return;
    case DEV_MSG_LIGHTS_UPDATE:
      if (lights_on_state()) {
        g_light_blinks = ask(g_hooks.light_update, false);
        blink_schedule();
      } else {
        unexpected(m);
      }
      return;
    case EV_BLINK: blink_tick(); return;
    case 52:
      g_anim_level = 0;
      g_anim_on = true;
      call(g_hooks.charge_anim_step, g_anim_level);
      blink_schedule();
      return;
    case 53:
      g_anim_on = false;
      if (power_state() == 4 || power_state() == 1) {
        call(g_hooks.bars_erase);
        call(g_hooks.screen_clear);
      } else if (power_state() & 1) {
        call(g_hooks.battery_bar_draw);
      }
      blink_schedule();
      return;
    case 55:
      if (lights_on_state()) {
        call(g_hooks.field_bar_draw);
        if (!g_anim_on) call(g_hooks.battery_bar_draw);
      } else {
        unexpected(m);
      }
      return;
    case 81:
      call(g_hooks.irq_status_check);
      g_chg_sample = charger_sample();
      charger_debounce_start();
      return;
    case 82: charger_debounce(); return;
    case 212:
      g_chg_sample = charger_sample();
      if (g_chg_sample)
        os_timer_start(T_CHARGER, g_chg_interval);
      else
        charger_debounce_start();
      return;
    case 83: return;
    case 114:
    case 200: acc_detect_start(); return;
    case 201: acc_poll(); return;
    case 202: os_timer_start(T_HOOK, 33); return;
    case 205:
      os_timer_start(T_HOOK, 33);
      if (g_acc_kind == ACC_HEADSET) {
        const std::uint8_t link = ask(g_hooks.audio_link_state, std::uint8_t{0});
        if (link == 0 || link == 3) {
          call(g_hooks.hook_line, true);
          EsimTrace("Line On");
          os_timer_start(T_HOOK_FAST, 2);
        }
      }
      return;
    case 206: hook_poll_fast(); return;
    case 113: button_interrupt(); return;
    case 203: button_poll(); return;
    case 207: call(g_hooks.vibra_recompensate); return;
    case 100:
      if (lights_on_state()) {
        call(g_hooks.clock_alarm_expiry);
      } else {
        reset_reason_set(14);
        phone_restart();
      }
      return;
    case 97: case 98: case 99: case 101: case 208: case 209: case 210: case 211:
      call(g_hooks.clock_message, static_cast<std::uint16_t>(m));
      return;
    case 6:
      // Not expected in this state: power down, and let the handshake see the restart.
      post_self(6);
      power_down_start();
      return;
    default: unexpected(m); return;
  }
}

// --- the power state machine ---

void switch_off() {
  set_power_state(DEV_POWER_OFF);
  lights_bars_test_off();
  phone_power_off();
  g_state = ST_START;
}

void phone_on_done() {
  g_phone_on = 1;
  call(g_hooks.cc_phone_on);
  EsimTrace("HW_KBD_INTERRUPTS_ENABLED\n");
  key_route_set(KEY_ROUTE_UI);
  ui_post(1841);
  ui_post(1845);
}

void enter_on() {
  call(g_hooks.irq_status_check);
  call(g_hooks.charger_state_update);
  g_power = DEV_POWER_ON;  // bits 4 and 5 cleared
  g_state = charger_sample() ? ST_ON_A : ST_ON;
}

void normal_start() {
  if (pc_link_fast_mode()) {
    g_ev_timer0 = EV_POWER_UP;
    os_timer_start(T_POWER_UP, 0);
  } else {
    call(g_hooks.disp_test_pattern, std::uint8_t{2});
    lights(true, true, true);
    g_ev_timer0 = EV_POWER_UP;
    os_timer_start(T_POWER_UP, 41);
  }
  call(g_hooks.stopwatch_reset);
  dev_hw_init();
  call(g_hooks.acc_indication);
  post_self(23);
  post_self(21);
  post_self(22);
  post_self(20);
  g_state = ST_POWER_UP;
}

void charge_check() {
  if (charger_sample()) {
    call(g_hooks.battery_bar_draw);
    set_power_state(DEV_POWER_CHARGING);
    g_phone_on = 2;
    g_state = ST_CHARGING;
    return;
  }
  post_self(116);
  lights_bars_test_off();
  g_state = ST_DROP_TO_116;
}

void power_down_start() {
  g_power_key_released = 0;
  set_power_state(DEV_POWER_DOWN);
  lights_bars_test_off();
  ui_post(1842);
  g_down_kind = 0;
  g_acks = {};
  post_self(13);
  if (ask(g_hooks.clock_reminder_pending, false)) post_self(28);
  call(g_hooks.pmm_flush);
  g_ev_timer6 = EV_DOWN_TIMEOUT;
  os_timer_start(T_GUARD, 20);
  g_state = ST_POWER_DOWN;
}

void power_down_complete() {
  os_timer_stop(T_GUARD);
  if (g_down_kind == 1) {
    phone_reset(12);
    g_state = ST_START;
  } else if (g_down_kind == 2) {
    phone_reset(reset_reason_get());
    g_state = ST_START;
  } else {
    charge_check();
  }
}

void alarm_start() {
  if (ask(g_hooks.clock_alarm_marker, std::uint8_t{0}) != '*') {
    switch_off();
    return;
  }
  call(g_hooks.stopwatch_reset);
  dev_hw_init();
  if (ask(g_hooks.clock_second_marker, std::uint8_t{0}) == 0xAA) {
    g_ev_timer0 = EV_POWER_UP;
    os_timer_start(T_POWER_UP, pc_link_fast_mode() ? 0 : 41);
    post_self(22);
    post_self(20);
    g_state = ST_ALARM_UP;
    return;
  }
  call(g_hooks.light_states_clear);
  lights(false, false, false);
  call(g_hooks.disp_test_end);
  g_alarm_flags = 3;
  call(g_hooks.clock_alarm_start_flags);
  call(g_hooks.irq_status_check);
  g_ev_timer6 = EV_ALARM_TIMEOUT;
  os_timer_start(T_GUARD, 833);
  g_state = ST_ALARM_WAIT;
}

void on_state(std::uintptr_t m) {
  constexpr std::uint8_t kA = 0x20, kB = 0x10;
  switch (m) {
    case 7: power_down_start(); return;
    case 3:
      g_power |= kA;
      if (g_state == ST_ON) g_state = ST_ON_A;
      else if (g_state == ST_ON_B) g_state = ST_ON_AB;
      else common(m);
      return;
    case 14:
      g_power |= kB;
      if (g_state == ST_ON) g_state = ST_ON_B;
      else if (g_state == ST_ON_A) g_state = ST_ON_AB;
      else common(m);
      return;
    case 2:
      if (g_state == ST_ON_A || g_state == ST_ON_AB) {
        g_power &= static_cast<std::uint8_t>(~kA);
        g_state = g_state == ST_ON_A ? ST_ON : ST_ON_B;
      } else {
        common(m);
      }
      return;
    case 15:
      if (g_state == ST_ON_B || g_state == ST_ON_AB) {
        g_power &= static_cast<std::uint8_t>(~kB);
        g_state = g_state == ST_ON_B ? ST_ON : ST_ON_A;
      } else {
        common(m);
      }
      return;
    default: common(m); return;
  }
}

void step(std::uintptr_t m) {
  switch (g_state) {
    case ST_START:
      if (m != OS_MSG_START) return;
      g_start_reason = dev_start_reason();
      set_power_state(DEV_POWER_STARTING);
      switch (g_start_reason) {
        case 1:
          call(g_hooks.disp_test_end);
          lights(false, false, false);
          call(g_hooks.stopwatch_reset);
          dev_hw_init();
          call(g_hooks.acc_indication);
          g_down_kind = 0;
          call(g_hooks.irq_status_check);
          EsimTrace("HW_KBD_INTERRUPTS_ENABLED\n");
          key_route_set(KEY_ROUTE_UI);
          charge_check();
          return;
        case 2:
        case 5: normal_start(); return;
        case 3: alarm_start(); return;
        default: phone_power_off(); return;
      }
    case ST_POWER_UP:
      switch (m) {
        case 16:
          set_power_state(DEV_POWER_CHECK);
          if (!pc_link_fast_mode()) {
            call(g_hooks.light_states_clear);
            lights(false, false, false);
            call(g_hooks.disp_test_end);
          }
          break;
        case 20: g_up_flags |= 1; break;
        case 22: g_up_flags |= 2; break;
        case 21: g_up_flags |= 4; break;
        case 23: g_up_flags |= 8; break;
        default: common(m); return;
      }
      if (power_state() == DEV_POWER_CHECK && g_up_flags == 15) {
        phone_on_done();
        enter_on();
      }
      return;
    case ST_ALARM_UP:
      switch (m) {
        case 16:
          call(g_hooks.light_states_clear);
          lights(true, false, true);
          call(g_hooks.disp_test_end);
          set_power_state(DEV_POWER_ALARM_ON);
          break;
        case 20: g_up_flags |= 1; break;
        case 22: g_up_flags |= 2; break;
        default: common(m); return;
      }
      if (power_state() == DEV_POWER_ALARM_ON && (g_up_flags & 3) == 3) {
        ui_post(1841);
        ui_post(1845);
        if (phone_mode_get() == 14) call(g_hooks.clock_alarm_check);
        enter_on();
      }
      return;
    case ST_ALARM_WAIT:
      switch (m) {
        case 25: g_alarm_flags &= static_cast<std::uint8_t>(~2u); break;
        case 24:
          call(g_hooks.clock_calibration_store);
          g_alarm_flags &= static_cast<std::uint8_t>(~1u);
          break;
        case 26: g_alarm_flags &= static_cast<std::uint8_t>(~1u); break;
        default: common(m); return;
      }
      if (g_alarm_flags == 0) {
        os_timer_stop(T_GUARD);
        switch_off();
      }
      return;
    case ST_ON:
    case ST_ON_A:
    case ST_ON_B:
    case ST_ON_AB: on_state(m); return;
    case ST_POWER_DOWN:
      switch (m) {
        case 13: g_acks.m13 = true; break;
        case 9: g_acks.m9 = true; break;
        case 11: g_acks.m11 = true; break;
        case 12: g_acks.m12 = true; break;
        case 28: g_acks.m28 = true; break;
        case 29: g_acks.m29 = true; break;
        case 27: g_down_kind = 2; break;
        case 10: g_acks.m10 = true; break;
        case 6:
          g_down_kind = 1;
          power_down_complete();
          return;
        case EV_DOWN_TIMEOUT: power_down_complete(); return;
        default: common(m); return;
      }
      if (g_acks.m10 && g_acks.m9 && g_acks.m11 && g_acks.m12 && g_acks.m13 && g_acks.m28)
        power_down_complete();
      return;
    case ST_DROP_TO_116:
      if (m != 116) return;
      if (kbd_last_key_get() == KEY_POWER && g_power_key_released == 1) {
        phone_reset(3);
        g_state = ST_START;
      } else {
        switch_off();
      }
      return;
    case ST_CHARGING:
      switch (m) {
        case 6:
          lights_bars_test_off();
          phone_reset(12);
          g_state = ST_START;
          return;
        case 3: call(g_hooks.battery_bar_draw); return;
        case 1:
          lights_bars_test_off();
          g_chg_interval = 208;
          os_timer_start(T_CHARGER, 208);
          post_self(116);
          g_state = ST_CHARGE_END;
          return;
        default: common(m); return;
      }
    case ST_CHARGE_END:
      switch (m) {
        case 6:
          phone_reset(12);
          g_state = ST_START;
          return;
        case 2:
        case 116: switch_off(); return;
        default: common(m); return;
      }
    default: common(m); return;
  }
}

bool listed(std::uintptr_t m) {
  if (m >= 1 && m <= 4) return true;
  if (m == 6 || m == 7 || (m >= 9 && m <= 16)) return true;
  if (m >= 20 && m <= 29) return true;
  if (m >= 49 && m <= 53) return true;
  if (m >= 97 && m <= 101) return true;
  if (m >= 200 && m <= 212) return true;
  switch (m) {
    case 55: case 65: case 66: case 67: case 81: case 82: case 83: case 113: case 114: case 116:
    case OS_MSG_START:
      return true;
    default: return false;
  }
}

std::uintptr_t dev_msg_receive() {
  const OsMessage m = os_msg_receive();
  switch (m) {
    case 192: return g_ev_timer0;
    case 193: return g_ev_blink;
    case 196: return g_ev_key;
    case 198: return g_ev_timer6;
    case 213: return 82;
    case 214: return 101;
    case 129: {
      mcu_trace(kTraceChargeUnit);
      os_msg_send_urgent_wait(kUiTask, reinterpret_cast<OsMessage>(&kChargeUnitEvent));
      g_unknown = m;
      return DEV_MSG_UNKNOWN;
    }
    default:
      if (listed(m)) return m;
      g_unknown = m;
      return DEV_MSG_UNKNOWN;
  }
}

}  // namespace

void dev_hooks_set(const DevHooks& hooks) { g_hooks = hooks; }

void dev_task() {
  for (;;) step(dev_msg_receive());
}

void dev_request_6() { post_self(6); }
void dev_request_7() { post_self(7); }
void dev_request_2() { post_self(2); }
void dev_request_11() { post_self(11); }
void dev_request_13() { post_self(13); }
void dev_request_28() { post_self(28); }
void dev_request_24() { post_self(24); }
void dev_request_25() { post_self(25); }
void dev_request_20() { post_self(20); }
void dev_request_21() { post_self(21); }
void dev_request_22() { post_self(22); }
void dev_request_23() { post_self(23); }
void dev_request_116() { post_self(116); }
void dev_display_update_req() { post_self(DEV_MSG_DISPLAY_UPDATE); }
void dev_lights_update_req() { post_self(DEV_MSG_LIGHTS_UPDATE); }

std::uint8_t dev_power_state_get() { return power_state(); }
void dev_power_state_set(std::uint8_t state) { set_power_state(state); }
std::uint8_t dev_power_byte() { return g_power; }

std::uint8_t dev_start_reason() {
  std::uint8_t reason = 5;
  const std::uint8_t mode = phone_mode_get();
  if (mode == 10) {
    const std::uint16_t ch3 = ask(g_hooks.adc_read, std::uint16_t{0}, std::uint8_t{3});
    const std::uint16_t ch4 = ask(g_hooks.adc_read, std::uint16_t{0}, std::uint8_t{4});
    if (ch3 >= 218 && ch3 <= 270 && (ch4 <= 49 || (ch4 >= 307 && ch4 <= 347))) {
      reason = 5;
    } else if (kbd_last_key_get() == KEY_POWER) {
      reason = 5;
    } else {
      const std::uint8_t status = ask(g_hooks.power_status_register, std::uint8_t{0});
      reason = (status & 0x80) ? 3 : (status & 0x04) ? 1 : (status & 0x02) ? 2 : 5;
    }
  } else if (mode == 14) {
    reason = 3;
  } else if (mode == 2) {
    reason = 1;
  } else if (mode == 3 || mode == 4 || mode == 12 || mode == 15 || mode == 102) {
    reason = 5;
  } else {
    const std::uint8_t s = power_state();
    reason = s == 4 ? 1 : s == 7 ? 3 : 5;
  }
  mcu_trace_u8(kTraceStartReason, reason);
  return reason;
}

void dev_hw_init() {
  kbd_init();
  dev_flags_clear();
  call(g_hooks.ui_init);
  // The accessory start: nothing attached until detection says otherwise.
  g_acc_kind = ACC_NONE;
  g_acc_stage = 0;
  g_supply_switched = g_button_down = false;
  os_timer_start(T_ACC_START, 8);
  call(g_hooks.clock_reminder_arm);
  call(g_hooks.charger_monitor_start);
  g_chg_interval = 20;
  g_errors = 0;
}

void dev_flags_clear() {
  g_up_flags = 0;
  g_alarm_flags = 0;
  g_acks = {};
}

void* task_msg_alloc(std::uint16_t id) {
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc_nowait(16));
  if (!block) return nullptr;
  std::memset(block, 0, 16);
  block[0] = 1;
  block[2] = static_cast<std::uint8_t>(id);
  block[3] = static_cast<std::uint8_t>(id >> 8);
  return block;
}

std::uint16_t dev_ms_ticks(std::uint32_t ms) {
  const int speed = os_speed() < 1 ? 1 : os_speed();
  return static_cast<std::uint16_t>((24.0 / speed) * (ms / 24.0));
}

void dev_keys_clear() { g_cur_key = g_new_key = KEY_NONE; }
void dev_power_key_released_set() { g_power_key_released = 1; }

std::uint16_t dev_state_word() { return g_state; }
std::uint8_t dev_current_key() { return g_cur_key; }
std::uint8_t dev_accessory() { return g_acc_kind; }
std::uint8_t dev_blink_state() { return g_blink_state; }
std::uint8_t dev_error_count() { return g_errors; }
std::uint8_t dev_phone_on_marker() { return g_phone_on; }

void dev_reset() {
  g_hooks = {};
  g_state = ST_START;
  g_power = 0;
  g_start_reason = 0;
  dev_flags_clear();
  g_down_kind = 0;
  g_power_key_released = 0;
  g_phone_on = 0;
  g_ev_timer0 = g_ev_timer6 = 0;
  g_ev_blink = EV_BLINK;
  g_ev_key = EV_DEBOUNCE;
  g_unknown = 0;
  dev_keys_clear();
  g_polls = 0;
  g_blink_state = 0;
  g_plane_pixels = g_light_blinks = g_blink_phase = g_anim_on = false;
  g_anim_level = 0;
  g_chg_sample = g_chg_prev = g_chg_count = 0;
  g_chg_interval = 20;
  g_acc_kind = ACC_NONE;
  g_acc_stage = g_acc_retries = g_button_polls = 0;
  g_supply_switched = g_button_down = g_headset_redetect = false;
  g_errors = 0;
}
