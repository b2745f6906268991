/*
 * Turns a decoded command into the SMS server's fixed-layout submit record by walking the TPDU
 * once with a cursor and copying its fields to fixed offsets. The consistency check runs first,
 * because the later reads rely on the lengths held inside the TPDU. The user data comes last,
 * copied or packed, and the two coding-scheme helpers decide which and what scheme goes with it. A
 * refusal can leave the record partly filled, so the caller must heed the result.
 */
#include "mmi/apps/simtk/simtk_sms.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/lib/sms_codec.h"

namespace {
constexpr std::size_t SC = 1, FIRST = 13, REFERENCE = 14, PID = 15, DCS = 16, UDL = 17, DESTINATION = 18, VP = 30,
                      USER_DATA = 37;
constexpr std::size_t ADDRESS_BYTES = 12;  // {length, type, ten digit pairs}
constexpr std::uint8_t TYPE_SUBMIT = 2;
constexpr std::uint8_t UDHI = 0x40;

// 8-bit data, the only alphabet that packing changes.
bool eight_bit(std::uint8_t dcs) {
  if ((dcs & 0xC0) == 0) return (dcs & 0x2C) == 0x04;  // not compressed
  return (dcs & 0xF0) == 0xF0 && (dcs & 0x04) != 0;
}
// The packed text's coding scheme: the default alphabet, the class bits cleared.
std::uint8_t packed_dcs(std::uint8_t dcs) {
  // 0xF4 becomes 0xF0, and 0x04 becomes 0x00.
  return (dcs & 0xF0) == 0xF0 ? static_cast<std::uint8_t>(dcs & 0xF0) : static_cast<std::uint8_t>(dcs & 0xE0);
}
}  // namespace

bool simtk_sms_record_build(const SimtkCommand& c, bool pack, std::uint8_t* record) {
  std::memset(record, 0, SIMTK_SMS_RECORD_BYTES);
  const std::uint8_t* t = c.tpdu.bytes.data();
  const std::size_t n = c.tpdu.length;
  if (!c.tpdu.present || !simtk_tpdu_consistent(t, n) || (t[0] & 0x03) != 0x01) return false;
  record[0] = TYPE_SUBMIT;
  if (c.address.present && c.address.length > 0) {
    // Ten digit octets are the most that fit after length and type.
    if (c.address.length + 2u > ADDRESS_BYTES) return false;
    record[SC] = static_cast<std::uint8_t>(c.address.length + 1);
    record[SC + 1] = c.address.ton;
    std::memcpy(record + SC + 2, c.address.bcd.data(), c.address.length);
  }
  record[FIRST] = t[0];
  record[REFERENCE] = t[1];
  std::size_t at = 2;
  const std::size_t destination = 2 + (t[at] + 1u) / 2;  // the consistency check bounds it
  if (destination > ADDRESS_BYTES) return false;
  std::memcpy(record + DESTINATION, t + at, destination);
  at += destination;
  record[PID] = t[at];
  const std::uint8_t dcs = t[at + 1];
  at += 2;
  // First octet 0x11 gives format 2, one byte; 0x19 gives format 3, seven bytes.
  const std::size_t vp = ((t[0] >> 3) & 0x03) == 0 ? 0 : ((t[0] >> 3) & 0x03) == 2 ? 1 : 7;
  std::memcpy(record + VP, t + at, vp);
  at += vp;
  const std::uint8_t udl = t[at++];
  const std::size_t octets = n - at;
  if (pack && eight_bit(dcs)) {
    if ((t[0] & UDHI) != 0) return false;
    // One character an octet becomes one septet; 140 of them pack into 123 octets.
    std::array<std::uint8_t, SMS_MAX_OCTETS> septets{};
    std::copy_n(t + at, octets, septets.begin());
    gsm7_pack(record + USER_DATA, septets.data(), octets);
    record[DCS] = packed_dcs(dcs);
  } else {
    std::memcpy(record + USER_DATA, t + at, octets);
    record[DCS] = dcs;
  }
  // Still right after packing: twelve octets become twelve septets, and 7-bit text is counted in
  // septets.
  record[UDL] = udl;
  return true;
}
