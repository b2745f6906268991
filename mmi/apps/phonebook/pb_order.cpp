#include "mmi/apps/phonebook/pb_order.h"

#include <cstring>

#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/lib/codepage.h"

namespace {

constexpr std::uint32_t kTagAord = ppm_tag("AORD");
constexpr std::uint32_t kEnglish = 1;
constexpr Ucs2Char kEuro = 0x20AC;
constexpr std::size_t kSortKeyChars = 4;
constexpr std::size_t kRecordHead = 8;

struct Collation {
  const std::uint8_t* table = nullptr;
  std::size_t length = 0;
};
Collation& collation() {
  static Collation c;
  return c;
}

const Ucs2Char* skip_blanks(const Ucs2Char* s) {
  static constexpr Ucs2Char kEmpty[1] = {0};
  if (s == nullptr) return kEmpty;
  while (*s == u' ') ++s;
  return s;
}

// Where the class order puts a class: lower first.
int class_rank(std::uint8_t cls, std::uint16_t language) {
  static constexpr int kRtlFirst[4] = {3, 2, 1, 0};  // 22, 23: higher classes first, 0 last
  static constexpr int kLang25[4] = {3, 0, 2, 1};
  static constexpr int kLang16[4] = {3, 2, 0, 1};
  if (language == 22 || language == 23) return kRtlFirst[cls];
  if (language == 25) return kLang25[cls];
  if (language == 16) return kLang16[cls];
  return cls;
}

bool plain_compare_class(std::uint8_t cls, std::uint16_t language) {
  if (cls == 3) return true;
  if (language == 25) return cls == 1;
  if (language == 16) return cls == 2;
  if (language == 22 || language == 23) return cls >= 1;
  return cls == 1 || cls == 2;
}

// The code-page text a name is collated by: a stored entry's sort key, a free text's first 16.
void collation_text(const PbOrderEntry& e, const Ucs2Char* name, std::uint8_t out[PB_FREE_KEY_CHARS + 1]) {
  std::memset(out, 0, PB_FREE_KEY_CHARS + 1);
  if (e.memory == PB_MEM_PHONE || e.memory == PB_MEM_SIM) {
    std::memcpy(out, pb_sort_key(e.memory, e.location), kSortKeyChars + 1);
    return;
  }
  const std::size_t n = std::min<std::size_t>(ucs2_strlen(name), e.memory != 0 ? kSortKeyChars : PB_FREE_KEY_CHARS);
  if (n > 0) ucs2_to_local(out, name, static_cast<std::uint16_t>(n));
  out[n] = 0;
}

std::uint8_t plain_compare(const Ucs2Char* a, const Ucs2Char* b) {
  const int r = ucs2_strncmp(a, b, kSortKeyChars);
  return r == 0 ? PB_CMP_EQUAL : r < 0 ? PB_CMP_BEFORE : PB_CMP_AFTER;
}

std::uint32_t order_key(const PbOrderEntry& e) { return e.memory * 1000u + e.location; }

// The memories a name-order walk or search goes through.
std::size_t order_memories(std::uint8_t given, std::uint8_t out[2]) {
  if (given > PB_MEM_ONLY) {
    out[0] = static_cast<std::uint8_t>(given - PB_MEM_ONLY);
    return 1;
  }
  if (ui_word(PB_WORD_FDN_ONLY) > 1) {
    out[0] = PB_MEM_FDN;
    return 1;
  }
  out[0] = PB_MEM_PHONE;
  out[1] = ui_word(PB_WORD_FDN_SECOND) == 1 ? PB_MEM_FDN : PB_MEM_SIM;
  return 2;
}

bool sim_memory_ready(std::uint8_t memory) {
  if (memory == PB_MEM_SIM) return ui_word(PB_WORD_SIM_STATE) == 2;
  if (memory == PB_MEM_FDN) return ui_word(PB_WORD_FDN_STATE) == 2;
  return true;
}

template <typename Fn>
void each_used(const std::uint8_t* memories, std::size_t count, Fn&& fn) {
  for (std::size_t k = 0; k < count; ++k) {
    const std::uint8_t m = memories[k];
    if (!sim_memory_ready(m) || pb_memory_available(m) != PB_OK) continue;
    for (std::uint16_t l = pb_first_location(m); l <= pb_last_location(m); ++l) {
      if (pb_location_state(m, l) != PB_OK) continue;
      Ucs2Char name[PB_NAME_CHARS] = {};
      pb_memory_read(m, l, nullptr, name);
      if (!fn(PbOrderEntry{m, l, name})) return;
    }
  }
}

std::uint8_t order_step(std::uint8_t direction, std::uint8_t* memory, std::uint16_t* location, char* number,
                        Ucs2Char* name) {
  std::uint8_t memories[2];
  const std::size_t n = order_memories(*memory, memories);
  for (std::size_t k = 0; k < n; ++k)
    if (!sim_memory_ready(memories[k]) &&
        (memories[k] == PB_MEM_FDN ? ui_word(PB_WORD_FDN_STATE) : ui_word(PB_WORD_SIM_STATE)) != 0)
      return PB_ORDER_NOT_READY;
  Ucs2Char from_name[PB_NAME_CHARS] = {};
  if (name != nullptr) ucs2_strncpy(from_name, name, PB_NAME_CHARS - 1);
  PbOrderEntry from{static_cast<std::uint8_t>(*memory > PB_MEM_ONLY ? 0 : *memory), *location, from_name};
  if (from.memory != 0 && pb_location_state(from.memory, from.location) == PB_OK)
    pb_memory_read(from.memory, from.location, nullptr, from_name);
  PbOrderEntry found;
  if (*memory > PB_MEM_ONLY) {
    // Kept to one memory: the walk is told so by the memory it starts from.
    PbOrderEntry limited = from;
    limited.memory = *memory;
    pb_name_order_find(direction, limited, &found);
  } else {
    pb_name_order_find(direction, from, &found);
  }
  if (found.memory == 0) {
    // Past either end the order starts again at the other.
    std::uint8_t mems[2];
    const std::size_t count = order_memories(*memory > PB_MEM_ONLY ? *memory : 0, mems);
    static Ucs2Char extreme_name[PB_NAME_CHARS];
    each_used(mems, count, [&](const PbOrderEntry& c) {
      const bool better =
          found.memory == 0 || pb_entry_order_compare(c, found) == (direction == 2 ? PB_CMP_AFTER : PB_CMP_BEFORE);
      if (better) {
        ucs2_strcpy(extreme_name, c.name);
        found = {c.memory, c.location, extreme_name};
      }
      return true;
    });
  }
  if (found.memory == 0) return PB_NONE_USED;
  *memory = found.memory;
  *location = found.location;
  const std::uint8_t r = pb_entry_read(found.memory, found.location, number, name);
  return r == PB_SIM_TOO_LONG || r == PB_ENTRY_EMPTY ? PB_OK : r;
}

}  // namespace

void pb_collation_set(const std::uint8_t* table, std::size_t length) {
  collation() =
      table != nullptr && length >= PB_COLLATION_HEADER + PB_COLLATION_MAP ? Collation{table, length} : Collation{};
}

void pb_collation_load() {
  const std::uint8_t* package = nullptr;
  const std::uint8_t* chunk = nullptr;
  const std::uint8_t* record =
      ppm_chunk_find(&package, &chunk, kTagAord, nullptr, ui_word(UI_WORD_LANGUAGE), PPM_NEXT_CHUNK);
  if (record == nullptr) {
    package = chunk = nullptr;
    record = ppm_chunk_find(&package, &chunk, kTagAord, nullptr, kEnglish, PPM_NEXT_CHUNK);
  }
  if (record == nullptr || ppm_record_length(record) < kRecordHead) {
    pb_collation_set(nullptr, 0);
    return;
  }
  pb_collation_set(record + kRecordHead, ppm_record_length(record) - kRecordHead);
}

std::uint8_t pb_collation_next(const std::uint8_t* text, std::size_t* pos) {
  const std::uint8_t c = text[*pos];
  if (c == 0) return 0;
  if (c == ' ') {
    while (text[*pos] == ' ') ++*pos;
    return 1;
  }
  const Collation& t = collation();
  if (t.table == nullptr) {
    ++*pos;
    return c;
  }
  const std::uint8_t w = t.table[PB_COLLATION_HEADER + c];
  if (w != 0) {
    ++*pos;
    return w;
  }
  // Multi-character sequences: weight, characters, zero; never read past the table.
  std::size_t at = PB_COLLATION_HEADER + PB_COLLATION_MAP;
  for (std::uint8_t s = 0; s < t.table[12] && at < t.length; ++s) {
    const std::uint8_t weight = t.table[at++];
    const std::size_t start = at;
    while (at < t.length && t.table[at] != 0) ++at;
    const std::size_t len = at - start;
    ++at;
    if (len > 0 && at <= t.length && std::memcmp(text + *pos, t.table + start, len) == 0 &&
        std::memchr(text + *pos, 0, len) == nullptr) {
      *pos += len;
      return weight;
    }
  }
  return 0;
}

std::uint8_t pb_name_script_class(const Ucs2Char* name) {
  std::uint8_t cls = 0;
  for (const Ucs2Char* p = name; p != nullptr && *p != 0; ++p) {
    const Ucs2Char c = *p;
    if (c == kEuro) continue;
    if (c >= 0x0700)
      cls = 3;
    else if (c >= 0x0600 && cls < 2)
      cls = 2;
    else if (c >= 0x0590 && cls < 1)
      cls = 1;
  }
  return cls;
}

std::uint8_t pb_name_compare(const PbOrderEntry& a, const PbOrderEntry& b) {
  const Ucs2Char* na = skip_blanks(a.name);
  const Ucs2Char* nb = skip_blanks(b.name);
  if (*na == 0 && *nb != 0) return PB_CMP_AFTER;
  if (*na != 0 && *nb == 0) return PB_CMP_BEFORE;
  const std::uint16_t language = ui_word(UI_WORD_LANGUAGE);
  const std::uint8_t ca = pb_name_script_class(na), cb = pb_name_script_class(nb);
  if (ca != cb) return class_rank(ca, language) < class_rank(cb, language) ? PB_CMP_BEFORE : PB_CMP_AFTER;
  if (plain_compare_class(ca, language)) return plain_compare(na, nb);
  std::uint8_t ta[PB_FREE_KEY_CHARS + 1], tb[PB_FREE_KEY_CHARS + 1];
  collation_text(a, na, ta);
  collation_text(b, nb, tb);
  std::size_t pa = 0, pb = 0;
  std::uint8_t wa = 0, wb = 0;
  do {
    wa = pb_collation_next(ta, &pa);
    wb = pb_collation_next(tb, &pb);
  } while ((wa == wb && wa != 0) || (wa == 1 && wb == 0) || (wa == 0 && wb == 1));
  if (wa == 0 && wb == 0) return PB_CMP_EQUAL;
  if (wb == 0) return PB_CMP_CONTINUES;
  return wa < wb ? PB_CMP_BEFORE : PB_CMP_AFTER;
}

std::uint8_t pb_entry_order_compare(const PbOrderEntry& a, const PbOrderEntry& b) {
  // Everything follows an empty start, so a walk from nothing begins at the first name.
  if (b.name == nullptr || *skip_blanks(b.name) == 0) return PB_CMP_AFTER;
  const std::uint8_t r = pb_name_compare(a, b);
  if (r == PB_CMP_CONTINUES) return PB_CMP_AFTER;
  if (r != PB_CMP_EQUAL) return r;
  if (b.memory == 0 && b.location == 0) {
    // A free text ties on its key: the whole names decide.
    const int full = ucs2_strcmp(skip_blanks(a.name), skip_blanks(b.name));
    return full == 0 ? PB_CMP_EQUAL : full < 0 ? PB_CMP_BEFORE : PB_CMP_AFTER;
  }
  const std::uint32_t ka = order_key(a), kb = order_key(b);
  return ka == kb ? PB_CMP_EQUAL : ka < kb ? PB_CMP_BEFORE : PB_CMP_AFTER;
}

void pb_name_order_find(std::uint8_t direction, const PbOrderEntry& from, PbOrderEntry* result) {
  *result = {};
  std::uint8_t memories[2];
  const std::size_t n = order_memories(from.memory, memories);
  PbOrderEntry origin = from;
  if (origin.memory > PB_MEM_ONLY) origin.memory = static_cast<std::uint8_t>(origin.memory - PB_MEM_ONLY);
  static Ucs2Char best_name[PB_NAME_CHARS];
  each_used(memories, n, [&](const PbOrderEntry& c) {
    const std::uint8_t to_origin = pb_entry_order_compare(c, origin);
    const bool beyond = direction == 2 ? to_origin == PB_CMP_BEFORE : to_origin == PB_CMP_AFTER;
    if (!beyond) return true;
    if (result->memory != 0) {
      const std::uint8_t to_best = pb_entry_order_compare(c, *result);
      if (direction == 2 ? to_best != PB_CMP_AFTER : to_best != PB_CMP_BEFORE) return true;
    }
    ucs2_strcpy(best_name, c.name);
    *result = {c.memory, c.location, best_name};
    return true;
  });
}

std::uint8_t pb_name_order_next(std::uint8_t* memory, std::uint16_t* location, char* number, Ucs2Char* name) {
  return order_step(1, memory, location, number, name);
}
std::uint8_t pb_name_order_prev(std::uint8_t* memory, std::uint16_t* location, char* number, Ucs2Char* name) {
  return order_step(2, memory, location, number, name);
}

std::uint8_t pb_name_search(const Ucs2Char* text, std::uint8_t* memory, std::uint16_t* location, std::uint8_t mode,
                            char* number, Ucs2Char* name) {
  if (text == nullptr || *skip_blanks(text) == 0) return PB_NO_MATCH;
  Ucs2Char key[PB_NAME_CHARS] = {};
  ucs2_strncpy(key, text, PB_NAME_CHARS - 1);
  std::uint8_t memories[2];
  const std::size_t n = order_memories(*memory > PB_MEM_ONLY ? *memory : 0, memories);
  const PbOrderEntry wanted{0, 0, key};
  PbOrderEntry best;
  Ucs2Char best_name[PB_NAME_CHARS] = {};
  each_used(memories, n, [&](const PbOrderEntry& c) {
    // The whole stored name against the text, so texts longer than a sort key still tell.
    const PbOrderEntry as_text{0, 0, c.name};
    const std::uint8_t r = pb_name_compare(as_text, wanted);
    if (r == PB_CMP_EQUAL) {
      best = c;
      ucs2_strcpy(best_name, c.name);
      return false;
    }
    if (r != PB_CMP_CONTINUES) return true;
    if (best.memory != 0) {
      const std::uint8_t to_best = pb_entry_order_compare(c, PbOrderEntry{best.memory, best.location, best_name});
      if (mode == 2 ? to_best != PB_CMP_AFTER : to_best != PB_CMP_BEFORE) return true;
    }
    best = c;
    ucs2_strcpy(best_name, c.name);
    return true;
  });
  if (best.memory == 0) return PB_NO_MATCH;
  *memory = best.memory;
  *location = best.location;
  const std::uint8_t r = pb_entry_read(best.memory, best.location, number, name);
  return r == PB_SIM_TOO_LONG || r == PB_ENTRY_EMPTY ? PB_OK : r;
}

std::uint8_t pb_find_by_name(std::uint8_t memory, const Ucs2Char* name, std::uint16_t* location) {
  if (name == nullptr) return PB_NO_MATCH;
  std::uint8_t only[1] = {memory};
  std::uint8_t r = PB_NO_MATCH;
  each_used(only, 1, [&](const PbOrderEntry& c) {
    if (pb_name_compare(PbOrderEntry{0, 0, c.name}, PbOrderEntry{0, 0, name}) != PB_CMP_EQUAL) return true;
    if (memory <= PB_MEM_FDN && ucs2_strncmp(c.name, name, PB_NAME_CHARS - 1) != 0) return true;
    *location = c.location;
    r = PB_OK;
    return false;
  });
  return r;
}

std::uint8_t pb_location_code_parse(const char* digits, std::uint8_t memory_in, std::uint8_t* memory,
                                    std::uint16_t* location) {
  const bool sim = (ui_word(14) & 0xFF) == 1 || memory_in == 10 || memory_in == 11;
  *memory = sim ? (ui_word(PB_WORD_FDN_ONLY) != 0 ? PB_MEM_FDN : PB_MEM_SIM) : PB_MEM_PHONE;
  *location = 0;
  const std::size_t n = digits != nullptr ? strnlen(digits, PB_NUMBER_CHARS) : 0;
  if (n == 0) return PB_OK;
  if (n > 3) return PB_LOCATION_TEXT_BAD;
  for (std::size_t i = 0; i < n; ++i)
    if (digits[i] < '0' || digits[i] > '9') return PB_LOCATION_TEXT_BAD;
  if (n == 3 && digits[0] > '2') return PB_LOCATION_TEXT_BAD;
  std::uint16_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v = static_cast<std::uint16_t>(v * 10 + (digits[i] - '0'));
  if (v == 0) return PB_LOCATION_TEXT_BAD;
  *location = v;
  return PB_OK;
}

std::uint8_t pb_entry_get(PbEntryRequest* request) {
  if (ui_word(PB_WORD_ORDER_MODE) != 0) {
    std::uint8_t r = 0;
    if (request->mode == 1) {
      r = pb_name_order_next(&request->memory, &request->location, request->number, request->name);
    } else if (request->mode == 2) {
      r = pb_name_order_prev(&request->memory, &request->location, request->number, request->name);
    } else {
      Ucs2Char text[PB_NAME_CHARS] = {};
      ucs2_strncpy(text, request->name, PB_NAME_CHARS - 1);
      r = pb_name_search(text, &request->memory, &request->location, 1, request->number, request->name);
    }
    if ((r == PB_NO_MATCH || r == PB_ORDER_NOT_READY) && ui_word(PB_WORD_SIM_STATE) == 0 &&
        ui_word(PB_WORD_FDN_STATE) == 0)
      return PB_SIM_NOT_READY;
    return r;
  }
  std::uint8_t memory = 0;
  std::uint16_t location = 0;
  const std::uint8_t parsed = pb_location_code_parse(request->number, request->memory, &memory, &location);
  if (parsed != PB_OK) return parsed;
  if (request->mode == 10) {
    if (location == 0 || pb_location_invalid(memory, location)) return PB_LOCATION_TEXT_BAD;
    request->memory = memory;
    request->location = location;
    const std::uint8_t r = pb_entry_read(memory, location, request->number, request->name);
    return r == PB_SIM_TOO_LONG ? PB_OK : r;
  }
  if (request->mode != 1 && request->mode != 2) return PB_NO_MATCH;
  std::uint16_t from = 0;
  if (location != 0) {
    if (pb_location_invalid(memory, location)) return PB_LOCATION_TEXT_BAD;
    // From the typed location itself.
    from = request->mode == 1 ? pb_location_prev(memory, location) : pb_location_next(memory, location);
  } else {
    from = request->mode == 1 ? pb_last_location(memory) : pb_first_location(memory);
  }
  const std::uint8_t r = pb_location_step(request->mode, memory, &from, request->number, request->name);
  if (r == PB_OK) {
    request->memory = memory;
    request->location = from;
  }
  return r;
}
