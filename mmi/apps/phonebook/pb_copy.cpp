/*
 * Copies one phonebook entry at a time between phone and SIM, giving it a numbered name when the
 * destination already holds that name. A caller sets the direction first, then loads each entry
 * before running its tries, since the duplicate counter and the shortened name live in the shared
 * PbCopyState between calls. The stored reference pairs follow an entry to its new place, and the
 * options menu mask reads the same pairs.
 */
#include "mmi/apps/phonebook/pb_copy.h"

#include <cstring>

#include "mmi/apps/phonebook/pb_order.h"
#include "mmi/apps/phonebook/sim_alpha.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/pmm/ee_var.h"

namespace {

// The setting holds 8 leading bytes, then 8 pairs of memory and location. It is read and written
// whole, so the leading bytes survive a change.
constexpr std::size_t kRefsLead = 8, kRefs = 8;
constexpr std::uint8_t kKnownSimBit = 0x10;

PbEntryHooks& hooks() {
  static PbEntryHooks h;
  return h;
}

bool refs_read(std::uint8_t refs[kRefsLead + 2 * kRefs]) {
  return ee_var_read(refs, kRefsLead + 2 * kRefs, PB_SETTING_REFS);
}

void refs_move(std::uint8_t from_memory, std::uint16_t from_location, std::uint8_t to_memory,
               std::uint16_t to_location) {
  std::uint8_t refs[kRefsLead + 2 * kRefs] = {};
  if (!refs_read(refs)) return;
  bool changed = false;
  for (std::size_t i = 0; i < kRefs; ++i) {
    std::uint8_t* r = refs + kRefsLead + 2 * i;
    if (r[0] == from_memory && r[1] == from_location) {
      r[0] = to_memory;
      r[1] = static_cast<std::uint8_t>(to_location);
      changed = true;
    }
  }
  if (changed) ee_var_write(refs, sizeof refs, PB_SETTING_REFS);
}

std::size_t length_of(const Ucs2Char* s) { return ucs2_strlen(s); }

}  // namespace

void pb_copy_direction(PbCopyState* state, std::uint8_t source) {
  state->source = source;
  if (source == PB_MEM_PHONE) {
    state->destination = PB_MEM_SIM;
    state->name_length = std::min<std::uint8_t>(pb_sim_name_length(), PB_NAME_FIELD);
  } else {
    state->destination = PB_MEM_PHONE;
    state->name_length = PB_NAME_FIELD;
  }
}

// The copied and left totals and the move flag stay as they are, so they carry across entries.
std::uint8_t pb_copy_load(PbCopyState* state, std::uint16_t location) {
  state->location = location;
  state->counter = 0;
  state->shortened = false;
  state->written_to = 0;
  return pb_entry_read(state->source, location, state->number, state->name);
}

std::uint8_t pb_copy_entry(PbCopyState* state) {
  // Cut at the end, a character at a time, until the destination takes the name.
  while (state->name[0] != 0 && !sim_alpha_fits(state->name_length, state->name, nullptr, nullptr)) {
    state->name[length_of(state->name) - 1] = 0;
    state->shortened = true;
  }
  // An entry without a name skips the duplicate search and always takes a free location.
  std::uint16_t found = 0;
  if (state->name[0] != 0 && pb_find_by_name(state->destination, state->name, &found) == PB_OK) {
    // Anna becomes "Anna 1" up to "Anna 8"; if that is taken too, the ninth call gives up.
    if (++state->counter >= PB_COPY_MAX_TRIES) return PB_COPY_SKIPPED;
    std::size_t n = length_of(state->name);
    // The first retry makes room for the number: a blank and the digit when they fit.
    if (state->counter == 1 && n + 2 <= PB_NAME_CHARS - 1) {
      Ucs2Char tried[PB_NAME_CHARS] = {};
      ucs2_strcpy(tried, state->name);
      tried[n] = u' ';
      tried[n + 1] = u'0';
      if (sim_alpha_fits(state->name_length, tried, nullptr, nullptr)) {
        ucs2_strcpy(state->name, tried);
        n += 2;
      } else if (n + 1 <= PB_NAME_CHARS - 1) {
        tried[n + 1] = 0;
        if (sim_alpha_fits(state->name_length, tried, nullptr, nullptr)) {
          ucs2_strcpy(state->name, tried);
          n += 1;
        }
      }
    }
    // Overwrites the last character: the placeholder 0, the added blank ("Anna1"), the previous
    // try's digit, or the name's own last letter when nothing more fits.
    state->name[n - 1] = static_cast<Ucs2Char>(u'0' + state->counter);
    return PB_COPY_RETRY;
  }
  std::uint16_t location = 0;
  const std::uint8_t free = pb_free_location_first(state->destination, &location);
  if (free != PB_OK) return free;
  const std::uint8_t r = pb_entry_write(state->destination, location, state->number, state->name);
  if (r != PB_OK) return r;
  state->written_to = location;
  // Runs for a plain copy too, so references then point at the new entry although the source
  // remains.
  refs_move(state->source, state->location, state->destination, location);
  // The source is erased only after the destination write succeeded, so a full or failing
  // destination loses nothing.
  if (state->move) pb_entry_write(state->source, state->location, "", nullptr);
  return PB_OK;
}

std::uint8_t pb_copy_entry_whole(PbCopyState* state) {
  std::uint8_t r = PB_COPY_RETRY;
  for (int guard = 0; guard <= PB_COPY_MAX_TRIES && r == PB_COPY_RETRY; ++guard) r = pb_copy_entry(state);
  if (r == PB_OK)
    ++state->copied;
  else
    ++state->left;
  return r;
}

void pb_entry_hooks_set(const PbEntryHooks& h) { hooks() = h; }

// With no hook set the SIM counts as known, which keeps the speed dials.
bool pb_entry_sim_is_known() {
  const std::uint8_t known = hooks().known_sim_status != nullptr ? hooks().known_sim_status() : kKnownSimBit;
  return (known & kKnownSimBit) != 0;
}

void pb_sim_speed_dials_reset() {
  if (pb_entry_sim_is_known()) return;
  for (std::uint8_t key = 2; key <= 9; ++key) {
    std::uint8_t m = 0, l = 0;
    if (pb_speed_dial_get(key, &m, &l) && m == PB_MEM_SIM) pb_speed_dial_set(key, 0, 0);
  }
}

// If the pairs cannot be read, the entry counts as unreferenced and the result is 2.
std::uint8_t pb_entry_menu_mask(std::uint8_t memory, std::uint16_t location) {
  if (ui_word(66) != 0 || ui_word(77) == 0) return 1;
  std::uint8_t refs[kRefsLead + 2 * kRefs] = {};
  bool referenced = false;
  if (refs_read(refs))
    for (std::size_t i = 0; i < kRefs; ++i)
      referenced = referenced || (refs[kRefsLead + 2 * i] == memory && refs[kRefsLead + 2 * i + 1] == location);
  return referenced ? 1 : 2;
}
