/*
 * Turns typed UCS-2 text into USSD request records, starts them at the SS server, and turns
 * network messages into records for the screens or the browser. Going out, ussd_reply_submit calls
 * ussd_send, whose record reaches the request_post hook; ussd_request_start later takes that
 * record, frees it and calls the server. Coming in, ss_ussd_handle raises events carrying a
 * UssdReceived, which ussd_received_adopt takes back and ussd_text_decode makes readable. The
 * pending flag, requester and answer timer belong to ss_request and allow one transaction at a
 * time. Hooks may be null and are tested before each call.
 */
#include "mmi/apps/ss/ussd.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mmi/apps/ss/ss_request.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/gsm_convert.h"
#include "platform/lib/sms_codec.h"
#include "port/byte_order.h"

namespace {
UssdHooks g_hooks;
bool g_call_control_flag = false;

constexpr std::uint8_t GSM_CR = 0x0D;
// The one dial flag that survives a send; ussd_send clears the others.
constexpr std::uint8_t DIAL_FLAG_KEEP = 0x02;
constexpr std::uint8_t LANGUAGE_BYTES = 2;  // of coding 0x11

// With no destination the converter just counts. The result is in septets, which can exceed the
// characters, since GSM extension characters such as '[' take two.
std::size_t septets_of(const Ucs2Char* text, std::size_t count) { return sms_ucs2_to_gsm(nullptr, text, count); }

// An odd last byte is dropped: five bytes give two characters.
void ucs2_from_be(const std::uint8_t* bytes, std::size_t n, std::vector<Ucs2Char>* out) {
  for (std::size_t i = 0; i + 1 < n; i += 2) out->push_back(load_be16(bytes + i));
}
}  // namespace

void ussd_hooks_set(const UssdHooks& hooks) { g_hooks = hooks; }
bool ussd_call_control_flag() { return g_call_control_flag; }

// Returns null when no memory is free at once. The block comes from the platform's allocator, so
// it must go back through ussd_record_free and not through delete.
UssdRequestRecord* ussd_record_new(const UssdRequestRecord& record) {
  void* block = os_mem_alloc_nowait(sizeof(UssdRequestRecord));
  return block ? new (block) UssdRequestRecord(record) : nullptr;
}
void ussd_record_free(UssdRequestRecord* record) { mem_free(record); }
// Call it once per event argument, as a second call would free the record twice. A zero argument
// gives an empty pointer.
std::unique_ptr<UssdReceived> ussd_received_adopt(std::uintptr_t arg) {
  return std::unique_ptr<UssdReceived>(reinterpret_cast<UssdReceived*>(arg));
}

// The choice goes by character value, not by membership of the GSM alphabet: 'é' (0xE9) leads to
// 8-bit and '€' (0x20AC) to UCS-2. A value of 128 or more cannot end the loop, because a later
// character may still need UCS-2.
std::uint8_t ussd_alphabet_choose(const Ucs2Char* text, std::size_t count) {
  std::uint8_t coding = USSD_CODING_DEFAULT;
  for (std::size_t i = 0; i < count; ++i) {
    if (text[i] >= 256) return USSD_CODING_UCS2;
    if (text[i] >= 128) coding = USSD_CODING_8BIT;
  }
  return coding;
}

// These limits must stay equal to those in ussd_record_make, or the entry would accept text that
// cannot be sent.
bool ussd_text_fits(const Ucs2Char* text, std::size_t count) {
  switch (ussd_alphabet_choose(text, count)) {
    case USSD_CODING_DEFAULT: return septets_of(text, count) <= USSD_DEFAULT_CHARS_MAX;
    case USSD_CODING_8BIT: return count <= USSD_8BIT_CHARS_MAX;
    default: return count <= USSD_UCS2_CHARS_MAX;
  }
}

bool ussd_record_make(std::uint8_t kind, const Ucs2Char* text, std::size_t count, std::uint8_t coding,
                      UssdRequestRecord* r) {
  // Built in a local copy, so a refused text leaves the caller's record untouched.
  UssdRequestRecord out;
  out.kind = kind;
  out.coding = coding;
  if (text == nullptr || count == 0) {
    // Length 0 is what ussd_request_start takes as a release of the dialogue.
    out.length = 0;
  } else if (coding == USSD_CODING_UCS2) {
    if (count > USSD_UCS2_CHARS_MAX) return false;
    for (std::size_t i = 0; i < count; ++i) store_be16(out.data.data() + 2 * i, text[i]);
    // The closing zero is already there, as data starts zeroed: 40 characters give 80 + 2 = 82
    // bytes.
    out.length = static_cast<std::uint8_t>(2 * count + 2);  // the zero character counts
  } else if (coding == USSD_CODING_8BIT) {
    if (count > USSD_8BIT_CHARS_MAX) return false;
    for (std::size_t i = 0; i < count; ++i) {
      // Refused rather than cut to its low byte, which would send a different character.
      if (text[i] >= 256) return false;
      out.data[i] = static_cast<std::uint8_t>(text[i]);
    }
    out.length = static_cast<std::uint8_t>(count + 1);
  } else {
    out.coding = USSD_CODING_DEFAULT;
    const std::size_t n = septets_of(text, count);
    if (n > USSD_DEFAULT_CHARS_MAX) return false;
    std::array<std::uint8_t, USSD_DEFAULT_CHARS_MAX + 1> septets{};
    sms_ucs2_to_gsm(septets.data(), text, count);
    // Grows by one when the padding is needed: 7 septets use 49 of 56 bits, and the carriage
    // return fills the rest without adding an octet.
    std::size_t total = n;
    // Seven spare bits would read as an '@': the carriage return fills them.
    if (n % 8 == 7) septets[total++] = GSM_CR;
    out.length = static_cast<std::uint8_t>(gsm7_pack(out.data.data(), septets.data(), total));
  }
  *r = out;
  return true;
}

bool ussd_text_decode(const UssdReceived& r, std::vector<Ucs2Char>* text) {
  const std::uint8_t c = r.coding;
  const std::size_t length = std::min<std::size_t>(r.length, USSD_DATA_MAX);
  text->clear();
  // The mask ignores bit 4 and the two class bits, so 0x48-0x4B and 0x58-0x5B all count as UCS-2.
  if ((c & 0xEC) == 0x48) {
    ucs2_from_be(r.text.data(), length, text);
    return true;
  }
  if (c == 0x11) {
    // The text follows two language octets; a message too short to hold them decodes as empty, not
    // as a failure.
    if (length >= LANGUAGE_BYTES) ucs2_from_be(r.text.data() + LANGUAGE_BYTES, length - LANGUAGE_BYTES, text);
    return true;
  }
  // The 7-bit codings, among them 15, which this program sends. 8-bit data (0x44) matches no
  // branch and returns false with the text empty.
  if (c <= 0x10 || (c >= 0x20 && c <= 0x3F) || (c & 0xEC) == 0x40 || (c & 0xF4) == 0xF0) {
    std::array<std::uint8_t, USSD_UNPACKED_MAX + 1> septets{};
    // Whole septets in the octets: 7 octets give 8, and 160 give 182.
    std::size_t n = std::min(length * 8 / 7, USSD_UNPACKED_MAX);
    gsm7_unpack(septets.data(), r.text.data(), n);
    // Only the padding carriage return goes: then the last octet held seven spare bits.
    if (length % 7 == 0 && n > 0 && (septets[n - 1] & 0x7F) == GSM_CR) --n;
    std::vector<Ucs2Char> out(n + 1);
    // Goes in as septets and comes back as characters, so the text is cut to the returned value.
    std::size_t count = n;
    sms_gsm_to_ucs2(out.data(), septets.data(), &count);
    text->assign(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count));
    return true;
  }
  return false;
}

// False also when no memory is free. Without a poster the record is freed here and the result is
// still true.
bool ussd_record_build(std::uint8_t kind, const Ucs2Char* text, std::size_t count, std::uint8_t coding) {
  UssdRequestRecord r;
  if (!ussd_record_make(kind, text, count, coding, &r)) return false;
  if (g_hooks.trace_request) g_hooks.trace_request(r);
  UssdRequestRecord* block = ussd_record_new(r);
  if (!block) return false;
  if (g_hooks.request_post)
    g_hooks.request_post(block);  // now the poster owns it
  else
    ussd_record_free(block);
  return true;
}

bool ussd_send(std::uint8_t kind, const Ucs2Char* text, std::size_t count, std::uint8_t coding) {
  const std::uint8_t flags = g_hooks.dial_flags ? g_hooks.dial_flags() : 0;
  if (flags != 0) {
    // Flags of 0x07 become 0x02, for example. A send made with flags set skips call control.
    if (g_hooks.dial_flags_set) g_hooks.dial_flags_set(flags & DIAL_FLAG_KEEP);
    return ussd_record_build(kind, text, count, coding);
  }
  if (kind != USSD_KIND_NEW) return ussd_record_build(kind, text, count, coding);
  UssdRequestRecord r;
  // Made before call control is asked, so a text that does not fit returns early and leaves the
  // flag of the previous request as it was.
  if (!ussd_record_make(kind, text, count, coding, &r)) return false;
  // With a hook its answer is the result; the record is built and posted from here only when there
  // is none.
  g_call_control_flag = g_hooks.call_control ? g_hooks.call_control(r) : ussd_record_build(kind, text, count, coding);
  if (!g_call_control_flag && g_hooks.idle_digits_clear) g_hooks.idle_digits_clear();
  return g_call_control_flag;
}

void ussd_reply_submit(const Ucs2Char* text, std::size_t count, bool reply_expected) {
  if (text == nullptr || count == 0) {
    if (ss_requester_is(SS_REQUESTER_SIMTK_USSD)) simtk_ss_result(16, 0);
    return;
  }
  ussd_send(reply_expected ? USSD_KIND_REPLY : USSD_KIND_NEW, text, count, ussd_alphabet_choose(text, count));
}

void ussd_request_start(std::uint8_t requester, UssdRequestRecord* record) {
  if (!record) return;
  // Copied and freed first, so that no return below has to release the record.
  const UssdRequestRecord r = *record;
  ussd_record_free(record);
  const SsRequestHooks& h = ss_request_hooks();
  // Refused to the one that asked; the pending transaction keeps its requester and timer.
  if (ss_pending_get()) {
    if (requester == SS_REQUESTER_SIMTK_USSD) {
      simtk_terminal_response_send(32, 8);
    } else if (requester == SS_REQUESTER_BROWSER) {
      auto result = std::make_unique<SsResult>();
      result->requester = SS_REQUESTER_BROWSER;
      // The event takes ownership of the result; without the hook the unique_ptr frees it.
      if (h.event_raise) h.event_raise(EV_SS_RESULT_BROWSER, reinterpret_cast<std::uintptr_t>(result.release()), 0);
    } else {
      ss_result_fail(requester, SS_RESULT_BUSY);
    }
    return;
  }
  // A requester already set to the SIM toolkit stays, whatever the argument says, so the answer
  // still goes to the toolkit.
  if (!ss_requester_is(SS_REQUESTER_SIMTK_SS) && !ss_requester_is(SS_REQUESTER_SIMTK_USSD)) ss_requester_set(requester);
  constexpr std::uint8_t OP_REPLY = 1, OP_NEW = 3, OP_RELEASE = 0;
  if (r.length == 0) {
    ss_pending_set(false);
    if (ss_requester_is(SS_REQUESTER_SIMTK_USSD)) simtk_ss_result(20, 0);
    if (h.server_ussd) h.server_ussd(OP_RELEASE, nullptr, 0, 0);
    return;
  }
  // The flag and the timer are set before the server is called, so an answer handled during that
  // call finds them in place and can clear them.
  ss_pending_set(true);
  if (h.timer_start) h.timer_start(SS_ANSWER_TIMER, SS_ANSWER_TICKS);
  if (h.server_ussd)
    h.server_ussd(r.kind == USSD_KIND_REPLY ? OP_REPLY : OP_NEW, r.data.data(),
                  static_cast<std::uint8_t>(std::min<std::size_t>(r.length, USSD_DATA_MAX)), r.coding);
}

void ss_ussd_handle(std::unique_ptr<UssdNetworkMessage> m, bool pack) {
  const SsRequestHooks& h = ss_request_hooks();
  if (h.timer_stop) h.timer_stop(SS_ANSWER_TIMER);
  // Ownership leaves with the event; without the hook the record is freed when the lambda returns.
  auto raise = [&](std::uint16_t code, std::unique_ptr<UssdReceived> r) {
    if (h.event_raise) h.event_raise(code, reinterpret_cast<std::uintptr_t>(r.release()), 0);
  };
  // The network ended the dialogue. A browser with a request pending gets a failure; with nothing
  // pending the browser event goes out empty. Any other requester also gets an empty record event.
  if (!m) {
    if (ss_pending_get() && ss_requester_is(SS_REQUESTER_BROWSER))
      ss_result_fail(SS_REQUESTER_BROWSER, SS_RESULT_USSD_ENDED);
    else if (!ss_pending_get())
      raise(EV_SS_USSD_BROWSER, nullptr);
    if (!ss_requester_is(SS_REQUESTER_BROWSER)) raise(EV_SS_USSD_RECORD, nullptr);
    ss_pending_set(false);
    return;
  }
  auto r = std::make_unique<UssdReceived>();
  r->requester = ss_requester_is(SS_REQUESTER_SIMTK_USSD) ? SS_REQUESTER_SIMTK_USSD : 0;
  r->coding = m->coding;
  const std::size_t n = std::min(m->text.size(), USSD_DATA_MAX);
  r->length = static_cast<std::uint8_t>(n);
  std::copy_n(m->text.begin(), n, r->text.begin());
  if (n != 0) {
    // The language octets are left out of the last text but stay in the record, because
    // ussd_text_decode skips them itself.
    const std::size_t skip = m->coding == 0x11 && n >= LANGUAGE_BYTES ? LANGUAGE_BYTES : 0;
    ss_ussd_last_text_set(r->text.data() + skip, n - skip, m->coding);
  } else {
    ss_ussd_last_text_set(nullptr, 0, m->coding);
  }
  // The numbers differ between the two sides: network kind 1 becomes 3, 2 becomes 1, and the rest
  // become 2.
  r->kind = m->kind == 1 ? USSD_RX_END : m->kind == 2 ? USSD_RX_ASKS_REPLY : USSD_RX_NOTIFICATION;
  if (m->kind != 2 && ss_requester_is(SS_REQUESTER_SIMTK_USSD) && h.simtk_ussd_text)
    h.simtk_ussd_text(r->text.data(), n, m->coding);
  m.reset();
  if (pack && r->length != 0) {
    // 160 code-page characters pack into 140 octets: the packed text always fits.
    std::array<std::uint8_t, USSD_DATA_MAX> septets = r->text;
    gsm_text_convert(GSM_CONVERT_TO_GSM, septets.data(), r->length);
    std::array<std::uint8_t, USSD_DATA_MAX> packed{};
    const std::size_t octets = gsm7_pack(packed.data(), septets.data(), r->length);
    r->text = packed;
    r->length = static_cast<std::uint8_t>(octets);
    // The coding must follow the repacked bytes. It also means a packed message no longer matches
    // the 0xE0 group below and goes out as a record event.
    r->coding = USSD_CODING_DEFAULT;
  }
  if ((r->coding & 0xF0) == 0xE0) {
    r->requester = SS_REQUESTER_BROWSER;
    ss_requester_set(SS_REQUESTER_BROWSER);
    raise(EV_SS_USSD_BROWSER, std::move(r));
  } else {
    raise(EV_SS_USSD_RECORD, std::move(r));
  }
  // Cleared even when the network asks for a reply, since that reply starts a transaction of its
  // own and would be refused as busy.
  ss_pending_set(false);
}
