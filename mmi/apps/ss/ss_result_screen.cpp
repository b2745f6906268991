#include "mmi/apps/ss/ss_result_screen.h"

#include "mmi/apps/ss/ss_notes.h"
#include "mmi/apps/ss/ss_request.h"
#include "mmi/apps/ss/ussd.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

namespace {
bool g_arrived = false;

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
void show(const SsNote& n) {
  if (n.text != 0) note(n.kind, n.text);
}
std::uint16_t leave() {
  note_remove(SS_NOTE_WAITING);
  note_remove(NOTE_LIST_VALUE);
  return APPL_LEAVE_OK;
}
}  // namespace

bool ss_result_arrived() { return g_arrived; }

std::uint16_t ss_result_screen(std::uint16_t code) {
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
      if (a1 == APPL_RESUME_BACKSTEP) raise(EV_QUERY_CLOSE);
      return APPL_CLOSE_DONE;
    case EV_SS_USSD_RECORD: {
      g_arrived = true;
      note_remove(SS_NOTE_WAITING);
      auto record = ussd_received_adopt(a1);  // the dialogue screen is not built: the note says so
      note(3, 1549);
      raise(EV_QUERY_CLOSE);
      return APPL_CLOSE_DONE;
    }
    case EV_SS_SHORT_RESULT: {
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
      if (r->operation >= SS_ACTIVATE && r->operation <= SS_ERASE) {
        ss_forward_flags_update(*r);
        ss_forward_indicator_show();
      }
      if (r->kind == SS_LONG_STATUS && (r->code == 2 || r->code == 21)) {
        ss_forward_flags_update(*r);
        ss_forward_indicator_show();
      }
      const SsNote n = ss_long_result_note(*r);
      if (n.close) return APPL_LEAVE_OK;
      show(n);
      raise(APPL_BACK);
      return EV_CONSUMED;
    }
    default: return code;
  }
}
