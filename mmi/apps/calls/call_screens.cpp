#include "mmi/apps/calls/call_screens.h"

#include "mmi/apps/calls/call_dialler.h"
#include "mmi/apps/calls/call_events.h"
#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/call_requests.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"

#include <array>
#include <cstring>

namespace {

std::uint8_t* g_record = nullptr;  // the outgoing-call screen's request, until the call server has it

constexpr std::uint16_t TEXT_CALL_CONTROL_FAILED = 329;
constexpr std::uint16_t TEXT_CALLING = 831, TEXT_EMERGENCY_CALL = 749;
// The call windows: the emergency text, the calling line, the name and the number below it.
constexpr std::uint8_t WIN_CALL = 88, WIN_CALL_SETUP = 89, WIN_CALL_SETUP_NAME = 90, WIN_CALL_SETUP_NUMBER = 91;
constexpr std::uint8_t TONE_RINGING = 42;

// The caller windows: the icon, the number, the name below it and the call-kind line.
constexpr std::uint8_t WIN_CALLER_ICON = 81, WIN_CALLER_NUMBER = 82, WIN_CALLER_NAME = 83, WIN_CALLER_KIND = 84;
constexpr std::uint8_t WIN_IDLE_CALL_LINE = 128;  // closed too while the wide call display is on
constexpr std::uint16_t ICON_INCOMING = 76, TEXT_WITHHELD = 624;
constexpr std::uint8_t RELATE_BELOW = 4;
constexpr std::uint8_t STATUS_ITEM_LINE = 12, STATUS_KIND_LINE1 = 33, STATUS_KIND_LINE2 = 34;
// Note kinds of the waiting-call notes: the kind line, the name, the number (each one more
// while guarded drawing is on).
constexpr std::uint8_t NOTE_KIND_LINE = 40, NOTE_NAME = 42, NOTE_NUMBER = 44;
// The call-kind texts by table index, with a number and without one.
constexpr std::array<std::uint16_t, 6> kKindWithNumber = {937, 939, 938, 1685, 941, 942};
constexpr std::array<std::uint16_t, 6> kKindWithoutNumber = {550, 1684, 738, 739, 718, 760};

// The name as an inline reference {4, 255, UCS-2 text}, as the windows read it while shown.
alignas(Ucs2Char) std::array<std::uint8_t, 2 + sizeof(Ucs2Char) * (CALL_NAME_CHARS + 3)> g_name_ref{};

const std::uint8_t* name_ref(const Ucs2Char* name) {
  g_name_ref.fill(0);
  g_name_ref[0] = 4;
  g_name_ref[1] = 255;
  std::size_t n = 0;
  while (n < CALL_NAME_CHARS + 2 && name[n] != 0) ++n;
  std::memcpy(g_name_ref.data() + 2, name, n * sizeof(Ucs2Char));
  return g_name_ref.data();
}

void caller_windows_close() {
  for (std::uint8_t w : {WIN_CALLER_KIND, WIN_CALLER_NUMBER, WIN_CALLER_NAME, WIN_CALLER_ICON}) dialler_window_close(w);
}

std::uintptr_t arg(std::size_t n) { return UiEventArgs.arg[n - 1]; }

void record_drop() {
  call_create_record_free(g_record);
  g_record = nullptr;
}

void calling_show() {
  if (ui_word(120) != 0)
    dialler_window_show(WIN_CALL, text_ref(TEXT_EMERGENCY_CALL));
  else
    dialler_window_show(WIN_CALL_SETUP, text_ref(TEXT_CALLING));
}

void windows_close() {
  for (std::uint8_t w = WIN_CALL; w <= WIN_CALL_SETUP_NUMBER; ++w) dialler_window_close(w);
}

// The request goes to the call server, which then owns it.
std::uint16_t call_place() {
  calling_show();
  if (!call_outgoing_slot_open(g_record, Dial.name.data())) {
    record_drop();
    windows_close();
    return APPL_CLOSE_BACKSTEP;
  }
  // The slot's opening wrote the number as text; the window reads it while it is shown.
  dialler_window_show(WIN_CALL_SETUP_NUMBER, Dial.dialled.data(), WIN_CALL_SETUP);
  std::uint8_t* record = g_record;
  g_record = nullptr;
  call_raise(5400, 1, reinterpret_cast<std::uintptr_t>(record));
  ui_word(66) = 3;
  if (ui_word(69) != 2)
    call_raise(682, 2, reinterpret_cast<std::uintptr_t>(Dial.dialled.data()), reinterpret_cast<std::uintptr_t>(Dial.name.data()));
  call_raise(2622);
  return UI_EVENT_NONE;
}

}  // namespace

std::uint16_t call_party_kind_text(bool number, std::uint8_t call_mode, bool party_flag, bool notes) {
  std::size_t index = call_mode == 1 ? 4 : call_mode == 2 ? 5 : party_flag ? 2 : 0;
  if (notes && index < 4) ++index;
  return (number ? kKindWithNumber : kKindWithoutNumber)[index];
}

void call_party_show(std::uint8_t mode, const CallInfo& party, std::uint8_t slot) {
  if (ui_word(75) == 1) {
    dialler_window_close(WIN_IDLE_CALL_LINE);
    caller_windows_close();
  }
  const UiCallSlot* s = call_slot(slot);
  const std::uint8_t call_mode = s != nullptr ? s->call_mode : 0;
  const bool party_flag = s != nullptr && s->party_flag != 0;
  const bool number = party.number[0] != 0;
  const bool named = party.name[0] != 0;
  switch (mode) {
    case PARTY_CLOSE: caller_windows_close(); return;
    case PARTY_EMPTY:
      for (std::uint8_t w : {WIN_CALLER_KIND, WIN_CALLER_NUMBER, WIN_CALLER_NAME}) dialler_window_show(w, nullptr);
      return;
    case PARTY_NOTES: {
      const std::uint8_t guarded = call_guarded_drawing() ? 1 : 0;
      call_note(call_party_kind_text(number, call_mode, party_flag, true), NOTE_KIND_LINE + guarded);
      if (named)
        call_note_content(name_ref(party.name.data()), NOTE_NAME + guarded);
      else if (number)
        call_note_content(party.number.data(), NOTE_NUMBER + guarded);
      else if (party.withheld)
        call_note(TEXT_WITHHELD, NOTE_NUMBER + guarded);
      break;
    }
    case PARTY_NAME:
    case PARTY_NUMBER: {
      dialler_window_show(WIN_CALLER_KIND, text_ref(call_party_kind_text(number, call_mode, party_flag, false)));
      dialler_window_show(WIN_CALLER_ICON, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(ICON_INCOMING)));
      std::uint8_t window = WIN_CALLER_NAME;
      if (!number)
        dialler_window_show(window, party.withheld ? text_ref(TEXT_WITHHELD) : nullptr);
      else if (mode == PARTY_NAME && named)
        dialler_window_show(window, name_ref(party.name.data()));
      else
        dialler_window_show(window = WIN_CALLER_NUMBER, party.number.data());
      // One chain from the top: relating the caller's window above the kind line as well
      // would move it out of the picture's chain, so the kind line hangs below it instead.
      dialler_window_attach(window, WIN_CALLER_ICON, RELATE_BELOW);
      dialler_window_attach(WIN_CALLER_KIND, window, RELATE_BELOW);
      break;
    }
    default: return;
  }
  if (ui_word(121) == 1)
    dialler_status_item(STATUS_ITEM_LINE, s != nullptr && s->call_kind == 1 ? STATUS_KIND_LINE2 : STATUS_KIND_LINE1);
}

std::uint8_t* outgoing_call_record() { return g_record; }

void call_screens_reset() { record_drop(); }

std::uint16_t outgoing_call_screen(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      record_drop();
      g_record = reinterpret_cast<std::uint8_t*>(arg(2));
      // A start answered with anything but APPL_HANDLED is closed again at once.
      if (ui_word(120) != 0 || Dial.flags != 0) {
        Dial.flags &= 2;
        call_raise(2720);
        return APPL_HANDLED;
      }
      CallControlRequest request;
      request.kind = g_record != nullptr && g_record[CCR_TYPE] == 10 ? CC_KIND_CALL_TOOLKIT : CC_KIND_CALL;
      request.data = g_record;
      request.key = 0;  // the framework keeps no word of the key that made the call
      calling_show();
      call_raise(1523);
      if (!call_control_request(request)) {
        call_note(TEXT_CALL_CONTROL_FAILED);
        call_raise(6033);
      }
      return APPL_HANDLED;
    }
    case 6028:  // call control allowed: its copy replaces the request
      record_drop();
      g_record = reinterpret_cast<std::uint8_t*>(arg(2));
      call_raise(2720);
      return UI_EVENT_NONE;
    case 2720: return g_record != nullptr ? call_place() : UI_EVENT_NONE;
    case 2623:
    case 5002:  // alerting or connected: the number typed for it is done with
      call_idle_digits_clear();
      windows_close();
      return APPL_CLOSE_DONE;
    case 1507:
    case 5000:
    case 2672:
    case 5003:
    case 5004:
    case 5100: windows_close(); return APPL_CLOSE_BACKSTEP;
    case 6033:
    case 6844: record_drop(); windows_close(); return APPL_LEAVE_OK;
    case 1506:
      // Power-up: no call, no service and no roaming until the network says so. (The light
      // it also switches off, 254, is no light channel.)
      for (int w = 66; w <= 69; ++w) ui_word(w) = 0;
      call_raise(5006);
      call_raise(5008);
      ui_word(148) = 0;
      return code;
    case 861:
    case APPL_LEAVE_REQ:
    case APPL_START:
      if (ui_word(69) == 3) {
        record_drop();
        return APPL_LEAVE_OK;
      }
      return UI_EVENT_NONE;
    default: return code;
  }
}

std::uint16_t incoming_call_screen(std::uint16_t code) {
  const std::uint8_t slot = Calls.info.slot;
  auto close = [] {
    if (call_ui_hooks().tone_stop) call_ui_hooks().tone_stop(TONE_RINGING);
    call_party_show(PARTY_CLOSE, CallInfoRecordFull, Calls.info.slot);
    return APPL_CLOSE_DONE;
  };
  switch (code) {
    case APPL_ENTER:
    case APPL_REENTER:
      if (UiCallSlot* s = call_slot(slot); s != nullptr && s->used && s->state == CALL_INCOMING)
        call_state_set(slot, CALL_PRESENTED, 0);
      call_party_show(CallInfoRecordFull.name[0] != 0 ? PARTY_NAME : PARTY_NUMBER, CallInfoRecordFull, slot);
      return APPL_HANDLED;
    case 2625: {
      const std::uint16_t mode = ui_word(67);
      if ((mode == 1 || mode == 2 || mode == 5 || mode == 6) && ui_word(118) != 1)
        call_note(1184);
      else
        call_raise(2604);
      return UI_EVENT_NONE;
    }
    case 2604:
      if (UiCallSlot* s = call_slot(slot); s != nullptr && s->used && s->cause != CALL_CAUSE_ANSWERED) {
        // A waiting call: answering it alone would leave two calls connected, so the current
        // call is held first and the waiting one accepted after it, as the swap operation does.
        if (Calls.current != 0 && Calls.current != slot && Calls.incoming == slot) {
          call_raise(CALL_EVENT_OPERATION, 1, CALL_OP_SWAP);
          return close();
        }
        call_raise(CALL_EVENT_OPERATION, 2, 28, slot);
        call_state_set(slot, CALL_PRESENTED, CALL_CAUSE_ANSWERED);
      }
      return close();
    case 2673:  // rejected
      call_raise(CALL_EVENT_OPERATION, 3, 43, slot, 1);
      call_state_set(slot, CALL_PRESENTED, CALL_CAUSE_ANSWERED);
      CallInfoRecordFull.log_flag = 2;
      return close();
    case 861:
    case APPL_LEAVE_REQ:
    case APPL_START:
    case APPL_BACK: return UI_EVENT_NONE;
    case 5001:
    case 2624: return close();
    default: return code;
  }
}
