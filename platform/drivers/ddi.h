// The driver interface: the flat entries through which the simulated radio, SIM, accessory,
// power and clock drivers report to the UI task (each traces its id and posts an MMI event),
// the SMS driver requests and indications that reach the SMS server as MMI events, the SIM
// toolkit's result traces, the entries that only release what they are given, and a few
// settings and clock readers. Phone fiber thread unless a line says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// What the interface reaches above the platform; filled in at start-up. Unset entries do
// nothing (no events) or answer as a fresh handset would.
struct DdiHooks {
  // Posts an MMI event with count arguments to the UI task (any thread, as the driver's post).
  void (*ui_event_post)(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b,
                        std::uintptr_t c) = nullptr;
  // The UI task's state reset that comes before UI_RESET_IDLE.
  void (*ui_state_reset)() = nullptr;
  // True while the SIM asks for a security code: SMS requests are refused then.
  bool (*sim_state_prompt_code)() = nullptr;
  // The active profile's record (byte 5 is read) and a profile's setting.
  const std::uint8_t* (*profile_active_record)() = nullptr;
  std::uint8_t (*profile_setting_get)(std::uint8_t profile, std::uint8_t setting) = nullptr;
  // The clock: whether it is set, its base date-time and the seconds since.
  bool (*clock_is_set)() = nullptr;
  void (*clock_base_get)(std::uint8_t out[8]) = nullptr;
  std::uint32_t (*clock_seconds)() = nullptr;
  std::uint16_t (*ui_word_get)(int n) = nullptr;
  // The PC test link: sends a frame of the given type.
  void (*pc_link_send)(std::uint8_t type, const std::uint8_t* data, std::size_t length) = nullptr;
  // The Java task: suspends the calling MIDlet thread until resumed; resumes the waiting one.
  void (*java_thread_suspend)() = nullptr;
  void (*java_thread_resume)() = nullptr;
};
void ddi_hooks_set(const DdiHooks& hooks);
// Tests: hooks and channel state back to their start.
void ddi_reset();

// ---- network and service ----
void ui_nw_service_on_indication();
void ui_nw_service_off_indication();
void ui_nw_roaming_on_indication();
void ui_nw_roaming_off_indication();
void ui_nw_plmn_info_indication(void* record);  // {3 PLMN bytes, status}; the UI task releases it
void ui_nw_plmn_list_indication(void* list);    // linked {3 PLMN bytes, status, next}, or null
void ui_nw_cell_changed_indication(void* record);
void ui_data_connection_on_indication();
void ui_data_connection_off_indication();
inline constexpr std::size_t NW_OPERATOR_NAME_RECORD = 16;
inline constexpr std::size_t NW_OPERATOR_NAME_CHARS = 12;
// Index 0 only: the operator-name record of setting 1867. Returns 1 when done, else 0.
std::uint8_t nw_operator_name_read(std::uint8_t index, std::uint8_t* out);
std::uint8_t nw_operator_name_write(std::uint8_t index, std::uint8_t* record);

// ---- power, keys and clock ----
void ui_power_up_indication();
void ui_power_up_done_indication();
void ui_power_down_indication();
void ui_idle_reset_indication();
void ui_key_down_indication(std::uint8_t key);
void ui_key_up_indication(std::uint8_t key);
void ui_rtc_time_indication(std::uintptr_t time);
void ui_rtc_alarm_indication(std::uintptr_t time);

// ---- accessories and audio ----
void ui_acc_headset_button_down_indication();
void ui_acc_headset_button_up_indication();
void ui_acc_headset_connected_indication();
void ui_acc_headset_removed_indication();
void ui_acc_hook_on_indication();
void ui_acc_hook_off_indication();
void ui_acc_charger_connected_indication(std::uint8_t type);
void ui_acc_charger_removed_indication();
void ui_acc_portable_indication();
void ui_acc_car_kit1_indication(std::uint8_t value);
void ui_acc_car_kit2_indication(std::uint8_t hook, std::uint8_t ignition);
void ui_acc_state_indication(std::uint8_t value);
void ui_tone_event_indication(std::uint8_t tone, std::uint8_t code);
void ui_tones_blocked_indication();

// ---- SIM toolkit and PC link ----
void ui_simp_download_status(void* record);
void ui_pc_link_event_2400(std::uint8_t value, std::uint16_t word);
void ui_pc_link_event_1706(std::uint8_t value);
void simp_setup_menu_status();
void simp_menu_selection(std::uint8_t item);
void simp_select_item_status(const std::uint8_t* record);
void simp_send_sms_status(const std::uint8_t* record);  // {result, additional}
void simp_play_tone_status(const std::uint8_t* record);
void simp_setup_call_status(const std::uint8_t* record);
void simp_display_text_status(std::uint8_t* record);  // {result, additional}; released
void simp_get_inkey_status(std::uint8_t* record, char* text);
void simp_get_input_status(std::uint8_t* record, char* text);
void simp_send_ussd_status(std::uint8_t* record, void* data);  // {result, length, additional}
void simp_send_ss_status(std::uint8_t* record, void* data);
void simp_cb_download(void* page);

// ---- SMS driver interface ----
// Indications (from the shell's SMS files and test files): each record passes to the UI task.
void sms_indicate_mt_ddi(std::uint8_t* record);
void sms_indicate_mt_ack_ddi(std::uint8_t* result);
void sms_indicate_mt_error_ddi(std::uint8_t* result);
void sms_indicate_mo_ack_ddi(std::uint8_t* result);
void sms_indicate_mo_error_ddi(std::uint8_t* result);
void sms_indicate_cb_ddi(void* record);
// Requests (from the messages code): refused, and their record released, while the SIM asks
// for a security code.
inline constexpr std::uint8_t SMS_REQUESTER_SILENT = 101;
void sms_pp_reserve_ddi(std::uint8_t requester, std::uint8_t memory, std::uint8_t value);
void sms_pp_release_ddi(std::uint8_t requester, std::uint8_t memory);
void sms_request_5211_ddi(std::uint8_t requester, std::uint8_t* slot_record);
void sms_request_5212_ddi(std::uint8_t requester, std::uint8_t* request);
void sms_request_5213_ddi(std::uint8_t requester, std::uint8_t location, std::uint8_t flag);
void sms_request_5216_ddi(std::uint8_t a, std::uint8_t b, void* record);
void sms_request_5217_ddi(std::uint8_t value);
void sms_send_ddi(std::uint8_t requester, std::uint8_t code, std::uint8_t* submit_record);
void sms_memory_available_ddi();  // the network's "memory available" answer
void sms_request_5223_ddi(std::uint8_t requester, std::uint8_t value);
void sms_request_5224_ddi(std::uint8_t requester, std::uint8_t* record);
void sms_request_5235_ddi(std::uint8_t requester);

// ---- entries that only release ----
inline constexpr std::uint8_t SMS_SERVER_CONSUMED = 16, SMS_SERVER_MEMORY_FULL = 17;
void sms_server_send(std::uint8_t code, std::uint8_t* record);
void pc_clock_reply(void* record);
void pc_operator_logo_reply(void* record);  // {.., data pointer}: both released
void pc_picture_message_reply(void* record);
void pc_text_entry_reply(void* record);
void pc_block_data_reply(void* record);
void pc_block_status_reply(void* record);
void ddi_tms_sizes_forward(int max, int length);

// ---- settings and clock readers ----
std::uint8_t profile_active_setting_get();
bool profile_setting_checked_get(std::uint8_t profile, std::uint8_t setting, std::uint8_t* out);
// {year (16-bit, host order), month, day, hour, minute, second}; false while the clock is unset.
bool clock_datetime_get(std::uint8_t out[8]);
bool ui_word_116_set();

// ---- PC-link data channel for MIDlets ----
inline constexpr std::uint8_t PC_JAVA_FRAME_TYPE = 190;
inline constexpr std::size_t PC_JAVA_HEADER = 10;
// A frame from the PC test link: {.., 16-bit big-endian data length at 4-5, .., byte 9 kind,
// data}; block_length is the frame's whole size. Returns false for a frame whose length does
// not fit its block (dropped).
bool pc_java_data_ind(const std::uint8_t* frame, std::size_t block_length);
// The pending length, 0 at the end mark; suspends the caller while nothing is pending.
int pc_java_data_wait();
// Copies at most capacity bytes of the pending data and releases it; returns the bytes copied.
std::size_t pc_java_data_read(std::uint8_t* array, std::size_t capacity);
void pc_java_data_send(const std::uint8_t* array, std::size_t length, std::uint8_t kind);
void pc_java_start(std::uintptr_t value, const char* class_name);
bool java_running_get();
void java_running_set();
void java_running_clear();
