/*
 * Takes menu entries away by clearing bits in an array of 16-bit words, going by the SIM's line
 * services, the current line's profile and the IMSI's country. The profile rules run first and the
 * alternate-line rules second; neither sets a bit, so clearing one twice, as can happen to word 15
 * bit 11, does no harm. When the services or the current profile cannot be read, the profile rules
 * stop after clearing a single bit. The status icon works apart from this, from a flag and one UI
 * word.
 */
#include "mmi/apps/network/operator_features.h"

#include "mmi/apps/network/plmn.h"
#include "mmi/apps/network/voice_mail.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/servers/sim/sim_info.h"

namespace {

OperatorFeatureHooks g_hooks;

constexpr unsigned kAsianMcc[] = {466, 454, 525, 520, 502};

void clear(MenuWords* w, std::size_t word, unsigned bit) {
  (*w)[word] = static_cast<std::uint16_t>((*w)[word] & ~(1u << bit));
}

// Byte n of a profile read as ten little-endian words.
std::uint8_t profile_byte(const std::uint16_t profile[10], std::size_t n) {
  // Even n takes the low half of its word and odd n the high half: byte 14 is the low half of word
  // 7.
  const std::uint16_t word = profile[n / 2];
  return static_cast<std::uint8_t>(n % 2 == 0 ? word & 0xFF : word >> 8);
}

// An IMSI that cannot be read counts as not Asian, so the rules guarded by !asian then apply.
bool asian_imsi() {
  unsigned mcc = 0, mnc = 0;
  if (!imsi_mcc_mnc(&mcc, &mnc)) return false;
  for (unsigned a : kAsianMcc)
    if (mcc == a) return true;
  return false;
}

}  // namespace

void operator_features_hooks_set(const OperatorFeatureHooks& hooks) { g_hooks = hooks; }

void operator_features_apply(MenuWords* w) {
  std::uint32_t services = 0;
  const bool services_read = sim_info_read_line_services(&services);
  const auto s = static_cast<std::uint8_t>(services >> 16);
  const auto line = static_cast<std::uint8_t>(ui_word(VM_WORD_LINE) == 1 ? 1 : 0);
  std::uint16_t p[10] = {};
  if (!services_read || (s & 0x03) == 0 || !sim_info_read_line_profile(line, p)) {
    clear(w, 3, 4);
    return;
  }
  if ((s & 0x30) == 0x30 && imsi_operator_b()) clear(w, 15, 11);
  const bool asian = asian_imsi();
  const std::uint8_t p0 = profile_byte(p, 0), p2 = profile_byte(p, 2), p4 = profile_byte(p, 4);
  const std::uint8_t p6 = profile_byte(p, 6), p8 = profile_byte(p, 8), p14 = profile_byte(p, 14);
  const std::uint8_t p16 = profile_byte(p, 16);
  if (!asian) {
    if ((p0 & 0x10) == 0) clear(w, 3, 0);
    if ((p0 & 0x08) == 0) clear(w, 3, 1);
    if ((p0 & 0x04) == 0) clear(w, 3, 2);
    if ((p0 & 0x02) == 0) clear(w, 3, 3);
  }
  // Word 3 bit 4 and bits 1-3 exclude each other. Outside the listed countries p0 = 0x1E keeps
  // bits 0, 4 and 5, while p0 = 0x0C keeps bits 1 and 2 of the six.
  if ((p0 & 0x0E) != 0x0E || asian) {
    clear(w, 3, 4);
  } else {
    for (unsigned b = 1; b <= 3; ++b) clear(w, 3, b);
  }
  if (!asian && (p0 & 0x1E) == 0) clear(w, 5, 0);
  // Profile bits run down as menu bits run up: p2 = 0x12 keeps word 1 bits 0 and 3 and clears 1, 2
  // and 4.
  for (unsigned b = 0; b < 5; ++b)
    if ((p2 & (0x10u >> b)) == 0) clear(w, 1, b);
  if ((p2 & 0x1F) == 0) {
    clear(w, 13, 1);
    clear(w, 6, 3);
  }
  if ((p4 & 0x02) == 0) clear(w, 13, 3);
  if ((p4 & 0x01) == 0) {
    clear(w, 2, 0);
    clear(w, 2, 1);
    clear(w, 4, 5);
    clear(w, 4, 6);
  }
  if ((p6 & 0x02) == 0) clear(w, 5, 3);
  if ((p8 & 0x02) == 0) clear(w, 15, 10);
  if ((p14 & 0x20) == 0) {
    clear(w, 4, 0);
    clear(w, 4, 1);
  }
  if ((p16 & 0x40) == 0) clear(w, 15, 11);
  const bool flagged = g_hooks.sms_flagged_entry != nullptr && g_hooks.sms_flagged_entry();
  if ((p8 & 0x08) == 0 && !flagged) clear(w, 15, 1);
  if ((p8 & 0x04) == 0) {
    clear(w, 15, 0);
    clear(w, 15, 2);
    clear(w, 15, 9);
  }
  if (!asian && (p0 & 0x1E) != 0x1E) clear(w, 3, 5);
  std::uint8_t line1_b16 = p16;
  if (line == 1) {
    std::uint16_t first[10] = {};
    if (!sim_info_read_line_profile(0, first)) return;
    line1_b16 = profile_byte(first, 16);
  }
  if ((line1_b16 & 0x80) == 0) clear(w, 10, 3);
}

void als_menu_availability(MenuWords* w) {
  if (ui_word(VM_WORD_TWO_LINES) != 1) {
    clear(w, 5, 5);
    clear(w, 13, 6);
    return;
  }
  std::uint16_t lock = 0;
  if (sim_info_read_line_lock(&lock) != SIM_INFO_OK) clear(w, 13, 6);
}

void network_menu_availability(MenuWords* w) {
  operator_features_apply(w);
  als_menu_availability(w);
}

std::uint8_t call_status_icon_set(std::uint8_t flag) {
  if (flag == 0 && ui_word(CALL_WORD_ICON_SHOWN) == 1)
    status_item_set(CALL_STATUS_ITEM, CALL_STATUS_ICON);
  else
    status_item_clear(CALL_STATUS_ITEM);
  return 1;
}
