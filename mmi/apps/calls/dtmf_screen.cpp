#include "mmi/apps/calls/dtmf_screen.h"

#include "mmi/apps/calls/call_events.h"
#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/calls/dtmf.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"

#include <array>
#include <cstring>

namespace {

constexpr int WORD_POST_DIAL = 90, WORD_NAME_KNOWN = 92;
// Word 90: sending, waiting for the user's confirmation, showing the digits, pausing,
// nothing to send, a '+' part done.
constexpr std::uint16_t PD_SENDING = 2, PD_CONFIRM = 3, PD_SHOWN = 4, PD_PAUSE = 5, PD_NOTHING = 6, PD_PLUS_DONE = 7;

constexpr std::uint16_t EV_DTMF_SCREEN = 2500, EV_CONTINUE = 2633;
constexpr std::uint16_t EV_PART_END = 2502, EV_NEXT_STEP = 2510, EV_CONFIRMED = 2506, EV_SCREEN_END = 1507;
constexpr std::uint16_t EV_STEP_TIMER = 2800;  // timer 61
constexpr std::uint16_t EV_DTMF_SENT = 5010, EV_RELEASE = 5402, EV_END_CALLS = 2605;
constexpr std::uint16_t EV_TIMER_START = 7002, EV_TONE_LATCH = 7001, EV_MODE_OFF = 813;
constexpr std::uint16_t STEP_TICKS = 8;
constexpr std::uint8_t SOFTKEYS_SENDING = 86, SOFTKEYS_CONFIRM = 21;
constexpr std::uint8_t TONE_DTMF = 2;

std::uint8_t g_screen_slot = 0;  // the call the DTMF screen sends to
std::uint8_t g_part_slot = 0;    // the call the continuation was started for

// The rest of the part while the user confirms it; the query edits it in place.
std::array<std::uint8_t, CALL_NUMBER_DIGITS + 1> g_confirm_text{};
const QueryDescriptor kConfirmQuery = {CALL_NUMBER_DIGITS, WIN_QUERY_NUMBER, 840, 0, QUERY_F7_CLOSE_WINDOW, 0, 0,
                                       nullptr, SOFTKEYS_CONFIRM, SOFTKEYS_CONFIRM, 0};

std::uintptr_t arg(std::size_t n) { return UiEventArgs.arg[n - 1]; }

void confirm_ask(const char* rest) {
  g_confirm_text.fill(0);
  std::strncpy(reinterpret_cast<char*>(g_confirm_text.data()), rest, CALL_NUMBER_DIGITS);
  query_open_ex(g_confirm_text.data(), &kConfirmQuery, EV_CONFIRMED);
}

void softkeys_show(std::uint8_t set) {
  if (ui_services().softkey_set_show) ui_services().softkey_set_show(set);
}

std::uint16_t screen_leave() {
  if (ui_word(WORD_POST_DIAL) == PD_SENDING && call_ui_hooks().tone_stop) call_ui_hooks().tone_stop(TONE_DTMF);
  ui_word(WORD_POST_DIAL) = 0;
  if (query_is_open()) query_close();
  post_dial_note_remove();
  call_raise(EV_MODE_OFF);
  return APPL_CLOSE_DONE;
}

// Entry and resume: the text from its start, its first step after a short wait.
std::uint16_t screen_begin() {
  char* t = Dial.buffer.data();
  const std::uint16_t state = ui_word(WORD_POST_DIAL);
  if (state == PD_PLUS_DONE && std::strlen(t) < CALL_NUMBER_DIGITS) {
    std::memmove(t + 1, t, std::strlen(t) + 1);
    t[0] = '+';
  }
  // An empty text has nothing to send, whatever the state: the screen would only stand in
  // front of the call.
  if (t[0] == 0) return screen_leave();
  post_dial_start(g_screen_slot);
  call_raise(EV_TIMER_START, 2, POST_DIAL_TIMER, STEP_TICKS);
  return APPL_HANDLED;
}

// The call is still there to send to: not ended, and its release not asked for.
bool call_up(std::uint8_t slot) {
  const UiCallSlot* s = call_slot(slot);
  return s != nullptr && s->used && (s->state == CALL_ACTIVE || s->state == CALL_HELD) &&
         s->cause != CALL_CAUSE_RELEASING;
}

// The part as it stands: nothing, a location that cannot be dialled, or the DTMF screen.
std::uint16_t continuation_step() {
  const char* t = Dial.buffer.data();
  if (t[0] == 0) return APPL_CLOSE_DONE;
  const std::uint8_t cls = dial_string_classify(t);
  if ((cls == DIAL_NUMBER || cls == DIAL_LOCATION) && !dial_location_check(t)) return APPL_CLOSE_DONE;
  // A part that begins with 'w' goes to the DTMF screen as well: its own step asks the user.
  call_raise(EV_DTMF_SCREEN, 1, g_part_slot);
  return APPL_HANDLED;
}

}  // namespace

bool post_dial_part_present(const char* number) {
  return number != nullptr && dial_string_classify(number) == DIAL_POST_DIAL;
}

std::uint16_t dtmf_screen(std::uint16_t code) {
  const std::uint16_t state = ui_word(WORD_POST_DIAL);
  switch (code) {
    case APPL_ENTER:
      g_screen_slot = static_cast<std::uint8_t>(arg(2));
      Dial.name.fill(0);
      ui_word(WORD_POST_DIAL) = Dial.buffer[0] == 0 ? PD_NOTHING : PD_SHOWN;
      return screen_begin();
    case APPL_REENTER: return screen_begin();
    case EV_STEP_TIMER:
      if (state == PD_PAUSE)
        post_dial_pause_over();
      else if (state != PD_SHOWN && state != PD_CONFIRM)
        post_dial_step();
      return UI_EVENT_NONE;
    case EV_NEXT_STEP: post_dial_step(); return UI_EVENT_NONE;
    case EV_DTMF_SENT:
      // The network took a character of the part: the next one goes (the rule table's 2504
      // sends what this step queues), and the end of the text ends the screen.
      if (state != PD_SENDING) return screen_leave();
      post_dial_step();
      return code;
    case EV_CONFIRMED:
    case 628:
    case 840:
    case 880:
      if (state != PD_CONFIRM) return code;
      dial_text_set(Dial.buffer, reinterpret_cast<const char*>(g_confirm_text.data()));
      if (query_is_open()) query_close();
      softkeys_show(SOFTKEYS_SENDING);
      return screen_begin();
    case EV_PART_END:
      call_idle_digits_clear();
      call_raise(EV_SCREEN_END);
      return UI_EVENT_NONE;
    case EV_RELEASE:
      post_dial_note_remove();
      call_raise(EV_TONE_LATCH, 2, 0, 2);
      call_raise(EV_SCREEN_END);
      return code;  // the release still goes to the call server
    case 1941: call_raise(EV_SCREEN_END); return code;
    case EV_SCREEN_END:
    case APPL_BACK:
    case 5000:
    case 5004:
    case 5100: return screen_leave();
    case APPL_LEAVE_REQ: screen_leave(); return APPL_LEAVE_OK;
    default: return code;
  }
}

std::uint16_t post_dial_continuation(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      g_part_slot = static_cast<std::uint8_t>(arg(2));
      dial_text_set(Dial.buffer, Dial.last_number.data());
      number_keep_suffix(Dial.buffer.data());
      ui_word(WORD_NAME_KNOWN) = Dial.name_known ? 1 : 0;
      call_raise(EV_CONTINUE, 1, g_part_slot);
      return APPL_HANDLED;
    case EV_CONTINUE: return continuation_step();
    case APPL_RESUME: {
      // The DTMF screen is done. With the call gone or the part sent the continuation goes
      // too, so the idle screen has the call's keys again.
      const char first = Dial.buffer[0];
      if (!call_up(g_part_slot)) return APPL_CLOSE_DONE;
      if (first == '+') {
        call_raise(EV_DTMF_SCREEN, 1, g_part_slot);
        return APPL_HANDLED;
      }
      if (first == 'p' || first == 'w') {
        call_raise(EV_CONTINUE, 1, g_part_slot);
        return APPL_HANDLED;
      }
      return APPL_CLOSE_DONE;
    }
    case EV_END_CALLS:
    case 5004: return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ: return APPL_LEAVE_OK;
    default: return code;
  }
}

void dtmf_screens_install() {
  appl_handler_set(APPL_DTMF_SCREEN, dtmf_screen);
  appl_handler_set(APPL_POST_DIAL, post_dial_continuation);
  post_dial_confirm_set(confirm_ask);
}
