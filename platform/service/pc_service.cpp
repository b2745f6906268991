/*
 * Runs the service task of the PC test link. At start it checks the block that survives a reset,
 * the EEPROM checksum and the power-up state, then loops over messages: small values are timer
 * codes, the others are frames routed by resource, with requests dispatched by their code byte.
 * All of it shares g and the flag byte owned by the link module. Replies go to the return address
 * of the last request, so that address is set before a request is served. The surviving block's
 * checksum must be stored after the last change to its fields, or the next start clears them.
 */
#include "platform/service/pc_service.h"

#include <cstring>

#include "host/services/esim_trace.h"
#include "host/services/phone_heap.h"
#include "platform/drivers/audio_server.h"
#include "platform/drivers/ddi.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/hw_services.h"
#include "platform/drivers/power_up.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_task.h"
#include "platform/kernel/os_tick.h"
#include "platform/kernel/os_timer.h"
#include "platform/kernel/os_trace.h"
#include "platform/objects/zimlink.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/router/router.h"
#include "platform/service/pc_link.h"

namespace {

constexpr std::uint8_t kResourceCounters = 116;
constexpr std::uint8_t kResourceIgnored = 213;
constexpr std::uint8_t kCounterMessage = 50;
constexpr std::uint8_t kLinkControl = 100;
constexpr std::uint8_t kResetRequest = 101;
// Taken off the saved time base at start: 100 ticks left become 86, while 14 or fewer start a full
// period.
constexpr std::uint16_t kTimeBaseSlack = 14;
// A failed check stores its own slot number in its slot, a passed one 0.
constexpr std::size_t kSlotCheckWatchdog = 11, kSlotChecksum = 12, kSlotDsp = 14, kSlotDspWait = 15, kSlotMark = 20;
constexpr std::uint8_t kModeRestart = 3, kModeCopyEnded = 2;
constexpr std::uint8_t kMarkBits = 0x03;

// The DSP test interface's start message (a handset constant: a data message of no content).
constexpr std::array<std::uint8_t, 4> kDspStart = {0, 2, 1, 112};

// Codes that run whether the link is open or not.
constexpr std::array<std::uint8_t, 9> kAlwaysCodes = {114, 124, 175, 176, 179, 189, 190, 191, 200};

// Only time_base, test_length, repeat and test_flags go into the surviving block; the other fields
// stay outside its checksum.
struct State {
  std::uint8_t failures = 0;
  bool trace_configured = false;
  std::array<std::uint8_t, PC_STARTUP_SLOTS> slots{};
  // Fields of the reset-surviving block beside the counters.
  std::uint16_t time_base = 0, test_length = 0, repeat = 0;
  std::uint8_t test_flags = 0;
  std::uint16_t block_checksum = 0;
  std::array<std::uint8_t, PC_SAVED_REQUEST_BYTES> saved{};
  std::uint8_t status_last = 0;
  std::uint64_t started = 0, watch_last = 0;  // ticks
  // False until the first period has counted; watch() then measures from watch_last instead of
  // started.
  bool watch_counted = false;
  std::uint8_t peer = 0;
  bool peer_known = false;
};
State g;
PcServiceHooks g_hooks;

// A reference into the link module, so replacing g does not clear the flags;
// pc_service_state_reset does that separately.
std::uint8_t& flags() { return pc_link_status_byte(); }
void flag_set(std::uint8_t bits) { flags() = static_cast<std::uint8_t>(flags() | bits); }
void flag_clear(std::uint8_t bits) { flags() = static_cast<std::uint8_t>(flags() & ~bits); }

// The reset-surviving block: counters (low byte first), time base, test length, repeat word,
// test flags, service flags, reset result, three spare bytes.
std::array<std::uint8_t, PC_SURVIVING_BYTES> pack() {
  // Zero-filled, so the spare bytes add nothing to the sum.
  std::array<std::uint8_t, PC_SURVIVING_BYTES> b{};
  const std::uint16_t* c = pc_stat_counters();
  // Counter 1 takes bytes 0 and 1, counter 50 bytes 98 and 99, which puts the time base at 100.
  for (std::size_t i = 0; i < PC_STAT_COUNTERS; ++i) store_le16(b.data() + 2 * i, c[i]);
  store_le16(b.data() + 100, g.time_base);
  store_le16(b.data() + 102, g.test_length);
  store_le16(b.data() + 104, g.repeat);
  b[106] = g.test_flags;
  b[107] = flags();
  b[108] = pc_reset_result();
  return b;
}
std::uint16_t block_sum(const std::array<std::uint8_t, PC_SURVIVING_BYTES>& b) {
  std::uint16_t s = 0;
  for (std::uint8_t v : b) s = static_cast<std::uint16_t>(s + v);
  // 112 bytes add up to at most 28560, so the complement is never below 36975. The 0 in a fresh
  // State therefore never matches, and the first start clears the block.
  return static_cast<std::uint16_t>(~s);
}

}  // namespace

// Sends a heap copy, so the caller keeps its bytes. On success the block belongs to the receiver;
// false means no memory or a full ring, and nothing is left allocated.
bool pc_dsp_post(const std::uint8_t* bytes, std::size_t n) {
  auto* m = static_cast<std::uint8_t*>(os_mem_alloc_nowait(n));
  if (m == nullptr) return false;
  std::memcpy(m, bytes, n);
  // Task 3 has no body: a full ring releases the message rather than waiting for it.
  if (os_msg_send(PC_DSP_TASK, reinterpret_cast<OsMessage>(m)) != 0) return true;
  os_mem_free(m);
  return false;
}

namespace {

void close_link() {
  flag_clear(PC_FLAG_LINK_OPEN);
  g.peer_known = false;
  pc_agent_drop();
  // With a zero return address, replies built after this no longer go to the PC that had the link.
  std::uint8_t none[8] = {};
  pc_return_address_set(none);
}

void restart(std::uint8_t reason) {
  pc_link_mode_set(kModeRestart);
  reset_reason_set(reason);
  flag_clear(PC_FLAG_SAVED_REQUEST);
  EsimTrace("service_task: restart, reason %d\n", reason);
  if (g_hooks.phone_restart) g_hooks.phone_restart();
}

void reset_with(std::uint8_t reason) {
  // The time base goes in before the checksum is taken. The other way round the sum would not
  // match, and the next start would throw the counters away.
  g.time_base = os_timer_remaining(PC_T_TIME_BASE);
  pc_surviving_checksum_store();
  EsimTrace("service_task: phone reset, reason %d\n", reason);
  if (g_hooks.phone_reset) g_hooks.phone_reset(reason);
}

// Every type first opens the link and notes the sender; types that end it close it again after the
// answer. A request without a type byte counts as type 0 and takes the default branch. Without
// memory for the reply the action still runs, unanswered.
void link_control(const std::uint8_t* request, std::size_t size) {
  const std::uint8_t type = size > 9 ? request[9] : 0;
  std::uint8_t* data = nullptr;
  std::uint8_t* reply = pc_reply_new(&data, kLinkControl, 9);
  if (reply != nullptr) {
    // Fills data bytes 1 to 8. Byte 1 is then replaced by the result of the checks, and byte 0
    // gets the mode just before sending.
    const std::uint8_t rest[8] = {0, 79, 13, 1, 1, 1, 93, 192};
    std::memcpy(data + 1, rest, sizeof rest);
    data[1] = (flags() & PC_FLAG_CHECKS_PASSED) ? 1 : 0;
  }
  if (type == 1 && !g.trace_configured) os_timer_start(PC_T_TIME_BASE, PC_TIME_BASE_TICKS);
  flag_set(PC_FLAG_LINK_OPEN);
  g.peer = request[ZL_TX_DEVICE];
  g.peer_known = true;
  bool close_after = false, begin_copy = false;
  switch (type) {
    case 1:
    case 2:
    case 5: break;
    case 3:
    case 4:
    case 10:
      if (type == 4) {
        mcu_trace_configure(0, 0, 0, nullptr);
        g.trace_configured = false;
      }
      // Sent before the restart, and with the mode written by hand, because restart() sets that
      // mode only afterwards.
      if (reply) {
        data[0] = kModeRestart;
        pc_reply_send(reply);
        reply = nullptr;
      }
      if (type == 4) close_link();
      restart(type == 3 ? PC_REASON_RESTART : PC_REASON_RESTART_TRACE_OFF);
      return;
    case 6:
      // Type 6 depends on what went before. In copy mode it sets mark bit 0, stores the checksum
      // and tells the UI; with that bit already set it answers 255 in data byte 2 and starts no
      // copy; otherwise it enters copy mode.
      if (pc_link_mode() == PC_LINK_MODE_COPY) {
        pc_service_mark_set(1);
        ee_checksum_store();
        ui_pc_link_event_2400(1, 0xFFFF);
        ui_pc_link_event_1706(6);
      } else if (pc_service_mark() & 1) {
        if (reply) {
          data[2] = 255;
          data[0] = pc_link_mode();
          pc_link_mode_set(PC_LINK_MODE_COPY);  // the reply goes out as resource 66
          pc_reply_send(reply);
          pc_link_mode_set(data[0]);
          reply = nullptr;
        }
      } else {
        pc_link_mode_set(PC_LINK_MODE_COPY);
        ui_pc_link_event_1706(5);
        begin_copy = true;
      }
      break;
    case 11: pc_dsp_post(kDspStart.data(), kDspStart.size()); break;
    default:
      mcu_trace_configure(0, 0, 0, nullptr);
      g.trace_configured = false;
      // Closing waits until the reply is out, because close_link clears the return address.
      close_after = true;
      break;
  }
  if (reply) {
    // Read after the switch, so a type 6 that has just entered copy mode reports 6.
    data[0] = pc_link_mode();
    pc_reply_send(reply);
  }
  if (close_after) close_link();
  // Comes after the reply, so the PC's answer is handed over before the copy sequence starts.
  if (begin_copy) pc_copy_begin();
}

bool always_code(std::uint8_t code) {
  for (std::uint8_t c : kAlwaysCodes)
    if (c == code) return true;
  return false;
}

// 0 done, 255 unsupported.
std::uint8_t dispatch(std::uint8_t* request, std::size_t size) {
  // frame_size lets no frame through without this byte.
  const std::uint8_t code = request[8];
  if (code == kLinkControl) {
    // While the start-up check is waiting, a type 2 request is kept and not answered. The step
    // timer posts it again when the wait runs out; a second one overwrites the first.
    if ((flags() & PC_FLAG_STARTUP_WAIT) && size > 9 && request[9] == 2) {
      std::memcpy(g.saved.data(), request, PC_SAVED_REQUEST_BYTES);
      flag_set(PC_FLAG_SAVED_REQUEST);
      return 0;
    }
    link_control(request, size);
    return 0;
  }
  // With the link closed only the codes of kAlwaysCodes run; the rest return 255, which the caller
  // turns into an unsupported reply. The reset request is not among them, so it needs an open
  // link.
  if ((flags() & PC_FLAG_LINK_OPEN) || always_code(code)) {
    if (code == kResetRequest) {
      if (size < 11) return 255;
      pc_reset_request(request[9], request[10]);
      return 0;
    }
    return pc_instruction_run(request, size);
  }
  return 255;
}

// Goes through the task's own queue, so the request is served like one that has just arrived. It
// is lost when there is no memory or the ring is full.
void post_saved() {
  auto* m = static_cast<std::uint8_t*>(os_mem_alloc_nowait(PC_SAVED_REQUEST_BYTES));
  if (m == nullptr) return;
  std::memcpy(m, g.saved.data(), PC_SAVED_REQUEST_BYTES);
  if (os_msg_send(PC_SERVICE_TASK, reinterpret_cast<OsMessage>(m)) == 0) os_mem_free(m);
}

void watch() {
  // The watch timer runs on the kernel's coarse list, which serves it up to several seconds
  // early: a period counts only once its ticks have passed.
  const std::uint64_t now = os_tick_count();
  const std::uint64_t due = g.watch_counted ? g.watch_last + PC_WATCH_TICKS : g.started + PC_WATCH_FIRST_TICKS;
  // Example: served 300 ticks early, the timer is set again for 300 and nothing is counted.
  if (now < due && due - now <= PC_WATCH_TICKS) {
    os_timer_start(PC_T_WATCH, static_cast<std::uint16_t>(due - now));
    return;
  }
  g.watch_last = now;
  g.watch_counted = true;
  os_timer_start(PC_T_WATCH, PC_WATCH_TICKS);
  // A running copy sequence clears the count, so only periods without one, in an unbroken row,
  // lead to the reset below.
  if (pc_copy_step() != 0)
    g.failures = 0;
  else
    ++g.failures;
  if (!(flags() & PC_FLAG_CHECKS_PASSED)) {
    key_route_set(0);
    if (g_hooks.lcd_clear) g_hooks.lcd_clear();
    if (g_hooks.string_draw) {
      g_hooks.string_draw("CONTACT", 13, 15);
      g_hooks.string_draw("SERVICE", 13, 32);
    }
    if (g_hooks.display_update) g_hooks.display_update();
  }
  if (g.failures >= PC_WATCH_FAILURES_MAX) {
    os_timer_stop(PC_T_WATCH);
    // A type 2 link control made up here; the length 4 covers two object bytes, the code and the
    // type. It leaves the link open, and since reset_with sums the flags afterwards, the link is
    // still open in the surviving block.
    const std::uint8_t type2[10] = {0, 0, 0, PC_RESOURCE, 0, 4, 0, 0, kLinkControl, 2};
    link_control(type2, sizeof type2);
    reset_reason_set(PC_REASON_WATCH);
    reset_with(PC_REASON_WATCH);
  }
}

void phone_reset_path() {
  // Both branches end with slot 11 at 0 and the checks flag set. This has to happen before
  // reset_with, which takes the checksum over the flags.
  if (reset_reason_get() == PC_REASON_CHECK_WATCHDOG && (flags() & PC_FLAG_CHECKS_PASSED)) {
    // The simulated hardware has no watchdog status register: it reads 0.
    const std::uint8_t status = 0;
    g.slots[kSlotCheckWatchdog] = status;
  } else {
    g.slots[kSlotCheckWatchdog] = 0;
    flag_set(PC_FLAG_CHECKS_PASSED);
  }
  reset_with(reset_reason_get());
}

void timer(std::uint16_t id) {
  switch (id) {
    case PC_T_WATCH: return watch();
    case PC_T_STEP:
      // This timer has two uses: outside the start-up wait it only reports to the UI, during it it
      // means that the DSP did not answer in time.
      if (!(flags() & PC_FLAG_STARTUP_WAIT)) {
        ui_pc_link_event_1706(pc_link_mode() == kModeCopyEnded ? 2 : 1);
        return;
      }
      g.slots[kSlotDspWait] = kSlotDspWait;
      // The wait flag must be gone before the saved request is posted, or dispatch would save it
      // again instead of serving it.
      flag_clear(PC_FLAG_CHECKS_PASSED | PC_FLAG_STARTUP_WAIT);
      EsimTrace("service_task: start-up check %d failed\n", static_cast<int>(kSlotDspWait));
      if (flags() & PC_FLAG_SAVED_REQUEST) {
        flag_clear(PC_FLAG_SAVED_REQUEST);
        post_saved();
      }
      return;
    case PC_T_RESET: return phone_reset_path();
    // Set again at each expiry; what is left of it is the time base that reset_with saves.
    case PC_T_TIME_BASE: return os_timer_start(PC_T_TIME_BASE, PC_TIME_BASE_TICKS);
    case PC_T_TEST_START:
      pc_dsp_post(kDspStart.data(), kDspStart.size());
      // The test owns the handset until it ends with a reset: every timer stops.
      for (std::uint16_t t = 0; t < OS_MAX_TIMERS; ++t) os_timer_stop(t);
      os_timer_stop(PC_T_WATCH);
      // Started after the loop, which would otherwise stop it as well.
      os_timer_start(PC_T_TEST_END, g.test_length);
      audio_output_select(true);
      return;
    case PC_T_TEST_END:
      reset_reason_set(PC_REASON_RESTART);
      return phone_reset_path();
    case PC_T_RESET_NOTE: return pc_link_state_note(0);
    case PC_T_KEY_UP: return pc_key_release();
    default: return;
  }
}

// What the block really holds of the frame it claims; 0 when it claims more.
std::size_t frame_size(const std::uint8_t* h) {
  // The heap is asked before the length field is believed. A frame with length 3 is 9 bytes, the
  // smallest accepted; one claiming 20 bytes in a block of 16 gives 0 and is dropped without a
  // reply.
  const std::size_t cap = PhoneHeapValidate(h) ? PhoneHeapSize(h) : 0;
  if (cap < ZL_HEADER_SIZE + 1) return 0;
  const std::size_t size = zl_frame_size(h);
  return size >= ZL_HEADER_SIZE + 1 && size <= cap ? size : 0;
}

// What the copy sequence's peers and servers answer on.
constexpr std::array<std::uint8_t, 16> kCopyResources = {PC_RESOURCE_COPY, 112, 2, 3, 5, 17, 19, 20, 25, 31, 57, 71, 122, 130, 131, 132};
bool copy_resource(std::uint8_t r) {
  for (std::uint8_t c : kCopyResources)
    if (c == r) return true;
  return false;
}

// Does not free the block; pc_service_handle does so after every path through here.
void handle_block(std::uint8_t* h) {
  const std::size_t size = frame_size(h);
  if (size == 0) return;
  const std::uint8_t resource = h[ZL_RESOURCE];
  if (resource == PC_RESOURCE) {
    // Our own reply back from the router (no PC asked yet: the return device is the own one)
    // would otherwise be served as a request, and answered, without end.
    if (h[ZL_TX_DEVICE] == router_own_device() && h[ZL_TX_OBJECT] == 1) return;
    // Set before dispatch, since the replies built in there take their address from it.
    pc_return_address_set(h);
    if (dispatch(h, size) == 255) pc_unsupported_reply(h[8]);
    return;
  }
  if (resource == kResourceCounters) {
    if (size < 12 || h[9] != kCounterMessage) return;
    const std::uint8_t set = h[10], n = h[11];
    if (set == 2) {
      std::uint16_t* c = pc_stat_counters();
      // Counters are numbered from 1 and stay at 65535 instead of wrapping to 0; number 0 and
      // anything above 50 are ignored.
      if (n >= 1 && n <= PC_STAT_COUNTERS && c[n - 1] != 0xFFFF) ++c[n - 1];
    } else if (set == 1) {
      std::array<std::uint8_t, PC_PERSISTENT_COUNTER_BYTES> b{};
      // 120 bytes hold 60 counters, number 60 in bytes 118 and 119. The whole setting is read, one
      // word raised and all of it written back; a full counter causes no write.
      if (n >= 1 && n <= PC_PERSISTENT_COUNTER_BYTES / 2 && ee_var_read(b.data(), b.size(), PC_PERSISTENT_COUNTERS)) {
        const std::uint16_t w = load_le16(b.data() + 2 * (n - 1));
        if (w != 0xFFFF) {
          store_le16(b.data() + 2 * (n - 1), static_cast<std::uint16_t>(w + 1));
          ee_var_write(b.data(), b.size(), PC_PERSISTENT_COUNTERS);
        }
      }
    } else {
      pc_return_address_set(h);
      pc_unsupported_reply(h[8]);
    }
    return;
  }
  if (resource == kResourceIgnored) return;
  // The copy sequence sees the frame only while it is running. What it does not take is answered
  // as unsupported, like an unknown resource.
  if (copy_resource(resource) && pc_copy_step() != 0 && pc_copy_reply(h, size)) return;
  pc_return_address_set(h);
  pc_unsupported_reply(h[8]);
}

}  // namespace

void pc_service_hooks_set(const PcServiceHooks& hooks) { g_hooks = hooks; }
const PcServiceHooks& pc_service_hooks() { return g_hooks; }

std::uint8_t pc_service_flags() { return flags(); }
// A slot out of range reads 0, the same as a passed check.
std::uint8_t pc_startup_slot(std::size_t slot) { return slot < PC_STARTUP_SLOTS ? g.slots[slot] : 0; }
std::uint8_t pc_watch_failures() { return g.failures; }
// Kept inverted, so that an erased EEPROM (0xFF) reads 0.
std::uint8_t pc_service_mark() {
  // Starting from 0xFF makes a failed read give mark 0 too, like an erased byte. A stored 0xFE
  // gives 1.
  std::uint8_t b = 0xFF;
  ee_read(EE_SERVICE_MARK, &b, 1);
  return static_cast<std::uint8_t>(~b & kMarkBits);
}
bool pc_service_mark_set(std::uint8_t mark) {
  std::uint8_t b = 0xFF;
  if (!ee_read(EE_SERVICE_MARK, &b, 1)) return false;
  // Sets both mark bits, then clears those of the new mark: 0xFF with mark 1 becomes 0xFE, and
  // mark 0 brings back 0xFF. The upper six bits are kept.
  b = static_cast<std::uint8_t>((b | kMarkBits) & ~(mark & kMarkBits));
  return ee_write(EE_SERVICE_MARK, &b, 1);
}
std::array<std::uint8_t, PC_SURVIVING_BYTES> pc_surviving_block() { return pack(); }
bool pc_surviving_block_valid() { return block_sum(pack()) == g.block_checksum; }
// To be called after the last change to a packed field: a counter raised later makes the block
// invalid.
void pc_surviving_checksum_store() { g.block_checksum = block_sum(pack()); }

void pc_service_start() {
  EsimTrace("service_task: start\n");
  // A valid block keeps its counters, flags and link mode through the reset; an invalid one starts
  // from zeros with the link closed.
  if (!pc_surviving_block_valid()) {
    std::uint16_t* c = pc_stat_counters();
    for (std::size_t i = 0; i < PC_STAT_COUNTERS; ++i) c[i] = 0;
    g.time_base = g.test_length = g.repeat = 0;
    g.test_flags = 0;
    flags() = 0;
    g.saved = {};
    pc_link_mode_set(kModeRestart);
    g.slots[kSlotCheckWatchdog] = 0;
  }
  g.failures = 0;
  g.started = os_tick_count();
  g.watch_counted = false;
  pc_copy_reset();
  if (power_up_phase_get() == 0) flag_set(PC_FLAG_LINK_OPEN);
  // The checks count as passed until one of those below clears the flag again.
  flag_set(PC_FLAG_CALIBRATION | PC_FLAG_CHECKS_PASSED | PC_FLAG_CHECKS_RERUN);
  flag_clear(PC_FLAG_SAVED_REQUEST);
  if (g.trace_configured || (flags() & PC_FLAG_LINK_OPEN))
    os_timer_start(PC_T_TIME_BASE, g.time_base > kTimeBaseSlack ? static_cast<std::uint16_t>(g.time_base - kTimeBaseSlack)
                                                                 : PC_TIME_BASE_TICKS);
  if (power_on_flag_get() == 1) {
    g.slots[kSlotDsp] = 0;
    flag_set(PC_FLAG_STARTUP_WAIT);
    pc_dsp_post(kDspStart.data(), kDspStart.size());
    // Nothing may answer for the DSP test interface: the step timer bounds the wait.
    os_timer_start(PC_T_STEP, PC_STEP_TICKS);
  } else {
    flag_clear(PC_FLAG_CHECKS_PASSED);
    // Without the power-on flag the DSP is not asked at all, and both of its checks count as
    // failed.
    g.slots[kSlotDsp] = kSlotDsp;
    g.slots[kSlotDspWait] = kSlotDspWait;
  }
  std::uint16_t sum = 0;
  std::uint8_t stored[2] = {}, calibration[2] = {};
  const bool read = ee_checksum_sum(&sum) && ee_read(EE_CHECKSUM_AT, stored, 2) && ee_read(EE_CALIBRATION_WORD, calibration, 2);
  const std::uint16_t kept = load_le16(stored);
  // An erased calibration word has never been calibrated either.
  const std::uint16_t word = load_le16(calibration);
  // The zero test is needed because an EEPROM of nothing but zeros sums to 0 and would match its
  // own stored 0.
  if (!read || kept != sum || (kept == 0 && word == 0) || word == 0xFFFF) {
    g.slots[kSlotChecksum] = kSlotChecksum;
    flag_clear(PC_FLAG_CHECKS_PASSED);
  } else {
    g.slots[kSlotChecksum] = 0;
  }
  // Only a mark of exactly 1 fails; 0, 2 and 3 pass.
  g.slots[kSlotMark] = pc_service_mark() == 1 ? kSlotMark : 0;
  // Values from 1 to 253 count as failures, so 0, 254 and 255 do not. Slot 11 is left out and
  // never clears the flag.
  for (std::size_t k = 0; k < PC_STARTUP_SLOTS; ++k) {
    if (k == kSlotCheckWatchdog || g.slots[k] < 1 || g.slots[k] > 253) continue;
    flag_clear(PC_FLAG_CHECKS_PASSED);
    EsimTrace("service_task: start-up check %d failed\n", static_cast<int>(k));
  }
}

void pc_service_handle(std::uintptr_t m) {
  // Values below the limit are codes, not addresses, and must not be freed. Those below the timer
  // base are ignored.
  if (m < OS_MSG_CODE_LIMIT) {
    if (m >= PC_TIMER_CODE_BASE) timer(static_cast<std::uint16_t>(m - PC_TIMER_CODE_BASE));
    return;
  }
  auto* h = reinterpret_cast<std::uint8_t*>(m);
  handle_block(h);
  // The block goes once its handler returns, so whatever is needed later has to be copied, as
  // dispatch does with the saved request.
  os_mem_free(h);
}

void service_task() {
  pc_service_start();
  for (;;) {
    const OsMessage m = os_msg_receive();
    // Traced before handling, which frees the block.
    mcu_trace_received(m);
    pc_service_handle(m);
  }
}

void pc_status_note(std::uint8_t kind, std::uint8_t value) {
  // Remembered even when notes are switched off, so pc_status_last stays current.
  if (kind == 1 || kind == 13 || kind == 16) g.status_last = value;
  if (!(flags() & PC_FLAG_STATUS_NOTES)) return;
  std::uint8_t* data = nullptr;
  std::uint8_t* r = pc_reply_new(&data, 114, 2);
  if (r == nullptr) return;
  data[0] = kind;
  data[1] = value;
  pc_reply_send(r);
}
std::uint8_t pc_status_last() { return g.status_last; }
// False before any link control and after close_link; the phone's own device never counts as the
// peer.
bool pc_link_peer_is(std::uint8_t device) { return g.peer_known && g.peer == device && device != router_own_device(); }

// The hooks and the link mode are left as they are.
void pc_service_state_reset() {
  g = State{};
  pc_copy_reset();
  flags() = 0;
  pc_instructions_reset();
}

void pc_trace_configured_set(bool on) { g.trace_configured = on; }
// The length is used when the test start timer fires. Both values belong to the surviving block,
// so its checksum has to be stored again afterwards.
void pc_test_set(std::uint16_t length, std::uint8_t flags_byte) {
  g.test_length = length;
  g.test_flags = flags_byte;
}
