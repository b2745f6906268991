/*
 * Turns the active connection set's stored records into the values callers use: session mode,
 * security, bearer, home page and a filled bearer block. Records hold ids of texts, so a text
 * takes two steps, first the record and then the text by its id. The simple getters fold a failed
 * read into a default, while the functions returning PmmResult pass the store's error on. Only
 * browser_set_first_use writes to the store.
 */
#include "browser/settings/browser_set_query.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/os_mem.h"

namespace browser_settings {
namespace {

// A text of the store into one of the stack's fixed fields (cut to it).
PmmResult text_into(char* field, std::size_t size, std::uint16_t id) {
  // The field is written only when the read worked, and snprintf cuts the text to size - 1
  // characters plus the terminator.
  char* t = nullptr;
  const PmmResult r = browser_set_text_read_narrow(&t, id);
  if (r == PMM_OK) std::snprintf(field, size, "%s", t);
  os_mem_free(t);
  return r;
}

void copy_into(char* field, std::size_t size, const char* text) { std::snprintf(field, size, "%s", text); }

bool has_scheme(const Ucs2Char* t) {
  static const Ucs2Char kMark[] = {':', '/', '/', 0};
  return ucs2_strstr(t, kMark) != nullptr;
}

}  // namespace

// Both a failed read and any stored mode other than 1 come out as 0.
std::uint8_t browser_set_session_mode_get() {
  std::uint8_t mode = 0;
  return browser_set_session_mode_of(BROWSER_SET_ACTIVE, &mode) == PMM_OK && mode == 1 ? 1 : 0;
}

bool browser_set_secure_get() {
  std::uint8_t security = 0;
  return browser_set_security_of(BROWSER_SET_ACTIVE, &security) == PMM_OK && security == 1;
}

std::uint8_t browser_set_current_bearer_get() {
  std::uint8_t type = 0;
  // 0xFF stands for a type that could not be read.
  return browser_set_bearer_type_get(BROWSER_SET_ACTIVE, BROWSER_SET_PROFILE_MODE, &type) == PMM_OK ? type : 0xFF;
}

// The caller owns the returned block. An empty page stays empty, and a page without a scheme gets
// the http prefix. Null means the set or its text could not be read.
Ucs2Char* browser_set_home_page_get() {
  ConnectionSetRecord rec;
  if (browser_set_get(&rec, BROWSER_SET_ACTIVE) != PMM_OK) return nullptr;
  char* narrow = nullptr;
  const PmmResult r = browser_set_text_read_narrow(&narrow, rec.home_page_id);
  if (r != PMM_OK) {
    os_mem_free(narrow);
    return nullptr;
  }
  static const char kPrefix[] = "http://";
  constexpr std::size_t kPrefixChars = sizeof kPrefix - 1;
  std::size_t n = std::strlen(narrow);
  if (n > kHomePageMaxChars) n = kHomePageMaxChars;
  // Sized for the longest page from the start, so the prefix can be inserted in place.
  auto* out = static_cast<Ucs2Char*>(os_mem_alloc((kHomePageMaxChars + 1) * sizeof(Ucs2Char)));
  // The cast keeps bytes from 0x80 up as 0x80 to 0xFF instead of sign-extending them.
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(narrow[i]);
  out[n] = 0;
  os_mem_free(narrow);
  if (n > 0 && !has_scheme(out)) {
    // When text and prefix together pass the limit, the end of the text is dropped, never the
    // prefix. A 10-character page moves up by 7 and ends at 17.
    const std::size_t keep = n + kPrefixChars > kHomePageMaxChars ? kHomePageMaxChars - kPrefixChars : n;
    // Source and target overlap, so this has to be memmove, and it must run before the prefix
    // overwrites the front.
    std::memmove(out + kPrefixChars, out, keep * sizeof(Ucs2Char));
    for (std::size_t i = 0; i < kPrefixChars; ++i) out[i] = static_cast<unsigned char>(kPrefix[i]);
    out[kPrefixChars + keep] = 0;
  }
  return out;
}

// read tells whether the record could be read, first whether this is its first use. The first call
// sets fresh to 1 in the store, so later calls give first as 0. If that write fails, both flags
// are already 1 and the error is returned.
PmmResult browser_set_first_use(std::uint8_t profile_flag, std::uint8_t* read, std::uint8_t* first) {
  const std::uint8_t profile = profile_flag == 1 ? 1 : 0;
  *read = 0;
  *first = 0;
  BearerRecord b;
  if (PmmResult r = browser_set_bearer_read(&b, BROWSER_SET_ACTIVE, profile); r != PMM_OK) return r;
  *read = 1;
  if (b.fresh != 0) return PMM_OK;
  *first = 1;
  b.fresh = 1;
  return browser_set_bearer_write(b, BROWSER_SET_ACTIVE, profile);
}

// Any nonzero session_mode selects profile 1. The result is built in a local and copied out only
// when every read worked, so a failure leaves the caller's block untouched.
PmmResult browser_set_bearer_address_fill(WspBearerSettings* out, std::uint8_t session_mode) {
  const std::uint8_t profile = session_mode != 0 ? 1 : 0;
  std::uint8_t type = 0;
  if (PmmResult r = browser_set_bearer_type_get(BROWSER_SET_ACTIVE, profile, &type); r != PMM_OK) return r;
  WspBearerSettings s{};
  s.type = type;
  PmmResult r = PMM_OK;
  switch (type) {
    case 0: {
      Kind0Settings k;
      r = browser_set_kind0_read(&k, BROWSER_SET_ACTIVE, profile);
      s.address_format = 0;
      if (r == PMM_OK) r = text_into(s.service_number, sizeof s.service_number, k.second_id);
      if (r == PMM_OK) r = text_into(s.address, sizeof s.address, k.first_id);
      break;
    }
    case BROWSER_BEARER_CSD: {
      CsdSettings c;
      r = browser_set_csd_read(&c, BROWSER_SET_ACTIVE, profile);
      s.address_format = 1;
      // The names cross over here: the record's authentication goes to call_type, and its
      // call_type goes to line_kind.
      s.call_type = c.authentication;
      s.line_kind = c.call_type;
      // The record's speed applies only to call type 0; other call types pass option in the same
      // field.
      s.speed = c.call_type == 0 ? c.speed : c.option;
      if (r == PMM_OK) r = text_into(s.service_number, sizeof s.service_number, c.dial_id);
      if (r == PMM_OK) r = text_into(s.address, sizeof s.address, c.ip_id);
      if (r == PMM_OK) r = text_into(s.user_name, sizeof s.user_name, c.user_id);
      if (r == PMM_OK) r = text_into(s.password, sizeof s.password, c.password_id);
      break;
    }
    case 2:
      // This type reads no record beyond its type: both texts are built-in constants.
      s.address_format = 255;
      copy_into(s.service_number, sizeof s.service_number, kBuiltInServiceCentre);
      copy_into(s.address, sizeof s.address, kBuiltInServiceNumber);
      break;
    case BROWSER_BEARER_USSD: {
      UssdSettings u;
      r = browser_set_ussd_read(&u, BROWSER_SET_ACTIVE, profile);
      s.address_format = u.number_type == 1 ? 1 : 0;
      if (r == PMM_OK) r = text_into(s.service_number, sizeof s.service_number, u.code_id);
      // number_type 1 takes the address from the IP text, other values from the number text,
      // matching address_format above.
      if (r == PMM_OK) r = text_into(s.address, sizeof s.address, u.number_type == 1 ? u.ip_id : u.number_id);
      break;
    }
    case 4: {
      // Kind-4 records are never made: reading one fails.
      std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES];
      r = browser_set_field_read(b, BROWSER_SET_ACTIVE, profile, 4);
      if (r == PMM_OK) {
        s.address_format = 1;
        // The ids are stored low byte first: 0x34 followed by 0x12 gives 0x1234.
        Kind0Settings k{static_cast<std::uint16_t>(b[0] | b[1] << 8), static_cast<std::uint16_t>(b[2] | b[3] << 8)};
        r = text_into(s.service_number, sizeof s.service_number, k.second_id);
        if (r == PMM_OK) r = text_into(s.address, sizeof s.address, k.first_id);
      }
      break;
    }
    default:
      out->type = type;  // other types leave the texts as they are and still count as filled
      return PMM_OK;
  }
  if (r != PMM_OK) return r;
  *out = s;
  return PMM_OK;
}

}  // namespace browser_settings
