#include "platform/drivers/ddi.h"

#include <algorithm>
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_trace.h"
#include "platform/pmm/ee_var.h"
#include "port/byte_order.h"

namespace {

DdiHooks g_hooks;

void post(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  if (g_hooks.ui_event_post != nullptr) g_hooks.ui_event_post(code, count, a, b, c);
}
std::uintptr_t ptr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// A traced indication without arguments.
void indicate(std::uint16_t trace, std::uint16_t event) {
  if (trace != 0) mcu_trace(trace);
  post(event);
}
void indicate_byte(std::uint16_t trace, std::uint16_t event, std::uint8_t value) {
  if (trace != 0) mcu_trace_byte(trace, value);
  post(event, 1, value);
}
void indicate_record(std::uint16_t trace, std::uint16_t event, void* record) {
  if (trace != 0) mcu_trace(trace);
  post(event, 1, ptr(record));
}

constexpr std::uint16_t kOperatorNameSetting = 1867;

// SMS requests: while the SIM asks for a code each is refused and its record released; a
// requester other than the silent one hears the server's own busy answer.
bool sms_refused(std::uint8_t requester, void* record, std::uint16_t busy_event) {
  if (g_hooks.sim_state_prompt_code == nullptr || !g_hooks.sim_state_prompt_code()) return false;
  os_mem_free(record);
  if (requester != SMS_REQUESTER_SILENT && busy_event != 0) {
    if (busy_event == 3114) {
      auto* error = static_cast<std::uint8_t*>(os_mem_alloc(5));
      if (error == nullptr) return true;
      std::memset(error, 0, 5);
      error[1] = 3;  // mcu cause: busy
      post(busy_event, 1, ptr(error));
    } else {
      post(busy_event, 1, 0);
    }
  }
  return true;
}

// The PC-link data channel.
struct JavaChannel {
  std::uint8_t* pending = nullptr;  // the kept frame bytes
  std::size_t pending_length = 0;
  bool end = false;
  bool waiting = false;
  std::uint8_t header[PC_JAVA_HEADER] = {};
  bool running = false;
};
JavaChannel g_java;

void java_buffers_release() {
  os_mem_free(g_java.pending);
  g_java.pending = nullptr;
  g_java.pending_length = 0;
  g_java.end = false;
}

// Releases a PC reply record and the data block its first word points to.
void release_with_data(void* record) {
  if (record == nullptr) return;
  void* data = nullptr;
  std::memcpy(&data, record, sizeof data);
  os_mem_free(data);
  os_mem_free(record);
}

}  // namespace

void ddi_hooks_set(const DdiHooks& hooks) { g_hooks = hooks; }
void ddi_reset() {
  g_hooks = DdiHooks{};
  java_buffers_release();
  g_java = JavaChannel{};
}

// ---- network and service ----
void ui_nw_service_on_indication() { indicate(21250, 5005); }
void ui_nw_service_off_indication() { indicate(21251, 5006); }
void ui_nw_roaming_on_indication() { indicate(21248, 5007); }
void ui_nw_roaming_off_indication() { indicate(21249, 5008); }
void ui_nw_plmn_info_indication(void* record) { indicate_record(21298, 5017, record); }
void ui_nw_plmn_list_indication(void* list) { indicate_record(21299, 5018, list); }
void ui_nw_cell_changed_indication(void* record) { indicate_record(0, 5090, record); }
void ui_data_connection_on_indication() { indicate(21760, 5300); }
void ui_data_connection_off_indication() { indicate(21761, 5301); }

std::uint8_t nw_operator_name_read(std::uint8_t index, std::uint8_t* out) {
  if (index != 0) return 0;
  return ee_var_read(out, NW_OPERATOR_NAME_RECORD, kOperatorNameSetting) ? 1 : 0;
}

std::uint8_t nw_operator_name_write(std::uint8_t index, std::uint8_t* record) {
  if (index != 0) return 0;
  // The name from byte 3 keeps at most 12 characters.
  if (strnlen(reinterpret_cast<const char*>(record + 3), NW_OPERATOR_NAME_RECORD - 3) > NW_OPERATOR_NAME_CHARS)
    record[3 + NW_OPERATOR_NAME_CHARS] = 0;
  return ee_var_write(record, NW_OPERATOR_NAME_RECORD, kOperatorNameSetting) ? 1 : 0;
}

// ---- power, keys and clock ----
void ui_power_up_indication() { indicate(20234, 1841); }
void ui_power_up_done_indication() { indicate(20238, 1845); }
void ui_power_down_indication() { indicate(20235, 1842); }
void ui_idle_reset_indication() {
  mcu_trace(20239);
  if (g_hooks.ui_state_reset != nullptr) g_hooks.ui_state_reset();
  post(302);
}
void ui_key_down_indication(std::uint8_t key) { indicate_byte(20284, 200, key); }
void ui_key_up_indication(std::uint8_t key) { indicate_byte(20285, 201, key); }
void ui_rtc_time_indication(std::uintptr_t time) { post(1724, 1, time); }
void ui_rtc_alarm_indication(std::uintptr_t time) { post(1730, 1, time); }

// ---- accessories and audio ----
void ui_acc_headset_button_down_indication() { indicate(0, 1131); }
void ui_acc_headset_button_up_indication() { indicate(0, 1132); }
void ui_acc_headset_connected_indication() { indicate(20256, 1824); }
void ui_acc_headset_removed_indication() { indicate(20257, 1825); }
void ui_acc_hook_on_indication() { indicate(20240, 1826); }
void ui_acc_hook_off_indication() { indicate(20241, 1827); }
void ui_acc_charger_connected_indication(std::uint8_t type) { indicate_byte(20289, 1828, type); }
void ui_acc_charger_removed_indication() { indicate(20246, 1829); }
void ui_acc_portable_indication() { indicate(20245, 1821); }
void ui_acc_car_kit1_indication(std::uint8_t value) { indicate_byte(20288, 1823, value); }
void ui_acc_car_kit2_indication(std::uint8_t hook, std::uint8_t ignition) {
  mcu_trace_2b(20287, hook, ignition);
  post(1820, 2, hook, ignition);
}
void ui_acc_state_indication(std::uint8_t value) { indicate_byte(20290, 1833, value); }
void ui_tone_event_indication(std::uint8_t tone, std::uint8_t code) {
  mcu_trace_2b(20247, tone, code);
  post(1350, 2, tone, code);
}
void ui_tones_blocked_indication() { indicate(20258, 1351); }

// ---- SIM toolkit and PC link ----
void ui_simp_download_status(void* record) { indicate_record(22551, 6003, record); }
void ui_pc_link_event_2400(std::uint8_t value, std::uint16_t word) { post(2400, 2, value, word); }
void ui_pc_link_event_1706(std::uint8_t value) { post(1706, 1, value); }

void simp_setup_menu_status() { EsimTrace("simp_setup_menu_status\n"); }
void simp_menu_selection(std::uint8_t item) { EsimTrace("simp_menu_selection: %x\n", item); }
void simp_select_item_status(const std::uint8_t* r) { EsimTrace("simp_select_item_status: %x, %x\n", r[2], r[0]); }
void simp_send_sms_status(const std::uint8_t* r) { EsimTrace("simp_send_sms_status: %x, %x\n", r[0], r[1]); }
void simp_play_tone_status(const std::uint8_t* r) { EsimTrace("simp_play_tone_status: %x, %x\n", r[0], r[1]); }
void simp_setup_call_status(const std::uint8_t* r) { EsimTrace("simp_setup_call_status: %x, %x\n", r[0], r[1]); }
void simp_display_text_status(std::uint8_t* r) {
  EsimTrace("\nsimp_display_text_status\n");
  EsimTrace("general result: %x\n", r[0]);
  EsimTrace("additional info: %x\n\n", r[1]);
  os_mem_free(r);
}
void simp_get_inkey_status(std::uint8_t* r, char* text) {
  EsimTrace("\nsimp_get_inkey_status\n");
  EsimTrace("general result        : %x\n", r[0]);
  EsimTrace("additional info       : %x\n", r[1]);
  EsimTrace("response (text) string: %s\n\n", text != nullptr ? text : "");
  os_mem_free(text);
  os_mem_free(r);
}
void simp_get_input_status(std::uint8_t* r, char* text) {
  EsimTrace("\nsimp_get_input_status\n");
  EsimTrace("general result        : %x\n", r[0]);
  EsimTrace("additional info       : %x\n", r[1]);
  os_mem_free(text);
  os_mem_free(r);
}
namespace {
void ss_status(const char* title, std::uint8_t* r, void* data) {
  EsimTrace("%s", title);
  EsimTrace("general result    : %x\n", r[0]);
  EsimTrace("length            : %d\n", r[1]);
  EsimTrace("additional_ss_info: %x\n", r[2]);
  os_mem_free(data);
  os_mem_free(r);
}
}  // namespace
void simp_send_ussd_status(std::uint8_t* r, void* data) { ss_status("\nsimp_send_ussd_status\n", r, data); }
void simp_send_ss_status(std::uint8_t* r, void* data) { ss_status("\nsimp_send_ss_status\n", r, data); }
void simp_cb_download(void* page) {
  EsimTrace("\nsimp_cb_download\n");
  os_mem_free(page);
}

// ---- SMS driver interface ----
void sms_indicate_mt_ddi(std::uint8_t* record) { indicate_record(20772, 5219, record); }
void sms_indicate_mt_ack_ddi(std::uint8_t* result) { indicate_record(20737, 5231, result); }
void sms_indicate_mt_error_ddi(std::uint8_t* result) { indicate_record(20760, 5232, result); }
void sms_indicate_mo_ack_ddi(std::uint8_t* result) { indicate_record(20737, 5233, result); }
void sms_indicate_mo_error_ddi(std::uint8_t* result) { indicate_record(20760, 5234, result); }
void sms_indicate_cb_ddi(void* record) { indicate_record(20768, 5215, record); }

void sms_pp_reserve_ddi(std::uint8_t requester, std::uint8_t memory, std::uint8_t value) {
  if (sms_refused(requester, nullptr, 0)) return;
  mcu_trace(20762);
  post(5209, 3, requester, memory, value);
}
void sms_pp_release_ddi(std::uint8_t requester, std::uint8_t memory) {
  if (sms_refused(requester, nullptr, 0)) return;
  mcu_trace(20763);
  post(5210, 2, requester, memory);
}
void sms_request_5211_ddi(std::uint8_t requester, std::uint8_t* slot_record) {
  if (sms_refused(requester, slot_record, 3102)) return;
  mcu_trace(20764);
  post(5211, 2, requester, ptr(slot_record));
}
void sms_request_5212_ddi(std::uint8_t requester, std::uint8_t* request) {
  if (sms_refused(requester, request, 3105)) return;
  mcu_trace(20765);
  post(5212, 2, requester, ptr(request));
}
void sms_request_5213_ddi(std::uint8_t requester, std::uint8_t location, std::uint8_t flag) {
  if (sms_refused(requester, nullptr, 3104)) return;
  mcu_trace(20766);
  post(5213, 3, requester, location, flag);
}
void sms_request_5216_ddi(std::uint8_t a, std::uint8_t b, void* record) {
  mcu_trace(20769);
  post(5216, 3, a, b, ptr(record));
}
void sms_request_5217_ddi(std::uint8_t value) { indicate_byte(20770, 5217, value); }
void sms_send_ddi(std::uint8_t requester, std::uint8_t code, std::uint8_t* submit_record) {
  if (sms_refused(requester, submit_record, 3114)) return;
  mcu_trace(20771);
  post(5218, 3, requester, ptr(submit_record), code);
}
void sms_memory_available_ddi() { indicate_byte(20775, 5222, 1); }
void sms_request_5223_ddi(std::uint8_t requester, std::uint8_t value) {
  if (sms_refused(requester, nullptr, 3109)) return;
  mcu_trace(20776);
  post(5223, 2, requester, value);
}
void sms_request_5224_ddi(std::uint8_t requester, std::uint8_t* record) {
  if (sms_refused(requester, record, 3131)) return;
  mcu_trace(20777);
  post(5224, 2, requester, ptr(record));
}
void sms_request_5235_ddi(std::uint8_t requester) {
  if (sms_refused(requester, nullptr, 0)) return;
  post(5235, 1, requester);
}

// ---- entries that only release ----
void sms_server_send(std::uint8_t, std::uint8_t* record) { os_mem_free(record); }
void pc_clock_reply(void* record) { os_mem_free(record); }
void pc_operator_logo_reply(void* record) { release_with_data(record); }
void pc_picture_message_reply(void* record) { release_with_data(record); }
void pc_text_entry_reply(void* record) { release_with_data(record); }
void pc_block_data_reply(void* record) { release_with_data(record); }
void pc_block_status_reply(void* record) { os_mem_free(record); }
void ddi_tms_sizes_forward(int max, int length) { EsimTrace("ddi_tms_sizes_forward, Max: %d, Len: %d ", max, length); }

// ---- settings and clock readers ----
std::uint8_t profile_active_setting_get() {
  const std::uint8_t* r = g_hooks.profile_active_record != nullptr ? g_hooks.profile_active_record() : nullptr;
  return r != nullptr ? r[5] : 0;
}
bool profile_setting_checked_get(std::uint8_t profile, std::uint8_t setting, std::uint8_t* out) {
  if (profile >= 6 || setting >= 22 || g_hooks.profile_setting_get == nullptr) return false;
  *out = g_hooks.profile_setting_get(profile, setting);
  return true;
}
bool clock_datetime_get(std::uint8_t out[8]) {
  if (g_hooks.clock_is_set == nullptr || !g_hooks.clock_is_set() || g_hooks.clock_base_get == nullptr) return false;
  g_hooks.clock_base_get(out);
  std::uint32_t seconds = g_hooks.clock_seconds != nullptr ? g_hooks.clock_seconds() : 0;
  // The base date-time plus the seconds since, carried through the calendar.
  static constexpr std::uint8_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  std::uint16_t year = static_cast<std::uint16_t>(out[0] | (out[1] << 8));
  unsigned month = out[2], day = out[3];
  std::uint32_t total = out[4] * 3600u + out[5] * 60u + out[6] + seconds;
  std::uint32_t days = total / 86400;
  total %= 86400;
  while (days-- > 0) {
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const unsigned length = month == 2 && leap ? 29 : kDays[(month + 11) % 12];
    if (++day > length) {
      day = 1;
      if (++month > 12) {
        month = 1;
        ++year;
      }
    }
  }
  out[0] = static_cast<std::uint8_t>(year);
  out[1] = static_cast<std::uint8_t>(year >> 8);
  out[2] = static_cast<std::uint8_t>(month);
  out[3] = static_cast<std::uint8_t>(day);
  out[4] = static_cast<std::uint8_t>(total / 3600);
  out[5] = static_cast<std::uint8_t>(total / 60 % 60);
  out[6] = static_cast<std::uint8_t>(total % 60);
  return true;
}
bool ui_word_116_set() { return g_hooks.ui_word_get != nullptr && g_hooks.ui_word_get(116) == 1; }

// ---- PC-link data channel for MIDlets ----
bool pc_java_data_ind(const std::uint8_t* frame, std::size_t block_length) {
  if (frame == nullptr || block_length < PC_JAVA_HEADER) return false;
  std::memcpy(g_java.header, frame, PC_JAVA_HEADER);
  if (frame[9] == 10) {
    java_buffers_release();
    g_java.end = true;
  } else {
    const std::size_t keep = std::size_t{load_be16(frame + 4)} + 6;
    if (keep > block_length) return false;  // a length past its block
    java_buffers_release();
    g_java.pending = static_cast<std::uint8_t*>(os_mem_alloc(keep));
    if (g_java.pending == nullptr) return false;
    std::memcpy(g_java.pending, frame, keep);
    g_java.pending_length = keep;
  }
  // The acknowledgement frame back to the PC.
  if (g_hooks.pc_link_send != nullptr) g_hooks.pc_link_send(PC_JAVA_FRAME_TYPE, g_java.header, PC_JAVA_HEADER);
  if (g_java.waiting) {
    g_java.waiting = false;
    if (g_hooks.java_thread_resume != nullptr) g_hooks.java_thread_resume();
  }
  return true;
}

int pc_java_data_wait() {
  if (g_java.pending == nullptr && !g_java.end) {
    g_java.waiting = true;
    if (g_hooks.java_thread_suspend != nullptr) g_hooks.java_thread_suspend();
  }
  if (g_java.end) return 0;
  return g_java.pending == nullptr ? 0 : static_cast<int>(g_java.pending_length - 4);
}

std::size_t pc_java_data_read(std::uint8_t* array, std::size_t capacity) {
  if (g_java.pending == nullptr) return 0;
  const std::size_t n = std::min(capacity, g_java.pending_length - 4);
  std::memcpy(array, g_java.pending + 4, n);
  java_buffers_release();
  return n;
}

void pc_java_data_send(const std::uint8_t* array, std::size_t length, std::uint8_t kind) {
  if (g_hooks.pc_link_send == nullptr) return;
  auto* frame = static_cast<std::uint8_t*>(os_mem_alloc(PC_JAVA_HEADER + length));
  if (frame == nullptr) return;
  std::memcpy(frame, g_java.header, PC_JAVA_HEADER);
  frame[9] = kind;
  if (length != 0) std::memcpy(frame + PC_JAVA_HEADER, array, length);
  g_hooks.pc_link_send(PC_JAVA_FRAME_TYPE, frame, PC_JAVA_HEADER + length);
  os_mem_free(frame);
}

void pc_java_start(std::uintptr_t value, const char* class_name) {
  g_java.running = true;
  java_buffers_release();
  post(1504, 3, 150, value, ptr(class_name));
}
bool java_running_get() { return g_java.running; }
void java_running_set() { g_java.running = true; }
void java_running_clear() { g_java.running = false; }
