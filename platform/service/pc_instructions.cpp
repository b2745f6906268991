// The instruction set of the PC test link. Every argument is read from inside the request: a
// request too short for its arguments, or one whose inner length reaches past its end, gets
// the row's failure reply and changes nothing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "host/services/shell_services.h"
#include "platform/drivers/audio_server.h"
#include "platform/drivers/ddi.h"
#include "platform/drivers/dsp_if.h"
#include "platform/drivers/energy.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/hw_services.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_trace.h"
#include "platform/link/link.h"
#include "platform/router/router.h"
#include "platform/objects/zimlink.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/fs/pmm_file.h"
#include "platform/pmm/pmm_record.h"
#include "platform/service/pc_link.h"
#include "platform/service/pc_service.h"

namespace {

// Handlers return one of these two codes. kUnsupported is for a request too short for its
// arguments or a code with no row. kDone says only that the instruction was handled, not that a
// reply went out: some rows end with kDone and send nothing.
constexpr std::uint8_t kUnsupported = 255;
constexpr std::uint8_t kDone = 0;
// 56 counters of two bytes plus the three leading bytes make 115 data bytes, the same size as the
// largest reply of chunk_lookup (6 * 16 + 19).
constexpr std::size_t kCountersReadMax = 56;
constexpr std::size_t kPersistentCounters = PC_PERSISTENT_COUNTER_BYTES / 2;
constexpr std::size_t kTextMax = 50;
constexpr std::size_t kChunkRecords = 6, kChunkRecordBytes = 16;
// The setting block of 450 bytes travels in two parts: chunk 0 holds 250 bytes and chunk 1 the
// other 200.
constexpr std::size_t kBlockChunk = 250, kBlockBytes = 450;
// place() cuts each length to this value and memory_access sizes its read buffer with it, so both
// must keep using the same constant.
constexpr std::size_t kMemoryMax = 112;
constexpr std::uint16_t kPollsMax = 4095;
constexpr std::uint8_t kRecordGroup = 171;
constexpr std::uint16_t kEeWord360 = 360, kEeFeatures = 336;
// Used as a divisor: a time in the request divided by 24 gives timer ticks, so 2400 becomes 100.
constexpr std::uint16_t kKeyUpTicksPerMs = 24;

// The operator logo capability (our handset: a logo of 72 by 14, one plane).
constexpr std::uint16_t kLogoCapability = 0x0048;
constexpr std::size_t kLogoBitmapBytes = 126;

// The ramp tables of the hardware variant by band (handset constants; a straight ramp here).
constexpr std::array<std::uint8_t, 64> ramp(std::uint8_t step) {
  std::array<std::uint8_t, 64> r{};
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = static_cast<std::uint8_t>(i * step);
  return r;
}
constexpr std::array<std::array<std::uint8_t, 64>, 2> kRamps = {ramp(2), ramp(3)};

// Memory and EEPROM access by identifier (256-289): each names one EEPROM field, and some
// name one of the service's variables.
struct EeField {
  // A length of 0 marks an identifier without a field; place() then returns an empty Place.
  std::uint16_t address, length;
};
constexpr std::uint16_t kIdFirst = 256;
// Indexed by identifier minus 256, so the order of the rows is part of the protocol: identifier
// 258 is row 2, two bytes at 314. The rows from 278 on are empty and only keep the range up to 289
// valid.
constexpr std::array<EeField, 34> kEeFields = {{
    {288, 28}, {312, 2},  {314, 2},  {331, 4},  {336, 4},  {340, 2}, {342, 4}, {348, 2}, {350, 2},
    {352, 1},  {356, 8},  {360, 2},  {364, 4},  {368, 44}, {408, 4}, {412, 20}, {478, 4}, {482, 44},
    {526, 20}, {590, 1},  {592, 1},  {594, 2},  {0, 0},    {0, 0},   {0, 0},   {0, 0},   {0, 0},
    {0, 0},    {0, 0},    {0, 0},    {0, 0},    {0, 0},    {0, 0},   {0, 0},
}};

// State that outlives a single request. pc_instructions_reset puts all of it back to the defaults;
// the Java agent's state lives apart in g_agent and is not touched by that.
struct Instructions {
  // Chosen by instruction 152 or by the calibration instructions, and used later by instruction
  // 127, which carries no channel of its own.
  std::uint8_t band = 0;
  std::uint8_t key = 0;  // the key instruction 176 holds down
  // Read and written through memory area 2. Bit 6 of the first byte is also what instruction 176
  // reports for kind 3.
  std::array<std::uint8_t, 2> status{};  // the hardware's two status bytes (area 2)
  std::uint8_t loop_register = 0;        // the ASIC byte only the audio loop test uses
  std::uint8_t link_state = 0;           // instruction 148
  std::uint8_t kept_power_state = 0;     // the display test's
};
Instructions g;

// A view of the request's bytes, which it does not own. Code that indexes b directly must have
// checked has() first; at() needs no check because it yields 0 past the end.
struct Request {
  const std::uint8_t* b;
  std::size_t size;
  std::uint8_t at(std::size_t i) const { return i < size ? b[i] : 0; }
  bool has(std::size_t n) const { return size >= n; }  // bytes 0..n-1 are there
};

// A reply with n data bytes, filled by fill (data, n) and sent.
template <typename F>
void reply(std::uint8_t code, std::size_t n, F fill) {
  std::uint8_t* data = nullptr;
  std::uint8_t* r = pc_reply_new(&data, code, n);
  if (r == nullptr) return;
  fill(data);
  pc_reply_send(r);
}
void reply_bytes(std::uint8_t code, std::initializer_list<std::uint8_t> bytes) {
  reply(code, bytes.size(), [&](std::uint8_t* d) { std::copy(bytes.begin(), bytes.end(), d); });
}

// EEPROM words are stored low byte first, while the request fields read with load_be16 are high
// byte first. Copying one into the other without conversion would swap the bytes.
std::uint16_t ee_word(std::uint16_t address) {
  std::uint8_t b[2] = {};
  ee_read(address, b, 2);
  return load_le16(b);
}

// The count a counter request may touch (first 1-based).
std::size_t counter_bounds(std::size_t set_size, std::size_t first, std::size_t count, bool read) {
  if (first == 0 || first > set_size || count == 0) return 0;
  if (first + count >= set_size) count = set_size - first + 1;
  if (read && count > kCountersReadMax) count = kCountersReadMax;
  return count;
}

// Passes the request from its code byte onward to the DSP behind a three-byte head. Code 7 also
// gets the EEPROM word at 360 appended, low byte first.
std::uint8_t dsp_data(const Request& q) {
  const std::uint8_t code = q.b[8];
  const bool with_word = code == 7;
  std::vector<std::uint8_t> message = {0, 2, static_cast<std::uint8_t>(zl_frame_length(q.b) - 1 + (with_word ? 1 : 0))};
  message.insert(message.end(), q.b + 8, q.b + q.size);
  if (with_word) {
    std::uint8_t w[2];
    store_le16(w, ee_word(kEeWord360));
    message.insert(message.end(), w, w + 2);
  }
  pc_dsp_post(message.data(), message.size());
  // Only these codes are acknowledged here. Code 4 is acknowledged unless its first argument is
  // 16, and the remaining codes end without a reply from this function.
  if (code == 7 || code == 8 || code == 11 || code == 14 || (code == 4 && q.at(9) != 16)) reply(code, 0, [](std::uint8_t*) {});
  return kDone;
}

std::uint8_t counters_read(const Request& q) {
  if (!q.has(12)) return kUnsupported;
  const std::uint8_t set = q.b[9], first = q.b[10];
  // An unknown set gets size 0 and so count 0. The peer then receives a normal reply with its own
  // set and first numbers and no counters.
  const std::size_t size = set == 1 ? kPersistentCounters : set == 2 ? PC_STAT_COUNTERS : 0;
  const std::size_t count = size ? counter_bounds(size, first, q.b[11], true) : 0;
  std::array<std::uint8_t, PC_PERSISTENT_COUNTER_BYTES> persistent{};
  if (set == 1) ee_var_read(persistent.data(), persistent.size(), PC_PERSISTENT_COUNTERS);
  reply(115, 3 + 2 * count, [&](std::uint8_t* d) {
    d[0] = set;
    d[1] = first;
    d[2] = static_cast<std::uint8_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
      // first counts from 1, so first 3 begins at index 2, which is bytes 4 and 5 of the
      // persistent image. first 0 cannot underflow here, because counter_bounds has already made
      // count 0.
      const std::size_t k = first - 1 + i;
      const std::uint16_t v = set == 2 ? pc_stat_counters()[k] : load_le16(persistent.data() + 2 * k);
      store_le16(d + 3 + 2 * i, v);
    }
  });
  return kDone;
}

// Set 2 clears all the statistics counters in memory, set 1 all the persistent ones, and set 3 the
// single persistent counter named by first. Any other set changes nothing but is acknowledged like
// the rest.
std::uint8_t counters_clear(const Request& q) {
  if (!q.has(12)) return kUnsupported;
  const std::uint8_t set = q.b[9], first = q.b[10];
  if (set == 2) {
    std::fill(pc_stat_counters(), pc_stat_counters() + PC_STAT_COUNTERS, std::uint16_t{0});
  } else if (set == 1) {
    const std::array<std::uint8_t, PC_PERSISTENT_COUNTER_BYTES> zeros{};
    ee_var_write(zeros.data(), zeros.size(), PC_PERSISTENT_COUNTERS);
  } else if (set == 3 && first >= 1 && first <= kPersistentCounters) {
    std::array<std::uint8_t, PC_PERSISTENT_COUNTER_BYTES> b{};
    // The variable is read, changed and written back whole, so the neighbouring counters survive.
    // If the read fails nothing is written, since the zeroed buffer would otherwise wipe the
    // entire set.
    if (ee_var_read(b.data(), b.size(), PC_PERSISTENT_COUNTERS)) {
      store_le16(b.data() + 2 * (first - 1), 0);
      ee_var_write(b.data(), b.size(), PC_PERSISTENT_COUNTERS);
    }
  }
  // The persistent counters lie in the EEPROM, so its stored checksum must follow the write. Set 2
  // is memory only and needs none.
  if (set == 1 || set == 3) ee_checksum_store();
  reply(116, 0, [](std::uint8_t*) {});
  return kDone;
}

// Kind 2 forwards a message whose length byte is in the request; kind 3 builds a fixed four-byte
// message from two request bytes, in swapped order. Both answer with the kind.
std::uint8_t dsp_message(const Request& q) {
  if (!q.has(10)) return kUnsupported;
  const std::uint8_t kind = q.b[9];
  if (kind == 2) {
    if (!q.has(11)) return kUnsupported;
    // The copied span is the length byte, the byte after it and as many further bytes as the
    // length says. Length 3 gives n = 5, bytes 10 to 14, so the request needs at least 15 bytes.
    // The largest span is 255 + 2 = 257, which is what the buffer below is sized for.
    const std::size_t n = std::size_t{q.b[10]} + 2;
    if (10 + n > q.size) return kUnsupported;  // the inner length reaches past the request
    // A message starting with 112 is forwarded only if its next byte is 4 to 18. A refused one is
    // dropped without a sign to the peer: reply 118 is the same in both cases.
    const bool refused = q.at(11) == 112 && (q.at(12) < 4 || q.at(12) > 18);
    if (!refused) {
      std::array<std::uint8_t, 2 + 257> m{};
      m[0] = 0;
      m[1] = 2;
      std::memcpy(m.data() + 2, q.b + 10, n);
      pc_dsp_post(m.data(), 2 + n);
    }
  } else if (kind == 3) {
    if (!q.has(12)) return kUnsupported;
    const std::uint8_t m[4] = {3, 1, q.b[11], q.b[10]};
    pc_dsp_post(m, sizeof m);
  } else {
    return kUnsupported;
  }
  reply_bytes(118, {kind});
  return kDone;
}

// Hands the 64 mask bytes at 9 to 72 to the trace, together with the sender's address as the place
// to send to. Both lengths are checked: 73 bytes must be there, and the frame's own length must be
// at least 67, which is 3 plus the 64 mask bytes.
std::uint8_t trace_configure(const Request& q) {
  const std::size_t length = zl_frame_length(q.b);
  if (length < 67 || !q.has(73)) {
    reply_bytes(112, {0});
    return kDone;
  }
  unsigned sum = 0;
  for (std::size_t i = 9; i < 73; ++i) sum += q.b[i];
  // A mask of zeros selects nothing, so the device is passed as 0 instead of the sender's. The sum
  // of 64 bytes is at most 16320 and cannot wrap to a false zero.
  mcu_trace_configure(q.b[ZL_MEDIA], sum == 0 ? 0 : q.b[ZL_TX_DEVICE], q.b[ZL_TX_OBJECT], q.b + 9);
  pc_trace_configured_set(true);
  reply_bytes(112, {1});
  return kDone;
}

// The low four mask bits choose which bytes of the record are taken from the request; the others
// keep their stored value. Mask 5 replaces bytes 0 and 2 with request bytes 10 and 12. With mask 0
// or an unreadable record nothing is written, and the reply does not tell the difference.
std::uint8_t record_replace(const Request& q) {
  if (!q.has(14)) return kUnsupported;
  const std::uint8_t mask = q.b[9];
  if (mask != 0) {
    std::uint8_t rec[4] = {};
    if (ee_read(EE_RECORD_342, rec, 4)) {
      for (int k = 0; k < 4; ++k)
        if (mask & (1u << k)) rec[k] = q.b[10 + k];
      ee_write(EE_RECORD_342, rec, 4);
      ee_checksum_store();
    }
  }
  reply(137, 0, [](std::uint8_t*) {});
  return kDone;
}

// Rounds to the nearest integer and holds the result inside 16 bits: a negative value becomes 0
// and anything from 65535 up becomes 65535.
std::uint16_t rounded(double v) { return v <= 0 ? 0 : v >= 65535 ? 65535 : static_cast<std::uint16_t>(v + 0.5); }

// Turns a channel's raw value into the number instruction 145 reports. With the constants here
// channel 2 gives 0.108064516 * 1000, rounded to 108, and channel 5 gives 16. A channel without a
// conversion yields 0xFFFF.
std::uint16_t converted(std::uint8_t channel) {
  constexpr std::uint16_t kRawStatus = 0;   // the simulated hardware's status query
  constexpr std::uint16_t kRawCharger = 1;  // the charger stub
  switch (channel) {
    case 2: return rounded((kRawStatus * 0.007258065 + 0.108064516) * 1000);
    case 3:
    case 7: return kRawStatus;
    case 4: {
      const double raw = kRawStatus;
      // Must come before the next line, which divides by raw.
      if (raw == 0) return 0;
      const double ratio = (102300 / raw - 100) * 0.02127659574468085;
      const double t = 1 / (std::log(ratio) * 0.00024449877750611245 + 0.0033540164346805303);
      return rounded(t * 100);
    }
    case 5: return rounded(kRawCharger * 0.016129032258064516 * 1000);
    default: return 0xFFFF;
  }
}

// Judges the motor by its effect on ADC channel 4. One reading with the motor off is the base,
// then 20 readings are taken with it on and 20 with it off again. Result 10 means the value stayed
// raised while on, 11 that it fell below the base after switching off, and 0 that neither was
// seen.
std::uint8_t vibra_test() {
  vibra_set(0, 0);
  const std::uint16_t base = adc_read(4);
  vibra_set(32, 0);
  std::uint16_t maximum = 0, last = 0;
  for (int i = 0; i < 20; ++i) maximum = std::max(maximum, last = adc_read(4));
  // The last reading must keep more than a quarter of the rise, so one short peak is not enough.
  // With base 400 and maximum 440 the limit is 410: a last reading of 415 gives 10, one of 405
  // gives 0.
  std::uint8_t result = last > base + (maximum - base) / 4 ? 10 : 0;
  vibra_set(0, 0);
  std::uint16_t minimum = 0xFFFF;
  for (int i = 0; i < 20; ++i) minimum = std::min(minimum, last = adc_read(4));
  // The same quarter rule downwards, tried only if the first test found nothing. With base 400 and
  // minimum 360 the last reading must be below 390.
  if (result == 0 && last < base - (base - minimum) / 4) result = 11;
  reply_bytes(161, {result, static_cast<std::uint8_t>(maximum >> 8), static_cast<std::uint8_t>(maximum),
                    static_cast<std::uint8_t>(minimum >> 8), static_cast<std::uint8_t>(minimum)});
  return kDone;
}

// Counts how many polls fit before the hardware counter changes, as a measure of how fast the loop
// runs. The limit of 4095 ends the loop even if the counter stands still. The count is sent low
// byte first.
std::uint8_t counter_polls() {
  const std::uint16_t start = os_timer_hw_counter();
  std::uint16_t count = 0;
  while (count < kPollsMax && os_timer_hw_counter() == start) ++count;
  reply(162, 2, [&](std::uint8_t* d) { store_le16(d, count); });
  return kDone;
}

// Finds a chunk by its tag through the hook and returns up to six of its 16-byte records, starting
// after the first skip ones. Without a hook the chunk counts as not found.
std::uint8_t chunk_lookup(const Request& q, const PcServiceHooks& hooks) {
  if (!q.has(15)) return kUnsupported;
  const std::uint32_t tag = load_be32(q.b + 9);
  const std::uint8_t skip = q.b[13];
  const std::size_t count = std::min<std::size_t>(q.b[14], kChunkRecords);
  PcChunk chunk;
  const bool found = hooks.chunk_first && hooks.chunk_first(tag, &chunk);
  // The reply is sized by the records asked for, not by those found, so the peer must go by byte
  // 18. With skip 4 and count 6 on a chunk of 6 records, the reply has 115 data bytes but byte 18
  // says 2.
  reply(153, count * kChunkRecordBytes + 19, [&](std::uint8_t* d) {
    d[0] = found ? 1 : 0;
    store_be32(d + 1, tag);
    d[17] = skip;
    if (!found) return;
    store_be32(d + 5, chunk.kind);
    std::memcpy(d + 9, chunk.after.data(), chunk.after.size());
    std::size_t returned = 0;
    for (std::size_t i = 0; i < count && skip + i < chunk.record_count; ++i, ++returned)
      std::memcpy(d + 19 + i * kChunkRecordBytes, chunk.records + (skip + i) * kChunkRecordBytes, kChunkRecordBytes);
    d[18] = static_cast<std::uint8_t>(returned);
  });
  return kDone;
}

// Kind 0 reads a chunk, 1 writes one, 2 reports the sizes and 3 the block's EEPROM offset. The
// chunk arithmetic is valid only for a block of exactly 450 bytes, so a variable of another size
// is refused before any access.
std::uint8_t setting_block(const Request& q) {
  if (!q.has(12)) return kUnsupported;
  const std::uint8_t kind = q.b[9];
  const std::uint16_t chunk = load_be16(q.b + 10);
  const EeVarDef* def = ee_var_find(PC_SETTING_BLOCK);
  if (def == nullptr || def->size != kBlockBytes) return kUnsupported;
  switch (kind) {
    case 0: {
      std::array<std::uint8_t, kBlockChunk> part{};
      // The chunk number is tested first, so a number above 1 never reaches the EEPROM. Chunk 1
      // reads only 200 bytes, but the reply still carries 250; the last 50 are the zeros the
      // buffer started with.
      if (chunk > 1 || !ee_read(static_cast<std::uint16_t>(def->offset + chunk * kBlockChunk), part.data(),
                                static_cast<std::uint16_t>(chunk == 0 ? kBlockChunk : kBlockBytes - kBlockChunk))) {
        reply_bytes(175, {254});
        break;
      }
      reply(175, 3 + kBlockChunk, [&](std::uint8_t* d) {
        d[0] = 0;
        d[1] = q.b[10];
        d[2] = q.b[11];
        std::memcpy(d + 3, part.data(), part.size());
      });
      break;
    }
    case 1: {
      const std::size_t n = chunk == 0 ? kBlockChunk : kBlockBytes - kBlockChunk;
      // The order of the conditions matters: chunk number, then the data's presence in the
      // request, and only then the write. A refused request therefore leaves the block as it was
      // and gets 254.
      const bool ok = chunk <= 1 && 12 + n <= q.size &&
                      ee_write(static_cast<std::uint16_t>(def->offset + chunk * kBlockChunk), q.b + 12, static_cast<std::uint16_t>(n));
      if (ok) ee_checksum_store();
      reply_bytes(175, {static_cast<std::uint8_t>(ok ? 1 : 254)});
      break;
    }
    // 450 is sent as 1 and 194 (256 + 194), the chunk size as 0 and 250.
    case 2: reply_bytes(175, {2, kBlockBytes >> 8, kBlockBytes & 0xFF, 0, kBlockChunk}); break;
    case 3:
      reply(175, 3, [&](std::uint8_t* d) {
        d[0] = 3;
        store_be16(d + 1, def->offset);
      });
      break;
    default: reply_bytes(175, {255}); break;
  }
  return kDone;
}

// Byte 9 chooses among the light, the tone, a status bit and a simulated key press; byte 10 is the
// value for it.
std::uint8_t key_light_tone(const Request& q, const PcServiceHooks& hooks) {
  if (!q.has(11)) return kUnsupported;
  const std::uint8_t kind = q.b[9], value = q.b[10];
  switch (kind) {
    case 1:
      // Value 2 is accepted and answered as done although it leaves the light as it is; only
      // values above 2 are refused.
      if (value > 2) {
        reply_bytes(176, {255, 240});
        return kDone;
      }
      if (value == 0) ShellLcdLight(0.0f);
      if (value == 1) ShellLcdLight(1.0f);
      reply_bytes(176, {255, 0});
      return kDone;
    case 2:
      if (value == 0 || value == 1) {
        // Value 0 and value 1 both block and set up the tone again; value 1 then starts a new one
        // through the hook, so a tone asked for twice begins afresh.
        tone_block();
        tone_init(false);
        if (value == 1 && hooks.key_tone) hooks.key_tone(q.at(11));
      }
      reply_bytes(176, {255, 0});
      return kDone;
    case 3: reply_bytes(176, {static_cast<std::uint8_t>((g.status[0] >> 6) & 1), 0}); return kDone;
    case 4: {
      if (!q.has(13)) return kUnsupported;
      // A timer still running from an earlier press must not release the new key ahead of its
      // time.
      os_timer_stop(PC_T_KEY_UP);
      ui_key_down_indication(value);
      const std::uint16_t ms = load_be16(q.b + 11);
      // With a time, the key is remembered in g.key for pc_key_release and the timer is started;
      // 100 becomes 4 ticks, and anything below 24 still gets 1. With time 0 the key goes down and
      // up within this call and g.key is left alone.
      if (ms != 0) {
        g.key = value;
        os_timer_start(PC_T_KEY_UP, static_cast<std::uint16_t>(std::max(1, ms / kKeyUpTicksPerMs)));
      } else {
        ui_key_up_indication(value);
      }
      reply_bytes(176, {255, 0});
      return kDone;
    }
    default: reply_bytes(176, {255, 255}); return kDone;
  }
}

// Operation 1 writes a record of group 171, 2 asks for its size and 3 reads it. An unknown
// operation is answered with its own number and 0.
std::uint8_t records(const Request& q) {
  if (!q.has(13)) return kUnsupported;
  const std::uint8_t op = q.b[9], index = q.b[10];
  const std::uint16_t length = load_be16(q.b + 11);
  if (op == 1) {
    // The record's bytes must lie inside the request.
    if (13 + std::size_t{length} > q.size) {
      reply_bytes(179, {1, 1, PMM_ERR_RANGE});
      return kDone;
    }
    // A record of length 0 still asks for one byte, so that a null pointer can only mean that the
    // allocation failed. In that case the result stays PMM_ERR_RANGE and nothing is written.
    auto* data = static_cast<std::uint8_t*>(os_mem_alloc_nowait(length ? length : 1));
    std::uint8_t result = PMM_ERR_RANGE;
    if (data) {
      std::memcpy(data, q.b + 13, length);
      result = static_cast<std::uint8_t>(pmm_record_write(kRecordGroup, index, data, length, nullptr));
    }
    reply_bytes(179, {1, 1, result});
  } else if (op == 2) {
    std::uint32_t size = 0;
    const auto result = static_cast<std::uint8_t>(pmm_record_size(kRecordGroup, index, &size));
    reply(179, 5, [&](std::uint8_t* d) {
      d[0] = 2;
      d[1] = 1;
      d[2] = result;
      // The reply has only 16 bits for the size, so a larger record is reported as 65535 instead
      // of a wrapped small number.
      store_be16(d + 3, static_cast<std::uint16_t>(std::min<std::uint32_t>(size, 0xFFFF)));
    });
  } else if (op == 3) {
    std::uint32_t size = 0;
    auto result = static_cast<std::uint8_t>(pmm_record_size(kRecordGroup, index, &size));
    std::vector<std::uint8_t> bytes;
    // The size is checked before the buffer is allocated, so a damaged or very large size ends as
    // PMM_ERR_RANGE and not as a huge allocation.
    if (result == PMM_OK && size <= EE_RECORD_MAX_DATA * 16u) {
      bytes.resize(size);
      result = static_cast<std::uint8_t>(pmm_record_read(kRecordGroup, index, 0, PMM_TO_END, bytes.data()));
    } else if (result == PMM_OK) {
      result = PMM_ERR_RANGE;
    }
    if (result != PMM_OK) {
      reply_bytes(179, {3, 1, result});
    } else {
      reply(179, 6 + bytes.size(), [&](std::uint8_t* d) {
        d[0] = 3;
        d[1] = 1;
        d[2] = result;
        d[3] = index;
        store_be16(d + 4, static_cast<std::uint16_t>(bytes.size()));
        std::memcpy(d + 6, bytes.data(), bytes.size());
      });
    }
  } else {
    reply_bytes(179, {op, 0});
  }
  return kDone;
}

// A zero-terminated text from the request's bytes at `at`, cut to max and to the request.
std::string text_at(const Request& q, std::size_t at, std::size_t max) {
  std::string s;
  for (std::size_t i = at; i < q.size && s.size() < max && q.b[i] != 0; ++i) s.push_back(static_cast<char>(q.b[i]));
  return s;
}

void text_reply(std::uint8_t code, std::uint8_t type, std::uint8_t result, const char* text) {
  // Result 2 also carries text, because prod_data_read uses it for a text that was cut to fit.
  // With other results the text is left out.
  const std::size_t n = result == 0 || result == 2 ? std::strlen(text) : 0;
  reply(code, 3 + n, [&](std::uint8_t* d) {
    d[0] = type;
    d[1] = result;
    std::memcpy(d + 2, text, n);
  });
}

// Memory and EEPROM access: where an area and identifier lead, and how far.
struct Place {
  enum Kind { kNone, kEeprom, kVariable, kStatus } kind = kNone;
  std::uint16_t ee = 0;
  std::uint8_t* memory = nullptr;
  std::size_t length = 0;
  bool read_only = false;
};

// Translates an area and address into a Place and cuts the length to what the target holds. Area 1
// reaches the EEPROM fields by identifier, area 2 the two status bytes, area 3 the same
// identifiers read-only, and area 5 a setting variable. A request of 10 bytes for identifier 258
// in area 1 becomes 2 bytes at 314.
Place place(std::uint8_t area, std::uint32_t address, std::size_t length) {
  Place p;
  length = std::min(length, kMemoryMax);
  if (area == 1 && address >= kIdFirst && address < kIdFirst + kEeFields.size()) {
    const EeField& f = kEeFields[address - kIdFirst];
    if (f.length == 0) return p;
    p.kind = Place::kEeprom;
    p.ee = f.address;
    p.length = std::min<std::size_t>(length, f.length);
  } else if (area == 3 && address >= kIdFirst && address < kIdFirst + kEeFields.size()) {
    // Static because the returned Place points into it after this function has ended. The next
    // access to a ramp overwrites it, so the pointer must be used before place() is called again.
    static std::array<std::uint8_t, 64> ramp_copy{};
    p.read_only = true;
    // In area 3 these two identifiers mean the ramp tables and not the EEPROM rows with the same
    // numbers, which area 1 still reaches.
    if (address == 271 || address == 276) {
      ramp_copy = kRamps[address == 276 ? 1 : 0];
      p.kind = Place::kVariable;
      p.memory = ramp_copy.data();
      p.length = std::min(length, ramp_copy.size());
    } else {
      // The other identifiers name the EEPROM image's fields as the phone holds them.
      const EeField& f = kEeFields[address - kIdFirst];
      if (f.length == 0) return p;
      p.kind = Place::kEeprom;
      p.ee = f.address;
      p.length = std::min<std::size_t>(length, f.length);
    }
  } else if (area == 2 && address < g.status.size()) {
    p.kind = Place::kStatus;
    p.memory = &g.status[address];
    p.length = std::min<std::size_t>(length, 1);
  } else if (area == 5) {
    // The address holds the variable's identifier in its upper half and an offset in the lower
    // one: 0x00030010 is offset 16 in variable 3. If that variable has 20 bytes, at most 4 are
    // reached.
    const EeVarDef* def = ee_var_find(static_cast<std::int32_t>(address >> 16));
    const std::uint32_t offset = address & 0xFFFF;
    if (def == nullptr || offset >= def->size) return p;
    p.kind = Place::kEeprom;
    p.ee = static_cast<std::uint16_t>(def->offset + offset);
    p.length = std::min<std::size_t>(length, def->size - offset);
  }
  return p;
}

// Serves reading (212) and writing (213) with the same head: area in byte 9, address in 10 to 13,
// length in 14 and, for a write, the data from 15. Both replies repeat the first five of these
// bytes and then give the length really handled.
std::uint8_t memory_access(const Request& q) {
  const std::uint8_t code = q.b[8];
  if (!q.has(15)) return kUnsupported;
  const std::uint8_t area = q.b[9];
  const std::uint32_t address = load_be32(q.b + 10);
  Place p = place(area, address, q.b[14]);
  if (code == 213) {
    // A write's data must lie inside the request; area 3 is read-only.
    if (p.read_only || 15 + p.length > q.size) p = Place{};
    bool ok = true;
    if (p.kind == Place::kEeprom) {
      ok = ee_write(p.ee, q.b + 15, static_cast<std::uint16_t>(p.length));
      if (ok) ee_checksum_store();
    } else if (p.kind != Place::kNone) {
      std::memcpy(p.memory, q.b + 15, p.length);
    }
    if (!ok) p = Place{};
    reply(213, 6, [&](std::uint8_t* d) {
      std::memcpy(d, q.b + 9, 5);
      d[5] = static_cast<std::uint8_t>(p.length);
    });
    return kDone;
  }
  std::array<std::uint8_t, kMemoryMax> bytes{};
  // A failed EEPROM read also becomes an empty Place, so the peer sees length 0 and no data.
  if (p.kind == Place::kEeprom && !ee_read(p.ee, bytes.data(), static_cast<std::uint16_t>(p.length))) p = Place{};
  if (p.kind == Place::kVariable || p.kind == Place::kStatus) std::memcpy(bytes.data(), p.memory, p.length);
  reply(212, 6 + p.length, [&](std::uint8_t* d) {
    std::memcpy(d, q.b + 9, 5);
    d[5] = static_cast<std::uint8_t>(p.length);
    std::memcpy(d + 6, bytes.data(), p.length);
  });
  return kDone;
}

// Shared by instructions 106 and 136, whose records are both four bytes long and differ only in
// address and reply code.
std::uint8_t ee_record_read(std::uint8_t code, std::uint16_t address) {
  std::uint8_t rec[4] = {};
  ee_read(address, rec, 4);
  reply_bytes(code, {rec[0], rec[1], rec[2], rec[3]});
  return kDone;
}


constexpr std::uint8_t kToneGroup = 135;
// A tone record starts with a word at 0 and the data length at 2, both low byte first; the data
// begins at 4 and has room for 300 bytes.
constexpr std::size_t kToneRecordBytes = 305, kToneDataMax = 300, kToneRecords = 7;

std::uint8_t tone_read(const Request& q) {
  if (!q.has(10)) return kUnsupported;
  const std::uint8_t n = q.b[9];
  std::array<std::uint8_t, kToneRecordBytes> record{};
  std::uint32_t size = 0;
  // The size must be exactly that of the array before the record is read whole into it; a longer
  // record would run past its end. The conditions are tried in order, so the read comes last.
  if (n >= kToneRecords || pmm_record_size(kToneGroup, n, &size) != PMM_OK || size != kToneRecordBytes ||
      pmm_record_read(kToneGroup, n, 0, PMM_TO_END, record.data()) != PMM_OK) {
    reply_bytes(158, {n, 10});
    return kDone;
  }
  // The reply has the same length for every tone: seven head bytes and the full 300 data bytes,
  // including the zeros tone_write put behind a shorter tone. Record bytes 1 and 0 are swapped to
  // send the word high byte first.
  reply(158, 7 + kToneDataMax, [&](std::uint8_t* d) {
    const std::uint8_t head[7] = {n, 0, 0, 1, '.', record[1], record[0]};
    std::memcpy(d, head, sizeof head);
    std::memcpy(d + 7, record.data() + 4, kToneDataMax);
  });
  return kDone;
}

std::uint8_t tone_write(const Request& q) {
  if (!q.has(16)) return kUnsupported;
  const std::uint8_t n = q.b[9], zero = q.b[10];
  // A nonzero byte here is returned as the result, and the record is left unchanged.
  if (zero != 0) {
    reply_bytes(160, {n, zero});
    return kDone;
  }
  const std::uint16_t field = load_be16(q.b + 12);
  // The field counts the word at 14 as well as the data, so 22 means 20 data bytes and a request
  // of at least 36. Values below 2 are refused in the check that follows; the 0 here only keeps
  // the subtraction from wrapping.
  const std::size_t length = field >= 2 ? field - 2u : 0;
  // The data must lie inside the request and fit the record.
  if (n >= kToneRecords || field < 2 || length > kToneDataMax || 16 + length > q.size) {
    reply_bytes(160, {n, 10});
    return kDone;
  }
  auto* record = static_cast<std::uint8_t*>(os_mem_alloc_nowait(kToneRecordBytes));
  if (record == nullptr) {
    reply_bytes(160, {n, 10});
    return kDone;
  }
  // Clearing the whole record first leaves zeros behind a short tone. The record is written at its
  // full 305 bytes, the only size tone_read accepts.
  std::memset(record, 0, kToneRecordBytes);
  store_le16(record, load_be16(q.b + 14));
  store_le16(record + 2, static_cast<std::uint16_t>(length));
  std::memcpy(record + 4, q.b + 16, length);
  const PmmResult r = pmm_record_write(kToneGroup, n, record, kToneRecordBytes, nullptr);
  reply_bytes(160, {n, static_cast<std::uint8_t>(r == PMM_OK ? 0 : 10)});
  return kDone;
}

// The order matters to the peer: selector 1 is the first entry and selector 14 is group 143, as
// 141 and 142 are not in the list.
constexpr std::array<std::uint8_t, 16> kChecksumGroups = {128, 129, 130, 131, 132, 133, 134, 135,
                                                         136, 137, 138, 139, 140, 143, 144, 145};
constexpr std::size_t kChecksumReplyMax = 4000;

// Selector 0 covers all groups, 1 to 16 a single one. For each group the reply holds the number of
// records and then one checksum per record, as words with the high byte first; a group of two
// records takes 6 bytes.
std::uint8_t record_checksums(const Request& q) {
  if (!q.has(10)) return kUnsupported;
  const std::uint8_t selector = q.b[9];
  std::vector<std::uint8_t> data = {191, 1, 0};
  bool ok = selector <= kChecksumGroups.size();
  for (std::size_t k = 0; ok && k < kChecksumGroups.size(); ++k) {
    if (selector != 0 && selector != k + 1) continue;
    const std::uint8_t group = kChecksumGroups[k];
    std::vector<std::uint16_t> sums;
    std::uint16_t index = PMM_NO_INDEX;
    // Starts from PMM_NO_INDEX to get the first record and ends when that value comes back. A
    // checksum that cannot be read ends the loop through ok.
    while (ok && pmm_record_next(group, &index) == PMM_OK && index != PMM_NO_INDEX) {
      std::uint16_t sum = 0;
      ok = pmm_record_checksum(group, index, &sum) == PMM_OK;
      sums.push_back(sum);
    }
    // Checked before the group is appended, so the reply cannot grow beyond the limit by even one
    // group.
    if (data.size() + 2 + 2 * sums.size() > kChecksumReplyMax) ok = false;
    if (!ok) break;
    // Ends up as the position of the last group included: 16 when all were asked for, otherwise
    // the selector.
    data[2] = static_cast<std::uint8_t>(k + 1);
    data.push_back(static_cast<std::uint8_t>(sums.size() >> 8));
    data.push_back(static_cast<std::uint8_t>(sums.size()));
    for (std::uint16_t v : sums) {
      data.push_back(static_cast<std::uint8_t>(v >> 8));
      data.push_back(static_cast<std::uint8_t>(v));
    }
  }
  // A single failure discards everything gathered so far; the peer gets 191 and 0, not a partial
  // list.
  if (!ok) data = {191, 0};
  reply(191, data.size(), [&](std::uint8_t* d) { std::memcpy(d, data.data(), data.size()); });
  return kDone;
}

// The audio loop test's two constant DSP messages (handset constants).
constexpr std::array<std::uint8_t, 5> kLoopA = {0, 2, 2, 112, 20};
constexpr std::array<std::uint8_t, 5> kLoopB = {0, 2, 2, 112, 21};
constexpr std::uint8_t kLoopBit = 0x20;


// Transmitter calibration. The handset constants (coefficient rows, the 42-byte messages, the
// start and end messages) are placeholders: zero coefficients leave the words uncorrected.
constexpr std::uint16_t kEePowerWords = 368, kEeBaseWord = 408, kBandStride = 114;
constexpr std::uint8_t kPowerLevels = 20;
constexpr std::array<std::uint8_t, 4> kCalStart = {0, 2, 1, 112};
constexpr std::array<std::uint8_t, 4> kCalEnd = {0, 2, 1, 113};
constexpr std::array<std::uint8_t, 4> kCalConstant = {0, 2, 1, 114};
constexpr std::size_t kCalMessages = 4, kCalMessageBytes = 42;
constexpr std::array<std::array<std::uint8_t, kCalMessageBytes>, kCalMessages> kCalTable = [] {
  std::array<std::array<std::uint8_t, kCalMessageBytes>, kCalMessages> t{};
  for (std::size_t i = 0; i < kCalMessages; ++i) {
    t[i][1] = 2;
    // Byte 2 gives the number of bytes that follow it: 42 - 3 = 39. Byte 4 holds the message's
    // index, and the rest stays zero.
    t[i][2] = kCalMessageBytes - 3;
    t[i][3] = 112;
    t[i][4] = static_cast<std::uint8_t>(i);
  }
  return t;
}();
// Coefficient rows by band (26 bytes, variant 20): voltage and channel corrections.
constexpr std::array<std::array<std::int8_t, 26>, 2> kCoefficients{};

// Channels 512 to 885 belong to band 1, all others to band 0. The result indexes two-row tables,
// so it must stay 0 or 1.
std::uint8_t band_of(std::uint16_t channel) { return channel >= 512 && channel <= 885 ? 1 : 0; }

// Level 3 of band 1 is read from 368 + 114 + 6 = 488. A level of 20 or more gives 0 without
// touching the EEPROM, where the address would run into the base word.
std::uint16_t power_word(std::uint8_t band, std::uint8_t level) {
  return level < kPowerLevels ? ee_word(static_cast<std::uint16_t>(kEePowerWords + band * kBandStride + level * 2)) : 0;
}
std::uint16_t base_word(std::uint8_t band) { return ee_word(static_cast<std::uint16_t>(kEeBaseWord + band * kBandStride)); }

// The power word and the base word corrected for the battery and the channel.
void corrected(std::uint8_t band, std::uint16_t channel, std::uint16_t* power, std::uint16_t* base) {
  const double mv = std::clamp((adc_read(2) * 0.007258065 + 0.108064516) * 1000.0, 3200.0, 5000.0);
  const auto& row = kCoefficients[band];
  const double voltage = row[0] * (mv - 3700.0);
  const double distance = static_cast<double>(channel) - (band ? 698.0 : 62.0);
  const double channel_correction = row[1] * distance;
  *power = static_cast<std::uint16_t>(std::clamp(*power * (1.0 + voltage / 1048576.0), 0.0, 65535.0));
  *base = static_cast<std::uint16_t>(std::clamp(*base * (1.0 + voltage / 1048576.0) + channel_correction / 128.0, 0.0, 65535.0));
}

// The ramp message {2, 71, 112, 2, 2, 0, 35, 32, 0, 32 values} between the start and end.
void ramp_send(std::uint16_t power, std::uint16_t base, const std::uint8_t* ramp) {
  std::array<std::uint8_t, 10 + 64> m = {0, 2, 71, 112, 2, 2, 0, 35, 32, 0};
  for (std::size_t i = 0; i < 32; ++i) {
    const long v = static_cast<long>(power) * load_be16(ramp + 2 * i) / 16384 + base - 512;
    store_be16(m.data() + 10 + 2 * i, static_cast<std::uint16_t>(v));
  }
  pc_dsp_post(kCalStart.data(), kCalStart.size());
  pc_dsp_post(m.data(), m.size());
  pc_dsp_post(kCalEnd.data(), kCalEnd.size());
}

// Instruction 121 brings the power and base words itself. Instruction 120 brings a channel and a
// level and takes the words from the EEPROM, corrected only while the flag set by instruction 164
// is on.
void power_message(std::uint8_t code, const Request& q, std::uint8_t band) {
  std::uint16_t power = 0, base = 0;
  if (code == 121) {
    power = load_be16(q.b + 9);
    base = load_be16(q.b + 11);
  } else {
    power = power_word(band, q.b[11]);
    base = base_word(band);
    if (pc_link_status_byte() & PC_FLAG_CALIBRATION) corrected(band, load_be16(q.b + 9), &power, &base);
  }
  ramp_send(power, base, kRamps[band].data());
}

// Runs the four transmitter instructions. 127 sends the peer's own ramp for a stored level, 121 a
// ramp with given words, 120 a ramp followed by one of the table messages, and 119 a channel
// setting. The messages go to the DSP in the order of the calls here.
std::uint8_t calibration(const Request& q) {
  const std::uint8_t code = q.b[8];
  if (code == 127) {
    // Byte 9 is the level and bytes 10 to 73 are the ramp, so all 64 bytes must be there before
    // ramp_send reads them. The band is the one left by an earlier instruction.
    if (!q.has(10 + 64)) return kUnsupported;
    ramp_send(power_word(g.band, q.b[9]), base_word(g.band), q.b + 10);
    reply(127, 0, [](std::uint8_t*) {});
    return kDone;
  }
  // Each instruction has its own minimum, one more than the highest byte it reads: 18 for 119, 13
  // for 120 and 12 for 121. The table index of 120 is checked next, before the band is changed or
  // any message is sent.
  if (!q.has(code == 119 ? 19 : code == 120 ? 14 : 13)) return kUnsupported;
  if (code == 120 && q.b[12] >= kCalMessages) return kUnsupported;
  g.band = band_of(load_be16(q.b + 9));
  if (code == 119) {
    pc_dsp_post(kCalStart.data(), kCalStart.size());
    if (q.b[17] == 0) {
      const std::uint8_t m[12] = {0, 2, 9, 112, 2, 2, 0, 41, 1, 0,
                                  static_cast<std::uint8_t>(q.b[18] ? ((q.b[15] & 3) | 16) : (q.b[15] & 3)), q.b[16]};
      pc_dsp_post(m, sizeof m);
    }
    const std::uint8_t m[16] = {0, 2, 13, 112, 7, 0, 0, 0, q.b[9], q.b[10], q.b[11], q.b[12], q.b[17], 0, q.b[13], q.b[14]};
    pc_dsp_post(m, sizeof m);
  } else if (code == 120) {
    pc_dsp_post(kCalStart.data(), kCalStart.size());
    // This sends a start, ramp and end group of its own, inside the start and end messages sent
    // here.
    power_message(code, q, g.band);
    pc_dsp_post(kCalConstant.data(), kCalConstant.size());
    pc_dsp_post(kCalTable[q.b[12]].data(), kCalMessageBytes);
    pc_dsp_post(kCalEnd.data(), kCalEnd.size());
    std::uint8_t m[16] = {0, 2, 13, 112, 7, 0, q.b[9], q.b[10], q.b[9], q.b[10], 0, 1, q.b[13], 1, 0, 0};
    store_be16(m + 14, ee_word(kEeWord360));
    pc_dsp_post(m, sizeof m);
  } else {
    power_message(code, q, g.band);
  }
  reply(code, 0, [](std::uint8_t*) {});
  return kDone;
}

// The Java test agent (190). The archive is written only for the peer that opened the link, within
// the PMM drive's free space; it runs only through the ordinary suite start.
constexpr char kAgentJar[] = "/PMM/Java/MyApps/agent.jar";
constexpr char kAgentJad[] = "/PMM/Java/MyApps/agent.jad";
constexpr char kAgentDescriptor[] = "MIDlet-Test:ABC\nMIDlet-Name:MIDletAgent\n";
constexpr std::size_t kAgentArgumentMax = 256;

// kept holds the first part of the archive from step 1 until step 5 writes it or pc_agent_drop
// discards it. argument is a member and not a local, so the text still exists after java_agent has
// returned.
struct Agent {
  std::vector<std::uint8_t> kept;
  std::array<char, kAgentArgumentMax + 1> argument{};
};
Agent g_agent;

// Writes a file from two pieces, so that a split archive needs no joined copy in memory. The free
// space is checked for the total before the file is opened. An empty piece is skipped, which lets
// callers pass a null pointer with size 0.
bool file_write(const char* path, const std::uint8_t* a, std::size_t na, const std::uint8_t* b, std::size_t nb) {
  const std::size_t total = na + nb;
  if (total > pmm_free_space("/PMM")) return false;
  PmmFile* f = pmm_fopen_size8(path, "w", static_cast<std::uint32_t>(total));
  if (f == nullptr) return false;
  bool ok = (na == 0 || pmm_fwrite(a, 1, static_cast<std::uint32_t>(na), f) == na) &&
            (nb == 0 || pmm_fwrite(b, 1, static_cast<std::uint32_t>(nb), f) == nb);
  // The file is closed even after a failed write; with ok first, the && would skip the close. A
  // failing close also makes the whole write count as failed.
  ok = pmm_fclose(f) == 0 && ok;
  return ok;
}

std::uint8_t java_agent(const Request& q) {
  if (!q.has(10)) return kUnsupported;
  const std::uint8_t step = q.b[9];
  const std::size_t length = zl_frame_length(q.b);
  // The frame length counts three head bytes and the step byte besides the part: a length of 104
  // means 100 bytes, and the request must then have at least 110.
  const std::size_t part_n = length >= 4 ? length - 4 : 0;
  if (10 + part_n > q.size) return kUnsupported;
  const std::uint8_t* part = q.b + 10;
  switch (step) {
    case 1:
      if (!pc_link_peer_is(q.b[ZL_TX_DEVICE])) return kUnsupported;
      // A repeated step 1 replaces the earlier part and does not add to it.
      g_agent.kept.assign(part, part + part_n);
      reply_bytes(190, {1});
      return kDone;
    case 2:
    case 4: {
      // A longer argument is cut to 256 bytes, which leaves the last place of the array for the
      // closing zero.
      const std::size_t n = std::min(part_n, kAgentArgumentMax);
      std::memcpy(g_agent.argument.data(), part, n);
      g_agent.argument[n] = 0;
      // The reply is sent before the start, so the peer has its answer whatever the start then
      // does.
      reply_bytes(190, {step});
      // The start record of step 4 is the argument itself; step 2 starts without one.
      pc_java_start(step == 4 ? 1 : 0, g_agent.argument.data());
      return kDone;
    }
    case 3:
    case 10: pc_java_data_ind(q.b, q.size); return kDone;
    case 5: {
      // The archive is the part kept since step 1 followed by this part, and the descriptor is
      // written only after the archive succeeded. The chain also stops at once if the sender is
      // not the peer of the link.
      const bool ok = pc_link_peer_is(q.b[ZL_TX_DEVICE]) &&
                      file_write(kAgentJar, g_agent.kept.data(), g_agent.kept.size(), part, part_n) &&
                      file_write(kAgentJad, reinterpret_cast<const std::uint8_t*>(kAgentDescriptor),
                                 sizeof kAgentDescriptor - 1, nullptr, 0);
      // Counts the archive's bytes only, without the descriptor; 0 reports a failure. It must be
      // computed before kept is cleared in the next lines, which happens on success and failure
      // alike.
      const std::size_t written = ok ? g_agent.kept.size() + part_n : 0;
      g_agent.kept.clear();
      g_agent.kept.shrink_to_fit();
      reply(190, 5, [&](std::uint8_t* d) {
        d[0] = 5;
        store_le32(d + 1, static_cast<std::uint32_t>(written));
      });
      return kDone;
    }
    default: reply(190, 97, [](std::uint8_t* d) { std::memset(d, 102, 97); }); return kDone;
  }
}

std::uint8_t logo_read() {
  PmmOpLogo logo{};
  if (!op_logo_read(&logo)) {
    reply_bytes(157, {10});
    return kDone;
  }
  // One bit per pixel, rounded up to whole bytes: 72 by 14 is 1008 bits, or 126 bytes. The limit
  // holds the reply to that size even if the stored dimensions are larger.
  const std::size_t n = std::min<std::size_t>((std::size_t{logo.width} * logo.height + 7) / 8, kLogoBitmapBytes);
  reply(157, 6 + n, [&](std::uint8_t* d) {
    d[0] = 0;
    std::memcpy(d + 1, logo.network, 3);
    d[4] = logo.width;
    d[5] = logo.height;
    if (logo.bitmap) std::memcpy(d + 6, logo.bitmap, n);
  });
  // The bitmap handed out by op_logo_read is released here, after the reply has copied it.
  if (logo.bitmap) os_mem_free(logo.bitmap);
  return kDone;
}

// Byte 9 must be 0; another value is returned as the result and nothing is stored. The network
// code follows in bytes 10 to 12, then the width, the height and the bitmap.
std::uint8_t logo_write(const Request& q) {
  if (!q.has(15)) return kUnsupported;
  if (q.b[9] != 0) {
    reply_bytes(159, {q.b[9]});
    return kDone;
  }
  // The dimensions are cut before the bitmap size is computed, so 100 by 14 is treated as 72 by 14
  // and needs 126 bytes. This also keeps the copy inside the bitmap array.
  const std::uint8_t width = std::min<std::uint8_t>(q.b[13], 72), height = std::min<std::uint8_t>(q.b[14], 14);
  const std::size_t n = (std::size_t{width} * height + 7) / 8;
  // The bitmap must lie inside the request.
  if (15 + n > q.size) {
    reply_bytes(159, {10});
    return kDone;
  }
  std::array<std::uint8_t, kLogoBitmapBytes> bitmap{};
  std::memcpy(bitmap.data(), q.b + 15, n);
  PmmOpLogo logo{};
  std::memcpy(logo.network, q.b + 10, 3);
  logo.width = width;
  logo.height = height;
  logo.bitmap = bitmap.data();
  reply_bytes(159, {static_cast<std::uint8_t>(op_logo_write(&logo) ? 0 : 10)});
  return kDone;
}

// Computes the filter table for the two request bytes and sends it to the DSP as four messages of
// 64 bytes, each with its index in byte 4. The loop reads 256 bytes, so AUDIO_FILTER_POINTS must
// not be less than 128.
std::uint8_t filter_response(const Request& q) {
  if (!q.has(11)) return kUnsupported;
  std::array<std::int8_t, 2 * AUDIO_FILTER_POINTS> table{};
  audio_filter_table(q.b[9], q.b[10], table.data());
  for (std::uint8_t i = 0; i < 4; ++i) {
    std::array<std::uint8_t, 5 + 64> m = {0, 2, 67, 13, i};
    std::memcpy(m.data() + 5, table.data() + 64 * i, 64);
    pc_dsp_post(m.data(), m.size());
  }
  reply(150, 0, [](std::uint8_t*) {});
  return kDone;
}

// The serial link's test mode: the link state of instruction 148 and the reply's media byte.
std::uint8_t serial_test_mode(const Request& q) {
  if (!q.has(10)) return kUnsupported;
  const std::uint8_t mode = q.b[9];
  std::uint8_t second = 0, media = 0;
  switch (mode) {
    case 0:
      link_mode_set(ZL_MEDIA_IR, 1, 10000);
      g.link_state = 0;
      second = 1;
      media = 31;
      break;
    case 1:
      second = g.link_state == 0 ? 1 : 0;
      g.link_state = 1;
      media = 28;
      break;
    case 2:
      second = g.link_state == 1 ? 1 : 0;
      g.link_state = 2;
      link_mode_set(0, 0, 0);
      media = 31;
      break;
    default: break;
  }
  // The reply is built by hand and not through reply(), because the media byte in the frame's head
  // must be changed before sending. An unknown mode leaves that byte as pc_reply_new set it.
  std::uint8_t* data = nullptr;
  std::uint8_t* r = pc_reply_new(&data, 148, 2);
  if (r == nullptr) return kDone;
  data[0] = mode;
  data[1] = second;
  if (media != 0) r[ZL_MEDIA] = media;
  pc_reply_send(r);
  return kDone;
}

// Suite install (189): the suite image's records, each read only inside the image.
constexpr std::size_t kSuitePathMax = 128;

// Widens each byte to a 16-bit character for pmm_mkdir. The array starts as zeros and the path
// must be shorter than it, so a closing zero remains. The 8 spare places leave room for "/RMS"
// behind a path of full length.
int mkdir8(const std::string& path) {
  std::array<Ucs2Char, kSuitePathMax + 8> u{};
  if (path.size() >= u.size()) return -1;
  for (std::size_t i = 0; i < path.size(); ++i) u[i] = static_cast<std::uint8_t>(path[i]);
  return pmm_mkdir(u.data());
}

// A path such as /PMM/Java/Foo gets the folders Foo and Foo/RMS and the files Foo/Foo.jar and
// Foo/Foo.jad. A path ending in a slash has no last component and is refused.
bool suite_install_one(const PcSuiteRecord& r) {
  // The last component of the path names the suite.
  const std::string path(r.path);
  const std::size_t slash = path.rfind('/');
  const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  if (last.empty()) return false;
  // The results are ignored on purpose of the flow: a folder that already exists must not stop the
  // install, and one that could not be made shows when file_write fails.
  mkdir8(path);
  mkdir8(path + "/RMS");
  const std::string suite = path + "/" + last;
  return file_write((suite + ".jar").c_str(), r.archive, r.archive_bytes, nullptr, 0) &&
         file_write((suite + ".jad").c_str(), r.descriptor, r.descriptor_bytes, nullptr, 0);
}

// Installs the suites of the image only for byte 9 equal to 1 and only for the peer of the link.
// The image is walked completely before the first file is written, so a malformed one installs
// nothing.
std::uint8_t suite_install(const Request& q, const PcServiceHooks& hooks) {
  if (!q.has(10)) return kUnsupported;
  std::uint8_t ok = 0;
  if (q.b[9] == 1 && pc_link_peer_is(q.b[ZL_TX_DEVICE])) {
    std::size_t n = 0;
    const std::uint8_t* image = hooks.suite_image ? hooks.suite_image(&n) : nullptr;
    std::array<PcSuiteRecord, PC_SUITES_MAX> records{};
    const std::size_t count = image ? pc_suite_image_walk(image, n, records.data(), records.size()) : 0;
    ok = count > 0 ? 1 : 0;
    // Stops at the first suite that fails and reports 0 for the whole request; suites written
    // before it stay in place.
    for (std::size_t i = 0; ok && i < count; ++i) ok = suite_install_one(records[i]) ? 1 : 0;
  }
  reply_bytes(189, {q.b[9], ok});
  return kDone;
}
}  // namespace

// Reads a chain of records, each with a head of ten bytes: mark, path offset, descriptor size,
// archive size and the distance to the next record, with both distances counted from the record's
// start. Any error returns 0 for the whole image, even if out already holds entries. The entries
// point into the image, which must outlive them.
std::size_t pc_suite_image_walk(const std::uint8_t* image, std::size_t n, PcSuiteRecord* out, std::size_t max) {
  std::size_t count = 0, at = 0;
  for (;;) {
    // The bounds test stands before the mark is read, so no head is read past the end. An image
    // with more than max records is refused and not cut short.
    if (count == max || at + 10 > n || load_be16(image + at) != PC_SUITE_MARK) return 0;
    const std::size_t path_at = at + load_be16(image + at + 2);
    const std::size_t descriptor_bytes = load_be16(image + at + 4), archive_bytes = load_be16(image + at + 6);
    const std::size_t next = load_be16(image + at + 8);
    // The path ends inside the image and within its limit; descriptor and archive follow it.
    std::size_t end = path_at;
    while (end < n && end - path_at < kSuitePathMax && image[end] != 0) ++end;
    // The path may not overlap the head or be empty, and must end with a zero. end is compared
    // with n before image[end] is read.
    if (path_at < at + 10 || end >= n || image[end] != 0 || end == path_at) return 0;
    // With the path at 10 and two characters long, its zero is at 12, the descriptor begins at 13
    // and, if that has 20 bytes, the archive at 33.
    const std::size_t descriptor_at = end + 1, archive_at = descriptor_at + descriptor_bytes;
    if (archive_at + archive_bytes > n) return 0;
    PcSuiteRecord& r = out[count++];
    r.path = reinterpret_cast<const char*>(image + path_at);
    r.descriptor = image + descriptor_at;
    r.descriptor_bytes = descriptor_bytes;
    r.archive = image + archive_at;
    r.archive_bytes = archive_bytes;
    if (next == 0) return count;
    if (at + next <= at || at + next >= n) return 0;  // only forward, inside the image
    at += next;
  }
}

// Action 1 enters the display test, 2 leaves it and 3 shows a pattern. Whatever the action, out
// receives the masks of pressed and released keys, four bytes each with the low byte first, so an
// unknown action serves as a plain query.
void pc_display_test(std::uint8_t action, std::uint8_t pattern, std::uint8_t out[8]) {
  const PcServiceHooks& hooks = pc_service_hooks();
  if (action == 1) {
    // The state is saved before it is changed, for action 2 to restore. A second action 1 without
    // an action 2 between them would save the test's own state instead.
    g.kept_power_state = dev_power_state_get();
    dev_power_state_set(2);
    // Forgets earlier key presses, so the masks returned from here on belong to the test.
    kbd_masks_clear();
    key_route_set(2);
    ShellLcdLight(1.0f);
  } else if (action == 2) {
    dev_power_state_set(g.kept_power_state);
    key_route_set(1);
    if (hooks.disp_test_end) hooks.disp_test_end();
    ShellLcdLight(0.0f);
  } else if (action == 3) {
    struct Map {
      std::uint8_t from, to;
    };
    // The peer's pattern numbers are not those of the display: 5 becomes 4, for instance. Number 3
    // has no entry, so it and other unlisted numbers show nothing.
    constexpr Map kPatterns[] = {{1, 0}, {2, 1}, {4, 3}, {5, 4}, {6, 5}, {7, 6}, {8, 7}, {20, 20}};
    for (const Map& m : kPatterns)
      if (m.from == pattern && hooks.disp_test_pattern) hooks.disp_test_pattern(m.to);
  }
  store_le32(out, kbd_pressed_mask());
  store_le32(out + 4, kbd_released_mask());
}

// Discards a first archive part that step 5 has not used. clear() alone would keep the vector's
// memory, so its release is asked for as well.
void pc_agent_drop() {
  g_agent.kept.clear();
  g_agent.kept.shrink_to_fit();
}


// Chooses the handler by the code in byte 8, which is read without a check: the caller must pass
// at least 9 bytes. Handlers with arguments test the length themselves.
std::uint8_t pc_instruction_run(const std::uint8_t* bytes, std::size_t size) {
  const Request q{bytes, size};
  const PcServiceHooks& hooks = pc_service_hooks();
  const std::uint8_t code = bytes[8];
  switch (code) {
    case 4: case 5: case 6: case 7: case 8: case 9: case 11: case 12: case 13: case 14: case 15: case 16:
    case 25: case 26:
      return dsp_data(q);
    case 104:
      // One count byte and eight ADC words make 17 data bytes.
      reply(104, 17, [](std::uint8_t* d) {
        d[0] = 8;
        for (std::uint8_t c = 0; c < 8; ++c) store_be16(d + 1 + 2 * c, adc_read(c));
      });
      return kDone;
    case 106: return ee_record_read(106, kEeFeatures);
    case 107:
      if (!q.has(13)) return kUnsupported;
      ee_write(kEeFeatures, bytes + 9, 4);
      ee_checksum_store();
      reply(107, 0, [](std::uint8_t*) {});
      return kDone;
    case 112: return trace_configure(q);
    case 113:
      mcu_trace_configure(0, 0, 0, nullptr);
      pc_trace_configured_set(false);
      reply(113, 0, [](std::uint8_t*) {});
      return kDone;
    case 114:
    case 122:
    case 124:
    case 130:
    // These codes are accepted without any action or reply.
    case 147: return kDone;
    case 115: return counters_read(q);
    case 116: return counters_clear(q);
    case 118: return dsp_message(q);
    case 119:
    case 120:
    case 121:
    case 127: return calibration(q);
    case 126: reply(126, 53, [](std::uint8_t*) {}); return kDone;
    case 128: {
      if (!q.has(10)) return kUnsupported;
      // Loop numbers above 9 count as 0, which switches the loop off, and the reply gives the
      // number really used.
      const std::uint8_t loop = bytes[9] > 9 ? 0 : bytes[9];
      if (loop != 0) {
        pc_dsp_post(kLoopA.data(), kLoopA.size());
        g.loop_register |= kLoopBit;
        pc_dsp_post(kLoopB.data(), kLoopB.size());
      } else {
        g.loop_register &= static_cast<std::uint8_t>(~kLoopBit);
        pc_dsp_post(kLoopA.data(), kLoopA.size());
      }
      reply_bytes(128, {loop});
      return kDone;
    }
    case 136: return ee_record_read(136, EE_RECORD_342);
    case 137: return record_replace(q);
    case 139: {
      if (!q.has(26)) return kUnsupported;
      std::uint8_t record[16];
      std::memcpy(record, bytes + 10, sizeof record);
      reply_bytes(139, {bytes[9], nw_operator_name_write(bytes[9], record)});
      return kDone;
    }
    case 140: {
      if (!q.has(10)) return kUnsupported;
      std::uint8_t name[16] = {};
      const std::uint8_t result = nw_operator_name_read(bytes[9], name);
      reply(140, 18, [&](std::uint8_t* d) {
        d[0] = bytes[9];
        d[1] = result;
        std::memcpy(d + 2, name, sizeof name);
      });
      return kDone;
    }
    case 141: reply_bytes(141, {128}); return kDone;
    case 142:
      if (!q.has(10)) return kUnsupported;
      // Values above 4 get no reply, though the instruction still counts as handled.
      if (bytes[9] <= 4) reply_bytes(142, {bytes[9]});
      return kDone;
    case 143:
      if (!q.has(12)) return kUnsupported;
      buzzer_set(load_be16(bytes + 10), bytes[9]);
      reply(143, 0, [](std::uint8_t*) {});
      return kDone;
    case 145: {
      if (!q.has(10)) return kUnsupported;
      const std::uint16_t v = converted(bytes[9]);
      reply_bytes(145, {bytes[9], static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
      return kDone;
    }
    case 146:
      if (!q.has(14)) return kUnsupported;
      ShellLcdLight(0.0f);
      audio_server_init();
      // The 32-bit time is divided by 24 and then limited to 65535 before it is narrowed; without
      // the limit a long time would wrap to a short one.
      pc_test_set(static_cast<std::uint16_t>(std::min<std::uint32_t>(load_be32(bytes + 9) / kKeyUpTicksPerMs, 0xFFFF)), bytes[13]);
      os_timer_start(PC_T_TEST_START, 2);
      reply_bytes(146, {0});
      return kDone;
    case 149:
      if (!q.has(11)) return kUnsupported;
      reply_bytes(149, {static_cast<std::uint8_t>(bytes[10] <= 1 ? 0 : 3)});
      return kDone;
    case 152:
      if (!q.has(10)) return kUnsupported;
      // Sets the band that instruction 127 will use. A value above 1 is refused and keeps the old
      // band, since kRamps has only two rows.
      if (bytes[9] <= 1) g.band = bytes[9];
      reply_bytes(152, {static_cast<std::uint8_t>(bytes[9] <= 1 ? 0 : 10), 4});
      return kDone;
    case 153: return chunk_lookup(q, hooks);
    case 148: return serial_test_mode(q);
    case 150: return filter_response(q);
    case 154: {
      if (!q.has(10)) return kUnsupported;
      reply_bytes(154, {dsp_audio_reg_set(18, bytes[9] != 0 ? 1 : 0, true)});
      return kDone;
    }
    case 157: return logo_read();
    case 159: return logo_write(q);
    case 151: {
      if (!q.has(12)) return kUnsupported;
      // Limits the reply to 3 + 40 data bytes. Each sample is a fresh reading of the same channel.
      const std::uint8_t count = std::min<std::uint8_t>(bytes[11], 20);
      reply(151, 3 + 2 * count, [&](std::uint8_t* d) {
        d[0] = bytes[9];
        d[1] = bytes[10];
        d[2] = count;
        for (std::uint8_t i = 0; i < count; ++i) store_be16(d + 3 + 2 * i, adc_read(bytes[9]));
      });
      return kDone;
    }
    case 158: return tone_read(q);
    case 160: return tone_write(q);
    case 161: return vibra_test();
    case 162: return counter_polls();
    case 163: {
      if (!q.has(10)) return kUnsupported;
      const std::uint8_t v = bytes[9];
      bool ok = true;
      // 0 switches the motor off, 1 to 27 take the plain vibra_on, which reports no result, and
      // higher values use vibra_set with 32.
      if (v == 0)
        ok = vibra_set(0, 0);
      else if (v <= 27)
        vibra_on();
      else
        ok = vibra_set(32, 0);
      reply_bytes(163, {static_cast<std::uint8_t>(ok ? 0 : 10)});
      return kDone;
    }
    case 164:
      if (!q.has(10)) return kUnsupported;
      // This flag decides whether power_message corrects the stored words. Values above 1 leave it
      // alone and are answered with 3.
      if (bytes[9] == 0) pc_link_status_byte() &= static_cast<std::uint8_t>(~PC_FLAG_CALIBRATION);
      if (bytes[9] == 1) pc_link_status_byte() |= PC_FLAG_CALIBRATION;
      reply_bytes(164, {static_cast<std::uint8_t>(bytes[9] <= 1 ? 0 : 3)});
      return kDone;
    case 167: reply(167, 11, [](std::uint8_t* d) { store_be16(d, kLogoCapability); }); return kDone;
    case 172: {
      // An unknown page is refused here, before the hook sees its number.
      if (!q.has(10) || bytes[9] > 7) return kUnsupported;
      reply(172, 99, [&](std::uint8_t* d) {
        d[0] = bytes[9];
        d[1] = 1;
        d[2] = 96;
        if (hooks.page_read) hooks.page_read(d + 3, bytes[9]);
      });
      return kDone;
    }
    case 175: return setting_block(q);
    case 176: return key_light_tone(q, hooks);
    case 177:
      if (!q.has(10)) return kUnsupported;
      ee_write(EE_BYTE_177, bytes + 9, 1);
      ee_checksum_store();
      reply_bytes(177, {1});
      return kDone;
    case 179: return records(q);
    case 189: return suite_install(q, hooks);
    case 190: return java_agent(q);
    case 191: return record_checksums(q);
    case 200: {
      if (!q.has(10)) return kUnsupported;
      char text[kTextMax + 1] = {};
      const std::uint8_t result = hw_info_text_get(bytes[9], text, sizeof text);
      text_reply(200, bytes[9], result, text);
      return kDone;
    }
    case 201: {
      if (!q.has(10)) return kUnsupported;
      const std::string digits = text_at(q, 10, kTextMax);
      reply_bytes(201, {bytes[9], hw_code_set(bytes[9], digits.c_str())});
      return kDone;
    }
    case 202: {
      if (!q.has(10)) return kUnsupported;
      char text[kTextMax + 1] = {};
      const std::uint8_t result = prod_data_read(bytes[9], text, sizeof text);
      text_reply(202, bytes[9], result, text);
      return kDone;
    }
    case 203: {
      if (!q.has(10)) return kUnsupported;
      const std::string text = text_at(q, 10, kTextMax);
      const std::uint8_t result = prod_data_write(bytes[9], text.c_str());
      // prod_data_write leaves the checksum to its caller, so it is brought up to date here, and
      // only if something was written.
      if (result == 0) ee_checksum_store();
      reply_bytes(203, {bytes[9], result});
      return kDone;
    }
    case 204:
      if (!q.has(10)) return kUnsupported;
      // Only item 6, the service mark, can be read. The copy sequence in pc_copy.cpp asks for it
      // and goes on only if the third byte is 0.
      if (bytes[9] == 6)
        reply_bytes(204, {6, 0, pc_service_mark()});
      else
        reply_bytes(204, {bytes[9], 3});
      return kDone;
    case 205: {
      if (!q.has(10)) return kUnsupported;
      if (bytes[9] != 6 || !q.has(11)) {
        reply_bytes(205, {bytes[9], 3});
        return kDone;
      }
      pc_service_mark_set(bytes[10]);
      ee_checksum_store();
      reply_bytes(205, {6, 0});
      return kDone;
    }
    case 211: {
      if (!q.has(11)) return kUnsupported;
      std::uint8_t test[8] = {};
      pc_display_test(bytes[9], bytes[10], test);
      reply(211, 11, [&](std::uint8_t* d) {
        d[0] = bytes[9];
        d[1] = bytes[10];
        std::memcpy(d + 3, test, sizeof test);
      });
      return kDone;
    }
    case 212:
    case 213: return memory_access(q);
    default: return kUnsupported;
  }
}

// Sends the release for the key that instruction 176 is holding and then forgets it.
void pc_key_release() {
  ui_key_up_indication(g.key);
  g.key = 0;
}

void pc_instructions_reset() { g = Instructions{}; }

// Production data fields: 8 digits (4 bytes, low nibble first) of types 1, 2 and 4, 6 digits of
// type 5 in the record at 288, its 9 raw bytes as type 3; fields of setting 2817 as 6-11.
namespace {
constexpr std::uint16_t kProdRecord = 288;
struct ProdField {
  std::uint16_t offset, bytes;
  bool digits;
};
// The fields lie one after another: each offset is the sum of the sizes before it, for example 8 +
// 9 = 17 for type 4. Changing one size moves all the later fields.
constexpr std::array<ProdField, 5> kProdFields = {{{0, 4, true}, {4, 4, true}, {8, 9, false}, {17, 4, true}, {21, 3, true}}};
constexpr std::array<std::uint16_t, 6> kSettingFieldBytes = {15, 2, 1, 4, 23, 20};

// Adds up the sizes of the fields before this one: type 8 starts at 15 + 2 = 17 and type 11 at 45.
// The caller must have limited type to 6 to 11.
std::uint16_t setting_field_offset(std::uint8_t type) {
  std::uint16_t at = 0;
  for (std::uint8_t t = 6; t < type; ++t) at = static_cast<std::uint16_t>(at + kSettingFieldBytes[t - 6]);
  return at;
}
}  // namespace

// Returns 0 for a full text, 2 for one that was cut or a buffer of length 0, 3 for an unknown type
// and 9 if the data could not be read. With 9 the buffer is left untouched, so callers must set it
// beforehand.
std::uint8_t prod_data_read(std::uint8_t type, char* buffer, std::size_t length) {
  if (length == 0) return 2;
  std::array<char, 64> text{};
  std::size_t n = 0;
  if (type >= 1 && type <= 5) {
    const ProdField& f = kProdFields[type - 1];
    std::array<std::uint8_t, 9> raw{};
    if (!ee_read(static_cast<std::uint16_t>(kProdRecord + f.offset), raw.data(), f.bytes)) return 9;
    if (f.digits) {
      for (std::size_t i = 0; i < f.bytes; ++i) {
        // The low nibble is the earlier digit, so 0x21 reads as "12". The remainder keeps the
        // output to digits even in an erased field, where a nibble of 15 appears as 5.
        text[n++] = static_cast<char>('0' + (raw[i] & 0x0F) % 10);
        text[n++] = static_cast<char>('0' + (raw[i] >> 4) % 10);
      }
    } else {
      std::memcpy(text.data(), raw.data(), f.bytes);
      n = f.bytes;
    }
  } else if (type >= 6 && type <= 11) {
    const EeVarDef* def = ee_var_find(PC_SETTING_PRODUCTION);
    const std::uint16_t bytes = kSettingFieldBytes[type - 6];
    if (def == nullptr || !ee_read(static_cast<std::uint16_t>(def->offset + setting_field_offset(type)), text.data(), bytes)) return 9;
    n = bytes;
  } else {
    buffer[0] = 0;
    return 3;
  }
  // One place is needed for the closing zero, so eight digits need a buffer of nine. With a length
  // of 8 the result is seven digits and code 2.
  const bool cut = n >= length;
  if (cut) n = length - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
  return cut ? 2 : 0;
}

// Replaces the whole field: a short text leaves zeros behind it and surplus characters are
// ignored. The characters are not checked to be digits, and the checksum is not updated; both are
// up to the caller.
std::uint8_t prod_data_write(std::uint8_t type, const char* data) {
  const std::size_t n = std::strlen(data);
  if (type >= 1 && type <= 5) {
    const ProdField& f = kProdFields[type - 1];
    std::array<std::uint8_t, 9> raw{};
    if (f.digits) {
      for (std::size_t i = 0; i < 2u * f.bytes && i < n; ++i) {
        const auto nibble = static_cast<std::uint8_t>((data[i] - '0') & 0x0F);
        // Even positions go to the low nibble and odd ones to the high nibble, so "12" is stored
        // as 0x21, the order prod_data_read expects.
        raw[i / 2] = static_cast<std::uint8_t>(raw[i / 2] | (i % 2 ? nibble << 4 : nibble));
      }
    } else {
      std::memcpy(raw.data(), data, std::min<std::size_t>(n, f.bytes));
    }
    return ee_write(static_cast<std::uint16_t>(kProdRecord + f.offset), raw.data(), f.bytes) ? 0 : 9;
  }
  if (type >= 6 && type <= 11) {
    const EeVarDef* def = ee_var_find(PC_SETTING_PRODUCTION);
    const std::uint16_t bytes = kSettingFieldBytes[type - 6];
    // 23 bytes is the longest entry of kSettingFieldBytes; a longer field there would need a
    // larger array.
    std::array<std::uint8_t, 23> field{};
    std::memcpy(field.data(), data, std::min<std::size_t>(n, bytes));
    if (def == nullptr) return 9;
    return ee_write(static_cast<std::uint16_t>(def->offset + setting_field_offset(type)), field.data(), bytes) ? 0 : 9;
  }
  return 3;
}

namespace {
constexpr std::uint8_t kRecordNotSet = 8, kRecordUnknown = 3, kRecordNotStored = 9;
constexpr std::uint8_t kSerialField = 11;
constexpr std::size_t kDateDigits = 4;
// Records 2-4 to their digit fields.
std::uint8_t date_field(std::uint8_t record) { return record == 2 ? 1 : record == 3 ? 2 : record == 4 ? 4 : 0; }
}  // namespace

// Record 1 is a text from setting field 11; records 2 to 4 are the first four digits of a digit
// field. Once the buffer has been accepted it holds an empty text, which remains if a later check
// fails.
std::uint8_t product_record_read(std::uint8_t record, char* out, std::size_t capacity) {
  if (out == nullptr || capacity == 0) return kRecordUnknown;
  out[0] = 0;
  if (record == 1) {
    std::array<char, 24> serial{};
    // Results 0 and 2 both deliver text; only higher ones mean that nothing could be read.
    if (prod_data_read(kSerialField, serial.data(), serial.size()) > 2) return kRecordNotStored;
    std::size_t n = 0;
    // Ends at the first character that is not printable ASCII, so an erased field gives an empty
    // text and is reported as not set. A small buffer shortens the text without an error.
    while (n + 1 < capacity && n < serial.size() && serial[n] >= 0x20 && serial[n] < 0x7F) {
      out[n] = serial[n];
      ++n;
    }
    out[n] = 0;
    return n == 0 ? kRecordNotSet : 0;
  }
  const std::uint8_t type = date_field(record);
  if (type == 0) return kRecordUnknown;
  std::array<std::uint8_t, 2> raw{};
  // Reads the raw bytes and does not use prod_data_read, whose remainder by 10 would turn the
  // nibbles of an erased field into ordinary digits.
  if (!ee_read(static_cast<std::uint16_t>(kProdRecord + kProdFields[type - 1].offset), raw.data(), raw.size()))
    return kRecordNotStored;
  // An erased field holds nibbles above 9.
  for (std::uint8_t b : raw)
    if ((b & 0x0F) > 9 || (b >> 4) > 9) return kRecordNotSet;
  if (capacity <= kDateDigits) return kRecordUnknown;
  for (std::size_t i = 0; i < kDateDigits; ++i)
    out[i] = static_cast<char>('0' + (i % 2 ? raw[i / 2] >> 4 : raw[i / 2] & 0x0F));
  out[kDateDigits] = 0;
  return 0;
}

// Accepts exactly four digits, which makes up for the digit check prod_data_write does not do.
std::uint8_t product_record_write(std::uint8_t record, const char* text) {
  const std::uint8_t type = date_field(record);
  if (type == 0 || text == nullptr || std::strlen(text) != kDateDigits) return kRecordUnknown;
  for (std::size_t i = 0; i < kDateDigits; ++i)
    if (text[i] < '0' || text[i] > '9') return kRecordUnknown;
  // The digit fields hold eight digits, so the four given ones are filled up with zeros: "1234" is
  // stored as 0x21, 0x43, 0, 0. Whatever the second half of the field held is lost.
  const std::string digits = std::string(text) + "0000";
  const std::uint8_t result = prod_data_write(type, digits.c_str());
  if (result == 0) ee_checksum_store();
  return result == 0 ? 0 : kRecordNotStored;
}
