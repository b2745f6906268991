#include "mmi/apps/network/mailbox_call.h"

#include <array>
#include <cstring>

#include "mmi/apps/idle_screen.h"
#include "mmi/apps/network/plmn.h"
#include "mmi/apps/network/voice_mail.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteAlert = 2;
constexpr std::uint16_t kTextNoMailbox = 1110;
constexpr std::uint16_t kApplMailboxEntry = 60;

std::array<char, VM_NUMBER_BYTES> g_number{};
std::array<std::uint8_t, VM_WORK_BYTES> g_work{};
VmRequest g_request;
std::uint8_t g_call_line = 0;  // the line whose mailbox is called
// The read the SIM answers next, and the SIM's record for it.
VmRequest* g_pending = nullptr;
SimTextPair g_sim_record{};

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

// The number in hand is dialled from the idle digits; an empty one asks for it.
std::uint16_t dial_or_ask() {
  if (g_number[0] == 0) {
    raise(VM_EV_NO_NUMBER);
    return UI_EVENT_NONE;
  }
  idle_digits_clear();
  const std::size_t n = strnlen(g_number.data(), g_number.size());
  if (n >= idle_digits.size()) return APPL_CLOSE_DONE;  // never cut: a number the dialler cannot hold
  std::memcpy(idle_digits.data(), g_number.data(), n);
  raise(VM_EV_DIAL);
  return APPL_LEAVE_OK;
}

}  // namespace

void mailbox_number_read(VmRequest* request) {
  if (request == nullptr || request->number == nullptr) return;
  if (vm_sim_holds_numbers()) {
    g_pending = request;
    g_sim_record = SimTextPair{};
    g_sim_record.index = request->line2 == 1 ? 1 : 0;
    sim_mailbox_number_read(g_sim_record);
    return;
  }
  const char* stored = mailbox_number_of_line(static_cast<std::uint8_t>(ui_word(VM_WORD_LINE)));
  std::memset(request->number, 0, VM_NUMBER_BYTES);
  std::strncpy(request->number, stored, VM_NUMBER_BYTES - 1);
  raise(VM_EV_NUMBER, 1, 1);
}

void mailbox_sim_result(std::uint8_t result) {
  VmRequest* request = g_pending;
  g_pending = nullptr;
  if (request != nullptr && request->number != nullptr) {
    std::memset(request->number, 0, VM_NUMBER_BYTES);
    if (result == VM_SIM_NUMBER_READ)
      std::memcpy(request->number, g_sim_record.number, strnlen(g_sim_record.number, VM_NUMBER_BYTES - 1));
    if (request->work != nullptr) {
      std::memset(request->work, 0, VM_WORK_BYTES);
      if (result == VM_SIM_NUMBER_READ)
        std::memcpy(request->work, g_sim_record.name, strnlen(g_sim_record.name, VM_WORK_BYTES - 1));
    }
  }
  // A phonebook request that waits on the SIM ends with this answer too.
  router_call("pb_request_abort", result);
  if (result == VM_SIM_NUMBER_READ)
    raise(VM_EV_NUMBER, 1, 3);
  else
    raise(VM_EV_NO_NUMBER, 1, result);
}

void mailbox_number_write(VmRequest* request) {
  if (request == nullptr || request->number == nullptr) return;
  if (strnlen(request->number, VM_NUMBER_BYTES) < VM_NUMBER_BYTES) mailbox_number_store(request->number);
  raise(VM_EV_STORED, 1, 2);
}

std::uint16_t mailbox_call_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      g_number.fill(0);
      g_work.fill(0);
      g_request = {};
      g_request.number = g_number.data();
      g_call_line = static_cast<std::uint8_t>(ui_word(VM_WORD_LINE) == 1 ? 1 : 0);
      if (vm_sim_holds_numbers()) {
        // 61 calls the line after the application number, 62 the current one.
        if (appl_current() == APPL_MAILBOX_CALL_LINE) g_call_line = UiEventArgs.arg[1] == 1 ? 1 : 0;
        g_request.line2 = g_call_line;
        g_request.work = g_work.data();
      }
      raise(VM_EV_READ, 1, reinterpret_cast<std::uintptr_t>(&g_request));
      return APPL_HANDLED;
    case VM_EV_NUMBER:
      // The SIM's line called becomes the line remembered for the call.
      if (vm_sim_holds_numbers() && g_number[0] != 0 && g_call_line != ui_word(VM_WORD_LINE))
        Vm.remembered_line = g_call_line;
      return dial_or_ask();
    case APPL_RESUME: {
      // Back from the number entry: what it stored for the line is dialled, nothing closes.
      g_number.fill(0);
      std::strncpy(g_number.data(), mailbox_number_of_line(static_cast<std::uint8_t>(ui_word(VM_WORD_LINE))),
                   g_number.size() - 1);
      if (g_number[0] == 0) return APPL_CLOSE_DONE;
      return dial_or_ask();
    }
    case VM_EV_NO_NUMBER:
      // On this operator's SIMs line 2 without a number of its own uses line 1's.
      if (g_request.line2 == 1 && imsi_operator_b()) {
        g_request.line2 = 0;
        g_call_line = 0;
        raise(VM_EV_READ, 1, reinterpret_cast<std::uintptr_t>(&g_request));
        return UI_EVENT_NONE;
      }
      raise(kEventNote, 2, kNoteAlert, reinterpret_cast<std::uintptr_t>(text_ref(kTextNoMailbox)));
      idle_digits_clear();
      raise(APPL_START, 1, kApplMailboxEntry);
      return UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

void mailbox_call_install() {
  appl_handler_set(APPL_MAILBOX_CALL_LINE, mailbox_call_handler);
  appl_handler_set(APPL_MAILBOX_CALL, mailbox_call_handler);
}
