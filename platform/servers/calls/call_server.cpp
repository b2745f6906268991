#include "platform/servers/calls/call_server.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_trace.h"
#include "platform/servers/calls/call_control.h"

namespace {
CallServerHooks g_hooks;
std::mutex g_caller_mutex;
char g_caller_number[CS_CALLER_NUMBER_CHARS + 1] = {};

void post(std::uint16_t code, unsigned count, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  if (g_hooks.ui_event_post) g_hooks.ui_event_post(code, count, a, b, c);
}

void indicate(std::uint16_t trace, std::uint8_t sub, std::uint8_t id, void* record = nullptr) {
  mcu_trace(trace);
  if (record)
    post(CS_CALL_INDICATION, 3, sub, id, reinterpret_cast<std::uintptr_t>(record));  // now the MMI frees it
  else
    post(CS_CALL_INDICATION, 2, sub, id);
}

template <typename T>
T* record_new(std::size_t extra = 0) {
  void* block = os_mem_alloc_nowait(sizeof(T) + extra);
  if (block) std::memset(block, 0, sizeof(T) + extra);
  return static_cast<T*>(block);
}

void request(std::uint8_t code, std::uint8_t call_id) { cc_request_send(code, 1, &call_id); }
}  // namespace

void cs_hooks_set(const CallServerHooks& hooks) { g_hooks = hooks; }
const char* cs_caller_number() { return g_caller_number; }

void cs_register() {
  const std::uint8_t value[4] = {1, 0, 0, 0};
  cc_request_send(0, sizeof value, value);
}

void cs_bcd_number_to_text(const std::uint8_t* bcd, char* out, std::size_t out_size) {
  if (!out || out_size == 0) return;
  out[0] = '\0';
  if (!bcd || bcd[0] == 0) return;
  static constexpr char kDigits[] = "0123456789*#pwc";
  std::size_t n = 0;
  if (((bcd[1] >> 4) & 7) == 1 && n + 1 < out_size) out[n++] = '+';
  for (std::size_t i = 0; i + 1 < bcd[0] && n + 1 < out_size; ++i) {
    for (int half = 0; half < 2 && n + 1 < out_size; ++half) {
      const std::uint8_t v = half ? bcd[2 + i] >> 4 : bcd[2 + i] & 0x0F;
      if (v == 0x0F) break;  // filler
      out[n++] = kDigits[v];
    }
  }
  out[n] = '\0';
}

void cs_call_create(const std::uint8_t* req) {
  if (!req) return;
  const std::uint8_t* bcd = nullptr;
  std::memcpy(&bcd, req, sizeof bcd);
  std::uint8_t data[35] = {};
  data[0] = req[23];
  data[1] = req[25];
  char number[CALL_NUMBER_CHARS + 1];
  cs_bcd_number_to_text(bcd, number, sizeof number);
  std::memcpy(data + 2, number, std::strlen(number));
  cc_request_send(3, sizeof data, data);
}

void cs_call_answer(const std::uint8_t* req) {
  if (req) request(4, req[4]);
}
void cs_call_release(std::uint8_t call_id) { request(5, call_id); }
void cs_call_terminate(std::uint8_t call_id) { request(6, call_id); }
void cs_call_hold(std::uint8_t call_id) { request(7, call_id); }
void cs_call_retrieve(std::uint8_t call_id) { request(8, call_id); }
void cs_call_swap(std::uint8_t call_id) { request(9, call_id); }
void cs_dtmf_send(std::uint8_t character, std::uint8_t call_id) {
  const std::uint8_t data[2] = {character, call_id};
  cc_request_send(10, sizeof data, data);
}
void cs_dtmf_stop(std::uint8_t call_id) { request(11, call_id); }

void cs_build_conference(std::uint8_t call_id, const std::uint8_t* req) {
  auto* copy = static_cast<std::uint8_t*>(os_mem_alloc_nowait(CS_CONFERENCE_RECORD));
  if (copy) {
    if (req)
      std::memcpy(copy, req, CS_CONFERENCE_RECORD);
    else
      std::memset(copy, 0, CS_CONFERENCE_RECORD);
  }
  indicate(21033, CS_CONFERENCE_BUILT, call_id, copy);
}

void cs_split_conference() {}

bool cs_call_params_get(std::uint8_t, const void*, const void** data, std::size_t* length) {
  if (data) *data = nullptr;
  if (length) *length = 0;
  return true;
}

void cs_sms_indicate_mt_ack(void* result) {
  EsimTrace("\nCS_SMS_INDICATE_MT_ACK called\n");
  mem_free(result);
  if (g_hooks.sms_test_mt_acked) g_hooks.sms_test_mt_acked();
}

void cs_sms_indicate_mt_error(CsSmsError* result) {
  std::string text = "\nCS_SMS_INDICATE_MT_ERROR: ";
  if (result && result->kind == 0) {
    text += "SMS_MCU_CAUSE/" + std::to_string(result->cause) + "\n";
  } else if (result && result->kind == 1) {
    static constexpr struct {
      std::uint32_t cause;
      const char* name;
    } kNames[] = {{22, "SMS_MT_ERR_MEMORY_CAPACITY_EXC"},   {81, "SMS_MT_ERR_INVALID_MSG_REF_VALUE"},
                  {95, "SMS_MT_ERR_INCORRECT_MSG"},         {96, "SMS_MT_ERR_INVALID_MAND_INFO"},
                  {97, "SMS_MT_ERR_INVALID_MSG_TYPE"},      {98, "SMS_MT_ERR_MSG_NOT_COMP_WITH_ST"},
                  {99, "SMS_MT_ERR_INVALID_INFO_ELEMENT"},  {111, "SMS_MT_ERR_PROTOCOL_ERROR"}};
    text += "SMS_GSM_CAUSE/";
    const auto* it = std::find_if(std::begin(kNames), std::end(kNames),
                                  [&](const auto& n) { return n.cause == result->cause; });
    text += it != std::end(kNames) ? std::string(it->name) : std::to_string(result->cause);
    text += "\n";
  } else {
    text += "Unkonwn cause\n";
  }
  EsimTrace("%s", text.c_str());
  mem_free(result);
  if (g_hooks.sms_test_mt_rejected) g_hooks.sms_test_mt_rejected();
}

void cs_sms_memory_available() {
  EsimTrace("\nCS_SMS_MEMORY_AVAILABLE called\n");
  post(SMS_DRIVER_INDICATION, 1, 1);
}

std::uint8_t ui_cs_call_id_alloc() {
  mcu_trace(21024);
  return g_hooks.call_slot_alloc ? g_hooks.call_slot_alloc() : 0;
}

void ui_cs_call_id_free(std::uint8_t id) {
  mcu_trace(21023);
  post(CS_CALL_ID_FREED, 1, id);
}

bool ui_cs_incoming_call(std::uint8_t id, const char* number, bool second_type) {
  if (g_hooks.call_ui_accepts_call && !g_hooks.call_ui_accepts_call()) {
    mcu_trace(21025);
    post(CS_CALL_REFUSED_EVENT, 0);
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(g_caller_mutex);
    std::strncpy(g_caller_number, number ? number : "", CS_CALLER_NUMBER_CHARS);
    g_caller_number[CS_CALLER_NUMBER_CHARS] = '\0';
  }
  auto* r = record_new<CsIncomingRecord>();
  if (r) *r = CsIncomingRecord{id, g_caller_number, second_type ? 1u : 0u, ""};
  indicate(21025, CS_INCOMING_CALL, id, r);
  return true;
}

void ui_cs_answered_connected(std::uint8_t id) { indicate(21026, CS_ANSWERED_CONNECTED, id); }

void ui_cs_outgoing_connected(std::uint8_t id, const char* number) {
  const std::size_t n = number ? strnlen(number, CALL_NUMBER_CHARS) : 0;
  auto* r = record_new<CsConnectedRecord>(n + 1);
  if (r) {
    r->call_id = id;
    r->number = reinterpret_cast<char*>(r + 1);
    if (n) std::memcpy(r->number, number, n);
  }
  indicate(21022, CS_OUTGOING_CONNECTED, id, r);
}

void ui_cs_call_released(std::uint8_t id, const char* number) {
  auto* r = record_new<CsReleasedRecord>();
  if (r) *r = CsReleasedRecord{id, number};
  indicate(21057, CS_CALL_RELEASED, id, r);
}

void ui_cs_call_ended(std::uint8_t id, std::uint32_t cause) {
  auto* r = record_new<CsCauseRecord>();
  if (r) *r = CsCauseRecord{id, cause};
  indicate(21059, CS_CALL_ENDED, id, r);
}

void ui_cs_call_held(std::uint8_t id) { indicate(21028, CS_CALL_HELD, id); }
void ui_cs_call_retrieved(std::uint8_t id) { indicate(21029, CS_CALL_RETRIEVED, id); }
void ui_cs_calls_swapped(std::uint8_t id) { indicate(21030, CS_CALLS_SWAPPED, id); }

void ui_cs_dtmf_sent() {
  mcu_trace(20224);
  post(CS_DTMF_SENT, 0);
}
void ui_cs_dtmf_stopped() {
  mcu_trace(20225);
  post(CS_DTMF_STOPPED, 0);
}

