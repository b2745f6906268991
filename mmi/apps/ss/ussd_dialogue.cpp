/*
 * Holds the one USSD text on show and drives two screens from event codes, one for the text and
 * one for the reply. A network record enters through ussd_received_take, which closes the previous
 * dialogue, decodes the text and starts the reply timer; ussd_notice_show then brings it to the
 * user. The dialogue screen starts the reply screen, which hands the typed text to
 * ussd_reply_submit. A stored record leaves through ussd_dialogue_close, which releases a dialogue
 * that waits for a reply, or through ussd_dialogue_forget, which sends nothing. The state is
 * static and unlocked, and an unset hook is skipped.
 */
#include "mmi/apps/ss/ussd_dialogue.h"

#include <array>

#include "mmi/apps/ss/ss_parse.h"
#include "mmi/apps/ss/ss_request.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

namespace {
UssdUiHooks g_hooks;
std::unique_ptr<UssdReceived> g_current;
std::vector<Ucs2Char> g_text;
bool g_timed_out = false;

constexpr std::uint8_t CLOSE_REPLACED = 4;
constexpr std::uint16_t APPL_IDLE_SCREEN = 1;

// A reply without text is the release: null pointer, length 0.
void release_dialogue() { ussd_send(USSD_KIND_REPLY, nullptr, 0, USSD_CODING_DEFAULT); }
// Does nothing unless the SIM toolkit is the current requester, so callers need no check of their
// own.
void simtk_result(std::uint8_t general) {
  if (ss_requester_is(SS_REQUESTER_SIMTK_USSD)) simtk_ss_result(general, 0);
}
void softnote_clear() {
  if (g_hooks.softnote_clear) g_hooks.softnote_clear(SOFTNOTE_USSD_MESSAGE_RECEIVED);
}
void timer(bool start) {
  const SsRequestHooks& h = ss_request_hooks();
  if (start && h.timer_start) h.timer_start(USSD_REPLY_TIMER, USSD_REPLY_TICKS);
  if (!start && h.timer_stop) h.timer_stop(USSD_REPLY_TIMER);
}
}  // namespace

void ussd_ui_hooks_set(const UssdUiHooks& hooks) { g_hooks = hooks; }
// The pointer is good only until the next take, close or forget, each of which can free the
// record.
const UssdReceived* ussd_current() { return g_current.get(); }
const std::vector<Ucs2Char>& ussd_text() { return g_text; }
bool ussd_timed_out() { return g_timed_out; }

bool ussd_received_take(std::unique_ptr<UssdReceived> r) {
  // Null stands for a dialogue ended by the network. The stored record stays where it is; only the
  // soft note of a reply request is cleared.
  if (!r) {
    if (g_current && g_current->kind == USSD_RX_ASKS_REPLY) softnote_clear();
    simtk_result(55);
    return false;
  }
  g_timed_out = false;
  // Closed before the new text is decoded, so the old dialogue ends even if the new record turns
  // out to have nothing to show.
  ussd_dialogue_close(CLOSE_REPLACED);
  std::vector<Ucs2Char> text;
  if (r->length != 0 && ussd_text_decode(*r, &text)) {
    if (g_hooks.attention_tone) g_hooks.attention_tone();
    // The kind has to be read before the move below, which leaves r null.
    if (r->kind == USSD_RX_ASKS_REPLY) timer(true);
    g_current = std::move(r);
    g_text = std::move(text);
    return true;
  }
  // Empty or undecodable text: a network that waits for a reply still has to be released,
  // otherwise the SIM toolkit gets its result if it asked.
  if (r->kind == USSD_RX_ASKS_REPLY)
    release_dialogue();
  else
    simtk_result(55);
  return false;
}

void ussd_notice_show(std::uint8_t flag) {
  if (flag == 1) {
    softnote_clear();
    if (g_hooks.app_start) g_hooks.app_start(USSD_DIALOGUE_SCREEN, 1);
    return;
  }
  if (ui_word(UI_WORD_CURRENT_APPLICATION) == USSD_DIALOGUE_SCREEN) {
    if (g_hooks.app_start) g_hooks.app_start(USSD_DIALOGUE_SCREEN, flag);
    return;
  }
  // A missing hook counts as nothing typed. On the idle screen without digits the soft note alone
  // is set; with digits, or in another application, the note comes first.
  const bool typing = g_hooks.idle_digits_typed && g_hooks.idle_digits_typed();
  if ((ui_word(UI_WORD_CURRENT_APPLICATION) != APPL_IDLE_SCREEN || typing) && g_hooks.note_text_show)
    g_hooks.note_text_show(3, g_text);
  if (g_hooks.softnote_set) g_hooks.softnote_set(SOFTNOTE_USSD_MESSAGE_RECEIVED, g_text);
}

void ussd_dialogue_close(std::uint8_t flag) {
  // Flag 1 keeps the record; all other values act alike here.
  if (!g_current || flag == 1) return;
  if (g_current->kind == USSD_RX_ASKS_REPLY) release_dialogue();
  g_current.reset();
  g_text.clear();
}

void ussd_dialogue_forget() {
  g_current.reset();
  g_text.clear();
}

void ussd_timeout() {
  // The close below leaves this flag alone, so it stays true until the next non-null record is
  // taken.
  g_timed_out = true;
  simtk_result(18);
  ussd_dialogue_close(CLOSE_REPLACED);
}

namespace {
UssdScreenHooks g_screen;
// Set by dialogue_show from the record on show. It outlives that record, so the screen's later
// events still know which kind of dialogue they end.
bool g_reply_expected = false;
// The editor writes straight into this array: 182 characters and one place for the closing zero.
std::array<Ucs2Char, USSD_REPLY_CHARS + 1> g_reply{};

constexpr std::uint16_t EV_CONSUMED = 220, EV_KEY = 200, EV_TEXT_ENTERED = 1400, EV_QUERY_CLOSED = 1408,
                        EV_MODE_ON = 812, EV_MODE_OFF = 813, EV_POWER_UP = 1506;
constexpr std::uint8_t SOFTKEYS_REPLY = 58, SOFTKEYS_READ = 59;

void raise(std::uint16_t code) {
  const SsRequestHooks& h = ss_request_hooks();
  if (h.event_raise) h.event_raise(code, 0, 0);
}
void note(std::uint8_t kind, std::uint16_t text) {
  const SsRequestHooks& h = ss_request_hooks();
  if (h.note_show) h.note_show(kind, text, 0);
}
// Ends the dialogue as the user leaves it: released while the network waits for a reply.
void dialogue_end() {
  if (g_reply_expected)
    ussd_dialogue_close(4);
  else {
    simtk_result(20);
    ussd_dialogue_forget();
  }
}
std::uint16_t dialogue_show() {
  const UssdReceived* cur = ussd_current();
  if (!cur) return APPL_CLOSE_BACKSTEP;
  g_reply_expected = cur->kind == USSD_RX_ASKS_REPLY;
  if (cur->requester == SS_REQUESTER_SIMTK_USSD && !g_reply_expected) {
    ussd_dialogue_forget();  // the SIM toolkit shows its own answer
    return APPL_CLOSE_BACKSTEP;
  }
  if (g_screen.view_open) g_screen.view_open(g_text, g_reply_expected ? SOFTKEYS_REPLY : SOFTKEYS_READ);
  return APPL_HANDLED;
}
void wipe_reply() { g_reply.fill(0); }
}  // namespace

void ussd_screen_hooks_set(const UssdScreenHooks& hooks) { g_screen = hooks; }

std::uint16_t ussd_dialogue_screen(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_REENTER: return dialogue_show();
    case EV_KEY:
      // Any key ends the reply time-out; the event itself is passed on.
      if (g_reply_expected) timer(false);
      return code;
    case EV_TEXT_ENTERED:
      if (g_reply_expected) {
        if (g_hooks.app_start) g_hooks.app_start(USSD_REPLY_SCREEN, 0);
        return EV_CONSUMED;
      }
      raise(EV_MODE_OFF);
      ussd_dialogue_forget();
      return APPL_CLOSE_BACKSTEP;
    case EV_QUERY_CLOSED:
      dialogue_end();
      raise(EV_MODE_OFF);
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      raise(EV_MODE_OFF);
      dialogue_end();
      return APPL_LEAVE_OK;
    case APPL_RESUME:
      // Without a record there is nothing to redraw, so the screen leaves just as it does on an
      // exit.
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT || !ussd_current()) {
        ussd_dialogue_forget();
        return APPL_LEAVE_OK;
      }
      return dialogue_show();
    case EV_USSD_REPLY_TIMEOUT:
      raise(EV_MODE_OFF);
      note(3, 1550);
      g_timed_out = true;
      if (g_reply_expected) {
        ussd_dialogue_close(4);
      } else {
        simtk_result(18);
        ussd_dialogue_forget();
      }
      return APPL_CLOSE_BACKSTEP;
    case EV_POWER_UP:
      // The record is ours to free; the network's dialogue is not released.
      ussd_dialogue_forget();
      return code;
    case EV_SS_USSD_RECORD: {
      const bool was_reply = g_reply_expected;
      if (was_reply) timer(false);
      // The event argument carries ownership of the record, and 0 becomes the null that take reads
      // as the end of the dialogue. After a successful take, APPL_REENTER brings dialogue_show
      // back to draw the new text and renew g_reply_expected.
      if (ussd_received_take(std::unique_ptr<UssdReceived>(reinterpret_cast<UssdReceived*>(UiEventArgs.arg[0])))) {
        raise(APPL_REENTER);
        return EV_CONSUMED;
      }
      if (!was_reply) return EV_CONSUMED;  // the record is gone: passing it on would free it twice
      raise(EV_MODE_OFF);
      simtk_result(18);
      return APPL_LEAVE_OK;
    }
    default: return code;
  }
}

std::uint16_t ussd_reply_screen(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      // The array is static, so without the wipe an earlier entry would still be in it.
      wipe_reply();
      if (g_screen.editor_open) g_screen.editor_open(g_reply.data(), USSD_REPLY_CHARS);
      raise(EV_MODE_ON);
      return APPL_HANDLED;
    case EV_TEXT_ENTERED: {
      raise(EV_MODE_OFF);
      // The count stops at the first zero or at 182, so it stays in bounds even if the buffer is
      // full.
      std::size_t n = 0;
      while (n < USSD_REPLY_CHARS && g_reply[n] != 0) ++n;
      if (n == 0) {
        simtk_result(16);
        return APPL_LEAVE_OK;
      }
      const UssdReceived* cur = ussd_current();
      const bool reply = cur && cur->kind == USSD_RX_ASKS_REPLY;
      ussd_reply_submit(g_reply.data(), n, reply);
      wipe_reply();
      // Only a text that answers no request, with the call control flag clear, gets the plain
      // note; otherwise the result application starts.
      if (!ussd_call_control_flag() && !reply)
        note(0, 329);
      else if (g_hooks.app_start)
        g_hooks.app_start(SS_RESULT_APP, 1);
      return APPL_LEAVE_OK;
    }
    case EV_QUERY_CLOSED:
    case APPL_BACK:
      raise(EV_MODE_OFF);
      wipe_reply();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      raise(EV_MODE_OFF);
      wipe_reply();
      simtk_result(32);
      return APPL_LEAVE_OK;
    case EV_SS_USSD_RECORD: {
      raise(EV_MODE_OFF);
      wipe_reply();
      simtk_result(32);
      const bool taken =
          ussd_received_take(std::unique_ptr<UssdReceived>(reinterpret_cast<UssdReceived*>(UiEventArgs.arg[0])));
      return taken ? APPL_CLOSE_BACKSTEP : APPL_LEAVE_OK;
    }
    default: return code;
  }
}
