#include "mmi/apps/idle_screen.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "objui/widgets/picture.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/date_time.h"
#include "platform/lib/ucs2.h"
#include "platform/lib/ui_key_events.h"
#include "port/byte_order.h"

IdleDigits idle_digits{};
IdleDigits idle_digits_alt{};

namespace {

// Kernel timers (one tick is 24 ms).
constexpr std::uint16_t TIMER_SAVER = 118, TIMER_KEYGUARD = 127,
                        TIMER_KEYGUARD_PROMPT = 128, TIMER_SOFTNOTE = 50;
constexpr std::uint16_t kSaverTicks[6] = {208, 833, 2500, 5000, 12500, 12500};
constexpr std::uint16_t kKeyguardPeriodMax = 255;
// The 3D saver: one tick between frames, and it gives up after this many frames.
constexpr std::uint16_t kSaver3dFrameTicks = 1, kSaver3dFramesMax = 3000;
constexpr int kSaver3dWidth = 96, kSaver3dHeight = 64;
// The active profile's 3D saver (its bytes 12 and 13 as active words, UI words 2 and 3; the
// profile screens edit their copies in 177 and 178): the selection (2 = a gallery item) and
// the item number.
constexpr int W_SAVER_3D = 2, W_SAVER_3D_ITEM = 3;
constexpr std::uint16_t SAVER_3D_SELECTED = 2, SAVER_3D_OFF = 1;
constexpr std::uint16_t kKeyguardPromptTicks = 166, kSoftnoteTicks = 4;
// The picture saver: loop counts of 0 or above this run this many loops; frame durations are
// in units of 10 ms, a tick is 24 ms.
constexpr std::uint16_t kSaverLoopsMax = 50;
constexpr std::uint16_t kSaverKindClockAnalog = 26, kSaverKindClockDigital = 27;
constexpr std::uint8_t kSaverPictureGroup = 129;
constexpr int kSmallSaverWidth = 72, kSmallSaverHeight = 43;
constexpr std::size_t kPictureRecordHead = 4;  // the store's value word and two reserved bytes
// The cell-broadcast scroll in soft indicator 7: one character every 150 ticks through a
// 30-character view; a text shown to its end holds 1500 ticks before the next.
constexpr std::uint16_t TIMER_CB_SCROLL = 112;
constexpr std::uint16_t kCbStepTicks = 150, kCbNextTicks = 1500;
constexpr std::uint16_t kCbView = 30, kCbWindow = 50;
constexpr std::uint8_t kCbSofti = 7;

// Events.
constexpr std::uint16_t EV_SAVER_STEP = 6547, EV_CB_STEP = 6040, EV_CB_REFETCH = 6041, EV_MINUTE = 1724;
constexpr std::uint16_t APPL_GREETING = 257;
constexpr std::uint16_t EV_ROUND_DONE = 303;
constexpr std::uint16_t EV_PHONE_READY = 1403, EV_CONTENT_REFRESH = 1461, EV_SOFTNOTE_CHECK = 1523, EV_MODE_DIGITS = 813,
                        EV_KEYPAD_LOCK = 1740, EV_NOTE_KEYGUARD = 1301;

// The bars draw themselves: any content shows them.
constexpr std::uint8_t kBarContent = 1;

struct IdleState {
  IdleHooks hooks;
  QueryDescriptor descriptor{};
  bool saver_second_period = false;
  bool saver_3d_running = false;
  std::uint16_t saver_3d_frames = 0;
  MonoBitmap saver_3d_picture{};
  std::uint32_t keyguard_remainder = 0;
  std::uint8_t reentries = 0;
  bool ready_raised = false;
  bool greeted = false;
  bool entry_due = false;  // a reset's entry waits for the end of the applications' power-up round
  // The picture saver: the record (the picture follows its first 4 bytes) and the frame shown.
  std::uint8_t* picture_record = nullptr;
  MonoBitmap picture_frame{};
  std::uint8_t picture_window = 0;
  std::uint16_t frame = 0, loops = 0, loops_max = 0;
  DateTime* clock = nullptr;  // the clock saver's record, phone heap
  // The cell-broadcast text being scrolled (phone heap) and its view as an inline reference.
  std::uint16_t* cb_text = nullptr;
  std::uint16_t cb_position = 0;
  bool cb_running = false;
  std::array<Ucs2Char, kCbWindow + 2> cb_view{};
};
IdleState g;

// The rule table's places of the idle screen's guards (variables 241 to 244).
constexpr std::pair<int, UiRuleGuard> kGuardPlaces[] = {
    {31, idle_guard_digit_key}, {32, idle_guard_emergency_tail}, {33, idle_guard_car_kit}, {34, idle_guard_key_kind}};

QueryDescriptor initial_descriptor() {
  QueryDescriptor d{};
  d.max_length = IDLE_DIGITS_MAX;
  d.window = WIN_APPL_G;
  d.accept_event = QUERY_EVENT_COMPLETE;
  d.flags8 = 322;
  d.softkeys_empty = 69;
  d.softkeys_filled = 81;
  return d;
}

std::uint16_t& w(int n) { return ui_word(n); }
std::uintptr_t arg1() { return UiEventArgs.arg[0]; }
bool digits_typed() { return idle_digits[0] != 0; }
void raise(std::uint16_t code) { ui_event_raise(ui_event_word(code, 0)); }
void raise1(std::uint16_t code, std::uintptr_t a) { ui_event_raise(ui_event_word(code, 1), a); }

void bars_show(bool on) {
  win_show(WIN_RF_BAR, on ? &kBarContent : nullptr);
  win_show(WIN_BATTERY_BAR, on ? &kBarContent : nullptr);
}

void clock_and_saver_close() {
  win_show(WIN_ANALOG_CLOCK, nullptr);
  win_show(WIN_DIGITAL_CLOCK, nullptr);
  win_show(WIN_SCREEN_SAVER, nullptr);
  win_show(WIN_FULL_SCREEN_SAVER, nullptr);
}

std::uint8_t* picture_of(std::uint8_t* record) { return record + kPictureRecordHead; }

void picture_free() {
  if (g.picture_record != nullptr) os_mem_free(g.picture_record);
  g.picture_record = nullptr;
  g.frame = g.loops = g.loops_max = 0;
}

void clock_free() {
  if (g.clock != nullptr) os_mem_free(g.clock);
  g.clock = nullptr;
}

void clock_windows_close() {
  win_show(WIN_ANALOG_CLOCK, nullptr);
  win_show(WIN_DIGITAL_CLOCK, nullptr);
}

std::int32_t clock_seconds() { return g.hooks.clock_seconds != nullptr ? g.hooks.clock_seconds() : RTC_NONE; }

// The clock record from the clock: 1 January 2050 plus its seconds.
void clock_fill() {
  *g.clock = DateTime{2050, 1, 1, 0, 0, 0};
  datetime_add_seconds(g.clock, clock_seconds());
  win_show(w(0) == kSaverKindClockAnalog ? WIN_ANALOG_CLOCK : WIN_DIGITAL_CLOCK, g.clock);
}

void cb_text_free() {
  if (g.cb_text != nullptr) os_mem_free(g.cb_text);
  g.cb_text = nullptr;
}

// At most 50 characters from the position into soft indicator 7.
void cb_show() {
  g.cb_view.fill(0);
  const std::uint16_t length = ucs2_strlen(g.cb_text);
  for (std::uint16_t i = 0; i < kCbWindow && g.cb_position + i < length; ++i) g.cb_view[i] = g.cb_text[g.cb_position + i];
  const void* texts[SOFTI_ICONS] = {text_make_inline(reinterpret_cast<std::uint8_t*>(g.cb_view.data())), nullptr, nullptr,
                                    nullptr};
  softi_set(kCbSofti, texts);
}

void cb_fetch(std::uint16_t delay) {
  cb_text_free();
  g.cb_text = g.hooks.cb_text_next != nullptr ? g.hooks.cb_text_next() : nullptr;
  if (g.cb_text == nullptr) return;
  g.cb_position = 0;
  cb_show();
  os_timer_start(TIMER_CB_SCROLL, delay);
  g.cb_running = true;
}

// One scroll step. A text no longer than the view has reached its end at once (a shorter
// one would otherwise be read past its end).
void cb_step() {
  g.cb_running = false;
  if (w(76) != 1 || digits_typed()) return;
  if (g.cb_text == nullptr) return cb_fetch(kCbStepTicks);
  if (ucs2_strlen(g.cb_text) <= g.cb_position + kCbView) return cb_fetch(kCbNextTicks);
  ++g.cb_position;
  cb_show();
  os_timer_start(TIMER_CB_SCROLL, kCbStepTicks);
  g.cb_running = true;
}

void key_state_clear() {
  if (w(126) != 2) w(126) = 0;
}

void saver_rearm() {
  const bool on = g.hooks.saver_on != nullptr && g.hooks.saver_on();
  if (!on) {
    os_timer_stop(TIMER_SAVER);
    return;
  }
  std::uint8_t t = g.hooks.saver_timeout != nullptr ? g.hooks.saver_timeout() : 0;
  if (t > 5) t = 5;
  g.saver_second_period = t == 5;
  os_timer_start(TIMER_SAVER, kSaverTicks[t]);
}

void keyguard_period_start() {
  if (g.keyguard_remainder > kKeyguardPeriodMax - 1u) {
    os_timer_start(TIMER_KEYGUARD, kKeyguardPeriodMax);
    g.keyguard_remainder -= kKeyguardPeriodMax;
  } else {
    os_timer_start(TIMER_KEYGUARD, static_cast<std::uint16_t>(g.keyguard_remainder));
    g.keyguard_remainder = 0;
  }
}

void keyguard_rearm() {
  if (w(55) == 0) {
    os_timer_stop(TIMER_KEYGUARD);
    return;
  }
  const std::uint32_t delay = g.hooks.keyguard_delay_s != nullptr ? g.hooks.keyguard_delay_s() : 0;
  g.keyguard_remainder = delay * 1000u / 24u;
  keyguard_period_start();
}

void timers_stop() {
  os_timer_stop(TIMER_SAVER);
  os_timer_stop(TIMER_KEYGUARD);
}

void content_refresh(std::uint16_t code) {
  bars_show(true);
  softi_clear(kCbSofti);
  clock_and_saver_close();
  idle_saver_3d_stop(g.saver_3d_running);
  clock_free();
  if (code == EV_CONTENT_REFRESH && !digits_typed()) {
    os_timer_stop(TIMER_CB_SCROLL);
    g.cb_running = false;
    cb_fetch(kCbStepTicks);
  }
  picture_free();
  g.saver_3d_frames = 0;
  if (w(61) != 0) {
    if (g.reentries < 255) ++g.reentries;
  } else {
    g.reentries = 0;
  }
  if (!digits_typed() || w(61) == 3) {
    saver_rearm();
    keyguard_rearm();
  } else {
    timers_stop();
  }
}

int query(int k) { return g.hooks.call_list_query != nullptr ? g.hooks.call_list_query(k) : 0; }
std::uint8_t slot(int which) { return g.hooks.call_slot != nullptr ? g.hooks.call_slot(which) : 0; }

// The left softkeys during a call: the first rule that holds.
std::uint32_t call_softkeys() {
  const bool a = slot(0) != 0, h = slot(1) != 0, w1 = slot(2) != 0;
  const bool k3 = query(3) != 0;
  if (w(106) == 1) return 106;
  if (k3 && w(67) == 0 && h) return 109;
  if ((k3 && w1 && !h && w(67) == 0) || (!a && h && w1)) return 110;
  if (query(2) == 1) return 111;
  if (!a && h && !w1) return 108;
  if (k3 && w(67) == 0 && !h)
    return g.hooks.line_choice_allowed != nullptr && g.hooks.line_choice_allowed() ? 105 : 107;
  if (w(106) != 0 || w(67) != 0 || (query(1) == 1 && query(5) != 0)) return 113;
  return 105;
}

// The softkeys of the digit query, by the keyguard and call state.
void softkeys_choose() {
  QueryDescriptor& d = g.descriptor;
  if (w(61) == 3) {
    if (w(163) == 1) {
      d.softkeys_empty = d.softkeys_filled = 117;
    } else if (w(163) == 2) {
      d.softkeys_empty = d.softkeys_filled = 116;
    } else if (w(162) == 1) {
      d.softkeys_empty = d.softkeys_filled = 117;
    }
    return;
  }
  if (w(66) != 0) {
    d.softkeys_filled = 112;
    d.softkeys_empty = call_softkeys();
    return;
  }
  d.prompt = nullptr;
  d.softkeys_empty = 69;
  d.softkeys_filled = 81;
  d.flags8 = 322;
}

std::uint16_t enter(std::uint16_t code) {
  if (code == APPL_ENTER) key_state_clear();
  if (code == APPL_ENTER || code == APPL_RESUME) {
    ui_services().status_mode_set(0);
    raise(EV_CONTENT_REFRESH);
  }
  idle_saver_3d_stop(g.saver_3d_running);
  raise(EV_MODE_DIGITS);
  softkeys_choose();
  query_open(idle_digits.data(), &g.descriptor);
  if (w(61) == 3 && w(163) == 1) {
    win_hidden_set(WIN_APPL_G, 0, true);
    raise1(EV_NOTE_KEYGUARD, 128);
    if (digits_typed()) os_timer_start(TIMER_KEYGUARD_PROMPT, kKeyguardPromptTicks);
  } else {
    win_hidden_set(WIN_APPL_G, 0, false);
    if (w(61) == 3 && w(163) == 2) os_timer_start(TIMER_KEYGUARD_PROMPT, kKeyguardPromptTicks);
  }
  if (w(61) == 1 && (w(151) == 1 || w(152) == 1)) {
    w(145) = 1;
    ui_event_post(ui_event_word(EV_SOFTNOTE_CHECK, 0));
  } else if (w(151) != 3 || idle_guard_emergency_tail() != 0 || w(61) == 3) {
    w(145) = 0;
    raise(EV_SOFTNOTE_CHECK);
    if (!(w(61) == 3 && w(163) == 3)) os_timer_start(TIMER_SOFTNOTE, kSoftnoteTicks);
  } else {
    w(145) = 1;
    ui_event_post(ui_event_word(EV_SOFTNOTE_CHECK, 0));
  }
  return code == 2622 ? code : APPL_HANDLED;
}

std::uint16_t digits_changed() {
  if (w(151) == 3) {
    if (idle_guard_emergency_tail() != 0) {
      w(145) = 0;
      g.descriptor.prompt = nullptr;
      g.descriptor.softkeys_empty = g.descriptor.softkeys_filled = 104;
    } else {
      w(145) = 1;
    }
  } else {
    w(145) = 0;
    os_timer_start(TIMER_SOFTNOTE, kSoftnoteTicks);
  }
  raise(EV_SOFTNOTE_CHECK);
  if (digits_typed() && w(61) != 3) {
    timers_stop();
  } else {
    saver_rearm();
    keyguard_rearm();
  }
  return QUERY_EVENT_CHANGED;
}

std::uint16_t keyguard_expired() {
  if (w(151) == 4 || w(151) == 1 || w(152) == 1 || w(59) == 1) {
    keyguard_rearm();
    return UI_EVENT_NONE;
  }
  if (g.keyguard_remainder > 0) {
    keyguard_period_start();
    return UI_EVENT_NONE;
  }
  if (w(66) == 0 && w(61) != 3 && w(55) != 0) {
    raise(EV_KEYPAD_LOCK);
    os_timer_stop(TIMER_KEYGUARD);
  }
  return UI_EVENT_NONE;
}

// A 3D saver that cannot start is switched off in the active profile, and the step runs
// again as the picture saver.
std::uint16_t saver_3d_step() {
  if (!g.saver_3d_running) {
    const bool started = g.hooks.saver_3d_start != nullptr && g.hooks.saver_3d_start(w(W_SAVER_3D_ITEM));
    if (!started) {
      w(W_SAVER_3D) = SAVER_3D_OFF;
      if (g.hooks.saver_3d_off != nullptr) g.hooks.saver_3d_off();
      raise(EV_SAVER_STEP);
      return UI_EVENT_NONE;
    }
    g.saver_3d_running = true;
    g.saver_3d_frames = 0;
  }
  if (g.saver_3d_frames > kSaver3dFramesMax || g.reentries > 1) {
    idle_saver_3d_stop(true);
    return UI_EVENT_NONE;
  }
  const std::uint8_t* pages = g.hooks.saver_3d_frame != nullptr ? g.hooks.saver_3d_frame() : nullptr;
  if (pages != nullptr) {
    // The window reads the pages only while it paints; the engine keeps them until its stop.
    g.saver_3d_picture = {const_cast<std::uint8_t*>(pages), kSaver3dWidth, kSaver3dHeight};
    win_show(WIN_FULL_SCREEN_SAVER, &g.saver_3d_picture);
  }
  ++g.saver_3d_frames;
  os_timer_start(TIMER_SAVER, kSaver3dFrameTicks);
  return UI_EVENT_NONE;
}

// The picture saver's first step: the profile's own picture, else the built-in one of the
// kind. Entered again and again while a call screen comes and goes, it shows only its last
// frame once.
bool picture_load() {
  const std::uint8_t slot_n = g.hooks.profile_picture != nullptr ? g.hooks.profile_picture() : 0;
  if (slot_n != 0 && g.hooks.picture_load != nullptr)
    g.picture_record = g.hooks.picture_load(kSaverPictureGroup, static_cast<std::uint8_t>(slot_n - 1));
  if (g.picture_record == nullptr && g.hooks.picture_build != nullptr)
    g.picture_record = g.hooks.picture_build(static_cast<std::uint8_t>(w(0)));
  if (g.picture_record == nullptr) return false;
  std::uint8_t* p = picture_of(g.picture_record);
  const std::uint16_t frames = picture_frame_count(p);
  if (frames == 0) {
    picture_free();
    return false;
  }
  if (g.reentries < 2) {
    const std::uint16_t loops = picture_word20(p);
    g.loops_max = loops == 0 || loops > kSaverLoopsMax ? kSaverLoopsMax : loops;
    g.frame = 0;
  } else {
    g.loops_max = 1;
    g.frame = static_cast<std::uint16_t>(frames - 1);
  }
  g.loops = 0;
  return true;
}

void picture_frame_step() {
  std::uint8_t* p = picture_of(g.picture_record);
  const GfxImage image = picture_frame_bitmap(p, g.frame);
  if (image.data == nullptr) return;
  g.picture_frame = {const_cast<std::uint8_t*>(image.data), image.width, image.height};
  const bool full = picture_width(p) > kSmallSaverWidth || picture_height(p) > kSmallSaverHeight;
  g.picture_window = full ? WIN_FULL_SCREEN_SAVER : WIN_SCREEN_SAVER;
  win_show(g.picture_window, &g.picture_frame);
  const std::uint16_t frames = picture_frame_count(p);
  if (frames <= 1) return;
  const std::uint8_t* header = picture_frame_header(p, g.frame);
  const std::uint16_t duration = header != nullptr ? load_le16(header) : 0;
  if (++g.frame >= frames) {
    g.frame = 0;
    if (++g.loops >= g.loops_max) return;
  }
  os_timer_start(TIMER_SAVER, static_cast<std::uint16_t>(duration * 10u / 24u));
}

// The saver's step: its second period, the 3D saver, the picture's frames or a clock.
std::uint16_t saver_step() {
  clock_windows_close();
  clock_free();
  if (w(66) != 0 || w(59) != 0) return UI_EVENT_NONE;
  if (g.saver_second_period) {
    g.saver_second_period = false;
    os_timer_start(TIMER_SAVER, kSaverTicks[5]);
    return UI_EVENT_NONE;
  }
  if (w(W_SAVER_3D) == SAVER_3D_SELECTED) return saver_3d_step();
  const std::uint16_t kind = w(0);
  if (kind == kSaverKindClockAnalog || kind == kSaverKindClockDigital) {
    if (clock_seconds() == RTC_NONE) return UI_EVENT_NONE;
    g.clock = static_cast<DateTime*>(os_mem_alloc(sizeof(DateTime)));
    if (g.clock != nullptr) clock_fill();
    return UI_EVENT_NONE;
  }
  if (kind < kSaverKindClockAnalog) {
    if (g.picture_record == nullptr && !picture_load()) return UI_EVENT_NONE;
    picture_frame_step();
  }
  return UI_EVENT_NONE;
}

void ready_raise() {
  if (g.ready_raised) return;
  g.ready_raised = true;
  raise(EV_PHONE_READY);
}

// Without a greeting application the idle screen is entered at once. The phone's modules
// hear that the start-up is over (the Java start among them) as the greeting begins: a
// virtual machine started later would take the keyboard for a moment while the idle screen
// already answers keys.
void greeting_start() {
  // Ready first: its handlers draw the field-strength bar, which a greeting waiting for the
  // SIM's checks then takes off again.
  ready_raise();
  if (ApplTable[APPL_GREETING].handler == appl_stand_in)
    raise(APPL_ENTER);
  else
    ui_event_raise(ui_event_word(APPL_START, 1), APPL_GREETING);
}

}  // namespace

void idle_hooks_set(const IdleHooks& hooks) { g.hooks = hooks; }

int idle_saver_3d_stop(bool running) {
  if (!running) return 0;
  os_timer_stop(TIMER_SAVER);
  win_show(WIN_FULL_SCREEN_SAVER, nullptr);
  if (g.hooks.saver_3d_stop != nullptr) g.hooks.saver_3d_stop();
  g.saver_3d_running = false;
  return 0;
}

bool idle_saver_3d_running() { return g.saver_3d_running; }

IdleSaverState idle_saver_state() {
  return {g.picture_record != nullptr, g.picture_window, g.frame, g.loops, g.loops_max, g.clock != nullptr};
}
const QueryDescriptor& idle_digit_descriptor() { return g.descriptor; }

void idle_reset() {
  idle_saver_3d_stop(g.saver_3d_running);
  picture_free();
  clock_free();
  cb_text_free();
  const IdleHooks hooks = g.hooks;
  g = IdleState{};
  g.hooks = hooks;
  g.descriptor = initial_descriptor();
  idle_digits.fill(0);
  idle_digits_alt.fill(0);
}

void idle_install() {
  idle_reset();
  appl_handler_set(APPL_IDLE, idle_handler);
  for (const auto& [place, guard] : kGuardPlaces) ui_rule_guard_set(ui_rule_app_guard(place), guard);
}

void idle_digits_clear() {
  idle_digits[0] = 0;
  idle_digits_alt[0] = 0;
  win_show(WIN_APPL_I, nullptr);
  win_show(WIN_APPL_G, nullptr);
  raise(QUERY_EVENT_REDRAW);
}

void idle_digits_show() {
  win_show(WIN_APPL_I, nullptr);
  win_show(WIN_APPL_G, idle_digits.data());
}

void idle_digits_alt_show() {
  win_show(WIN_APPL_G, nullptr);
  win_show(WIN_APPL_I, idle_digits_alt.data());
}

std::uint16_t idle_guard_digit_key() {
  const std::uintptr_t v = arg1();
  if ((v >= 1 && v <= 10) || v == 12) return 1;
  if (v == 11) {
    const std::size_t n = std::strlen(reinterpret_cast<const char*>(idle_digits.data()));
    return n == 0 || n >= 4 ? 1 : 0;
  }
  return 0;
}

std::uint16_t idle_guard_emergency_tail() {
  if (g.hooks.emergency_number == nullptr) return 0;
  const std::size_t n = std::strlen(reinterpret_cast<const char*>(idle_digits.data()));
  // The earliest start from which the tail is an emergency number.
  std::size_t found = n;
  for (std::size_t start = n; start-- > 0;)
    if (g.hooks.emergency_number(idle_digits.data() + start, n - start)) found = start;
  if (found == n) return 0;
  std::memmove(idle_digits.data(), idle_digits.data() + found, n - found + 1);
  return 1;
}

std::uint16_t idle_guard_car_kit() {
  const std::uint8_t kind = g.hooks.acc_kind != nullptr ? g.hooks.acc_kind() : 0;
  return kind == 2 || kind == 4 ? 1 : 0;
}

std::uint16_t idle_guard_key_kind() {
  switch (arg1()) {
    case 14: case 15: case 62:
      return 1;
    case 25:
      return w(164) & 1;
    case 26:
      return (w(164) >> 1) & 1;
    default:
      return 0;
  }
}

std::uint16_t idle_handler(std::uint16_t code) {
  switch (code) {
    case UI_KEY_DOWN:
      if (w(61) == 3) raise(EV_CONTENT_REFRESH);
      clock_and_saver_close();
      softi_clear(kCbSofti);
      clock_free();
      idle_saver_3d_stop(g.saver_3d_running);
      w(141) = 0;
      if (g.cb_running) {
        os_timer_start(TIMER_CB_SCROLL, kCbStepTicks);
        return code;
      }
      cb_step();
      return code;
    case EV_CB_STEP:
      cb_step();
      return code;
    case EV_CB_REFETCH:
      if (digits_typed() || g.cb_running)
        softi_clear(kCbSofti);
      else
        cb_fetch(kCbStepTicks);
      return code;
    case UI_RESET_IDLE:
      // The reset starts the applications' power-up round, which makes each application
      // current in turn: the screen is entered once the round has made idle current again (303).
      g.entry_due = true;
      return code;
    case EV_ROUND_DONE:
      if (!g.entry_due) return code;
      g.entry_due = false;
      // The first reset is the power-up: the greeting (which waits for the SIM's checks)
      // gives way to the idle screen (1416). A later reset enters the idle screen at once.
      if (g.greeted) {
        raise(APPL_ENTER);
        return code;
      }
      g.greeted = true;
      greeting_start();
      return code;
    case 202:
      if (w(61) != 3 && g.hooks.dtmf_key_send != nullptr) g.hooks.dtmf_key_send(static_cast<std::uint8_t>(arg1()));
      return code;
    case 207:
      if (w(61) != 3 && g.hooks.dtmf_key_send != nullptr) g.hooks.dtmf_key_send('*');
      w(86) = 1;
      return code;
    case EV_MINUTE:
      if (g.clock != nullptr) clock_fill();
      return code;
    case 561:
      timers_stop();
      raise(EV_CONTENT_REFRESH);
      return code;
    case 840:
      bars_show(false);
      key_state_clear();
      return code;
    case 870:
    case 871:
      key_state_clear();
      if (!digits_typed()) ui_event_raise(ui_event_word(APPL_START, 3), 116, code == 870 ? 1 : 2, 90);
      return code;
    case QUERY_EVENT_CHANGED:
      return digits_changed();
    case 1432:
      return w(75) == 0 && w(73) == 1 ? UI_EVENT_NONE : code;
    case 1435:
      w(145) = 1;
      raise(EV_SOFTNOTE_CHECK);
      return code;
    case 861:
      raise(EV_SOFTNOTE_CHECK);
      return code;
    case EV_CONTENT_REFRESH:
    case 2624:
      content_refresh(code);
      return code;
    case APPL_ENTER:
    case APPL_RESUME:
    case 1736:
    case 1747:
    case 2622:
      return enter(code);
    case APPL_LEAVE_REQ:
      bars_show(false);
      win_show(WIN_SCREEN_SAVER, nullptr);
      os_timer_stop(TIMER_SAVER);
      picture_free();
      win_show(WIN_FULL_SCREEN_SAVER, nullptr);
      idle_saver_3d_stop(g.saver_3d_running);
      timers_stop();
      return APPL_LEAVE_OK;
    case 1752:
      return keyguard_expired();
    case EV_SAVER_STEP:
      return saver_step();
    case 1506:
      w(80) = 0;
      w(81) = 0;
      raise(EV_MODE_DIGITS);
      idle_digits_clear();
      if (g.hooks.dtmf_queue_clear != nullptr) g.hooks.dtmf_queue_clear();
      return code;
    case APPL_CONSUMED:
      raise(EV_CONTENT_REFRESH);
      return code;
    case 5000:
      idle_saver_3d_stop(g.saver_3d_running);
      clock_windows_close();
      win_show(WIN_FULL_SCREEN_SAVER, nullptr);
      clock_free();
      return code;
    case 6202:
      idle_digits[0] = 0;
      w(163) = 1;
      raise(1747);
      return UI_EVENT_NONE;
    case 6590:
      ui_event_raise(ui_event_word(APPL_START, 1), 226);
      return UI_EVENT_NONE;
    default:
      return code;
  }
}
