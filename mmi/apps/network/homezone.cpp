/*
 * Works out from broadcast coordinates whether the phone is in one of the subscriber's zones, and
 * shows the zone's tag and the home icon. homezone_position_update reads the zones from the SIM
 * and the position from the page, and hz_position_apply compares them and remembers the cell.
 * hz_cell_check later answers from that memory alone, without coordinates. Both rely on
 * Hz.cell_key already naming the current cell, and on hz_reset having marked the cache entries
 * free. The report builder and the guard lookup stand apart and work only on their arguments.
 */
#include "mmi/apps/network/homezone.h"

#include <algorithm>
#include <cstring>

#include "mmi/framework/notes/softi.h"
#include "mmi/framework/status/status_area.h"
#include "platform/lib/gsm_convert.h"
#include "platform/lib/sms_codec.h"
#include "port/byte_order.h"

HzState Hz;

namespace {

constexpr std::size_t kZoneBlockAt = 20, kZoneBlockBytes = 32;
constexpr std::size_t kPositionChars = 12, kAxisDigits = 6;

// The report SMS's fixed bytes.
constexpr std::uint8_t kSubmit = 2, kFirstOctet = 0x11, kReference = 0xFF, kProtocol = 0x41, kScheme = 0xF6;
constexpr std::uint8_t kValidity = 0xA7, kReportTag = 0x21;
constexpr std::size_t kCentreAt = 1, kUdlAt = 17, kDestinationAt = 18, kValidityAt = 30, kTagAt = 37, kZoneAt = 38,
                      kGroupsAt = 39, kCellsAt = 40;
constexpr std::size_t kCellEntryBytes = 5;

bool tag_present(const std::array<std::uint8_t, HZ_TAG_CHARS>& tag) { return tag[0] != 0xFF; }

// One element for the two mark bytes, the tag, and a closing zero. Static storage keeps the
// pointer given to softi_set valid after tag_show returns.
std::array<Ucs2Char, HZ_TAG_CHARS + 2> g_tag_ref{};

// zone counts from 1; 0 stands for a tag from the recent list. A missing tag changes nothing, so
// callers clear the old one first.
void tag_show(const std::array<std::uint8_t, HZ_TAG_CHARS>& tag, std::uint8_t zone) {
  if (!tag_present(tag)) return;
  // The tag is in the SMS default alphabet; 0xFF characters are no characters.
  std::array<std::uint8_t, HZ_TAG_CHARS> gsm{};
  std::size_t n = 0;
  for (std::uint8_t c : tag)
    if (c != 0xFF) gsm[n++] = c;
  std::array<Ucs2Char, HZ_TAG_CHARS + 1> text{};
  std::size_t length = n;
  const std::size_t chars = sms_gsm_to_ucs2(text.data(), gsm.data(), &length);
  // Zeroed first so that a tag shorter than the previous one still ends in a zero.
  g_tag_ref.fill(0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(g_tag_ref.data());
  bytes[0] = kTextRefMark;
  bytes[1] = kTextRefInline;
  for (std::size_t i = 0; i < chars && i < HZ_TAG_CHARS; ++i) g_tag_ref[i + 1] = text[i];
  const void* const texts[SOFTI_ICONS] = {g_tag_ref.data(), nullptr, nullptr, nullptr};
  softi_set(HZ_SOFTI_TAG, texts);
  Hz.tag_zone = zone;
}

void icon_set(bool on) {
  Hz.in_home_zone = on;
  if (on)
    status_item_set(HZ_STATUS_ITEM, HZ_STATUS_ICON);
  else
    status_item_clear(HZ_STATUS_ITEM);
}

void indicators_clear() {
  icon_set(false);
  softi_clear(HZ_SOFTI_TAG);
  Hz.tag_zone = 0;
}

// Also finds an unused place when asked for HZ_FREE_ENTRY.
int cache_find(std::size_t z, const HzCellKey& key) {
  for (std::size_t e = 0; e < HZ_CACHE_ENTRIES; ++e)
    if (Hz.cache[z][e] == key) return static_cast<int>(e);
  return -1;
}

// A known cell returns early, which spares a SIM write. Otherwise a free entry is used first, and
// the oldest position in turn is overwritten when there is none.
void cache_store(std::size_t z, const HzCellKey& key) {
  if (cache_find(z, key) >= 0) return;
  const int free = cache_find(z, HZ_FREE_ENTRY);
  if (free >= 0) {
    Hz.cache[z][static_cast<std::size_t>(free)] = key;
  } else {
    // cache_next counts from 1 and must never be 0 here. After the last entry it goes back to 1.
    Hz.cache[z][Hz.cache_next - 1u] = key;
    Hz.cache_next = static_cast<std::uint8_t>(Hz.cache_next == HZ_CACHE_ENTRIES ? 1 : Hz.cache_next + 1);
  }
  sim_info_write_homezone_cache(static_cast<std::uint8_t>(z + 1), static_cast<std::uint8_t>(HZ_CACHE_ENTRIES - 1),
                                Hz.cache[z][0].data());
}

void cache_remove(std::size_t z, const HzCellKey& key) {
  const int at = cache_find(z, key);
  if (at < 0) return;
  // The gap stays where it is; cache_store fills it before it overwrites anything.
  Hz.cache[z][static_cast<std::size_t>(at)] = HZ_FREE_ENTRY;
  sim_info_write_homezone_cache(static_cast<std::uint8_t>(z + 1), static_cast<std::uint8_t>(HZ_CACHE_ENTRIES - 1),
                                Hz.cache[z][0].data());
}

// Newest first, the last entry dropping out. A cell already listed keeps its place and its old
// tag.
void recent_put(const HzCellKey& key, const std::array<std::uint8_t, HZ_TAG_CHARS>& tag) {
  for (const HzRecent& r : Hz.recent)
    if (r.key == key) return;
  // The ranges overlap, so the shift has to run from the back.
  std::move_backward(Hz.recent.begin(), Hz.recent.end() - 1, Hz.recent.end());
  Hz.recent[0] = {key, tag};
}

}  // namespace

void hz_reset() {
  Hz = HzState{};
  // Zero bytes would pass for real content: a tag is absent when it starts with 0xFF, and a cache
  // entry is free only as HZ_FREE_ENTRY.
  for (auto& zone : Hz.cache) zone.fill(HZ_FREE_ENTRY);
  for (auto& r : Hz.recent) r.tag.fill(0xFF);
  Hz.cell_tag.fill(0xFF);
  g_tag_ref.fill(0);
}

HzParams hz_params_parse(const std::uint8_t raw[SIM_HOMEZONE_PARAMS]) {
  HzParams p;
  p.activity = raw[0];
  std::memcpy(p.centre.data(), raw + 1, 8);
  std::memcpy(p.destination.data(), raw + 9, 8);
  for (std::size_t z = 0; z < HZ_ZONES; ++z) {
    // The second zone's block starts at 20 + 32 = 52, so its x is read from 56.
    const std::uint8_t* b = raw + kZoneBlockAt + kZoneBlockBytes * z;
    p.zone[z].x = load_le32(b + 4);
    p.zone[z].y = load_le32(b + 8);
    p.zone[z].radius_squared = load_le32(b + 12);
    p.zone[z].type = b[16] & 0x03;
    std::memcpy(p.zone[z].tag.data(), b + 17, HZ_TAG_CHARS);
  }
  return p;
}

bool hz_position_in_zone(const HzZone& zone, std::int64_t x, std::int64_t y) {
  const std::int64_t dx = x > zone.x ? x - zone.x : zone.x - x;
  const std::int64_t dy = y > zone.y ? y - zone.y : zone.y - y;
  if (dx > HZ_AXIS_LIMIT || dy > HZ_AXIS_LIMIT) return false;
  // The edge belongs to the zone: with radius_squared 25, an offset of 3 and 4 gives 9 + 16 = 25
  // and is inside. The 64-bit type keeps the squares from overflowing 32 bits.
  return dx * dx + dy * dy <= static_cast<std::int64_t>(zone.radius_squared);
}

bool hz_position_read(const std::uint8_t* text, std::size_t length, std::int64_t* x, std::int64_t* y) {
  if (length < kPositionChars) return false;
  std::int64_t v[2] = {0, 0};
  for (std::size_t i = 0; i < kPositionChars; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    // The first six digits go to x and the rest to y: "004512123456" gives 4512 and 123456. The
    // results are written only once all twelve have proved to be digits.
    v[i / kAxisDigits] = v[i / kAxisDigits] * 10 + (text[i] - '0');
  }
  *x = v[0];
  *y = v[1];
  return true;
}

void hz_position_apply(const HzParams& params, std::int64_t x, std::int64_t y) {
  indicators_clear();
  for (std::size_t z = 0; z < HZ_ZONES; ++z) {
    const HzZone& zone = params.zone[z];
    if (zone.type == HZ_TYPE_NONE) continue;
    if (!hz_position_in_zone(zone, x, y)) {
      // The cell was remembered for this zone but the position is now outside it, so hz_cell_check
      // must no longer find it.
      cache_remove(z, Hz.cell_key);
      continue;
    }
    Hz.cell_tag = zone.tag;
    tag_show(zone.tag, static_cast<std::uint8_t>(z + 1));
    // A city zone does not end the search: a home zone further on replaces its tag and sets the
    // icon. A home zone does end it, leaving the caches of later zones untouched.
    if (zone.type == HZ_TYPE_CITY) {
      recent_put(Hz.cell_key, zone.tag);
      icon_set(false);
    } else if (zone.type == HZ_TYPE_HOME) {
      cache_store(z, Hz.cell_key);
      icon_set(true);
      return;
    }
  }
}

void homezone_position_update(const std::uint8_t* content) {
  std::uint8_t params_raw[SIM_HOMEZONE_PARAMS];
  // Without parameters the indicators stay as they were, whereas an unreadable position below
  // clears them.
  if (!sim_info_read_homezone_params(params_raw)) return;
  std::array<std::uint8_t, kPositionChars> septets{};
  sms_unpack_7bit(septets.data(), content, kPositionChars);
  std::int64_t x = 0, y = 0;
  if (!hz_position_read(septets.data(), septets.size(), &x, &y)) {
    indicators_clear();
    return;
  }
  hz_position_apply(hz_params_parse(params_raw), x, y);
}

void hz_cell_check(const HzParams& params) {
  indicators_clear();
  for (std::size_t z = 0; z < HZ_ZONES; ++z) {
    // Home zones come before the recent list, which brings back a tag without the icon.
    if (params.zone[z].type != HZ_TYPE_HOME || cache_find(z, Hz.cell_key) < 0) continue;
    icon_set(true);
    tag_show(params.zone[z].tag, static_cast<std::uint8_t>(z + 1));
    return;
  }
  for (const HzRecent& r : Hz.recent)
    if (r.key == Hz.cell_key) {
      tag_show(r.tag, 0);
      return;
    }
}

bool homezone_report_build(const HzParams& params, std::uint8_t zone, const std::uint8_t* cells, std::size_t length,
                           std::uint8_t out[HZ_REPORT_BYTES]) {
  if (cells == nullptr || length < 1) return false;
  std::size_t n = std::min<std::size_t>(cells[0], HZ_REPORT_CELLS);
  // The count byte is not taken at its word: a length of 12 holds two whole entries, whatever
  // cells[0] says. With no entry left, out is not touched.
  n = std::min(n, (length - 1) / kCellEntryBytes);
  if (n == 0) return false;
  // Rounds up to whole groups; the unused slots stay zero in both the cell table and the packed
  // values.
  const std::size_t groups = (n - 1) / HZ_GROUP_CELLS + 1, slots = groups * HZ_GROUP_CELLS;
  std::memset(out, 0, HZ_REPORT_BYTES);
  out[0] = kSubmit;
  std::memcpy(out + kCentreAt, params.centre.data(), 8);
  out[13] = kFirstOctet;
  out[14] = kReference;
  out[15] = kProtocol;
  out[16] = kScheme;
  std::memcpy(out + kDestinationAt, params.destination.data(), 8);
  out[kValidityAt] = kValidity;
  out[kTagAt] = kReportTag;
  out[kZoneAt] = zone;
  out[kGroupsAt] = static_cast<std::uint8_t>(groups);
  std::array<std::uint8_t, HZ_REPORT_CELLS> values{};
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* e = cells + 1 + kCellEntryBytes * i;
    values[i] = e[0];
    std::memcpy(out + kCellsAt + 4 * i, e + 1, 4);
  }
  // The packed values follow the whole table, so their place depends on slots and not on n.
  const std::size_t packed = sixbit_pack(values.data(), slots, out + kCellsAt + 4 * slots);
  // Each further group adds 28: two groups give 59 plus the packed bytes.
  out[kUdlAt] = static_cast<std::uint8_t>(28 * (groups - 1) + packed + 31);
  return true;
}

// A city zone gives 2 whatever its activity bit; another zone gives 1 if its bit is set, so
// activity 0x02 covers zone 2. Zone 0 gives 2 unless activity is exactly 0x10.
std::uint16_t homezone_guard_of(const HzParams* params, std::uint16_t zone) {
  if (params == nullptr) return 0;
  if (zone >= 1 && zone <= HZ_ZONES) {
    const HzZone& z = params->zone[zone - 1u];
    if ((params->activity & (1u << (zone - 1))) != 0 && z.type != HZ_TYPE_CITY) return 1;
    if (z.type == HZ_TYPE_CITY) return 2;
    return 0;
  }
  return zone == 0 && params->activity != 0x10 ? 2 : 0;
}
