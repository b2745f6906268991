/*
 * Asks for the security code on screen, and serves a remote requester that checks or changes
 * codes. Applications 9, 95 and 256 do not check the code themselves: they start prompt 8 or 97
 * and, on APPL_RESUME, go on when resumed_ok finds the mark the prompt left in the third argument
 * slot. A remote request is either answered at once through reply, or handed to the SIM with its
 * own copies of the codes and kept busy until remote_security_result gets the answer. The entry
 * buffers and query descriptors are shared between the screens, so a new query wipes what its
 * buffer held.
 */
#include "mmi/apps/security/security_prompts.h"

#include <array>
#include <cstring>
#include <utility>

#include "mmi/apps/idle_screen.h"
#include "mmi/apps/security/known_sim.h"
#include "mmi/apps/security/pin_apps.h"
#include "mmi/apps/security/security_code.h"
#include "mmi/apps/security/sim_codes.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/dev_requests.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_services.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

SecurityPromptHooks g_hooks;

constexpr std::uint8_t kWinPrompt = 109, kWinCall = 88, kQueryWindow = 70;
constexpr std::uint16_t kQueryEnded = 840;  // the OK key in a code query
constexpr std::uint16_t kTextCodePrompt = 1286, kTextNotEmergency = 1287, kTextNewCode = 1290,
                        kTextRepeatCode = 1289, kTextCodeChanged = 1287, kTextWrongCode = 759,
                        kTextNoEmergency = 751, kTextEmergencyCall = 750, kTextNewSimAccepted = 632;
constexpr std::uint16_t EV_REMOTE_CODE_OK = 5184, EV_CODE_REPEATED = 2111, EV_LEVEL_MENU = 903,
                        EV_LEVEL_CHOSEN = 905, EV_QUERY_LEAVE = 1402, EV_EMERGENCY_FLAG_CLEAR = 1506;
constexpr int UI_WORD_POWER_UP_DONE = 142, UI_WORD_PIN2_ASKED = 125;

using EntryBuffer = std::array<std::uint8_t, SECURITY_ENTRY_MAX + 1>;
// Used by applications 8 and 97 for the code asked, and by application 9 for the new code. The
// extra byte leaves room for the end of the text after ten digits.
EntryBuffer g_entry{};   // the code typed
EntryBuffer g_repeat{};  // the new code typed again
QueryDescriptor g_prompt_query{};
QueryDescriptor g_start_query{};  // application 97's own
// Set when the start prompt dials an emergency number, cleared when the call ends or is released
// or by EV_EMERGENCY_FLAG_CLEAR. While set, application 97 refuses to be left.
bool g_emergency_started = false;
bool g_sim_check_asked = false;  // the check before the start of application 256 asked for the code

// Application 9's steps.
enum class ChangeStep : std::uint8_t { asking_old, asking_new, asking_repeat };
ChangeStep g_change = ChangeStep::asking_old;

std::uint16_t& w(int n) { return ui_word(n); }
// Slots count from 1 here: arg(3) reads UiEventArgs.arg[2], the place where a prompt writes
// SECURITY_PROMPT_OK.
std::uintptr_t arg(int i) { return UiEventArgs.arg[static_cast<std::size_t>(i - 1)]; }
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void softkeys(std::uint8_t set) {
  if (ui_services().softkey_set_show) ui_services().softkey_set_show(set);
}
void query_off() {
  if (query_is_open()) query_close();
}
void wipe_entries() {
  code_wipe(g_entry.data(), g_entry.size());
  code_wipe(g_repeat.data(), g_repeat.size());
}
const char* entry_text() { return reinterpret_cast<const char*>(g_entry.data()); }

void code_query(QueryDescriptor& q, EntryBuffer& buffer, std::uint16_t prompt, std::uint8_t softkey_set,
                std::uint16_t completion) {
  // Digits of an earlier query must not remain, since the handlers read the buffer directly and
  // application 9 compares it whole.
  code_wipe(buffer.data(), buffer.size());
  q = {};
  q.max_length = SECURITY_ENTRY_MAX;
  q.window = kQueryWindow;
  q.accept_event = kQueryEnded;
  q.flags7 = QUERY_F7_MASKED | QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;  // no stars left behind
  q.flags8 = QUERY_F8_DIGITS_ONLY;
  q.prompt = text_ref(prompt);
  q.softkeys_empty = softkey_set;
  query_open_ex(buffer.data(), &q, completion);
}

// The manager enters an application again when it asks to start itself.
std::uint16_t reenter(std::uint16_t application) {
  UiEventArgs.arg[0] = application;
  return APPL_START;
}

// Both values are needed: a prompt that was left or closed in another way must not count as a
// right code.
bool resumed_ok() { return arg(1) == APPL_RESUME_DONE && arg(3) == SECURITY_PROMPT_OK; }

// Applications 8 and 97: the code asked and checked.
std::uint16_t prompt_common(std::uint16_t code, bool at_start) {
  // The start prompt has its own descriptor and softkey set 19; the ordinary prompt uses set 74.
  QueryDescriptor& q = at_start ? g_start_query : g_prompt_query;
  const std::uint8_t keys = at_start ? 19 : 74;
  switch (code) {
    case APPL_ENTER:
    case APPL_REENTER:
      code_query(q, g_entry, kTextCodePrompt, keys, QUERY_EVENT_COMPLETE);
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
    case EV_REMOTE_CODE_OK: {
      // An empty entry is wrong without calling security_code_verify, so pressing OK on nothing
      // does not reach the attempt counter.
      const bool right = g_entry[0] != 0 && security_code_verify(entry_text());
      // Wiped before the result is looked at, so the right and the wrong path both leave no code
      // behind.
      wipe_entries();
      if (right) {
        query_off();
        win_show(kWinPrompt, nullptr);
        // The application that started this prompt reads this slot through resumed_ok.
        UiEventArgs.arg[2] = SECURITY_PROMPT_OK;
        return APPL_CLOSE_DONE;
      }
      sim_code_note(NOTE_KIND_ERROR, kTextWrongCode);
      // Starting itself again brings APPL_REENTER, which opens a fresh query, so the user is asked
      // until the code is right or the prompt is left.
      return reenter(at_start ? APPL_CODE_AT_SIM_START : APPL_CODE_PROMPT);
    }
    case APPL_LEAVE_REQ:
    case EV_QUERY_LEAVE:
      // At start the prompt cannot be left during an emergency call, nor before the power-up word
      // is 1. Answering APPL_HANDLED swallows the request and keeps the query open.
      if (at_start && (g_emergency_started || w(UI_WORD_POWER_UP_DONE) != 1)) return APPL_HANDLED;
      query_off();
      wipe_entries();
      // The manager's own request gets a permission to leave; the query's leave event has to close
      // the application instead.
      return code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : APPL_CLOSE_BACKSTEP;
    case APPL_RESUME:
      idle_digits_clear();
      win_show(kWinPrompt, nullptr);
      win_show(kWinCall, nullptr);
      // Coming back from something that finished shows the emergency text without a query. Any
      // other return asks for the code from the start.
      if (arg(1) == APPL_RESUME_DONE) {
        win_show(kWinPrompt, text_ref(kTextEmergencyCall));
        return APPL_HANDLED;
      }
      code_query(q, g_entry, kTextCodePrompt, keys, QUERY_EVENT_COMPLETE);
      return APPL_HANDLED;
    case EV_CALL_ENDED:
    case EV_CALL_RELEASED:
      win_show(kWinCall, nullptr);
      softkeys(keys);
      g_emergency_started = false;
      code_query(q, g_entry, kTextCodePrompt, keys, QUERY_EVENT_COMPLETE);
      // The event goes on unchanged, so that others can act on the end of the call too.
      return code;
    case EV_EMERGENCY_FLAG_CLEAR:
      g_emergency_started = false;
      return code;
    default:
      return code;
  }
}

// The SIM-start check done: the SIM becomes the one used last.
void sim_check_report() {
  last_sim_store();
  raise(EV_SIM_CHECK_DONE, 1, APPL_SIM_START_CHECK);
}
// For application 256 while it runs: the same report, and the application closes.
// sim_start_check_run reports without this, as no screen is open then.
std::uint16_t sim_check_done() {
  sim_check_report();
  return APPL_CLOSE;
}

// Without a reply hook the answer is dropped.
void reply(std::uint8_t result) {
  if (g_hooks.remote_reply) g_hooks.remote_reply(result);
}

// The remote request in progress: its kind and its own copies of the codes.
struct RemoteRequest {
  std::uint8_t state = 0;  // 0 idle, 1 busy, 2 done
  std::uint8_t kind = 0;
  std::uint16_t event = 0;
  // The raised event carries the addresses of these two buffers, not the digits, so they must keep
  // their contents until the SIM has answered.
  SimCodeBuffer first{}, second{};
};
RemoteRequest g_remote;

// Back to idle with the codes wiped. Used after an answer, after a refused code and at reset.
void remote_done() {
  code_wipe(g_remote.first.data(), g_remote.first.size());
  code_wipe(g_remote.second.data(), g_remote.second.size());
  g_remote.state = 0;
  g_remote.kind = 0;
  g_remote.event = 0;
}

bool copy_code(SimCodeBuffer& to, const char* from) {
  code_wipe(to.data(), to.size());
  if (from == nullptr) return false;
  // Looks one character past the limit, so a code that is too long shows as SIM_CODE_MAX + 1
  // without reading further. The length test comes before text_all_digits, which therefore gets a
  // text known to end.
  const std::size_t n = strnlen(from, SIM_CODE_MAX + 1);
  if (n > SIM_CODE_MAX || !text_all_digits(from)) return false;
  std::memcpy(to.data(), from, n);
  return true;
}

// Hands a SIM request on with the module's copies; the answer comes to remote_security_result.
void remote_sim_request(std::uint8_t kind, std::uint16_t event, const char* a, const char* b) {
  // A null b means a request with a single code, and the event then counts one argument. A code
  // that is missing, too long or not all digits gives 125, and nothing is sent to the SIM.
  if (!copy_code(g_remote.first, a) || (b != nullptr && !copy_code(g_remote.second, b))) {
    remote_done();
    reply(125);
    return;
  }
  g_remote.state = 1;
  g_remote.kind = kind;
  g_remote.event = event;
  raise(event, b != nullptr ? 2 : 1, reinterpret_cast<std::uintptr_t>(g_remote.first.data()),
        reinterpret_cast<std::uintptr_t>(g_remote.second.data()));
}

// Gives 0 when the hook is not set or the read fails; remote_security_setting accepts 1 and 2, so
// it refuses then.
std::uint8_t pin2_status() {
  std::uint8_t s = 0;
  const PinAppHooks& h = pin_app_hooks();
  if (!h.pin2_status || !h.pin2_status(&s)) return 0;
  return s;
}

}  // namespace

void security_prompt_hooks_set(const SecurityPromptHooks& hooks) { g_hooks = hooks; }
bool emergency_call_started() { return g_emergency_started; }

std::uint16_t security_code_prompt_handler(std::uint16_t code) { return prompt_common(code, false); }

std::uint16_t security_code_at_start_handler(std::uint16_t code) {
  if (code == EV_CALL_KEY && w(UI_WORD_EMERGENCY_CALL) == 0) {
    const PinAppHooks& h = pin_app_hooks();
    char number[SECURITY_ENTRY_MAX + 1] = {};
    // Copies ten of the eleven bytes, so the last stays zero and ends the text. The copy is needed
    // because the entry is wiped before the number is dialled.
    std::memcpy(number, g_entry.data(), SECURITY_ENTRY_MAX);
    if (h.emergency_number && h.emergency_number(number)) {
      query_off();
      wipe_entries();
      idle_digits_clear();
      if (h.emergency_dial) h.emergency_dial(number);
      code_wipe(number, sizeof number);
      g_emergency_started = true;
      softkeys(1);
      win_show(kWinPrompt, text_ref(kTextEmergencyCall));
      return APPL_HANDLED;
    }
    code_wipe(number, sizeof number);
    sim_code_note(NOTE_KIND_ERROR, kTextNoEmergency);
    // Opens the query again with another prompt text. The digits typed are lost, as code_query
    // wipes the buffer.
    code_query(g_start_query, g_entry, kTextNotEmergency, 19, QUERY_EVENT_COMPLETE);
    return APPL_HANDLED;
  }
  return prompt_common(code, true);
}

// Runs in three steps: prompt 8 checks the old code, then the new code goes into g_entry and its
// repetition into g_repeat. g_change says which completion is expected, and one that arrives in
// another step is passed on untouched.
std::uint16_t security_code_change_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      g_change = ChangeStep::asking_old;
      raise(APPL_START, 1, APPL_CODE_PROMPT);
      return APPL_HANDLED;
    case APPL_RESUME:
      if (!resumed_ok()) return APPL_CLOSE;
      g_change = ChangeStep::asking_new;
      code_query(g_prompt_query, g_entry, kTextNewCode, 74, QUERY_EVENT_COMPLETE);
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
      if (g_change != ChangeStep::asking_new) return code;
      // The new code must have exactly SECURITY_CODE_LENGTH digits, though the query takes up to
      // ten. The wrong length asks again and keeps the step.
      if (strnlen(entry_text(), g_entry.size()) != SECURITY_CODE_LENGTH) {
        sim_code_note(NOTE_KIND_ERROR, kTextWrongCode);
        code_query(g_prompt_query, g_entry, kTextNewCode, 74, QUERY_EVENT_COMPLETE);
        return APPL_HANDLED;
      }
      g_change = ChangeStep::asking_repeat;
      // A second buffer and completion event keep the repetition apart from the first entry. The
      // descriptor is borrowed from application 97.
      code_query(g_start_query, g_repeat, kTextRepeatCode, 74, EV_CODE_REPEATED);
      return APPL_HANDLED;
    case EV_CODE_REPEATED:
      if (g_change != ChangeStep::asking_repeat) return code;
      // The code is set only after both entries match. A mismatch or a failed store goes back to
      // the new code, not to the old one.
      if (g_entry == g_repeat && security_code_set(entry_text())) {
        wipe_entries();
        sim_code_note(NOTE_KIND_INFO, kTextCodeChanged);
        return APPL_CLOSE_DONE;
      }
      sim_code_note(NOTE_KIND_ERROR, kTextWrongCode);
      g_change = ChangeStep::asking_new;
      code_query(g_prompt_query, g_entry, kTextNewCode, 74, QUERY_EVENT_COMPLETE);
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      query_off();
      wipe_entries();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t security_level_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      raise(APPL_START, 1, APPL_CODE_PROMPT);
      return APPL_HANDLED;
    case APPL_RESUME:
      if (!resumed_ok()) return APPL_CLOSE;
      // The SIM is added after the right code and before the menu, so this happens even if no
      // level is chosen.
      known_sim_add();
      raise(EV_LEVEL_MENU);
      return APPL_HANDLED;
    case EV_LEVEL_CHOSEN:
      if (g_hooks.pb_lists_clear_all) g_hooks.pb_lists_clear_all();
      security_level_set(static_cast<std::uint16_t>(arg(1)));
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// The check word is stored after the level word, so that it belongs to the new level, and the
// settings are saved last. For an unknown level those two steps still run, with the level kept.
void security_level_set(std::uint16_t level) {
  if (level == SECURITY_LEVEL_LAST_SIM || level == SECURITY_LEVEL_MEMORY || level == SECURITY_LEVEL_NEW_SIM)
    w(UI_WORD_SECURITY_LEVEL) = level;
  security_check_word_store();
  if (g_hooks.ui_settings_save) g_hooks.ui_settings_save();
}

std::uint16_t sim_start_check_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
    case APPL_REENTER:
      // A yes from sim_start_check_run is used once and saves a second check. Later entries find
      // the flag false and ask security_sim_check again.
      if (std::exchange(g_sim_check_asked, false) || security_sim_check()) {
        raise(APPL_START, 1, APPL_CODE_AT_SIM_START);
        return APPL_HANDLED;
      }
      return sim_check_done();
    case APPL_RESUME:
      // A prompt that ended without the right code leads back to the check, which asks again as
      // long as the SIM needs it.
      if (!resumed_ok()) return reenter(APPL_SIM_START_CHECK);
      sim_code_note(NOTE_KIND_INFO, kTextNewSimAccepted);
      known_sim_add();
      if (g_hooks.pb_lists_clear_all) g_hooks.pb_lists_clear_all();
      return sim_check_done();
    default:
      return code;
  }
}

bool sim_start_check_run() {
  g_sim_check_asked = security_sim_check();
  if (!g_sim_check_asked) sim_check_report();
  return g_sim_check_asked;
}

// Refusals here return without a reply. Type 1 sends none on success either, while types 2 and 3
// answer through remote_sim_request.
void remote_security_setting(std::uint8_t type, std::uint8_t kind, const char* code) {
  if (w(UI_WORD_SIM) != SIM_STATE_READY && w(UI_WORD_SIM_LOCKED) != 1) return;
  switch (type) {
    case 1: {
      std::uint16_t level = 0;
      if (kind == 1) level = SECURITY_LEVEL_NEW_SIM;
      else if (kind == 4) level = SECURITY_LEVEL_MEMORY;
      else if (kind == 2) level = SECURITY_LEVEL_LAST_SIM;
      // An unknown kind leaves before the code is verified, so it does not count as an attempt.
      if (level == 0 || !security_code_verify(code)) return;
      security_level_set(level);
      return;
    }
    case 2: {
      std::uint8_t table[8] = {};
      const PinAppHooks& h = pin_app_hooks();
      // Both low bits of the first byte must be set: 0x07 & 3 is 3 and passes, 0x01 & 3 is 1 and
      // is refused.
      if ((kind != 1 && kind != 2) || !h.service_table || !h.service_table(table) || (table[0] & 3) != 3) return;
      if (g_remote.state == 1) return;
      remote_sim_request(0, kind == 1 ? EV_PIN_OFF : EV_PIN_ON, code, nullptr);
      return;
    }
    case 3: {
      const std::uint8_t s = pin2_status();
      if ((kind != 1 && kind != 2) || w(UI_WORD_PIN2_ASKED) != 2 || (s != 1 && s != 2) || g_remote.state == 1) return;
      remote_sim_request(0, EV_PIN2_VERIFY, code, nullptr);
      return;
    }
    default:
      return;
  }
}

void remote_security_change(std::uint8_t kind, const char* old_code, const char* new_code) {
  // One SIM request at a time: a second would overwrite the code copies the first still points to.
  if (g_remote.state == 1) return reply(129);
  switch (kind) {
    case 1:
      // The same counter and lock-out as the keypad: a remote check is no way round them.
      if (!security_code_verify(old_code)) return reply(136);
      return reply(security_code_set(new_code) ? 1 : 125);
    case 2:
      if (w(UI_WORD_PIN_LOCKED) == 1) return reply(121);
      // "123" has length 3 and is refused, "1234" goes on. A code above SIM_CODE_MAX is caught
      // later by copy_code, with the same answer 125.
      if (new_code == nullptr || strnlen(new_code, SIM_CODE_MAX + 1) <= 3) return reply(125);
      return remote_sim_request(2, EV_PIN_CHANGE, old_code, new_code);
    case 3:
      switch (pin2_status()) {
        case SIM_INFO_NO_PIN2: return reply(120);
        case SIM_INFO_PIN2_BLOCKED: return reply(137);
        case SIM_INFO_PIN2_VERIFY_REQUIRED:
        case SIM_INFO_PIN2_VERIFY_OK: return remote_sim_request(3, EV_PIN2_CHANGE, old_code, new_code);
        default: return reply(121);
      }
    default:
      return reply(125);
  }
}

void remote_security_request(std::uint8_t kind, const char* code, const char* new_code) {
  if (g_remote.state == 1) return reply(129);
  const std::uint8_t state = sim_state_code_get();
  if (state == 7) return reply(111);
  if (state == 6) return reply(139);
  constexpr std::uint8_t kKindOfState[] = {0, 2, 4, 1, 3, 5};  // state 1..5: the kind it takes
  // The state has to fit the kind asked for. In state 2 the table gives kind 4, the unblocking, so
  // a kind 2 request gets 136. States outside 1 to 5 skip this test, which also keeps the index
  // inside the table.
  if (state >= 1 && state <= 5 && kKindOfState[state] != kind) return reply(136);
  switch (kind) {
    case 1:
      if (!security_code_verify(code)) return reply(136);
      raise(EV_REMOTE_CODE_OK);
      return reply(1);
    case 2: return remote_sim_request(kind, EV_PIN_VERIFY, code, nullptr);
    case 3: return remote_sim_request(kind, EV_PIN2_VERIFY, code, nullptr);
    case 4: return remote_sim_request(kind, EV_PIN_UNBLOCK, code, new_code);
    case 5: return remote_sim_request(kind, EV_PIN2_UNBLOCK, code, new_code);
    default: return reply(125);
  }
}

void remote_security_state() { reply(sim_state_code_get()); }

void remote_security_result(std::uint8_t result) {
  // An answer that no remote request waits for is ignored. Otherwise the state is 2 while the
  // reply runs, and remote_done then wipes the copies and returns it to 0.
  if (g_remote.state != 1) return;
  g_remote.state = 2;
  reply(result);
  remote_done();
}

std::uint8_t remote_security_busy() { return g_remote.state; }

void security_prompts_reset() {
  // The hooks go too and must be set again before replies or saving work.
  g_hooks = {};
  wipe_entries();
  g_emergency_started = false;
  g_sim_check_asked = false;
  g_change = ChangeStep::asking_old;
  remote_done();
}
