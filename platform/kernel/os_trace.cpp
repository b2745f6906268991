/*
 * Packs trace events into framed records and passes them to an installed output function. The
 * helpers test an id against the group mask, lay out the payload and end in mcu_trace_send, which
 * adds the header, sequence number and time stamp under the trace semaphore. mcu_trace_configure
 * supplies the masks and the receiver device, and nothing is sent while that device is 0. The id
 * decides the payload's layout, and the detail mask decides whether some messages go out whole or
 * only as their head.
 */
#include "platform/kernel/os_trace.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_sem.h"
#include "platform/kernel/os_timer.h"

namespace {

constexpr std::size_t kHeader = 14;
constexpr std::uint16_t kTimeStampTimer = 29;  // the PC link's free-running count
constexpr std::uint16_t kBusMsgId = 0x6700;
constexpr std::uint16_t kReceivedId = 0x6801;

std::atomic<McuTraceOutput> g_output{nullptr};
std::uint8_t g_own_device = 0;

// Tracing state: the enabled test reads the masks without a lock.
std::atomic<std::uint8_t> g_on{0};  // 0 off, else the receiver device
std::uint8_t g_media = 0;
std::uint8_t g_object = 0;
std::uint8_t g_sequence = 0;
std::array<std::atomic<std::uint8_t>, 32> g_group_mask{};
std::array<std::atomic<std::uint8_t>, 32> g_detail_mask{};

// The high byte of an id is its group, one bit each with the highest bit first: 0x6801 is group
// 104, so byte 13, bit 0x80.
bool mask_has(const std::array<std::atomic<std::uint8_t>, 32>& mask, std::uint16_t id) {
  const unsigned group = id >> 8;
  return (mask[group / 8].load(std::memory_order_relaxed) & (0x80u >> (group % 8))) != 0;
}

void put_be16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void put_le16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

std::uint16_t get_be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// Groups 79..89: ids up to `first` carry nothing, ids between carry one byte.
struct GroupLengths {
  std::uint16_t first;
  std::uint16_t limit;
};
// Indexed by group minus 79, so the rows must stay consecutive. An id at or above the limit is
// looked up in kSpecial instead.
constexpr GroupLengths kGroups[] = {
    {0x4F3A, 0x4F5B}, {0x5028, 0x5052}, {0x5116, 0x513E}, {0x521D, 0x5240},
    {0x531A, 0x5331}, {0x5427, 0x543C}, {0x551B, 0x553D}, {0x5619, 0x5634},
    {0x5701, 0x5703}, {0x5816, 0x5836}, {0x5916, 0x5932},
};
constexpr unsigned kFirstGroup = 79;

struct SpecialLength {
  std::uint16_t id;
  std::uint8_t length;
};
constexpr SpecialLength kSpecial[] = {
    {0x4F5C, 2}, {0x5241, 2}, {0x5242, 2}, {0x5243, 3}, {0x5244, 4},
    {0x5332, 4}, {0x5523, 1}, {0x5933, 2}, {0x5934, 8}, {0x5935, 3},
    {0x5936, 7}, {0x5937, 14}, {0x5938, 16}, {0x5939, 2}, {0x593A, 42},
};

constexpr std::uint16_t kTextA = 0x4F5D;
constexpr std::uint16_t kTextB = 0x5635;
constexpr std::uint16_t kFlagged = 0x4F5E;
constexpr std::uint16_t kNodeList = 0x5333;
constexpr std::uint16_t kNamed = 0x553E;

}  // namespace

void mcu_trace_output_set(McuTraceOutput output) { g_output = output; }
void mcu_trace_own_device_set(std::uint8_t device) { g_own_device = device; }

std::uint8_t mcu_trace_enabled(std::uint16_t id) {
  return g_on.load(std::memory_order_relaxed) != 0 && mask_has(g_group_mask, id) ? 1 : 0;
}

// Does not look at the group mask, so callers test mcu_trace_enabled first.
std::uint8_t mcu_trace_detailed(std::uint16_t id) {
  return g_on.load(std::memory_order_relaxed) != 0 && mask_has(g_detail_mask, id) ? 1 : 0;
}

void mcu_trace_configure(std::uint8_t media, std::uint8_t device, std::uint8_t object,
                         const std::uint8_t* masks) {
  // Turning tracing off leaves the old masks in place; g_on alone blocks the tests.
  if (!masks || device == 0) {
    g_on = 0;
    return;
  }
  g_media = media;
  g_object = object;
  // masks must hold 64 bytes: 32 for the groups, then 32 for the detail bits.
  for (std::size_t i = 0; i < 32; ++i) {
    g_group_mask[i] = masks[i];
    g_detail_mask[i] = masks[32 + i];
  }
  // Group 0 (ids 0x0000 to 0x00FF) stays enabled whatever the caller's masks say.
  g_group_mask[0] = g_group_mask[0] | 0x80;
  // Stored last, so that when tracing was off the tests stay false while the masks are being
  // filled.
  g_on = device;
}

// The sequence starts again, but the masks, the output and the own device are kept.
void mcu_trace_reset() {
  g_on = 0;
  g_media = 0;
  g_object = 0;
  g_sequence = 0;
}

// Does not test the masks; that is left to the callers. Null data sends a bare header, and a
// payload that is too long is cut.
void mcu_trace_send(std::size_t length, std::uint16_t id, const void* data) {
  // Read once, so the header names the device that was tested even if the configuration changes
  // meanwhile.
  const std::uint8_t device = g_on.load();
  if (device == 0) return;
  // Held until the output returns, so that frames leave whole and in sequence order.
  os_sem_take(OS_SEM_TRACE);
  // Wraps from 255 to 0. It is counted before the allocation, so a frame dropped for lack of
  // memory shows as a gap.
  ++g_sequence;
  // The timer counts down, so the difference counts up: 65000 ticks left gives 535. When the timer
  // is not armed the stamp is 65535.
  const std::uint16_t stamp = static_cast<std::uint16_t>(65535 - os_timer_remaining(kTimeStampTimer));
  if (!data) length = 0;
  length = std::min<std::size_t>(length, OS_TRACE_MAX_PAYLOAD);
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(length + 15));
  if (block) {
    std::uint8_t* h = block;
    h[0] = g_media;
    h[1] = device;
    h[2] = g_own_device;
    h[3] = 0;
    // Counts what follows the first six bytes: the 8 remaining header bytes plus the payload, so
    // 10 for a word.
    put_be16(h + 4, static_cast<std::uint16_t>(length + 8));
    h[6] = g_object;
    h[7] = 1;
    put_be16(h + 8, id);
    put_be16(h + 10, stamp);
    h[12] = g_sequence;
    h[13] = static_cast<std::uint8_t>(length);
    std::uint8_t record[1 + kHeader + OS_TRACE_MAX_PAYLOAD];
    record[0] = 4;
    std::memcpy(record + 1, h, kHeader);
    if (length) std::memcpy(record + 1 + kHeader, data, length);
    // The record lives on this stack, so the output must be done with it, or have copied it, on
    // return.
    if (McuTraceOutput out = g_output.load()) out(record, length + 1 + kHeader);
    os_mem_free(block);
  }
  os_sem_give(OS_SEM_TRACE);
}

void mcu_trace(std::uint16_t id) {
  if (mcu_trace_enabled(id)) mcu_trace_send(0, id, nullptr);
}

void mcu_trace_byte(std::uint16_t id, std::uint8_t value) {
  if (mcu_trace_enabled(id)) mcu_trace_send(1, id, &value);
}

void mcu_trace_word(std::uint16_t id, std::uint16_t value) {
  if (!mcu_trace_enabled(id)) return;
  std::uint8_t p[2];
  put_le16(p, value);
  mcu_trace_send(2, id, p);
}

void mcu_trace_long(std::uint16_t id, std::uint32_t value) {
  if (!mcu_trace_enabled(id)) return;
  std::uint8_t p[4];
  // Low half first, so 0x12345678 goes out as 78 56 34 12.
  put_le16(p, static_cast<std::uint16_t>(value));
  put_le16(p + 2, static_cast<std::uint16_t>(value >> 16));
  mcu_trace_send(4, id, p);
}

// Ids below 28009 are sent without their value.
void mcu_trace_dev(std::uint16_t id, std::uint16_t value) {
  if (id >= 28009)
    mcu_trace_word(id, value);
  else
    mcu_trace(id);
}

void mcu_trace_n(std::size_t length, std::uint16_t id, const void* data) {
  if (mcu_trace_enabled(id)) mcu_trace_send(length, id, data);
}

// Group 0x4F shows the steps: 0x4F3A gives 0, 0x4F3B gives 1, and 0x4F5C is past the limit and
// gives 2 from kSpecial. Ids found nowhere give 0, including the text ids, which mcu_trace_data
// measures itself.
std::size_t mcu_trace_data_length(std::uint16_t id) {
  const unsigned group = id >> 8;
  if (group < kFirstGroup || group >= kFirstGroup + std::size(kGroups)) return 0;
  const GroupLengths& g = kGroups[group - kFirstGroup];
  if (id <= g.first) return 0;
  if (id < g.limit) return 1;
  for (const SpecialLength& s : kSpecial)
    if (s.id == id) return s.length;
  return 0;
}

void mcu_trace_data(std::uint16_t id, const void* data) {
  if (!mcu_trace_enabled(id)) return;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  switch (id) {
    case kTextA:
    case kTextB:
      mcu_trace_send(data ? std::strlen(static_cast<const char*>(data)) : 0, id, data);
      return;
    case kFlagged:
      // The byte is only a condition: the event goes out without payload when it is 1, and not at
      // all otherwise.
      if (bytes && bytes[0] == 1) mcu_trace_send(0, id, nullptr);
      return;
    case kNodeList: {
      std::uint8_t p[OS_TRACE_MAX_PAYLOAD];
      std::size_t n = 0;
      // Takes three bytes from each node and stops before one that would not fit whole; the rest
      // of the list is dropped.
      for (auto* node = static_cast<const McuTraceNode*>(data); node && n + 3 <= sizeof p; node = node->next) {
        std::memcpy(p + n, node->bytes, 3);
        n += 3;
      }
      mcu_trace_send(n, id, p);
      return;
    }
    case kNamed: {
      const auto* rec = static_cast<const McuTraceNamedRecord*>(data);
      if (!rec) {
        mcu_trace_send(0, id, nullptr);
        return;
      }
      const std::size_t text = rec->text ? std::strlen(rec->text) : 0;
      std::uint8_t p[OS_TRACE_MAX_PAYLOAD] = {};
      // One leading byte, the text, ten zero bytes and three tail bytes. A text of 2 gives 16: b0
      // at 0, text at 1 and 2, zeros at 3 to 12, tail at 13 to 15.
      const std::size_t n = text + 14;
      if (n > sizeof p) {
        // Cut like any long payload: the fixed tail does not fit any more.
        p[0] = rec->b0;
        std::memcpy(p + 1, rec->text, sizeof p - 1);
        mcu_trace_send(sizeof p, id, p);
        return;
      }
      p[0] = rec->b0;
      if (text) std::memcpy(p + 1, rec->text, text);
      p[n - 3] = rec->b8;
      p[n - 2] = rec->b9;
      p[n - 1] = rec->b10;
      mcu_trace_send(n, id, p);
      return;
    }
    default:
      mcu_trace_send(mcu_trace_data_length(id), id, data);
  }
}

void mcu_trace_u8(std::uint16_t id, std::uint8_t value) { mcu_trace_byte(id, value); }

void mcu_trace_2b(std::uint16_t id, std::uint8_t b1, std::uint8_t b2) {
  if (!mcu_trace_enabled(id)) return;
  const std::uint8_t p[2] = {b1, b2};
  mcu_trace_send(2, id, p);
}

void mcu_trace_u16(std::uint16_t id, std::uint16_t value) { mcu_trace_word(id, value); }

void mcu_trace_2w(std::uint16_t id, std::uint16_t first, std::uint16_t second) {
  if (!mcu_trace_enabled(id)) return;
  std::uint8_t p[4];
  put_le16(p, first);
  put_le16(p + 2, second);
  mcu_trace_send(4, id, p);
}

// The byte order depends on the detail bit: without it the value alone goes out low byte first,
// with it the value and n go high byte first, ahead of the data. Value 0x0102 with n = 3 starts 01
// 02 00 03. n is sent uncut even when the data is shortened to fit.
void mcu_trace_value_block(std::uint16_t id, std::uint16_t value, const void* data, std::uint16_t n) {
  if (!mcu_trace_enabled(id)) return;
  if (!mcu_trace_detailed(id)) {
    mcu_trace_word(id, value);
    return;
  }
  std::uint8_t p[OS_TRACE_MAX_PAYLOAD];
  put_be16(p, value);
  put_be16(p + 2, n);
  const std::size_t copy = data ? std::min<std::size_t>(n, sizeof p - 4) : 0;
  if (copy) std::memcpy(p + 4, data, copy);
  mcu_trace_send(4 + copy, id, p);
}

void mcu_trace_msg_head(std::uint16_t id, const void* message) {
  if (!mcu_trace_enabled(id) || !message) return;
  const auto* m = static_cast<const std::uint8_t*>(message);
  // Byte 2 counts the bytes after the four-byte head, so with detail on and a 5 there, 9 bytes are
  // read from the message.
  mcu_trace_send(mcu_trace_detailed(id) ? 4u + m[2] : 4u, id, m);
}

void mcu_trace_bus_msg(const void* message) {
  if (!mcu_trace_enabled(kBusMsgId) || !message) return;
  const auto* m = static_cast<const std::uint8_t*>(message);
  // The head is 9 bytes; bytes 4 and 5 hold the length of the rest, high byte first, so 00 10
  // gives 25 in all.
  mcu_trace_send(mcu_trace_detailed(kBusMsgId) ? 9u + get_be16(m + 4) : 9u, kBusMsgId, m);
}

void mcu_trace_received(OsMessage value) {
  if (!mcu_trace_enabled(kReceivedId)) return;
  // Only a live heap block is read: codes and constant records carry no header to show.
  const void* block = reinterpret_cast<const void*>(value);
  if (value < OS_MSG_CODE_LIMIT || !PhoneHeapValidate(block)) return;
  const auto* m = static_cast<const std::uint8_t*>(block);
  const std::size_t size = PhoneHeapSize(block);
  std::size_t n = 9;
  // The length field ends at byte 5, so a shorter block is not asked for it.
  if (size >= 6 && mcu_trace_detailed(kReceivedId)) n = 9u + get_be16(m + 4);
  // The block's own size limits the read whatever its length field says: 25 wanted from a 12-byte
  // block sends 12.
  mcu_trace_send(std::min(n, size), kReceivedId, m);
}

// Discards its arguments and prints nothing; the result is 0 for every call.
std::uint8_t tarvix_printf(const char*, ...) { return 0; }
