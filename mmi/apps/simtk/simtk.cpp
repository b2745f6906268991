/*
 * Runs the commands a SIM sends to the phone and returns a terminal response for them. A command
 * record enters through simtk_command_feed or simtk_router_call, is held in S.current, is screened
 * against the lock, the browser and the open application, and is then started as an application
 * whose handler takes the UI events. Handlers finish through answer(), which sends the response,
 * frees the record and lets the next command in; SET UP MENU is stored instead and outlives the
 * commands run after it. The shared state S, the platform hooks H and the screen functions V are
 * single instances without locking, so hooks and screens have to be set, and simtk_install called,
 * before the first command arrives.
 */
#include "mmi/apps/simtk/simtk.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "host/services/esim_trace.h"
#include "mmi/apps/messages/msg_record.h"
#include "mmi/apps/simtk/infonum.h"
#include "mmi/apps/simtk/simtk_coding.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"

namespace {

constexpr std::uint8_t LIST_MENU = 36;
constexpr std::uint8_t LIST_SELECT = 37;
constexpr std::uint8_t NOTE_WAIT = 52;
constexpr std::uint8_t NOTE_SIM_TEXT = 80;
constexpr std::uint8_t NOTE_DISPLAY = 81;
constexpr std::uint8_t NOTE_DISPLAY_NEXT = 82;
constexpr std::uint8_t NOTE_ERROR = 2;
constexpr std::uint8_t SOFTNOTE_SIMTK = 36;
constexpr std::uint8_t SOFTNOTE_BUSY = 13;
constexpr std::uint16_t EV_SOFTNOTE_CLEARED = 1522;
// The SMS, SS and USSD screens also raise this event themselves when no confirmation is wanted, so
// one case in the handler does the sending on both paths.
constexpr std::uint16_t EV_QUERY_COMPLETE = 1400;
constexpr std::uint16_t EV_QUERY_CLOSED = 1408;
constexpr std::uint16_t EV_QUERY_IDLE = 1432;
constexpr std::uint16_t EV_NOTE_TIMEOUT = 1433;
// Help (0x13 with the highlighted item) is not offered: its event, 1445, is the display
// light timer's expiry here, which comes after every key press.
constexpr std::uint16_t EV_MENU_BACK = 1515;
constexpr std::uint16_t EV_KEY_DOWN = 200;
constexpr std::uint16_t EV_KEY_UP = 201;
constexpr std::uint16_t EV_BROWSER_REDRAW = 2921;
constexpr std::uint16_t EV_CALL_SETUP = 2816;
constexpr std::uint16_t EV_DIAL_IDLE = 2606;
constexpr std::uint16_t EV_CALL_WINDOW = 6034;
constexpr std::uint8_t KEY_BACK = 26, KEY_CLEAR = 18, KEY_SEND = 25;
// Each BCD byte unpacks to two characters; the two extra places include the terminating zero.
constexpr std::size_t SS_TEXT = SIMTK_BCD_BYTES * 2 + 2;

// SEND SMS: its text shown, the default centre asked for, the user typing a centre.
enum class SmsStage : std::uint8_t { kShown, kParams, kCentre };

// Everything that outlives a single event, as a handler is entered afresh for each one. Both
// record pointers own their block: they are released through record_free, which also clears them,
// and a non-null current is what marks a command as running.
struct State {
  SimtkCommand* menu = nullptr;  // the stored SET UP MENU; lives until the next one
  std::array<Ucs2Char, SIMTK_MENU_TITLE_CHARS + 1> menu_title{};
  SimtkCommand* current = nullptr;  // the command being run
  std::uint8_t busy_flags = 0;  // bit 0 SMS confirmation shown, 1 confirmed, 2 answered, 3 with the network
  // Set while the Back timer runs. A key release or timer expiry that finds it false is not taken
  // as the end of a command.
  bool back_pending = false;
  bool soft_note_pending = false;  // the "locked" soft note waits for the user
  // Zero means no tone is playing; the stop paths test it, so a tone already stopped is not
  // stopped again.
  std::uint8_t tone = 0;
  bool redial = false;
  bool hidden = false;  // GET INPUT with hidden entry: its text is never traced
  bool get_inkey = false;
  // Most characters taken from the entry: 1 for GET INKEY, for GET INPUT the command's maximum cut
  // to the limit of its entry mode.
  std::uint8_t input_max = 0;
  // Tells which request still waits for the network, SS or USSD. Any other value makes
  // ss_answer_take refuse a network answer.
  std::uint8_t ss_owner = 0;
  // The buffer alpha_or returns, so one alpha text is valid only until the next call.
  std::array<Ucs2Char, SIMTK_ALPHA_CHARS + 1> note_text{};
  std::array<Ucs2Char, SIMTK_DISPLAY_CHARS + 1> text{};
  // Text the entry screen starts with. GET INPUT puts the default text or a too short entry here,
  // SEND SMS a refused centre number.
  std::array<Ucs2Char, SIMTK_INPUT_MAX + 1> input{};
  std::array<char, SS_TEXT> ss{};
  std::array<char, SIMTK_IDLE_DIGITS + 2> number{};
  SmsStage sms_stage = SmsStage::kShown;
};
State S;
SimtkHooks H;
SimtkScreens V;

// Without the hook every word reads 0: not locked, no confirmation, no browser, and a service word
// other than 1, with which SET UP CALL dials only emergency numbers.
std::uint16_t word(int n) { return H.ui_word_get != nullptr ? H.ui_word_get(n) : 0; }
void word_set(int n, std::uint16_t v) {
  if (H.ui_word_set != nullptr) H.ui_word_set(n, v);
}
// The caller states in count how many of a, b and c the event carries; the values alone do not
// show it, since 0 can be a real argument.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  if (H.event_raise != nullptr) H.event_raise(code, count, a, b, c);
}
void timer_start(std::uint16_t id, std::uint16_t ticks) {
  if (H.timer_start != nullptr) H.timer_start(id, ticks);
}
void timer_stop(std::uint16_t id) {
  if (H.timer_stop != nullptr) H.timer_stop(id);
}
std::uint16_t current_application() { return H.current_application != nullptr ? H.current_application() : 0; }
bool emergency_call() { return H.emergency_call_active != nullptr && H.emergency_call_active(); }
bool browser_active() { return word(SIMTK_WORD_BROWSER) == 1; }
// Counts from 1: arg(1) is UiEventArgs.arg[0]. An n of 0 would index before the array.
std::uintptr_t arg(std::size_t n) { return UiEventArgs.arg[n - 1]; }

void text_of(std::uint16_t id, Ucs2Char* out, std::size_t chars) {
  // Ends the text first, so that without a text hook the caller gets an empty string instead of
  // stale characters. The buffer must hold at least one character.
  out[0] = 0;
  if (V.text_get != nullptr) V.text_get(id, out, chars);
}
void note(std::uint8_t kind, const Ucs2Char* text) {
  if (V.note_show != nullptr) V.note_show(kind, text);
}
void note_remove(std::uint8_t kind) {
  if (V.note_remove != nullptr) V.note_remove(kind);
}
void view_close() {
  if (V.view_close != nullptr) V.view_close();
}
void list_close(std::uint8_t list) {
  if (V.list_close != nullptr) V.list_close(list);
}

void record_free(SimtkCommand*& record) {
  if (record != nullptr) {
    // The record was built by placement new in an os_mem block, so it is destroyed by hand and the
    // block handed back; delete would not match that allocation.
    record->~SimtkCommand();
    os_mem_free(record);
  }
  // The parameter is a reference, so this clears the caller's own pointer, S.current or S.menu for
  // instance, and a second call does nothing.
  record = nullptr;
}

// The simp_* entries with the records they take.
void respond_default(const SimtkCommand& c, const SimtkResponse& r, bool) {
  // A response without additional information is passed on with 0 here. Only the SS and USSD
  // records also carry the length that tells the two cases apart.
  const std::uint8_t additional = r.additional_length > 0 ? r.additional[0] : 0;
  auto block = [](std::size_t n) { return static_cast<std::uint8_t*>(os_mem_alloc(n)); };
  // Copies the response text into a block of its own with a zero behind it. A null result stands
  // for no text as well as for a failed allocation.
  auto text_block = [&]() -> char* {
    if (!r.text_present) return nullptr;
    auto* t = reinterpret_cast<char*>(block(std::size_t{r.text_length} + 1));
    if (t == nullptr) return nullptr;
    std::memcpy(t, r.text.data(), r.text_length);
    t[r.text_length] = 0;
    return t;
  };
  switch (c.type) {
    case SIMTK_SELECT_ITEM: {
      const std::uint8_t record[3] = {r.result, additional, r.item};
      simp_select_item_status(record);
      break;
    }
    case SIMTK_DISPLAY_TEXT:
      // The result travels in an allocated block here, unlike the records on the stack in the
      // other cases. If the block cannot be had, no status call is made, yet answer_record still
      // releases the command.
      if (std::uint8_t* b = block(2)) {
        b[0] = r.result;
        b[1] = additional;
        simp_display_text_status(b);  // it releases the block
      }
      break;
    case SIMTK_GET_INKEY: case SIMTK_GET_INPUT:
      if (std::uint8_t* b = block(2)) {
        b[0] = r.result;
        b[1] = additional;
        char* t = text_block();
        if (c.type == SIMTK_GET_INKEY)
          simp_get_inkey_status(b, t);
        else
          simp_get_input_status(b, t);
      }
      break;
    case SIMTK_SEND_SS: case SIMTK_SEND_USSD:
      if (std::uint8_t* b = block(3)) {
        b[0] = r.result;
        // The length goes in front of the value: a result with no additional byte gives {result,
        // 0, 0}, one with additional 0 gives {result, 1, 0}.
        b[1] = r.additional_length;
        b[2] = additional;
        char* t = text_block();
        if (c.type == SIMTK_SEND_SS)
          simp_send_ss_status(b, t);
        else
          simp_send_ussd_status(b, t);
      }
      break;
    case SIMTK_PLAY_TONE: {
      const std::uint8_t record[2] = {r.result, additional};
      simp_play_tone_status(record);
      break;
    }
    case SIMTK_SETUP_CALL: {
      const std::uint8_t record[2] = {r.result, additional};
      simp_setup_call_status(record);
      break;
    }
    case SIMTK_SEND_SMS: {
      const std::uint8_t record[2] = {r.result, additional};
      simp_send_sms_status(record);
      break;
    }
    default: break;
  }
}

// The terminal response as the SIM receives it; a hidden entry's text shows only its length.
void response_trace(const SimtkCommand& c, const SimtkResponse& r, bool hidden) {
  // Works on a copy, because the response itself must still reach the SIM with its text. Clearing
  // text_present makes the encoder leave the hidden text out of the traced bytes.
  SimtkResponse shown = r;
  if (hidden) shown.text_present = false;
  std::array<std::uint8_t, 300> bytes{};
  const std::size_t n = simtk_response_encode(c, shown, bytes.data(), bytes.size());
  std::array<char, 3 * 300 + 1> hex{};
  std::size_t k = 0;
  // Each byte adds two hex digits and snprintf rewrites the zero behind them, so 300 bytes need
  // 601 of the 901 characters.
  for (std::size_t i = 0; i < n; ++i) k += static_cast<std::size_t>(std::snprintf(hex.data() + k, hex.size() - k, "%02X", bytes[i]));
  if (hidden && r.text_present)
    EsimTrace("simtk_terminal_response: %s (hidden text of %u bytes)\n", hex.data(), unsigned{r.text_length});
  else
    EsimTrace("simtk_terminal_response: %s\n", hex.data());
}

// Answers record and releases it; the SIM may send its next command then.
void answer_record(SimtkCommand*& record, const SimtkResponse& r, bool hidden) {
  // The trace and the response both read the command, so they have to come before the release.
  response_trace(*record, r, hidden);
  if (H.respond != nullptr)
    H.respond(*record, r, hidden);
  else
    respond_default(*record, r, hidden);
  // When the call comes from answer(), record is S.current itself. It has to be null before the
  // answered hook runs, since that hook may bring the next command and simtk_command_start refuses
  // one while S.current is set.
  record_free(record);
  if (H.answered != nullptr) H.answered();
}

// The common way to end the running command. The first answer clears S.current, so a second one
// for the same command returns here and sends nothing.
void answer(const SimtkResponse& r) {
  if (S.current == nullptr) return;
  // The flags are reset before answer_record, not after it: a command started from within the
  // answered hook would otherwise lose the values it has just set. The hidden flag is kept in a
  // local for the trace.
  S.ss_owner = SIMTK_OWNER_ANSWERED;
  const bool hidden = S.hidden;
  S.hidden = false;
  S.back_pending = false;
  timer_stop(SIMTK_TIMER_BACK);
  answer_record(S.current, r, hidden);
}

SimtkResponse response_of(std::uint8_t result, std::uint8_t additional) {
  SimtkResponse r;
  r.result = result;
  // 0xFF means no additional information, so an additional byte of 0xFF cannot be asked for here.
  // simtk_ss_answer fills the field itself and can therefore send one.
  if (additional != 0xFF) {
    r.additional_length = 1;
    r.additional[0] = additional;
  }
  return r;
}

// Note 52 bridges the time to the SIM's next command.
void wait_note() {
  Ucs2Char text[SIMTK_ALPHA_CHARS + 1];
  text_of(SIMTK_TEXT_WAIT, text, SIMTK_ALPHA_CHARS + 1);
  note(NOTE_WAIT, text);
  timer_start(SIMTK_TIMER_WAIT, SIMTK_WAIT_TICKS);
}

// After the answer: the wait note, and the screen closes; over the browser, the browser
// draws its page again.
std::uint16_t close_answered() {
  wait_note();
  view_close();
  if (browser_active()) raise(EV_BROWSER_REDRAW);
  return APPL_CLOSE_DONE;
}

// Answers and shows the wait note; the screen closes.
std::uint16_t answer_close(std::uint8_t result, std::uint8_t additional = 0xFF) {
  // The response goes out while the command is still there; then the screen is closed. The result
  // is the handler's own return value, so callers write "return answer_close(...)" and must not
  // touch S.current afterwards.
  simtk_terminal_response(result, additional);
  return close_answered();
}

void start(std::uint16_t application, std::uintptr_t third = 0) {
  // A third argument of 0 counts as absent. GET INPUT, for example, raises APPL_START with three
  // arguments, application, 0 and SIMTK_EV_GET_INPUT, and the entry screen reads the last one as
  // arg(3).
  raise(APPL_START, third != 0 ? 3 : 1, application, 0, third);
}

bool is_key_back(std::uintptr_t key) { return key == KEY_BACK || key == KEY_CLEAR; }

// The alpha text of the current command, at most SIMTK_ALPHA_CHARS, or text id when empty.
const Ucs2Char* alpha_or(std::uint16_t fallback) {
  // Needs a running command, as S.current is used without a test.
  const SimtkCommand& c = *S.current;
  const std::size_t n = simtk_alpha_decode(c.alpha.bytes.data(), c.alpha.length, S.note_text.data(), SIMTK_ALPHA_CHARS);
  // A fallback of 0 asks for no standard text, and the result is then an empty string, not null.
  if (n == 0 && fallback != 0) text_of(fallback, S.note_text.data(), S.note_text.size());
  return S.note_text.data();
}

// The locked soft note's answer (1522 with its kind and the user's answer) comes to no
// application: a hook in front of the routers takes it, put in when the note is first shown.
std::uint16_t softnote_answer_hook(std::uint16_t code) {
  // Soft notes of other kinds raise the same event, so the kind is compared first. The code is
  // returned unchanged and the routers still see the event.
  if (UiEventArgs.arg[0] == SOFTNOTE_SIMTK) simtk_router_call("simtk_softnote_answer", 0, UiEventArgs.arg[1], 0);
  return code;
}
void softnote_hook_add() {
  static const UiEventHookEntry entry = {EV_SOFTNOTE_CLEARED, UI_HOOK_BEFORE_ROUTERS, softnote_answer_hook};
  // The note can be shown many times. Taking the entry out before adding it keeps it registered
  // once, so one answer is not delivered twice.
  ui_event_hooks_remove(&entry, 1);
  ui_event_hooks_add(&entry, 1);
}

// Screening of a command at the intake (the browser hand-over and the busy rules).
void command_screen_run(bool locked_checked) {
  // The tests run in a fixed order: lock, browser, open application, then the rule of the command
  // type. locked_checked is false on arrival and true once the user has accepted the soft note,
  // which would otherwise come up again.
  SimtkCommand* c = S.current;
  if (c == nullptr) return;
  const std::uint8_t type = c->type;
  if (!locked_checked) {
    // These four types run on a locked phone unless confirmation is switched on. With the lock
    // set, PLAY TONE goes on when the confirm word is 0 and waits when it is 1; GET INPUT waits in
    // both cases.
    const bool always = type == SIMTK_PLAY_TONE || type == SIMTK_SEND_SS || type == SIMTK_SEND_SMS ||
                        type == SIMTK_SEND_USSD;
    if (word(SIMTK_WORD_LOCKED) != 0 && (!always || word(SIMTK_WORD_CONFIRM) == 1)) {
      // The command stays in S.current while the note is open, so another command arriving
      // meanwhile is answered busy.
      S.soft_note_pending = true;
      if (H.event_raise != nullptr) softnote_hook_add();
      if (V.soft_note != nullptr) V.soft_note(SOFTNOTE_SIMTK, SIMTK_TEXT_LOCKED);
      return;
    }
  }
  const std::uint16_t app = current_application();
  // The greeting at power-up gives way to any screen started over it.
  constexpr std::uint16_t kApplGreeting = 257;
  // The screens a command may cover. Over any other application the command is answered busy,
  // except DISPLAY TEXT, which has its own test below, and the commands accepted during a browser
  // session.
  const bool shows = app == APPL_IDLE || app == APPL_MAIN_MENU || app == SIMTK_APPL_MENU || app == kApplGreeting;
  if (browser_active()) {
    // During a browser session four types are accepted. GET INPUT and DISPLAY TEXT are handed to
    // the browser, while SEND SMS and SELECT ITEM go on to the start below without the test of the
    // open application.
    if (type != SIMTK_SEND_SMS && type != SIMTK_DISPLAY_TEXT && type != SIMTK_GET_INPUT && type != SIMTK_SELECT_ITEM)
      return simtk_terminal_response(SIMTK_BUSY, 1);
    if (type == SIMTK_GET_INPUT || type == SIMTK_DISPLAY_TEXT) {
      // The browser session starts the screen over its page (simtk_browser_start); the record
      // stays the toolkit's until the command is answered or the session ends.
      if (type == SIMTK_GET_INPUT)
        raise(SIMTK_EV_BROWSER_TAKE, 3, type, reinterpret_cast<std::uintptr_t>(c), SIMTK_EV_GET_INPUT);
      else
        raise(SIMTK_EV_BROWSER_TAKE, 2, type, reinterpret_cast<std::uintptr_t>(c));
      // The command is left unanswered in S.current; simtk_browser_start looks for it there.
      return;
    }
  } else if (type != SIMTK_DISPLAY_TEXT && !shows) {
    return simtk_terminal_response(SIMTK_BUSY, 1);
  }
  switch (type) {
    case SIMTK_PLAY_TONE: start(SIMTK_APPL_TONE); break;
    case SIMTK_SETUP_CALL:
      // A call to a number is refused with busy, additional 2, while an emergency call is active.
      // A command with an empty address is still started, and its screen evaluates the address.
      if (c->address.length == 0 || !emergency_call())
        start(SIMTK_APPL_CALL);
      else
        simtk_terminal_response(SIMTK_BUSY, 2);
      break;
    case SIMTK_SEND_SS: start(SIMTK_APPL_SS); break;
    case SIMTK_SEND_USSD: start(SIMTK_APPL_USSD); break;
    case SIMTK_SEND_SMS: start(SIMTK_APPL_SMS); break;
    // GET INKEY and GET INPUT share one application; the third argument tells its handler which of
    // them was started.
    case SIMTK_GET_INKEY: start(SIMTK_APPL_INPUT, SIMTK_EV_GET_INKEY); break;
    case SIMTK_GET_INPUT: start(SIMTK_APPL_INPUT, SIMTK_EV_GET_INPUT); break;
    case SIMTK_SELECT_ITEM: start(SIMTK_APPL_SELECT); break;
    case SIMTK_DISPLAY_TEXT:
      // Qualifier bit 0 is the high priority mark, which skips this test. With 0x80 over a foreign
      // screen the answer is busy, additional 1; with 0x81 the text is shown. The emergency call
      // is named first when both reasons hold.
      if ((c->qualifier & 0x01) == 0 && (emergency_call() || (!shows && !browser_active())))
        simtk_terminal_response(SIMTK_BUSY, emergency_call() ? 2 : 1);
      else
        start(SIMTK_APPL_DISPLAY);
      break;
    default: simtk_terminal_response(SIMTK_BEYOND_CAPABILITY); break;
  }
}

}  // namespace

// Gives a default-initialised record, or null when memory is out. It must go back through
// simtk_command_release or be handed to a function that takes it over, such as
// simtk_command_start.
SimtkCommand* simtk_command_alloc() {
  void* block = os_mem_alloc(sizeof(SimtkCommand));
  return block != nullptr ? new (block) SimtkCommand{} : nullptr;
}

void simtk_command_release(SimtkCommand* record) { record_free(record); }

// True means the command was taken, which includes one refused with an error response. False means
// that nothing was sent to the SIM, either for want of memory or because the decoder dropped the
// bytes.
bool simtk_command_feed(const std::uint8_t* bytes, std::size_t n) {
  SimtkCommand* c = simtk_command_alloc();
  if (c == nullptr) return false;
  switch (simtk_command_decode(bytes, n, c)) {
    case SimtkDecode::dropped:
      record_free(c);
      return false;
    // The refusal sends the response and releases the record, so c must not be used afterwards.
    // The two error results differ only in the code the SIM receives.
    case SimtkDecode::inconsistent: simtk_command_refuse(c, SIMTK_INCONSISTENT); return true;
    case SimtkDecode::beyond: simtk_command_refuse(c, SIMTK_BEYOND_CAPABILITY); return true;
    case SimtkDecode::ok: break;
  }
  // A menu is stored rather than run: it does not occupy S.current and can be replaced while
  // another command is running.
  if (c->type == SIMTK_SETUP_MENU)
    simtk_setup_menu(c);
  else
    simtk_command_start(c);
  return true;
}

void simtk_hooks_set(const SimtkHooks& hooks) { H = hooks; }
SimtkHooks& simtk_hooks() { return H; }
void simtk_screens_set(const SimtkScreens& screens) { V = screens; }
const SimtkScreens& simtk_screens() { return V; }

// Takes over the record, which then lives as S.menu, or is released at once when it has no items.
// The old menu is freed first in both cases.
void simtk_setup_menu(SimtkCommand* record) {
  if (record == nullptr) return;
  if (S.menu != nullptr) {
    // An open menu screen would go on offering the old items, so it is asked to leave. Its list
    // points at g_item_texts and not into the record, which can therefore be freed straight away.
    if (S.menu->item_count > 0 && current_application() == SIMTK_APPL_MENU) raise(APPL_LEAVE_REQ);
    record_free(S.menu);
  }
  S.menu_title.fill(0);
  if (record->item_count == 0) {
    // A menu without items takes the SIM's menu away.
    record_free(record);
  } else {
    S.menu = record;
    const std::size_t n = simtk_alpha_decode(record->alpha.bytes.data(), record->alpha.length, S.menu_title.data(),
                                             SIMTK_MENU_TITLE_CHARS);
    // A menu without a readable title gets the standard one, so simtk_menu_title is empty only
    // when there is no menu or no text is available.
    if (n == 0) text_of(SIMTK_TEXT_MENU, S.menu_title.data(), S.menu_title.size());
  }
  // This response does not pass through answer(), which would end the running command in
  // S.current.
  if (H.setup_menu_status != nullptr)
    H.setup_menu_status();
  else
    simp_setup_menu_status();
  if (H.menu_availability_update != nullptr) H.menu_availability_update();
  if (H.answered != nullptr) H.answered();
}

// Takes over the record in every case: it becomes S.current, or it is answered and released on the
// spot.
void simtk_command_start(SimtkCommand* record) {
  if (record == nullptr) return;
  // The refused record is answered directly, without answer(), so the state of the command already
  // running is left alone.
  if (S.current != nullptr) {
    // One command at a time: a second one while the first runs cannot be shown.
    answer_record(record, response_of(SIMTK_BUSY, 1), false);
    return;
  }
  S.current = record;
  S.hidden = false;
  // A soft note still open from an ended session must not decide about this command;
  // simtk_router_call ignores its answer once the flag is off.
  S.soft_note_pending = false;
  // DTMF has no screen and skips the screening. If the call module takes it, only the record is
  // freed here and no response is sent; otherwise the SIM gets busy with additional 7.
  if (record->type == SIMTK_SEND_DTMF) {
    // The call module sends the tones and answers; without one there is no call to send them in.
    if (H.call_control == nullptr || !H.call_control(2, *record)) simtk_terminal_response(SIMTK_BUSY, 7);
    else record_free(S.current);
    return;
  }
  // The wait note was there to cover the gap before this command, so it goes before the new screen
  // opens.
  timer_stop(SIMTK_TIMER_WAIT);
  note_remove(NOTE_WAIT);
  command_screen_run(false);
}

// Runs the command held back by the locked soft note. The browser and application tests are made
// again, because another screen may have opened while the note waited.
void simtk_command_run() { command_screen_run(true); }

// The record argument is only compared with S.current and never dereferenced, so a pointer to a
// record freed meanwhile is simply refused.
void simtk_browser_start(std::uint16_t application, std::uintptr_t record, std::uintptr_t third) {
  const SimtkCommand* c = S.current;
  // Only the command handed over, and only to its own screen: a late start after the session
  // ended or another command finds nothing to run.
  if (c == nullptr || record != reinterpret_cast<std::uintptr_t>(c)) return;
  const bool fits = (application == SIMTK_APPL_DISPLAY && c->type == SIMTK_DISPLAY_TEXT) ||
                    (application == SIMTK_APPL_INPUT && c->type == SIMTK_GET_INPUT && third == SIMTK_EV_GET_INPUT);
  if (fits) start(application, third);
}

// Meant for a record that has not become S.current. Only the local pointer is cleared by the
// release, so passing the running command would leave S.current pointing at freed memory.
void simtk_command_refuse(SimtkCommand* record, std::uint8_t result) {
  if (record == nullptr) return;
  answer_record(record, response_of(result, 0xFF), false);
}

// Ends the running command without a response to the SIM. The stored menu is kept.
void simtk_session_end() {
  timer_stop(SIMTK_TIMER_WAIT);
  timer_stop(SIMTK_TIMER_TONE);
  timer_stop(SIMTK_TIMER_BACK);
  note_remove(NOTE_WAIT);
  if (S.tone != 0 && H.tone_stop != nullptr) H.tone_stop();
  S.tone = 0;
  const std::uint16_t app = current_application();
  // Relies on the toolkit's application numbers being consecutive, from 69 for the menu to 77 for
  // SEND USSD. A new toolkit screen outside that range would not be closed here.
  if (app >= SIMTK_APPL_MENU && app <= SIMTK_APPL_USSD) {
    view_close();
    list_close(LIST_SELECT);
    raise(APPL_LEAVE_REQ);
  }
  // A leave request handled after this finds no command, so common_end closes the screen without
  // sending a response.
  record_free(S.current);
  S.ss_owner = SIMTK_OWNER_ANSWERED;
  S.hidden = false;
  S.busy_flags = 0;
}

void simtk_terminal_response(std::uint8_t result, std::uint8_t additional) {
  answer(response_of(result, additional));
}

bool simtk_command_pending() { return S.current != nullptr; }
const SimtkCommand* simtk_current_command() { return S.current; }
// Both are tested because simtk_session_end frees the command but leaves the redial flag as it
// was.
bool simtk_redial_active() { return S.redial && S.current != nullptr; }

// The call module's result for a SET UP CALL. It is ignored when another type of command is
// running. Resetting the call step also makes a redial expiry that is already on its way do
// nothing.
void simtk_setup_call_answer(std::uint8_t result, std::uint8_t additional) {
  if (S.current == nullptr || S.current->type != SIMTK_SETUP_CALL) return;
  timer_stop(SIMTK_TIMER_REDIAL);
  S.redial = false;
  word_set(SIMTK_WORD_CALL_STEP, 0);
  simtk_terminal_response(result, additional);
}
std::uint8_t simtk_ss_owner() { return S.ss_owner; }

namespace {
// Only the request the toolkit handed on is answered, and only once: a late answer must not
// end whatever command runs by then.
bool ss_answer_take() {
  if (S.current == nullptr || (S.ss_owner != SIMTK_OWNER_SS && S.ss_owner != SIMTK_OWNER_USSD)) return false;
  // Taking the answer marks the owner as answered, so the second of two answers fails the test
  // above. Clearing bit 3 lets menu selections through again.
  S.ss_owner = SIMTK_OWNER_ANSWERED;
  S.busy_flags = static_cast<std::uint8_t>(S.busy_flags & ~0x08);
  return true;
}
}  // namespace

void simtk_ss_answer(std::uint8_t kind, const std::uint8_t* data, std::size_t length) {
  if (!ss_answer_take()) return;
  SimtkResponse r = response_of(SIMTK_OK, 0xFF);
  // Kind 0 carries at most one byte, sent as additional information; any other kind carries text.
  // With data {0x00, 0x12}, kind 0 sends additional 0x00 and ignores the rest.
  if (kind == 0) {
    if (data != nullptr && length > 0) {
      r.additional_length = 1;
      r.additional[0] = data[0];
    }
  } else if (data != nullptr) {
    r.text_present = true;
    r.text_dcs = 0x04;
    // Text longer than the response can hold is cut, not refused.
    r.text_length = static_cast<std::uint8_t>(length < r.text.size() ? length : r.text.size());
    std::memcpy(r.text.data(), data, r.text_length);
  }
  answer(r);
}

void simtk_ss_error_answer(std::uint8_t error, const std::uint8_t* data, std::size_t length) {
  if (!ss_answer_take()) return;
  // The map turns the network's error into a result and perhaps an additional byte; without one,
  // 0xFF is passed, which response_of leaves out.
  const SimtkAnswer a = simtk_ss_error_map(error, data, length);
  simtk_terminal_response(a.result, a.has_additional ? a.additional : 0xFF);
}

void simtk_ussd_answer(std::uint8_t result, std::uint8_t additional, const std::uint8_t* text, std::size_t length,
                       std::uint8_t dcs) {
  if (!ss_answer_take()) return;
  SimtkResponse r = response_of(result, additional);
  // An empty answer is sent without a text field instead of with one of length 0.
  if (text != nullptr && length > 0) {
    r.text_present = true;
    r.text_dcs = dcs;
    r.text_length = static_cast<std::uint8_t>(std::min(length, r.text.size()));
    std::memcpy(r.text.data(), text, r.text_length);
  }
  answer(r);
}

std::uint8_t simtk_busy_flags() { return S.busy_flags; }

bool simtk_menu_present() { return S.menu != nullptr; }
const Ucs2Char* simtk_menu_title() { return S.menu_title.data(); }

// ---- application 69: the SIM services menu ----

namespace {

// Static because g_items hands the list screen pointers into it. Lists 36 and 37 share it, so
// building one overwrites the texts of the other.
std::array<std::array<Ucs2Char, SIMTK_ALPHA_CHARS + 1>, SIMTK_ITEMS_MAX> g_item_texts{};
std::array<SimtkItemText, SIMTK_ITEMS_MAX> g_items{};

// Builds list 36 or 37 of a menu record; false when the screen cannot take it.
bool items_list_open(std::uint8_t list, const SimtkCommand& c, const Ucs2Char* title) {
  // Stays 0, the first item, when the command names no default or names an id that is not in the
  // list.
  std::uint8_t default_index = 0;
  for (std::size_t i = 0; i < c.item_count; ++i) {
    simtk_alpha_decode(c.items[i].text.data(), c.items[i].length, g_item_texts[i].data(), SIMTK_ALPHA_CHARS);
    g_items[i] = {c.items[i].id, g_item_texts[i].data()};
    // The command names its default by item id while the list wants a position: with ids 5, 7, 9
    // and default 9 the index is 2. If an id occurs twice, the last one counts.
    if (c.item_id_present && c.items[i].id == c.default_item) default_index = static_cast<std::uint8_t>(i);
  }
  return V.list_open != nullptr && V.list_open(list, title, g_items.data(), c.item_count, default_index, SIMTK_EV_ITEM);
}

// Tells the SIM which menu item was chosen. This is not the response to a command, so S.current is
// not involved; the SIM may follow it with a command, hence the wait note and the answered hook.
void menu_select(std::uint8_t item, bool help) {
  if (H.menu_selection != nullptr)
    H.menu_selection(item, help);
  else
    simp_menu_selection(item);
  wait_note();
  if (H.answered != nullptr) H.answered();
}

// A key pressed while a toolkit tone plays stops it (PLAY TONE answered 0x11).
bool tone_key() {
  // With no tone playing the result is false, and the menu handler passes the key on unchanged.
  if (S.tone == 0) return false;
  if (H.tone_stop != nullptr) H.tone_stop();
  S.tone = 0;
  timer_stop(SIMTK_TIMER_TONE);
  simtk_terminal_response(SIMTK_BACKWARD);
  return true;
}


}  // namespace

// Handler of the menu screen. An event it does not use is returned as its own code, the convention
// of the other handlers too.
std::uint16_t simtk_menu_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      if (S.menu == nullptr) return APPL_CLOSE_BACKSTEP;
      std::array<Ucs2Char, SIMTK_MENU_TITLE_CHARS + 1> title = S.menu_title;
      // The title line has no room for line breaks, so "SIM\nmenu" is shown as "SIM menu". Only
      // the local copy changes, and the comparison below uses the stored title.
      for (auto& ch : title)
        if (ch == '\n' || ch == '\r') ch = ' ';
      const SimtkCommand& m = *S.menu;
      // A menu of one item named like the menu itself would be a list with nothing to choose, so
      // the item is selected at once and the screen closes.
      if (m.item_count == 1) {
        std::array<Ucs2Char, SIMTK_ALPHA_CHARS + 1> item{};
        simtk_alpha_decode(m.items[0].text.data(), m.items[0].length, item.data(), SIMTK_ALPHA_CHARS);
        if (ucs2_strcmp(item.data(), S.menu_title.data()) == 0) {
          menu_select(m.items[0].id, false);
          return APPL_CLOSE_DONE;
        }
      }
      if (!items_list_open(LIST_MENU, m, title.data())) return APPL_CLOSE_BACKSTEP;
      return APPL_HANDLED;
    }
    case SIMTK_EV_ITEM:
      // Bit 3 means a toolkit SS or USSD request is still with the network. The selection is not
      // sent to the SIM, and the list stays open for another try.
      if (S.busy_flags & 0x08) {
        if (V.soft_note != nullptr) V.soft_note(SOFTNOTE_BUSY, SIMTK_TEXT_BUSY);
        return APPL_HANDLED;
      }
      menu_select(static_cast<std::uint8_t>(arg(1)), false);
      return APPL_HANDLED;
    case EV_KEY_DOWN:
      return tone_key() ? APPL_HANDLED : code;
    case APPL_RESUME:
      // The SIM may have replaced or withdrawn its menu while another screen covered this one, so
      // the list is built again from the record stored now.
      if (S.menu == nullptr) {
        list_close(LIST_MENU);
        return APPL_CLOSE_BACKSTEP;
      }
      if (!items_list_open(LIST_MENU, *S.menu, S.menu_title.data())) return APPL_CLOSE_BACKSTEP;
      return APPL_HANDLED;
    case 6030: case 6032: case EV_CALL_WINDOW:
      list_close(LIST_MENU);
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      list_close(LIST_MENU);
      return APPL_LEAVE_OK;
    case APPL_BACK: case EV_MENU_BACK:
      list_close(LIST_MENU);
      return APPL_CLOSE_BACKSTEP;
    default: return code;
  }
}

// ---- the command screens: the ends they share ----

namespace {

// The Back timer's three ends: Back pressed starts it; a Back or Clear key released while
// it runs answers 0x11 (backward move); its expiry answers 0x10 (session ended).
std::uint16_t back_pressed(std::uint16_t ticks) {
  // Nothing is answered yet: common_end decides between the two results by whether the key release
  // or the timer comes first.
  S.back_pending = true;
  timer_start(SIMTK_TIMER_BACK, ticks);
  return APPL_HANDLED;
}

// Events every command screen ends the same way; 0 when code is not one of them.
std::uint16_t common_end(std::uint16_t code) {
  switch (code) {
    case SIMTK_EV_BACK_TIMER:
      // An expiry that crossed the key release finds the flag cleared and is swallowed, so the
      // command is not answered a second time.
      if (!S.back_pending) return APPL_HANDLED;
      S.back_pending = false;
      return answer_close(SIMTK_SESSION_ENDED);
    case EV_KEY_UP:
      if (S.back_pending && is_key_back(arg(1))) {
        S.back_pending = false;
        timer_stop(SIMTK_TIMER_BACK);
        return answer_close(SIMTK_BACKWARD);
      }
      // 0 tells the calling handler that the event is not a shared end, so a real end must return
      // something other than 0.
      return 0;
    case APPL_LEAVE_REQ:
      // The screen can be told to leave after its command was answered. Then it only closes, with
      // neither a second response nor a wait note.
      if (S.current != nullptr) {
        simtk_terminal_response(SIMTK_SESSION_ENDED);
        wait_note();
      }
      view_close();
      return APPL_LEAVE_OK;
    case SIMTK_EV_INCOMING_CALL: return answer_close(SIMTK_BUSY, 2);
    // The session is over on the SIM's side, so the screen closes without a response.
    case SIMTK_EV_SESSION_END:
      view_close();
      return APPL_CLOSE_DONE;
    default: return 0;
  }
}

}  // namespace

// ---- application 70: SELECT ITEM ----

std::uint16_t simtk_select_item_handler(std::uint16_t code) {
  // Without a command an entering screen closes at once and other events pass on. Leave requests
  // and session ends are let through because they must still close the screen. The other command
  // screens open with the same guard, and two of them let one more event in.
  if (S.current == nullptr && code != APPL_LEAVE_REQ && code != SIMTK_EV_SESSION_END) return code == APPL_ENTER ? APPL_CLOSE_DONE : code;
  switch (code) {
    case APPL_ENTER: {
      std::array<Ucs2Char, SIMTK_ALPHA_CHARS + 1> title{};
      simtk_alpha_decode(S.current->alpha.bytes.data(), S.current->alpha.length, title.data(), SIMTK_ALPHA_CHARS);
      if (!items_list_open(LIST_SELECT, *S.current, title.data())) return answer_close(SIMTK_BEYOND_CAPABILITY);
      return APPL_HANDLED;
    }
    case SIMTK_EV_ITEM: {
      SimtkResponse r = response_of(SIMTK_OK, 0xFF);
      r.item_present = true;
      r.item = static_cast<std::uint8_t>(arg(1));
      // answer_close is not used here because the response carries the item, and because this
      // screen is a list, closed with list_close.
      answer(r);
      wait_note();
      list_close(LIST_SELECT);
      return APPL_CLOSE_DONE;
    }
    case APPL_BACK: case EV_MENU_BACK: return back_pressed(SIMTK_BACK_TICKS);
    case SIMTK_EV_SESSION_END:
      list_close(LIST_SELECT);
      return APPL_CLOSE_DONE;
    default: {
      const std::uint16_t end = common_end(code);
      // common_end closes the view but knows nothing of the list, so it is taken down here on
      // every shared end.
      if (end != 0) list_close(LIST_SELECT);
      return end != 0 ? end : code;
    }
  }
}

// ---- application 72: DISPLAY TEXT ----

std::uint16_t simtk_display_text_handler(std::uint16_t code) {
  if (S.current == nullptr && code != APPL_LEAVE_REQ && code != SIMTK_EV_SESSION_END) return code == APPL_ENTER ? APPL_CLOSE_DONE : code;
  // Qualifier bit 7 set means the text stays until the user clears it; otherwise it is a note that
  // the timer ends. Nearly every case below depends on this.
  const bool user_clear = S.current != nullptr && (S.current->qualifier & 0x80) != 0;
  switch (code) {
    case APPL_ENTER: {
      const SimtkText& t = S.current->text;
      if (simtk_dcs_compressed(t.dcs)) return answer_close(SIMTK_BEYOND_CAPABILITY);
      simtk_text_decode(t.dcs, t.length, t.bytes.data(), S.text.data(), SIMTK_DISPLAY_CHARS);
      if (!user_clear) {
        std::array<Ucs2Char, SIMTK_ALPHA_CHARS + 1> shown{};
        // The note takes only the first SIMTK_ALPHA_CHARS characters. The buffer is one longer and
        // starts zeroed, so a cut text is still terminated.
        std::memcpy(shown.data(), S.text.data(), SIMTK_ALPHA_CHARS * sizeof(Ucs2Char));
        note(NOTE_DISPLAY, shown.data());
        timer_start(SIMTK_TIMER_NOTE, SIMTK_WAIT_TICKS);
      } else if (V.message_show != nullptr) {
        V.message_show(S.text.data());
      } else if (V.text_show != nullptr) {
        V.text_show(S.text.data(), false);
      }
      return APPL_HANDLED;
    }
    case SIMTK_EV_NOTE_TIMER: case EV_NOTE_TIMEOUT: case SIMTK_EV_CLEAR:
      // A text waiting for the user must outlast the note timers, so of these three events only
      // SIMTK_EV_CLEAR ends it.
      if (user_clear && code != SIMTK_EV_CLEAR) return APPL_HANDLED;
      timer_stop(SIMTK_TIMER_NOTE);
      note_remove(NOTE_DISPLAY);
      return answer_close(SIMTK_OK);
    // Running into the idle time counts as no response only when the user was meant to clear the
    // text; a timed note is left to its own timer.
    case EV_QUERY_IDLE: return user_clear ? answer_close(SIMTK_NO_RESPONSE) : APPL_HANDLED;
    case EV_QUERY_COMPLETE:
      // The user cleared the text.
      return answer_close(SIMTK_OK);
    case EV_KEY_DOWN:
      if (is_key_back(arg(1))) return back_pressed(SIMTK_BACK_TICKS);
      // On a timed note any other key ends the text with the backward result, but Send is ignored.
      // A text waiting for the user is not ended by these keys.
      if (!user_clear && arg(1) != KEY_SEND) {
        note_remove(NOTE_DISPLAY);
        timer_stop(SIMTK_TIMER_NOTE);
        return answer_close(SIMTK_BACKWARD);
      }
      return APPL_HANDLED;
    case APPL_BACK: return back_pressed(SIMTK_BACK_TICKS_SHORT);
    default: {
      const std::uint16_t end = common_end(code);
      // The display note is separate from the view that common_end closes, so it needs its own
      // removal.
      if (end != 0) note_remove(NOTE_DISPLAY);
      return end != 0 ? end : code;
    }
  }
}

// ---- application 73: PLAY TONE ----

std::uint16_t simtk_play_tone_handler(std::uint16_t code) {
  if (S.current == nullptr && code != APPL_LEAVE_REQ && code != SIMTK_EV_SESSION_END) return code == APPL_ENTER ? APPL_CLOSE_DONE : code;
  // Used on every way out of the screen. The tone is set to 0 after stopping, so running it again
  // does not call tone_stop twice.
  auto stop = [] {
    if (S.tone != 0 && H.tone_stop != nullptr) H.tone_stop();
    S.tone = 0;
    timer_stop(SIMTK_TIMER_TONE);
  };
  switch (code) {
    case APPL_ENTER: {
      const SimtkCommand& c = *S.current;
      S.tone = simtk_tone_of(c.tone_present ? c.tone : 0);
      const std::uint32_t ms = c.duration_present
                                   ? simtk_duration_ms(c.duration_unit, c.duration_value, SIMTK_TONE_DEFAULT_MS)
                                   : SIMTK_TONE_DEFAULT_MS;
      // The timer takes 16 bits of ticks: 70000 ticks are cut to 65535. A duration shorter than
      // one tick divides to 0 and is raised to 1, so the timer still runs and the command gets its
      // answer.
      std::uint32_t ticks = ms / SIMTK_TICK_MS;
      if (ticks > 0xFFFF) ticks = 0xFFFF;
      if (ticks == 0) ticks = 1;
      timer_start(SIMTK_TIMER_TONE, static_cast<std::uint16_t>(ticks));
      if (V.text_show != nullptr) V.text_show(alpha_or(0), false);
      if (H.tone_play != nullptr) H.tone_play(S.tone);
      return APPL_HANDLED;
    }
    case SIMTK_EV_TONE_TIMER:
      stop();
      return answer_close(SIMTK_OK);
    case SIMTK_EV_CLEAR:
      stop();
      return answer_close(SIMTK_OK);
    case EV_QUERY_CLOSED:
      // Closing the text is turned into a Back event, so it goes through the Back timer below like
      // any other way back.
      raise(APPL_BACK);
      return APPL_HANDLED;
    case APPL_BACK: return back_pressed(SIMTK_BACK_TICKS_SHORT);
    case EV_QUERY_IDLE:
      stop();
      return answer_close(SIMTK_NO_RESPONSE);
    case EV_KEY_DOWN:
      if (is_key_back(arg(1))) return back_pressed(SIMTK_BACK_TICKS);
      if (arg(1) == KEY_SEND) return APPL_HANDLED;
      stop();
      return answer_close(SIMTK_BACKWARD);
    default: {
      const std::uint16_t end = common_end(code);
      // The shared ends know nothing of the tone, which would play on after the screen has closed.
      if (end != 0) stop();
      return end != 0 ? end : code;
    }
  }
}

// ---- application 74: GET INKEY and GET INPUT ----

namespace {

// The screening of a GET INPUT: 0 runs, else the answer.
std::uint8_t input_check(const SimtkCommand& c, std::uint8_t* max) {
  // Qualifier bit 0 allows letters, bit 1 asks for UCS2 and bit 2 hides the entry.
  const bool alphabet = (c.qualifier & 0x01) != 0, ucs2 = (c.qualifier & 0x02) != 0, hidden = (c.qualifier & 0x04) != 0;
  // Hidden takes precedence over UCS2 when both bits are set. The smaller of this limit and the
  // command's own maximum applies, so a longer request is shortened, not refused.
  std::size_t limit = hidden ? SIMTK_INPUT_MAX_HIDDEN : ucs2 ? SIMTK_INPUT_MAX_UCS2 : SIMTK_INPUT_MAX;
  *max = static_cast<std::uint8_t>(c.max_length < limit ? c.max_length : limit);
  // Contradictions within the command are answered before things the phone cannot do. Hidden entry
  // with letters is one of them: only digits can be hidden.
  if (c.max_length < c.min_length) return SIMTK_INCONSISTENT;
  if (hidden && alphabet) return SIMTK_INCONSISTENT;
  if (c.default_text.present && simtk_dcs_compressed(c.default_text.dcs) && !ucs2) return SIMTK_INCONSISTENT;
  if (simtk_dcs_compressed(c.text.dcs)) return SIMTK_BEYOND_CAPABILITY;
  return 0;
}

void input_open() {
  // Opens the entry screen from S.current, S.get_inkey, S.input_max and S.input, so the handler
  // sets these first. It is called again after a too short entry.
  const SimtkCommand& c = *S.current;
  const bool alphabet = (c.qualifier & 0x01) != 0, ucs2 = (c.qualifier & 0x02) != 0;
  std::array<Ucs2Char, SIMTK_PROMPT_CHARS + 1> prompt{};
  // A command without a readable prompt gets a standard one, chosen by the command type and by
  // whether letters are allowed.
  if (simtk_text_decode(c.text.dcs, c.text.length, c.text.bytes.data(), prompt.data(), SIMTK_PROMPT_CHARS) == 0) {
    const std::uint16_t id = S.get_inkey ? (alphabet ? SIMTK_TEXT_INKEY_ALPHA : SIMTK_TEXT_INKEY_DIGITS)
                                         : (alphabet ? SIMTK_TEXT_INPUT_ALPHA : SIMTK_TEXT_INPUT_DIGITS);
    text_of(id, prompt.data(), prompt.size());
  }
  SimtkInputSpec spec{};
  // The prompt is a local array, so the screen has to copy it if it needs it after input_open
  // returns. The initial text lies in S and stays.
  spec.prompt = prompt.data();
  spec.initial = S.input.data();
  spec.min_length = S.get_inkey ? 1 : c.min_length;
  spec.max_length = S.get_inkey ? 1 : S.input_max;
  spec.digits_only = !alphabet;
  spec.hidden = !S.get_inkey && (c.qualifier & 0x04) != 0;
  spec.ucs2 = ucs2;
  spec.one_key = S.get_inkey;
  if (V.input_open != nullptr) V.input_open(spec);
}

// Digits mode takes only digits, '*', '#' and '+' ('+' not when hidden).
bool input_char_allowed(Ucs2Char ch, bool hidden) {
  return (ch >= '0' && ch <= '9') || ch == '*' || ch == '#' || (ch == '+' && !hidden);
}

}  // namespace

std::uint16_t simtk_get_input_handler(std::uint16_t code) {
  if (S.current == nullptr && code != APPL_LEAVE_REQ && code != SIMTK_EV_SESSION_END) return code == APPL_ENTER ? APPL_CLOSE_DONE : code;
  switch (code) {
    case APPL_ENTER: {
      const SimtkCommand& c = *S.current;
      // The type of the record counts as well as the start argument, so a GET INKEY is recognised
      // even if the application was started without it.
      S.get_inkey = arg(3) == SIMTK_EV_GET_INKEY || c.type == SIMTK_GET_INKEY;
      // Otherwise the entry would begin with what an earlier command or a centre number left in
      // the shared buffer.
      S.input.fill(0);
      if (S.get_inkey) {
        if (simtk_dcs_compressed(c.text.dcs)) return answer_close(SIMTK_BEYOND_CAPABILITY);
        S.input_max = 1;
      } else {
        // GET INKEY needs no such check because its length is fixed at one character.
        const std::uint8_t refused = input_check(c, &S.input_max);
        if (refused != 0) return answer_close(refused);
        // Set before anything is typed, so the response trace leaves the text out. answer() reads
        // the flag and clears it.
        S.hidden = (c.qualifier & 0x04) != 0;
        if (c.default_text.present)
          simtk_text_decode(c.default_text.dcs, c.default_text.length, c.default_text.bytes.data(), S.input.data(),
                            S.input_max);
      }
      input_open();
      return APPL_HANDLED;
    }
    case EV_QUERY_COMPLETE: {
      const SimtkCommand& c = *S.current;
      const Ucs2Char* typed = V.input_text != nullptr ? V.input_text() : nullptr;
      std::array<Ucs2Char, SIMTK_INPUT_MAX + 1> text{};
      std::size_t n = 0;
      const bool alphabet = (c.qualifier & 0x01) != 0;
      // Characters digits mode does not accept are skipped, not refused: "12p34" becomes "1234",
      // and with a maximum of 3 it becomes "123". The skipped ones do not use up the maximum.
      for (std::size_t i = 0; typed != nullptr && typed[i] != 0 && n < S.input_max; ++i) {
        const Ucs2Char ch = typed[i];
        if (!alphabet && !input_char_allowed(ch, S.hidden)) continue;  // 'p', 'w' and the like
        text[n++] = ch;
      }
      // A too short entry is not an answer. With a minimum of 4 and "12" typed, the error note
      // appears and the entry opens again with "12" in it, while the command stays current. GET
      // INKEY is exempt.
      if (!S.get_inkey && n < c.min_length) {
        std::array<Ucs2Char, SIMTK_ALPHA_CHARS + 1> message{};
        text_of(SIMTK_TEXT_INPUT_LENGTH, message.data(), message.size());
        note(NOTE_ERROR, message.data());
        // n + 1 takes the terminating zero along, which cuts off any longer text left in S.input.
        std::memcpy(S.input.data(), text.data(), (n + 1) * sizeof(Ucs2Char));
        input_open();
        return APPL_HANDLED;
      }
      SimtkResponse r = response_of(SIMTK_OK, 0xFF);
      const bool ucs2 = (c.qualifier & 0x02) != 0;
      // UCS2 comes first, then bit 3 asks for packed text, else it is 8-bit. Qualifier 0x09 gives
      // packed text for GET INPUT but 8-bit for GET INKEY, which does not use bit 3.
      const std::uint8_t kind = ucs2 ? SIMTK_TEXT_UCS2
                                : (!S.get_inkey && (c.qualifier & 0x08) != 0) ? SIMTK_TEXT_PACKED
                                                                               : SIMTK_TEXT_8BIT;
      if (!simtk_response_text(n, text.data(), &r, kind)) return answer_close(SIMTK_BEYOND_CAPABILITY);
      answer(r);
      return close_answered();
    }
    case EV_QUERY_IDLE:
      return answer_close((S.current->qualifier & 0xF0) != 0 ? SIMTK_HELP : SIMTK_NO_RESPONSE);
    case APPL_BACK: return back_pressed(SIMTK_BACK_TICKS);
    default: {
      const std::uint16_t end = common_end(code);
      return end != 0 ? end : code;
    }
  }
}

// ---- application 75: SET UP CALL ----

namespace {

// Hands the running SET UP CALL to the call module. The command normally stays current after the
// screen has closed, until simtk_setup_call_answer ends it.
void call_dial(bool emergency) {
  const SimtkCommand& c = *S.current;
  // Step 2 marks the call as being set up. The redial timer acts only while it stands, and an
  // answer puts it back to 0.
  word_set(SIMTK_WORD_CALL_STEP, 2);
  std::uint8_t attempts = 0;
  // Qualifiers 0, 2 and 4 mean a single attempt and the others redialling, so 3 redials and 2 does
  // not. An emergency call is not redialled whatever the qualifier says.
  const bool redial = !(c.qualifier == 0 || c.qualifier == 2 || c.qualifier == 4);
  S.redial = redial && !emergency;
  if (S.redial) {
    // Without a duration the time is 0: the attempts are worked out from that, and no timer limits
    // them.
    const std::uint32_t ms = c.duration_present ? simtk_duration_ms(c.duration_unit, c.duration_value, 0) : 0;
    attempts = simtk_redial_attempts(ms);
    std::uint32_t ticks = ms / SIMTK_TICK_MS;
    if (ticks > 0xFFFF) ticks = 0xFFFF;
    if (ticks > 0) timer_start(SIMTK_TIMER_REDIAL, static_cast<std::uint16_t>(ticks));
  }
  raise(EV_CALL_WINDOW);
  if (!emergency) raise(EV_CALL_SETUP);
  // The call module dials and answers the command; without one nobody would.
  if (H.call_setup == nullptr) {
    // Undoes the call step and the redial state set above, so that no later timer expiry finds a
    // call that was not made.
    word_set(SIMTK_WORD_CALL_STEP, 0);
    timer_stop(SIMTK_TIMER_REDIAL);
    S.redial = false;
    simtk_terminal_response(SIMTK_BEYOND_CAPABILITY);
    return;
  }
  // Null tells the call module that the command had no alpha text, while an empty string means it
  // had one with nothing in it.
  H.call_setup(S.number.data(), S.current->alpha.present ? alpha_or(0) : nullptr, attempts);
}

}  // namespace

std::uint16_t simtk_setup_call_handler(std::uint16_t code) {
  // The redial timer event is let through as well, because its own case tests S.current.
  if (S.current == nullptr && code != APPL_LEAVE_REQ && code != SIMTK_EV_SESSION_END && code != SIMTK_EV_REDIAL_TIMER)
    return code == APPL_ENTER ? APPL_CLOSE_DONE : code;
  switch (code) {
    case APPL_ENTER: {
      S.redial = false;
      if (!simtk_call_number(S.current->address, S.number.data(), S.number.size()))
        return answer_close(SIMTK_INCONSISTENT);
      const bool emergency = H.emergency_number != nullptr && H.emergency_number(S.number.data());
      // With the service word other than 1, only an emergency number can be called, and it is
      // dialled without asking the user. Any other is answered busy, additional 4.
      if (word(SIMTK_WORD_SERVICE) != 1) {
        if (!emergency) return answer_close(SIMTK_BUSY, 4);
        call_dial(true);
        return APPL_CLOSE_DONE;
      }
      if (V.text_show != nullptr) V.text_show(alpha_or(SIMTK_TEXT_CALL_CONFIRM), true);
      return APPL_HANDLED;
    }
    case EV_QUERY_COMPLETE: case SIMTK_EV_CALL_NOW: {
      const bool emergency = H.emergency_number != nullptr && H.emergency_number(S.number.data());
      view_close();
      // A dial string judged 2 is refused unless it is an emergency number or contains 'p' or '?'.
      if (simtk_dial_string_valid(S.number.data()) == 2 && !emergency &&
          std::strpbrk(S.number.data(), "p?") == nullptr)
        return answer_close(SIMTK_INCONSISTENT);
      call_dial(emergency);
      return APPL_CLOSE_DONE;
    }
    case SIMTK_EV_REDIAL_TIMER:
      // The redial time ran out. An expiry that comes after the call was answered finds the step
      // no longer 2 and does nothing, and an active emergency call is not disturbed.
      if (word(SIMTK_WORD_CALL_STEP) == 2 && !emergency_call() && S.current != nullptr) {
        word_set(SIMTK_WORD_CALL_STEP, 0);
        S.redial = false;
        simtk_terminal_response(SIMTK_NETWORK_BUSY);
        raise(EV_CALL_SETUP);
      }
      return APPL_HANDLED;
    // Coming back to this screen from another one counts as rejecting the call, just as Back does.
    case APPL_BACK: case APPL_RESUME: return answer_close(SIMTK_USER_REJECTED);
    default: {
      const std::uint16_t end = common_end(code);
      return end != 0 ? end : code;
    }
  }
}

// ---- applications 76 and 77: SEND SS and SEND USSD ----

namespace {

std::uint16_t ss_screen_enter(bool ussd) {
  const bool confirm = word(SIMTK_WORD_CONFIRM) != 0;
  // The string is built before the user is asked, so a malformed one is refused without a
  // question. It stays in S.ss for the sending step.
  if (!ussd && !simtk_ss_string(S.current->ss, S.ss.data(), S.ss.size())) return answer_close(SIMTK_INCONSISTENT);
  if (confirm) {
    if (V.text_show != nullptr) V.text_show(alpha_or(SIMTK_TEXT_SEND_CONFIRM), true);
    return APPL_HANDLED;
  }
  note(NOTE_SIM_TEXT, alpha_or(0));
  raise(EV_QUERY_COMPLETE);  // the toolkit standard: the SIM is trusted without confirmation
  return APPL_HANDLED;
}

}  // namespace

std::uint16_t simtk_send_ss_handler(std::uint16_t code) {
  if (S.current == nullptr && code != APPL_LEAVE_REQ && code != SIMTK_EV_SESSION_END) return code == APPL_ENTER ? APPL_CLOSE_DONE : code;
  switch (code) {
    case APPL_ENTER: return ss_screen_enter(false);
    case EV_QUERY_COMPLETE:
      view_close();
      S.ss_owner = SIMTK_OWNER_SS;
      // Sets bits 1 and 3, confirmed and with the network. Owner and flags are set before ss_send,
      // so an answer arriving from within that call is accepted by ss_answer_take; a refused send
      // takes both back.
      S.busy_flags = static_cast<std::uint8_t>(S.busy_flags | 0x0A);
      if (H.ss_send == nullptr || !H.ss_send(S.ss.data(), SIMTK_OWNER_SS)) {
        S.ss_owner = SIMTK_OWNER_ANSWERED;
        S.busy_flags = static_cast<std::uint8_t>(S.busy_flags & ~0x0A);
        return answer_close(SIMTK_BEYOND_CAPABILITY);
      }
      // The screen closes but the command stays in S.current, still unanswered.
      return APPL_CLOSE_DONE;  // the SS module's answer comes through simtk_ss_answer
    case EV_MENU_BACK: return answer_close(SIMTK_BACKWARD);
    case APPL_RESUME:
      // Only a resume after the other screen exited ends the command; other resumes leave the
      // question open.
      if (arg(1) == APPL_RESUME_EXIT) return answer_close(SIMTK_SESSION_ENDED);
      return APPL_HANDLED;
    default: {
      const std::uint16_t end = common_end(code);
      return end != 0 ? end : code;
    }
  }
}

std::uint16_t simtk_send_ussd_handler(std::uint16_t code) {
  if (S.current == nullptr && code != APPL_LEAVE_REQ && code != SIMTK_EV_SESSION_END) return code == APPL_ENTER ? APPL_CLOSE_DONE : code;
  switch (code) {
    case APPL_ENTER: return ss_screen_enter(true);
    case EV_QUERY_COMPLETE: {
      view_close();
      // Refers into the command record, so it must not be read after an answer has freed it.
      const SimtkText& u = S.current->ussd;
      if ((S.busy_flags & 0x08) != 0) {
        // A toolkit request is already with the network: the string goes straight on.
        S.ss_owner = SIMTK_OWNER_USSD;
        if (H.ussd_send == nullptr || !H.ussd_send(u.dcs, u.bytes.data(), u.length, SIMTK_OWNER_USSD))
          return answer_close(SIMTK_BEYOND_CAPABILITY);
        return APPL_CLOSE_DONE;
      }
      // The control check may forbid the request, and the SIM then gets its own result for that.
      // Without the hook the string is sent unchecked.
      if (H.call_control != nullptr && !H.call_control(5, *S.current)) return answer_close(SIMTK_CONTROL_REFUSED);
      S.ss_owner = SIMTK_OWNER_USSD;
      S.busy_flags = static_cast<std::uint8_t>(S.busy_flags | 0x0A);
      if (H.ussd_send == nullptr || !H.ussd_send(u.dcs, u.bytes.data(), u.length, SIMTK_OWNER_USSD)) {
        S.ss_owner = SIMTK_OWNER_ANSWERED;
        S.busy_flags = static_cast<std::uint8_t>(S.busy_flags & ~0x0A);
        return answer_close(SIMTK_BEYOND_CAPABILITY);
      }
      return APPL_CLOSE_DONE;
    }
    case EV_MENU_BACK: return answer_close(SIMTK_BACKWARD);
    default: {
      const std::uint16_t end = common_end(code);
      return end != 0 ? end : code;
    }
  }
}

// ---- application 71: SEND SMS ----

namespace {
constexpr std::uint16_t EV_SMS_PARAMS = 3110, EV_SMS_PARAMS_FAILED = 3109, REQ_SMS_PARAMS_READ = 5223;
constexpr std::uintptr_t kParamsRequester = 'f';
constexpr std::uint8_t kDefaultParamsSet = 1, NOTE_SMS_SENT = 72;
constexpr std::size_t kParamsCentre = 17;  // the centre's field in the parameter record
constexpr std::uint16_t TEXT_CENTRE_PROMPT = 1431, TEXT_NUMBER_EMPTY = 1107, TEXT_NUMBER_INVALID = 944,
                        TEXT_SMS_SENT = 1440;

// The command's service centre from a number's text; false when it has no digits or too many.
bool sms_centre_set(const char* text) {
  std::array<std::uint8_t, SMS_ADDRESS_FIELD> field{};
  const std::size_t n = sms_text_to_sc_address(text, field.data());
  // field[0] counts the type byte and the digit bytes: for ten digits it is 6, with one type byte
  // and five BCD bytes. A count below 2 has no digits, and testing it first keeps the subtraction
  // from wrapping.
  if (n < 3 || field[0] < 2 || field[0] - 1u > SIMTK_BCD_BYTES) return false;
  SimtkNumber& a = S.current->address;
  // Reached only after the checks, so a refused number leaves the command's address as it was.
  a = {};
  a.present = true;
  a.ton = field[1];
  a.length = static_cast<std::uint8_t>(field[0] - 1);
  std::memcpy(a.bcd.data(), field.data() + 2, a.length);
  return true;
}

void sms_centre_query() {
  // The stage sends the next EV_QUERY_COMPLETE to sms_centre_typed instead of the sending step.
  S.sms_stage = SmsStage::kCentre;
  std::array<Ucs2Char, SIMTK_PROMPT_CHARS + 1> prompt{};
  text_of(TEXT_CENTRE_PROMPT, prompt.data(), prompt.size());
  SimtkInputSpec spec{};
  spec.prompt = prompt.data();
  spec.initial = S.input.data();
  spec.max_length = SMS_ADDRESS_TEXT - 1;
  spec.digits_only = true;
  if (V.input_open != nullptr) V.input_open(spec);
}

std::uint16_t sms_send_now() {
  // Callers have already closed the view and found H.sms_send set. A refused send is answered
  // here.
  S.sms_stage = SmsStage::kShown;
  // Qualifier bit 0 asks the phone to pack the text of the message before sending.
  const bool pack = (S.current->qualifier & 0x01) != 0;
  if (!H.sms_send(*S.current, pack)) return answer_close(SIMTK_SMS_ERROR);
  // The SMS server answers the SIM itself (requester 104); the record is done with here.
  record_free(S.current);
  timer_start(SIMTK_TIMER_SMS, SIMTK_SMS_TICKS);
  if (word(SIMTK_WORD_CONFIRM) != 0) {
    std::array<Ucs2Char, SIMTK_ALPHA_CHARS + 1> sent{};
    text_of(TEXT_SMS_SENT, sent.data(), sent.size());
    note(NOTE_SMS_SENT, sent.data());
  }
  // answer() is bypassed on this path, so the hook that lets the next command in is called here,
  // after the record is gone.
  if (H.answered != nullptr) H.answered();
  return APPL_CLOSE_DONE;
}

// The number the user typed for the centre: a bad one is asked for again.
std::uint16_t sms_centre_typed() {
  const Ucs2Char* typed = V.input_text != nullptr ? V.input_text() : nullptr;
  std::array<char, SMS_ADDRESS_TEXT> number{};
  std::size_t n = 0;
  bool wide = false;
  for (std::size_t i = 0; typed != nullptr && typed[i] != 0; ++i) {
    // Too many characters, or one beyond 7 bits that does not fit a char, makes the number
    // invalid. One place is kept free, so the zeroed array stays terminated.
    if (n + 1 >= number.size() || typed[i] > 0x7F) {
      wide = true;
      break;
    }
    number[n++] = static_cast<char>(typed[i]);
  }
  std::fill(S.input.begin(), S.input.end(), Ucs2Char{0});
  const std::uint8_t check = wide ? MSG_NUMBER_INVALID : msg_number_check(number.data());
  // Both tests are needed: a number can look valid and still have more digits than the command's
  // address holds. It is then reported as invalid, not as empty.
  if (check == MSG_NUMBER_VALID && sms_centre_set(number.data())) {
    view_close();
    return sms_send_now();
  }
  std::array<Ucs2Char, SIMTK_ALPHA_CHARS + 1> message{};
  text_of(check == MSG_NUMBER_EMPTY ? TEXT_NUMBER_EMPTY : TEXT_NUMBER_INVALID, message.data(), message.size());
  note(NOTE_ERROR, message.data());
  // Puts the rejected number back as the initial text, so the user can correct it instead of
  // typing it again.
  for (std::size_t i = 0; i < n && i + 1 < S.input.size(); ++i) S.input[i] = static_cast<Ucs2Char>(number[i]);
  sms_centre_query();
  return APPL_HANDLED;
}
}  // namespace

std::uint16_t simtk_send_sms_handler(std::uint16_t code) {
  if (S.current == nullptr && code != APPL_LEAVE_REQ && code != SIMTK_EV_SESSION_END && code != SIMTK_EV_SMS_TIMEOUT) {
    // The parameter record belongs to whoever receives the event, so it is freed even if the
    // command ended while the read was under way.
    if (code == EV_SMS_PARAMS) os_mem_free(reinterpret_cast<void*>(arg(1)));
    return code == APPL_ENTER ? APPL_CLOSE_DONE : code;
  }
  switch (code) {
    case APPL_ENTER:
      S.sms_stage = SmsStage::kShown;
      if (word(SIMTK_WORD_CONFIRM) != 0) {
        S.busy_flags = static_cast<std::uint8_t>(S.busy_flags | 0x01);
        if (V.text_show != nullptr) V.text_show(alpha_or(SIMTK_TEXT_SMS_CONFIRM), true);
        return APPL_HANDLED;
      }
      // Without confirmation the alpha text is only a passing note, and the completion event
      // raised below starts the sending as if the user had agreed.
      note(NOTE_DISPLAY, alpha_or(0));
      timer_start(SIMTK_TIMER_NOTE, SIMTK_WAIT_TICKS);
      raise(EV_QUERY_COMPLETE);
      return APPL_HANDLED;
    case EV_QUERY_COMPLETE: {
      // The same event means different things by stage: the typed centre is ready, or the shown
      // text was accepted. While the parameters are being read it is ignored, so the message is
      // not sent twice.
      if (S.sms_stage == SmsStage::kCentre) return sms_centre_typed();
      if (S.sms_stage != SmsStage::kShown) return APPL_HANDLED;
      view_close();
      if (H.sms_send == nullptr) return answer_close(SIMTK_BEYOND_CAPABILITY);
      // Only SMS-SUBMIT is sent from here.
      if ((S.current->tpdu.bytes[0] & 0x03) != 0x01) return answer_close(SIMTK_BEYOND_CAPABILITY);
      if (S.current->address.present && S.current->address.length > 0) return sms_send_now();
      // No centre in the command: the default set's, else the user's.
      S.sms_stage = SmsStage::kParams;
      // The handler goes on when EV_SMS_PARAMS or EV_SMS_PARAMS_FAILED arrives; the command stays
      // unanswered until then.
      raise(REQ_SMS_PARAMS_READ, 2, kParamsRequester, kDefaultParamsSet);
      return APPL_HANDLED;
    }
    case EV_SMS_PARAMS: {
      auto* record = reinterpret_cast<std::uint8_t*>(arg(1));
      // A record that comes when no read is awaited is not used, but it still has to be freed.
      if (S.sms_stage != SmsStage::kParams) {
        os_mem_free(record);
        return APPL_HANDLED;
      }
      std::array<char, SMS_ADDRESS_TEXT> centre{};
      // The centre's text is copied out before the record is freed. A missing record or a field
      // too short for a number leaves it empty, and the user is asked.
      if (record != nullptr && record[kParamsCentre] > 2) msg_params_centre_get(record + kParamsCentre, centre.data());
      os_mem_free(record);
      if (centre[0] != 0 && msg_number_check(centre.data()) == MSG_NUMBER_VALID && sms_centre_set(centre.data()))
        return sms_send_now();
      sms_centre_query();
      return APPL_HANDLED;
    }
    case EV_SMS_PARAMS_FAILED:
      if (S.sms_stage == SmsStage::kParams) sms_centre_query();
      return APPL_HANDLED;
    case SIMTK_EV_NOTE_TIMER: case EV_NOTE_TIMEOUT:
      // The end of the note does not end the command, unlike in DISPLAY TEXT: the sending goes on
      // behind it.
      note_remove(NOTE_DISPLAY);
      return APPL_HANDLED;
    case APPL_BACK: case APPL_RESUME: return answer_close(SIMTK_BACKWARD);
    default: {
      const std::uint16_t end = common_end(code);
      return end != 0 ? end : code;
    }
  }
}

// ---- the intake from the routers ----

bool simtk_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
  // Entries are chosen by name, and false means the name is not one of the toolkit's. Depending on
  // the name, the arguments are a record pointer, an event code or the user's answer.
  auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
  if (is("simtk_setup_menu")) {
    simtk_setup_menu(reinterpret_cast<SimtkCommand*>(a));
    return true;
  }
  if (is("simtk_command_start")) {
    simtk_command_start(reinterpret_cast<SimtkCommand*>(a));
    return true;
  }
  if (is("simtk_command_run")) {
    simtk_command_run();
    return true;
  }
  if (is("simtk_command")) {
    switch (a) {
      case SIMTK_EV_SESSION_END: simtk_session_end(); break;
      case SIMTK_EV_WAIT_END:
        // The wait note's end also removes the DISPLAY TEXT notes.
        note_remove(NOTE_WAIT);
        note_remove(NOTE_DISPLAY);
        note_remove(NOTE_DISPLAY_NEXT);
        // Lets an open screen finish too: DISPLAY TEXT and PLAY TONE answer OK on this event.
        raise(SIMTK_EV_CLEAR);
        break;
      // These events carry no command. Without this line they would reach the default case, which
      // takes b for a record and starts it.
      case SIMTK_EV_IGNORED: case SIMTK_EV_TONE_TIMER: case SIMTK_EV_REDIAL_TIMER: case SIMTK_EV_CLEAR: break;
      default: simtk_command_start(reinterpret_cast<SimtkCommand*>(b)); break;
    }
    return true;
  }
  if (is("simtk_softnote_answer")) {
    // The locked soft note: dismissed ends the session, accepted runs the command.
    if (!S.soft_note_pending) return true;
    S.soft_note_pending = false;
    // Answers 2 and 5 count as dismissing the note; any other runs the command that has waited in
    // S.current.
    if (b == 2 || b == 5)
      simtk_terminal_response(SIMTK_SESSION_ENDED);
    else
      simtk_command_run();
    return true;
  }
  return false;
}

// command_screen_run starts screens by application number alone, so the handlers must be
// registered before a command is started.
void simtk_install() {
  appl_handler_set(SIMTK_APPL_MENU, simtk_menu_handler);
  appl_handler_set(SIMTK_APPL_SELECT, simtk_select_item_handler);
  appl_handler_set(SIMTK_APPL_SMS, simtk_send_sms_handler);
  appl_handler_set(SIMTK_APPL_DISPLAY, simtk_display_text_handler);
  appl_handler_set(SIMTK_APPL_TONE, simtk_play_tone_handler);
  appl_handler_set(SIMTK_APPL_INPUT, simtk_get_input_handler);
  appl_handler_set(SIMTK_APPL_CALL, simtk_setup_call_handler);
  appl_handler_set(SIMTK_APPL_SS, simtk_send_ss_handler);
  appl_handler_set(SIMTK_APPL_USSD, simtk_send_ussd_handler);
  appl_handler_set(SDN_APPL, sdn_handler);
  appl_handler_set(INFONUM_APPL, infonum_handler);
}

// The two records are freed first, because overwriting S would only drop the pointers. Hooks and
// screens are emptied too and must be set again before use; no response is sent for a command that
// was running.
void simtk_reset() {
  record_free(S.menu);
  record_free(S.current);
  S = State{};
  H = SimtkHooks{};
  V = SimtkScreens{};
}
