/*
 * Shows the outcome of a supplementary-service request, from the waiting note to the final note or
 * list. Entering puts up the waiting note; a USSD record, a short result or a long result then
 * takes it down and sets g_arrived. Short results become a note and the screen steps back. Long
 * results may first update the forwarding flags and indicator, then become a note or a list whose
 * record stays in g_held. Picking a list entry comes back as an event with its index, which is
 * looked up in that record until the lists are freed.
 */
#include "mmi/apps/ss/ss_result_screen.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>

#include "mmi/apps/ss/ss_builders.h"
#include "mmi/apps/ss/ss_notes.h"
#include "mmi/apps/ss/ss_parse.h"
#include "mmi/apps/ss/ss_request.h"
#include "mmi/apps/ss/ussd.h"
#include "mmi/apps/ss/ussd_dialogue.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

namespace {
// False from entry until a result event. While it is false, an end key or a call gives up the
// request, and leaving shows note 1630.
bool g_arrived = false;
// List items carry an index and not the number or time, so the record must live as long as its
// list.
std::unique_ptr<SsLongResult> g_held;  // while its lists are open
std::size_t g_entry = 0;                // the chosen forwarding-list entry

constexpr std::uint16_t EV_ENTRY_MENU = 5070, EV_ENTRY_NUMBER = 5071, EV_SHOW_NUMBER = 5072, EV_SHOW_TIME = 5073,
                        EV_NOTE_GONE = 3019;
constexpr std::uint8_t LIST_ATTRIBUTES = 44, ENTRY_MENU_ATTRIBUTES = 236;
constexpr std::uint8_t SOFTKEYS_NUMBER_TIME = 24, SOFTKEYS_NUMBER = 25, SOFTKEYS_PLAIN = 115, SOFTKEYS_SELECT = 74;
// The menu items and the notes they open share their texts, 1547 for the number and 1546 for the
// time.
constexpr std::uint16_t TEXT_FORWARD_LIST = 845, TEXT_WAITING_LIST = 849, TEXT_SERVICE_LIST = 843,
                        TEXT_NUMBER = 1547, TEXT_TIME = 1546, TEXT_SHOW_NUMBER = 1547, TEXT_SHOW_TIME = 1546;

constexpr std::uint16_t EV_CONSUMED = 220, EV_QUERY_CLOSE = 1402, EV_KEY_END = 881, EV_KEY_CLEAR_LONG = 1515,
                        EV_CALL_IN = 5003, EV_CALL_SETUP = 5004, EV_POWER_DOWN = 5000, EV_LEAVE_ALL = 6033;
constexpr std::uint8_t NOTE_LIST_VALUE = 47;
constexpr int WORD_CALL = 77;

const SsRequestHooks& h() { return ss_request_hooks(); }
void note(std::uint8_t kind, std::uint16_t text) {
  if (h().note_show) h().note_show(kind, text, 0);
}
void note_remove(std::uint8_t kind) {
  if (h().note_remove) h().note_remove(kind);
}
void raise(std::uint16_t code, std::uintptr_t a = 0) {
  if (h().event_raise) h().event_raise(code, a, 0);
}
// Text 0 means that the result has nothing to show.
void show(const SsNote& n) {
  if (n.text != 0) note(n.kind, n.text);
}
SsScreenHooks g_screens;
void lists_free() {
  // The list hook runs while the record its items refer to still exists.
  if (g_screens.lists_free) g_screens.lists_free();
  g_held.reset();
}
std::uint16_t leave() {
  note_remove(SS_NOTE_WAITING);
  note_remove(NOTE_LIST_VALUE);
  lists_free();
  return APPL_LEAVE_OK;
}

void forward_list_open(std::unique_ptr<SsLongResult> r) {
  lists_free();
  std::array<SsListItem, SS_LIST_ITEMS_MAX> items{};
  // The count comes from the answer, so it is cut to the entries in the record and to the room in
  // the list.
  const std::size_t n = std::min<std::size_t>({r->count, SS_FORWARD_LIST_MAX, items.size()});
  for (std::size_t i = 0; i < n; ++i) {
    const SsForwardEntry& e = r->entries[i];
    SsListItem& it = items[i];
    it.basic_service = e.basic_service;
    it.flag = e.status;
    // The index comes back as the event argument when the entry is picked and becomes g_entry.
    it.parameter = i;
    // What an entry offers depends on what it holds. A number with a time of 30 opens the menu of
    // both (event 5070); with time 0 the number is shown directly (5071); without a number the
    // event stays 0.
    if (e.number_length != 0) {
      it.event = e.no_reply_time != 0 ? EV_ENTRY_MENU : EV_ENTRY_NUMBER;
      it.softkeys = e.no_reply_time != 0 ? SOFTKEYS_NUMBER_TIME : SOFTKEYS_NUMBER;
    } else {
      it.softkeys = SOFTKEYS_PLAIN;
    }
  }
  g_held = std::move(r);
  if (g_screens.list_open) g_screens.list_open(SS_LIST_MENU, LIST_ATTRIBUTES, TEXT_FORWARD_LIST, items.data(), n);
}

void service_list_open(std::unique_ptr<SsLongResult> r) {
  lists_free();
  std::array<SsListItem, SS_LIST_ITEMS_MAX> items{};
  const std::size_t n = std::min<std::size_t>(r->count, items.size());
  for (std::size_t i = 0; i < n; ++i) {
    items[i].basic_service = r->services[i];
    // A service list has no status of its own, so the operation supplies one: 4 is provided alone,
    // 7 is provided, registered and active (4 + 2 + 1).
    items[i].flag = r->operation == SS_DEACTIVATE ? 4 : 7;
    items[i].softkeys = SOFTKEYS_PLAIN;
  }
  const std::uint16_t title = ss_string_from_waiting_menu() ? TEXT_WAITING_LIST : TEXT_SERVICE_LIST;
  g_held = std::move(r);
  if (g_screens.list_open) g_screens.list_open(SS_LIST_MENU, LIST_ATTRIBUTES, title, items.data(), n);
}

// The index arrives in an event and is checked here, at the point of use. Null means no record,
// another kind of record or an index past its end; the pointer lasts until lists_free.
const SsForwardEntry* chosen() {
  if (!g_held || g_held->kind != SS_LONG_FORWARD_LIST || g_entry >= std::min<std::size_t>(g_held->count, SS_FORWARD_LIST_MAX))
    return nullptr;
  return &g_held->entries[g_entry];
}
void number_show() {
  const SsForwardEntry* e = chosen();
  if (!e || !g_screens.note_string_show) return;
  char number[SS_NUMBER_DIGITS_MAX + 2] = {};
  ss_bcd_to_number(e->number.data(), e->number_length, number, sizeof number);
  g_screens.note_string_show(NOTE_LIST_VALUE, TEXT_NUMBER, number);
}
}  // namespace

bool ss_result_arrived() { return g_arrived; }
void ss_result_screen_hooks_set(const SsScreenHooks& hooks) { g_screens = hooks; }

std::uint16_t ss_result_screen(std::uint16_t code) {
  // Its meaning depends on the event: a record pointer for results, an entry index for list picks,
  // the reason for a resume.
  const std::uintptr_t a1 = UiEventArgs.arg[0];
  switch (code) {
    case APPL_ENTER:
    case APPL_REENTER:
      note(SS_NOTE_WAITING, SS_TEXT_WAITING);
      g_arrived = false;
      return APPL_HANDLED;
    case EV_KEY_END:
    case EV_KEY_CLEAR_LONG:
    case EV_CALL_IN:
    case EV_CALL_SETUP:
      if (!g_arrived) {
        // The request is given up unless it is the SIM toolkit's SEND USSD, which stays pending
        // when the user leaves.
        if (!ss_requester_is(SS_REQUESTER_SIMTK_USSD)) ss_request_abandon(SS_REQUESTER_MMI);
        raise(APPL_BACK);
      }
      return code;
    case EV_POWER_DOWN:
      if (g_arrived) return leave();
      note_remove(SS_NOTE_WAITING);
      note(13, 1630);
      return APPL_LEAVE_OK;
    case APPL_LEAVE_REQ:
      if (!g_arrived) note(13, 1630);
      return leave();
    case EV_LEAVE_ALL: return leave();
    case APPL_RESUME:
      if (a1 == APPL_RESUME_DONE) {
        raise(APPL_REENTER);
        return APPL_HANDLED;
      }
      if (a1 == APPL_RESUME_BACKSTEP) {
        raise(EV_QUERY_CLOSE);
      } else {
        lists_free();
      }
      return APPL_CLOSE_DONE;
    case EV_SS_USSD_RECORD: {
      g_arrived = true;
      note_remove(SS_NOTE_WAITING);
      // The network's text of a USSD request: its dialogue screen, or a note when it shows nothing.
      if (ussd_received_take(ussd_received_adopt(a1)))
        ussd_notice_show(1);
      else
        note(3, 1549);
      raise(EV_QUERY_CLOSE);
      return APPL_CLOSE_DONE;
    }
    case EV_SS_SHORT_RESULT: {
      // Set before anything is raised, so that a later end key no longer abandons a request or
      // steps back a second time.
      g_arrived = true;
      note_remove(SS_NOTE_WAITING);
      raise(EV_QUERY_CLOSE);
      auto r = ss_result_adopt(a1);
      if (r) show(ss_short_result_note(*r, ui_word(WORD_CALL)));
      raise(APPL_BACK);
      return EV_CONSUMED;
    }
    case EV_SS_LONG_RESULT: {
      g_arrived = true;
      note_remove(SS_NOTE_WAITING);
      raise(EV_QUERY_CLOSE);
      auto r = ss_long_result_adopt(a1);
      if (!r) return EV_CONSUMED;
      // The range test needs the operations from SS_ACTIVATE to SS_ERASE to have consecutive
      // values.
      if (r->operation >= SS_ACTIVATE && r->operation <= SS_ERASE) {
        ss_forward_flags_update(*r);
        ss_forward_indicator_show();
      }
      if (r->kind == SS_LONG_STATUS && (r->code == 2 || r->code == 21)) {
        ss_forward_flags_update(*r);
        ss_forward_indicator_show();
      }
      if (r->kind == SS_LONG_FORWARD_LIST) {
        // An interrogated list tells the real forwarding state. The flags are updated before the
        // next step moves the record away.
        if (r->operation == SS_INTERROGATE) {
          ss_forward_flags_update(*r);
          ss_forward_indicator_show();
        }
        forward_list_open(std::move(r));
        // No step back here: the screen has to stay to receive the events of the list.
        return EV_CONSUMED;
      }
      if (r->kind == SS_LONG_SERVICE_LIST) {
        service_list_open(std::move(r));
        return EV_CONSUMED;
      }
      const SsNote n = ss_long_result_note(*r);
      if (n.close) return APPL_LEAVE_OK;
      show(n);
      raise(APPL_BACK);
      return EV_CONSUMED;
    }
    case EV_ENTRY_MENU: {
      // The two menu items below carry 0 and 1 as their parameters, so the chosen entry has to be
      // remembered here for events 5072 and 5073.
      g_entry = a1;
      static constexpr std::array<SsListItem, 2> kEntryItems = {{
          {0, 0, 0, EV_SHOW_NUMBER, SOFTKEYS_SELECT, TEXT_SHOW_NUMBER},
          {0, 0, 1, EV_SHOW_TIME, SOFTKEYS_SELECT, TEXT_SHOW_TIME},
      }};
      if (g_screens.list_open)
        g_screens.list_open(SS_ENTRY_MENU, ENTRY_MENU_ATTRIBUTES, TEXT_FORWARD_LIST, kEntryItems.data(), kEntryItems.size());
      return EV_CONSUMED;
    }
    case EV_ENTRY_NUMBER:
      g_entry = a1;
      number_show();
      return EV_CONSUMED;
    case EV_SHOW_NUMBER: number_show(); return EV_CONSUMED;
    case EV_SHOW_TIME:
      // A time of 30 is shown as the string "30"; without a valid entry nothing is shown.
      if (const SsForwardEntry* e = chosen(); e && g_screens.note_string_show)
        g_screens.note_string_show(NOTE_LIST_VALUE, TEXT_TIME, std::to_string(e->no_reply_time).c_str());
      return EV_CONSUMED;
    case EV_NOTE_GONE:
      note_remove(NOTE_LIST_VALUE);
      if (g_screens.menu_activate) g_screens.menu_activate();
      return EV_CONSUMED;
    default: return code;
  }
}
