/*
 * Joins a module table that takes supplementary service and USSD operations to the handset's own
 * request code, and carries the answers back. Operations are turned into request records and
 * started, mostly under the browser requester. A long answer is packed into a flat byte record and
 * raised as an event, with the record's address as its argument. The event hook passes it to the
 * object world when the browser session has not, and then disposes of the record. Nothing flows
 * until ss_bridge_install has filled the table and registered the hooks.
 */
#include "mmi/apps/ss/ss_bridge.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "mmi/apps/ss/ussd.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "platform/objects/com_mmi_event.h"

namespace {

// Returned by the hook in place of the event's own code once the record behind the first argument
// has been given up, so that later stages do not act on a stale pointer.
constexpr std::uint16_t EV_CONSUMED = 220;
// The browser session hands 3025 to 3029 to the object world itself while it is in front.
constexpr std::uint16_t BROWSER_SESSION_APPL = 138;
// One packed entry is service, status, 9 number bytes, type of number, 21 subaddress bytes,
// subaddress length and no-reply time: 1 + 1 + 9 + 1 + 21 + 1 + 1 = 35.
constexpr std::size_t FORWARD_ENTRY_BYTES = 35, FORWARD_BCD_BYTES = 9;

// The module's records are what the server reads as bytes.
static_assert(sizeof(SsResult) == SS_STATUS_BYTES && offsetof(SsResult, code) == 1 && offsetof(SsResult, value) == 2);
static_assert(sizeof(UssdReceived) == SS_USSD_RESULT_BYTES && offsetof(UssdReceived, coding) == 1 &&
              offsetof(UssdReceived, kind) == 2 && offsetof(UssdReceived, length) == 3 &&
              offsetof(UssdReceived, text) == 4);

// Copies exactly SS_PASSWORD_LENGTH characters and adds no terminator. The output stays untouched
// when the check fails.
bool password_copy(const std::uint8_t* bytes, std::array<char, SS_PASSWORD_LENGTH>* out) {
  const auto* text = reinterpret_cast<const char*>(bytes);
  if (!ss_password_valid(text, SS_PASSWORD_LENGTH)) return false;
  std::memcpy(out->data(), text, SS_PASSWORD_LENGTH);
  return true;
}

void refuse() { ss_result_fail(SS_REQUESTER_BROWSER, SS_RESULT_UNSUPPORTED); }

// Result code 7 is the WDP entity's string, 1 another object's (its answer is the user's
// dialogue); the network's go-ahead (0) belongs to the server's own requester.
std::uint8_t ussd_requester(std::uint8_t code) { return code == SS_REQUESTER_MMI ? SS_REQUESTER_MMI : SS_REQUESTER_BROWSER; }

void module_start(std::uint8_t, const SsOperation* op) {
  if (!op) return;
  SsRequest q;
  if (!ss_bridge_request(*op, &q)) {
    refuse();
    return;
  }
  SsRequest* r = ss_request_new(q);
  // The local copy may hold passwords, so it is wiped before the allocation is even checked; from
  // here only the new record carries them.
  q.wipe();
  if (!r) {
    refuse();
    return;
  }
  ss_request_start(SS_REQUESTER_BROWSER, r);  // frees the request
}

void module_ussd(std::uint8_t code, const SsUssd* u) {
  if (!u) return;
  UssdRequestRecord r;
  r.coding = u->dcs;
  // Every value other than USSD_KIND_REPLY is sent as a new request.
  r.kind = u->byte == USSD_KIND_REPLY ? USSD_KIND_REPLY : USSD_KIND_NEW;
  r.length = static_cast<std::uint8_t>(std::min<std::size_t>(u->length, USSD_DATA_MAX));
  std::copy_n(u->string.begin(), r.length, r.data.begin());
  if (UssdRequestRecord* record = ussd_record_new(r)) ussd_request_start(ussd_requester(code), record);
}

std::size_t module_request_string(const SsOperation* op, char* out, std::size_t capacity) {
  SsRequest q;
  if (!op || capacity == 0 || !ss_bridge_request(*op, &q)) return 0;
  std::string s = ss_request_to_string(q);
  q.wipe();
  // One byte is kept for the terminator: a 12-character string with capacity 8 gives 7 characters,
  // a zero in out[7] and a return value of 7.
  const std::size_t n = std::min(s.size(), capacity - 1);
  std::memcpy(out, s.data(), n);
  out[n] = 0;
  std::fill(s.begin(), s.end(), '\0');
  return n;
}

void long_result(std::unique_ptr<SsLongResult> r) {
  // The answer changes the forwarding state as it does for the user's own requests.
  if (r->operation >= SS_ACTIVATE && r->operation <= SS_ERASE) {
    // This comes before the hook check below, so the forwarding state follows the network even
    // when no one can receive the event.
    ss_forward_flags_update(*r);
    ss_forward_indicator_show();
  }
  const auto raise = ss_request_hooks().event_raise;
  // Checked before the record is built, because after release() only the event's receiver can free
  // it.
  if (!raise) return;
  auto record = std::make_unique<SsResultRecord>(ss_bridge_result_record(*r));
  raise(EV_SS_RESULT_BROWSER_LONG, reinterpret_cast<std::uintptr_t>(record.release()), 0);  // now the hook frees it
}

// After the application stage: what the browser session did not hand to the object world goes
// there now, so the server's requester is answered wherever the user is; then the records that
// are the server's to read are freed (3025's is the routers').
std::uint16_t bridge_hook(std::uint16_t code) {
  // Must stay ahead of the switch: the handler gets the raw arguments, and the records they point
  // to are given up below.
  if (appl_current() != BROWSER_SESSION_APPL)
    ComMgr_HandleMmiEvent(code, UiEventArgs.count, UiEventArgs.arg.data());
  switch (code) {
    case EV_SS_RESULT_BROWSER:
      ss_result_adopt(UiEventArgs.arg[0]);
      return EV_CONSUMED;
    case EV_SS_RESULT_BROWSER_LONG:
      delete reinterpret_cast<SsResultRecord*>(UiEventArgs.arg[0]);
      return EV_CONSUMED;
    // The USSD event keeps its code and its record, so the routers still handle it.
    default:
      return code;
  }
}

constexpr UiEventHookEntry kHooks[] = {{EV_SS_USSD_BROWSER, UI_HOOK_BEFORE_ROUTERS, bridge_hook},
                                       {EV_SS_RESULT_BROWSER, UI_HOOK_BEFORE_ROUTERS, bridge_hook},
                                       {EV_SS_RESULT_BROWSER_LONG, UI_HOOK_BEFORE_ROUTERS, bridge_hook}};

}  // namespace

// The info type selects the parameter: 0 none, 1 a number, 2 one password, 3 three passwords. Any
// other type, or a parameter that fails its check, gives false, and the request must then not be
// started.
bool ss_bridge_request(const SsOperation& op, SsRequest* q) {
  *q = SsRequest{};
  q->operation = op.operation;
  q->code = op.code;
  q->basic_service = op.byte;
  switch (op.info_type) {
    case 0: return true;
    case 1: {
      // The block holds the subaddress bytes first, then their length, then the no-reply time.
      const std::uint8_t sub_length = op.block[SS_SUBADDRESS_FIELD];
      // Both lengths come from the caller and bound the copies below, so they are checked first; a
      // completely full field is accepted.
      if (op.number_byte > SS_NUMBER_FIELD || sub_length > SS_SUBADDRESS_FIELD) return false;
      q->parameter_kind = SS_PARAM_NUMBER;
      std::copy_n(op.number.begin(), op.number_byte, q->number.begin());
      q->number_length = op.number_byte;
      std::copy_n(op.block.begin(), sub_length, q->subaddress.begin());
      q->subaddress_length = sub_length;
      q->no_reply_time = op.block[SS_SUBADDRESS_FIELD + 1];
      return true;
    }
    case 2:
      q->parameter_kind = SS_PARAM_PASSWORD;
      if (password_copy(op.values.data(), &q->passwords[0])) return true;
      break;
    case 3:
      q->parameter_kind = SS_PARAM_PASSWORDS;
      // The passwords lie back to back at offsets 0, 4 and 8. A bad second or third one leaves
      // earlier ones already copied, which is why failure ends in the wipe below.
      if (password_copy(op.values.data(), &q->passwords[0]) && password_copy(op.values.data() + 4, &q->passwords[1]) &&
          password_copy(op.values.data() + 8, &q->passwords[2]))
        return true;
      break;
    default: return false;
  }
  q->wipe();
  return false;
}

// The result type tells the reader how to take the bytes. Both list kinds share type 2 and begin
// with an entry count, so the operation and code copied here are needed to tell them apart.
SsResultRecord ss_bridge_result_record(const SsLongResult& r) {
  SsResultRecord out;
  out.operation.operation = r.operation;
  out.operation.code = r.code;
  out.operation.byte = r.basic_service;
  auto& b = out.result;
  switch (r.kind) {
    case SS_LONG_STATUS:
      out.result_type = 1;
      b[0] = r.status;
      break;
    case SS_LONG_SERVICE_LIST:
      out.result_type = 2;
      // The stored count is the clamped one, so it always matches the number of entries that
      // follow.
      b[0] = static_cast<std::uint8_t>(std::min<std::size_t>(r.count, SS_SERVICE_LIST_MAX));
      std::copy_n(r.services.begin(), b[0], b.begin() + 1);
      break;
    case SS_LONG_FORWARD_LIST: {
      out.result_type = 2;
      b[0] = static_cast<std::uint8_t>(std::min<std::size_t>(r.count, SS_FORWARD_LIST_MAX));
      for (std::size_t i = 0; i < b[0]; ++i) {
        const SsForwardEntry& e = r.entries[i];
        // Entries start after the count byte: entry 0 at offset 1, entry 2 at 1 + 2 * 35 = 71.
        std::uint8_t* o = b.data() + 1 + i * FORWARD_ENTRY_BYTES;
        o[0] = e.basic_service;
        o[1] = e.status;
        // The digits after the type of number, with the 0xF filler; the type after them.
        std::fill_n(o + 2, FORWARD_BCD_BYTES, 0xFF);
        // number[0] is the type, so a length of 7 copies 6 bytes and leaves the last 3 as 0xFF.
        // The test also keeps a zero length from wrapping round in the subtraction.
        if (e.number_length > 1)
          std::copy_n(e.number.begin() + 1, std::min<std::size_t>(e.number_length - 1u, FORWARD_BCD_BYTES), o + 2);
        o[11] = e.number_length ? e.number[0] : 0;
        // The whole field is copied whatever its length; the reader relies on the length byte
        // after it.
        std::copy_n(e.subaddress.begin(), SS_SUBADDRESS_FIELD, o + 12);
        o[33] = e.subaddress_length;
        o[34] = e.no_reply_time;
      }
      break;
    }
    case SS_LONG_STATUS_VALUE:
      out.result_type = 4;
      b[0] = r.status;
      // For this kind the count field carries the value itself, not a number of entries.
      b[1] = r.count;
      break;
    case SS_LONG_DATA:
      out.result_type = 5;
      std::copy_n(r.data.begin(), r.data.size(), b.begin());
      break;
    default:
      out.result_type = 1;  // a plain acknowledgement: no status
      break;
  }
  return out;
}

void ss_bridge_hooks_add() {
  // Removing first lets this be called again without registering the same entries twice.
  ui_event_hooks_remove(kHooks, std::size(kHooks));
  ui_event_hooks_add(kHooks, std::size(kHooks));
}

void ss_bridge_install() {
  SsModule m;
  m.reset = ss_request_reset;
  m.start = module_start;
  m.ussd = module_ussd;
  m.timeout = ss_request_timeout;
  m.notify_post = [](const std::uint8_t* record) { ss_notify_post(record, SS_NOTIFICATION_BYTES); };
  // The argument is ignored: whichever requester is current has its request abandoned.
  m.clear = [](int) { ss_request_abandon(ss_requester_get()); };
  m.request_string = module_request_string;
  m.busy = ss_pending_get;
  ss_module() = m;
  // The hooks are read, changed in one field and written back, so those already set by others are
  // kept.
  SsRequestHooks h = ss_request_hooks();
  h.bridge_long_result = long_result;
  ss_request_hooks_set(h);
  ss_bridge_hooks_add();
}
