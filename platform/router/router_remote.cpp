// Remote function calls (resource 209): a PC tool calls the phone's hardware functions by
// index. Every entry fixes its argument and result shape, so a request is checked against
// them before anything runs: pointer arguments point only into the request, strings must end
// inside it, results are copied from buffers of the entry's own size.
#include <cstring>

#include "platform/drivers/asic.h"
#include "platform/drivers/stopwatch.h"
#include "platform/drivers/audio_server.h"
#include "platform/drivers/device_task.h"
#include "platform/drivers/dsp_if.h"
#include "platform/drivers/energy.h"
#include "platform/drivers/hw_kbd.h"
#include "platform/drivers/hw_services.h"
#include "platform/drivers/kelox.h"
#include "platform/drivers/lcd_ctrl.h"
#include "platform/drivers/power_up.h"
#include "platform/drivers/rtc.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/zimlink.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "platform/router/router.h"

void router_deliver_answer(std::uint8_t* h, std::size_t size);
bool router_peer_calls_allowed();
void router_drop_bad_call();
void router_drop_refused_call();
void router_lcd_clear();

namespace {

// The same offsets serve both directions as far as the result shape: an answer also keeps its
// index at 8 and its shape at 9, but its result starts at 10, where a request has its argument
// shape.
constexpr std::size_t kIndex = 8, kResultShape = 9, kArgShape = 10, kArgs = 11;

using Args = RouterRemoteArgs;

// A result: a value for shapes 1 and 2; a phone-heap block for 3 and up (null allowed).
using RemoteFn = std::uintptr_t (*)(const Args&);

// args selects the case in router_remote_args_parse and result the branch in router_remote_answer,
// so both must match what fn reads and returns. guarded is reported by router_remote_shape;
// router_remote_call applies one peer check to every entry.
struct Entry {
  RemoteFn fn;
  std::uint8_t args;
  std::uint8_t result;
  bool guarded;
};

// Codes 0 to 3 name kinds of result. From 4 up the code is itself the number of bytes sent, so
// kWord32 is 4, and a new block size needs no new code as long as it fits a byte.
constexpr std::uint8_t kNone = 0, kByte = 1, kWord = 2, kText = 3, kWord32 = 4;
// A sweep record: start, end, step, period and duration as big-endian words, then the buzzer.
constexpr std::size_t kSweepRecordBytes = 11;

// router_remote_answer frees a text result once it is sent, so a string that belongs to a driver
// has to be copied first. text must not be null; a failed allocation returns 0, which is answered
// with the null text.
std::uintptr_t text_copy(const char* text) {
  const std::size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(os_mem_alloc_nowait(n));
  if (copy) std::memcpy(copy, text, n);
  return reinterpret_cast<std::uintptr_t>(copy);
}

// A zeroed block of n bytes holding what fits of data.
std::uintptr_t bytes_copy(const std::uint8_t* data, std::size_t length, std::size_t n) {
  // The block is n bytes even when data is shorter, because the answer sends as many bytes as the
  // entry's result shape says. n must therefore equal that shape; 5 bytes of data with n = 32 give
  // 5 bytes and 27 zeros.
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc_nowait(n));
  if (out == nullptr) return 0;
  std::memset(out, 0, n);
  if (data) std::memcpy(out, data, length < n ? length : n);
  return reinterpret_cast<std::uintptr_t>(out);
}

// Adapts a function without arguments to RemoteFn at compile time. The two branches need if
// constexpr because a void result can't be cast; such functions return 0 and belong to kNone
// entries.
template <auto F>
std::uintptr_t v0(const Args&) {
  if constexpr (std::is_void_v<decltype(F())>) {
    F();
    return 0;
  } else {
    return static_cast<std::uintptr_t>(F());
  }
}
template <std::uintptr_t V>
std::uintptr_t constant(const Args&) {
  return V;
}
// With kNone the caller gets an answer without result bytes, with kByte a single 0.
std::uintptr_t nothing(const Args&) { return 0; }

// This is 4 header bytes plus 100 words of 2 bytes. It doubles as the result shape of entry 23, so
// it has to stay within a byte.
constexpr std::uint8_t kDspReadBytes = 204;  // {24, 2, length} and the output ring's 100 words
constexpr std::uint8_t kEeReadBytes = 32;
constexpr std::uint8_t kEeVarBytes = 64;

// f hands over a heap block of its own length n. It is copied into a block of the fixed size the
// entry promises and then freed here; a null reply passes on as a null result.
std::uintptr_t ee_var_reply(std::uint8_t* (*f)(const std::uint8_t*, std::size_t, std::size_t*), const Args& x) {
  std::size_t n = 0;
  std::uint8_t* reply = f(x.p, x.p_bytes, &n);
  if (reply == nullptr) return 0;
  const std::uintptr_t out = bytes_copy(reply, n, kEeVarBytes);
  os_mem_free(reply);
  return out;
}

// A 32-bit result, sent big-endian like the arguments.
std::uintptr_t be32_block(std::uint32_t v) {
  // Shifting fixes the byte order whatever the processor's own: 0x01020304 becomes 1, 2, 3, 4. A
  // plain memcpy of v would send it in native order.
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
                             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
  return bytes_copy(b, sizeof b, sizeof b);
}

std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }

// The first byte is made unsigned before the shift, since shifting a value of 128 or more by 24
// would overflow an int. The bytes FF FF FF FF come out as -1. The caller must have checked that 4
// bytes are there.
std::int32_t be32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
}


// The null fn is what marks an index as unused; both lookups test it before they use the entry.
constexpr Entry kEmpty{nullptr, 0, 0, false};

// Argument shapes: 0 none, 1 b1, 2 w, 3 pointer, 4 b1 b2, 5 b1 w, 6 b1 pointer, 7 w b3, 8 w w,
// 9 w pointer, 10 string and a byte, 11 string and a word, 12 string and a pointer.
const std::array<Entry, ROUTER_REMOTE_ENTRIES>& table() {
  // Built once, on the first call, and constant afterwards, so references to its entries stay
  // valid for the life of the program.
  static const std::array<Entry, ROUTER_REMOTE_ENTRIES> t = [] {
    std::array<Entry, ROUTER_REMOTE_ENTRIES> e;
    // The array starts with indeterminate values. After this fill, indexes that get no assignment
    // below, such as 50 or 66, stay recognisably empty.
    e.fill(kEmpty);
    e[0] = {[](const Args&) { return text_copy(sw_version_text_get()); }, 0, kText, false};
    e[1] = {[](const Args& x) -> std::uintptr_t {
              return asic_field_write(static_cast<std::uint16_t>(x.a), static_cast<std::uint8_t>(x.b));
            }, 7, kByte, false};
    e[2] = {[](const Args& x) -> std::uintptr_t { return asic_field_read(static_cast<std::uint16_t>(x.a)); }, 2, kByte, false};
    e[3] = {[](const Args&) -> std::uintptr_t {
              hw_counters_clear();
              return 0;
            }, 0, kNone, false};
    e[4] = {v0<dsp_if_start>, 0, kNone, false};
    e[5] = {v0<phone_mode_get>, 0, kByte, false};
    e[6] = {v0<kbd_last_key_get>, 0, kByte, false};
    e[7] = {v0<hw_kbd_interrupts_enable>, 0, kByte, false};
    e[8] = {v0<reset_count_get>, 0, kByte, false};
    e[9] = {v0<asic_irq_dispatch_dsp>, 0, kByte, false};
    e[10] = {v0<asic_irq_dispatch_mcu>, 0, kByte, false};
    e[11] = {v0<dev_display_update_req>, 0, kNone, false};
    e[12] = {[](const Args&) -> std::uintptr_t {
               router_lcd_clear();
               return 0;
             }, 0, kNone, false};
    // The handset's raw memory is not this process's: the check only answers, the write refuses.
    e[13] = {[](const Args& x) -> std::uintptr_t { return mem_remote_check(x.p, x.p_bytes) != 0; }, 3, kByte, false};
    e[14] = {[](const Args& x) -> std::uintptr_t { return mem_remote_write(x.p, x.p_bytes); }, 3, kByte, true};
    e[15] = {[](const Args& x) { return ee_var_reply(ee_var_remote_read, x); }, 3, kEeVarBytes, false};
    e[16] = {[](const Args& x) { return ee_var_reply(ee_var_remote_write, x); }, 3, kEeVarBytes, true};
    e[17] = {[](const Args& x) -> std::uintptr_t {
               hw_start(static_cast<std::uint8_t>(x.a));
               return 0;
             }, 1, kNone, true};
    e[18] = {v0<asic_acc_line_irq>, 0, kByte, false};
    e[19] = {v0<asic_acc_button_irq>, 0, kByte, false};
    e[20] = {v0<lcd_controller_off>, 0, kNone, false};
    e[21] = {[](const Args& x) -> std::uintptr_t {
               return dsp_audio_reg_set(static_cast<std::uint8_t>(x.a), static_cast<std::uint16_t>(x.b), true);
             }, 5, kByte, false};
    e[22] = {[](const Args& x) -> std::uintptr_t {
               // The length byte may claim no more than the request holds.
               return x.a <= x.p_bytes && dsp_msg_write(x.a, x.p);
             }, 6, kByte, false};
    e[23] = {[](const Args&) -> std::uintptr_t {
               // The block belongs to this entry once it is returned, so it is freed after the
               // copy.
               std::uint8_t* m = dsp_msg_read();
               if (m == nullptr) return 0;
               // Bytes 2 and 3 hold a big-endian word count after which the words follow: a count
               // of 3 gives 4 + 6 = 10 bytes, and 100 gives the full 204. bytes_copy cuts off
               // anything longer.
               const std::size_t n = 4u + 2u * (static_cast<std::size_t>(m[2]) << 8 | m[3]);
               const std::uintptr_t out = bytes_copy(m, n, kDspReadBytes);
               os_mem_free(m);
               return out;
             }, 0, kDspReadBytes, false};
    e[24] = {[](const Args& x) -> std::uintptr_t {
               return dsp_request_slot_set(static_cast<std::uint8_t>(x.a), static_cast<std::uint16_t>(x.b));
             }, 5, kByte, false};
    e[25] = {[](const Args& x) -> std::uintptr_t { return adc_read(static_cast<std::uint8_t>(x.a)); }, 1, kWord, false};
    e[26] = {v0<phone_restart>, 0, kNone, true};
    e[27] = {[](const Args& x) -> std::uintptr_t {
               reset_reason_set(static_cast<std::uint8_t>(x.a));
               return 0;
             }, 1, kNone, false};
    e[28] = {[](const Args& x) -> std::uintptr_t {
               return buzzer_set(static_cast<std::uint16_t>(x.a), static_cast<std::uint8_t>(x.b));
             }, 7, kByte, false};
    e[29] = {[](const Args& x) -> std::uintptr_t {
               hw_reg_write(static_cast<std::uint16_t>(x.a), static_cast<std::uint8_t>(x.b));
               return 0;
             }, 7, kNone, false};
    e[30] = {[](const Args& x) -> std::uintptr_t { return hw_reg_read(static_cast<std::uint16_t>(x.a)); }, 2, kByte, false};
    e[31] = {[](const Args& x) -> std::uintptr_t {
               return ee_write(static_cast<std::uint16_t>(x.a), x.p, static_cast<std::uint16_t>(x.p_bytes));
             }, 9, kByte, true};
    e[32] = {[](const Args& x) -> std::uintptr_t {
               std::uint8_t buf[kEeReadBytes] = {};
               // The requested length is capped at the stack buffer's size: asking for 200 bytes
               // reads 32, asking for 5 reads 5 and leaves the other 27 of the answer zero. A
               // failed read returns null and so gets the null marker, not zeros.
               const auto n = static_cast<std::uint16_t>(x.b < kEeReadBytes ? x.b : kEeReadBytes);
               if (!ee_read(static_cast<std::uint16_t>(x.a), buf, n)) return 0;
               return bytes_copy(buf, n, kEeReadBytes);
             }, 8, kEeReadBytes, false};
    e[33] = {v0<flash_lock_final>, 0, kNone, true};
    e[34] = {v0<phone_power_off>, 0, kNone, true};
    e[35] = {[](const Args& x) -> std::uintptr_t {
               asic_reg_set(ASIC_TEST, static_cast<std::uint8_t>(x.a));
               return 0;
             }, 1, kNone, false};
    e[36] = {[](const Args& x) -> std::uintptr_t {
               audio_output_select(x.a != 0);
               return 0;
             }, 1, kNone, false};
    e[37] = {[](const Args& x) -> std::uintptr_t {
               phone_reset(static_cast<std::uint8_t>(x.a));
               return 0;
             }, 1, kNone, true};
    e[38] = {v0<hw_rtc_reset_pulse>, 0, kNone, false};
    e[39] = {v0<rtc_lost>, 0, kNone, false};
    e[40] = {[](const Args&) { return be32_block(hw_rtc_elapsed()); }, 0, kWord32, false};
    // Shape 3 only guarantees one byte, so the four that be32 reads are checked here. A shorter
    // argument answers 0 and leaves the clock alone.
    e[41] = {[](const Args& x) -> std::uintptr_t { return x.p_bytes >= 4 ? hw_rtc_time_set(be32(x.p)) : 0; }, 3, kByte, false};
    e[42] = {[](const Args&) { return be32_block(static_cast<std::uint32_t>(hw_rtc_alarm_tod_get())); }, 0, kWord32,
             false};
    e[43] = {[](const Args& x) -> std::uintptr_t { return x.p_bytes >= 4 ? hw_rtc_alarm_set(be32(x.p)) : 0; }, 3, kByte, false};
    e[44] = {v0<hw_rtc_format_get>, 0, kByte, false};
    e[45] = {[](const Args& x) -> std::uintptr_t {
               rtc_format_set(static_cast<std::uint8_t>(x.a));
               return 0;
             }, 1, kNone, false};
    e[46] = {[](const Args& x) -> std::uintptr_t { return hw_rtc_calib_set(static_cast<std::uint8_t>(x.a)); }, 1, kByte, false};
    e[47] = {v0<hw_rtc_calib_get>, 0, kByte, false};
    e[48] = {v0<hw_rtc_reset>, 0, kNone, false};
    e[49] = {[](const Args& x) -> std::uintptr_t {
               return vibra_set(static_cast<std::uint8_t>(x.a), static_cast<std::uint8_t>(x.b));
             }, 4, kByte, false};
    e[51] = {[](const Args& x) -> std::uintptr_t {
               audio_accessory_set(static_cast<std::uint8_t>(x.a));
               return 0;
             }, 1, kNone, false};
    e[52] = {v0<audio_hold_on>, 0, kNone, false};
    e[53] = {v0<audio_hold_off>, 0, kNone, false};
    e[54] = {v0<audio_speech_on>, 0, kNone, false};
    e[55] = {v0<audio_speech_off>, 0, kNone, false};
    e[56] = {v0<audio_switch_c_on>, 0, kNone, false};
    e[57] = {v0<audio_switch_c_off>, 0, kNone, false};
    e[58] = {v0<audio_switch_b_on>, 0, kNone, false};
    e[59] = {v0<audio_switch_b_off>, 0, kNone, false};
    e[60] = {v0<audio_volume_up>, 0, kByte, false};
    e[61] = {v0<audio_volume_down>, 0, kByte, false};
    e[62] = {[](const Args& x) -> std::uintptr_t {
               dsp_tone_play(static_cast<std::uint8_t>(x.a), static_cast<std::uint8_t>(x.b));
               return 0;
             }, 4, kNone, false};
    e[63] = {[](const Args& x) -> std::uintptr_t {
               dsp_dtmf_play(static_cast<std::uint8_t>(x.a), static_cast<std::uint8_t>(x.b));
               return 0;
             }, 4, kNone, false};
    e[64] = {v0<dsp_tone_off>, 0, kNone, false};
    e[65] = {[](const Args& x) -> std::uintptr_t {
               // The words lie at offsets 0, 2, 4, 6 and 8 and the buzzer flag at 10, so 11 bytes
               // are needed. A shorter record starts no sweep, yet the caller still gets its empty
               // answer.
               if (x.p_bytes < kSweepRecordBytes) return 0;
               audio_sweep_start({be16(x.p), be16(x.p + 2), be16(x.p + 4), be16(x.p + 6), be16(x.p + 8), x.p[10] != 0});
               return 0;
             }, 3, kNone, false};
    e[67] = {v0<dev_request_6>, 0, kNone, false};
    e[68] = {v0<kbd_last_key_get>, 0, kByte, false};
    e[69] = {nothing, 0, kByte, false};
    e[70] = {[](const Args& x) -> std::uintptr_t {
               key_down(static_cast<std::uint8_t>(x.a));
               return 0;
             }, 1, kNone, false};
    e[71] = {[](const Args& x) -> std::uintptr_t {
               key_up(static_cast<std::uint8_t>(x.a));
               return 0;
             }, 1, kNone, false};
    e[72] = {constant<128>, 0, kByte, false};
    // These indexes do nothing but count as present: the call is answered, where an empty entry
    // would be dropped as a bad call.
    for (int i : {74, 80, 81, 82, 86, 87, 90, 91}) e[i] = {nothing, 0, kNone, false};
    for (int i : {83, 84, 93, 94, 95, 97}) e[i] = {v0<hw_status_zero>, 0, kByte, false};
    e[85] = {constant<1>, 0, kByte, false};
    for (int i : {88, 89, 96, 99}) e[i] = {nothing, 0, kByte, false};
    e[92] = {constant<1>, 0, kByte, false};
    e[98] = {v0<battery_percent_get>, 0, kByte, false};
    e[102] = {constant<20>, 0, kByte, false};  // the audio codec of hardware variant 20
    return e;
  }();
  return t;
}

}  // namespace

// Sets only the fields the shape uses, so x should come in freshly constructed. Bytes beyond a
// fixed shape are ignored. On false x may be half filled, as shape 10 sets p before it looks for
// its byte, and must not be used. p points into the request itself, which has to outlive x.
bool router_remote_args_parse(std::uint8_t shape, const std::uint8_t* at, std::size_t n, RouterRemoteArgs* x) {
  // Reads two bytes big-endian, 12 34 as 0x1234, without a check of its own; each case tests n
  // first.
  auto word = [&](std::size_t i) { return static_cast<std::uint32_t>(at[i] << 8 | at[i + 1]); };
  auto rest = [&](std::size_t i) {
    x->p = at + i;
    x->p_bytes = n - i;
  };
  switch (shape) {
    case 0: return true;
    case 1: if (n < 1) return false; x->a = at[0]; return true;
    case 2: if (n < 2) return false; x->a = word(0); return true;
    // At least one byte is required, so p never points at the very end of the request.
    case 3: if (n < 1) return false; rest(0); return true;
    case 4: if (n < 2) return false; x->a = at[0]; x->b = at[1]; return true;
    case 5: if (n < 3) return false; x->a = at[0]; x->b = word(1); return true;
    case 6: if (n < 2) return false; x->a = at[0]; rest(1); return true;
    case 7: if (n < 3) return false; x->a = word(0); x->b = at[2]; return true;
    case 8: if (n < 4) return false; x->a = word(0); x->b = word(2); return true;
    case 9: if (n < 3) return false; x->a = word(0); rest(2); return true;
    case 10:
    case 11:
    case 12: {
      // The search is bounded by n, where strlen would run on past an unterminated string.
      const void* z = std::memchr(at, 0, n);
      if (z == nullptr) return false;  // the string must end inside the message
      // The offset just past the terminator. For 'a', 'b', 0, 7 the zero is at 2, so after is 3:
      // p_bytes counts the terminator, and shape 10 takes its byte 7 from at[3].
      const std::size_t after = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - at) + 1;
      x->p = at;
      x->p_bytes = after;
      if (shape == 10) {
        if (after + 1 > n) return false;
        x->b = at[after];
      } else if (shape == 11) {
        if (after + 2 > n) return false;
        x->b = word(after);
      } else {
        if (after >= n) return false;
        // Here b is a count and not a value; the second pointer is p + p_bytes. The bytes 'a', 0,
        // 5, 6 give p_bytes 2 and b 2.
        x->b = static_cast<std::uint32_t>(n - after);  // the bytes after the string
      }
      return true;
    }
    default: return false;
  }
}

// Takes over result when shape is 3 or more, and frees it even if no answer can be built. Of req
// only the header is read.
void router_remote_answer(const std::uint8_t* req, std::uint8_t index, std::uint8_t shape, std::uintptr_t result) {
  static constexpr std::uint8_t kNullBytes[6] = {0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF};
  static constexpr char kNullText[] = "ZL_NULL";
  const std::uint8_t* data = nullptr;
  std::size_t n = 0;
  // Declared outside the branches because data points at it until the copy into the answer.
  std::uint8_t value[2] = {};
  if (shape == kByte) {
    value[0] = static_cast<std::uint8_t>(result);
    data = value;
    n = 1;
  } else if (shape == kWord) {
    value[0] = static_cast<std::uint8_t>(result >> 8);
    value[1] = static_cast<std::uint8_t>(result);
    data = value;
    n = 2;
  } else if (shape == kText) {
    const char* text = result ? reinterpret_cast<const char*>(result) : kNullText;
    data = reinterpret_cast<const std::uint8_t*>(text);
    n = std::strlen(text) + 1;
  } else if (shape >= 4) {
    data = result ? reinterpret_cast<const std::uint8_t*>(result) : kNullBytes;
    // The heap block carries no length, so the shape is trusted as its size and the block must
    // hold at least that many bytes. A null result sends the 6 marker bytes whatever the shape, so
    // the receiver has to go by the message length.
    n = result ? shape : sizeof kNullBytes;
  }
  // The 10 bytes are the 8-byte header, the index and the shape. A kNone call is still answered,
  // with just these.
  const std::size_t total = 10 + n;
  // An answer too long for 16 bits, or one for which no memory is free at once, is not sent; the
  // caller then hears nothing.
  auto* a = total <= 0xFFFF ? static_cast<std::uint8_t*>(os_mem_alloc_nowait(total)) : nullptr;
  if (a != nullptr) {
    a[ZL_MEDIA] = req[ZL_MEDIA];
    a[ZL_RX_DEVICE] = req[ZL_TX_DEVICE];
    a[ZL_TX_DEVICE] = router_own_device();
    a[ZL_RESOURCE] = RES_REMOTE_ANSWER;
    // The length counts from byte 6 on: a one-byte result makes 11 bytes in total and a length of
    // 5.
    zl_set_length(a, static_cast<std::uint16_t>(total - 6));
    // The answer goes back to the object that called, which is why router_remote_call turns away a
    // sender object of 0.
    a[ZL_RX_OBJECT] = req[ZL_TX_OBJECT];
    a[ZL_TX_OBJECT] = 0;
    a[kIndex] = index;
    a[kResultShape] = shape;
    if (n) std::memcpy(a + 10, data, n);
  }
  // Comes after the copy, since data may point into this block, and outside the test of a, so a
  // failed allocation doesn't leak the result.
  if (shape >= kText && result) os_mem_free(reinterpret_cast<void*>(result));
  if (a != nullptr) router_deliver_answer(a, total);
}

// 255 stands for no such entry; it can't be mistaken for a real shape, as arguments go up to 12
// and results up to 204.
RouterRemoteShape router_remote_shape(std::uint8_t index) {
  if (index >= ROUTER_REMOTE_ENTRIES || table()[index].fn == nullptr) return {255, 255, false};
  const Entry& e = table()[index];
  return {e.args, e.result, e.guarded};
}

// Owns h: every path frees it exactly once, either in drop or after the function has run.
void router_remote_call(std::uint8_t* h, std::size_t size) {
  auto drop = [&](void (*count)()) {
    count();
    os_mem_free(h);
  };
  // Eleven bytes reach through the argument shape, which is enough for a call without arguments,
  // and keep size - kArgs below from wrapping round.
  if (size < kArgs || h[ZL_TX_OBJECT] == 0) return drop(router_drop_bad_call);
  const std::uint8_t index = h[kIndex];
  if (index >= ROUTER_REMOTE_ENTRIES || table()[index].fn == nullptr) return drop(router_drop_bad_call);
  const Entry& e = table()[index];
  // Without the PC test link nothing runs for another device, above all the guarded entries.
  const bool peer = h[ZL_TX_DEVICE] != router_own_device();
  if (peer && !router_peer_calls_allowed()) return drop(router_drop_refused_call);
  // The caller has to state both shapes as the table has them, so a tool built for a different
  // table is refused. Index 27 takes shape 1 and returns 0; a request for it that asks for a byte
  // result is dropped.
  if (h[kArgShape] != e.args || h[kResultShape] != e.result) return drop(router_drop_bad_call);
  Args x;
  if (!router_remote_args_parse(e.args, h + kArgs, size - kArgs, &x)) return drop(router_drop_bad_call);
  // x.p may point into h, so h can only be freed once the function has returned.
  const std::uintptr_t result = e.fn(x);
  // The header is all the answer needs, so a copy on the stack lets the request go back to the
  // heap before the answer is allocated.
  std::array<std::uint8_t, ZL_HEADER_SIZE> req{};
  std::memcpy(req.data(), h, req.size());
  os_mem_free(h);
  router_remote_answer(req.data(), index, e.result, result);
}
