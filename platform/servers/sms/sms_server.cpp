#include "platform/servers/sms/sms_server.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "host/services/esim_trace.h"
#include "platform/drivers/ddi.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/sms_codec.h"
#include "platform/pmm/ee_var.h"
#include "platform/servers/sim/sim_info.h"
#include "platform/servers/sim/sim_sim.h"

namespace {

constexpr std::uint16_t kReferenceSetting = 1851, kMemoryFlagSetting = 1852;
constexpr std::uint16_t kSimtkTimer = 109;
constexpr std::size_t kAddressCompare = SMS_ADDRESS_FIELD;  // comparisons never pass the field

struct Submit {
  std::uint8_t* record;
  std::uint8_t code;
};
struct StoreRequest {
  std::uint8_t requester;
  std::uint8_t* slot;
};

struct Server {
  SmsServerHooks hooks;
  std::uint8_t storage = SMS_ARRIVAL, submit = SMS_IDLE, params = SMS_IDLE;
  std::array<std::uint8_t, 3> memory{100, 100, 100};
  std::array<SmsIndexEntry, SMS_INDEX_ENTRIES> index{};
  std::uint8_t capacity = 0, limit = 0;
  bool scan_done = false;
  std::uint8_t scan_location = 0;
  std::array<SmsConcatRecord, SMS_CONCAT_RECORDS> concat{};
  std::uint8_t concat_count = 0;
  std::uint8_t* waiting = nullptr;  // a received record parked while storage is busy
  std::array<StoreRequest, SMS_STORE_QUEUE> stores{};
  std::uint8_t store_count = 0;
  std::array<Submit, SMS_SUBMIT_QUEUE> queue{};
  std::uint8_t queue_count = 0;
  std::uint8_t* last_received = nullptr;
  std::uint8_t* pending_received = nullptr;
  std::uint8_t* pending_slot = nullptr;
  std::uint8_t reference = 0;
  std::uint8_t read_flags = 0;
  std::uint8_t status_location = 0, status_value = 0;
  std::uint8_t delete_location = 0;
  std::uint8_t* params_record = nullptr;
  std::uint8_t params_requester = SMS_IDLE;
  std::uint8_t simtk_flags = 0;
  bool simtk_reported = false;
};
Server S;

std::uintptr_t ptr(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }
std::uint8_t* block(std::size_t n) {
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(n));
  if (b != nullptr) std::memset(b, 0, n);
  return b;
}
std::uint8_t* copy_of(const std::uint8_t* r, std::size_t n) {
  std::uint8_t* c = block(n);
  if (c != nullptr) std::memcpy(c, r, n);
  return c;
}

std::uint16_t ui_word(int n) { return S.hooks.ui_word_get != nullptr ? S.hooks.ui_word_get(n) : 0; }
std::uint16_t app_state() { return S.hooks.sms_application_state != nullptr ? S.hooks.sms_application_state() : 0; }

int message_class(std::uint8_t type, std::uint8_t dcs) {
  if (type != 0) return -1;
  if ((dcs & 0xD3) == 0x10 || (dcs & 0xFB) == 0xF0) return 0;
  if ((dcs & 0xD3) == 0x11 || (dcs & 0xFB) == 0xF1) return 1;
  if ((dcs & 0xD3) == 0x12 || (dcs & 0xFB) == 0xF2) return 2;
  if ((dcs & 0xD3) == 0x13 || (dcs & 0xFB) == 0xF3) return 3;
  return -1;
}
bool class0(std::uint8_t dcs) { return (dcs & 0xD3) == 0x10 || (dcs & 0xFB) == 0xF0; }
bool ucs2_scheme(std::uint8_t dcs) { return (dcs & 0xEC) == 0x08 || (dcs & 0xF0) == 0xE0; }

// ---- the SIM's SMS status word (or the settings when it cannot be read) ----

bool status_word(std::uint32_t* w) { return sim_info_read_sms_status(w) == SIM_INFO_OK; }
std::uint8_t reference_read() {
  std::uint32_t w = 0;
  if (status_word(&w)) return static_cast<std::uint8_t>(w);
  std::uint8_t v = 0;
  ee_var_read(&v, 1, kReferenceSetting);
  return v;
}
void reference_store(std::uint8_t v) {
  std::uint32_t w = 0;
  if (status_word(&w)) {
    sim_info_write_sms_status((w & ~0xFFu) | v);
    return;
  }
  ee_var_write(&v, 1, kReferenceSetting);
}
bool memory_flag_full() {
  std::uint32_t w = 0;
  if (status_word(&w)) return ((w >> 16) & 1) == 0;
  std::uint8_t v = 1;
  ee_var_read(&v, 1, kMemoryFlagSetting);
  return v == 0;
}
void memory_flag_set(bool available) {
  std::uint32_t w = 0;
  if (status_word(&w)) {
    sim_info_write_sms_status(available ? (w | 0x10000u) : (w & ~0x10000u));
    return;
  }
  const std::uint8_t v = available ? 1 : 0;
  ee_var_write(&v, 1, kMemoryFlagSetting);
}

// ---- answers towards the network ----

void network_ack(std::uint8_t* r) {
  if (S.hooks.cs_sms_indicate_mt_ack != nullptr) {
    S.hooks.cs_sms_indicate_mt_ack(r);
    return;
  }
  EsimTrace("\nCS_SMS_INDICATE_MT_ACK called\n");
  os_mem_free(r);
}
void network_error(std::uint8_t* r) {
  if (S.hooks.cs_sms_indicate_mt_error != nullptr) {
    S.hooks.cs_sms_indicate_mt_error(r);
    return;
  }
  EsimTrace("\nCS_SMS_INDICATE_MT_ERROR: %s/%d\n", r[0] == 0 ? "SMS_MCU_CAUSE" : "SMS_GSM_CAUSE", r[1]);
  os_mem_free(r);
}

// An acknowledgement {0, 0, 0, dcs} (all zero for an empty one) and a rejection with a cause.
void acknowledge(std::uint8_t dcs) {
  std::uint8_t* ack = block(SMS_RECEIVE_ACK);
  if (ack == nullptr) return;
  ack[3] = dcs;
  sms_mt_ack(ack);
}
void reject(std::uint8_t cause) {
  std::uint8_t* e = block(SMS_RECEIVE_ERROR);
  if (e == nullptr) return;
  e[0] = 1;
  e[1] = cause;
  sms_mt_reject(e);
}

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  sms_event_raise(code, count, a, b, c);
}

// The storage summary 3158 (or 3115 and its kin).
std::uint8_t* summary() {
  std::uint8_t* m = block(7);
  if (m == nullptr) return nullptr;
  std::uint8_t sizes[17] = {};
  sim_info_read_file_sizes(sizes);
  m[0] = sizes[3] == 0 ? 1 : sizes[3];
  m[2] = S.capacity;
  m[5] = sms_index_flag_count();
  m[6] = sms_unread_count();
  return m;
}
void raise_summary() { raise(3158, 1, ptr(summary())); }

// ---- addresses and the slot form ----

std::size_t address_span(const std::uint8_t* a) {
  return std::min<std::size_t>((a[0] + 1u) / 2 + 2, kAddressCompare);
}
bool same_address(const std::uint8_t* a, const std::uint8_t* b) {
  return std::memcmp(a, b, address_span(a)) == 0;
}
std::string last_six(const std::uint8_t* address) {
  char text[SMS_ADDRESS_TEXT];
  std::string s(text, sms_tp_address_to_text(address, text));
  return s.size() > 6 ? s.substr(s.size() - 6) : s;
}

// The received record as the 255-byte slot.
void slot_from_received(const std::uint8_t* r, std::uint8_t status, std::uint8_t* slot) {
  slot[0] = status;
  slot[1] = r[2];
  slot[2] = r[0];
  slot[3] = r[1];
  std::memcpy(slot + 4, r + 3, 12);
  std::memcpy(slot + 16, r + 15, SMS_RECORD_SIZE - 15);
}
// A slot's user data read through the codecs: the record of its side rebuilt.
bool slot_concat_element(const std::uint8_t* slot, SmsUdhElement* e) {
  std::array<std::uint8_t, SMS_RECORD_SIZE> r{};
  std::uint8_t side = 0;
  if (slot[1] == 0) {
    r[2] = 0;
    std::memcpy(r.data() + 15, slot + 16, SMS_RECORD_SIZE - 15);
  } else if (slot[1] == 2) {
    side = 1;
    r[0] = 2;
    std::memcpy(r.data() + 1, slot + 4, SMS_SUBMIT_RECORD_SIZE - 1);
  } else {
    return false;
  }
  const std::uint8_t n = sms_udh_element_count(side, r.data());
  for (std::uint8_t i = 0; i < n; ++i)
    if (sms_udh_element_get(side, r.data(), i, e) && e->id == UDH_CONCAT_8) return true;
  return false;
}
const std::uint8_t* slot_sender(const std::uint8_t* slot) { return slot[1] == 2 ? slot + 21 : slot + 20; }
std::uint8_t slot_dcs(const std::uint8_t* slot) { return slot[1] == 2 ? slot[19] : slot[18]; }

// ---- concatenation records ----

void concat_remove(std::uint8_t n) {
  if (n >= S.concat_count) return;
  std::copy(S.concat.begin() + n + 1, S.concat.begin() + S.concat_count, S.concat.begin() + n);
  --S.concat_count;
  for (SmsIndexEntry& e : S.index)
    if (e[35] != SMS_NO_CONCAT && e[35] > n)
      --e[35];
    else if (e[35] == n)
      e[35] = SMS_NO_CONCAT;
  for (std::uint8_t i = 0; i < S.concat_count; ++i) {
    SmsConcatRecord& c = S.concat[i];
    if (c.first_record != SMS_NO_CONCAT && c.first_record > n)
      --c.first_record;
    else if (c.first_record == n)
      c.first_record = SMS_NO_CONCAT;
  }
}

const std::uint8_t* entry_sender(std::uint8_t location) { return S.index[location - 1].data() + 16; }

std::uint8_t concat_add(const std::uint8_t* slot) {
  SmsUdhElement e;
  if (!slot_concat_element(slot, &e)) return SMS_NO_CONCAT;
  const std::uint8_t reference = static_cast<std::uint8_t>(e.value[0]), total = static_cast<std::uint8_t>(e.value[1]),
                     sequence = static_cast<std::uint8_t>(e.value[2]);
  if (total == 0 || sequence == 0 || sequence > total) return SMS_NO_CONCAT;  // read as a single message
  const std::uint8_t w = ucs2_scheme(slot_dcs(slot)) ? 7 : 3;
  const std::uint8_t k = static_cast<std::uint8_t>((sequence - 1) / w);
  const std::uint8_t start = static_cast<std::uint8_t>(w * k + 1), end = static_cast<std::uint8_t>(w * k + w);
  const std::uint8_t* sender = slot_sender(slot);
  std::uint8_t first_record = SMS_NO_CONCAT;
  std::uint8_t from = 0;
  for (std::uint8_t i = 0; i < S.concat_count; ++i) {
    const SmsConcatRecord& c = S.concat[i];
    if (c.reference == reference && sequence >= c.window_start && sequence <= c.window_end &&
        same_address(entry_sender(c.location), sender)) {
      if (c.relinked) return SMS_NO_CONCAT;
      first_record = i;
      from = i;
      break;
    }
  }
  if (first_record != SMS_NO_CONCAT)
    for (std::uint8_t i = from; i < S.concat_count; ++i) {
      const SmsConcatRecord& c = S.concat[i];
      if (c.reference == reference && c.sequence == sequence && same_address(entry_sender(c.location), sender))
        return SMS_NO_CONCAT;  // a duplicate part
    }
  if (S.concat_count >= SMS_CONCAT_RECORDS) return SMS_NO_CONCAT;
  S.concat[S.concat_count] = {slot[2], slot[3], sequence, total, reference,
                              static_cast<std::uint8_t>(first_record == SMS_NO_CONCAT ? 1 : 0),
                              first_record, 0, start, end};
  return S.concat_count++;
}

// Fills the index entry of a slot (Storage_msg); the slot stays the caller's.
void storage_msg(const std::uint8_t* slot) {
  const std::uint8_t location = slot[3];
  if (location == 0 || location > SMS_INDEX_ENTRIES) {
    EsimTrace(" Storage_msg: Location == 0");
    return;
  }
  SmsIndexEntry& e = S.index[location - 1];
  // A location stored again loses its old concatenation record.
  if (e[35] != SMS_NO_CONCAT && (e[0] & 1)) concat_remove(e[35]);
  e.fill(0);
  const std::uint8_t type = slot[1];
  e[0] = slot[0];
  e[1] = type == 1 || type == 2 || type == 3 || type == 5 ? slot[17] : 0;
  e[2] = type == 0 ? slot[17] : type == 2 || type == 3 ? slot[18] : 0;
  e[3] = type;
  std::memcpy(e.data() + 4, slot + 4, 12);
  if (type == 0) {
    std::memcpy(e.data() + 16, slot + 20, 12);
    std::memcpy(e.data() + 28, slot + 32, 7);
  } else if (type == 1) {
    std::memcpy(e.data() + 16, slot + 175, 12);
    std::memcpy(e.data() + 28, slot + 187, 7);
  } else if (type == 2) {
    std::memcpy(e.data() + 16, slot + 21, 12);  // the destination, the sender's side of a sent part
  }
  e[35] = SMS_NO_CONCAT;
  if ((slot[0] & 1) && (type == 0 || type == 2) && (slot[16] & SMS_TP_UDHI)) e[35] = concat_add(slot);
}

// ---- arrival ----

void store_received(std::uint8_t* record);

void finish_storage() {
  S.storage = SMS_IDLE;
  if (S.waiting != nullptr) {
    std::uint8_t* r = S.waiting;
    S.waiting = nullptr;
    store_received(r);
    return;
  }
  if (S.store_count != 0) {
    const StoreRequest next = S.stores[0];
    std::copy(S.stores.begin() + 1, S.stores.begin() + S.store_count, S.stores.begin());
    --S.store_count;
    sms_store_request(next.requester, next.slot);
  }
}

std::uint8_t matching_location(const std::uint8_t* r) {
  const std::uint8_t type = r[2];
  const std::uint8_t pid = r[16];
  if (type == 0 && ((pid & 0xF8) == 0x40 || pid == 0x5F)) {
    for (std::uint8_t l = 1; l <= S.capacity; ++l) {
      const SmsIndexEntry& e = S.index[l - 1];
      if ((e[0] & 1) && e[3] == 0 && e[2] == pid &&
          std::memcmp(e.data() + 4, r + 3, std::min<std::size_t>(r[3] + 1u, 12)) == 0 &&
          same_address(e.data() + 16, r + 19))
        return l;
    }
  } else if (type == 1) {
    for (std::uint8_t l = 1; l <= S.capacity; ++l) {
      const SmsIndexEntry& e = S.index[l - 1];
      if ((e[0] & 1) && e[3] == 1 && e[1] == r[16] && last_six(e.data() + 16) == last_six(r + 174)) return l;
    }
  }
  return 0;
}

void store_received(std::uint8_t* r) {
  if (S.storage != SMS_IDLE) {
    if (S.waiting == nullptr) {
      S.waiting = r;
    } else {
      os_mem_free(r);
      reject(SMS_CAUSE_PROTOCOL);
    }
    return;
  }
  std::uint8_t location = matching_location(r);
  if (location == 0) location = r[1];
  if (location == 0 || location > S.capacity) {
    location = 0;
    if (r[0] == 0 || r[0] == 2) {
      for (std::uint8_t l = 1; l <= S.capacity && location == 0; ++l)
        if ((S.index[l - 1][0] & 1) == 0) location = l;
      if (location != 0 && r[0] == 0) r[0] = 2;
    }
  }
  if (location == 0) {
    os_mem_free(r);
    reject(SMS_CAUSE_MEMORY_EXCEEDED);
    raise(3156);
    return;
  }
  r[1] = location;
  S.storage = SMS_ARRIVAL;
  const std::uint8_t udl = sms_user_data_length(0, r);
  if (r[2] == 0 && (r[15] & SMS_TP_UDHI) && sms_udh_length(0, r) + 1u >= udl) {
    // Only a header: nothing to keep.
    const std::uint8_t dcs = r[17];
    os_mem_free(r);
    acknowledge(dcs);
    S.storage = SMS_IDLE;
    return;
  }
  std::uint8_t* slot = block(SMS_SLOT_RECORD);
  if (slot == nullptr) {
    os_mem_free(r);
    S.storage = SMS_IDLE;
    return;
  }
  slot_from_received(r, 3, slot);
  os_mem_free(S.pending_received);
  os_mem_free(S.pending_slot);
  S.pending_received = r;
  S.pending_slot = slot;
  sim_sms_write(slot);
}

}  // namespace

// ---- lifecycle ----

void sms_server_hooks_set(const SmsServerHooks& hooks) { S.hooks = hooks; }

void sms_server_reset() {
  os_mem_free(S.waiting);
  os_mem_free(S.last_received);
  os_mem_free(S.pending_received);
  os_mem_free(S.pending_slot);
  os_mem_free(S.params_record);
  for (std::uint8_t i = 0; i < S.queue_count; ++i) os_mem_free(S.queue[i].record);
  for (std::uint8_t i = 0; i < S.store_count; ++i) os_mem_free(S.stores[i].slot);
  S = Server{};
}

void sms_client_init() {
  const SmsServerHooks hooks = S.hooks;
  sms_server_reset();
  S.hooks = hooks;
  S.reference = reference_read();
  for (SmsIndexEntry& e : S.index) e[35] = SMS_NO_CONCAT;
}

void sms_event_raise(std::uint16_t code, unsigned count, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  if (S.hooks.ui_event_raise != nullptr) {
    S.hooks.ui_event_raise(code, count, a, b, c);
    return;
  }
  // Nobody to receive the records: they are released.
  if (code == 3130 || code == 3158 || code == 3103 || code == 3113 || code == 3114 || code == 3110 || code == 3231 ||
      code == 3115 || code == 3116)
    os_mem_free(reinterpret_cast<void*>(a));
  if (code == 3101) {
    os_mem_free(reinterpret_cast<void*>(a));
    os_mem_free(reinterpret_cast<void*>(b));
  }
}

bool sms_busy() { return S.submit != SMS_IDLE; }
bool sms_client_ready() { return S.storage == SMS_IDLE; }
const std::array<SmsIndexEntry, SMS_INDEX_ENTRIES>& sms_index_table_get() { return S.index; }
std::uint8_t sms_capacity() { return S.capacity; }
std::uint8_t sms_concat_count() { return S.concat_count; }
const SmsConcatRecord* sms_concat_ref_get(std::uint8_t n) { return n < S.concat_count ? &S.concat[n] : nullptr; }

std::uint8_t sms_index_flag_count() {
  std::uint8_t n = 0;
  for (const SmsIndexEntry& e : S.index) n += e[0] & 1;
  return n;
}

std::uint8_t sms_unread_count() {
  std::uint8_t n = 0;
  for (std::uint8_t l = 1; l <= SMS_INDEX_ENTRIES; ++l) {
    const SmsIndexEntry& e = S.index[l - 1];
    if (e[0] != 3) continue;
    if (e[35] == SMS_NO_CONCAT) {
      ++n;
      continue;
    }
    // A part counts once its window is complete; the window's first stored part counts it.
    const SmsConcatRecord& c = S.concat[e[35]];
    if (!c.first_part) continue;
    const std::uint8_t size = c.total <= c.window_end ? static_cast<std::uint8_t>(c.total + 1 - c.window_start)
                                                      : static_cast<std::uint8_t>(c.window_end + 1 - c.window_start);
    std::uint8_t have = 0;
    for (std::uint8_t i = 0; i < S.concat_count; ++i) {
      const SmsConcatRecord& o = S.concat[i];
      if (o.reference == c.reference && o.window_start == c.window_start &&
          same_address(entry_sender(o.location), entry_sender(c.location)))
        ++have;
    }
    if (have >= size) ++n;
  }
  return n;
}

// ---- arrival ----

void sms_mt_receive(std::uint8_t* r) {
  if (r == nullptr) return;
  const std::uint8_t type = r[2];
  const std::uint8_t dcs = r[17];
  const int cls = message_class(type, dcs);
  // SIM data download, when the SIM's service table offers it.
  if (type == 0 && r[16] == 127 && cls == 2) {
    std::uint8_t table[16] = {};
    sim_info_read_serv_table(table);
    if ((table[6] & 0x0C) == 0x0C && (table[7] & 0x03) == 0x03) {
      os_mem_free(r);
      return;
    }
  }
  if (S.hooks.mwi_discard_check != nullptr) {
    std::uint8_t* copy = copy_of(r, SMS_RECORD_SIZE);
    if (copy != nullptr && S.hooks.mwi_discard_check(copy)) {
      sms_server_send(SMS_SERVER_CONSUMED, r);
      acknowledge(0);
      return;
    }
  }
  if (cls != 2 && cls != 0) {
    // A port header for ports 228 or 226 sent without TP-UDHI.
    const bool plain = type == 0 && (r[15] & SMS_TP_UDHI) == 0 && (dcs & 0xEC) == 0;
    if ((plain || (dcs & 0xFC) == 0xF0) && r[38] == 0x06 && r[39] == 0x05 && r[40] == 0x04 && r[41] == 0x00 &&
        (r[42] == 0xE4 || r[42] == 0xE2)) {
      r[15] |= SMS_TP_UDHI;
      r[45] = 0xC2;
    }
    for (auto decoder : S.hooks.decoders) {
      if (decoder == nullptr) continue;
      std::uint8_t* copy = copy_of(r, SMS_RECORD_SIZE);
      if (copy != nullptr && decoder(copy)) {
        sms_server_send(SMS_SERVER_CONSUMED, r);
        acknowledge(0);
        return;
      }
    }
  }
  os_mem_free(S.last_received);
  S.last_received = copy_of(r, SMS_RECORD_SIZE);
  bool full = false;
  if (type == 1)
    full = S.memory[1] <= 1;
  else if (type == 4)
    full = S.memory[2] <= 1;
  else if (type == 0 && cls != 0 && cls != 2)
    full = S.memory[0] == 1 || (S.memory[0] == 0 && cls == 3);
  if (full) {
    sms_server_send(SMS_SERVER_MEMORY_FULL, r);
    return;
  }
  if (cls == 2) {
    r[0] = 2;
  } else if (cls == 0) {
    r[0] = 3;
    sms_server_send(SMS_SERVER_CONSUMED, copy_of(r, SMS_RECORD_SIZE));
    raise(3130, 1, ptr(r));  // shown at once, never stored
    acknowledge(dcs);
    return;
  } else {
    r[0] = 0;
  }
  store_received(r);
}

void sms_store_result(std::uintptr_t answer, std::uintptr_t location, std::uintptr_t) {
  const bool ok = answer == sim_result::RECORD_WRITTEN;
  if (S.storage == SMS_ARRIVAL && S.pending_received != nullptr) {
    std::uint8_t* r = S.pending_received;
    std::uint8_t* slot = S.pending_slot;
    S.pending_received = nullptr;
    S.pending_slot = nullptr;
    if (ok) {
      slot[3] = static_cast<std::uint8_t>(location);
      storage_msg(slot);
      const std::uint8_t dcs = r[17];
      raise(3130, 1, ptr(copy_of(r, SMS_RECORD_SIZE)));
      sms_server_send(SMS_SERVER_CONSUMED, r);
      acknowledge(dcs);
    } else {
      os_mem_free(r);
      reject(SMS_CAUSE_MEMORY_EXCEEDED);
      raise(3156);
    }
    os_mem_free(slot);
    raise_summary();
    finish_storage();
    return;
  }
  if (S.storage == SMS_IDLE || S.pending_slot == nullptr) return;
  // A requester's own store.
  std::uint8_t* slot = S.pending_slot;
  S.pending_slot = nullptr;
  const std::uint8_t requester = S.storage;
  if (ok) {
    slot[3] = static_cast<std::uint8_t>(location);
    storage_msg(slot);
    if (requester != SMS_SILENT) {
      std::uint8_t* locations = block(6);
      std::uint8_t* flags = block(6);
      if (locations != nullptr) locations[0] = static_cast<std::uint8_t>(location);
      if (flags != nullptr) flags[0] = S.index[location - 1][35] != SMS_NO_CONCAT ? 1 : 0;
      raise(3101, 2, ptr(locations), ptr(flags));
    }
  } else if (requester != SMS_SILENT) {
    raise(3102, 1, answer == sim_result::SMS_FULL ? 4 : 3);
  }
  os_mem_free(slot);
  raise_summary();
  finish_storage();
}

void sms_store_request(std::uintptr_t requester, std::uint8_t* slot) {
  if (slot == nullptr) return;
  if (S.storage != SMS_IDLE) {
    if (S.storage == requester && S.store_count < SMS_STORE_QUEUE) {
      S.stores[S.store_count++] = {static_cast<std::uint8_t>(requester), slot};
      return;
    }
    os_mem_free(slot);
    if (requester != SMS_SILENT) raise(3102, 1, 0);
    return;
  }
  if (slot[3] > S.capacity) {
    os_mem_free(slot);
    if (requester != SMS_SILENT) raise(3102, 1, 2);
    return;
  }
  S.storage = static_cast<std::uint8_t>(requester);
  os_mem_free(S.pending_slot);
  S.pending_slot = slot;
  sim_sms_write(slot);
}

void sms_storage_ind(std::uint8_t* slot) {
  if (slot == nullptr) return;
  storage_msg(slot);
  os_mem_free(slot);
}

// ---- start-up scan ----

void sms_index_reset(std::uintptr_t limit) {
  for (SmsIndexEntry& e : S.index) {
    e.fill(0);
    e[35] = SMS_NO_CONCAT;
  }
  S.concat_count = 0;
  S.limit = static_cast<std::uint8_t>(std::min<std::uintptr_t>(limit, SMS_INDEX_ENTRIES));
}

void sms_scan_start(std::uintptr_t answer) {
  if (answer != sim_result::SMS_READY) {
    S.capacity = 0;
    raise(3158, 1, ptr(block(7)));
    return;  // the storage state stays busy
  }
  S.storage = SMS_ARRIVAL;
  S.scan_location = 1;
  S.scan_done = false;
  // Each read answers at once (5225), which reads the next.
  if (S.limit == 0) {
    S.capacity = 0;
    S.scan_done = true;
    S.storage = SMS_IDLE;
    raise_summary();
    return;
  }
  sim_sms_read(1);
}

void sms_read_result(std::uintptr_t answer, std::uint8_t* slot) {
  if (!S.scan_done && S.scan_location != 0) {
    // Only a read answer carries a record; the others carry the location.
    if (answer == sim_result::SMS_READ && slot != nullptr) {
      slot[3] = S.scan_location;
      storage_msg(slot);
      os_mem_free(slot);
    }
    if (S.scan_location < S.limit) {
      sim_sms_read(++S.scan_location);
      return;
    }
    S.scan_location = 0;
    S.capacity = S.limit;
    S.scan_done = true;
    S.storage = SMS_IDLE;
    raise_summary();
    finish_storage();
    return;
  }
  if (S.storage == SMS_IDLE) {  // no read of ours is waiting
    if (answer == 149 || answer == 148) os_mem_free(slot);
    return;
  }
  const std::uint8_t requester = S.storage;
  S.storage = SMS_IDLE;
  if (answer == 149 || answer == 148) {
    const std::uint8_t location = slot != nullptr ? slot[3] : 0;
    const bool unread = slot != nullptr && slot[0] == 3;
    if (requester != SMS_SILENT)
      raise(3103, 1, ptr(slot));
    else
      os_mem_free(slot);
    if (unread && (S.read_flags & 1) && location != 0) sms_status_set(location, 1);
  } else {
    if (requester != SMS_SILENT) raise(3105, 1, answer == UI_SIM_COMMUNICATION_ERROR ? 3 : 2);
  }
  finish_storage();
}

void sms_read_req(std::uintptr_t requester, std::uint8_t* request) {
  const std::uint8_t flags = request != nullptr ? request[0] : 0;
  const std::uint8_t location = request != nullptr ? request[1] : 0;
  os_mem_free(request);
  if (S.storage != SMS_IDLE) {
    if (requester != SMS_SILENT) raise(3105, 1, 0);
    return;
  }
  if (location == 0 || location > S.capacity) {
    if (requester != SMS_SILENT) raise(3105, 1, 2);
    return;
  }
  S.storage = static_cast<std::uint8_t>(requester);
  S.read_flags = flags;
  sim_sms_read(location);
}

void sms_status_set(std::uint8_t location, std::uint8_t status) {
  S.status_location = location;
  S.status_value = status;
  sim_sms_status_set(location, status);
}

void sms_status_set_result(std::uintptr_t answer, std::uintptr_t location) {
  if (answer != sim_result::SMS_STATUS_SET || location == 0 || location > SMS_INDEX_ENTRIES) return;
  if (location == S.status_location) S.index[location - 1][0] = S.status_value;
  raise(3099);
  raise_summary();
}

// ---- deleting ----

void sms_delete_req(std::uintptr_t requester, std::uintptr_t location) {
  if (S.storage != SMS_IDLE) {
    if (requester != SMS_SILENT) raise(3104, 1, 0);
    return;
  }
  if (location == 0 || location > S.capacity) {
    if (requester != SMS_SILENT) raise(3104, 1, 2);
    return;
  }
  S.storage = static_cast<std::uint8_t>(requester);
  S.delete_location = static_cast<std::uint8_t>(location);
  sim_sms_delete(static_cast<std::uint8_t>(location));
}

void sms_delete_result(std::uintptr_t answer) {
  if (S.delete_location == 0) return;  // no delete of ours is waiting
  const std::uint8_t requester = S.storage;
  const std::uint8_t location = S.delete_location;
  S.storage = SMS_IDLE;
  S.delete_location = 0;
  if (answer != sim_result::SMS_DELETED || location == 0) {
    if (requester != SMS_SILENT) raise(3104, 1, 3);
    finish_storage();
    return;
  }
  SmsIndexEntry& e = S.index[location - 1];
  e[0] &= static_cast<std::uint8_t>(~1u);
  if (e[35] != SMS_NO_CONCAT) {
    const SmsConcatRecord removed = S.concat[e[35]];
    std::array<std::uint8_t, SMS_ADDRESS_FIELD> sender{};
    std::memcpy(sender.data(), e.data() + 16, SMS_ADDRESS_FIELD);
    concat_remove(e[35]);
    // The rest of its window is linked again to its first remaining part.
    std::uint8_t first = SMS_NO_CONCAT;
    for (std::uint8_t i = 0; i < S.concat_count; ++i) {
      SmsConcatRecord& c = S.concat[i];
      if (c.reference != removed.reference || c.sequence < removed.window_start ||
          c.sequence > removed.window_end || !same_address(entry_sender(c.location), sender.data()))
        continue;
      if (first == SMS_NO_CONCAT) {
        first = i;
        c.first_part = 1;
      }
      c.first_record = first;
      c.relinked = 1;
    }
  }
  sms_memory_available_check();
  if (requester != SMS_SILENT) raise(3104, 1, 1);
  raise_summary();
  finish_storage();
}

// ---- reassembly ----

std::uint8_t sms_concat_part_add(SmsReassembly& r, std::uint8_t* slot) {
  const std::uint8_t location = slot != nullptr ? slot[3] : 0;
  const std::uint8_t n = location >= 1 && location <= SMS_INDEX_ENTRIES ? S.index[location - 1][35] : SMS_NO_CONCAT;
  if (n == SMS_NO_CONCAT || n >= S.concat_count) {
    r.slot[0] = static_cast<std::intptr_t>(ptr(slot));
    r.slot[1] = -1;
    r.state = 1;
    return r.state;
  }
  SmsConcatRecord& c = S.concat[n];
  const std::uint8_t s0 = c.window_start, s1 = c.window_end;
  const std::uint8_t w = static_cast<std::uint8_t>(s1 - s0 + 1);
  r.current = n;
  c.relinked = 0;
  if (r.added < SMS_CONCAT_RECORDS) r.list[r.added++] = n;
  r.window = static_cast<std::uint8_t>(s0 / w);
  r.windows = static_cast<std::uint8_t>((c.total - 1) / w);
  if (r.windows > 0) {
    ++r.window;
    ++r.windows;
  }
  const std::uint8_t position = static_cast<std::uint8_t>(c.sequence - s0);
  if (position < SMS_WINDOW_MAX) r.slot[position] = static_cast<std::intptr_t>(ptr(slot));
  std::uint8_t size = 0;
  if (c.total <= w)
    size = c.total;
  else if (r.window * w < c.total)
    size = w;
  else
    size = static_cast<std::uint8_t>(c.total + 1 - s0);
  size = std::min<std::uint8_t>(size, SMS_WINDOW_MAX);
  r.slot[size] = -1;
  if (r.added == size) {
    r.state = 1;
    return r.state;
  }
  for (std::uint8_t i = 0; i < S.concat_count; ++i) {
    const SmsConcatRecord& o = S.concat[i];
    if (o.reference != c.reference || o.sequence < s0 || o.sequence > s1) continue;
    if (!same_address(entry_sender(o.location), entry_sender(c.location))) continue;
    if (std::find(r.list.begin(), r.list.begin() + r.added, i) != r.list.begin() + r.added) continue;
    r.next = i;
    r.state = 3;
    return r.state;
  }
  r.state = 2;
  return r.state;
}

std::uint8_t sms_concat_next_part(const SmsReassembly& r, std::uint8_t position) {
  for (std::uint8_t p = static_cast<std::uint8_t>(position + 1); p < SMS_WINDOW_MAX; ++p) {
    if (r.slot[p] == -1) break;
    if (r.slot[p] != 0) return p;
  }
  return 255;
}

bool sms_concat_same_message(std::uint8_t entry, const SmsConcatRecord& c) {
  if (entry >= SMS_INDEX_ENTRIES) return false;
  const SmsIndexEntry& e = S.index[entry];
  if (e[35] == SMS_NO_CONCAT || e[35] >= S.concat_count) return false;
  const SmsConcatRecord& o = S.concat[e[35]];
  return o.reference == c.reference && o.window_start == c.window_start &&
         same_address(e.data() + 16, entry_sender(c.location));
}

// ---- submitting ----

namespace {
void submit_send(Submit s) {
  S.reference = static_cast<std::uint8_t>(S.reference + 1);
  s.record[14] = S.reference;
  sms_server_send(s.code, s.record);
}
std::uint8_t* refusal() {
  std::uint8_t* e = block(SMS_SEND_ERROR);
  if (e != nullptr) e[1] = 3;
  return e;
}
bool is_refusal(const std::uint8_t* e) { return e != nullptr && e[0] == 0 && e[1] == 3; }

// The answer to the requester of a finished submit.
void submit_answer(std::uint16_t event, std::uint8_t* record, std::uint8_t report_result, std::uint8_t report_cause) {
  const std::uint8_t requester = S.submit;
  if (requester == SMS_SILENT) {
    os_mem_free(record);
  } else if (requester == SMS_SIMTK) {
    os_timer_stop(kSimtkTimer);
    if (!S.simtk_reported) {
      const std::uint8_t report[2] = {report_result, report_cause};
      simp_send_sms_status(report);
    }
    S.simtk_reported = true;
    const bool answer = (S.simtk_flags & 1) != 0;
    S.simtk_flags &= static_cast<std::uint8_t>(~0x08u);
    if (answer)
      raise(event, 1, ptr(record));
    else
      os_mem_free(record);
  } else {
    raise(event, 1, ptr(record));
  }
}
}  // namespace

void sms_submit(std::uintptr_t requester, std::uint8_t* record, std::uintptr_t code) {
  if (record == nullptr) return;
  const Submit s{record, static_cast<std::uint8_t>(code)};
  if (S.submit != SMS_IDLE) {
    if (S.submit == requester && S.queue_count < SMS_SUBMIT_QUEUE) {
      S.queue[S.queue_count++] = s;
      return;
    }
    // Refused: the answer goes to the refused requester; the submit in progress goes on.
    os_mem_free(record);
    if (requester != SMS_SILENT) raise(3114, 1, ptr(refusal()));
    return;
  }
  S.submit = static_cast<std::uint8_t>(requester);
  submit_send(s);
}

void sms_submit_done(std::uint8_t* ack) {
  if (ack == nullptr) return;
  reference_store(S.reference);
  if (S.submit == SMS_IDLE) {
    os_mem_free(ack);
    return;
  }
  if (S.queue_count != 0) {
    os_mem_free(ack);
    const Submit next = S.queue[0];
    std::copy(S.queue.begin() + 1, S.queue.begin() + S.queue_count, S.queue.begin());
    --S.queue_count;
    submit_send(next);
    return;
  }
  ack[0] = S.reference;
  submit_answer(3113, ack, 0, 0);
  S.submit = SMS_IDLE;
}

void sms_submit_result(std::uint8_t* error) {
  if (error == nullptr) return;
  if (S.submit == SMS_IDLE) {
    os_mem_free(error);
    return;
  }
  const bool refused = is_refusal(error);
  const std::uint8_t result = error[0] == 1 ? 0x35 : 0x32, cause = error[0] == 1 ? error[1] : 0;
  submit_answer(3114, error, result, cause);
  if (!refused) {
    S.submit = SMS_IDLE;
    for (std::uint8_t i = 0; i < S.queue_count; ++i) os_mem_free(S.queue[i].record);
    S.queue_count = 0;
  }
}

void simtk_sms_flags_set(std::uint8_t flags, bool reported) {
  S.simtk_flags = flags;
  S.simtk_reported = reported;
}

void simtk_sms_send_timeout() {
  os_timer_stop(kSimtkTimer);
  if (!S.simtk_reported) {
    S.simtk_reported = true;
    const std::uint8_t report[2] = {0x21, 0};
    simp_send_sms_status(report);
  }
  S.simtk_flags &= static_cast<std::uint8_t>(~0x08u);
}

// ---- parameters ----

void sms_params_read_req(std::uintptr_t requester, std::uintptr_t) {
  if (S.params != SMS_IDLE) {
    raise(requester == SMS_PARAMS_ALTERNATE ? 3230 : 3109, 1, 0);
    return;
  }
  S.params = static_cast<std::uint8_t>(requester);
  os_mem_free(S.params_record);
  S.params_record = block(SMS_PARAMS_RECORD);
  if (S.params_record == nullptr) {
    S.params = SMS_IDLE;
    return;
  }
  sim_sms_params_read(S.params_record);
}

void sms_params_read_result(std::uintptr_t answer) {
  const std::uint8_t requester = S.params;
  std::uint8_t* r = S.params_record;
  S.params = SMS_IDLE;
  S.params_record = nullptr;
  if (r == nullptr) return;
  if (answer != sim_result::SMS_PARAMS_READ) {
    os_mem_free(r);
    raise(requester == SMS_PARAMS_ALTERNATE ? 3230 : 3109, 1, 1);
    return;
  }
  // Absent parameters come from the settings.
  const std::uint8_t absent = r[1];
  if (absent & 0x01) ee_var_read(r + 5, 12, 1845);
  if (absent & 0x02) ee_var_read(r + 17, 12, 1842);
  if (absent & 0x04) ee_var_read(r + 2, 1, 1843);
  if (absent & 0x08) ee_var_read(r + 3, 1, 1846);
  if (absent & 0x10) ee_var_read(r + 4, 1, 1847);
  r[1] = 0xE0;
  if (requester == SMS_SILENT)
    os_mem_free(r);
  else
    raise(requester == SMS_PARAMS_ALTERNATE ? 3231 : 3110, 1, ptr(r));
}

void sms_params_write_req(std::uintptr_t requester, std::uint8_t* record) {
  if (record == nullptr) return;
  if (S.params != SMS_IDLE) {
    os_mem_free(record);
    raise(3131, 1, 0);
    return;
  }
  S.params = static_cast<std::uint8_t>(requester);
  os_mem_free(S.params_record);
  S.params_record = record;
  sim_sms_params_write(record);
}

void sms_params_write_result(std::uintptr_t answer) {
  std::uint8_t* r = S.params_record;
  S.params = SMS_IDLE;
  S.params_record = nullptr;
  if (r == nullptr) return;
  if (answer == sim_result::SMS_PARAMS_WRITTEN) {
    const std::uint8_t absent = r[1];
    if (!(absent & 0x01)) ee_var_write(r + 5, 12, 1845);
    if (!(absent & 0x02)) ee_var_write(r + 17, 12, 1842);
    if (!(absent & 0x04)) ee_var_write(r + 2, 1, 1843);
    if (!(absent & 0x08)) ee_var_write(r + 3, 1, 1846);
    if (!(absent & 0x10)) ee_var_write(r + 4, 1, 1847);
    raise(3131, 1, 1);
  } else {
    raise(3109, 1, 2);
  }
  os_mem_free(r);
}

// ---- memory state and answers ----

void sms_memory_status_set(std::uintptr_t requester, std::uintptr_t memory, std::uintptr_t value) {
  if (requester != SMS_SILENT || app_state() != 6 || memory > 2) return;
  S.memory[memory] = static_cast<std::uint8_t>(value);
  sms_memory_available_check();
}
void sms_memory_status_reset(std::uintptr_t requester, std::uintptr_t memory) {
  if (requester != SMS_SILENT || memory > 2) return;
  S.memory[memory] = 2;
}

void sms_memory_available_check() {
  if (ui_word(77) != 1 || !memory_flag_full()) return;
  if (S.hooks.cs_sms_memory_available != nullptr) {
    S.hooks.cs_sms_memory_available();
    return;
  }
  EsimTrace("\nCS_SMS_MEMORY_AVAILABLE called\n");
  sms_memory_available_ddi();
}

void sms_memory_full_set(std::uintptr_t flag) {
  if (flag == 1) memory_flag_set(true);
}

void sms_mt_ack(std::uint8_t* ack) {
  if (ack == nullptr) return;
  if (S.last_received != nullptr) {
    std::uint8_t* r = S.last_received;
    S.last_received = nullptr;
    if (S.hooks.mwi_store_check != nullptr)
      S.hooks.mwi_store_check(r);
    else
      os_mem_free(r);
  }
  if (!class0(ack[3])) memory_flag_set(true);
  network_ack(ack);
}

void sms_mt_reject(std::uint8_t* error) {
  if (error == nullptr) return;
  os_mem_free(S.last_received);
  S.last_received = nullptr;
  if (error[0] == 1 && error[1] == SMS_CAUSE_MEMORY_EXCEEDED) memory_flag_set(false);
  network_error(error);
}

void sms_memory_status_reply(std::uint8_t* answer) {
  // The SIM toolkit's download answer: {length, .., data from byte 15}.
  const std::uint8_t* last = S.last_received;
  if (answer != nullptr && answer[0] != 0) {
    std::uint8_t* ack = block(SMS_RECEIVE_ACK);
    if (ack != nullptr) {
      ack[0] = 1;
      ack[2] = last != nullptr ? last[16] : 0;
      ack[3] = last != nullptr ? last[17] : 0;
      const std::size_t n = std::min<std::size_t>(answer[0], SMS_RECEIVE_ACK - 15);
      ack[4] = static_cast<std::uint8_t>(n);
      ack[5] = 7;
      std::memcpy(ack + 15, answer + 15, std::min<std::size_t>(n, SMS_RECEIVE_ACK - 15));
      sms_mt_ack(ack);
    }
  } else {
    std::uint8_t* e = block(SMS_RECEIVE_ERROR);
    if (e != nullptr) {
      const std::uint8_t v[5] = {1, 111, 1, 0, 212};
      std::memcpy(e, v, 5);
      sms_mt_reject(e);
    }
  }
  os_mem_free(answer);
}

void sms_index_reply(std::uintptr_t requester) {
  std::uint8_t* m = summary();
  if (requester == SMS_SILENT) {
    os_mem_free(m);
    return;
  }
  raise(app_state() == 6 ? 3115 : 3116, 1, ptr(m));
}

// ---- by name ----

bool sms_server_call(const char* name, std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  auto* pa = reinterpret_cast<std::uint8_t*>(a);
  auto* pb = reinterpret_cast<std::uint8_t*>(b);
  const std::string n = name;
  if (n == "sms_client_init") sms_client_init();
  else if (n == "sms_index_reset") sms_index_reset(a);
  else if (n == "sms_storage_ind") sms_storage_ind(pa);
  else if (n == "sms_delete_result") sms_delete_result(a);
  else if (n == "sms_memory_status_set") sms_memory_status_set(a, b, c);
  else if (n == "sms_memory_status_reset") sms_memory_status_reset(a, b);
  else if (n == "sms_store_request") sms_store_request(a, pb);
  else if (n == "sms_read_req") sms_read_req(a, pb);
  else if (n == "sms_delete_req") sms_delete_req(a, b);
  else if (n == "sms_submit") sms_submit(a, pb, c);
  else if (n == "sms_mt_receive") sms_mt_receive(pa);
  else if (n == "sms_memory_available_check") sms_memory_available_check();
  else if (n == "sms_memory_full_set") sms_memory_full_set(a);
  else if (n == "sms_params_read_req") sms_params_read_req(a, b);
  else if (n == "sms_params_write_req") sms_params_write_req(a, pb);
  else if (n == "sms_read_result") sms_read_result(a, pb);
  else if (n == "sms_store_result") sms_store_result(a, b, c);
  else if (n == "sms_status_set_result") sms_status_set_result(a, b);
  else if (n == "sms_params_read_result") sms_params_read_result(a);
  else if (n == "sms_params_write_result") sms_params_write_result(a);
  else if (n == "sms_scan_start") sms_scan_start(a);
  else if (n == "sms_mt_ack") sms_mt_ack(pa);
  else if (n == "sms_mt_reject") sms_mt_reject(pa);
  else if (n == "sms_submit_done") sms_submit_done(pa);
  else if (n == "sms_submit_result") sms_submit_result(pa);
  else if (n == "sms_index_reply") sms_index_reply(a);
  else if (n == "sms_memory_status_reply") sms_memory_status_reply(pa);
  else if (n == "simtk_sms_send_timeout") simtk_sms_send_timeout();
  else return false;
  return true;
}
