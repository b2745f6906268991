#include "mmi/apps/ss/ss_simtk.h"

#include <algorithm>

#include "mmi/apps/simtk/simtk.h"
#include "mmi/apps/ss/ss_parse.h"
#include "mmi/apps/ss/ss_request.h"
#include "mmi/apps/ss/ussd.h"
#include "platform/servers/network/ss_sim.h"

namespace {

// The toolkit's answer ends the transaction's hold of it: a later request of the user must not
// be taken for the toolkit's.
void owner_release() {
  if (ss_requester_is(SS_REQUESTER_SIMTK_SS) || ss_requester_is(SS_REQUESTER_SIMTK_USSD))
    ss_requester_set(SS_REQUESTER_NONE);
}

bool ss_send(const char* text, std::uint8_t) {
  if (text == nullptr) return false;
  // Taken in every case: the module answers a refusal itself through the terminal response.
  ss_string_parse(text, SS_SOURCE_SIMTK);
  return true;
}

bool ussd_send(std::uint8_t dcs, const std::uint8_t* data, std::size_t length, std::uint8_t) {
  // An empty record would be taken for the release of a dialogue.
  if (data == nullptr || length == 0 || length > USSD_DATA_MAX) return false;
  UssdRequestRecord r;
  r.coding = dcs;
  r.kind = USSD_KIND_NEW;
  r.length = static_cast<std::uint8_t>(length);
  std::copy_n(data, length, r.data.begin());
  UssdRequestRecord* record = ussd_record_new(r);
  if (record == nullptr) return false;
  ss_request_5075_ddi(SS_REQUESTER_SIMTK_USSD, record);  // now the platform owns it
  return true;
}

void answer(std::uint8_t kind, std::uint8_t operation) {
  const std::uint8_t code = ss_simtk_operation_code(operation);
  simtk_ss_answer(kind, &code, 1);
  owner_release();
}

void error_answer(std::uint8_t error, const SsResult* result) {
  if (result != nullptr && result->code == SS_RESULT_VALUE) {
    // A value answer is the network's acceptance, not an error.
    simtk_ss_answer(0, result->value.data(), 1);
  } else if (result != nullptr && result->code == SS_RESULT_ERROR) {
    const std::uint8_t block[2] = {result->code, result->value[0]};  // the network's error second
    simtk_ss_error_answer(error, block, sizeof block);
  } else {
    simtk_ss_error_answer(error, nullptr, 0);
  }
  owner_release();
}

// The 16-byte response: general result, additional byte count, additional byte.
void terminal_response(const std::uint8_t* response, std::size_t n, const std::uint8_t* text, std::size_t text_n,
                       std::uint8_t coding) {
  if (response == nullptr || n < 3) return;
  if (simtk_ss_owner() == SIMTK_OWNER_SS)
    simtk_ss_error_answer(response[0], nullptr, 0);  // the module's codes in the toolkit's terms
  else
    simtk_ussd_answer(response[0], response[1] != 0 ? response[2] : 0xFF, text, text_n, coding);
  owner_release();
}

void ussd_text(const std::uint8_t* text, std::size_t n, std::uint8_t coding) {
  simtk_ussd_answer(SIMTK_OK, 0xFF, text, n, coding);
  owner_release();
}

}  // namespace

std::uint8_t ss_simtk_operation_code(std::uint8_t operation) {
  switch (operation) {
    case SS_REGISTER: return 10;
    case SS_ERASE: return 11;
    case SS_ACTIVATE: return 12;
    case SS_DEACTIVATE: return 13;
    case SS_INTERROGATE: return 14;
    case SS_REGISTER_PASSWORD: return 17;
    default: return 0;
  }
}

void ss_simtk_connect() {
  SimtkHooks& t = simtk_hooks();
  t.ss_send = ss_send;
  t.ussd_send = ussd_send;
  SsRequestHooks h = ss_request_hooks();
  h.simtk_flags = simtk_busy_flags;
  h.simtk_ss_answer = answer;
  h.simtk_ss_error_answer = error_answer;
  h.simtk_terminal_response = terminal_response;
  h.simtk_ussd_text = ussd_text;
  ss_request_hooks_set(h);
}
