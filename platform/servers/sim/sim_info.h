// Direct readers of SIM data that needs no answer event: each copies one field of the
// working image, or a fixed value of the simulated SIM, into the caller's record at once.
// Phone fiber thread.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t SIM_INFO_DATA_NOT_AVAIL = 0;
inline constexpr std::uint8_t SIM_INFO_OK = 1;

// What the readers ask of the MMI: a feature flag (23 hides the line services).
struct SimInfoHooks {
  bool (*ui_feature_get)(unsigned feature) = nullptr;
};
void sim_info_hooks_set(const SimInfoHooks& hooks);

std::uint8_t sim_info_read_serv_table(std::uint8_t* record);  // at least 7 bytes
std::uint8_t sim_info_read_hplmn(std::uint8_t out[3]);
std::uint8_t sim_info_read_plmn_list(std::uint8_t out[24]);
std::uint8_t sim_info_read_file_sizes(std::uint8_t out[17]);
std::uint8_t sim_info_read_operator_name(char* out, std::size_t capacity);
std::uint8_t sim_info_pin2_status(std::uint8_t* out);
std::uint8_t sim_info_read_imsi(std::uint8_t out[9]);
std::uint8_t sim_info_read_acm(std::uint8_t line, std::uint32_t* out);
std::uint8_t sim_info_read_acm_max(std::uint32_t* out);
std::uint8_t sim_info_read_puct(std::uint32_t* currency, std::uint32_t* price);
std::uint8_t sim_info_read_meter_mode(std::uint16_t* value, std::uint8_t* mode);
std::uint8_t sim_info_read_unit_threshold(std::uint8_t* out);
std::uint8_t sim_info_read_welcome_message(char out[21]);
bool sim_info_read_line_services(std::uint32_t* out);
bool sim_info_read_line_profile(std::uint8_t line, std::uint16_t out[10]);
std::uint8_t sim_info_read_line_select(std::uint16_t* out);
std::uint8_t sim_info_write_line_select(std::uint16_t v);
std::uint8_t sim_info_read_line_lock(std::uint16_t* out);
std::uint8_t sim_info_write_line_lock(std::uint16_t v);
std::uint8_t sim_info_read_cf_flags(std::uint16_t* out);
std::uint8_t sim_info_write_cf_flags(std::uint16_t v);
std::uint8_t sim_info_read_vm_waiting_flags(std::uint16_t* out);
std::uint8_t sim_info_write_vm_waiting_flags(std::uint16_t v);
std::uint8_t sim_info_read_sms_status(std::uint32_t* out);
std::uint8_t sim_info_write_sms_status(std::uint32_t v);
std::uint8_t sim_info_read_sizes_byte11();
std::uint8_t sim_info_read_admin_data(std::uint8_t out[2]);
std::uint8_t sim_info_read_language_prefs(std::uint8_t out[2]);
std::uint8_t sim_info_read_adn_info(std::uint8_t out[4]);
std::uint8_t sim_info_read_fdn_info(std::uint8_t out[4]);
std::uint8_t sim_info_read_spn(std::uint8_t out[18]);
struct SimFixedInfo {
  std::uint16_t a;
  std::uint8_t b, c;
};
std::uint8_t sim_info_read_fixed_info(SimFixedInfo* out);
std::uint8_t sim_info_read_cbmi(std::int16_t out[5]);
// True when text equals one of the five emergency call codes (a code without its end is
// compared over its whole field).
bool sim_ecc_match(const char* text);

// Home zone: sample data.
inline constexpr std::size_t SIM_HOMEZONE_PARAMS = 148;
bool sim_info_read_homezone_params(std::uint8_t out[SIM_HOMEZONE_PARAMS]);
bool sim_info_read_homezone_cache(std::uint8_t zone, std::uint8_t flag, std::uint8_t out[4]);
bool sim_info_write_homezone_cache(std::uint8_t zone, std::uint8_t count, const std::uint8_t* entries);

// Tests: the PLMN list copy and the hooks forgotten.
void sim_info_reset();
