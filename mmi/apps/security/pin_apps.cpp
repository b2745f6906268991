/*
 * Asks for the PIN, PUK and PIN2 and sends the SIM code requests through five event handlers. A
 * handler opens a code query; the finished query comes back as an event numbered by its step, the
 * code's length is checked, and a request is raised with pointers to the shared code buffers. The
 * buffers therefore stay filled until the SIM's answer arrives as another event, and are wiped
 * then. The PIN request chooses its mode anew for an event from the SIM, sub-state and
 * emergency-call words, so sim_state_from_answer has to store the new SIM state before the request
 * sees the answer.
 */
#include "mmi/apps/security/pin_apps.h"

#include <cstring>

#include "mmi/apps/idle_screen.h"
#include "mmi/apps/security/security_code.h"
#include "mmi/apps/security/sim_codes.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

PinAppHooks g_hooks;
bool g_onoff_pending = false;  // application 66 waits for the PIN before its menu
bool g_call_mode_shown = false;  // the PIN request last entered its emergency-call mode

constexpr std::uint8_t kWinText = 100, kWinTextB = 101, kWinCall = 88;
constexpr std::uint16_t kStatusLayoutEmergency = 8;
constexpr std::uint16_t kTextEmergencyCall = 750, kTextNotEmergency = 751, kTextNoPinChange = 1180,
                        kTextNotAllowed = 1113, kTextDone = 740, kTextPin2Blocked = 1172, kTextPin2Dead = 1175;
constexpr std::uint16_t kMenuSelection = 905, kMenuTitle = 903, kTextPinOn = 1182, kTextPinOff = 1181;
constexpr std::uint8_t kPinResult = 2;  // the third argument slot: a closing application's result

std::uint16_t& w(int n) { return ui_word(n); }
// Counts from 1, so arg(1) reads UiEventArgs.arg[0]; kPinResult, by contrast, is used as an index
// from 0.
std::uintptr_t arg(int i) { return UiEventArgs.arg[static_cast<std::size_t>(i - 1)]; }
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
// Events carry the buffer's address and not its digits: a buffer named in a raised request must
// stay filled until that request has been handled.
std::uintptr_t ptr(SimCodeBuffer& b) { return reinterpret_cast<std::uintptr_t>(b.data()); }
// Bounded by the buffer's size, so a buffer without a terminator is not read past its end.
std::size_t length(const SimCodeBuffer& b) { return strnlen(reinterpret_cast<const char*>(b.data()), b.size()); }
void softkeys(std::uint8_t set) {
  if (ui_services().softkey_set_show) ui_services().softkey_set_show(set);
}
void text_window(std::uint16_t text) { win_show(kWinText, text_ref(text)); }
void query_off() {
  if (query_is_open()) query_close();
}
bool entry(std::uint16_t code) { return code == APPL_ENTER || code == APPL_REENTER; }

// The note for a SIM answer. sim_result_note_kind's numbers are the PC link's report kinds,
// not the handset's note kinds (its 4, a wrong code, is the wait note that never times out).
void result_note(std::uint8_t result) {
  switch (result) {
    case UI_SIM_PIN_VERIFY_OK:
      return;
    case UI_SIM_PIN_CHANGE_OK:
    case UI_SIM_PIN_DISABLE_OK:
    case UI_SIM_PIN_ENABLE_OK:
    case UI_SIM_UNBLOCKING_OK:
      sim_code_note(NOTE_KIND_INFO, kTextDone);
      return;
    case UI_SIM_NO_SECRET_CODE_IN_SIM:
    case UI_SIM_PIN_DISABLING_NOT_ALLOWED:
      sim_code_note(NOTE_KIND_ERROR, kTextNotAllowed);
      return;
    // An answer not listed above, such as a wrong old PIN or a blocked SIM, ends here as an error
    // note.
    default:
      sim_code_note(NOTE_KIND_ERROR, TEXT_CODE_WRONG_LENGTH);  // the code error text
      return;
  }
}

void idle_digits_wipe() {
  code_wipe(idle_digits.data(), idle_digits.size());
  idle_digits_clear();
}

// The manager enters an application again when it asks to start itself.
std::uint16_t reenter(std::uint16_t application) {
  // The first argument names the application to start, so the event's own first argument is lost
  // here. Callers return the result at once and leave UiEventArgs alone in between.
  UiEventArgs.arg[0] = application;
  return APPL_START;
}

// Clears the flag before the re-entry, because the re-entry sets it again when it lands in
// emergency_mode. The sub-state written here loses to a nonzero UI_WORD_EMERGENCY_CALL, which
// leads to emergency_mode whatever the sub-state says.
std::uint16_t restart(std::uint16_t substate) {
  g_call_mode_shown = false;
  w(UI_WORD_PIN_SUBSTATE) = substate;
  return reenter(APPL_PIN_REQUEST);
}

// Sub-state 2: the digits typed are dialled when they are an emergency number.
std::uint16_t emergency_mode(std::uint16_t code) {
  if (entry(code)) {
    g_call_mode_shown = true;
    win_show(kWinText, nullptr);
    if (ui_services().status_mode_set) ui_services().status_mode_set(kStatusLayoutEmergency);
    const char* digits = reinterpret_cast<const char*>(idle_digits.data());
    if (g_hooks.emergency_number && g_hooks.emergency_number(digits)) {
      query_off();
      code_buffers_wipe();
      // The number is copied because idle_digits is wiped before the dial hook runs; the extra
      // zero byte ends the string even when all IDLE_DIGITS_MAX digits are used. The local copy is
      // wiped when the hook returns, so the hook has to take the digits during its call.
      char number[IDLE_DIGITS_MAX + 1] = {};
      std::memcpy(number, digits, IDLE_DIGITS_MAX);
      idle_digits_wipe();
      if (g_hooks.emergency_dial) g_hooks.emergency_dial(number);
      code_wipe(number, sizeof number);
      text_window(kTextEmergencyCall);
      softkeys(1);
      return APPL_HANDLED;
    }
    // Zero means no emergency call is under way, so the digits are refused and the code query
    // comes back. Nonzero keeps the mode on the screen, as when a call's end re-enters it with the
    // digits already wiped.
    if (w(UI_WORD_EMERGENCY_CALL) == 0) {
      sim_code_note(NOTE_KIND_ERROR, kTextNotEmergency);
      idle_digits_wipe();
      return restart(0);
    }
    softkeys(1);
    return APPL_HANDLED;
  }
  switch (code) {
    case APPL_RESUME:
      if (arg(1) != APPL_RESUME_DONE) return restart(0);
      win_show(kWinCall, nullptr);
      text_window(kTextEmergencyCall);
      softkeys(1);
      return APPL_HANDLED;
    case EV_CALL_ACTIVE:
      text_window(kTextEmergencyCall);
      softkeys(1);
      return code;
    case EV_CALL_ENDED:
    case EV_CALL_RELEASED:
      win_show(kWinCall, nullptr);
      win_show(kWinText, nullptr);
      // With the emergency-call word still set, this restart comes straight back into
      // emergency_mode; EV_NO_CALLS in pin_request_handler then ends it.
      return restart(0);
    default:
      return code;
  }
}

// Sub-state 1: digits typed as in idle, for a code string or an emergency number.
std::uint16_t digits_mode(std::uint16_t code) {
  if (entry(code)) {
    query_open(idle_digits.data(), &idle_digit_descriptor());
    if (g_hooks.timer_start) g_hooks.timer_start(PIN_DIGITS_TIMER, PIN_DIGITS_TICKS);
    return APPL_HANDLED;
  }
  switch (code) {
    case EV_KEY_PRESS:
      // Each key press starts the ticks over, so the timeout counts from the last key and not from
      // the entry.
      if (g_hooks.timer_start) g_hooks.timer_start(PIN_DIGITS_TIMER, PIN_DIGITS_TICKS);
      return code;
    case EV_DIGITS_STOP:
      if (g_hooks.timer_stop) g_hooks.timer_stop(PIN_DIGITS_TIMER);
      return code;
    case EV_DIGITS_ENDED: {
      const std::uint16_t state = w(UI_WORD_SIM);
      // A code string is taken only while the SIM waits for a PIN or PUK; in another state the
      // digits and the query are left as they are.
      if (state != SIM_STATE_PUK && state != SIM_STATE_PIN) return APPL_HANDLED;
      // Handled before the wipe, since it gets a pointer to the live digits.
      code_string_handle(reinterpret_cast<const char*>(idle_digits.data()));
      idle_digits_wipe();
      query_off();
      w(UI_WORD_PIN_SUBSTATE) = 0;
      // A request on its way: its answer restarts the request (a restart now would wipe it).
      return length(code_buffer_old) != 0 ? APPL_HANDLED : reenter(APPL_PIN_REQUEST);
    }
    case EV_DIGITS_TIMEOUT:
      query_off();
      return restart(0);
    case EV_CALL_KEY:
      // The digits stay in idle_digits, where emergency_mode reads them on its entry.
      return restart(2);
    case EV_CLEAR_KEY:
      idle_digits_wipe();
      return APPL_HANDLED;
    default:
      return code;
  }
}

// Keys that leave the code query for the digits or the emergency call (SIM states 4 and 5).
std::uint16_t query_keys(std::uint16_t code) {
  switch (code) {
    case EV_KEY_EMPTY_QUERY: {
      const std::uint8_t* t = query_text_get();
      // With a digit already typed the key belongs to the query and is passed on; only an empty
      // query is given up for the digits mode.
      if (t != nullptr && t[0] != 0) return code;
      query_off();
      code_buffers_wipe();
      return restart(1);
    }
    case EV_PIN_DIGITS:
      query_off();
      code_buffers_wipe();
      return restart(1);
    case EV_CALL_KEY: {
      // What was typed into the code query is the number the emergency-call mode dials, when
      // it is an emergency number; the mode wipes it either way.
      static_assert(SIM_CODE_MAX <= IDLE_DIGITS_MAX, "a code query's digits fit the idle digits");
      // The step tells which buffer the open query fills, so a half-typed PUK or new PIN is taken
      // as well as a PIN. With no query open, the emergency-call mode starts without digits.
      SimCodeBuffer* typed = query_is_open() ? code_query_buffer(code_query_step()) : nullptr;
      // The order matters: idle_digits is cleared first so that zeros follow the copied digits
      // ("112" leaves three digits and then zeros), and the copy comes before code_buffers_wipe,
      // which empties its source.
      idle_digits_wipe();
      if (typed != nullptr) std::memcpy(idle_digits.data(), typed->data(), length(*typed));
      query_off();
      code_buffers_wipe();
      return restart(2);
    }
    default:
      return code;
  }
}

// STEP_PIN is both the query to open and the event that reports it complete. "095" is too short,
// so the query opens again with the error flag and the SIM is not asked; "0958" goes out as
// EV_PIN_VERIFY.
std::uint16_t pin_state(std::uint16_t code) {
  if (entry(code)) {
    code_query_open(STEP_PIN, CODE_QUERY_START);
    return APPL_HANDLED;
  }
  if (code == STEP_PIN) {
    if (length(code_buffer_old) < SIM_PIN_MIN) {
      code_query_open(STEP_PIN, CODE_QUERY_START | CODE_QUERY_ERROR);
    } else {
      query_off();
      raise(EV_PIN_VERIFY, 1, ptr(code_buffer_old));
    }
    return APPL_HANDLED;
  }
  return query_keys(code);
}

// Runs three queries in a row: the PUK into code_buffer_old, the new PIN into code_buffer_new and
// its repeat into code_buffer_verify. A wrong length repeats the same step, so a later step can
// rely on the lengths of the codes before it.
std::uint16_t puk_state(std::uint16_t code) {
  constexpr std::uint8_t start = CODE_QUERY_START, again = CODE_QUERY_START | CODE_QUERY_ERROR;
  if (entry(code)) {
    code_query_open(STEP_PUK, start);
    return APPL_HANDLED;
  }
  switch (code) {
    case STEP_PUK:
      code_query_open(length(code_buffer_old) == SIM_PUK_LENGTH ? STEP_NEW_PIN : STEP_PUK,
                      length(code_buffer_old) == SIM_PUK_LENGTH ? start : again);
      return APPL_HANDLED;
    case STEP_NEW_PIN:
      code_query_open(length(code_buffer_new) >= SIM_PIN_MIN ? STEP_VERIFY_PIN : STEP_NEW_PIN,
                      length(code_buffer_new) >= SIM_PIN_MIN ? start : again);
      return APPL_HANDLED;
    case STEP_VERIFY_PIN:
      if (length(code_buffer_verify) < SIM_PIN_MIN) {
        code_query_open(STEP_VERIFY_PIN, again);
      } else if (code_buffer_verify != code_buffer_new) {
        sim_code_note(NOTE_KIND_ERROR, TEXT_CODES_DIFFER);
        // Goes back to the new PIN only: the PUK is still in code_buffer_old and is not asked for
        // again.
        code_query_open(STEP_NEW_PIN, again);
      } else {
        query_off();
        // The repeat is not part of the request and can go now; the other two are still needed by
        // the event raised next.
        code_wipe(code_buffer_verify.data(), code_buffer_verify.size());
        raise(EV_PIN_UNBLOCK, 2, ptr(code_buffer_old), ptr(code_buffer_new));
      }
      return APPL_HANDLED;
    default:
      return query_keys(code);
  }
}

// SIM problems (and the ready SIM, which ends the request).
std::uint16_t other_state(std::uint16_t code) {
  if (entry(code)) {
    const std::uint16_t state = w(UI_WORD_SIM);
    if (state == SIM_STATE_READY) {
      // A right PIN or PUK also ends here: its answer restarts the request, the SIM word now says
      // ready, and this entry raises the SIM check and closes.
      code_buffers_wipe();
      raise(EV_SIM_CHECK);
      return APPL_CLOSE;
    }
    win_show(kWinTextB, nullptr);
    switch (state) {
      case 1: text_window(1324); break;
      case 2: case 3: text_window(1323); break;
      case 7: text_window(1313); break;
      default: win_show(kWinText, nullptr); break;
    }
    softkeys(1);
    return APPL_HANDLED;
  }
  switch (code) {
    case EV_KEY:
    case EV_KEY_EMPTY_QUERY:
      // The key is raised again before restart overwrites the first argument, so the digits mode
      // is offered the key that opened it.
      raise(EV_KEY, 1, arg(1));
      return restart(1);
    case EV_CALL_KEY:
      return restart(2);
    default:
      return code;
  }
}

// The modal code screens' common answers: leave requests accepted and the buffers wiped.
std::uint16_t leave_ok() {
  query_off();
  code_buffers_wipe();
  return APPL_LEAVE_OK;
}
std::uint16_t close_back() {
  query_off();
  code_buffers_wipe();
  return APPL_CLOSE_BACKSTEP;
}

// PIN and PIN2 change: old, new, and new again.
struct ChangeSteps {
  // Each step number serves both as the query to open and as the event that reports it complete.
  std::uint16_t old_step, new_step, verify_step, request;
};
constexpr ChangeSteps kPinSteps{STEP_OLD_PIN, STEP_NEW_PIN, STEP_VERIFY_PIN, EV_PIN_CHANGE};
constexpr ChangeSteps kPin2Steps{STEP_OLD_PIN2, STEP_NEW_PIN2, STEP_VERIFY_PIN2, EV_PIN2_CHANGE};

// One step of a change; true when the code was one of its steps.
bool change_step(const ChangeSteps& s, std::uint16_t code, std::uint16_t request) {
  // Only the last step raises a request, and the caller names it because the PIN2 steps serve a
  // change as well as an unblocking. Old "0958", new "4444" and repeat "4444" send the request; a
  // repeat of "4445" shows the note and asks for the new code again, with the old one kept.
  if (code == s.old_step) {
    const bool ok = length(code_buffer_old) >= SIM_PIN_MIN;
    code_query_open(ok ? s.new_step : s.old_step, ok ? 0 : CODE_QUERY_ERROR);
  } else if (code == s.new_step) {
    const bool ok = length(code_buffer_new) >= SIM_PIN_MIN;
    code_query_open(ok ? s.verify_step : s.new_step, ok ? 0 : CODE_QUERY_ERROR);
  } else if (code == s.verify_step) {
    if (length(code_buffer_verify) < SIM_PIN_MIN) {
      code_query_open(s.verify_step, CODE_QUERY_ERROR);
    } else if (code_buffer_verify != code_buffer_new) {
      sim_code_note(NOTE_KIND_ERROR, TEXT_CODES_DIFFER);
      code_query_open(s.new_step, CODE_QUERY_ERROR);
    } else {
      query_off();
      code_wipe(code_buffer_verify.data(), code_buffer_verify.size());
      raise(request, 2, ptr(code_buffer_old), ptr(code_buffer_new));
    }
  } else {
    return false;
  }
  return true;
}

std::uint8_t pin2_state() {
  std::uint8_t s = 0;
  // 0xFF stands for a state that could not be read, whether the hook is unset or reports a
  // failure.
  if (!g_hooks.pin2_status || !g_hooks.pin2_status(&s)) return 0xFF;
  return s;
}

// The PIN2 entry checks of 67 and 68; APPL_HANDLED when a query opened, else the close code.
std::uint16_t pin2_entry(std::uint16_t first_step, std::uint16_t fail) {
  switch (pin2_state()) {
    case 0xFF:
      raise(EV_ERROR_SIGNAL);
      return fail;
    case SIM_INFO_NO_PIN2:
      sim_code_note(NOTE_KIND_ERROR, kTextNotAllowed);
      return fail;
    // A PIN2 that was verified earlier is still asked for again: both states open the query.
    case SIM_INFO_PIN2_VERIFY_REQUIRED:
    case SIM_INFO_PIN2_VERIFY_OK:
      code_query_open(first_step, 0);
      return APPL_HANDLED;
    // A blocked PIN2 is no failure here. The PUK2 query opens in place of first_step, and the
    // caller still gets APPL_HANDLED.
    case SIM_INFO_PIN2_BLOCKED:
      sim_code_note(NOTE_KIND_ERROR, kTextPin2Blocked);
      code_query_open(STEP_PUK2, 0);
      return APPL_HANDLED;
    default:
      sim_code_note(NOTE_KIND_ERROR, kTextPin2Dead);
      return fail;
  }
}

// The PIN2 steps that 67 and 68 share.
bool pin2_query_events(std::uint16_t code) {
  if (code == STEP_PIN2) {
    if (length(code_buffer_old) < SIM_PIN_MIN) {
      code_query_open(STEP_PIN2, CODE_QUERY_ERROR);
    } else {
      query_off();
      raise(EV_PIN2_VERIFY, 1, ptr(code_buffer_old));
    }
    return true;
  }
  if (code == STEP_PUK2) {
    const bool ok = length(code_buffer_old) == SIM_PUK_LENGTH;
    code_query_open(ok ? STEP_NEW_PIN2 : STEP_PUK2, ok ? 0 : CODE_QUERY_ERROR);
    return true;
  }
  // After the PUK2 the flow goes on through the new PIN2 and its repeat in kPin2Steps, with the
  // PUK2 in the buffer where a change holds the old PIN2. The PIN2 state, read afresh here, tells
  // the two apart: blocked sends an unblocking, anything else a change.
  const bool blocked = pin2_state() == SIM_INFO_PIN2_BLOCKED;
  return change_step(kPin2Steps, code, blocked ? EV_PIN2_UNBLOCK : EV_PIN2_CHANGE);
}

// Application 67's result for its parent, then its close.
std::uint16_t pin2_result(bool right) {
  // 0 reports the right code and 1 every other ending, cancelling included.
  UiEventArgs.arg[kPinResult] = right ? 0 : 1;
  query_off();
  code_buffers_wipe();
  return APPL_CLOSE_DONE;
}

// Entry 0 holds the title, entries 1 and 2 the on and off lines. The array outlives the handler
// call because the menu descriptor points to it.
MenuEntry g_onoff_items[3];
const MenuDescriptor g_onoff_menu = {g_onoff_items, 2, MENU_A_LIST_VIEW, 0, 0, nullptr};

}  // namespace

void pin_app_hooks_set(const PinAppHooks& hooks) { g_hooks = hooks; }
const PinAppHooks& pin_app_hooks() { return g_hooks; }

std::uint16_t pin_request_handler(std::uint16_t code) {
  if (code == 870 || code == 871) return APPL_CONSUMED;
  if (code == EV_ANSWER_PIN_VERIFY || code == EV_ANSWER_UNBLOCK) {
    // The SIM word must already hold the answer's outcome, because the restart below chooses by
    // it. After a wrong PIN it still says SIM_STATE_PIN and the PIN query opens again; once the
    // SIM is blocked it says SIM_STATE_PUK and puk_state takes over.
    code_buffers_wipe();
    if (static_cast<std::uint8_t>(arg(1)) != UI_SIM_PIN_VERIFY_OK &&
        static_cast<std::uint8_t>(arg(1)) != UI_SIM_UNBLOCKING_OK)
      result_note(static_cast<std::uint8_t>(arg(1)));
    query_off();
    return restart(0);
  }
  if (code == APPL_LEAVE_REQ) {
    // The codes are wiped, but the request does not answer APPL_LEAVE_OK as the other code
    // applications do.
    code_buffers_wipe();
    return code;
  }
  // The flag limits this to a request that last entered its emergency-call mode. Without it, the
  // end of some other call would restart a code query in the middle of typing.
  if (code == EV_NO_CALLS && g_call_mode_shown && w(UI_WORD_EMERGENCY_CALL) == 0) {
    // The calls clear the emergency-call word after the call's end has reached the request,
    // which then entered its emergency-call mode again: it comes back once no call is left.
    win_show(kWinCall, nullptr);
    win_show(kWinText, nullptr);
    return restart(0);
  }
  // The emergency-call word is tested before the digits sub-state and the SIM state, so a call
  // under way overrides both.
  if (w(UI_WORD_PIN_SUBSTATE) == 2 || w(UI_WORD_EMERGENCY_CALL) != 0) return emergency_mode(code);
  if (w(UI_WORD_PIN_SUBSTATE) == 1) return digits_mode(code);
  switch (w(UI_WORD_SIM)) {
    case SIM_STATE_PIN: return pin_state(code);
    case SIM_STATE_PUK: return puk_state(code);
    default: return other_state(code);
  }
}

std::uint16_t pin_change_handler(std::uint16_t code) {
  if (entry(code) && code == APPL_ENTER) {
    if (w(UI_WORD_PIN_LOCKED) == 1) {
      sim_code_note(NOTE_KIND_ERROR, kTextNoPinChange);
      return APPL_CLOSE_BACKSTEP;
    }
    code_query_open(STEP_OLD_PIN, 0);
    return APPL_HANDLED;
  }
  if (change_step(kPinSteps, code, EV_PIN_CHANGE)) return APPL_HANDLED;
  switch (code) {
    case APPL_LEAVE_REQ: return leave_ok();
    case EV_ANSWER_PIN_CHANGE:
      // One answer ends the application, right or wrong; after a wrong old PIN the user has to
      // start the change again.
      result_note(static_cast<std::uint8_t>(arg(1)));
      return close_back();
    case STEP_LEFT: return close_back();
    default: return code;
  }
}

std::uint16_t pin_request_onoff_handler(std::uint16_t code) {
  if (code == APPL_ENTER) {
    std::uint8_t table[8] = {};
    // Both low bits of the first byte must be set: 0x03 passes, 0x01 and 0x02 do not. An unset
    // hook or an unreadable table counts as not allowed.
    if (g_hooks.service_table && g_hooks.service_table(table) && (table[0] & 3) == 3) {
      code_query_open(STEP_PIN, 0);
      g_onoff_pending = true;
      return APPL_HANDLED;
    }
    sim_code_note(NOTE_KIND_ERROR, kTextNotAllowed);
    raise(EV_ERROR_SIGNAL);
    return APPL_CLOSE_BACKSTEP;
  }
  switch (code) {
    case STEP_PIN:
      // Only the length is checked here. The PIN waits in code_buffer_old until a menu choice
      // sends it, so a wrong PIN shows only in the answer to that choice.
      if (length(code_buffer_old) < SIM_PIN_MIN) {
        code_query_open(STEP_PIN, CODE_QUERY_ERROR);
        return APPL_HANDLED;
      }
      g_onoff_pending = false;
      win_show(kWinText, nullptr);
      g_onoff_items[0] = {text_ref(kMenuTitle), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION};
      g_onoff_items[1] = {text_ref(kTextPinOn), 0, MENU_NO_ICON, kMenuSelection, 0, 0, MENU_NO_ANIMATION};
      g_onoff_items[2] = {text_ref(kTextPinOff), 1, MENU_NO_ICON, kMenuSelection, 0, 0, MENU_NO_ANIMATION};
      menu_open(&g_onoff_menu, 1, 0xFFFF);
      return APPL_HANDLED;
    case EV_KEY:
      // '#' ends the query only while the PIN is awaited; once the menu is open the flag is off
      // and the key is passed on.
      if (g_onoff_pending && arg(1) == '#') {
        query_end(0);
        return APPL_CONSUMED;
      }
      return code;
    case 207:
      return APPL_CONSUMED;
    case kMenuSelection:
      raise(arg(1) == 1 ? EV_PIN_OFF : EV_PIN_ON, 1, ptr(code_buffer_old));
      return APPL_HANDLED;
    case EV_ANSWER_PIN_OFF:
    case EV_ANSWER_PIN_ON: {
      const auto r = static_cast<std::uint8_t>(arg(1));
      if (r == UI_SIM_PIN_DISABLE_OK || r == UI_SIM_PIN_ENABLE_OK)
        sim_code_note(NOTE_KIND_INFO, kTextDone);
      else
        result_note(r);
      g_onoff_pending = false;
      return close_back();
    }
    case STEP_LEFT:
      g_onoff_pending = false;
      return close_back();
    case APPL_LEAVE_REQ:
      g_onoff_pending = false;
      return leave_ok();
    default:
      return code;
  }
}

std::uint16_t pin2_verify_handler(std::uint16_t code) {
  if (code == 870 || code == 871) return APPL_CONSUMED;
  if (code == APPL_ENTER) {
    if (w(UI_WORD_MENU_SELECTION) == 3) return APPL_CLOSE_BACKSTEP;
    const std::uint16_t r = pin2_entry(STEP_PIN2, APPL_CLOSE_DONE);
    return r == APPL_HANDLED ? r : pin2_result(false);
  }
  // Reached after a wrong or newly blocked PIN2. pin2_entry reads the state again, so the same
  // call opens the PIN2 query or, once blocked, the PUK2 query.
  if (code == APPL_REENTER) {
    const std::uint16_t r = pin2_entry(STEP_PIN2, APPL_CLOSE_DONE);
    return r == APPL_HANDLED ? r : pin2_result(false);
  }
  if (pin2_query_events(code)) return APPL_HANDLED;
  const auto result = static_cast<std::uint8_t>(arg(1));
  switch (code) {
    case EV_ANSWER_PIN2_VERIFY:
      code_buffers_wipe();
      if (result == UI_SIM_PIN_VERIFY_OK) return pin2_result(true);
      if (result == UI_SIM_WRONG_OLD_PIN) {
        sim_code_note(NOTE_KIND_ERROR, TEXT_CODE_WRONG_LENGTH);
        return reenter(APPL_PIN2_VERIFY);
      }
      // No note here, because pin2_entry shows the blocked text on the re-entry.
      if (result == UI_SIM_BLOCKED) return reenter(APPL_PIN2_VERIFY);
      if (result == UI_SIM_NO_SECRET_CODE_IN_SIM) sim_code_note(NOTE_KIND_ERROR, kTextNotAllowed);
      return pin2_result(false);
    case EV_ANSWER_PIN2_UNBLOCK:
      code_buffers_wipe();
      if (result == UI_SIM_UNBLOCKING_OK) return pin2_result(true);
      if (result == UI_SIM_WRONG_UNBLOCKING_KEY) {
        // The buffers are already empty, so the new PIN2 and its repeat have to be typed again
        // after the PUK2.
        code_query_open(STEP_PUK2, CODE_QUERY_ERROR);
        return APPL_HANDLED;
      }
      return pin2_result(false);
    case APPL_BACK:
    case STEP_LEFT:
      return pin2_result(false);
    case APPL_LEAVE_REQ:
    case 1402:
      return leave_ok();
    default:
      return code;
  }
}

std::uint16_t pin2_change_handler(std::uint16_t code) {
  if (code == 870 || code == 871) return APPL_CONSUMED;
  if (code == APPL_ENTER) {
    const std::uint16_t r = pin2_entry(STEP_OLD_PIN2, APPL_CLOSE_BACKSTEP);
    return r == APPL_HANDLED ? r : close_back();
  }
  if (pin2_query_events(code)) return APPL_HANDLED;
  switch (code) {
    case EV_ANSWER_PIN2_CHANGE:
    case EV_ANSWER_PIN2_UNBLOCK:
      // Both answers end the application whatever the result, whereas 67 asks again after a wrong
      // PIN2.
      result_note(static_cast<std::uint8_t>(arg(1)));
      return close_back();
    case STEP_LEFT:
      return close_back();
    case APPL_LEAVE_REQ:
    case 1402:
      return leave_ok();
    default:
      return code;
  }
}

void sim_state_from_answer(std::uint16_t event, std::uint8_t result) {
  // Starts from the stored state, so a result without a case below changes nothing: a wrong PIN
  // leaves SIM_STATE_PIN.
  std::uint16_t state = w(UI_WORD_SIM);
  switch (event) {
    case EV_ANSWER_SIM_INIT:
      switch (result) {
        case UI_SIM_INIT_OK: case UI_SIM_PIN_DISABLED: state = SIM_STATE_READY; break;
        case UI_SIM_PIN_VERIFY_REQUIRED: case UI_SIM_PIN_REQUIRED: state = SIM_STATE_PIN; break;
        case UI_SIM_BLOCKED: state = SIM_STATE_PUK; break;
        case UI_SIM_DISCONNECTED: state = 1; break;
        default: state = 7; break;
      }
      w(UI_WORD_SIM) = state;
      // Set before the start is raised, so that the request opens with the code query and not in a
      // mode left over from before.
      w(UI_WORD_PIN_SUBSTATE) = 0;
      if (state == SIM_STATE_READY)
        raise(EV_SIM_CHECK);
      else
        raise(APPL_START, 1, APPL_PIN_REQUEST);
      return;
    // No start is raised for the PIN and PUK answers: the request handles the same event itself
    // and restarts by the word stored here.
    case EV_ANSWER_PIN_VERIFY:
      if (result == UI_SIM_PIN_VERIFY_OK) state = SIM_STATE_READY;
      else if (result == UI_SIM_BLOCKED) state = SIM_STATE_PUK;
      else if (result == UI_SIM_PERMANENTLY_BLOCKED) state = 7;
      break;
    case EV_ANSWER_UNBLOCK:
      if (result == UI_SIM_UNBLOCKING_OK) state = SIM_STATE_READY;
      else if (result == UI_SIM_PERMANENTLY_BLOCKED) state = 7;
      break;
    default:
      return;
  }
  w(UI_WORD_SIM) = state;
}

// Clears the hooks too, so pin_app_hooks_set has to come after it.
void pin_apps_reset() {
  g_hooks = {};
  g_onoff_pending = false;
  g_call_mode_shown = false;
}
