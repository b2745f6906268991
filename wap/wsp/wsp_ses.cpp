// The session manager: opens, secures, redirects and closes every WSP session, and passes the
// traffic of a working session on to its protocol machine.
#include <cstdio>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "wap/primitives/wsp_trace.h"
#include "wap/wsp/wsp_browser.h"
#include "wap/wsp/wsp_pdu.h"
#include "wap/wsp/wsp_server.h"

namespace {

// States of the session manager.
constexpr std::uint8_t kPrepare = 0, kParamSet = 1, kConnecting = 2, kSuspending = 3, kHalted = 4, kWorking = 6,
                       kReleasing = 7, kChooseStep = 10, kAuthenticate = 11, kCommit = 12, kUserAck = 13,
                       kSecurity = 14, kNull = 15, kWaitHandle = 9;

// Deferred events while the secure session is being set up.
constexpr std::size_t kDeferredEvents = 4;

const char* state_label(std::uint8_t s) {
  switch (s) {
    case kNull: return "NULL";
    case kWaitHandle: return "WAITING WTP HANDLE";
    case kSecurity: return "SECURITY";
    case kUserAck: return "USER_ACK";
    case kAuthenticate: return "AUTHENTICATE";
    case kCommit: return "COMMIT";
    case kPrepare: return "PREPARE SESSION";
    case kConnecting: return "CONNECTING CO";
    case kSuspending: return "SUSPENDING CO BEARER";
    case kHalted: return "HALTING CO BEARER";
    case kWorking: return "WORKING";
    case kReleasing: return "RELEASING WTP";
    case kParamSet: return "Send Param Set";
    default: return "";
  }
}
const char* state_number(std::uint8_t s) {
  switch (s) {
    case kNull: return "1.0";
    case kWaitHandle: return "2.1";
    case kSecurity: return "4.0";
    case kUserAck: return "4.1";
    case kAuthenticate: return "4.2";
    case kCommit: return "4.3";
    case kPrepare: return "5.0";
    case kConnecting: return "5.1";
    case kSuspending: return "5.3";
    case kHalted: return "5.4";
    case kWorking: return "6.0";
    case kReleasing: return "3.2";
    default: return "";
  }
}

void go(tWSP_Session* s, std::uint8_t to) {
  wsp_trace("%s (%s) --> %s (%s)\n", state_label(s->state), state_number(s->state), state_label(to), state_number(to));
  s->state = to;
}
void pass(const char* from, const char* to) { wsp_trace("%s () --> %s ()\n", from, to); }

// --- GSM addresses ------------------------------------------------------------------------------

constexpr std::size_t kGsmDigitsMax = 20;

// Digits of a number text, "+" noted; false for an empty or non-digit text.
std::size_t gsm_digits(const char* text, char* digits, bool* international) {
  *international = text && text[0] == '+';
  std::size_t n = 0;
  for (const char* p = text ? text + (*international ? 1 : 0) : ""; *p && n < kGsmDigitsMax; ++p)
    if ((*p >= '0' && *p <= '9') || *p == '*' || *p == '#') digits[n++] = *p;
  return n;
}
std::uint8_t bcd(char c) { return c == '*' ? 0xA : c == '#' ? 0xB : static_cast<std::uint8_t>(c - '0'); }
std::size_t put_bcd(const char* digits, std::size_t n, std::uint8_t* out) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < n; i += 2) {
    const std::uint8_t lo = bcd(digits[i]);
    const std::uint8_t hi = i + 1 < n ? bcd(digits[i + 1]) : 0xF;
    out[k++] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  return k;
}

// Digit count, type of number, BCD digits; returns the octets written (at most 12).
std::size_t gsm_address_encode(std::uint8_t* out, const char* text) {
  char digits[kGsmDigitsMax];
  bool international = false;
  const std::size_t n = gsm_digits(text, digits, &international);
  out[0] = static_cast<std::uint8_t>(n);
  out[1] = international ? 0x91 : 0x81;
  return 2 + put_bcd(digits, n, out + 2);
}
// The same with an octet count first, in a 12-byte field.
void gsm_address_encode_octets(std::uint8_t out[MSG_GSM_ADDRESS_BYTES], const char* text) {
  std::memset(out, 0, MSG_GSM_ADDRESS_BYTES);
  char digits[kGsmDigitsMax];
  bool international = false;
  const std::size_t n = gsm_digits(text, digits, &international);
  if (n == 0) return;
  out[1] = international ? 0x91 : 0x81;
  out[0] = static_cast<std::uint8_t>(1 + put_bcd(digits, n, out + 2));
}
// A GSM address (digit count, type, BCD) of length octets into text (at most 20 digits).
void gsm_address_decode(char* text, const std::uint8_t* a, std::size_t length) {
  std::size_t k = 0;
  if (length >= 2 && a[1] == 0x91) text[k++] = '+';
  const std::size_t digits = length >= 1 ? a[0] : 0;
  for (std::size_t i = 0; i < digits && i < kGsmDigitsMax && 2 + i / 2 < length; ++i) {
    const std::uint8_t nibble = (i & 1) ? a[2 + i / 2] >> 4 : a[2 + i / 2] & 0x0F;
    if (nibble > 9 && nibble != 0xA && nibble != 0xB) break;
    text[k++] = nibble == 0xA ? '*' : nibble == 0xB ? '#' : static_cast<char>('0' + nibble);
  }
  text[k] = 0;
}

bool parse_ipv4(const char* text, std::uint8_t out[4]) {
  unsigned a, b, c, d;
  char end;
  if (!text || std::sscanf(text, "%u.%u.%u.%u%c", &a, &b, &c, &d, &end) != 4 || a > 255 || b > 255 || c > 255 || d > 255)
    return false;
  out[0] = static_cast<std::uint8_t>(a);
  out[1] = static_cast<std::uint8_t>(b);
  out[2] = static_cast<std::uint8_t>(c);
  out[3] = static_cast<std::uint8_t>(d);
  return true;
}

// Fills an IPv4 address field; traces an invalid text and leaves the field empty.
void ip_address(const char* text, std::uint8_t* kind, std::uint8_t* length, std::uint8_t* out) {
  *kind = 1;
  if (parse_ipv4(text, out)) {
    *length = 4;
  } else {
    wsp_trace("ERROR: IP address %s invalid!\n", text ? text : "");
    *length = 0;
  }
}

std::uint8_t speed_code(std::uint8_t line_kind, std::uint8_t speed) {
  if (line_kind == 0) return static_cast<std::uint8_t>(speed <= 2 ? 32 + speed : 32);
  return static_cast<std::uint8_t>(speed == 1 || speed == 2 ? speed : 1);
}

// At most cap characters of a text without its terminator; empty when the text has fewer
// than two bytes with its terminator.
std::uint8_t login_text(const BearerText& t, std::uint8_t* out, std::size_t cap) {
  if (t.length < 2 || !t.text) return 0;
  const std::size_t n = std::strlen(t.text) < cap ? std::strlen(t.text) : cap;
  std::memcpy(out, t.text, n);
  return static_cast<std::uint8_t>(n);
}

// --- out operations ------------------------------------------------------------------------------

void out_WTPHandleReq_real(tWSP_Session* s) {
  wsp_trace("out_WTPHandleReq_real\n");
  s->transaction = static_cast<std::uint8_t>((s->mode == WSP_MODE_CO ? 2 : 0) + (s->security ? 1 : 0));
  MsgHandleReq r{};
  r.transaction = s->transaction;
  r.service_flags = static_cast<std::uint8_t>((s->mode == WSP_MODE_CO ? 0x0A : 0) | (s->security ? 0x04 : 0));
  r.param = 24;
  r.local_port = s->local_port;
  r.peer_port = s->remote_port;
  const Bearer* b = s->bearer;
  gsm_address_encode_octets(r.service_number, b ? bearer_text(b->service_number) : "");
  MsgDialEntry entry{};
  std::uint8_t type = b ? b->type : 0;
  if (type > WSP_BEARER_TYPE_IP2) {
    wsp_trace("ERROR: Invalid Bearer %d!\n", type);
    type = WSP_BEARER_TYPE_SMS;
  }
  const char* address = b ? bearer_text(b->address) : "";
  switch (type) {
    case WSP_BEARER_TYPE_CSD:
    case WSP_BEARER_TYPE_IP2:
      r.bearer_kind = WAP_BEARER_CSD;
      ip_address(address, &r.address_kind, &r.address_length, r.address);
      entry.kind = 1;
      entry.length = MSG_DIAL_ENTRY_MAX;
      entry.call_type = b->call_type ? 1 : 0;
      entry.speed = speed_code(b->line_kind, b->speed);
      entry.user_length = login_text(b->user_name, entry.user, MSG_DIAL_USER_CAP);
      entry.password_length = login_text(b->password, entry.password, MSG_DIAL_PASSWORD_CAP);
      r.entry_count = 1;
      r.entries = &entry;
      break;
    case WSP_BEARER_TYPE_USSD:
      r.bearer_kind = WAP_BEARER_USSD;
      if (b->address_format == 1) {
        ip_address(address, &r.address_kind, &r.address_length, r.address);
      } else {
        r.address_kind = 0;
        r.address_length = static_cast<std::uint8_t>(gsm_address_encode(r.address, address));
      }
      break;
    default:
      r.bearer_kind = WAP_BEARER_SMS;
      r.address_kind = 0;
      r.address_length = static_cast<std::uint8_t>(gsm_address_encode(r.address, address));
      break;
  }
  send_WTPHandleReq(&r);
}

void out_WTPHandleReq_listen(tWSP_Session* s) {
  wsp_trace("out_WTPHandleReq_listen\n");
  s->transaction = s->local_port == WSP_PUSH_PORT_CO ? 4 : 8;
  MsgHandleReq r{};
  r.transaction = s->transaction;
  r.bearer_kind = WAP_BEARER_SMS;
  r.param = 2;
  r.local_port = s->local_port;
  r.peer_port = 9200;
  send_WTPHandleReq(&r);
}

void out_WTPHandleReleaseReq(tWSP_Session* s) {
  wsp_trace("out_WTPHandleReleaseReq\n");
  send_WTPHandleReleaseReq(s->handle, s->local_port);
}

void out_InitFailed(tWSP_Session* s) {
  wsp_trace("out_InitFailed\n");
  if (s->security) send_WSPInitFailInd(s);
  s->needs_init = 1;
  wsp_server_startup_done();
  s->error_class = WSP_NO_ERROR_CLASS;
  s->error_code = WSP_NO_ERROR_CODE;
}

void session_ready(tWSP_Session* s) {
  wsp_trace("HURRA ... I did it\n");
  s->needs_init = 0;
  s->reloaded = 0;
  wsp_server_startup_done();
}

void out_WSPUserAckCons(tWSP_Session* s, const MsgCreateOk* ok) {
  wsp_trace("out_WSPUserAckCons\n");
  WSPUserAckCons ack{};
  ack.b2 = ok->next_request;
  ack.b3 = ok->b4;
  ack.v4 = ok->key_bits;
  ack.w6 = ok->w13;
  ack.w10 = ok->w17;
  ack.v14 = ok->v21;
  ack.v16 = ok->v23;
  ack.b18 = ok->six[0];
  ack.b19 = ok->six[3];
  ack.l1 = ok->l1;
  std::memcpy(ack.s1, ok->s1, ok->l1);
  ack.l2 = ok->l2;
  std::memcpy(ack.s2, ok->s2, ok->l2);
  ack.l3 = ok->l3;
  std::memcpy(ack.s3, ok->s3, ok->l3);
  ack.last = s->security;
  send_WSPUserAckCons(wsp_server_init_requester(), &ack);
}

void out_SConnectReq(tWSP_Session* s) {
  wsp_trace("out_SConnectReq\n");
  std::uint8_t* headers = nullptr;
  if (s->headers && s->headers_length) {
    headers = static_cast<std::uint8_t*>(os_mem_alloc(s->headers_length));
    std::memcpy(headers, s->headers, s->headers_length);
  }
  WSPSConnectReq req;
  assemble_SConnectReq(headers, headers ? s->headers_length : 0, nullptr, 0, &req);
  wsp_co_state_machine(s, nullptr, S_CONNECT_REQ, &req);
  WSPSConnectReq::FREE(&req);
}

void deliverQMX(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  if (s->mode == WSP_MODE_CO) wsp_co_state_machine(s, sender, event, data);
  else wsp_cl_state_machine(s, sender, event, data);
}

bool is_method_request(std::uint16_t event) {
  return event == S_METHOD_INVOKE_REQ || event == S_UNIT_METHOD_INVOKE_REQ;
}

void error_answer(tWSP_Session* s, Object* sender) {
  wsp_trace("error answer\n");
  s->needs_init = 1;
  send_WSPErrorInd(sender, 0, 0, true);
}

void drop_redirect(tWSP_Session* s) {
  os_mem_free(s->redirect_list);
  s->redirect_list = nullptr;
  s->redirect_cursor = nullptr;
  s->redirect_length = 0;
  s->redirecting = 0;
  os_mem_free(s->saved_address);
  s->saved_address = nullptr;
  s->saved_address_length = 0;
}

// --- permanent redirects ---------------------------------------------------------------------------

constexpr std::uint16_t kStoredAddressMax = 20;

void store_permanent_redirect(tWSP_Session* s) {
  const Bearer* b = s->bearer;
  if (s->mode != WSP_MODE_CO || !b || b->type == WSP_BEARER_TYPE_GUTS) return;
  if (s->remote_port != wsp_gateway_port(WSP_MODE_CO, s->security)) {
    wsp_trace("Permanent redirect to port %u not stored\n", s->remote_port);
    return;
  }
  std::uint16_t ids[3] = {0, 0, 0};
  if (!wsp_browser().field_text_ids || wsp_browser().field_text_ids(ids) != 0 || !wsp_browser().text_write) return;
  std::size_t slot = 0;
  switch (b->type) {
    case WSP_BEARER_TYPE_CSD: slot = 2; break;
    case WSP_BEARER_TYPE_USSD: slot = b->address_format == 1 ? 2 : 1; break;
    default: slot = 0; break;
  }
  char text[kStoredAddressMax + 1];
  std::snprintf(text, sizeof text, "%s", bearer_text(b->address));
  wsp_browser().text_write(text, ids[slot], kStoredAddressMax);
}

// --- redirection ----------------------------------------------------------------------------------

std::size_t redirect_entry_size(const std::uint8_t* at, const std::uint8_t* end) {
  if (at >= end) return 0;
  const std::uint8_t head = *at;
  return 1 + (head & 0x3F) + ((head & 0x40) ? 2 : 0) + ((head & 0x80) ? 1 : 0);
}

void release(tWSP_Session* s) {
  pass("DEALLOCATING DONE", "RELEASING WTP");
  out_WTPHandleReleaseReq(s);
  go(s, kReleasing);
}

void out_WTLSCreateReq(tWSP_Session* s) {
  wsp_trace("out_WTLSCreateReq\n");
  send_WTLSCreateReq(s->handle);
}

void send_param_set(tWSP_Session* s) {
  wsp_trace("send_WTPParamSetReq\n");
  MsgParamSetReq r{};
  r.handle = s->handle;
  r.param = MSG_PARAM_PEER_ADDRESS;
  r.value = s->remote_port;
  r.b1 = static_cast<std::uint8_t>((s->redirect_reason == WSP_REDIRECT_PERMANENT_REASON ? 0x80 : 0) |
                                   (s->redirect_flags & WSP_REDIRECT_REUSE_SECURITY ? 0x40 : 0));
  const Bearer* b = s->bearer;
  const char* address = bearer_text(b->address);
  if (b->type == WSP_BEARER_TYPE_GUTS) {
    r.address_kind = 0;
  } else if (b->type == WSP_BEARER_TYPE_SMS || (b->type == WSP_BEARER_TYPE_USSD && b->address_format == 0)) {
    std::uint8_t a[MSG_GSM_ADDRESS_BYTES] = {};
    r.address_kind = 0;
    r.address_length = static_cast<std::uint8_t>(gsm_address_encode(a, address));
    std::memcpy(r.address, a, r.address_length);
  } else if (wsp_bearer_is_ip(b->type) || (b->type == WSP_BEARER_TYPE_USSD && b->address_format == 1)) {
    ip_address(address, &r.address_kind, &r.address_length, r.address);
  } else {
    wsp_trace("ERROR: Unknown address format %ld\n", static_cast<long>(b->address_format));
  }
  send_WTPParamSetReq(&r);
}

// Tries the addresses from the cursor on: the first usable one is set, else the handle is
// released.
void try_redirect_addresses(tWSP_Session* s) {
  const std::uint8_t* end = s->redirect_list + s->redirect_length;
  while (s->redirect_cursor && s->redirect_cursor < end) {
    pass("Check if Redirect is OK", "ses_process_redir");
    if (ses_process_redir(s)) {
      pass("Check if Redirect is OK", "Send Param Set");
      go(s, kParamSet);
      send_param_set(s);
      return;
    }
    pass("Get next redir address", "Check for more redir addr");
    s->redirect_cursor += redirect_entry_size(s->redirect_cursor, end);
  }
  // No address left: the saved values and the list are dropped.
  if (s->saved_address && s->bearer) {
    bearer_text_set(&s->bearer->address, s->saved_address);
    s->bearer->address_format = s->saved_address_format;
    s->remote_port = s->saved_port;
  }
  drop_redirect(s);
  s->redirect_reason = 0;
  release(s);
}

void failure_path(tWSP_Session* s) {
  pass("Check if redirecting", s->redirecting ? "Get next redir address" : "DEALLOCATING DONE");
  if (s->redirecting) {
    const std::uint8_t* end = s->redirect_list + s->redirect_length;
    s->redirect_cursor += redirect_entry_size(s->redirect_cursor, end);
    try_redirect_addresses(s);
    return;
  }
  release(s);
}

// A heap record of S_DISCONNECT_IND, which this machine now owns.
void redirection(tWSP_Session* s, WSPSDisconnectInd* ind) {
  if (s->redirecting) {
    pass("Allow only one redirect", "Get next redir address");
    WSPSDisconnectInd::FREE(ind);
    os_mem_free(ind);
    const std::uint8_t* end = s->redirect_list + s->redirect_length;
    s->redirect_cursor += redirect_entry_size(s->redirect_cursor, end);
    try_redirect_addresses(s);
    return;
  }
  pass("Allow only one redirect", "Do redirect");
  s->saved_port = s->remote_port;
  os_mem_free(s->saved_address);
  const char* address = s->bearer ? bearer_text(s->bearer->address) : "";
  const std::size_t n = std::strlen(address);
  s->saved_address = static_cast<char*>(os_mem_alloc(n + 1));
  std::memcpy(s->saved_address, address, n + 1);
  s->saved_address_length = static_cast<std::uint16_t>(n + 1);
  s->saved_address_format = s->bearer ? s->bearer->address_format : 0;
  s->redirect_reason = ind->reason;
  s->redirect_flags = ind->redirect_flags;
  s->redirect_list = ind->addresses;
  s->redirect_length = ind->addresses_length;
  ind->addresses = nullptr;
  s->redirect_cursor = s->redirect_list;
  s->redirecting = 1;
  WSPSDisconnectInd::FREE(ind);
  os_mem_free(ind);
  try_redirect_addresses(s);
}

void prepare(tWSP_Session* s) {
  go(s, kPrepare);
  if (s->mode == WSP_MODE_CL) {
    session_ready(s);
    go(s, kWorking);
  } else if (s->mode == WSP_MODE_CO) {
    if (wsp_co(s)->protocol_state != WSP_CO_STATE_NEW) {
      session_ready(s);
      go(s, kWorking);
    } else {
      go(s, kConnecting);
      out_SConnectReq(s);
    }
  }
}

void wtls_next_step(tWSP_Session* s, std::uint8_t next) {
  switch (next) {
    case WTLS_AUTHENTICATE_REQ:
      wsp_trace("out_WTLSAuthenticateReq\n");
      go(s, kAuthenticate);
      send_WTLSAuthenticateReq(s->handle);
      break;
    case WTLS_COMMIT_REQ:
      wsp_trace("out_WTLSCommitReq\n");
      go(s, kCommit);
      send_WTLSCommitReq(s->handle);
      break;
    case 51:
      s->error_class = 0x40;
      s->error_code = 0x43;
      failure_path(s);
      break;
    case 0:
      prepare(s);
      break;
    default:
      go(s, kChooseStep);
      break;
  }
}

void wtls_failed(tWSP_Session* s, const void* data) {
  const auto* r = static_cast<const MsgShort*>(data);
  if (r) {
    s->error_class = r->b3;
    s->error_code = r->b4;
  }
  failure_path(s);
}

// Events that do not count as "other events" of the transition table.
bool is_session_event(std::uint16_t event) {
  return event == WSP_SINGLE_INIT_REQ || event == 0x292D /* WSP_BEARER_SUSPEND_REQ */ || event == S_DISCONNECT_IND ||
         event == WSP_CL_FINISHED || event == 0;
}

// An event for the protocol machine while the secure session is not yet up: a method request
// is refused; the rest waits (data-less events) or is dropped (traced).
struct Deferred {
  tWSP_Session* session;
  Object* sender;
  std::uint16_t event;
};
Deferred g_deferred[kDeferredEvents];
std::size_t g_deferred_count = 0;

void defer(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  if (is_method_request(event)) {
    send_WSPErrorInd(sender, 0, 0, true);
    return;
  }
  if (data || g_deferred_count == kDeferredEvents) {
    wsp_trace("Event %4.4x dropped while the secure session is set up\n", event);
    return;
  }
  g_deferred[g_deferred_count++] = {s, sender, event};
}

// Frees the data of a stored event that the step did not take.
void free_stored(std::uint16_t event, void* data) {
  if (!data) return;
  if (event == S_DISCONNECT_IND) {
    WSPSDisconnectInd::FREE(static_cast<WSPSDisconnectInd*>(data));
    os_mem_free(data);
  } else if (event == S_CONNECT_CNF) {
    WSPSConnectCnf::FREE(static_cast<WSPSConnectCnf*>(data));
    os_mem_free(data);
  }
}

// One event; false when the session is gone. *data is cleared when the step took it.
bool step(tWSP_Session* s, Object* sender, std::uint16_t event, void** data) {
  if (s->state == WSP_SES_STATE_FRESH) s->state = kNull;
  if (event == WSP_SINGLE_INIT_REQ && s->state != kNull) {
    // A restart reaches only a new session; any other still counts as done, so that the
    // initialization that asked for it completes.
    wsp_trace("WSP_SINGLE_INIT_REQ ignored in state %u\n", s->state);
    wsp_server_startup_done();
    return true;
  }
  switch (s->state) {
    case kNull:
      if (event == WSP_SINGLE_INIT_REQ) {
        pass("NULL", "CREATING");
        if (s->opened_for_real) out_WTPHandleReq_real(s);
        else out_WTPHandleReq_listen(s);
        go(s, kWaitHandle);
        return true;
      }
      break;
    case kWaitHandle:
      if (event == 0x2803) {  // WTP_HANDLE_FAIL_RESP
        out_InitFailed(s);
        wsp_server_destroy_session(s);
        return false;
      }
      if (event == 0x2802) {  // WTP_HANDLE_OK_RESP
        pass("WAITING WTP HANDLE", "Check security");
        if (s->security) {
          out_WTLSCreateReq(s);
          go(s, kSecurity);
        } else {
          prepare(s);
        }
        return true;
      }
      break;
    case kSecurity:
    case kUserAck:
      if (s->state == kSecurity && event == 0x272A) {
        out_WSPUserAckCons(s, static_cast<const MsgCreateOk*>(*data));
        go(s, kUserAck);
        return true;
      }
      if (s->state == kSecurity && event == 0x272B) {
        wtls_failed(s, *data);
        return true;
      }
      if (s->state == kUserAck && event == 0x2931) {
        wtls_next_step(s, static_cast<const WSPUserAckInf*>(*data)->value);
        return true;
      }
      if (!is_session_event(event)) {
        defer(s, sender, event, *data);
        return true;
      }
      break;
    case kChooseStep:
      if (event == 0x2931) {
        wtls_next_step(s, static_cast<const WSPUserAckInf*>(*data)->value);
        return true;
      }
      if (event == 0x272A) {
        wtls_next_step(s, static_cast<const MsgCreateOk*>(*data)->next_request);
        return true;
      }
      break;
    case kAuthenticate:
      if (event == 0x272D) {
        prepare(s);
        return true;
      }
      if (event == 0x272E) {
        wtls_failed(s, *data);
        return true;
      }
      break;
    case kCommit:
      if (event == 0x2730) {
        prepare(s);
        return true;
      }
      if (event == 0x2731) {
        wtls_failed(s, *data);
        return true;
      }
      break;
    case kConnecting:
      if (event == S_CONNECT_CNF) {
        session_ready(s);
        const bool permanent = s->redirect_reason == WSP_REDIRECT_PERMANENT_REASON;
        drop_redirect(s);
        free_stored(event, *data);
        *data = nullptr;
        if (permanent) store_permanent_redirect(s);
        s->redirect_reason = 0;
        go(s, kWorking);
        return true;
      }
      if (event == 0x292D) {  // WSP_BEARER_SUSPEND_REQ
        wsp_trace("out_WTPSuspendReqReq\n");
        send_WTPHandleSuspendReq(s->handle);
        go(s, kSuspending);
        return true;
      }
      if (event == S_DISCONNECT_IND) {
        auto* ind = static_cast<WSPSDisconnectInd*>(*data);
        *data = nullptr;
        if (ind && (ind->reason == WSP_REDIRECT_TEMPORARY || ind->reason == WSP_REDIRECT_PERMANENT_REASON)) {
          redirection(s, ind);
        } else {
          free_stored(event, ind);
          failure_path(s);
        }
        return true;
      }
      if (!is_session_event(event)) {
        deliverQMX(s, sender, event, *data);
        return true;
      }
      break;
    case kSuspending:
      if (event == 0x2810) {  // WTP_SUSPEND_REQ_RESP
        wsp_trace("out_WSPBearerSuspendResp\n");
        s->suspended = 1;
        send_WSPBearerSuspend();
        go(s, kHalted);
        return true;
      }
      break;
    case kHalted:
      if (event == 0x292F) {  // WSP_BEARER_RESUME_IND
        go(s, kConnecting);
        return true;
      }
      break;
    case kWorking:
      if (event == S_DISCONNECT_IND) {
        free_stored(event, *data);
        *data = nullptr;
        release(s);
        return true;
      }
      if (event == WSP_CL_FINISHED) {
        release(s);
        return true;
      }
      if (!is_session_event(event)) {
        deliverQMX(s, sender, event, *data);
        return true;
      }
      break;
    case kParamSet:
      if (event == 0x2818) {  // WTP_PARAM_SET_RESP
        if (s->security) {
          out_WTLSCreateReq(s);
          go(s, kSecurity);
        } else {
          prepare(s);
        }
        return true;
      }
      break;
    case kReleasing:
      if (event == 0x2805) {  // WTP_HANDLE_RELEASE_RESP
        pass("RELEASING WTP", "WTP handle released");
        s->handle = 0;
        out_InitFailed(s);
        wsp_server_destroy_session(s);
        return false;
      }
      break;
    default:
      break;
  }
  if (is_method_request(event)) error_answer(s, sender);
  return true;
}

void replay_deferred(tWSP_Session* s) {
  if (s->state != kWorking && s->state != kConnecting) return;
  for (std::size_t i = 0; i < g_deferred_count;) {
    if (g_deferred[i].session != s) {
      ++i;
      continue;
    }
    const Deferred d = g_deferred[i];
    for (std::size_t k = i + 1; k < g_deferred_count; ++k) g_deferred[k - 1] = g_deferred[k];
    --g_deferred_count;
    deliverQMX(s, d.sender, d.event, nullptr);
  }
}

void forget_deferred(const tWSP_Session* s) {
  std::size_t k = 0;
  for (std::size_t i = 0; i < g_deferred_count; ++i)
    if (g_deferred[i].session != s) g_deferred[k++] = g_deferred[i];
  g_deferred_count = k;
}

}  // namespace

void wsp_ses_forget(const tWSP_Session* s) { forget_deferred(s); }

void wsp_ses_state_machine(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  if (!s) return;
  wsp_trace("Mode:%ld, Sec:%ld, Handle:%ld\n", static_cast<long>(s->mode), static_cast<long>(s->security),
            static_cast<long>(s->handle));
  bool stored = false;
  for (;;) {
    void* d = data;
    const bool alive = step(s, sender, event, &d);
    if (stored) free_stored(event, d);
    if (!alive) return;
    replay_deferred(s);
    if (!s->pending_event) {
      wsp_trace("EVENT_INPUT\n");
      return;
    }
    event = s->pending_event;
    sender = s->pending_sender;
    data = s->pending_data;
    s->pending_event = 0;
    s->pending_sender = nullptr;
    s->pending_data = nullptr;
    stored = true;
  }
}

bool ses_process_redir(tWSP_Session* s) {
  wsp_trace("ses_prosess_redir\n");
  Bearer* b = s->bearer;
  if (!b || !s->redirect_cursor) return false;
  // Each address is tried from the values the session had before the redirect.
  s->remote_port = s->saved_port;
  bearer_text_set(&b->address, s->saved_address);
  b->address_format = s->saved_address_format;

  const std::uint8_t* p = s->redirect_cursor;
  const std::uint8_t* end = s->redirect_list + s->redirect_length;
  if (p >= end) return false;
  const std::uint8_t head = *p++;
  const std::size_t length = head & 0x3F;
  const std::size_t needed = length + ((head & 0x80) ? 1 : 0) + ((head & 0x40) ? 2 : 0);
  if (needed > static_cast<std::size_t>(end - p)) {
    wsp_trace("Redirect address of %zu octets runs past the list\n", needed);
    return false;
  }
  std::uint8_t format = b->address_format;
  if (head & 0x80) {
    const std::uint8_t kind = *p++;
    bool fits = false;
    switch (kind) {
      case 0: fits = b->type == 1 || b->type == 3 || b->type == 4; format = 1; break;
      case 2: fits = b->type == 3; format = 0; break;
      case 3: fits = b->type == 0; format = 0; break;
      case 4: fits = b->type == 2; format = 0; break;
      default: fits = false; break;
    }
    if (!fits) return false;
  }
  std::uint16_t port = s->saved_port;
  if (head & 0x40) {
    port = static_cast<std::uint16_t>(p[0] << 8 | p[1]);
    p += 2;
  }
  if (length == 0) {
    s->remote_port = port;
    return true;
  }
  char text[kGsmDigitsMax + 2];
  switch (b->type) {
    case WSP_BEARER_TYPE_SMS:
      wsp_trace("BEARER_[GSM_[SMS/USSD] / TDMA_GUTS]\n");
      gsm_address_decode(text, p, length);
      bearer_text_set(&b->address, text);
      break;
    case WSP_BEARER_TYPE_CSD:
    case WSP_BEARER_TYPE_IP2:
      wsp_trace("BEARER_[GSM/TDMA]_CSD\n");
      if (length != 4) return false;
      std::snprintf(text, sizeof text, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
      bearer_text_set(&b->address, text);
      break;
    case WSP_BEARER_TYPE_GUTS:
      break;
    case WSP_BEARER_TYPE_USSD:
      if (format == 0) {
        wsp_trace("BEARER_[GSM_USSD/GSM0340]\n");
        gsm_address_decode(text, p, length);
        bearer_text_set(&b->address, text);
      } else if (format == 1) {
        wsp_trace("BEARER_[GSM_USSD/INET]\n");
        if (length != 4) return false;
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", p[0], p[1], p[2], p[3]);
        bearer_text_set(&b->address, text);
      } else {
        wsp_trace("ERROR: Invalid address type %d!\n", format);
        return false;
      }
      break;
    default:
      wsp_trace("ERROR: Invalid Bearer %d!\n", b->type);
      return false;
  }
  s->remote_port = port;
  b->address_format = format;
  return true;
}
