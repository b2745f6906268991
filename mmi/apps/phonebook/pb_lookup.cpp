#include "mmi/apps/phonebook/pb_lookup.h"

#include <cstring>

#include "mmi/apps/phonebook/pb_store.h"

namespace {

// The call-line prefixes that hide or show the caller's number.
bool clir_prefix(const char* t) { return (t[0] == '*' || t[0] == '#') && std::strncmp(t + 1, "31#", 3) == 0; }

// Prefix and '+' dropped, cut at the first of cut_at; into out (PB_NUMBER_CHARS).
void number_core(const char* number, char* out, const char* cut_at) {
  const std::size_t n = strnlen(number, PB_NUMBER_MAX);
  char text[PB_NUMBER_CHARS] = {};
  std::memcpy(text, number, n);
  const char* p = text;
  if (clir_prefix(p)) p += 4;
  if (*p == '+') ++p;
  std::size_t len = std::strcspn(p, cut_at);
  std::memmove(out, p, len);
  out[len] = 0;
}

}  // namespace

bool pb_number_normalize(char* number) {
  if (number == nullptr) return false;
  char out[PB_NUMBER_CHARS];
  number_core(number, out, "+pws");
  const std::size_t len = std::strlen(out);
  if (len == 0 || out[len - 1] < '0' || out[len - 1] > '9') out[0] = 0;
  std::strcpy(number, out);
  return out[0] != 0;
}

bool pb_number_match_key(const char* number, char* key) {
  key[0] = 0;
  if (number == nullptr) return false;
  char out[PB_NUMBER_CHARS];
  number_core(number, out, "+pws");
  if (std::strpbrk(out, "*#") != nullptr) return false;
  const std::size_t len = std::strlen(out);
  const char* p = len >= PB_MATCH_DIGITS + 1 ? out + len - PB_MATCH_DIGITS : out;
  std::strcpy(key, p);
  return true;
}

std::uint8_t pb_name_by_number_where(const char* number, Ucs2Char* name, std::uint8_t* memory,
                                     std::uint16_t* location) {
  if (name != nullptr) name[0] = 0;
  if (number == nullptr) return 0;
  const std::size_t len = strnlen(number, PB_NUMBER_MAX);
  if (len < 2) return 0;
  char key[PB_NUMBER_CHARS] = {};
  std::memcpy(key, len >= PB_MATCH_DIGITS + 1 ? number + len - PB_MATCH_DIGITS : number,
              len >= PB_MATCH_DIGITS + 1 ? PB_MATCH_DIGITS : len);
  const char last[2] = {number[len - 2], number[len - 1]};
  bool found = false;
  Ucs2Char first[PB_NAME_CHARS] = {};
  for (std::uint8_t m : {PB_MEM_PHONE, PB_MEM_SIM}) {
    if (pb_memory_available(m) != PB_OK) continue;
    for (std::uint16_t l = 1; l <= pb_last_location(m); ++l) {
      if (pb_location_state(m, l) != PB_OK) continue;
      const char* d = pb_cache_digits(m, l);
      if (d[0] != last[0] || d[1] != last[1]) continue;
      char stored[PB_NUMBER_CHARS];
      Ucs2Char stored_name[PB_NAME_CHARS];
      if (pb_memory_read(m, l, stored, stored_name) != PB_OK) continue;
      char stored_key[PB_NUMBER_CHARS];
      if (!pb_number_match_key(stored, stored_key) || std::strcmp(stored_key, key) != 0) continue;
      if (!found) {
        found = true;
        ucs2_strcpy(first, stored_name);
        if (memory != nullptr) *memory = m;
        if (location != nullptr) *location = l;
      } else if (ucs2_strcmp(first, stored_name) != 0) {
        return 0;  // two names for one number: neither is shown
      }
    }
  }
  if (!found) return 0;
  if (name != nullptr) ucs2_strcpy(name, first);
  return 1;
}

std::uint8_t pb_name_by_number(const char* number, Ucs2Char* name) {
  return pb_name_by_number_where(number, name, nullptr, nullptr);
}
