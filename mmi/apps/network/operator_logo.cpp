/*
 * Turns an OTA bitmap into a stored logo record and decides whether idle shows that logo or a
 * name. A request from the PC link is checked, built into a record, stored and answered; storing
 * also redraws the operator for the serving network. The redraw reads the record back, compares
 * its PLMN with the one asked for and falls back to the operator name, combined with the SIM's
 * provider name. What is shown is kept in g, whose buffers are also what the soft indicators are
 * given.
 */
#include "mmi/apps/network/operator_logo.h"

#include <cstring>

#include "mmi/apps/network/operator_name.h"
#include "mmi/apps/network/plmn.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/notes/softi.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/ucs2.h"
#include "platform/pmm/pmm_record.h"
#include "platform/servers/sim/sim_info.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint8_t kLogoHeader[OPERATOR_LOGO_HEADER_BYTES] = {0, OPERATOR_LOGO_WIDTH, OPERATOR_LOGO_HEIGHT, 1};
constexpr std::size_t kRowBytes = OPERATOR_LOGO_WIDTH / 8;
constexpr std::size_t kSpnChars = 12;
constexpr std::size_t kRefChars = OPERATOR_NAME_MAX_CHARS + 2;  // mark and inline bytes, the end

// The soft indicators get addresses inside this state, and logo_bitmap itself points at
// shown.logo_pages, so it needs static storage and must not be moved.
struct ShowState {
  OperatorShown shown;
  std::array<Ucs2Char, kRefChars> name_ref{};
  std::array<Ucs2Char, kRefChars> provider_ref{};
  MonoBitmap logo_bitmap{};
};
ShowState g;

// Text starts at element 1, after the two mark bytes, and is cut at 24 characters; the fill leaves
// the closing zero. A null text gives an empty reference.
void ref_set(std::array<Ucs2Char, kRefChars>* ref, const Ucs2Char* text) {
  ref->fill(0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(ref->data());
  bytes[0] = kTextRefMark;
  bytes[1] = kTextRefInline;
  for (std::size_t i = 0; text != nullptr && i < OPERATOR_NAME_MAX_CHARS && text[i] != 0; ++i) (*ref)[i + 1] = text[i];
}

bool ref_empty(const std::array<Ucs2Char, kRefChars>& ref) { return ref[1] == 0; }

void softi_text(std::uint8_t n, const std::array<Ucs2Char, kRefChars>& ref) {
  const void* const texts[SOFTI_ICONS] = {ref.data(), nullptr, nullptr, nullptr};
  softi_set(n, texts);
}

}  // namespace

bool operator_logo_record_build(const std::uint8_t plmn[3], std::uint16_t value, const std::uint8_t* ota,
                                std::size_t length, OperatorLogoRecord* out) {
  if (ota == nullptr || length != OPERATOR_LOGO_HEADER_BYTES + OPERATOR_LOGO_PICTURE_BYTES) return false;
  if (std::memcmp(ota, kLogoHeader, OPERATOR_LOGO_HEADER_BYTES) != 0) return false;
  // Bytes 0-1 hold the value, 2-4 the PLMN and 9-134 the picture; 5-8 and 135 stay zero from this
  // fill. Both checks come before it so that a refused bitmap leaves out untouched.
  out->fill(0);
  store_le16(out->data() + OPERATOR_LOGO_VALUE_AT, value);
  std::memcpy(out->data() + OPERATOR_LOGO_PLMN_AT, plmn, 3);
  std::memcpy(out->data() + OPERATOR_LOGO_PICTURE_AT, ota + OPERATOR_LOGO_HEADER_BYTES, OPERATOR_LOGO_PICTURE_BYTES);
  return true;
}

void logo_to_lcd_layout(const std::uint8_t* record, std::uint8_t out[OPERATOR_LOGO_LCD_BYTES]) {
  std::memset(out, 0, OPERATOR_LOGO_LCD_BYTES);
  const std::uint8_t* picture = record + OPERATOR_LOGO_PICTURE_AT;
  // Pixel x = 20, y = 9 is read from picture byte 9 * 9 + 2 = 83, mask 0x08, and lands in out[72 +
  // 20], bit 1. Rows 14 and 15 of the second page have no source and stay clear.
  for (std::size_t y = 0; y < OPERATOR_LOGO_HEIGHT; ++y)
    for (std::size_t x = 0; x < OPERATOR_LOGO_WIDTH; ++x)
      if (picture[y * kRowBytes + x / 8] & (0x80 >> (x % 8)))
        out[(y / 8) * OPERATOR_LOGO_WIDTH + x] |= static_cast<std::uint8_t>(1u << (y % 8));
}

bool operator_logo_read(OperatorLogoRecord* out) {
  return pmm_record_read(OPERATOR_LOGO_GROUP, 0, 0, APP_OP_LOGO_BYTES, out->data()) == PMM_OK;
}

void operator_logo_store(const std::uint8_t* record) {
  // The write takes over its buffer, so the caller's record cannot be passed on directly. Without
  // heap nothing is written, but the operator is still shown again.
  void* copy = os_mem_alloc(APP_OP_LOGO_BYTES);
  if (copy != nullptr) {
    std::memcpy(copy, record, APP_OP_LOGO_BYTES);
    std::uint8_t ticket = 0;
    pmm_record_write(OPERATOR_LOGO_GROUP, 0, copy, APP_OP_LOGO_BYTES, &ticket);  // the store takes the copy
  }
  if (plmn_complete(Plmn.serving.data())) operator_name_show(Plmn.serving.data());
}

void operator_logo_received(std::uint8_t* request) {
  if (request == nullptr) return;
  std::uint8_t* bitmap = nullptr;
  std::size_t length = 0;
  std::memcpy(&bitmap, request + OPERATOR_LOGO_REQUEST_DATA_AT, sizeof bitmap);
  std::memcpy(&length, request + OPERATOR_LOGO_REQUEST_DATA_AT + sizeof bitmap, sizeof length);
  OperatorLogoRecord record;
  const bool ok = operator_logo_record_build(request + 1, load_le16(request + 6), bitmap, length, &record);
  if (ok) operator_logo_store(record.data());
  // The picture has been copied into the record by now, so both blocks can go whether or not the
  // logo was accepted.
  os_mem_free(bitmap);
  os_mem_free(request);
  // The reply: {data pointer (none), status}.
  auto* reply = static_cast<std::uint8_t*>(os_mem_alloc(sizeof(void*) + 1));
  if (reply == nullptr) return;
  std::memset(reply, 0, sizeof(void*) + 1);
  reply[sizeof(void*)] = ok ? PC_LINK_OK : PC_LINK_REFUSED;
  pc_operator_logo_reply(reply);
}

void operator_logo_send() {
  OperatorLogoRecord record{};
  // With no stored logo the link still gets an answer: a valid header with a blank picture, zero
  // PLMN and zero value.
  if (!operator_logo_read(&record)) record.fill(0);
  auto* bitmap = static_cast<std::uint8_t*>(os_mem_alloc(OPERATOR_LOGO_HEADER_BYTES + OPERATOR_LOGO_PICTURE_BYTES));
  auto* reply = static_cast<std::uint8_t*>(os_mem_alloc(sizeof(void*) + 5));
  // Both blocks are needed for a reply; if either is refused, the other is given back and nothing
  // is sent.
  if (bitmap == nullptr || reply == nullptr) {
    os_mem_free(bitmap);
    os_mem_free(reply);
    return;
  }
  std::memcpy(bitmap, kLogoHeader, OPERATOR_LOGO_HEADER_BYTES);
  std::memcpy(bitmap + OPERATOR_LOGO_HEADER_BYTES, record.data() + OPERATOR_LOGO_PICTURE_AT, OPERATOR_LOGO_PICTURE_BYTES);
  std::memcpy(reply, &bitmap, sizeof bitmap);
  std::memcpy(reply + sizeof bitmap, record.data() + OPERATOR_LOGO_PLMN_AT, 3);
  std::memcpy(reply + sizeof bitmap + 3, record.data() + OPERATOR_LOGO_VALUE_AT, 2);
  pc_operator_logo_reply(reply);  // now the link frees both
}

void operator_name_show(const std::uint8_t plmn[3]) {
  g.shown.logo = false;
  OperatorLogoRecord record{};
  if (operator_logo_read(&record) && plmn_equal(record.data() + OPERATOR_LOGO_PLMN_AT, plmn)) {
    logo_to_lcd_layout(record.data(), g.shown.logo_pages.data());
    g.shown.logo = true;
    // Height 16, not 14, because the converted buffer covers two full pages of eight rows.
    g.logo_bitmap = {g.shown.logo_pages.data(), OPERATOR_LOGO_WIDTH, 16};
    softi_mode_set(0, 0);
    const void* const logo[SOFTI_ICONS] = {&g.logo_bitmap, nullptr, nullptr, nullptr};
    softi_set(SOFTI_OPERATOR_LOGO, logo);
    softi_clear(SOFTI_OPERATOR_NAME);
    return;
  }
  // Preset because operator_name_get leaves kind alone when it returns null; the name is then an
  // empty reference of kind OPERATOR_NAME_CODE.
  std::uint8_t kind = OPERATOR_NAME_CODE;
  Ucs2Char* name = operator_name_get(plmn, &kind);
  ref_set(&g.name_ref, name);
  os_mem_free(name);
  g.shown.name_kind = kind;

  std::uint8_t spn[18] = {};
  Ucs2Char spn_text[kSpnChars + 1] = {};
  if (sim_info_read_spn(spn) == SIM_INFO_OK) {
    // spn[0] carries flags, so the text starts at spn[1]. It ends at a zero, at 0xFF padding or
    // after 12 characters.
    for (std::size_t i = 0; i < kSpnChars && spn[1 + i] != 0 && spn[1 + i] != 0xFF; ++i) spn_text[i] = spn[1 + i];
  }
  if (spn_text[0] != 0) {
    softi_clear(SOFTI_PROVIDER_NAME);
    // On the home network with bit 0 clear the two names trade places: the provider name becomes
    // the operator name. The old name must be saved to provider_ref before name_ref is
    // overwritten.
    if ((spn[0] & 0x01) == 0 && plmn_equal(plmn, plmn_home().data())) {
      g.provider_ref = g.name_ref;
      ref_set(&g.name_ref, spn_text);
    } else {
      ref_set(&g.provider_ref, spn_text);
    }
  }
  if (!ref_empty(g.provider_ref)) softi_text(SOFTI_PROVIDER_NAME, g.provider_ref);
  if (kind != OPERATOR_NAME_SHORT) softi_mode_set(0, 1);
  softi_text(SOFTI_OPERATOR_NAME, g.name_ref);
  softi_clear(SOFTI_OPERATOR_LOGO);
}

const OperatorShown& operator_shown() { return g.shown; }
const std::uint8_t* operator_name_ref() { return reinterpret_cast<const std::uint8_t*>(g.name_ref.data()); }
const std::uint8_t* provider_name_ref() { return reinterpret_cast<const std::uint8_t*>(g.provider_ref.data()); }
// Clears only the state here; soft indicators already set stay set until they are reset
// separately.
void operator_show_reset() { g = ShowState{}; }
