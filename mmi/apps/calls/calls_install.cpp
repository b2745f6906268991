/*
 * Connects the call code to the UI task. At start-up calls_install hands the call and dialler code
 * functions that raise notes and show windows, registers the call screens and adds a table of
 * event hooks. Most events in that table then pass through one switch, which updates call state,
 * timers and charge counters and either returns the code for the routers or consumes the event.
 * Router calls arrive by name instead, and one of them puts the table back after the UI task has
 * emptied its hook list.
 */
#include "mmi/apps/calls/calls_install.h"

#include "mmi/apps/calls/call_events.h"
#include "mmi/apps/calls/call_guards.h"
#include "mmi/apps/calls/call_cost_apps.h"
#include "mmi/apps/calls/call_meter_apps.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/calls/call_dialler.h"
#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_screens.h"
#include "mmi/apps/calls/in_call_options.h"
#include "mmi/framework/gfx/gfx_screen.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/apps/calls/call_meters.h"
#include "mmi/apps/calls/call_timers.h"
#include "mmi/apps/calls/dtmf.h"
#include "mmi/apps/calls/dtmf_screen.h"
#include "mmi/apps/calls/call_redial.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"
#include "platform/lib/ucs2.h"
#include "platform/lib/ui_key_events.h"

#include <array>
#include <cstring>

namespace {

constexpr std::uint16_t EV_NOTE_SHOW = 550;
constexpr std::uint16_t EV_CALL_LIST_CHANGED = 2622;
constexpr std::uint16_t EV_DIAL_REQUEST = 2606;
constexpr std::uint16_t EV_SS_TYPED = 3000;
constexpr std::uint16_t APPL_IN_CALL_OPTIONS = 83;
constexpr std::uint16_t EV_CALL_CONNECTED = 2780;  // argument: the call's kind
constexpr std::uint16_t EV_NO_CALLS = 2624;
constexpr std::uint8_t WIN_DIAL_FIRST = 134, WIN_DIAL_SECOND = 135;
// Advice of charge: the unit counter ran out, the calls' unit timers 72-75 expired, the SIM
// answered an ACM increment.
constexpr std::uint16_t EV_UNIT_COUNTER_WRAP = 2802, EV_UNIT_TIMER_FIRST = 2805, EV_ACM_INCREMENTED = 5128;

// Counts from one: arg(1) reads UiEventArgs.arg[0]. It does not look at the argument count, so a
// caller with an optional argument has to test that itself.
std::uintptr_t arg(std::size_t n) { return UiEventArgs.arg[n - 1]; }

std::uint16_t hook(std::uint16_t code) {
  switch (code) {
    case CALL_EVENT_INDICATION:
    case CALL_EVENT_DEFERRED:
    case CALL_EVENT_OPERATION:
      // The event is consumed whatever the guard answers; the answer 1 only decides whether a list
      // change is raised in its place.
      if (call_event_guard(code) == 1) call_raise(EV_CALL_LIST_CHANGED);
      return UI_EVENT_NONE;
    case 2640: {
      const auto slot = static_cast<std::uint8_t>(arg(1));
      aoc_call_clear(slot);
      // Compared before call_state_set stores the new state. Slot 0 raises nothing here, even when
      // it equals Calls.current.
      if (slot == Calls.current && slot != 0) call_raise(501);
      call_state_set(slot, static_cast<std::uint8_t>(arg(2)), 0);
      return code;
    }
    case 5101:
      if (call_slot_free(static_cast<std::uint8_t>(arg(1)))) call_indicators_refresh();
      return code;
    case 2627: call_indicator_show(); return code;
    case 2628: call_indicator_clear(); return code;
    case 2724: {
      const auto kind = static_cast<std::uint8_t>(arg(1));
      // Only kinds 0 and 5 take a second argument; for the others a 0 is passed instead of
      // whatever the argument slot holds.
      call_deferred_event(kind, kind == 0 || kind == 5 ? arg(2) : 0);
      return code;
    }
    case 930: call_names_clear(); return code;
    case EV_CALL_CONNECTED: call_ticks_connected(static_cast<std::uint8_t>(arg(1))); return code;
    case EV_SECOND_LINE1:
    case EV_SECOND_LINE2:
    case EV_SECOND_DISPLAY: call_ticks_expired(code); return code;
    case EV_NO_CALLS: call_ticks_stop(); return code;
    case EV_UNIT_COUNTER_WRAP: aoc_counter_wrap(); return code;
    case EV_UNIT_TIMER_FIRST:
    case EV_UNIT_TIMER_FIRST + 1:
    case EV_UNIT_TIMER_FIRST + 2:
    // The four timer codes are consecutive, so the difference is a call index from zero: 2805
    // gives 0 and 2808 gives 3.
    case EV_UNIT_TIMER_FIRST + 3: aoc_call_resume(static_cast<std::uint8_t>(code - EV_UNIT_TIMER_FIRST)); return code;
    case EV_ACM_INCREMENTED: aoc_sim_result(static_cast<std::uint8_t>(arg(1))); return code;
    case EV_DIAL_REQUEST:
      // Both windows are closed before the request runs, so one that the request shows under the
      // same number stays up.
      dialler_window_close(WIN_DIAL_FIRST);
      dialler_window_close(WIN_DIAL_SECOND);
      // The second argument is optional; an event raised with one argument passes 0.
      call_dial_request(static_cast<std::uint8_t>(arg(1)), UiEventArgs.count >= 2 ? arg(2) : 0);
      return code;
    // The code goes on to the routers, which then see the replaced argument. It points at the live
    // buffer, not at a copy, so it follows later changes to Dial.buffer.
    case EV_SS_TYPED:
      // The rule table's typed network string names no text: it is what was typed in idle.
      if (arg(1) == 0) UiEventArgs.arg[0] = reinterpret_cast<std::uintptr_t>(Dial.buffer.data());
      return code;
    default: return code;
  }
}

// A case in the switch above gets its event from this table only if the code is listed here too,
// so add new events in both places and raise the size. The send key is taken before the rules, the
// rest before the routers.
constexpr std::array<UiEventHookEntry, 24> kHooks = {{
    {UI_KEY_DOWN, UI_HOOK_BEFORE_RULES, calls_send_key_hook},
    {QUERY_EVENT_CHANGED, UI_HOOK_BEFORE_ROUTERS, calls_service_code_hook},
    {930, UI_HOOK_BEFORE_ROUTERS, hook},
    {2627, UI_HOOK_BEFORE_ROUTERS, hook},
    {2628, UI_HOOK_BEFORE_ROUTERS, hook},
    {2640, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_DIAL_REQUEST, UI_HOOK_BEFORE_ROUTERS, hook},
    {2724, UI_HOOK_BEFORE_ROUTERS, hook},
    {CALL_EVENT_INDICATION, UI_HOOK_BEFORE_ROUTERS, hook},
    {CALL_EVENT_DEFERRED, UI_HOOK_BEFORE_ROUTERS, hook},
    {CALL_EVENT_OPERATION, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_SS_TYPED, UI_HOOK_BEFORE_ROUTERS, hook},
    {5101, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_CALL_CONNECTED, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_SECOND_LINE1, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_SECOND_LINE2, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_SECOND_DISPLAY, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_NO_CALLS, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_UNIT_COUNTER_WRAP, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_UNIT_TIMER_FIRST, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_UNIT_TIMER_FIRST + 1, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_UNIT_TIMER_FIRST + 2, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_UNIT_TIMER_FIRST + 3, UI_HOOK_BEFORE_ROUTERS, hook},
    {EV_ACM_INCREMENTED, UI_HOOK_BEFORE_ROUTERS, hook},
}};

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The call indicators' words as inline references, kept while the indicator shows them: the
// call icons (8, 9), the title (10) and the three call lines (12-14).
constexpr std::uint8_t SOFTI_CALLS_FIRST = 8, SOFTI_CALLS_LAST = 14, SOFTI_CALL_LINES_FIRST = 12;
// The indicators hold references into these rows, so the storage has to outlive the call that
// fills it. There are 14 - 8 + 1 = 7 rows, and indicator 12 uses row 4.
std::array<std::array<std::uint8_t, 2 * (CallList::LINE_CHARS + 2)>, SOFTI_CALLS_LAST - SOFTI_CALLS_FIRST + 1>
    g_softi_words{};

}  // namespace

// The range test comes first because the indicator number, less 8, indexes g_softi_words. Writing
// new words overwrites the row that the indicator's earlier reference points into.
void call_softi_line(std::uint8_t indicator, const Ucs2Char* text, std::uint8_t icon) {
  if (indicator < SOFTI_CALLS_FIRST || indicator > SOFTI_CALLS_LAST) return;
  if (text == nullptr) {
    softi_clear(indicator);
    return;
  }
  auto& words = g_softi_words[indicator - SOFTI_CALLS_FIRST];
  const void* content = text_inline_write(words.data(), words.size(), text);
  const void* texts[SOFTI_ICONS] = {content, nullptr, nullptr, nullptr};
  // A call line is its icon's picture and then its words.
  if (indicator >= SOFTI_CALL_LINES_FIRST) {
    // The icon's number itself travels in the pointer slot, not an address; icon 0 leaves the slot
    // null and the words still go second.
    texts[0] = icon != 0 ? reinterpret_cast<const void*>(static_cast<std::uintptr_t>(icon)) : nullptr;
    texts[1] = content;
  }
  softi_set(indicator, texts);
}

// Runs the same switch as the table does, but not the separate send key and service code hooks.
std::uint16_t calls_event_hook(std::uint16_t code) { return hook(code); }

// Names are compared by content, so name must not be null. The reset and SIM set-up calls do their
// work and still answer false, which leaves them open to other takers.
bool calls_router_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t) {
  if (is(name, "ss_request_reset")) {
    // Sent once in the UI's reset to idle, its start sequence: the UI task's start emptied
    // the hook list, so ours go in again. Others take the call too.
    ui_event_hooks_remove(kHooks.data(), kHooks.size());
    // Removing the entries first keeps the table from being entered twice if it is still in the
    // list.
    ui_event_hooks_add(kHooks.data(), kHooks.size());
    return false;
  }
  if (is(name, "sim_ready_setup")) {
    aoc_init();
    return false;  // the others set up theirs
  }
  if (is(name, "call_type_flags_update")) {
    call_type_flags_update(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
  } else if (is(name, "call_list_clear")) {
    call_list_reset();
  } else if (is(name, "call_timer_wrap")) {
    call_timer_wrap();
  } else if (is(name, "call_meters_clear")) {
    aoc_reset();
  } else if (is(name, "cs_dtmf_send_next")) {
    dtmf_next_send();
  } else if (is(name, "dtmf_queue_clear")) {
    DtmfRing = DtmfQueue{};
  } else {
    return false;
  }
  return true;
}

// Both hook structures are set before the event table is added, so an event that arrives finds its
// notes and windows ready. The lambdas capture nothing and so do not depend on this function's
// locals.
void calls_install() {
  CallUiHooks ui;
  // Notes by text id, as the framework's notes show a text reference.
  ui.note_text = [](std::uint16_t text, std::uint8_t kind) {
    ui_event_raise(ui_event_word(EV_NOTE_SHOW, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
  };
  ui.note_content = [](const void* content, std::uint8_t kind) {
    // Only the pointer travels in the event, so the content must stay valid until the note has
    // read it.
    ui_event_raise(ui_event_word(EV_NOTE_SHOW, 2), kind, reinterpret_cast<std::uintptr_t>(content));
  };
  ui.guarded_drawing = scr_guard_get;
  ui.text = text_get_cut;
  ui.softi_line = call_softi_line;
  call_ui_hooks_set(ui);
  DiallerHooks dialler;
  dialler.window_close = [](std::uint8_t window) { win_show(window, nullptr); };
  dialler.window_show = [](std::uint8_t window, const void* content, std::uint8_t below) {
    win_show(window, content);
    if (below != 0) win_attach(below, 0, window, 0, WIN_RELATE_BELOW, 0);
  };
  dialler.window_attach = [](std::uint8_t window, std::uint8_t other, std::uint8_t relation) {
    // The argument order turns round here: the hook names the window first, win_attach the other
    // one.
    win_attach(other, 0, window, 0, relation, 0);
  };
  // A toolkit call that finds no slot or no record is answered as every other toolkit call.
  dialler.toolkit_result = [](std::uint8_t result) { call_toolkit_result(result, 0); };
  dialler_hooks_set(dialler);
  appl_handler_set(APPL_OUTGOING_CALL, outgoing_call_screen);
  appl_handler_set(APPL_INCOMING_CALL, incoming_call_screen);
  appl_handler_set(APPL_IN_CALL_OPTIONS, in_call_options_screen);
  dtmf_screens_install();
  redial_screen_install();
  call_meter_apps_install();
  call_cost_apps_install();
  // Covers the time up to the UI's reset to idle, when calls_router_call adds the same table
  // again.
  ui_event_hooks_add(kHooks.data(), kHooks.size());
  calls_guards_install();
}
