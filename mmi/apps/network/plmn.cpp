/*
 * Compares and decodes network codes held as three bytes of swapped digits, and answers questions
 * about the home network and the IMSI. The home code is read from the SIM on demand and kept in
 * Plmn, which other modules use as well. The IMSI checks read the SIM anew on each call and share
 * one digit parser. The list functions work on linked items from the phone heap and put available
 * networks into display order, using the same tolerant comparison throughout.
 */
#include "mmi/apps/network/plmn.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/servers/sim/sim_info.h"

PlmnState Plmn;

void plmn_reset() { Plmn = {}; }

// A one-digit MNC equals the same digit with a leading zero: 0xF5 is normalised to 0x50, the
// stored form of 05.
bool plmn_mnc_equal(std::uint8_t a, std::uint8_t b) {
  auto norm = [](std::uint8_t v) { return (v & 0xF0) == 0xF0 ? static_cast<std::uint8_t>(v << 4) : v; };
  return norm(a) == norm(b);
}

// The second byte must match whole, so a differing third MNC digit makes two codes unequal.
bool plmn_equal(const std::uint8_t* a, const std::uint8_t* b) {
  return a[0] == b[0] && a[1] == b[1] && plmn_mnc_equal(a[2], b[2]);
}

bool plmn_complete(const std::uint8_t* plmn) { return plmn[0] != 0xFF && plmn[1] != 0xFF && plmn[2] != 0xFF; }

// Low nibble first: 32 F4 gives 2 * 100 + 3 * 10 + 4 = 234.
std::uint16_t plmn_mcc(const std::uint8_t* p) {
  return static_cast<std::uint16_t>((p[0] & 0x0F) * 100 + (p[0] >> 4) * 10 + (p[1] & 0x0F));
}

// Bytes 32 F4 51 give 15. With 13 00 14 the third digit is 0 rather than F, and the result is 410.
std::uint16_t plmn_mnc(const std::uint8_t* p) {
  const unsigned d1 = p[2] & 0x0F, d2 = p[2] >> 4, d3 = p[1] >> 4;
  unsigned v = d1 * 10 + (d2 & 0x0F);
  if (d3 != 0xF) v = v * 10 + d3;
  return static_cast<std::uint16_t>(v);
}

// A failed read leaves PLMN_UNREAD in place, so the next call tries the SIM again. The reference
// points into Plmn and follows later changes to it.
const PlmnCode& plmn_home() {
  if (Plmn.home == PLMN_UNREAD) {
    std::uint8_t out[3];
    if (sim_info_read_hplmn(out) == SIM_INFO_OK) std::memcpy(Plmn.home.data(), out, 3);
  }
  return Plmn.home;
}

bool plmn_matches_home(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
  const PlmnCode& h = plmn_home();
  // 0xFF in an argument matches anything in that byte.
  return (b0 == 0xFF || b0 == h[0]) && (b1 == 0xFF || b1 == h[1]) && (b2 == 0xFF || plmn_mnc_equal(b2, h[2]));
}

bool plmn_is_mcc_mnc(const std::uint8_t* plmn, std::uint16_t mcc, std::uint16_t mnc) {
  return plmn_complete(plmn) && plmn_mcc(plmn) == mcc && plmn_mnc(plmn) == mnc;
}

bool home_is_homezone_operator() { return plmn_is_mcc_mnc(plmn_home().data(), 262, 7); }

namespace {

// The simulated SIM keeps the IMSI as digits after a length byte; MCC is digits 1-3, the
// MNC digits 4 and 5.
bool imsi_codes(unsigned* mcc, unsigned* mnc) {
  std::uint8_t imsi[9] = {};
  // At least five digits are needed. On failure mcc and mnc are not written.
  if (sim_info_read_imsi(imsi) != SIM_INFO_OK || imsi[0] < 5) return false;
  unsigned d[5];
  for (int i = 0; i < 5; ++i) {
    const std::uint8_t c = imsi[1 + i];
    if (c < '0' || c > '9') return false;
    d[i] = c - '0';
  }
  *mcc = d[0] * 100 + d[1] * 10 + d[2];
  *mnc = d[3] * 10 + d[4];
  return true;
}

}  // namespace

bool imsi_mcc_mnc(unsigned* mcc, unsigned* mnc) { return imsi_codes(mcc, mnc); }

namespace {

bool uk_operator(unsigned mcc, unsigned mnc, unsigned a, unsigned b) {
  return (mcc == 234 || mcc == 235) && (mnc == a || mnc == b);
}

}  // namespace

bool imsi_operator_a() {
  unsigned mcc = 0, mnc = 0;
  return imsi_codes(&mcc, &mnc) && uk_operator(mcc, mnc, 33, 88);
}

bool imsi_operator_b() {
  unsigned mcc = 0, mnc = 0;
  return imsi_codes(&mcc, &mnc) && ((mcc == 208 && mnc == 20) || uk_operator(mcc, mnc, 33, 88));
}

bool imsi_mailbox_on_sim() {
  unsigned mcc = 0, mnc = 0;
  // An unreadable IMSI answers true, the same as an operator that is not excluded below.
  if (!imsi_codes(&mcc, &mnc)) return true;
  return !((mcc == 234 || mcc == 235) && mnc == 30) && !(mcc == 208 && mnc == 20);
}

// Returns the list's own item, not a copy; it becomes invalid once the list is freed.
NwPlmnItem* plmn_find(const std::uint8_t* plmn, NwPlmnItem* list) {
  for (NwPlmnItem* p = list; p != nullptr; p = p->next)
    if (plmn_equal(p->plmn, plmn)) return p;
  return nullptr;
}

void plmn_list_free(NwPlmnItem* list) {
  while (list != nullptr) {
    // The link has to be read before its item is freed.
    NwPlmnItem* next = list->next;
    os_mem_free(list);
    list = next;
  }
}

namespace {

// Appends a copy of item at *tail; false when the heap refuses.
bool append(NwPlmnItem*** tail, const NwPlmnItem& item) {
  auto* copy = static_cast<NwPlmnItem*>(os_mem_alloc(sizeof(NwPlmnItem)));
  if (copy == nullptr) return false;
  std::memcpy(copy->plmn, item.plmn, 3);
  copy->status = item.status;
  // Ends the list at the new item before it is linked in. A refused allocation leaves tail where
  // it was, so the list stays valid, just one network shorter.
  copy->next = nullptr;
  **tail = copy;
  *tail = &copy->next;
  return true;
}

const NwPlmnItem* find_const(const std::uint8_t* plmn, const NwPlmnItem* list) {
  for (const NwPlmnItem* p = list; p != nullptr; p = p->next)
    if (plmn_equal(p->plmn, plmn)) return p;
  return nullptr;
}

}  // namespace

// Home first, then the SIM's preferred networks in SIM order, then the rest as found. With 1, 2,
// 3, 4 available, home 3 and preferred 4, 9, 3, the result is 3, 4, 1, 2. The items are copies, so
// the input is unchanged and the caller owns the result; nothing available gives null.
NwPlmnItem* network_list_order(const NwPlmnItem* available) {
  NwPlmnItem* head = nullptr;
  NwPlmnItem** tail = &head;
  auto listed = [&](const std::uint8_t* plmn) { return plmn_find(plmn, head) != nullptr; };
  const PlmnCode& home = plmn_home();
  if (plmn_complete(home.data())) {
    if (const NwPlmnItem* h = find_const(home.data(), available)) append(&tail, *h);
  }
  std::uint8_t sizes[17] = {};
  std::uint8_t preferred[24] = {};
  std::size_t count = 0;
  if (sim_info_read_file_sizes(sizes) == SIM_INFO_OK && sim_info_read_plmn_list(preferred) == SIM_INFO_OK)
    count = sizes[0] < PLMN_PREFERRED_MAX ? sizes[0] : PLMN_PREFERRED_MAX;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = preferred + 3 * i;
    // Skips unused slots and networks already placed, such as home or a repeated entry.
    if (!plmn_complete(p) || listed(p)) continue;
    if (const NwPlmnItem* a = find_const(p, available)) append(&tail, *a);
  }
  for (const NwPlmnItem* a = available; a != nullptr; a = a->next)
    if (!listed(a->plmn)) append(&tail, *a);
  return head;
}
