/*
 * Answers the rule engine's questions about calls and the dialler, and hooks two idle inputs, SEND
 * and changed digits. Both hooks return the event code to let it go on, or UI_EVENT_NONE to
 * consume it. The SEND hook has to run before the rules, because it copies the idle digits into
 * Dial.buffer, which guards such as dial_buffer_classify then read. The END guard works by side
 * effect: it raises release events and tidies the call slots while it is being evaluated.
 */
#include "mmi/apps/calls/call_guards.h"

#include "mmi/apps/calls/call_meter_apps.h"

#include "mmi/apps/calls/call_events.h"
#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_timers.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/calls/dtmf.h"
#include "mmi/apps/idle_screen.h"
#include "mmi/framework/rules/rule_engine.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/input/query_editor.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/hw_services.h"
#include "platform/drivers/power_up.h"
#include "platform/lib/ucs2.h"
#include "platform/lib/ui_key_events.h"

#include <array>
#include <utility>

namespace {

// These adapters give the dialler's checks the std::uint16_t result and empty parameter list that
// the entries of kPlaces share.
std::uint16_t code_guard() { return dial_code_classify(); }
std::uint16_t short_digits_guard() { return dial_short_digits(); }
std::uint16_t last_number_guard() { return dial_last_number_exists(); }
std::uint16_t emergency_guard() { return dial_emergency_check(); }

// Place 19 (the call events) is not here: the calls take 2760-2762 before the routers
// themselves, so a row calling the handler again would run every indication twice.
const std::array<std::pair<int, UiRuleGuard>, 10> kPlaces = {{
    {13, dial_buffer_classify},
    {14, last_number_guard},
    {15, code_guard},
    {16, short_digits_guard},
    {17, emergency_guard},
    {18, dtmf_queue_pending},
    {20, line1_call_guard},
    {21, line2_call_guard},
    {22, dial_buffer_fdn_allowed},
    {23, calls_end_all},
}};

}  // namespace

bool calls_exist() {
  for (const UiCallSlot& s : Calls.slot)
    if (s.used && s.state != CALL_IDLE) return true;
  return false;
}

std::uint16_t dial_buffer_classify() { return dial_string_classify(Dial.buffer.data()); }
std::uint16_t dial_buffer_fdn_allowed() { return fdn_number_allowed(Dial.buffer.data()); }
std::uint16_t line1_call_guard() { return line_call_exists(1) ? 1 : 0; }
std::uint16_t line2_call_guard() { return line_call_exists(2) ? 1 : 0; }

std::uint16_t calls_end_all() {
  // Only bit 1 survives, so 3 becomes 2. One release is then raised: the held call is named only
  // when there is no active one.
  Dial.flags &= 2;
  if (Calls.current != 0)
    call_raise(CALL_EVENT_OPERATION, 2, CALL_OP_RELEASE_ACTIVE, 1);
  else if (Calls.held != 0)
    call_raise(CALL_EVENT_OPERATION, 2, CALL_OP_RELEASE_ONE, Calls.held);
  if (call_op_is(CALL_OP_RELEASE_ALL) || call_op_is(CALL_OP_HOLD)) call_raise(2724, 1, 3);
  call_op_finish(2);
  for (std::uint8_t n = 1; n <= CALL_SLOTS; ++n) {
    UiCallSlot* s = call_slot(n);
    if (s == nullptr || !s->used) continue;
    // Leftover slots are released directly. A used slot in another state below CALL_DISCONNECTING
    // is not touched by this loop.
    if (s->state == CALL_IDLE || s->state > CALL_DISCONNECTING) {
      call_release(n, 0);
    } else if (s->state == CALL_DISCONNECTING) {
      s->report_end = 0;
      if (s->cause == 1)
        call_raise(5410, 1, n);
      else if (s->cause == CALL_CAUSE_TERMINATED)
        call_raise(CALL_EVENT_OPERATION, 3, 5, n, 0);
    }
  }
  return 1;
}

std::uint16_t calls_send_key_hook(std::uint16_t code) {
  if (code != UI_KEY_DOWN || UiEventArgs.arg[0] != KEY_SEND || ui_word(UI_WORD_APPLICATION) != APPL_IDLE)
    return code;
  const char* typed = reinterpret_cast<const char*>(idle_digits.data());
  // The order matters: send_string_handle acts on the calls, so it runs only while one exists.
  // Text it does not take falls through and is dialled.
  if (calls_exist() && send_string_handle(typed) == 1) return UI_EVENT_NONE;
  // The idle digits (at most IDLE_DIGITS_MAX) always fit the dialling buffer.
  static_assert(IDLE_DIGITS_MAX <= CALL_NUMBER_DIGITS, "the idle digits fit dial_buffer");
  dial_text_set(Dial.buffer, typed);
  return code;
}

namespace {

// A service code's note, an inline reference {4, 255, UCS-2 text} the note reads while shown.
constexpr std::size_t kServiceNoteChars = 48;  // with the terminator
// The two header bytes put the text at offset 2, still aligned for Ucs2Char. There is one buffer,
// so a new note overwrites the previous text.
alignas(Ucs2Char) std::array<std::uint8_t, 2 + sizeof(Ucs2Char) * kServiceNoteChars> g_service_note{};
constexpr std::uint8_t kNoteKindInfo = 0;

void service_note(const char* text) {
  text_inline_write_latin1(g_service_note.data(), g_service_note.size(), text);
  call_note_content(g_service_note.data(), kNoteKindInfo);
}

}  // namespace

std::uint16_t calls_service_code_hook(std::uint16_t code) {
  if (code != QUERY_EVENT_CHANGED || ui_word(UI_WORD_APPLICATION) != APPL_IDLE || calls_exist()) return code;
  // The code is classified as the dialling buffer would hold it; the buffer stays as it was.
  const DialText dialled = Dial.buffer;
  // dial_code_classify takes no argument and reads Dial.buffer, hence the swap; the old text is
  // back before any branch can return.
  dial_text_set(Dial.buffer, reinterpret_cast<const char*>(idle_digits.data()));
  const std::uint8_t kind = dial_code_classify();
  Dial.buffer = dialled;
  if (kind == DIAL_CODE_IMEI) {
    char imei[16];
    hw_imei_get(imei);
    service_note(imei);
  } else if (kind == DIAL_CODE_SOFTWARE) {
    service_note(sw_version_text_get());
  } else if (kind == DIAL_CODE_WARRANTY) {
    ui_event_raise(ui_event_word(APPL_START, 1), APPL_WARRANTY);
  } else {
    return code;
  }
  // Reached only for a recognised code; other text has already returned with its digits intact.
  call_idle_digits_clear();
  return UI_EVENT_NONE;
}

void calls_guards_install() {
  for (const auto& [place, guard] : kPlaces) ui_rule_guard_set(ui_rule_app_guard(place), guard);
}

void calls_guards_remove() {
  // Walking the same table as the install keeps both in step when a place is added.
  for (const auto& [place, guard] : kPlaces) ui_rule_guard_set(ui_rule_app_guard(place), nullptr);
}
