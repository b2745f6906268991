/*
 * Keeps the browser's connection sets as records in persistent memory: an index naming the active
 * set, one record per set, and bearer and parameter records for each set's two profiles. Texts
 * live in a group of their own, and the other records hold only their ids. Calls pass from
 * resolving the set and profile, through a record number worked out from them, to the raw helpers,
 * which hide a type byte at the front of each record. The first start must create the records
 * before a set can be written, because a set write reuses the text ids it finds.
 */
#include "browser/settings/browser_set_store.h"

#include <array>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {

// The settings lock: the settings application against the connection-settings server.
bool g_locked = false;

// A record's data behind its type byte, in a new phone-heap block the PMM takes over.
std::uint8_t* typed_block(const std::uint8_t* data, std::uint32_t length) {
  // One byte more than the data for the type byte; a length of 0 gives a block holding that byte
  // alone.
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(length + 1));
  b[0] = BROWSER_SET_RECORD_TYPE;
  if (length) std::memcpy(b + 1, data, length);
  return b;
}

bool valid_set(std::uint8_t set) { return set < BROWSER_SET_COUNT; }

// Texts are stored as little-endian UTF-16 code units.
std::uint8_t* text_block(const Ucs2Char* text, std::uint16_t max, std::uint32_t* length) {
  std::uint16_t n = text ? ucs2_strlen(text) : 0;
  if (n > max) n = max;
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(1 + 2u * n));
  b[0] = BROWSER_SET_RECORD_TYPE;
  for (std::uint16_t i = 0; i < n; ++i) store_le16(b + 1 + 2 * i, text[i]);
  *length = 1 + 2u * n;
  return b;
}

Ucs2Char* widen(const char* text, std::uint16_t max) {
  std::size_t n = text ? std::strlen(text) : 0;
  if (n > max) n = max;
  auto* w = static_cast<Ucs2Char*>(os_mem_alloc((n + 1) * sizeof(Ucs2Char)));
  // Going through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (std::size_t i = 0; i < n; ++i) w[i] = static_cast<unsigned char>(text[i]);
  w[n] = 0;
  return w;
}

PmmResult text_write_const(const char* text, std::uint16_t id, std::uint16_t max) {
  Ucs2Char* w = widen(text, max);
  const PmmResult r = browser_set_text_write(w, id, max);
  // The store call has copied the text into a block of its own, so the widened one is still ours
  // to free.
  os_mem_free(w);
  return r;
}

// Creates a record holding just the type byte, so that there is an id to write a real text to
// later.
PmmResult empty_text_add(std::uint16_t* id) { return browser_set_text_add(nullptr, id, 0); }

void encode_set(const ConnectionSetRecord& s, std::uint8_t b[BROWSER_SET_RECORD_BYTES]) {
  b[0] = s.session_mode;
  b[1] = s.defined;
  store_le16(b + 2, s.home_page_id);
  store_le16(b + 4, s.name_id);
  b[6] = s.security;
  // The last byte carries nothing, and decoding ignores it; it is set so that no stray stack byte
  // is stored.
  b[7] = 0;
}

void decode_set(const std::uint8_t b[BROWSER_SET_RECORD_BYTES], ConnectionSetRecord* s) {
  s->session_mode = b[0];
  s->defined = b[1];
  s->home_page_id = load_le16(b + 2);
  s->name_id = load_le16(b + 4);
  s->security = b[6];
}

// The id offsets 4, 6, 8 and 10 must agree with decode_csd and with the second row of kKindSlots,
// which finds the same ids without decoding the record.
void encode_csd(const CsdSettings& c, std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES]) {
  b[0] = c.authentication;
  b[1] = c.call_type;
  b[2] = c.speed;
  b[3] = c.option;
  store_le16(b + 4, c.ip_id);
  store_le16(b + 6, c.dial_id);
  store_le16(b + 8, c.user_id);
  store_le16(b + 10, c.password_id);
}

void decode_csd(const std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES], CsdSettings* c) {
  c->authentication = b[0];
  c->call_type = b[1];
  c->speed = b[2];
  c->option = b[3];
  c->ip_id = load_le16(b + 4);
  c->dial_id = load_le16(b + 6);
  c->user_id = load_le16(b + 8);
  c->password_id = load_le16(b + 10);
}

// The text-id slots of a parameter record by kind, at their byte offsets, with their limits.
struct TextSlot {
  std::uint8_t offset;
  std::uint16_t max;
};
constexpr std::size_t kMaxSlots = 4;
// Only the first count slots are meaningful; the rest of the array is zero.
struct KindSlots {
  std::uint8_t count;
  std::array<TextSlot, kMaxSlots> slot;
};
// Indexed by kind, so the order of the rows matters. Kind 2 has no texts but keeps its row, or
// kind 3 would pick up the wrong slots.
constexpr std::array<KindSlots, 4> kKindSlots = {{
    {2, {{{0, BROWSER_SET_KIND0_FIRST_MAX}, {2, BROWSER_SET_KIND0_SECOND_MAX}}}},
    {4,
     {{{4, BROWSER_SET_IP_MAX}, {6, BROWSER_SET_DIAL_MAX}, {8, BROWSER_SET_USER_MAX}, {10, BROWSER_SET_PASSWORD_MAX}}}},
    {0, {}},
    {3, {{{2, BROWSER_SET_USSD_NUMBER_MAX}, {4, BROWSER_SET_USSD_IP_MAX}, {6, BROWSER_SET_USSD_CODE_MAX}}}},
}};

// Steps 1 to 4 of the first start: every record with empty texts of its own.
PmmResult init_records() {
  // Stops at the first error and passes it on; what was written before it stays.
  if (PmmResult r = browser_set_index_write({}); r != PMM_OK) return r;
  for (std::uint8_t s = 0; s < BROWSER_SET_COUNT; ++s) {
    // A text id belongs to one place only: were two sets to share one, writing the home page of
    // the first would change the second. Each set takes 20 texts, 2 here and 2 + 4 + 3 in each of
    // its two profiles.
    ConnectionSetRecord rec;
    if (PmmResult r = empty_text_add(&rec.home_page_id); r != PMM_OK) return r;
    if (PmmResult r = empty_text_add(&rec.name_id); r != PMM_OK) return r;
    if (PmmResult r = browser_set_write(rec, s); r != PMM_OK) return r;
  }
  for (std::uint16_t n = 0; n < BROWSER_SET_COUNT * BROWSER_SET_PROFILES; ++n)
    if (PmmResult r = browser_set_bearer_write_at({}, n); r != PMM_OK) return r;
  for (std::uint16_t n = 0; n < BROWSER_SET_FIELD_RECORDS; ++n) {
    const std::uint8_t kind = browser_set_field_kind(n);
    std::uint8_t rec[BROWSER_SET_FIELD_MAX_BYTES] = {};
    const KindSlots& slots = kKindSlots[kind];
    for (std::uint8_t i = 0; i < slots.count; ++i) {
      std::uint16_t id = 0;
      if (PmmResult r = empty_text_add(&id); r != PMM_OK) return r;
      // The id goes into the record at the very offset where the whole-set write will look for it.
      store_le16(rec + slots.slot[i].offset, id);
    }
    if (PmmResult r = browser_set_field_write_at(rec, n); r != PMM_OK) return r;
  }
  // The factory values come last because browser_set_write_set reads the set and parameter records
  // to learn which texts to fill.
  for (std::uint8_t s = 0; s < BROWSER_SET_COUNT; ++s)
    if (PmmResult r = browser_set_write_set(s, browser_set_factory(s)); r != PMM_OK) return r;
  return browser_set_index_write({0, 0});
}

}  // namespace

PmmResult browser_set_rec_read(std::uint8_t group, std::uint16_t record, std::uint32_t offset, std::uint32_t length,
                               std::uint8_t* out) {
  // Offsets given by callers count from the data, so 1 is added to step over the type byte.
  return pmm_record_read(group, record, offset + 1, static_cast<std::int32_t>(length), out);
}

PmmResult browser_set_rec_write(std::uint8_t group, std::uint16_t record, const std::uint8_t* data, std::uint32_t length) {
  // The stored length includes the type byte, and the block built here passes to the PMM, so the
  // caller keeps its own data.
  return pmm_record_write(group, record, typed_block(data, length), length + 1, nullptr);
}

PmmResult browser_set_rec_add(std::uint8_t group, const std::uint8_t* data, std::uint32_t length, std::uint16_t* record) {
  return pmm_record_add(group, typed_block(data, length), length + 1, record, nullptr);
}

// On an error the output is left as it was. The active set's number is not checked here, but in
// browser_set_active_get.
PmmResult browser_set_index_read(BrowserSetIndex* out) {
  std::uint8_t b[BROWSER_SET_INDEX_BYTES] = {};
  const PmmResult r = browser_set_rec_read(BROWSER_SET_GROUP_INDEX, 0, 0, sizeof b, b);
  if (r == PMM_OK) *out = {b[0], b[1]};
  return r;
}

PmmResult browser_set_index_write(const BrowserSetIndex& index) {
  const std::uint8_t b[BROWSER_SET_INDEX_BYTES] = {index.changed, index.active};
  return browser_set_rec_write(BROWSER_SET_GROUP_INDEX, 0, b, sizeof b);
}

PmmResult browser_set_active_get(std::uint8_t* set) {
  BrowserSetIndex index;
  const PmmResult r = browser_set_index_read(&index);
  if (r != PMM_OK) return r;
  // A damaged index names no set: the reader learns it as an index error.
  if (!valid_set(index.active)) return PMM_ERR_INDEX;
  *set = index.active;
  return PMM_OK;
}

// Takes a real set number only; browser_set_get is the one that also accepts the active-set alias.
// On an error the output is untouched.
PmmResult browser_set_read(ConnectionSetRecord* out, std::uint8_t set) {
  if (!valid_set(set)) return PMM_ERR_INDEX;
  std::uint8_t b[BROWSER_SET_RECORD_BYTES] = {};
  const PmmResult r = browser_set_rec_read(BROWSER_SET_GROUP_SETS, set, 0, sizeof b, b);
  if (r == PMM_OK) decode_set(b, out);
  return r;
}

// Replaces the whole record, text ids included, so a caller changing one field should start from a
// record it has read.
PmmResult browser_set_write(const ConnectionSetRecord& record, std::uint8_t set) {
  if (!valid_set(set)) return PMM_ERR_INDEX;
  std::uint8_t b[BROWSER_SET_RECORD_BYTES];
  encode_set(record, b);
  return browser_set_rec_write(BROWSER_SET_GROUP_SETS, set, b, sizeof b);
}

// Works in place: the active-set alias becomes the index's set number, and the mode alias becomes
// the profile matching that set's session mode, so a connection-oriented set gives 1 and a
// connectionless one 0. A null profile skips that part. Other values pass through if they are in
// range and give PMM_ERR_INDEX if not. Callers here pass the address of their own by-value
// parameters, so the alias their caller gave stays unchanged.
PmmResult browser_set_resolve(std::uint8_t* set, std::uint8_t* profile) {
  if (*set == BROWSER_SET_ACTIVE)
    if (PmmResult r = browser_set_active_get(set); r != PMM_OK) return r;
  if (!valid_set(*set)) return PMM_ERR_INDEX;
  // The set must be settled by now, since the mode is read from its record.
  if (profile && *profile == BROWSER_SET_PROFILE_MODE) {
    ConnectionSetRecord rec;
    if (PmmResult r = browser_set_read(&rec, *set); r != PMM_OK) return r;
    *profile = rec.session_mode ? 1 : 0;
  }
  if (profile && *profile >= BROWSER_SET_PROFILES) return PMM_ERR_INDEX;
  return PMM_OK;
}

PmmResult browser_set_get(ConnectionSetRecord* out, std::uint8_t set) {
  // The index is read on every call with the alias, so a change of active set takes effect at
  // once.
  if (PmmResult r = browser_set_resolve(&set, nullptr); r != PMM_OK) return r;
  return browser_set_read(out, set);
}

PmmResult browser_set_put(const ConnectionSetRecord& record, std::uint8_t set) {
  if (PmmResult r = browser_set_resolve(&set, nullptr); r != PMM_OK) return r;
  return browser_set_write(record, set);
}

PmmResult browser_set_session_mode_of(std::uint8_t set, std::uint8_t* mode) {
  ConnectionSetRecord rec;
  const PmmResult r = browser_set_get(&rec, set);
  if (r == PMM_OK) *mode = rec.session_mode;
  return r;
}

PmmResult browser_set_security_of(std::uint8_t set, std::uint8_t* security) {
  ConnectionSetRecord rec;
  const PmmResult r = browser_set_get(&rec, set);
  if (r == PMM_OK) *security = rec.security;
  return r;
}

// Takes the raw record number, which is 2 * set + profile, without checking it;
// browser_set_bearer_read checks the set and profile first.
PmmResult browser_set_bearer_read_at(BearerRecord* out, std::uint16_t record) {
  std::uint8_t b[BROWSER_SET_BEARER_BYTES] = {};
  const PmmResult r = browser_set_rec_read(BROWSER_SET_GROUP_BEARERS, record, 0, sizeof b, b);
  if (r == PMM_OK) *out = {b[0], b[1]};
  return r;
}

PmmResult browser_set_bearer_write_at(const BearerRecord& record, std::uint16_t n) {
  const std::uint8_t b[BROWSER_SET_BEARER_BYTES] = {record.fresh, record.bearer_type};
  return browser_set_rec_write(BROWSER_SET_GROUP_BEARERS, n, b, sizeof b);
}

PmmResult browser_set_bearer_read(BearerRecord* out, std::uint8_t set, std::uint8_t profile) {
  if (PmmResult r = browser_set_resolve(&set, &profile); r != PMM_OK) return r;
  // Profiles of a set lie side by side: set 2 with profile 1 is record 5.
  return browser_set_bearer_read_at(out, static_cast<std::uint16_t>(2 * set + profile));
}

PmmResult browser_set_bearer_write(const BearerRecord& record, std::uint8_t set, std::uint8_t profile) {
  if (PmmResult r = browser_set_resolve(&set, &profile); r != PMM_OK) return r;
  return browser_set_bearer_write_at(record, static_cast<std::uint16_t>(2 * set + profile));
}

PmmResult browser_set_bearer_type_get(std::uint8_t set, std::uint8_t profile, std::uint8_t* type) {
  BearerRecord b;
  const PmmResult r = browser_set_bearer_read(&b, set, profile);
  if (r == PMM_OK) *type = b.bearer_type;
  return r;
}

// Kinds 0 to 2 are grouped by set and profile, and kind 3 follows in a block of its own. Set 2,
// profile 1 gives 12 + 3 + 1 = 16 for kind 1 and 30 + 4 + 1 = 35 for kind 3. For sets 0 to 4 the
// two ranges meet without overlapping: the last of the first is 29 and the first of the second is
// 30. Stored records depend on this numbering.
std::uint16_t browser_set_field_index(std::uint8_t set, std::uint8_t profile, std::uint8_t kind) {
  if (kind < 3) return static_cast<std::uint16_t>(6 * set + 3 * profile + kind);
  return static_cast<std::uint16_t>(10 * kind + 2 * set + profile);
}

// The reverse of browser_set_field_index: 16 gives 16 % 3 = 1, and 35 gives 35 / 10 = 3. The two
// must change together.
std::uint8_t browser_set_field_kind(std::uint16_t record) {
  return static_cast<std::uint8_t>(record >= 30 ? record / 10 : record % 3);
}

// Data bytes without the type byte. The size must reach past the kind's last text id: kind 1 has
// one at offset 10, so 12, and kind 3 has one at 6, so 8.
std::uint8_t browser_set_field_size(std::uint8_t kind) {
  switch (kind) {
    case 0:
      return 4;
    case 1:
      return 12;
    case 2:
      return 1;
    case 3:
      return 8;
    case 4:
      return 4;
    default:
      return kind;
  }
}

PmmResult browser_set_field_read_at(std::uint8_t out[BROWSER_SET_FIELD_MAX_BYTES], std::uint16_t record) {
  if (record >= BROWSER_SET_FIELD_RECORDS) return PMM_ERR_INDEX;
  // Shorter kinds don't fill the buffer, so the rest is made zero: kind 0 sets 4 bytes and the
  // others read as 0.
  std::memset(out, 0, BROWSER_SET_FIELD_MAX_BYTES);
  return browser_set_rec_read(BROWSER_SET_GROUP_FIELDS, record, 0, browser_set_field_size(browser_set_field_kind(record)),
                              out);
}

// The data must hold as many bytes as the record's kind has, up to 12 for kind 1; the caller gives
// no length to check against.
PmmResult browser_set_field_write_at(const std::uint8_t* data, std::uint16_t record) {
  if (record >= BROWSER_SET_FIELD_RECORDS) return PMM_ERR_INDEX;
  return browser_set_rec_write(BROWSER_SET_GROUP_FIELDS, record, data,
                               browser_set_field_size(browser_set_field_kind(record)));
}

PmmResult browser_set_field_read(std::uint8_t out[BROWSER_SET_FIELD_MAX_BYTES], std::uint8_t set, std::uint8_t profile,
                                 std::uint8_t kind) {
  // Done before resolving, so the buffer is zero rather than undefined when the set or profile is
  // refused.
  std::memset(out, 0, BROWSER_SET_FIELD_MAX_BYTES);
  if (PmmResult r = browser_set_resolve(&set, &profile); r != PMM_OK) return r;
  return browser_set_field_read_at(out, browser_set_field_index(set, profile, kind));
}

PmmResult browser_set_field_write(const std::uint8_t* data, std::uint8_t set, std::uint8_t profile, std::uint8_t kind) {
  if (PmmResult r = browser_set_resolve(&set, &profile); r != PMM_OK) return r;
  return browser_set_field_write_at(data, browser_set_field_index(set, profile, kind));
}

PmmResult browser_set_csd_read(CsdSettings* out, std::uint8_t set, std::uint8_t profile) {
  std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES];
  const PmmResult r = browser_set_field_read(b, set, profile, BROWSER_SET_KIND_CSD);
  if (r == PMM_OK) decode_csd(b, out);
  return r;
}

PmmResult browser_set_csd_write(const CsdSettings& csd, std::uint8_t set, std::uint8_t profile) {
  std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES];
  encode_csd(csd, b);
  return browser_set_field_write(b, set, profile, BROWSER_SET_KIND_CSD);
}

PmmResult browser_set_ussd_read(UssdSettings* out, std::uint8_t set, std::uint8_t profile) {
  std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES];
  const PmmResult r = browser_set_field_read(b, set, profile, BROWSER_SET_KIND_USSD);
  // Byte 1 has no member to go to; the ids start at offset 2, as in the last row of kKindSlots.
  if (r == PMM_OK) *out = {b[0], load_le16(b + 2), load_le16(b + 4), load_le16(b + 6)};
  return r;
}

PmmResult browser_set_kind0_read(Kind0Settings* out, std::uint8_t set, std::uint8_t profile) {
  std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES];
  const PmmResult r = browser_set_field_read(b, set, profile, BROWSER_SET_KIND_0);
  if (r == PMM_OK) *out = {load_le16(b), load_le16(b + 2)};
  return r;
}

// Sets *out to a new block on every path, errors included, and the caller frees it. After an error
// it is an empty text, so callers can measure it without a null check.
PmmResult browser_set_text_read(Ucs2Char** out, std::uint16_t id) {
  std::uint32_t size = 0;
  PmmResult r = pmm_record_size(BROWSER_SET_GROUP_TEXTS, id, &size);
  // The type byte is taken off and the rest halved: a size of 5 gives 2 characters, and so does 6,
  // whose odd last byte is dropped.
  const std::uint32_t chars = r == PMM_OK && size > 0 ? (size - 1) / 2 : 0;
  auto* text = static_cast<Ucs2Char*>(os_mem_alloc((chars + 1) * sizeof(Ucs2Char)));
  text[0] = 0;
  *out = text;
  if (r != PMM_OK) return r;
  if (size == 0) return PMM_ERR_RANGE;  // not even a type byte: not one of ours
  // A record with just the type byte is a valid empty text, and there is nothing more to read.
  if (chars == 0) return PMM_OK;
  auto* raw = static_cast<std::uint8_t*>(os_mem_alloc(2 * chars));
  r = browser_set_rec_read(BROWSER_SET_GROUP_TEXTS, id, 0, 2 * chars, raw);
  // The text is filled only after a good read; otherwise the terminator set at its start still
  // makes it empty.
  if (r == PMM_OK) {
    for (std::uint32_t i = 0; i < chars; ++i) text[i] = load_le16(raw + 2 * i);
    text[chars] = 0;
  }
  os_mem_free(raw);
  return r;
}

// As with the wide read, *out is a block for the caller to free even on an error.
PmmResult browser_set_text_read_narrow(char** out, std::uint16_t id) {
  Ucs2Char* wide = nullptr;
  const PmmResult r = browser_set_text_read(&wide, id);
  const std::uint16_t n = ucs2_strlen(wide);
  auto* narrow = static_cast<char*>(os_mem_alloc(n + 1u));
  std::uint16_t i = 0;
  // Stops at the first character outside ASCII instead of replacing it, so "café" comes back as
  // "caf". The block is sized for the full text and may be longer than what is kept.
  for (; i < n && wide[i] < 0x80; ++i) narrow[i] = static_cast<char>(wide[i]);
  narrow[i] = 0;
  os_mem_free(wide);
  *out = narrow;
  return r;
}

// Replaces the text under an existing id, so records holding that id need no change. The caller's
// text is copied and stays its own.
PmmResult browser_set_text_write(const Ucs2Char* text, std::uint16_t id, std::uint16_t max) {
  std::uint32_t length = 0;
  std::uint8_t* b = text_block(text, max, &length);
  return pmm_record_write(BROWSER_SET_GROUP_TEXTS, id, b, length, nullptr);
}

PmmResult browser_set_text_add(const Ucs2Char* text, std::uint16_t* id, std::uint16_t max) {
  std::uint32_t length = 0;
  std::uint8_t* b = text_block(text, max, &length);
  return pmm_record_add(BROWSER_SET_GROUP_TEXTS, b, length, id, nullptr);
}

// Takes over the text and frees it even when the write fails; browser_set_text_write_const leaves
// it with the caller.
PmmResult browser_set_text_write_narrow(char* text, std::uint16_t id, std::uint16_t max) {
  const PmmResult r = text_write_const(text, id, max);
  os_mem_free(text);
  return r;
}

PmmResult browser_set_text_write_const(const char* text, std::uint16_t id, std::uint16_t max) {
  return text_write_const(text, id, max);
}

// Fills a set that already has its records, replacing texts under their present ids so that no new
// ones are added. It needs a real set number and leaves the index alone, so the set does not
// become active. An error ends it at once, with the parts already written left in place.
PmmResult browser_set_write_set(std::uint8_t set, const ConnectionSetDefaults& d) {
  ConnectionSetRecord rec;
  // Only the text ids of this record survive; the other members are replaced below.
  if (PmmResult r = browser_set_read(&rec, set); r != PMM_OK) return r;
  rec.session_mode = d.session_mode;
  rec.defined = d.defined;
  rec.security = d.security;
  if (PmmResult r = text_write_const(d.home_page, rec.home_page_id, BROWSER_SET_HOME_MAX); r != PMM_OK) return r;
  if (PmmResult r = text_write_const(d.name, rec.name_id, BROWSER_SET_NAME_MAX); r != PMM_OK) return r;
  if (PmmResult r = browser_set_write(rec, set); r != PMM_OK) return r;
  for (std::uint8_t p = 0; p < BROWSER_SET_PROFILES; ++p) {
    const ConnectionProfileDefaults& pd = d.profile[p];
    if (PmmResult r = browser_set_bearer_write({pd.fresh, pd.bearer_type}, set, p); r != PMM_OK) return r;
    struct KindTexts {
      std::uint8_t kind;
      std::array<const char*, kMaxSlots> text;
    };
    // The texts must stand in the order of the kind's row in kKindSlots, since they are matched by
    // position: for the data call that is address, number, user, password. Kind 2 has no texts and
    // is left as it is.
    const std::array<KindTexts, 3> kinds = {{
        {BROWSER_SET_KIND_0, {pd.kind0_first, pd.kind0_second}},
        {BROWSER_SET_KIND_CSD, {pd.ip, pd.dial, pd.user, pd.password}},
        {BROWSER_SET_KIND_USSD, {pd.ussd_number, pd.ussd_ip, pd.ussd_code}},
    }};
    for (const KindTexts& k : kinds) {
      std::uint8_t b[BROWSER_SET_FIELD_MAX_BYTES];
      // Read before writing to keep the ids in the record. Kind 0 holds nothing but ids, so its
      // record goes back unchanged and only its texts differ.
      if (PmmResult r = browser_set_field_read(b, set, p, k.kind); r != PMM_OK) return r;
      if (k.kind == BROWSER_SET_KIND_CSD) {
        b[0] = pd.authentication;
        b[1] = pd.call_type;
        b[2] = pd.speed;
        b[3] = pd.option;
      } else if (k.kind == BROWSER_SET_KIND_USSD) {
        b[0] = pd.ussd_type;
        b[1] = 0;
      }
      const KindSlots& slots = kKindSlots[k.kind];
      // Each text is cut to its slot's own limit, and a null one is stored as empty, which clears
      // what an earlier write left.
      for (std::uint8_t i = 0; i < slots.count; ++i)
        if (PmmResult r = text_write_const(k.text[i], load_le16(b + slots.slot[i].offset), slots.slot[i].max);
            r != PMM_OK)
          return r;
      if (PmmResult r = browser_set_field_write(b, set, p, k.kind); r != PMM_OK) return r;
    }
  }
  return PMM_OK;
}

PmmResult browser_set_ensure() {
  std::uint16_t count = 0;
  // The text group serves as the sign of a first start: once the records exist it is never empty,
  // as even unused texts have a record.
  if (pmm_record_count(BROWSER_SET_GROUP_TEXTS, &count) != PMM_OK || count == 0) init_records();
  browser_set_unlock();
  return PMM_OK;
}

PmmResult browser_set_restore_defaults() {
  // Ids come from adding texts, so without this each restore would add a second batch and leave
  // the old one behind. The other groups have fixed record numbers and are simply overwritten.
  pmm_group_clear(BROWSER_SET_GROUP_TEXTS, nullptr);
  init_records();
  return PMM_OK;
}

// Answers 1 to the caller that gets the lock and 0 while it is held. It doesn't wait or record the
// holder, so only a caller that got 1 should unlock.
std::uint8_t browser_set_lock() {
  if (g_locked) return 0;
  g_locked = true;
  return 1;
}

void browser_set_unlock() { g_locked = false; }
