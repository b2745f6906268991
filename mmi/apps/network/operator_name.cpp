/*
 * Finds a text for a PLMN by trying sources in a fixed order: the SIM's own name for the home
 * network, the network name hook, the language package's table, and last a code made of digits.
 * The first source with a non-empty name wins, and kind tells the caller which it was. The table
 * search walks the package's records until one fits the country; that record may give a full name
 * or just a country code for the digit form. Unset hooks are skipped, with display mode 0.
 */
#include "mmi/apps/network/operator_name.h"

#include <cstring>

#include "mmi/apps/network/plmn.h"
#include "mmi/framework/gfx/ppm.h"
#include "platform/kernel/os_mem.h"
#include "platform/servers/sim/sim_info.h"
#include "port/byte_order.h"

namespace {

OperatorNameHooks g_hooks;

// Layout of a "CNTR" record's data.
constexpr std::size_t kCountryAt = 4, kCountryChars = 3, kMccAt = 8, kCountAt = 10, kEntriesAt = 12;
// An entry is its total size, the MNC byte, the short name's length in the low nibble and the long
// name's length, then the short name in UCS-2 and the long one in 8-bit characters.
constexpr std::size_t kEntryHead = 4;

// Writes up to n characters and the end, so out needs room for n + 1.
void put_ascii(Ucs2Char* out, const char* s, std::size_t n) {
  std::size_t i = 0;
  for (; i < n && s[i] != 0; ++i) out[i] = static_cast<std::uint8_t>(s[i]);
  out[i] = 0;
}

std::size_t ucs2_len_bounded(const Ucs2Char* s, std::size_t max) {
  std::size_t n = 0;
  while (n < max && s[n] != 0) ++n;
  return n;
}

// The digit form: country code (or MCC digits), a blank, MNC digits 1 and 2.
void code_text(const std::uint8_t plmn[3], const Ucs2Char* country, Ucs2Char* out) {
  std::size_t n = 0;
  if (country != nullptr && country[0] != 0) {
    for (; n < kCountryChars && country[n] != 0; ++n) out[n] = country[n];
  } else {
    // With no country text, 32 F4 51 gives "234 15". An F in the high nibble of the last byte
    // leaves out the second MNC digit; other nibbles above 9 print as a question mark.
    const unsigned digits[3] = {plmn[0] & 0x0Fu, static_cast<unsigned>(plmn[0] >> 4), plmn[1] & 0x0Fu};
    for (unsigned d : digits) out[n++] = static_cast<Ucs2Char>(d < 10 ? '0' + d : '?');
  }
  out[n++] = ' ';
  const unsigned d1 = plmn[2] & 0x0F, d2 = plmn[2] >> 4;
  out[n++] = static_cast<Ucs2Char>(d1 < 10 ? '0' + d1 : '?');
  if (d2 != 0xF) out[n++] = static_cast<Ucs2Char>(d2 < 10 ? '0' + d2 : '?');
  out[n] = 0;
}

bool package_name(const std::uint8_t plmn[3], std::uint8_t mode, Ucs2Char* out, std::uint8_t* kind) {
  const std::uint8_t* package = nullptr;
  const std::uint8_t* chunk = nullptr;
  const std::uint8_t* record = nullptr;
  while ((record = ppm_chunk_find(&package, &chunk, PPM_TAG_PLMN, record, OPERATOR_TABLE_KIND, PPM_NEXT_CHUNK)) !=
         nullptr) {
    const std::uint32_t length = ppm_record_length(record);
    // A length below the head would wrap in the unsigned subtraction that follows, so the search
    // ends here.
    if (length < PPM_RECORD_HEAD_BYTES) break;
    if (operator_table_record_name(record + PPM_RECORD_HEAD_BYTES, length - PPM_RECORD_HEAD_BYTES, plmn, mode, out,
                                   kind))
      return true;
  }
  return false;
}

}  // namespace

void operator_name_hooks_set(const OperatorNameHooks& hooks) { g_hooks = hooks; }

bool operator_table_record_name(const std::uint8_t* data, std::size_t length, const std::uint8_t plmn[3],
                                std::uint8_t display_mode, Ucs2Char* out, std::uint8_t* kind) {
  if (length < kEntriesAt || load_le16(data) == 0) return false;
  // The upper nibble of the second byte belongs to the MNC, so it is masked out of the country
  // comparison.
  if (data[kMccAt] != plmn[0] || (data[kMccAt + 1] & 0x0F) != (plmn[1] & 0x0F)) return false;
  // The country code is the default result; it stands if no entry matches or the matching one
  // yields no name.
  put_ascii(out, reinterpret_cast<const char*>(data + kCountryAt), kCountryChars);
  *kind = OPERATOR_NAME_CODE;
  std::size_t at = kEntriesAt;
  for (unsigned i = 0; i < data[kCountAt]; ++i) {
    if (at + kEntryHead > length) break;
    const std::uint8_t size = data[at];
    // A size below 4 could not hold the entry head, and a size of 0 would keep the loop on the
    // same entry.
    if (size < kEntryHead || at + size > length) break;
    const std::size_t short_chars = data[at + 2] & 0x0F, long_chars = data[at + 3];
    // Three short and five long characters need 4 + 6 + 5 = 15 bytes. An entry whose names do not
    // fit is passed over by its size.
    const bool fits = kEntryHead + 2 * short_chars + long_chars <= size;
    if (fits && plmn_mnc_equal(data[at + 1], plmn[2])) {
      const std::uint8_t* name = data + at + kEntryHead;
      // Mode 0x02 shares a bit with 0x56 and takes the short name; mode 0x01 does not and takes
      // the long one.
      if (short_chars != 0 && (display_mode & OPERATOR_SHORT_NAME_MODES) != 0) {
        for (std::size_t k = 0; k < short_chars; ++k) out[k] = load_le16(name + 2 * k);
        out[short_chars] = 0;
        *kind = OPERATOR_NAME_SHORT;
      } else if (long_chars != 0) {
        const std::size_t n = long_chars < OPERATOR_NAME_MAX_CHARS ? long_chars : OPERATOR_NAME_MAX_CHARS;
        for (std::size_t k = 0; k < n; ++k) out[k] = name[2 * short_chars + k];
        out[n] = 0;
        *kind = OPERATOR_NAME_8BIT;
      }
      break;
    }
    at += size;
  }
  return true;
}

Ucs2Char* operator_name_get(const std::uint8_t plmn[3], std::uint8_t* kind) {
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((OPERATOR_NAME_MAX_CHARS + 1) * sizeof(Ucs2Char)));
  if (out == nullptr) return nullptr;
  out[0] = 0;
  std::uint8_t k = OPERATOR_NAME_CODE;
  if (plmn_equal(plmn, plmn_home().data())) {
    std::uint8_t sizes[17] = {};
    char name[OPERATOR_SIM_NAME_CHARS + 1] = {};
    if (sim_info_read_file_sizes(sizes) == SIM_INFO_OK && sizes[6] != 0 &&
        sim_info_read_operator_name(name, sizeof name) == SIM_INFO_OK && name[0] != 0) {
      put_ascii(out, name, OPERATOR_SIM_NAME_CHARS);
      // The SIM's 8-bit text is Latin-1 here: no sign extension.
      for (std::size_t i = 0; out[i] != 0; ++i) out[i] = static_cast<std::uint8_t>(name[i]);
      *kind = OPERATOR_NAME_SIM;
      return out;
    }
  }
  if (g_hooks.network_name && g_hooks.network_name(plmn, out, OPERATOR_NAME_MAX_CHARS) &&
      ucs2_len_bounded(out, OPERATOR_NAME_MAX_CHARS) != 0) {
    // Guarantees an end even if the hook filled all 24 characters.
    out[OPERATOR_NAME_MAX_CHARS] = 0;
    *kind = OPERATOR_NAME_NETWORK;
    return out;
  }
  const std::uint8_t mode = g_hooks.display_mode ? g_hooks.display_mode() : 0;
  // A buffer of its own, since code_text reads the country while writing out. Despite its name it
  // receives the full operator name when the table has one.
  Ucs2Char country[OPERATOR_NAME_MAX_CHARS + 1] = {};
  const bool found = package_name(plmn, mode, country, &k);
  if (found && k != OPERATOR_NAME_CODE) {
    std::memcpy(out, country, sizeof country);
  } else {
    code_text(plmn, found ? country : nullptr, out);
    k = OPERATOR_NAME_CODE;
  }
  *kind = k;
  return out;
}
