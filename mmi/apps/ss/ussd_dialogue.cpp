#include "mmi/apps/ss/ussd_dialogue.h"

#include "mmi/apps/ss/ss_request.h"
#include "mmi/framework/task/ui_words.h"

namespace {
UssdUiHooks g_hooks;
std::unique_ptr<UssdReceived> g_current;
std::vector<Ucs2Char> g_text;
bool g_timed_out = false;

constexpr std::uint8_t CLOSE_REPLACED = 4;
constexpr std::uint16_t APPL_IDLE_SCREEN = 1;

void release_dialogue() { ussd_send(USSD_KIND_REPLY, nullptr, 0, USSD_CODING_DEFAULT); }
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
const UssdReceived* ussd_current() { return g_current.get(); }
const std::vector<Ucs2Char>& ussd_text() { return g_text; }
bool ussd_timed_out() { return g_timed_out; }

bool ussd_received_take(std::unique_ptr<UssdReceived> r) {
  if (!r) {
    if (g_current && g_current->kind == USSD_RX_ASKS_REPLY) softnote_clear();
    simtk_result(55);
    return false;
  }
  g_timed_out = false;
  ussd_dialogue_close(CLOSE_REPLACED);
  std::vector<Ucs2Char> text;
  if (r->length != 0 && ussd_text_decode(*r, &text)) {
    if (g_hooks.attention_tone) g_hooks.attention_tone();
    if (r->kind == USSD_RX_ASKS_REPLY) timer(true);
    g_current = std::move(r);
    g_text = std::move(text);
    return true;
  }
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
  const bool typing = g_hooks.idle_digits_typed && g_hooks.idle_digits_typed();
  if ((ui_word(UI_WORD_CURRENT_APPLICATION) != APPL_IDLE_SCREEN || typing) && g_hooks.note_text_show)
    g_hooks.note_text_show(3, g_text);
  if (g_hooks.softnote_set) g_hooks.softnote_set(SOFTNOTE_USSD_MESSAGE_RECEIVED, g_text);
}

void ussd_dialogue_close(std::uint8_t flag) {
  if (!g_current || flag == 1) return;
  if (g_current->kind == USSD_RX_ASKS_REPLY) release_dialogue();
  g_current.reset();
  g_text.clear();
}

void ussd_timeout() {
  g_timed_out = true;
  simtk_result(18);
  ussd_dialogue_close(CLOSE_REPLACED);
}
