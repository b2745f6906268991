// Network codes and the networks the handset knows: the home network read from the SIM, the
// registered one, the operator tests on the home network and the IMSI, and the ordered list
// the network selection offers. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/servers/network/nw_sim.h"

// A PLMN code as the SIM and the network server store it: byte 0 MCC digits 2 (high) and 1,
// byte 1 MNC digit 3 (0xF for two digits) and MCC digit 3, byte 2 MNC digits 2 and 1.
using PlmnCode = std::array<std::uint8_t, 3>;
inline constexpr PlmnCode PLMN_UNREAD = {0xFF, 0xFF, 0xFF};
inline constexpr std::size_t PLMN_PREFERRED_MAX = 8;  // the SIM's list of 24 bytes

// Two third bytes compared after one with a high nibble of 0xF has been shifted left.
bool plmn_mnc_equal(std::uint8_t a, std::uint8_t b);
bool plmn_equal(const std::uint8_t* a, const std::uint8_t* b);
// A code with no unread (0xFF) byte.
bool plmn_complete(const std::uint8_t* plmn);
std::uint16_t plmn_mcc(const std::uint8_t* plmn);  // decimal, e.g. 262
std::uint16_t plmn_mnc(const std::uint8_t* plmn);  // decimal of digits 1 and 2 (and 3 when present)

struct PlmnState {
  PlmnCode home = PLMN_UNREAD;
  PlmnCode serving = PLMN_UNREAD;
  std::array<std::uint8_t, 2> serving_lac{};
  std::array<std::uint8_t, 2> serving_cell{};
};
extern PlmnState Plmn;
void plmn_reset();

// The home PLMN, read from the SIM the first time it is needed.
const PlmnCode& plmn_home();
// Whether the home PLMN matches; 0xFF matches any byte.
bool plmn_matches_home(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2);
bool plmn_is_mcc_mnc(const std::uint8_t* plmn, std::uint16_t mcc, std::uint16_t mnc);
bool home_is_homezone_operator();  // MCC 262, MNC 07
// The IMSI's operator tests (MCC and MNC from IMSI bytes 1 to 3).
// The IMSI's MCC and two-digit MNC; false when it cannot be read.
bool imsi_mcc_mnc(unsigned* mcc, unsigned* mnc);
bool imsi_operator_a();
bool imsi_operator_b();
bool imsi_mailbox_on_sim();

// The network list records (made by the network server, freed here).
NwPlmnItem* plmn_find(const std::uint8_t* plmn, NwPlmnItem* list);
void plmn_list_free(NwPlmnItem* list);
// A new list: the home network first when available, then the SIM's preferred networks that
// are available, complete and not the home one, then the other available ones; each once.
// The available list stays the caller's.
NwPlmnItem* network_list_order(const NwPlmnItem* available);
