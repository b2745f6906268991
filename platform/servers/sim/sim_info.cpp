#include "platform/servers/sim/sim_info.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "host/services/esim_trace.h"
#include "platform/servers/sim/sim_image.h"
#include "platform/servers/sim/sim_sim.h"
#include "port/byte_order.h"

namespace {

using namespace sim_field;

SimInfoHooks g_hooks;
std::optional<std::array<std::uint8_t, PLMN_LIST_LENGTH>> g_plmn_copy;

// Constants of the simulated SIM.
constexpr bool kOptionA = true, kOptionB = true;
constexpr unsigned kImsiSelector = 1;
constexpr unsigned kFeatureNoLineServices = 23;

void copy(void* out, std::size_t offset, std::size_t n) { std::memcpy(out, sim_image.data() + offset, n); }
bool line_services_hidden() { return g_hooks.ui_feature_get && g_hooks.ui_feature_get(kFeatureNoLineServices); }

}  // namespace

void sim_info_hooks_set(const SimInfoHooks& hooks) { g_hooks = hooks; }

std::uint8_t sim_info_read_serv_table(std::uint8_t* r) {
  std::uint16_t w0 = 0x41DC | 0x0002;
  if (kOptionA) w0 |= 0x0001;
  if (kOptionB) w0 |= 0x3000;
  store_le16(r, w0);
  store_le16(r + 2, static_cast<std::uint16_t>(load_le16(r + 2) | 0x0C03));
  r[6] |= 0x03;
  return SIM_INFO_OK;
}
std::uint8_t sim_info_read_hplmn(std::uint8_t out[3]) { return copy(out, HPLMN, 3), SIM_INFO_OK; }
std::uint8_t sim_info_read_plmn_list(std::uint8_t out[24]) {
  if (!g_plmn_copy) {
    g_plmn_copy.emplace();
    copy(g_plmn_copy->data(), PLMN_LIST, PLMN_LIST_LENGTH);
  }
  std::memcpy(out, g_plmn_copy->data(), 24);
  return SIM_INFO_OK;
}
std::uint8_t sim_info_read_file_sizes(std::uint8_t out[17]) { return copy(out, SIZES, SIZES_LENGTH), SIM_INFO_OK; }
std::uint8_t sim_info_read_operator_name(char* out, std::size_t capacity) {
  if (out == nullptr || capacity == 0) return SIM_INFO_OK;
  const std::string t = sim_text(OPERATOR, std::min(OPERATOR_LENGTH, capacity - 1));
  std::memcpy(out, t.c_str(), t.size() + 1);
  return SIM_INFO_OK;
}
std::uint8_t sim_info_pin2_status(std::uint8_t* out) { return *out = sim_pin2_state, SIM_INFO_OK; }
std::uint8_t sim_info_read_imsi(std::uint8_t out[9]) {
  const unsigned n = (kImsiSelector == 0 || kImsiSelector > IMSI_COUNT) ? 1 : kImsiSelector;
  return copy(out, IMSI + (n - 1) * IMSI_RECORD, IMSI_RECORD), SIM_INFO_OK;
}
std::uint8_t sim_info_read_acm(std::uint8_t line, std::uint32_t* out) {
  return *out = sim_u32(line == 0 ? ACM1 : ACM2), SIM_INFO_OK;
}
std::uint8_t sim_info_read_acm_max(std::uint32_t* out) { return *out = sim_u32(ACM_MAX), SIM_INFO_OK; }
std::uint8_t sim_info_read_puct(std::uint32_t* currency, std::uint32_t* price) {
  *currency = sim_u32(CURRENCY);
  *price = sim_u32(PUCT);
  return SIM_INFO_OK;
}
std::uint8_t sim_info_read_meter_mode(std::uint16_t* value, std::uint8_t* mode) {
  *value = sim_u16(METER_VALUE);
  *mode = sim_image[METER_MODE];
  return SIM_INFO_OK;
}
std::uint8_t sim_info_read_unit_threshold(std::uint8_t* out) { return *out = sim_image[UNIT_THRESHOLD], SIM_INFO_OK; }
std::uint8_t sim_info_read_welcome_message(char out[21]) {
  const std::string t = sim_text(WELCOME, WELCOME_LENGTH);
  std::memcpy(out, t.c_str(), t.size() + 1);
  return SIM_INFO_OK;
}
bool sim_info_read_line_services(std::uint32_t* out) {
  *out = sim_u32(LINE_SERVICES);
  return !line_services_hidden();
}
bool sim_info_read_line_profile(std::uint8_t line, std::uint16_t out[10]) {
  const std::size_t base = line == 0 ? LINE1_PROFILE : LINE2_PROFILE;
  for (std::size_t i = 0; i < 10; ++i) out[i] = sim_u16(base + 2 * i);
  return !line_services_hidden();
}
std::uint8_t sim_info_read_line_select(std::uint16_t* out) { return *out = sim_u16(LINE_SELECT), SIM_INFO_OK; }
std::uint8_t sim_info_write_line_select(std::uint16_t v) { return sim_u16_set(LINE_SELECT, v), SIM_INFO_OK; }
std::uint8_t sim_info_read_line_lock(std::uint16_t* out) { return *out = sim_u16(LINE_LOCK), SIM_INFO_OK; }
std::uint8_t sim_info_write_line_lock(std::uint16_t v) { return sim_u16_set(LINE_LOCK, v), SIM_INFO_OK; }
std::uint8_t sim_info_read_cf_flags(std::uint16_t* out) { return *out = sim_u16(CF_FLAGS), SIM_INFO_OK; }
std::uint8_t sim_info_write_cf_flags(std::uint16_t v) { return sim_u16_set(CF_FLAGS, v), SIM_INFO_OK; }
std::uint8_t sim_info_read_vm_waiting_flags(std::uint16_t* out) { return *out = sim_u16(MAILBOX), SIM_INFO_OK; }
std::uint8_t sim_info_write_vm_waiting_flags(std::uint16_t v) { return sim_u16_set(MAILBOX, v), SIM_INFO_OK; }
std::uint8_t sim_info_read_sms_status(std::uint32_t* out) { return *out = sim_u32(SMS_STATUS), SIM_INFO_OK; }
std::uint8_t sim_info_write_sms_status(std::uint32_t v) { return sim_u32_set(SMS_STATUS, v), SIM_INFO_OK; }
std::uint8_t sim_info_read_sizes_byte11() { return sim_image[SIZES + 11]; }
std::uint8_t sim_info_read_admin_data(std::uint8_t out[2]) {
  out[0] = 0x80;
  out[1] = 0;
  return SIM_INFO_OK;
}
std::uint8_t sim_info_read_language_prefs(std::uint8_t out[2]) { return copy(out, LANGUAGES, 2), SIM_INFO_OK; }
std::uint8_t sim_info_read_adn_info(std::uint8_t out[4]) { return copy(out, ADN_INFO, 4), SIM_INFO_OK; }
std::uint8_t sim_info_read_fdn_info(std::uint8_t out[4]) { return copy(out, FDN_INFO, 4), SIM_INFO_OK; }
std::uint8_t sim_info_read_spn(std::uint8_t out[18]) { return copy(out, SPN, SPN_LENGTH), SIM_INFO_OK; }
std::uint8_t sim_info_read_fixed_info(SimFixedInfo* out) {
  *out = {2, 16, 30};
  return SIM_INFO_OK;
}
std::uint8_t sim_info_read_cbmi(std::int16_t out[5]) {
  constexpr std::int16_t kIds[5] = {1, 100, 999, -1, -1};
  std::copy(std::begin(kIds), std::end(kIds), out);
  return SIM_INFO_OK;
}

bool sim_ecc_match(const char* text) {
  if (text == nullptr) return false;
  const std::string t(text, strnlen(text, ECC_CODE + 1));
  for (std::size_t i = 0; i < ECC_CODES; ++i) {
    const std::string code = sim_text(ECC + i * ECC_CODE, ECC_CODE);
    if (!code.empty() && code == t) return true;
  }
  return false;
}

bool sim_info_read_homezone_params(std::uint8_t out[SIM_HOMEZONE_PARAMS]) {
  EsimTrace("\nsim_info_read_homezone_params\n");
  std::memset(out, 0, SIM_HOMEZONE_PARAMS);
  out[0] = 19;
  std::memcpy(out + 1, "234150", 6);
  std::memcpy(out + 9, "234151", 6);
  struct Zone {
    std::uint8_t bit;
    std::uint32_t x, y, radius;
    std::uint8_t byte;
    const char* name;
  };
  constexpr Zone kZones[4] = {{1, 119999, 139998, 500000, 1, "Homezone1"},
                              {2, 0, 0, 0, 0, "Homezone2"},
                              {4, 0, 0, 0, 3, "Cityzone3"},
                              {8, 0, 0, 0, 0, "Homezone4"}};
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint8_t* z = out + 20 + 32 * i;
    z[0] = kZones[i].bit;
    store_le32(z + 1, kZones[i].x);
    store_le32(z + 5, kZones[i].y);
    store_le32(z + 9, kZones[i].radius);
    z[13] = kZones[i].byte;
    std::memset(z + 14, 0xFF, 12);
    std::memcpy(z + 14, kZones[i].name, 9);
  }
  return true;
}

bool sim_info_read_homezone_cache(std::uint8_t zone, std::uint8_t flag, std::uint8_t out[4]) {
  EsimTrace("\nsim_info_read_homezone_cache\n");
  if (zone < 1 || zone > 4) return true;
  EsimTrace("sim_info_read_homezone_cache %u\n", zone);
  const std::uint8_t first = flag == 1 ? zone : static_cast<std::uint8_t>(zone + 4);
  for (std::uint8_t i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(first + i);
  return true;
}

bool sim_info_write_homezone_cache(std::uint8_t zone, std::uint8_t count, const std::uint8_t* entries) {
  EsimTrace("\nsim_info_write_homezone_cache\n");
  if (zone == 1 && entries != nullptr)
    for (unsigned i = 0; i <= count; ++i)
      EsimTrace("LAC %02X %02X CI %02X %02X\n", entries[4 * i], entries[4 * i + 1], entries[4 * i + 2],
                entries[4 * i + 3]);
  return true;
}

void sim_info_reset() {
  g_plmn_copy.reset();
  g_hooks = {};
}
