#include "mmi/apps/calls/call_redial.h"

#include "mmi/apps/calls/call_dialler.h"
#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/calls/dtmf.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"

namespace {

RedialHooks g_hooks;

// UI words: the call state (6 a call disconnecting), a pending toolkit set-up call (2), the
// network's service, the redial mode, the attempts made, the redial armed, the limit reached
// while a call ends, and the product's redial mode (1: the other redial tone).
constexpr int WORD_CALL_STATE = 66, WORD_TOOLKIT_CALL = 69, WORD_SERVICE = 77, WORD_MODE = 103, WORD_ATTEMPTS = 104,
              WORD_ARMED = 105, WORD_AT_LIMIT = 146, WORD_PRODUCT_MODE = 189;
constexpr std::uint16_t CALL_DISCONNECTING_WORD = 6;

constexpr std::uint16_t EV_KEY = 200, EV_DIAL = 1010, EV_STEP = 1435, EV_POWER_UP = 1506, EV_RELEASE = 2762,
                        EV_DIAL_REQUEST = 2606, EV_TONE = 400, EV_TONE_DONE = 501, EV_TIMER_START = 7002,
                        EV_TIMER_STOP = 7003, EV_ENDED = 1920, EV_STOP = 1003, EV_CONNECTED = 5002;
// Given up for want of service: the call's end, the no-service step and its note.
constexpr std::uint16_t EV_CALL_END_SHOWN = 1922, EV_SERVICE_STEP = 1840, EV_NO_SERVICE_NOTE = 472;
constexpr std::uint8_t SERVICE_STEP_REDIAL = 11;
constexpr std::uint8_t RELEASE_DISCONNECTING = 52, DIAL_REDIAL_KIND = 3;
constexpr std::uint8_t KEY_SEND = 14;
constexpr std::uint8_t TONE_REDIAL = 43, TONE_REDIAL_ALT = 14, TONE_VOLUME = 241;
constexpr std::uint8_t TOOLKIT_AT_LIMIT = 33, TOOLKIT_ENDED = 34;
constexpr std::uint16_t TEXT_REDIALLING = 481;
constexpr std::uint8_t WIN_REPEAT_ANIM = 92, WIN_REPEAT_ICON = 93, WIN_REPEAT_TEXT = 94;
constexpr std::uint8_t FEATURE_REDIAL_MODE = 19;
// Without service a wait gives up at this step.
constexpr std::uint8_t STEP_NO_SERVICE = 5;

struct Redial {
  std::uint8_t limit = 0;  // taken at the first attempt
  bool limit_taken = false;
  std::uint8_t step = 0;
  std::uint8_t steps = 0;  // steps of the wait under way
  bool deferred = false;   // a dial asked for while the failed call still disconnects
};
Redial g;

std::uintptr_t arg(std::size_t n) { return UiEventArgs.arg[n - 1]; }

void counters_clear() {
  g = Redial{};
  ui_word(WORD_ATTEMPTS) = 0;
}

std::uint8_t limit() {
  if (!g.limit_taken) {
    g.limit = redial_limit(ui_word(WORD_MODE) != 0);
    g.limit_taken = true;
  }
  return g.limit;
}

void animation_stop() {
  call_raise(EV_TIMER_STOP, 1, REDIAL_TIMER);
  for (std::uint8_t w : {WIN_REPEAT_ANIM, WIN_REPEAT_ICON, WIN_REPEAT_TEXT}) dialler_window_close(w);
}

void toolkit_answer(std::uint8_t result) {
  if (ui_word(WORD_TOOLKIT_CALL) != 2) return;
  dialler_toolkit_result(result);
  ui_word(WORD_TOOLKIT_CALL) = 0;
}

// The number tried comes back to the idle screen's dial buffer.
void buffer_restore() { Dial.buffer = Dial.last_number; }

std::uint16_t limit_reached() {
  buffer_restore();
  animation_stop();
  counters_clear();
  toolkit_answer(TOOLKIT_AT_LIMIT);
  return APPL_CLOSE_DONE;
}

// The next wait: short before the first attempt, longer for the next three, longest after.
std::uint16_t wait_begin() {
  const std::uint16_t attempts = ui_word(WORD_ATTEMPTS);
  if (attempts >= limit()) return limit_reached();
  g.steps = attempts == 0 ? 2 : attempts <= 3 ? 16 : 46;
  g.step = 0;
  dialler_window_show(WIN_REPEAT_TEXT, text_ref(TEXT_REDIALLING));
  call_raise(EV_TIMER_START, 2, REDIAL_TIMER, REDIAL_STEP_TICKS);
  return APPL_HANDLED;
}

// The failed call is still disconnecting: below the limit it is ended at once.
std::uint16_t call_failed() {
  if (ui_word(WORD_ATTEMPTS) < limit())
    call_raise(EV_RELEASE, 1, RELEASE_DISCONNECTING);
  else
    ui_word(WORD_AT_LIMIT) = 1;
  return APPL_HANDLED;
}

std::uint16_t start() {
  if (ui_word(WORD_SERVICE) == 0 || call_list_query(1) >= 2) return APPL_CLOSE_DONE;
  if (arg(2) == REDIAL_STARTED_BY_CALL_END) return call_failed();
  if (g.deferred) {
    g.deferred = false;
    call_raise(EV_DIAL);
    return APPL_HANDLED;
  }
  if (ui_word(WORD_MODE) != 0 && !call_held_exists()) return wait_begin();
  counters_clear();
  return APPL_CLOSE_DONE;
}

std::uint16_t step() {
  ++g.step;
  if (g.step >= g.steps && ui_word(WORD_SERVICE) != 0) {
    animation_stop();
    call_raise(EV_TONE, 2, ui_word(WORD_PRODUCT_MODE) == 1 ? TONE_REDIAL_ALT : TONE_REDIAL, TONE_VOLUME);
    call_raise(EV_DIAL_REQUEST, 1, DIAL_REDIAL_KIND);
    call_raise(EV_TONE_DONE);
    ui_word(WORD_ATTEMPTS) = static_cast<std::uint16_t>(ui_word(WORD_ATTEMPTS) + 1);
    if (ui_word(WORD_ATTEMPTS) >= limit()) ui_word(WORD_ARMED) = 0;
    return UI_EVENT_NONE;
  }
  if (ui_word(WORD_SERVICE) == 0 && g.step == STEP_NO_SERVICE) {
    call_raise(EV_STOP);
    call_raise(EV_CALL_END_SHOWN);
    call_raise(EV_SERVICE_STEP, 1, SERVICE_STEP_REDIAL);
    call_raise(EV_NO_SERVICE_NOTE);
    return UI_EVENT_NONE;
  }
  call_raise(EV_TIMER_START, 2, REDIAL_TIMER, REDIAL_STEP_TICKS);
  return UI_EVENT_NONE;
}

// The user or the handset ends the redial; a dial asked for meanwhile redials at once.
std::uint16_t redial_end(std::uint16_t code) {
  if (code == EV_DIAL) call_raise(EV_DIAL_REQUEST, 1, DIAL_REDIAL_KIND);
  call_raise(EV_ENDED);
  buffer_restore();
  animation_stop();
  counters_clear();
  toolkit_answer(TOOLKIT_ENDED);
  return APPL_LEAVE_OK;
}

}  // namespace

void redial_hooks_set(const RedialHooks& hooks) { g_hooks = hooks; }

std::uint16_t redial_screen(std::uint16_t code) {
  const bool disconnecting = ui_word(WORD_CALL_STATE) == CALL_DISCONNECTING_WORD;
  switch (code) {
    case APPL_ENTER: return start();
    case EV_STEP: return step();
    case EV_KEY:
      if (disconnecting && arg(1) == KEY_SEND) {
        call_raise(EV_RELEASE, 1, RELEASE_DISCONNECTING);
        return UI_EVENT_NONE;
      }
      return code;
    case EV_DIAL:
      if (disconnecting) {
        g.deferred = true;
        return UI_EVENT_NONE;
      }
      return redial_end(code);
    case EV_STOP:
    case APPL_LEAVE_REQ:
    case APPL_RESUME:
    case 2605:
    case 2816:
    case 5000: return redial_end(code);
    case EV_CONNECTED:
      // A call that connects ends the redial's count.
      animation_stop();
      counters_clear();
      return code;
    case EV_POWER_UP:
      counters_clear();
      ui_word(WORD_PRODUCT_MODE) = g_hooks.product_feature ? g_hooks.product_feature(FEATURE_REDIAL_MODE) : 0;
      return code;
    default: return code;
  }
}

void redial_screen_install() { appl_handler_set(APPL_REDIAL, redial_screen); }
