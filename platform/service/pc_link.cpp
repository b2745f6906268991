/*
 * Answers requests from a linked PC and carries out the resets it asks for. The sender's address
 * is kept in one shared state object, so it must be stored before a reply is built; the reply is
 * then filled in and handed to the router. A reset writes EEPROM blocks, refreshes the checksum,
 * raises UI events and leaves a result code that a later reply carries. The checksum and user
 * agent helpers stand apart from that state.
 */
#include "platform/service/pc_link.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "platform/drivers/ddi.h"
#include "platform/drivers/power_up.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/objects/zimlink.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/router/router.h"

namespace {

struct Service {
  std::uint8_t media = 0, device = 0, object = 0;  // the last request's return address
  std::uint8_t link_mode = 0;
  std::uint8_t reset_result = 0;
  std::array<std::uint16_t, PC_STAT_COUNTERS> counters{};
};
Service g;

// The default calibration blocks: the handset's constants may be zero here, the record at
// 342 is given.
struct Block {
  std::uint16_t address, length;
};
constexpr std::array<Block, 4> kFirstBlocks = {{{348, 2}, {350, 2}, {352, 1}, {356, 8}}};
constexpr std::array<Block, 6> kOtherBlocks = {{{364, 4}, {478, 4}, {368, 44}, {482, 44}, {412, 20}, {526, 20}}};
constexpr std::uint16_t kResetZeros = 331, kFeatureRecord = 336, kRecord342 = 342;
constexpr std::array<std::uint8_t, 4> kRecord342Data = {1, 5, 61, 98};
constexpr std::size_t kVersionMax = 7;

// The length must not exceed 44, the size of the zero buffer and the longest block in the tables.
bool zeros(std::uint16_t address, std::uint16_t length) {
  std::array<std::uint8_t, 44> z{};
  return ee_write(address, z.data(), length);
}

// Keeps the earliest nonzero code, so a storage failure is not overwritten by a later step.
void result_first(std::uint8_t value) {
  if (g.reset_result == 0) g.reset_result = value;
}

}  // namespace

// There is one slot: a newer request replaces the address, and replies built afterwards go to the
// newer sender.
void pc_return_address_set(const std::uint8_t* request) {
  g.media = request[ZL_MEDIA];
  g.device = request[ZL_TX_DEVICE];
  g.object = request[ZL_TX_OBJECT];
}
std::uint8_t pc_link_mode() { return g.link_mode; }
void pc_link_mode_set(std::uint8_t mode) { g.link_mode = mode; }

std::uint8_t* pc_reply_new(std::uint8_t** data, std::uint8_t code, std::size_t n) {
  // The 16-bit length field holds n + 3, so n may be at most 0xFFFC. With n = 1 the field is 4 and
  // the payload starts at offset 9.
  if (n > 0xFFFF - 3) return nullptr;
  auto* r = static_cast<std::uint8_t*>(os_mem_alloc_nowait(n + 9 + PC_REPLY_SPARE));
  if (r == nullptr) return nullptr;
  std::memset(r, 0, n + 9 + PC_REPLY_SPARE);
  r[ZL_MEDIA] = g.media;
  r[ZL_RX_DEVICE] = g.device;
  r[ZL_TX_DEVICE] = 0;
  r[ZL_RESOURCE] = PC_RESOURCE;
  store_be16(r + ZL_LENGTH, static_cast<std::uint16_t>(n + 3));
  r[ZL_RX_OBJECT] = g.object;
  r[ZL_TX_OBJECT] = 1;
  r[8] = code;
  if (data) *data = r + 9;
  return r;
}

// Takes ownership of the reply: it is freed here when the router refuses it, so the caller must
// not touch it afterwards.
void pc_reply_send(std::uint8_t* reply) {
  if (reply == nullptr) return;
  // Applied at send time, so the mode in force now decides, not the one when the reply was built.
  if (g.link_mode == PC_LINK_MODE_COPY) reply[ZL_RESOURCE] = PC_RESOURCE_COPY;
  if (router_msg_send(reply) != 0) os_mem_free(reply);
}

void pc_unsupported_reply(std::uint8_t code) {
  std::uint8_t* data = nullptr;
  std::uint8_t* r = pc_reply_new(&data, PC_REPLY_UNSUPPORTED, 1);
  if (r == nullptr) return;
  data[0] = code;
  pc_reply_send(r);
}

// Adds the bytes modulo 65536, leaving out the two at EE_CHECKSUM_SKIP. On a failed read *sum
// stays untouched.
bool ee_checksum_sum(std::uint16_t* sum) {
  std::array<std::uint8_t, EE_CHECKSUM_LAST - EE_CHECKSUM_FIRST + 1> bytes{};
  if (!ee_read(EE_CHECKSUM_FIRST, bytes.data(), static_cast<std::uint16_t>(bytes.size()))) return false;
  std::uint16_t s = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const std::size_t address = EE_CHECKSUM_FIRST + i;
    if (address == EE_CHECKSUM_SKIP || address == EE_CHECKSUM_SKIP + 1u) continue;
    s = static_cast<std::uint16_t>(s + bytes[i]);
  }
  *sum = s;
  return true;
}

bool ee_checksum_store() {
  std::uint16_t sum = 0;
  if (!ee_checksum_sum(&sum)) return false;
  std::uint8_t b[2];
  store_le16(b, sum);
  return ee_write(EE_CHECKSUM_AT, b, 2);
}

// "V 5.12" gives "OrvelZ7K4/1.0 (5.12)". A version run longer than seven characters is dropped
// whole, not cut, which leaves the parentheses empty.
std::size_t user_agent_format(const char* version_text, char* out, std::size_t size) {
  char version[kVersionMax + 1] = {};
  if (version_text && version_text[0] == 'V' && version_text[1] == ' ') {
    std::size_t n = 0;
    const char* p = version_text + 2;
    while ((p[n] >= '0' && p[n] <= '9') || p[n] == '.' || p[n] == 'W') ++n;
    if (n <= kVersionMax) std::memcpy(version, p, n);
  }
  const int w = std::snprintf(out, size, "Orvel%s/%s (%s)", "Z7K4", "1.0", version);
  // snprintf reports the untruncated length, so a cut text is counted as size - 1; an error or a
  // zero size gives 0.
  return w < 0 ? 0 : static_cast<std::size_t>(w) < size ? static_cast<std::size_t>(w) : size ? size - 1 : 0;
}

const char* user_agent_get() {
  static char text[64];
  // The static initialiser formats the text once, on the first call; later calls return the same
  // buffer.
  static const bool built = (user_agent_format(sw_version_text_get(), text, sizeof text), true);
  (void)built;
  return text;
}

void pc_reset_request(std::uint8_t mask, std::uint8_t value) {
  os_timer_start(PC_T_RESET_NOTE, PC_RESET_NOTE_TICKS);
  g.reset_result = 0;
  if (mask & (PC_RESET_CALIBRATION | PC_RESET_COUNTERS)) {
    zeros(kResetZeros, 4);
    if (mask & PC_RESET_CALIBRATION) {
      bool ok = true;
      // zeros() stands left of && so the remaining blocks are still written after one fails.
      for (const Block& b : kFirstBlocks) ok = zeros(b.address, b.length) && ok;
      if (!ok) result_first(1);
      ok = true;
      for (const Block& b : kOtherBlocks) ok = zeros(b.address, b.length) && ok;
      if (!ok) result_first(2);
      // The product's feature defaults fill nothing here.
      if (!zeros(kFeatureRecord, 4)) result_first(3);
      if (!ee_write(kRecord342, kRecord342Data.data(), kRecord342Data.size())) result_first(4);
    }
    if (mask & PC_RESET_COUNTERS) {
      g.counters = {};
      std::array<std::uint8_t, PC_PERSISTENT_COUNTER_BYTES> z{};
      if (!ee_var_write(z.data(), z.size(), PC_PERSISTENT_COUNTERS)) result_first(5);
    }
    // Must follow the writes above, because the sum is read back from EEPROM.
    ee_checksum_store();
  }
  (void)value;
  // The all bit takes precedence: the two narrower events are not raised as well.
  if (mask & PC_RESET_UI_ALL) {
    ui_pc_link_event_2400(1, 0xFFFF);
    result_first(24);
  } else {
    if (mask & PC_RESET_UI_4) {
      ui_pc_link_event_2400(1, 4);
      result_first(25);
    }
    if (mask & PC_RESET_UI_2) {
      ui_pc_link_event_2400(1, 2);
      result_first(26);
    }
  }
  // With no UI event raised, the reset is finished here and its result is reported at once.
  if (!(mask & (PC_RESET_UI_ALL | PC_RESET_UI_4 | PC_RESET_UI_2))) pc_link_state_note(1);
}

std::uint8_t pc_reset_result() { return g.reset_result; }

// A zero argument leaves the note timer running. The reply goes out only for origin flags 1 and 3.
void pc_link_state_note(std::uint8_t done) {
  if (done) os_timer_stop(PC_T_RESET_NOTE);
  if (EepromOriginFlag != 1 && EepromOriginFlag != 3) return;
  std::uint8_t* data = nullptr;
  std::uint8_t* r = pc_reply_new(&data, PC_REPLY_RESET, 1);
  if (r == nullptr) return;
  data[0] = g.reset_result;
  pc_reply_send(r);
}

void pc_first_start() {
  if (EepromOriginFlag != 2) return;
  // Each pass clears the previous result, so only the last one's remains. The flag is 2 here, so
  // pc_link_state_note sends no reply.
  for (std::uint8_t mask : {PC_RESET_UI_ALL, PC_RESET_UI_4, PC_RESET_UI_2, PC_RESET_COUNTERS}) pc_reset_request(mask, 0);
}

// The index counts from 1; 0 or a value past the end reads as 0.
std::uint16_t pc_stat_counter(std::size_t index) { return index >= 1 && index <= PC_STAT_COUNTERS ? g.counters[index - 1] : 0; }

void pc_service_reset() { g = Service{}; }
