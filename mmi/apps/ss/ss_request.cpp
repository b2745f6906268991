/*
 * Runs one service transaction at a time between the requesters and the server, through hooks that
 * are skipped when unset. ss_request_start checks a request, records it in g, starts the answer
 * timer and dispatches it. The answer returns through ss_short_answer, ss_result_record_build or
 * ss_request_timeout, which ignore it unless a transaction is pending. Results leave as heap
 * records inside events, and the receiver must adopt them. The forwarding functions keep the SIM
 * flags, the stored setting and the status item in line with results and notifications.
 */
#include "mmi/apps/ss/ss_request.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "port/byte_order.h"

namespace {
SsRequestHooks g_hooks;

// The operation, code and basic service are kept because an answer is matched and labelled from
// them, not from the request, which is freed before dispatch. The requester stays set after most
// transactions end, so pending alone tells whether one is running.
struct SsState {
  std::uint8_t requester = SS_REQUESTER_NONE;
  bool pending = false;
  std::uint8_t operation = 0;
  std::uint16_t code = 0;
  std::uint8_t basic_service = 0;
  std::unique_ptr<SsResult> result;  // the current short result until it is handed on
  // The extra byte leaves room for the terminating zero after a text of full length.
  std::array<std::uint8_t, SS_USSD_TEXT_MAX + 1> ussd_text{};
  std::size_t ussd_length = 0;
  std::uint8_t ussd_coding = 0;
};
SsState g;

constexpr std::uint8_t SIMTK_FLAG_SILENT = 0x04;  // bit 2: the SIM toolkit answers itself
constexpr std::uint8_t SIMTK_FLAG_INFORMS = 0x02;  // bit 1: its request's result is shown
constexpr std::uint16_t EV_APPL_START = 1504, SS_RESULT_SCREEN_APP = 79;
constexpr std::uint8_t SIM_CF_ACTIVE = 0xA, SIM_CF_INACTIVE = 0x5;
constexpr int WORD_CALLING_IDENTITY = 18, WORD_LINE_2 = 45, WORD_CALL_MODE = 67, WORD_TWO_LINES = 121;

// Operations of the SS server.
enum : std::uint8_t { OP_ERASE = 11, OP_ACTIVATE = 12, OP_DEACTIVATE = 13, OP_INTERROGATE = 14 };

bool among(std::uint16_t v, std::initializer_list<std::uint16_t> set) {
  return std::find(set.begin(), set.end(), v) != set.end();
}
bool forwarding_code(std::uint16_t c) { return among(c, {2, 4, 21, 61, 62, 67}); }
bool barring_code(std::uint16_t c) { return among(c, {33, 35, 330, 331, 332, 333, 351, 353}); }
bool identity_code(std::uint16_t c) { return among(c, {30, 31, 76, 77}); }
bool line1_service(std::uint8_t bs) { return among(bs, {0, 10, 11, 19}); }
bool line2_service(std::uint8_t bs) { return among(bs, {0, 19, 89}); }

void raise(std::uint16_t code, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  if (g_hooks.event_raise) g_hooks.event_raise(code, a, b);
}
template <typename T>
std::uintptr_t hand_over(std::unique_ptr<T> p) {  // now the event's receiver owns it
  // Without a hook there is no receiver, so the pointer is not released and the record is
  // destroyed on return.
  if (!g_hooks.event_raise) return 0;
  return reinterpret_cast<std::uintptr_t>(p.release());
}
void timer_stop() {
  if (g_hooks.timer_stop) g_hooks.timer_stop(SS_ANSWER_TIMER);
}
std::uint8_t simtk_flags() { return g_hooks.simtk_flags ? g_hooks.simtk_flags() : 0; }
void note(std::uint8_t kind, std::uint16_t text, std::uint16_t value = 0) {
  if (g_hooks.note_show) g_hooks.note_show(kind, text, value);
}

void raise_record(std::uint16_t event, std::unique_ptr<SsResult> r) {
  if (!g_hooks.event_raise) return;
  const std::uintptr_t p = hand_over(std::move(r));
  g_hooks.event_raise(event, p, 0);
}

// The 16-byte terminal response: general result, additional byte count, additional byte.
void simtk_response_send(std::uint8_t general, std::uint8_t additional, bool with_text) {
  std::array<std::uint8_t, SIMTK_RESPONSE_BYTES> r{};
  bool has_extra = true;
  // General result 0 means that the additional byte picks the real one: 34 gives 55 and 38 gives
  // 33, with the byte kept in both cases.
  if (general == 0) {
    general = among(additional, {13, 34, 35, 36, 68}) ? 55 : 33;
  } else if (among(general, {18, 20, 48, 50})) {
    // These results carry no additional byte, so 48 is sent as 48, 0, 0.
    has_extra = false;
  } else if (!among(general, {32, 37, 57})) {
    // A general result outside the lists still sends one additional byte, but a zero one: 22 goes
    // out as 22, 1, 0.
    additional = 0;
  }
  r[0] = general;
  r[1] = has_extra ? 1 : 0;
  r[2] = has_extra ? additional : 0;
  if (!g_hooks.simtk_terminal_response) return;
  if (with_text && g.ussd_length != 0)
    g_hooks.simtk_terminal_response(r.data(), r.size(), g.ussd_text.data(), g.ussd_length, g.ussd_coding);
  else
    g_hooks.simtk_terminal_response(r.data(), r.size(), nullptr, 0, 0);
}

// Hands a result record to `requester` by its channel.
void deliver(std::uint8_t requester, std::unique_ptr<SsResult> r) {
  switch (requester) {
    case SS_REQUESTER_SIMTK_SS:
      // The hook only borrows the record, so it must run before the move that gives the record
      // away.
      if (g_hooks.simtk_ss_error_answer) g_hooks.simtk_ss_error_answer(52, r.get());
      raise_record(EV_SS_SHORT_RESULT, std::move(r));
      break;
    case SS_REQUESTER_SIMTK_USSD:
      simtk_response_send(33, 0, false);
      raise_record(EV_SS_SHORT_RESULT, std::move(r));
      break;
    case SS_REQUESTER_BROWSER:
      // Set here because result_for replaces a requester outside 1 to 3 with 0.
      r->requester = SS_REQUESTER_BROWSER;
      raise_record(EV_SS_RESULT_BROWSER, std::move(r));
      break;
    default: raise_record(EV_SS_SHORT_RESULT, std::move(r)); break;
  }
}

std::unique_ptr<SsResult> result_for(std::uint8_t requester, std::uint8_t code) {
  auto r = std::make_unique<SsResult>();
  r->requester = requester >= 1 && requester <= 3 ? requester : 0;
  r->code = code;
  return r;
}

// What the request asks of the server; false for a code or operation not supported.
bool dispatch(const SsRequest& q) {
  const std::uint8_t op = q.operation;
  const char* password = q.parameter_kind == SS_PARAM_PASSWORD ? q.passwords[0].data() : nullptr;
  // Returns true even when the hook is unset: the result says that the operation is supported, not
  // that it was sent.
  auto invoke = [&](std::uint8_t server_op, const char* pw = nullptr) {
    if (g_hooks.server_invoke) g_hooks.server_invoke(server_op, q.code, pw);
    return true;
  };
  // Must come before the barring branch, since 330 is also a barring code and that branch rejects
  // this operation.
  if (op == SS_REGISTER_PASSWORD) {
    if (q.code != 0 && q.code != 330) return false;
    if (g_hooks.server_register_password) g_hooks.server_register_password(q.code, q);
    return true;
  }
  if (forwarding_code(q.code)) {
    switch (op) {
      case SS_ACTIVATE: return invoke(OP_ACTIVATE);
      case SS_DEACTIVATE: return invoke(OP_DEACTIVATE);
      case SS_REGISTER:
        // Registration has its own hook because it needs the whole request, where the other
        // operations need only the code.
        if (g_hooks.server_register) g_hooks.server_register(q.code, q);
        return true;
      case SS_ERASE: return invoke(OP_ERASE);
      case SS_INTERROGATE: return invoke(OP_INTERROGATE);
      default: return false;
    }
  }
  if (barring_code(q.code)) {
    switch (op) {
      case SS_ACTIVATE: return invoke(OP_ACTIVATE, password);
      case SS_DEACTIVATE: return invoke(OP_DEACTIVATE, password);
      // Interrogation is sent without a password even if the request holds one.
      case SS_INTERROGATE: return invoke(OP_INTERROGATE);
      default: return false;
    }
  }
  if (q.code == 43) {
    switch (op) {
      case SS_ACTIVATE: return invoke(OP_ACTIVATE);
      case SS_DEACTIVATE: return invoke(OP_DEACTIVATE);
      case SS_INTERROGATE: return invoke(OP_INTERROGATE);
      default: return false;
    }
  }
  if (identity_code(q.code) && op == SS_INTERROGATE) return invoke(OP_INTERROGATE);
  return false;
}

// Answers the same question as dispatch without sending anything, so ss_request_start can refuse
// before it touches the state. The two must be changed together: a request accepted here but
// rejected by dispatch would stay pending until the timer expires.
bool supported(const SsRequest& q) {
  const std::uint8_t op = q.operation;
  if (op == SS_REGISTER_PASSWORD) return q.code == 0 || q.code == 330;
  // The range test needs the five operations that dispatch handles for forwarding codes to be
  // numbered from activate to interrogate.
  if (forwarding_code(q.code)) return op >= SS_ACTIVATE && op <= SS_INTERROGATE;
  if (barring_code(q.code) || q.code == 43) return op == SS_ACTIVATE || op == SS_DEACTIVATE || op == SS_INTERROGATE;
  return identity_code(q.code) && op == SS_INTERROGATE;
}

// The simulation's interrogation record: byte 2 form, byte 3 count, 37-byte entries from 4.
constexpr std::size_t ANSWER_BYTES = 490, ANSWER_ENTRY = 37, ANSWER_ENTRIES_AT = 4, ANSWER_NUMBER_AT = 3,
                      ANSWER_NUMBER_BYTES = 33, ANSWER_TIME_AT = 36;
enum : std::uint8_t { FORM_STATUS = 0, FORM_SERVICES = 2, FORM_FORWARDS = 3 };

// The record comes without a length, so the caller must supply all 490 bytes; the counts inside it
// are clamped before use.
void answer_read(const std::uint8_t* a, SsLongResult& r) {
  const std::uint8_t form = a[2], count = a[3];
  if (form == FORM_FORWARDS) {
    r.kind = SS_LONG_FORWARD_LIST;
    // (490 - 4) / 37 gives 13 entries, the last ending at byte 485, so a larger count in the
    // record cannot lead the loop past its end.
    const std::size_t room = (ANSWER_BYTES - ANSWER_ENTRIES_AT) / ANSWER_ENTRY;
    const std::size_t n = std::min<std::size_t>({count, room, SS_FORWARD_LIST_MAX});
    r.count = static_cast<std::uint8_t>(n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* e = a + ANSWER_ENTRIES_AT + i * ANSWER_ENTRY;
      SsForwardEntry& out = r.entries[i];
      out.status = e[0] & 0x0F;  // the SS-Status bits
      out.basic_service = e[1];
      // One byte longer than the field, so a number that fills all 33 bytes still ends in zero.
      char number[ANSWER_NUMBER_BYTES + 1] = {};
      std::memcpy(number, e + ANSWER_NUMBER_AT, ANSWER_NUMBER_BYTES);
      out.number_length = static_cast<std::uint8_t>(ss_number_to_bcd(number, out.number.data()));
      out.no_reply_time = e[ANSWER_TIME_AT];
    }
  } else if (form == FORM_SERVICES) {
    r.kind = SS_LONG_SERVICE_LIST;
    const std::size_t n = std::min<std::size_t>({count, ANSWER_BYTES - ANSWER_ENTRIES_AT, SS_SERVICE_LIST_MAX});
    r.count = static_cast<std::uint8_t>(n);
    std::copy_n(a + ANSWER_ENTRIES_AT, n, r.services.begin());
  } else {
    r.kind = SS_LONG_STATUS;
    // In the status form byte 3 holds the status instead of a count; an unknown form is reported
    // as status 0.
    r.status = form == FORM_STATUS ? count : 0;
  }
}

void trace(const char* line) {
  if (g_hooks.trace) g_hooks.trace(line);
}
}  // namespace

void ss_request_hooks_set(const SsRequestHooks& hooks) { g_hooks = hooks; }
const SsRequestHooks& ss_request_hooks() { return g_hooks; }

SsRequest* ss_request_new(const SsRequest& request) {
  void* block = os_mem_alloc_nowait(sizeof(SsRequest));
  // The object lives in an OS heap block, so it must go back through ss_request_free and not
  // through delete. Null when no block is available.
  return block ? new (block) SsRequest(request) : nullptr;
}
void ss_request_free(SsRequest* request) {
  if (!request) return;
  // Wiped before release because the block may hold passwords. No destructor runs, so SsRequest
  // must not gain members that own memory.
  request->wipe();
  mem_free(request);
}
// Takes back a record that hand_over released into an event argument. Call it once per event, as a
// second adoption would delete the record twice; argument 0 gives an empty pointer.
std::unique_ptr<SsResult> ss_result_adopt(std::uintptr_t arg) {
  return std::unique_ptr<SsResult>(reinterpret_cast<SsResult*>(arg));
}
std::unique_ptr<SsLongResult> ss_long_result_adopt(std::uintptr_t arg) {
  return std::unique_ptr<SsLongResult>(reinterpret_cast<SsLongResult*>(arg));
}

bool ss_pending_get() { return g.pending; }
void ss_pending_set(bool pending) { g.pending = pending; }
std::uint8_t ss_requester_get() { return g.requester; }
void ss_requester_set(std::uint8_t requester) { g.requester = requester; }
bool ss_requester_is(std::uint8_t requester) { return g.requester == requester; }

void ss_ussd_last_text_set(const std::uint8_t* text, std::size_t n, std::uint8_t coding) {
  // A null text clears the stored one, and a long text is cut to SS_USSD_TEXT_MAX, which keeps the
  // terminator below inside the array.
  g.ussd_length = text ? std::min(n, SS_USSD_TEXT_MAX) : 0;
  if (g.ussd_length) std::memcpy(g.ussd_text.data(), text, g.ussd_length);
  g.ussd_text[g.ussd_length] = 0;
  g.ussd_coding = coding;
}

void ss_result_fail(std::uint8_t requester, std::uint8_t code) { deliver(requester, result_for(requester, code)); }

// Opens an empty record for the current requester, replacing one left over. Pending stays set
// until the result is sent.
void ss_result_begin() {
  timer_stop();
  g.result = result_for(g.requester, 0);
}

// Ends the transaction even if there is no record to deliver. The SIM toolkit's USSD request goes
// through simtk_ss_result instead, since its terminal response also carries the last USSD text.
void ss_result_send() {
  if (g.requester == SS_REQUESTER_SIMTK_USSD) {
    simtk_ss_result(33, 0);  // hands the record on itself
    return;
  }
  if (g.result) deliver(g.requester, std::move(g.result));
  g.pending = false;
}

void ss_request_start(std::uint8_t requester, SsRequest* request) {
  if (!request) return;
  // The function owns the posted request, so it copies and frees it at once, and no later return
  // has to release the block.
  SsRequest q = *request;
  ss_request_free(request);
  // A second request is refused to the one that made it; the pending one keeps its state.
  if (g.pending) {
    // The toolkit's second request is answered with general result 32 instead of a result record,
    // and not at all when the silent flag is set.
    if (requester == SS_REQUESTER_SIMTK_SS) {
      if (!(simtk_flags() & SIMTK_FLAG_SILENT)) simtk_response_send(32, 0, false);
    } else {
      ss_result_fail(requester, SS_RESULT_BUSY);
    }
    return;
  }
  if (requester == SS_REQUESTER_FDN && g_hooks.fdn_allowed &&
      !g_hooks.fdn_allowed(ss_request_to_string(q).c_str())) {
    ss_result_fail(requester, SS_RESULT_UNSUPPORTED);
    return;
  }
  if (!supported(q)) {
    ss_result_fail(requester, SS_RESULT_UNSUPPORTED);
    return;
  }
  // The state is complete before dispatch because the server hook may answer at once, and an
  // answer that finds no pending transaction is dropped.
  g.pending = true;
  g.operation = q.operation;
  g.code = q.code;
  g.basic_service = q.basic_service;
  g.requester = requester;
  // Started first: an answer given at once must find the timer to stop.
  if (g_hooks.timer_start) g_hooks.timer_start(SS_ANSWER_TIMER, SS_ANSWER_TICKS);
  // The return value can be ignored, as supported has already accepted the request.
  dispatch(q);
  q.wipe();
}

void ss_request_forward(const SsRequest& request, std::uint8_t source) {
  const std::uint8_t requester = source == 3 || source == 5 ? SS_REQUESTER_SIMTK_SS : SS_REQUESTER_MMI;
  SsRequest* r = ss_request_new(request);
  if (!r) return;
  if (g_hooks.request_post)
    g_hooks.request_post(requester, r);  // now the poster owns it
  else
    ss_request_free(r);
  // The SIM toolkit's SEND SS that keeps the user informed: the result screen waits for the
  // answer and shows it.
  if (source == 3 && (simtk_flags() & SIMTK_FLAG_INFORMS)) raise(EV_APPL_START, SS_RESULT_SCREEN_APP, 3);
}

void ss_short_answer(std::uint16_t event, std::uint8_t a, std::uint8_t b) {
  struct Row {
    std::uint16_t event;
    std::uint8_t code, values;
  };
  // Each row gives the event, the result code and how many of the two argument bytes are valid.
  // Event 5060 stores only a, 5064 stores a and b, and 5069 stores neither.
  static constexpr Row kRows[] = {{5060, SS_RESULT_VALUE, 1}, {5063, SS_RESULT_ERROR, 1}, {5064, SS_RESULT_5064, 2},
                                  {5065, SS_RESULT_5065, 2},  {5069, SS_RESULT_5069, 0}, {5066, SS_RESULT_5066, 0},
                                  {5068, SS_RESULT_5068, 0}};
  const auto row = std::find_if(std::begin(kRows), std::end(kRows), [&](const Row& r) { return r.event == event; });
  // A late answer would give its requester a second result, or the next one the wrong one.
  if (row == std::end(kRows) || !g.pending) return;
  // A failed toolkit USSD request passes its cause with general result 0, so simtk_response_send
  // derives the result: cause 34 answers 55 and cause 38 answers 33.
  if (row->code == SS_RESULT_ERROR && g.requester == SS_REQUESTER_SIMTK_USSD) {
    ss_result_begin();
    simtk_ss_result(0, a);
    return;
  }
  // Creates the record that the next lines write to, so it has to come first.
  ss_result_begin();
  g.result->code = row->code;
  if (row->values >= 1) g.result->value[0] = a;
  if (row->values >= 2) g.result->value[1] = b;
  ss_result_send();
}

// Owns the answer block and frees it on both paths. The answer must match the pending code, and
// the record's other labels come from the saved state. A null answer is a plain acknowledgement.
void ss_result_record_build(std::uint8_t type, std::uint16_t value, std::uint8_t* answer) {
  if (!g.pending || value != g.code) {
    mem_free(answer);  // late, or meant for a transaction that is over
    return;
  }
  auto r = std::make_unique<SsLongResult>();
  r->operation = g.operation;
  r->code = value;
  r->requester = g.requester;
  r->basic_service = g.basic_service;
  // Stands when there is no answer block; otherwise answer_read replaces it with the kind found
  // there.
  r->kind = SS_LONG_ACK;
  if (answer) answer_read(answer, *r);
  (void)type;
  mem_free(answer);
  if (g.requester == SS_REQUESTER_SIMTK_SS && !(simtk_flags() & SIMTK_FLAG_SILENT) && g_hooks.simtk_ss_answer)
    g_hooks.simtk_ss_answer(0, g.operation);
  timer_stop();
  // Cleared before the result is handed on, so a receiver that reacts by starting a new request is
  // not refused as busy.
  g.pending = false;
  if (g.requester == SS_REQUESTER_BROWSER && g_hooks.bridge_long_result) {
    g_hooks.bridge_long_result(std::move(r));
    return;
  }
  if (g_hooks.event_raise) raise(EV_SS_LONG_RESULT, hand_over(std::move(r)));
}

void ss_request_timeout() {
  if (!g.pending) return;  // an expiry that raced the answer
  trace("ss: no answer");
  // Stops the timer and opens the record; ss_result_send then delivers it by the requester's usual
  // channel.
  ss_result_begin();
  g.result->code = SS_RESULT_TIMEOUT;
  ss_result_send();
}

void ss_request_abandon(std::uint8_t requester) {
  // Only the requester recorded for the transaction can end it this way, and no result is raised.
  // An answer that still arrives is dropped because pending is false.
  if (g.requester != requester) return;
  timer_stop();
  g.pending = false;
}

// The timer is left running, which does no harm to later state: an expiry without a pending
// transaction returns at once.
void ss_request_reset() {
  g.pending = false;
  g.result.reset();
}

void simtk_terminal_response_send(std::uint8_t general, std::uint8_t additional) {
  simtk_response_send(general, additional, false);
}

void simtk_ss_result(std::uint8_t general, std::uint8_t additional) {
  timer_stop();
  // Saved first because the USSD branch clears the stored requester, while the choice of event
  // below still depends on it.
  const std::uint8_t requester = g.requester;
  if (requester == SS_REQUESTER_SIMTK_USSD) {
    simtk_response_send(general, additional, true);
    g.requester = SS_REQUESTER_NONE;
  }
  if (g.result) {
    if (requester == SS_REQUESTER_BROWSER) {
      g.result->requester = SS_REQUESTER_BROWSER;
      raise_record(EV_SS_RESULT_BROWSER, std::move(g.result));
    } else {
      raise_record(EV_SS_SHORT_RESULT, std::move(g.result));
    }
  }
  // General result 32 is the busy answer, so the transaction that is already running must stay
  // pending.
  if (general != 32) g.pending = false;
}

// ---- forwarding indicators ----

void ss_forward_flags_update(const SsLongResult& r) {
  // Only codes 21 and 2 move the indicators, and an activation of code 2 is left out; other codes
  // return before any flag is read or written.
  if (!(r.code == 21 || (r.code == 2 && r.operation != SS_ACTIVATE))) return;
  bool line1 = false, line2 = false;
  if (r.kind == SS_LONG_FORWARD_LIST) {
    for (std::size_t i = 0; i < std::min<std::size_t>(r.count, SS_FORWARD_LIST_MAX); ++i) {
      const SsForwardEntry& e = r.entries[i];
      // An inactive entry does not clear a line that another entry has set, so one active entry is
      // enough. An active entry for service 0 sets both lines.
      if (!(e.status & SS_STATUS_ACTIVE)) continue;
      line1 = line1 || line1_service(e.basic_service);
      line2 = line2 || line2_service(e.basic_service);
    }
  } else {
    switch (r.operation) {
      case SS_DEACTIVATE:
      case SS_ERASE: line1 = line2 = false; break;
      // An interrogation counts as forwarded unless it brought a status without the active bit, so
      // an acknowledgement without a status also sets both lines.
      case SS_INTERROGATE: line1 = line2 = !(r.kind == SS_LONG_STATUS && !(r.status & SS_STATUS_ACTIVE)); break;
      case SS_ACTIVATE:
      case SS_REGISTER: line1 = line2 = true; break;
      default: return;
    }
  }
  std::uint8_t flags = 0;
  const bool sim = g_hooks.sim_cf_flags_read && g_hooks.sim_cf_flags_read(&flags);
  std::uint8_t bits[2] = {};
  const bool setting = g_hooks.setting_read && g_hooks.setting_read(SS_SETTING_FORWARD_BITS, bits, sizeof bits);
  // The service of the request, not those of the list entries, decides which line is rewritten;
  // the other line keeps its stored state.
  if (line1_service(r.basic_service)) {
    flags = static_cast<std::uint8_t>((flags & 0xF0) | (line1 ? SIM_CF_ACTIVE : SIM_CF_INACTIVE));
    bits[0] = static_cast<std::uint8_t>(line1 ? bits[0] | 1 : bits[0] & ~1);
  }
  if (line2_service(r.basic_service) && ui_word(WORD_TWO_LINES) == 1) {
    flags = static_cast<std::uint8_t>((flags & 0x0F) | (line2 ? SIM_CF_ACTIVE : SIM_CF_INACTIVE) << 4);
    bits[0] = static_cast<std::uint8_t>(line2 ? bits[0] | 2 : bits[0] & ~2);
  }
  // Each store is written back only if it could be read, since otherwise the untouched bits would
  // be overwritten with zeros.
  if (sim && g_hooks.sim_cf_flags_write) g_hooks.sim_cf_flags_write(flags);
  if (setting && g_hooks.setting_write) g_hooks.setting_write(SS_SETTING_FORWARD_BITS, bits, sizeof bits);
}

void ss_forward_indicator_show() {
  // Cleared first, so when no line is forwarded the item simply stays off.
  if (g_hooks.status_item_clear) g_hooks.status_item_clear(SS_STATUS_ITEM_FORWARD);
  auto show = [](std::uintptr_t v) {
    if (g_hooks.status_item_set) g_hooks.status_item_set(SS_STATUS_ITEM_FORWARD, v);
  };
  const bool two_lines = ui_word(WORD_TWO_LINES) == 1;
  std::uint8_t flags = 0;
  // The SIM flags win whenever they can be read; the stored setting is only the fallback, and it
  // shows the same value 22 for either line.
  if (!(g_hooks.sim_cf_flags_read && g_hooks.sim_cf_flags_read(&flags))) {
    std::uint8_t bits[2] = {};
    if (g_hooks.setting_read) g_hooks.setting_read(SS_SETTING_FORWARD_BITS, bits, sizeof bits);
    if ((bits[0] & 1) || ((bits[0] & 2) && two_lines)) show(22);
    return;
  }
  const bool l1 = (flags & 0x0F) == SIM_CF_ACTIVE, l2 = (flags >> 4) == SIM_CF_ACTIVE;
  if (two_lines) {
    if (l1 && l2) show(38);
    else if (l1) show(36);
    else if (l2) show(37);
  } else if (l1 || l2) {
    show(22);
  }
}

void ss_settings_sim_reset() {
  // A missing hook counts as an unknown SIM, so the stored forwarding data is dropped in that case
  // too.
  if (!(g_hooks.known_sim && g_hooks.known_sim())) {
    if (g_hooks.setting_write) {
      const std::uint8_t zero[2] = {};
      g_hooks.setting_write(SS_SETTING_FORWARD_NUMBER, zero, 1);
      g_hooks.setting_write(SS_SETTING_FORWARD_BITS, zero, sizeof zero);
    }
    ui_word(WORD_CALLING_IDENTITY) = 0;
  }
  // Runs for a known SIM as well, and after the reset, so that the item is drawn from the current
  // values.
  ss_forward_indicator_show();
}

// ---- notifications ----

SsNotification ss_notification_from_bytes(const std::uint8_t* b, std::size_t n) {
  SsNotification s;
  // The last field read ends at byte 13, so fewer than 14 bytes yield a notification with default
  // values.
  if (!b || n < 14) return s;
  s.present = load_le32(b);
  s.code = load_le16(b + 4);
  s.status = b[6];
  s.bits = b[7];
  s.flag = b[9];
  s.value = load_le16(b + 12);
  return s;
}

void ss_notify_post(const std::uint8_t* notification, std::size_t n) {
  auto s = std::make_unique<SsNotification>(ss_notification_from_bytes(notification, n));
  if (g_hooks.event_raise) raise(EV_SS_NOTIFICATION, hand_over(std::move(s)));
}

// The present word says which fields are valid, and the tests run in priority order so that at
// most one note appears. For example, present 0x03 with code 21 and an active status updates the
// indicators and shows 940.
void ss_notify_show(const SsNotification& s) {
  auto has = [&](int bit) { return (s.present >> bit) & 1; };
  if (has(6)) {
    note(37, 711, s.value);
    return;
  }
  if (has(2)) {
    // With none of these three bits set, the notification falls through to the checks below.
    if (s.bits & 0x06) return note(3, 558);
    if (s.bits & 0x01) return note(3, 737);
  }
  // A notification without a status field counts as active.
  const bool active = has(1) ? (s.status & SS_STATUS_ACTIVE) != 0 : true;
  if (has(0)) {
    // The word guards only the indicators; the note further down is shown whatever its value.
    if (ui_word(WORD_CALL_MODE) == 0) {
      SsLongResult r;
      r.basic_service = ui_word(WORD_LINE_2) == 1 ? 89 : 11;
      if (s.code == 2 || s.code == 21) {
        r.operation = SS_INTERROGATE;
        r.code = s.code;
        // Without a status the acknowledgement kind is used, which the update reads as forwarded.
        r.kind = has(1) ? SS_LONG_STATUS : SS_LONG_ACK;
        r.status = s.status;
      } else if (among(s.code, {4, 61, 62, 67})) {
        // The conditional codes are passed on as an erasure of code 21, so the line's indicator is
        // cleared.
        r.operation = SS_ERASE;
        r.code = 21;
      }
      if (r.code != 0) ss_forward_flags_update(r);
      ss_forward_indicator_show();
    }
    if (active) {
      if (s.code == 2 || s.code == 21) note(3, 940);
      else if (among(s.code, {4, 61, 62, 67})) note(3, 1536);
      else if (barring_code(s.code)) note(3, 551);
    }
    // Bits 7, 3 and 4 are not looked at once bit 0 is present, even if no note was shown.
    return;
  }
  if (has(7)) note(37, 630);
  else if (has(3)) note(37, 1225);
  else if (has(4)) note(37, s.flag != 0 ? 1224 : 1223);
}
