// Home zone for subscribers of MCC 262 / MNC 07: up to four zones on the SIM with a centre, a
// radius and a cache of their cells; the zone the serving cell or the broadcast position lies
// in, the zone tag and icon, and the zone cell report sent by SMS. UI task only.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/servers/sim/sim_info.h"

inline constexpr std::size_t HZ_ZONES = 4;
inline constexpr std::size_t HZ_TAG_CHARS = 12;
inline constexpr std::size_t HZ_CACHE_ENTRIES = 21;
inline constexpr std::size_t HZ_RECENT = 5;
inline constexpr std::int64_t HZ_AXIS_LIMIT = 10000;    // farther on either axis never matches
inline constexpr std::size_t HZ_REPORT_CELLS = 21;      // 3 groups of 7: one SMS
inline constexpr std::size_t HZ_GROUP_CELLS = 7;
inline constexpr std::size_t HZ_REPORT_BYTES = 252;
inline constexpr std::uint8_t HZ_TYPE_NONE = 0, HZ_TYPE_HOME = 1, HZ_TYPE_TAG = 2, HZ_TYPE_CITY = 3;
inline constexpr std::uint8_t HZ_STATUS_ITEM = 18, HZ_STATUS_ICON = 20, HZ_SOFTI_TAG = 19;

using HzCellKey = std::array<std::uint8_t, 4>;  // location area code (2), cell identity (2): the cache order
inline constexpr HzCellKey HZ_FREE_ENTRY = {0xFF, 0xFF, 0xFF, 0xFF};

struct HzZone {
  std::int64_t x = 0, y = 0;
  std::uint32_t radius_squared = 0;
  std::uint8_t type = HZ_TYPE_NONE;
  std::array<std::uint8_t, HZ_TAG_CHARS> tag{};
};
struct HzParams {
  std::uint8_t activity = 0;
  std::array<std::uint8_t, 8> centre{};
  std::array<std::uint8_t, 8> destination{};
  std::array<HzZone, HZ_ZONES> zone{};
};
// The 148 bytes of the SIM's parameters: zone z's block at 20 + 32 (z - 1) is {4 bytes not
// read, X, Y, squared radius (32 bits each, little-endian as the image's numbers), type, tag}.
HzParams hz_params_parse(const std::uint8_t raw[SIM_HOMEZONE_PARAMS]);

struct HzRecent {
  HzCellKey key = HZ_FREE_ENTRY;
  std::array<std::uint8_t, HZ_TAG_CHARS> tag{};
};
struct HzState {
  std::array<std::array<HzCellKey, HZ_CACHE_ENTRIES>, HZ_ZONES> cache{};
  std::array<HzRecent, HZ_RECENT> recent{};
  std::uint8_t cache_next = 1;  // the entry (1..21) a full cache overwrites next
  HzCellKey cell_key = HZ_FREE_ENTRY;
  std::array<std::uint8_t, HZ_TAG_CHARS> cell_tag{};
  bool in_home_zone = false;  // status item 18 shows the icon
  std::uint8_t tag_zone = 0;  // the zone whose tag soft indicator 19 shows, 0 none
};
extern HzState Hz;
void hz_reset();

// Whether the position lies in the zone: both axis distances within 10000 and the squared
// distance within the squared radius.
bool hz_position_in_zone(const HzZone& zone, std::int64_t x, std::int64_t y);
// X from characters 1-6 and Y from 7-12 of the broadcast's first 12 characters; false when
// they are not decimal digits.
bool hz_position_read(const std::uint8_t* text, std::size_t length, std::int64_t* x, std::int64_t* y);
// The position update for the serving cell (Hz.cell_key): caches, recent city cells, the
// icon and the tag. Zones are tried in order; a home zone that matches ends the search.
void hz_position_apply(const HzParams& params, std::int64_t x, std::int64_t y);
// The cell-broadcast page of identifier 221 (its 82 content bytes, 7-bit packed).
void homezone_position_update(const std::uint8_t* content);
// The serving cell looked up in the home zones' caches, then among the recent city cells.
void hz_cell_check(const HzParams& params);

// The zone cell report: cells record {count n, n entries of {6-bit value, 4 cell bytes}} of
// `length` bytes; at most 21 cells, entries read only within the length. False when the
// record holds no cell.
bool homezone_report_build(const HzParams& params, std::uint8_t zone, const std::uint8_t* cells, std::size_t length,
                           std::uint8_t out[HZ_REPORT_BYTES]);

// Condition 39 of the rule engine for zone z (UI word 70) and the parameters.
std::uint16_t homezone_guard_of(const HzParams* params, std::uint16_t zone);
