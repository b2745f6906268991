#include "mmi/apps/simtk/infonum.h"

#include <cstring>

#include "mmi/apps/common/app_helpers.h"
#include "mmi/apps/phonebook/sim_alpha.h"

namespace {

std::uint8_t level_of(std::uint8_t flags) { return flags & INFONUM_LEVEL_MASK; }
bool shown(std::uint8_t flags, bool hidden) { return !(hidden && (flags & INFONUM_NETWORK) != 0); }

}  // namespace

bool infonum_next(const InfonumFlags& flags, std::uint8_t mode, std::uint8_t* index, std::uint8_t last, bool hidden) {
  if (*index >= flags.size()) return false;
  if (last >= flags.size()) last = static_cast<std::uint8_t>(flags.size() - 1);
  const std::uint8_t target = static_cast<std::uint8_t>(level_of(flags[*index]) + (mode == 2 ? 1 : 0));
  for (std::size_t i = mode == 0 ? *index : *index + 1u; i <= last; ++i) {
    const std::uint8_t level = level_of(flags[i]);
    if (level != 0 && level < target) return false;  // the group has ended
    if (level == target && shown(flags[i], hidden)) {
      *index = static_cast<std::uint8_t>(i);
      return true;
    }
  }
  return false;
}

bool infonum_parent_first(const InfonumFlags& flags, std::uint8_t* index, bool hidden) {
  if (*index >= flags.size()) return false;
  const std::uint8_t own = level_of(flags[*index]);
  if (own <= 1) return false;
  const std::uint8_t target = static_cast<std::uint8_t>(own - 1);
  bool found = false;
  std::uint8_t result = 0;
  for (std::size_t k = *index + 1u; k-- > 0;) {
    const std::uint8_t level = level_of(flags[k]);
    if (level != 0 && level < target) break;
    if (level == target && shown(flags[k], hidden)) {
      found = true;
      result = static_cast<std::uint8_t>(k);
    }
  }
  if (found) *index = result;
  return found;
}

bool infonum_top_exists(const InfonumFlags& flags, std::uint8_t last, bool hidden) {
  for (std::size_t i = 0; i <= last && i < flags.size(); ++i)
    if (level_of(flags[i]) == 1 && shown(flags[i], hidden)) return true;
  return false;
}

bool sdn_item_text(const SimNumberListEntry& e, Ucs2Char out[SDN_TEXT_BYTES / 2]) {
  out[0] = 0;
  // The name field holds its text up to the first unused byte.
  std::size_t name_length = 0;
  while (name_length < sizeof e.name && static_cast<std::uint8_t>(e.name[name_length]) != 0 && static_cast<std::uint8_t>(e.name[name_length]) != 0xFF) ++name_length;
  if (name_length > 0) {
    sim_alpha_decode(reinterpret_cast<const std::uint8_t*>(e.name), name_length, out, SDN_TEXT_BYTES / 2);
    return true;
  }
  char digits[31];
  sdn_number_text(e, digits);
  if (digits[0] == 0) return false;
  std::size_t i = 0;
  for (; digits[i] != 0 && i + 1 < SDN_TEXT_BYTES / 2; ++i) out[i] = static_cast<Ucs2Char>(digits[i]);
  out[i] = 0;
  return true;
}

void sdn_number_text(const SimNumberListEntry& e, char out[31]) {
  const std::uint8_t bytes = e.bcd_length <= sizeof e.bcd ? e.bcd_length : sizeof e.bcd;
  char text[sizeof e.bcd * 2 + 2] = {};
  if (bytes > 0 && e.bcd[0] != 0xFF) bcd_dial_number_text(bytes, 0, e.bcd, text);
  std::strncpy(out, text, 30);
  out[30] = 0;
}
