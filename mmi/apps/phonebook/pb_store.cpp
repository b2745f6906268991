#include "mmi/apps/phonebook/pb_store.h"

#include <algorithm>
#include <cstring>

#include "mmi/apps/phonebook/pb_lookup.h"
#include "mmi/apps/phonebook/sim_alpha.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/number_text.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/pmm_record.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/servers/sim/sim_sim.h"
#include "port/byte_order.h"

namespace {

constexpr std::size_t kNumberField = 16;  // count byte and 15 bytes of nibbles
constexpr std::size_t kNameAt = 16, kTimeAt = 32;
constexpr std::size_t kOrderBytes = PB_ORDER_RECORD - 1;
constexpr std::uint16_t kTextNoNumber = 1553;
constexpr std::uint16_t kEventMissedNote = 1521;
constexpr std::uint8_t kSoftNoteMissedCall = 9;
constexpr std::size_t kToneSimBase = 0, kTonePhoneBase = 250;
constexpr std::size_t kRefsLead = 8, kRefs = 8;
constexpr std::uint8_t kSimNameDefault = 16;
// The SIM server's results.
constexpr std::uint8_t kSimWritten = 122, kSimFdnWritten = 137, kSimRead = 127, kSimFailed105 = 105,
                       kSimFailed106 = 106, kSimTooLong = 173, kSimBadChar1 = 179, kSimBadChar2 = 180,
                       kSimReadFailed1 = 126, kSimReadFailed2 = 172, kSimNotReady = 128, kSimNoRecord = 121;

struct ListState {
  std::uint8_t count = 0;
  std::uint8_t position = 0;
  bool full = false;
  std::array<std::uint8_t, kOrderBytes> order{};
  std::int32_t last_time = 0;
};

struct Caches {
  Caches() { initials.fill({PB_INITIAL_EMPTY, 0, 0, 0}); }
  std::array<std::array<Ucs2Char, 4>, PB_CACHE_LOCATIONS> initials{};
  std::array<std::array<char, 2>, PB_CACHE_LOCATIONS> digits{};
};

struct Store {
  PbStoreHooks hooks;
  std::uint16_t sim_size = 1, fdn_size = 1;
  std::uint8_t sim_name = kSimNameDefault, fdn_name = kSimNameDefault;
  bool sim_name_reported = false, fdn_name_reported = false;
  std::array<ListState, PB_LISTS> lists{};
  std::array<Caches, 3> caches{};  // memories 1, 2, 3
  std::array<std::array<std::array<std::uint8_t, 5>, PB_CACHE_LOCATIONS>, 2> sort_keys{};
  std::array<std::array<bool, PB_CACHE_LOCATIONS>, 2> sort_filled{};
};

Store& st() {
  static Store s;
  return s;
}

bool is_list(std::uint8_t memory) { return memory >= PB_MEM_DIALLED && memory <= PB_MEM_MISSED; }
std::size_t list_index(std::uint8_t memory) { return static_cast<std::size_t>(memory - PB_MEM_DIALLED); }
std::uint8_t capacity(std::uint8_t memory) { return PB_LIST_CAPACITY[list_index(memory)]; }
std::uint8_t list_group(std::uint8_t memory) {
  return memory == PB_MEM_DIALLED ? PB_GROUP_DIALLED : memory == PB_MEM_RECEIVED ? PB_GROUP_RECEIVED : PB_GROUP_MISSED;
}
bool pmm_memory(std::uint8_t memory) { return memory == PB_MEM_PHONE || is_list(memory); }
bool cached(std::uint8_t memory) { return memory >= PB_MEM_PHONE && memory <= PB_MEM_FDN; }

bool sim_ready(std::uint8_t memory) {
  if (memory == PB_MEM_SIM) return ui_word(PB_WORD_SIM_STATE) == 2;
  if (memory == PB_MEM_FDN) return ui_word(PB_WORD_FDN_STATE) == 2;
  return true;
}

std::size_t name_len(const Ucs2Char* name) {
  std::size_t n = 0;
  while (name != nullptr && name[n] != 0 && n < PB_NAME_CHARS - 1) ++n;
  return n;
}
bool text_empty(const char* number) { return number == nullptr || number[0] == 0; }
bool name_empty(const Ucs2Char* name) { return name == nullptr || name[0] == 0; }

void copy_number(char* out, const char* in, std::size_t field) {
  const std::size_t n = in != nullptr ? strnlen(in, std::min(field, PB_NUMBER_MAX)) : 0;
  std::memcpy(out, in, n);
  out[n] = 0;
}

void clear_out(char* number, Ucs2Char* name) {
  if (number != nullptr) number[0] = 0;
  if (name != nullptr) name[0] = 0;
}

void name_field_encode(const Ucs2Char* name, std::uint8_t field[PB_NAME_FIELD]) {
  std::fill_n(field, PB_NAME_FIELD, SIM_ALPHA_END);
  if (!name_empty(name)) sim_alpha_encode(name, field, PB_NAME_FIELD);
}

// The packed number of a record, its count checked against the field.
void number_field_unpack(const std::uint8_t* field, char* out) {
  std::uint8_t packed[kNumberField + 1];
  std::memcpy(packed, field, kNumberField);
  packed[kNumberField] = 0;
  if (packed[0] > PB_NUMBER_MAX) packed[0] = 0;
  char text[33] = {};
  number_unpack(packed, text);
  copy_number(out, text, PB_NUMBER_MAX);
}

bool record_read(std::uint8_t group, std::uint16_t index, std::uint8_t rec[PB_RECORD]) {
  if (pmm_record_read(group, index, 0, static_cast<std::int32_t>(PB_RECORD), rec) == PMM_OK) return true;
  std::fill_n(rec, PB_RECORD, 0);
  std::fill_n(rec + kNameAt, PB_NAME_FIELD, SIM_ALPHA_END);
  return false;
}

bool record_write(std::uint8_t group, std::uint16_t index, const std::uint8_t* data, std::size_t length) {
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(length));
  if (block == nullptr) return false;
  std::memcpy(block, data, length);
  std::uint8_t ticket = 0;
  return pmm_record_write(group, index, block, static_cast<std::uint32_t>(length), &ticket) == PMM_OK;
}

std::uint16_t phone_group_index(std::uint8_t memory, std::uint16_t location) {
  return memory == PB_MEM_PHONE ? static_cast<std::uint16_t>(location - 1) : location;
}

// --- Lists ---

void order_new(std::uint8_t memory) {
  ListState& l = st().lists[list_index(memory)];
  l.count = 0;
  l.full = false;
  l.position = 0;
  for (std::size_t i = 0; i < kOrderBytes; ++i) l.order[i] = static_cast<std::uint8_t>(PB_ORDER_FREE | (i & 0x7F));
}

bool order_save(std::uint8_t memory) {
  const ListState& l = st().lists[list_index(memory)];
  std::uint8_t rec[PB_ORDER_RECORD];
  rec[0] = l.count;
  std::copy(l.order.begin(), l.order.end(), rec + 1);
  return record_write(PB_GROUP_ORDER, static_cast<std::uint16_t>(list_index(memory)), rec, PB_ORDER_RECORD);
}

// A stored order is taken only when it is whole: every slot once, the used ones first.
bool order_valid(const std::uint8_t* rec, std::uint8_t cap) {
  if (rec[0] > cap) return false;
  std::array<bool, kOrderBytes> seen{};
  for (std::uint8_t i = 0; i < cap; ++i) {
    const std::uint8_t b = rec[1 + i];
    const std::uint8_t slot = b & 0x7F;
    if (slot >= cap || seen[slot] || ((b & PB_ORDER_FREE) == 0) != (i < rec[0])) return false;
    seen[slot] = true;
  }
  return true;
}

void order_load(std::uint8_t memory) {
  ListState& l = st().lists[list_index(memory)];
  std::uint8_t rec[PB_ORDER_RECORD];
  const bool read = pmm_record_read(PB_GROUP_ORDER, static_cast<std::uint16_t>(list_index(memory)), 0,
                                    static_cast<std::int32_t>(PB_ORDER_RECORD), rec) == PMM_OK;
  if (!read || !order_valid(rec, capacity(memory))) {
    order_new(memory);
    order_save(memory);
    return;
  }
  l.count = rec[0];
  std::copy(rec + 1, rec + PB_ORDER_RECORD, l.order.begin());
  l.full = l.count == capacity(memory);
  l.position = 0;
}

void list_add(std::uint8_t memory, const char* number, const Ucs2Char* name) {
  ListState& l = st().lists[list_index(memory)];
  const std::uint8_t cap = capacity(memory);
  Ucs2Char shown[PB_NAME_CHARS] = {};
  if (text_empty(number)) {
    Ucs2Char text[PB_NAME_CHARS * 4] = {};
    if (text_get(text, ui_word(UI_WORD_LANGUAGE), kTextNoNumber) != nullptr)
      ucs2_strncpy(shown, text, PB_NAME_CHARS - 1);
    shown[PB_NAME_CHARS - 1] = 0;
    name = shown;
  }
  std::uint8_t position = 0;
  const bool found = pb_list_find(memory, number, name, &position) == PB_OK;
  std::uint8_t slot = 0;
  if (!found) {
    if (l.full || l.count >= cap) {
      slot = l.order[cap - 1] & 0x7F;
      std::copy_backward(l.order.begin(), l.order.begin() + cap - 1, l.order.begin() + cap);
    } else {
      slot = l.order[l.count] & 0x7F;
      std::copy_backward(l.order.begin(), l.order.begin() + l.count, l.order.begin() + l.count + 1);
      if (++l.count == cap) l.full = true;
    }
  } else {
    position = std::min<std::uint8_t>(position, static_cast<std::uint8_t>(cap - 1));
    slot = l.order[position] & 0x7F;
    std::copy_backward(l.order.begin(), l.order.begin() + position, l.order.begin() + position + 1);
  }
  l.order[0] = slot;
  pb_entry_store(memory, slot, number, name);
  const bool saved = order_save(memory);
  if (memory == PB_MEM_MISSED) {
    if (saved && !found) pb_missed_new_increment();
    pb_missed_count_increment();
    pb_missed_count_save();
  }
}

// --- Own numbers ---

bool own_numbers_present() {
  std::uint8_t serv[8] = {};
  sim_info_read_serv_table(serv);
  return (serv[2] & 0x03) == 0x03;
}
std::uint8_t own_numbers_size() {
  if (!own_numbers_present()) return 0;
  std::uint8_t sizes[17] = {};
  sim_info_read_file_sizes(sizes);
  return sizes[1];
}

std::uint8_t sim_read(std::uint8_t memory, std::uint16_t location, char* number, Ucs2Char* name) {
  std::uint8_t field[PB_NAME_FIELD];
  std::uint8_t result = 0;
  char text[PB_NUMBER_CHARS] = {};
  if (memory == PB_MEM_SIM) {
    SimAdnRecord r{};
    r.index = static_cast<std::uint16_t>(location - 1);
    result = sim_adn_read(r);
    std::memcpy(field, r.name, PB_NAME_FIELD);
    copy_number(text, r.number, sizeof r.number - 1);
  } else {
    SimFdnRecord r{};
    r.index = static_cast<std::uint16_t>(location - 1);
    result = sim_fdn_read(r);
    // The fixed-dialling reader hands names back zero-filled.
    for (std::size_t i = 0; i < PB_NAME_FIELD; ++i) field[i] = r.name[i] == 0 ? SIM_ALPHA_END : r.name[i];
    copy_number(text, r.number, sizeof r.number - 1);
  }
  if (result == kSimFailed105) return PB_SIM_FAILED_105;
  if (result == kSimReadFailed1 || result == kSimReadFailed2) return PB_SIM_TOO_LONG;
  if (result == kSimNotReady) return PB_SIM_NOT_READY;
  if (result == kSimNoRecord) return PB_UNAVAILABLE;  // no such record: nothing was read
  if (result == kSimRead) pb_sim_name_type_strip(field, PB_NAME_FIELD);
  if (number != nullptr) std::strcpy(number, text);
  if (name != nullptr) sim_alpha_decode(field, PB_NAME_FIELD, name, PB_NAME_CHARS);
  return PB_OK;
}

std::uint8_t sim_write(std::uint8_t memory, std::uint16_t location, const char* number,
                       const std::uint8_t field[PB_NAME_FIELD]) {
  std::uint8_t result = 0;
  if (memory == PB_MEM_SIM) {
    SimAdnRecord r{};
    r.index = static_cast<std::uint16_t>(location - 1);
    std::memcpy(r.name, field, PB_NAME_FIELD);
    copy_number(r.number, number, sizeof r.number - 1);
    if (number != nullptr && std::strlen(number) > sizeof r.number - 1) return PB_SIM_TOO_LONG;
    result = sim_adn_write(r);
  } else {
    SimFdnRecord r{};
    r.index = static_cast<std::uint16_t>(location - 1);
    std::memcpy(r.name, field, PB_NAME_FIELD);
    copy_number(r.number, number, sizeof r.number - 1);
    result = sim_fdn_write(r);
  }
  switch (result) {
    case kSimWritten:
    case kSimFdnWritten:
      return PB_OK;
    case kSimFailed105:
      return PB_SIM_FAILED_105;
    case kSimFailed106:
      return PB_SIM_FAILED_106;
    case kSimBadChar1:
    case kSimBadChar2:
      return PB_BAD_NUMBER;
    case kSimNoRecord:
      return PB_UNAVAILABLE;
    default:
      return PB_SIM_TOO_LONG;  // 173, and nothing else may pass for written
  }
}

std::uint8_t sim_size_of(std::uint8_t reported, std::uint16_t cap) {
  return static_cast<std::uint8_t>(reported >= 250 ? cap : reported);
}

void refs_unlink(std::uint8_t memory, std::uint16_t location) {
  std::uint8_t refs[kRefsLead + 2 * kRefs] = {};
  if (!ee_var_read(refs, sizeof refs, PB_SETTING_REFS)) return;
  bool changed = false;
  for (std::size_t i = 0; i < kRefs; ++i) {
    std::uint8_t* r = refs + kRefsLead + 2 * i;
    if (r[0] == memory && r[1] == location) {
      r[0] = r[1] = 0;
      changed = true;
    }
  }
  if (changed) ee_var_write(refs, sizeof refs, PB_SETTING_REFS);
}

std::size_t tone_index(std::uint8_t memory, std::uint16_t location, bool* ok) {
  *ok = (memory == PB_MEM_SIM && location >= 1 && location <= PB_SIM_LOCATIONS) ||
        (memory == PB_MEM_PHONE && location >= 1 && location <= PB_PHONE_LOCATIONS);
  return (memory == PB_MEM_SIM ? kToneSimBase : kTonePhoneBase) + location - 1;
}

// An unset setting (erased, 0xFF) or any value past the counter's limit counts as 0.
std::uint8_t counter_read(std::int32_t id) {
  std::uint8_t v = 0;
  ee_var_read(&v, 1, id);
  const std::uint8_t limit = id == PB_SETTING_MISSED ? PB_MISSED_MAX : PB_MISSED_NEW_MAX;
  return v > limit ? 0 : v;
}
void counter_write(std::int32_t id, std::uint8_t v) { ee_var_write(&v, 1, id); }

Caches& cache(std::uint8_t memory) { return st().caches[static_cast<std::size_t>(memory - 1)]; }

void initials_of(const Ucs2Char* name, std::array<Ucs2Char, 4>& out) {
  out.fill(0);
  std::size_t i = 0;
  while (name != nullptr && name[i] == u' ') ++i;
  for (std::size_t k = 0; k < 4 && name != nullptr && name[i] != 0; ++k) out[k] = name[i++];
}

void digits_of(std::uint8_t memory, const char* number, std::array<char, 2>& out) {
  char text[PB_NUMBER_CHARS] = {};
  copy_number(text, number, PB_NUMBER_MAX);
  if (memory != PB_MEM_FDN) pb_number_normalize(text);
  const std::size_t len = std::strlen(text);
  const char* key = len > 2 ? text + len - 2 : text;
  out[0] = key[0];
  out[1] = len > 1 ? key[1] : 0;
}

}  // namespace

void pb_store_hooks_set(const PbStoreHooks& hooks) { st().hooks = hooks; }

void pb_store_reset() { st() = Store{}; }

void pb_store_start() {
  const std::uint8_t missed = counter_read(PB_SETTING_MISSED);
  ui_word(PB_WORD_MISSED_COUNT) = missed;
  if (missed != 0) ui_word(PB_WORD_MISSED_NOTE) = 2;
  for (std::uint8_t m = PB_MEM_DIALLED; m <= PB_MEM_MISSED; ++m) order_load(m);
  pb_cache_build(PB_MEM_PHONE);
  pb_sim_sizes_read();
  pb_sort_keys_clear();
}

void pb_sim_sizes_read() {
  Store& s = st();
  std::uint8_t info[4] = {};
  if (sim_info_read_adn_info(info) == SIM_INFO_OK) {
    s.sim_size = std::max<std::uint16_t>(1, sim_size_of(info[0], PB_SIM_LOCATIONS));
    s.sim_name = info[1] != 0 ? info[1] : kSimNameDefault;
    s.sim_name_reported = info[1] != 0;
  } else {
    s.sim_size = 1;
  }
  if (sim_info_read_fdn_info(info) == SIM_INFO_OK) {
    s.fdn_size = std::max<std::uint16_t>(1, sim_size_of(info[0], PB_FDN_LOCATIONS));
    s.fdn_name = info[1] != 0 ? info[1] : kSimNameDefault;
    s.fdn_name_reported = info[1] != 0;
  } else {
    s.fdn_size = 1;
  }
}

void pb_sim_key_set(std::size_t record, const std::uint16_t name[4], const char number[2]) {
  if (record >= PB_CACHE_LOCATIONS) return;
  Caches& c = cache(PB_MEM_SIM);
  std::copy_n(name, 4, c.initials[record].begin());
  c.digits[record] = {number[0], number[1]};
  // The server's key keeps leading blanks; the initials of every memory skip them.
  if (name[0] == u' ') {
    SimAdnRecord r{};
    r.index = static_cast<std::uint16_t>(record);
    sim_adn_read(r, false);
    Ucs2Char decoded[PB_NAME_CHARS] = {};
    sim_alpha_decode(r.name, PB_NAME_FIELD, decoded, PB_NAME_CHARS);
    initials_of(decoded, c.initials[record]);
  }
  st().sort_filled[1][record] = false;
}

void pb_fdn_key_set(std::size_t record, const std::uint16_t name[4], const char number[2]) {
  if (record >= PB_CACHE_LOCATIONS) return;
  Caches& c = cache(PB_MEM_FDN);
  std::copy_n(name, 4, c.initials[record].begin());
  // The fixed-dialling start marks an empty record with 0x00FF.
  if (name[0] == 0x00FF && number[0] == 0) c.initials[record] = {PB_INITIAL_EMPTY, 0, 0, 0};
  c.digits[record] = {number[0], number[1]};
}

std::uint16_t pb_first_location(std::uint8_t memory) {
  return memory == PB_MEM_PHONE || memory == PB_MEM_SIM || memory == PB_MEM_FDN ? 1 : 0;
}

std::uint16_t pb_last_location(std::uint8_t memory) {
  switch (memory) {
    case PB_MEM_PHONE:
      return PB_PHONE_LOCATIONS;
    case PB_MEM_SIM:
      return st().sim_size;
    case PB_MEM_FDN:
      return st().fdn_size;
    case PB_MEM_DIALLED:
    case PB_MEM_RECEIVED:
    case PB_MEM_MISSED:
      return static_cast<std::uint16_t>(capacity(memory) - 1);
    case PB_MEM_OWN:
      return static_cast<std::uint16_t>(own_numbers_size() - 1);  // 0xFFFF: none
    default:
      return 0;
  }
}

bool pb_location_invalid(std::uint8_t memory, std::uint16_t location) {
  if (memory < PB_MEM_PHONE || memory > PB_MEM_OWN) return true;
  if (memory == PB_MEM_OWN) return location >= own_numbers_size();
  return location < pb_first_location(memory) || location > pb_last_location(memory);
}

std::uint8_t pb_memory_available(std::uint8_t memory) {
  if (ui_word(117) == 1) return PB_OK;
  if (ui_word(40) == 2 && memory != PB_MEM_PHONE) return PB_UNAVAILABLE;
  if (memory == PB_MEM_PHONE && ui_word(44) == 36 && ui_word(14) == 1 && ui_word(117) == 0) return PB_UNAVAILABLE;
  return PB_OK;
}

std::uint8_t pb_sim_name_length() { return st().sim_name_reported ? st().sim_name : kSimNameDefault; }
std::uint8_t pb_fdn_name_length() { return st().fdn_name_reported ? st().fdn_name : kSimNameDefault; }

std::uint8_t pb_own_number_name_length() {
  if (!own_numbers_present()) return 0;
  std::uint8_t sizes[17] = {};
  sim_info_read_file_sizes(sizes);
  return sizes[2];
}

void pb_sim_name_type_strip(std::uint8_t* field, std::size_t length) {
  if (field == nullptr || length == 0) return;
  std::size_t name_length = pb_sim_name_length();
  if (name_length > 15) name_length = 16;
  name_length = std::min(name_length, length);
  const std::size_t coded = sim_alpha_length(field, length);
  if (coded == 0 || coded - 1 != name_length) return;
  std::size_t last = name_length - 1;
  const std::uint8_t mark = field[last];
  if (mark != 0x01 && mark != 0x02 && mark != 0x03 && mark != 0x40 && mark != 0x60) return;
  field[last] = SIM_ALPHA_END;
  while (last > 0 && field[last - 1] == 0x20) field[--last] = SIM_ALPHA_END;
}

std::uint8_t pb_memory_read(std::uint8_t memory, std::uint16_t location, char* number, Ucs2Char* name) {
  clear_out(number, name);
  if (pmm_memory(memory)) {
    std::uint8_t rec[PB_RECORD];
    const bool read = record_read(memory == PB_MEM_PHONE ? PB_GROUP_PHONE : list_group(memory),
                                  phone_group_index(memory, location), rec);
    if (number != nullptr) number_field_unpack(rec, number);
    if (name != nullptr) sim_alpha_decode(rec + kNameAt, PB_NAME_FIELD, name, PB_NAME_CHARS);
    if (read && is_list(memory))
      st().lists[list_index(memory)].last_time = static_cast<std::int32_t>(load_le32(rec + kTimeAt));
    return PB_OK;
  }
  if (memory == PB_MEM_SIM || memory == PB_MEM_FDN) {
    if (!sim_ready(memory)) return PB_SIM_NOT_READY;
    return sim_read(memory, location, number, name);
  }
  if (memory == PB_MEM_OWN) return pb_own_number_read(static_cast<std::uint8_t>(location), number, name);
  return PB_OUT_OF_RANGE;
}

std::uint8_t pb_entry_read(std::uint8_t memory, std::uint16_t location, char* number, Ucs2Char* name) {
  clear_out(number, name);
  if (pb_location_invalid(memory, location)) return PB_OUT_OF_RANGE;
  if (pb_memory_available(memory) != PB_OK) return PB_UNAVAILABLE;
  char n[PB_NUMBER_CHARS] = {};
  Ucs2Char a[PB_NAME_CHARS] = {};
  const std::uint8_t r = pb_memory_read(memory, location, n, a);
  if (r != PB_OK && r != PB_SIM_TOO_LONG) return r;
  if (number != nullptr) std::strcpy(number, n);
  if (name != nullptr) ucs2_strcpy(name, a);
  if (n[0] == 0 && a[0] == 0) return PB_ENTRY_EMPTY;
  return r;
}

std::uint8_t pb_memory_write(std::uint8_t memory, std::uint16_t location, const char* number,
                             const std::uint8_t name_field[PB_NAME_FIELD]) {
  std::uint8_t result = PB_OK;
  if (number != nullptr && std::strlen(number) > PB_NUMBER_MAX) return PB_BAD_NUMBER;
  const bool empty = text_empty(number) && name_field[0] == SIM_ALPHA_END;
  if (pmm_memory(memory)) {
    const std::uint8_t group = memory == PB_MEM_PHONE ? PB_GROUP_PHONE : list_group(memory);
    const std::uint16_t index = phone_group_index(memory, location);
    std::uint8_t rec[PB_RECORD];
    const bool stored = record_read(group, index, rec);
    const bool reserved_clear = std::all_of(rec + kTimeAt, rec + PB_RECORD, [](std::uint8_t b) { return b == 0; });
    if (memory == PB_MEM_PHONE && empty && reserved_clear) {
      // An absent record reads as an empty entry. The group's reservation holds few records:
      // 200 empty ones would take the space every group shares.
      if (stored) {
        std::uint8_t ticket = 0;
        const PmmResult d = pmm_record_delete(group, index, &ticket);
        if (d != PMM_OK && d != PMM_ERR_ABSENT) return PB_UNAVAILABLE;
      }
      pb_tone_write(memory, location, PB_TONE_NONE);
      return PB_OK;
    }
    std::uint8_t packed[kNumberField + 1] = {};
    number_pack(number != nullptr ? number : "", packed);
    std::memcpy(rec, packed, kNumberField);
    std::memcpy(rec + kNameAt, name_field, PB_NAME_FIELD);
    if (is_list(memory)) {
      const std::int32_t now = rtc_time_get();
      store_le32(rec + kTimeAt, static_cast<std::uint32_t>(now));
      st().lists[list_index(memory)].last_time = now;
    }
    result = record_write(group, index, rec, PB_RECORD) ? PB_OK : PB_UNAVAILABLE;
  } else if (memory == PB_MEM_SIM || memory == PB_MEM_FDN) {
    if (!sim_ready(memory)) return PB_SIM_NOT_READY;
    result = sim_write(memory, location, number, name_field);
  } else if (memory == PB_MEM_OWN) {
    Ucs2Char name[PB_NAME_CHARS] = {};
    sim_alpha_decode(name_field, PB_NAME_FIELD, name, PB_NAME_CHARS);
    result = pb_own_number_write(static_cast<std::uint8_t>(location), number, name);
  } else {
    return PB_OUT_OF_RANGE;
  }
  if (result == PB_OK && empty) pb_tone_write(memory, location, PB_TONE_NONE);
  return result;
}

std::uint8_t pb_entry_store(std::uint8_t memory, std::uint16_t location, const char* number, const Ucs2Char* name) {
  if (memory == PB_MEM_OWN) return pb_own_number_write(static_cast<std::uint8_t>(location), number, name);
  std::uint8_t field[PB_NAME_FIELD];
  name_field_encode(name, field);
  const std::uint8_t r = pb_memory_write(memory, location, number, field);
  if (r == PB_OK && cached(memory)) pb_cache_update(memory, location, number, name);
  return r;
}

std::uint8_t pb_entry_write(std::uint8_t memory, std::uint16_t location, const char* number, const Ucs2Char* name) {
  if (pb_location_invalid(memory, location)) return PB_OUT_OF_RANGE;
  if (pb_memory_available(memory) != PB_OK) return PB_UNAVAILABLE;
  if (!sim_ready(memory)) return PB_SIM_NOT_READY;
  if (number != nullptr && std::strlen(number) > PB_NUMBER_MAX) return PB_BAD_NUMBER;
  // No name ever runs past its field, whatever the memory.
  std::size_t field = PB_NAME_FIELD;
  if (memory == PB_MEM_SIM) field = std::min<std::size_t>(field, pb_sim_name_length());
  if (memory == PB_MEM_FDN) field = std::min<std::size_t>(field, pb_fdn_name_length());
  if (!name_empty(name) && !sim_alpha_fits(field, name, nullptr, nullptr)) return PB_NAME_TOO_LONG;
  if (memory == PB_MEM_FDN && number != nullptr)
    for (const char* p = number; *p != 0; ++p)
      if (!((*p >= '0' && *p <= '9') || std::strchr("#*+?p", *p) != nullptr)) return PB_BAD_NUMBER;
  const std::uint8_t r = pb_entry_store(memory, location, number, name);
  if (r == PB_OK && text_empty(number) && name_empty(name)) {
    pb_speed_dials_unlink(memory, location);
    refs_unlink(memory, location);
  }
  return r;
}

std::uint8_t pb_location_state(std::uint8_t memory, std::uint16_t location) {
  if (pb_location_invalid(memory, location)) return PB_OUT_OF_RANGE;
  if (pb_memory_available(memory) != PB_OK) return PB_UNAVAILABLE;
  if (!sim_ready(memory)) return PB_SIM_NOT_READY;
  if (cached(memory)) return cache(memory).initials[location - 1][0] == PB_INITIAL_EMPTY ? PB_ENTRY_EMPTY : PB_OK;
  const std::uint8_t r = pb_entry_read(memory, location, nullptr, nullptr);
  return r == PB_SIM_TOO_LONG ? PB_OK : r;
}

std::uint8_t pb_free_location_first(std::uint8_t memory, std::uint16_t* location) {
  if (!sim_ready(memory)) return PB_SIM_NOT_READY;
  const std::uint16_t first = pb_first_location(memory), last = pb_last_location(memory);
  if (pb_location_invalid(memory, first)) return PB_UNAVAILABLE;
  for (std::uint32_t l = first; l <= last; ++l)
    if (pb_location_state(memory, static_cast<std::uint16_t>(l)) == PB_ENTRY_EMPTY) {
      *location = static_cast<std::uint16_t>(l);
      return PB_OK;
    }
  return PB_NO_FREE;
}

std::uint16_t pb_location_next(std::uint8_t memory, std::uint16_t location) {
  return location >= pb_last_location(memory) || location < pb_first_location(memory)
             ? pb_first_location(memory)
             : static_cast<std::uint16_t>(location + 1);
}
std::uint16_t pb_location_prev(std::uint8_t memory, std::uint16_t location) {
  return location <= pb_first_location(memory) || location > pb_last_location(memory)
             ? pb_last_location(memory)
             : static_cast<std::uint16_t>(location - 1);
}

std::uint8_t pb_free_location_step(std::uint8_t direction, std::uint8_t memory, std::uint16_t* location) {
  if (pb_location_invalid(memory, pb_first_location(memory))) return PB_UNAVAILABLE;
  const std::uint32_t total = pb_last_location(memory) - pb_first_location(memory) + 1u;
  std::uint16_t l = *location;
  for (std::uint32_t i = 0; i < total; ++i) {
    l = direction == 2 ? pb_location_prev(memory, l) : pb_location_next(memory, l);
    if (pb_location_state(memory, l) == PB_ENTRY_EMPTY) {
      *location = l;
      return PB_OK;
    }
  }
  return PB_NO_FREE;
}

std::uint8_t pb_location_step(std::uint8_t direction, std::uint8_t memory, std::uint16_t* location, char* number,
                              Ucs2Char* name) {
  clear_out(number, name);
  if (is_list(memory)) {
    ListState& l = st().lists[list_index(memory)];
    if (l.count == 0) return PB_NONE_USED;
    if (l.position >= l.count) l.position = 0;
    // The walk goes on from the slot given, where the order holds it: a jump to the oldest
    // slot steps on to the most recent.
    for (std::uint8_t p = 0; p < l.count; ++p)
      if ((l.order[p] & 0x7F) == *location) {
        l.position = p;
        break;
      }
    l.position = direction == 2 ? static_cast<std::uint8_t>(l.position == 0 ? l.count - 1 : l.position - 1)
                                : static_cast<std::uint8_t>(l.position + 1 >= l.count ? 0 : l.position + 1);
    *location = l.order[l.position] & 0x7F;
    const std::uint8_t r = pb_entry_read(memory, *location, number, name);
    return r == PB_ENTRY_EMPTY ? PB_OK : r;
  }
  if (!sim_ready(memory)) return PB_SIM_NOT_READY;
  if (pb_location_invalid(memory, pb_first_location(memory))) return PB_NONE_USED;
  const std::uint32_t total = pb_last_location(memory) - pb_first_location(memory) + 1u;
  std::uint16_t l = *location;
  bool any_available = false;
  for (std::uint32_t i = 0; i < total; ++i) {
    l = direction == 2 ? pb_location_prev(memory, l) : pb_location_next(memory, l);
    const std::uint8_t s = pb_location_state(memory, l);
    if (s != PB_UNAVAILABLE) any_available = true;
    if (s == PB_OK) {
      *location = l;
      const std::uint8_t r = pb_entry_read(memory, l, number, name);
      return r == PB_SIM_TOO_LONG ? PB_OK : r;
    }
  }
  return any_available ? PB_NONE_USED : PB_ALL_UNAVAILABLE;
}

std::uint16_t pb_count_used(std::uint8_t memory) {
  if (is_list(memory)) return st().lists[list_index(memory)].count;
  if (memory == PB_MEM_OWN) {
    std::uint8_t empty = 0, used = 0;
    pb_own_numbers_count(&empty, &used);
    return used;
  }
  if (!cached(memory) || !sim_ready(memory)) return 0;
  std::uint16_t n = 0;
  for (std::uint32_t l = 1; l <= pb_last_location(memory); ++l)
    n += cache(memory).initials[l - 1][0] != PB_INITIAL_EMPTY;
  return n;
}

std::uint16_t pb_count_empty(std::uint8_t memory) {
  if (memory == PB_MEM_OWN) {
    std::uint8_t empty = 0, used = 0;
    pb_own_numbers_count(&empty, &used);
    return empty;
  }
  if (!sim_ready(memory) || pb_location_invalid(memory, pb_first_location(memory))) return 0;
  const std::uint16_t total = static_cast<std::uint16_t>(pb_last_location(memory) - pb_first_location(memory) + 1);
  return static_cast<std::uint16_t>(total - pb_count_used(memory));
}

bool pb_memory_has_entries(std::uint8_t memory) { return pb_count_used(memory) > 0; }

// --- Own numbers ---

std::uint8_t pb_own_number_read(std::uint8_t index, char* number, Ucs2Char* name) {
  clear_out(number, name);
  if (index >= own_numbers_size()) return PB_OUT_OF_RANGE;
  SimTextPair r{};
  r.index = index;
  sim_msisdn_read(r);
  r.name[sizeof r.name - 1] = 0;
  r.number[sizeof r.number - 1] = 0;
  if (number != nullptr) copy_number(number, r.number, PB_NUMBER_MAX);
  if (name != nullptr) {
    std::uint8_t local[PB_NAME_CHARS] = {};
    std::memcpy(local, r.name, std::min(std::strlen(r.name), PB_NAME_CHARS - 1));
    ucs2_strcpy_local(name, local);
  }
  return PB_OK;
}

std::uint8_t pb_own_number_write(std::uint8_t index, const char* number, const Ucs2Char* name) {
  if (index >= own_numbers_size()) return PB_OUT_OF_RANGE;
  SimTextPair r{};
  r.index = index;
  copy_number(r.number, number, PB_NUMBER_MAX);
  const std::size_t chars =
      std::min<std::size_t>(name_len(name), std::min<std::size_t>(pb_own_number_name_length(), 30));
  if (chars > 0) ucs2_to_local(reinterpret_cast<std::uint8_t*>(r.name), name, static_cast<std::uint16_t>(chars));
  r.name[chars] = 0;
  sim_msisdn_write(r);
  return PB_OK;
}

void pb_own_numbers_count(std::uint8_t* empty, std::uint8_t* used) {
  *empty = *used = 0;
  for (std::uint8_t i = 0; i < own_numbers_size(); ++i) {
    char n[PB_NUMBER_CHARS];
    Ucs2Char a[PB_NAME_CHARS];
    pb_own_number_read(i, n, a);
    ++*(n[0] == 0 && a[0] == 0 ? empty : used);
  }
}

std::uint8_t pb_own_number_free() {
  for (std::uint8_t i = 0; i < own_numbers_size(); ++i) {
    char n[PB_NUMBER_CHARS];
    Ucs2Char a[PB_NAME_CHARS];
    pb_own_number_read(i, n, a);
    if (n[0] == 0 && a[0] == 0) return i;
  }
  return PB_OWN_NONE;
}

namespace {
std::uint8_t own_step(std::uint8_t from, int step) {
  const int size = own_numbers_size();
  if (size == 0) return PB_OWN_NONE;
  int i = from >= size ? (step > 0 ? size - 1 : 0) : from;
  for (int k = 0; k < size; ++k) {
    i = (i + step + size) % size;
    char n[PB_NUMBER_CHARS];
    Ucs2Char a[PB_NAME_CHARS];
    pb_own_number_read(static_cast<std::uint8_t>(i), n, a);
    if (n[0] != 0 || a[0] != 0) return static_cast<std::uint8_t>(i);
  }
  return PB_OWN_NONE;
}
}  // namespace

std::uint8_t pb_own_number_next(std::uint8_t from) { return own_step(from, 1); }
std::uint8_t pb_own_number_prev(std::uint8_t from) { return own_step(from, -1); }

// --- Lists ---

void pb_dialled_add(const char* number, const Ucs2Char* name) { list_add(PB_MEM_DIALLED, number, name); }
void pb_received_add(const char* number, const Ucs2Char* name) { list_add(PB_MEM_RECEIVED, number, name); }
void pb_missed_add(const char* number, const Ucs2Char* name) { list_add(PB_MEM_MISSED, number, name); }

std::uint8_t pb_list_find(std::uint8_t list, const char* number, const Ucs2Char* name, std::uint8_t* position) {
  const ListState& l = st().lists[list_index(list)];
  for (std::uint8_t p = 0; p < l.count; ++p) {
    char n[PB_NUMBER_CHARS];
    Ucs2Char a[PB_NAME_CHARS];
    pb_memory_read(list, l.order[p] & 0x7F, n, a);
    const bool same =
        text_empty(number) ? n[0] == 0 && name != nullptr && ucs2_strcmp(a, name) == 0 : std::strcmp(n, number) == 0;
    if (same) {
      *position = p;
      return PB_OK;
    }
  }
  *position = l.count;
  return PB_OWN_NONE;
}

void pb_list_remove(std::uint8_t list, std::uint8_t slot) {
  ListState& l = st().lists[list_index(list)];
  const std::uint8_t cap = capacity(list);
  const auto end = l.order.begin() + l.count;
  const auto it = std::find(l.order.begin(), end, slot);
  if (it == end) return;
  std::copy(it + 1, l.order.begin() + cap, it);
  l.order[cap - 1] = static_cast<std::uint8_t>(PB_ORDER_FREE | slot);
  // The freed slot goes behind the other free ones, at the end.
  --l.count;
  l.full = false;
  order_save(list);
}

void pb_list_clear(std::uint8_t memory) {
  if (is_list(memory)) {
    order_new(memory);
    order_save(memory);
  }
  const std::uint16_t first = pb_first_location(memory), last = pb_last_location(memory);
  if (!pb_location_invalid(memory, first))
    for (std::uint32_t l = first; l <= last; ++l) pb_entry_store(memory, static_cast<std::uint16_t>(l), "", nullptr);
  if (memory == PB_MEM_MISSED) pb_missed_seen();
}

void pb_lists_clear_all() {
  for (std::uint8_t m = PB_MEM_DIALLED; m <= PB_MEM_MISSED; ++m) pb_list_clear(m);
  if (st().hooks.idle_digits_clear) st().hooks.idle_digits_clear();
  pb_missed_seen();
}

std::uint8_t pb_list_oldest_slot(std::uint8_t list) {
  const ListState& l = st().lists[list_index(list)];
  return l.count == 0 ? 0xFF : l.order[l.count - 1];
}
std::uint8_t pb_list_position(std::uint8_t list) { return st().lists[list_index(list)].position; }
std::uint8_t pb_list_count(std::uint8_t list) { return st().lists[list_index(list)].count; }
std::int32_t pb_list_last_time(std::uint8_t list) { return st().lists[list_index(list)].last_time; }
bool pb_list_full(std::uint8_t list) { return st().lists[list_index(list)].full; }
std::uint8_t pb_list_slot_at(std::uint8_t list, std::uint8_t position) {
  const ListState& l = st().lists[list_index(list)];
  return position < l.count ? l.order[position] : 0xFF;
}

void pb_list_open(std::uint8_t list, std::uint8_t view) {
  if (!is_list(list)) return;
  ListState& l = st().lists[list_index(list)];
  if (list == PB_MEM_MISSED) pb_missed_seen();
  if (l.count == 0) {
    if (st().hooks.status_note) st().hooks.status_note(PB_NONE_USED);
    ui_event_raise(ui_event_word(1511, 1), 1);
    return;
  }
  l.position = 0;
  ui_event_raise(ui_event_word(APPL_START, 3), 110, list, view);
}

void pb_missed_seen() {
  counter_write(PB_SETTING_MISSED, 0);
  ui_word(PB_WORD_MISSED_COUNT) = 0;
  ui_event_raise(ui_event_word(kEventMissedNote, 2), kSoftNoteMissedCall, 4);
  counter_write(PB_SETTING_MISSED_NEW, 0);
}

void pb_missed_count_increment() {
  const std::uint16_t n = ui_word(PB_WORD_MISSED_COUNT);
  if (n < PB_MISSED_MAX) ui_word(PB_WORD_MISSED_COUNT) = static_cast<std::uint16_t>(n + 1);
}
void pb_missed_count_save() {
  counter_write(PB_SETTING_MISSED,
                static_cast<std::uint8_t>(std::min<std::uint16_t>(ui_word(PB_WORD_MISSED_COUNT), PB_MISSED_MAX)));
}
void pb_missed_new_increment() {
  const std::uint8_t n = counter_read(PB_SETTING_MISSED_NEW);
  if (n < PB_MISSED_NEW_MAX) counter_write(PB_SETTING_MISSED_NEW, static_cast<std::uint8_t>(n + 1));
}
void pb_missed_count_reset() {
  ui_word(PB_WORD_MISSED_COUNT) = 0;
  counter_write(PB_SETTING_MISSED, 0);
}
std::uint8_t pb_missed_count() { return counter_read(PB_SETTING_MISSED); }
std::uint8_t pb_missed_new_count() { return counter_read(PB_SETTING_MISSED_NEW); }

// --- Tones and speed dials ---

void pb_tone_read(std::uint8_t memory, std::uint16_t location) {
  bool ok = false;
  const std::size_t i = tone_index(memory, location, &ok);
  std::uint8_t value = 0;
  if (ok) {
    std::array<std::uint8_t, PB_TONE_BYTES> tones{};
    if (ee_var_read(tones.data(), tones.size(), PB_SETTING_TONES)) value = tones[i];
  }
  // A byte never written reads as the erased setting's 0xFF: no personal tone either.
  ui_word(PB_WORD_TONE) = value == 0 || value == 0xFF ? PB_TONE_NONE : value;
}

void pb_tone_write(std::uint8_t memory, std::uint16_t location, std::uint8_t value) {
  bool ok = false;
  const std::size_t i = tone_index(memory, location, &ok);
  ui_word(PB_WORD_TONE) = value == 0 ? PB_TONE_NONE : value;
  if (!ok) return;
  std::array<std::uint8_t, PB_TONE_BYTES> tones{};
  if (!ee_var_read(tones.data(), tones.size(), PB_SETTING_TONES)) return;
  const std::uint8_t stored = value == PB_TONE_NONE ? 0 : value;
  if (tones[i] == stored) return;
  tones[i] = stored;
  ee_var_write(tones.data(), tones.size(), PB_SETTING_TONES);
}

void pb_tones_clear(std::uint8_t kind) {
  std::array<std::uint8_t, PB_TONE_BYTES> tones{};
  if (!ee_var_read(tones.data(), tones.size(), PB_SETTING_TONES)) return;
  std::fill(tones.begin(), kind == 1 ? tones.end() : tones.begin() + kTonePhoneBase, 0);
  ee_var_write(tones.data(), tones.size(), PB_SETTING_TONES);
}

bool pb_speed_dial_get(std::uint8_t key, std::uint8_t* memory, std::uint8_t* location) {
  if (key < 2 || key > 9) return false;
  std::uint8_t e[2] = {};
  if (!ee_var_read(e, 2, PB_SETTING_SPEED, {EE_PATH_INDEX, static_cast<std::uint16_t>(key - 2), 0})) return false;
  // Anything but a phone or SIM location (an erased setting reads 0xFF) is no speed dial.
  if ((e[0] != PB_MEM_PHONE && e[0] != PB_MEM_SIM) || e[1] == 0) e[0] = e[1] = 0;
  *memory = e[0];
  *location = e[1];
  return true;
}

bool pb_speed_dial_set(std::uint8_t key, std::uint8_t memory, std::uint8_t location) {
  if (key < 2 || key > 9) return false;
  const std::uint8_t e[2] = {memory, location};
  return ee_var_write(e, 2, PB_SETTING_SPEED, {EE_PATH_INDEX, static_cast<std::uint16_t>(key - 2), 0});
}

void pb_speed_dials_unlink(std::uint8_t memory, std::uint16_t location) {
  for (std::uint8_t key = 2; key <= 9; ++key) {
    std::uint8_t m = 0, l = 0;
    if (pb_speed_dial_get(key, &m, &l) && m == memory && l == location && (m != 0 || l != 0))
      pb_speed_dial_set(key, 0, 0);
  }
}

// --- Caches ---

void pb_cache_build(std::uint8_t memory) {
  if (memory != PB_MEM_PHONE) return;
  Caches& c = cache(PB_MEM_PHONE);
  for (std::uint16_t l = 1; l <= PB_PHONE_LOCATIONS; ++l) {
    std::uint8_t rec[kTimeAt];
    if (pmm_record_read(PB_GROUP_PHONE, static_cast<std::uint16_t>(l - 1), 0, static_cast<std::int32_t>(kTimeAt),
                        rec) != PMM_OK) {
      c.initials[l - 1] = {PB_INITIAL_EMPTY, 0, 0, 0};
      c.digits[l - 1] = {0, 0};
      continue;
    }
    char number[PB_NUMBER_CHARS];
    Ucs2Char name[PB_NAME_CHARS];
    number_field_unpack(rec, number);
    sim_alpha_decode(rec + kNameAt, PB_NAME_FIELD, name, PB_NAME_CHARS);
    pb_cache_update(PB_MEM_PHONE, l, number, name);
  }
}

void pb_cache_update(std::uint8_t memory, std::uint16_t location, const char* number, const Ucs2Char* name) {
  if (!cached(memory) || location < 1 || location > PB_CACHE_LOCATIONS) return;
  Caches& c = cache(memory);
  const std::size_t i = location - 1u;
  if (text_empty(number) && name_empty(name)) {
    c.initials[i] = {PB_INITIAL_EMPTY, 0, 0, 0};
    c.digits[i] = {0, 0};
  } else {
    initials_of(name, c.initials[i]);
    digits_of(memory, number, c.digits[i]);
  }
  if (memory <= PB_MEM_SIM) st().sort_filled[memory - 1u][i] = false;
}

const Ucs2Char* pb_cache_initials(std::uint8_t memory, std::uint16_t location) {
  static constexpr Ucs2Char kNone[4] = {PB_INITIAL_EMPTY, 0, 0, 0};
  if (!cached(memory) || location < 1 || location > PB_CACHE_LOCATIONS) return kNone;
  return cache(memory).initials[location - 1u].data();
}

const char* pb_cache_digits(std::uint8_t memory, std::uint16_t location) {
  static constexpr char kNone[2] = {0, 0};
  if (!cached(memory) || location < 1 || location > PB_CACHE_LOCATIONS) return kNone;
  return cache(memory).digits[location - 1u].data();
}

const std::uint8_t* pb_sort_key(std::uint8_t memory, std::uint16_t location) {
  static constexpr std::uint8_t kNone[5] = {};
  if (memory < PB_MEM_PHONE || memory > PB_MEM_SIM || location < 1 || location > PB_CACHE_LOCATIONS) return kNone;
  const std::size_t m = memory - 1u, i = location - 1u;
  auto& key = st().sort_keys[m][i];
  if (!st().sort_filled[m][i]) {
    key.fill(0);
    Ucs2Char name[PB_NAME_CHARS] = {};
    pb_memory_read(memory, location, nullptr, name);
    const Ucs2Char* p = name;
    while (*p == u' ') ++p;
    ucs2_to_local(key.data(), p, static_cast<std::uint16_t>(std::min<std::size_t>(4, ucs2_strlen(p))));
    key[4] = 0;
    st().sort_filled[m][i] = true;
  }
  return key.data();
}

void pb_sort_keys_clear() {
  for (auto& f : st().sort_filled) f.fill(false);
}

void pb_store_request(std::uint16_t code, std::uintptr_t a, std::uintptr_t b) {
  const auto* number = reinterpret_cast<const char*>(a);
  const auto* name = reinterpret_cast<const Ucs2Char*>(b);
  auto callable = [&] {
    if (number == nullptr || std::memchr(number, '-', strnlen(number, PB_NUMBER_MAX + 1)) != nullptr) return false;
    return st().hooks.number_check == nullptr || st().hooks.number_check(number);
  };
  switch (code) {
    case 670:
      pb_missed_count_reset();
      break;
    case 680:
      if (callable()) pb_missed_add(number, name);
      break;
    case 681:
      if (callable()) pb_received_add(number, nullptr);
      break;
    case 682:
      if (ui_word(92) != 2) pb_dialled_add(number, name);
      break;
    case 684:
      pb_lists_clear_all();
      break;
    default:
      break;
  }
}
