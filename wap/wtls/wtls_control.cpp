// The secure connection control: create and commit, the handshake machine run on each
// datagram, datagram tracking by send nodes until WDP confirms them, flight retransmission,
// application data both ways, and the failure answers. UI task.
#include <algorithm>
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "port/byte_order.h"
#include "wap/crypto/wtls_random.h"
#include "wap/wtls/wtls_cache.h"
#include "wap/wtls/wtls_cert.h"
#include "wap/wtls/wtls_control.h"
#include "wap/wtls/wtls_handshake.h"

namespace {

constexpr std::uint8_t kDefaultSuites[] = {8, 10, 9, 5, 7, 6};
constexpr std::uint8_t kDefaultPairs[] = {3, 3, 3, 2, 3, 1, 2, 3, 2, 2, 1, 3, 1, 2};
constexpr std::uint8_t kDefaultKeyRefresh = 3;
constexpr std::uint8_t kStepHelloDone = 10;

std::uint8_t g_ref_low = 0, g_ref_high = 0;

std::uint16_t next_send_ref() {
  if (g_ref_low == 255) {
    g_ref_low = 1;
    ++g_ref_high;
  } else {
    ++g_ref_low;
  }
  return static_cast<std::uint16_t>(g_ref_high << 8 | g_ref_low);
}

Object* ref(Object* o) { return o ? word_ptr<Object>(Object_Send0(o, CL_GET_REF)) : nullptr; }

bool confirmed(const WtlsSendNode& n) { return n.ok_count >= n.handed && n.sent_count >= n.handed; }

WtlsSendNode* push_node(WtlsConnection* c, std::uint8_t kind) {
  WtlsSendNode n;
  n.kind = kind;
  n.send_ref = next_send_ref();
  c->nodes.insert(c->nodes.begin(), n);
  return &c->nodes.front();
}

WtlsSendNode* current_node(WtlsConnection* c) { return c->nodes.empty() ? nullptr : &c->nodes.front(); }

// WDP answers in order: the oldest node still waiting for an answer of that kind.
std::size_t oldest_waiting(const WtlsConnection* c, bool ok) {
  for (std::size_t i = c->nodes.size(); i-- > 0;) {
    const WtlsSendNode& n = c->nodes[i];
    if ((ok ? n.ok_count : n.sent_count) < n.handed) return i;
  }
  return c->nodes.size() - 1;
}

void complete_node_at(WtlsConnection* c, std::size_t i, bool failure) {
  if (i >= c->nodes.size()) return;
  if (confirmed(c->nodes[i])) {
    c->nodes.erase(c->nodes.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  c->nodes[i].complete = true;
  if (failure) c->nodes[i].kind = WTLS_NODE_DONE;
}

void complete_current(WtlsConnection* c, bool failure) {
  if (!c->nodes.empty()) complete_node_at(c, 0, failure);
}

void send_short(Object* to, std::uint8_t id, std::uint8_t tid, std::uint8_t handle, std::uint8_t type,
                std::uint8_t code) {
  MsgShort m{tid, handle, type, code};
  wtls_to_user(to, msg_pack_short(id, &m));
}

void unitdata_fail(Object* to, std::uint8_t handle, std::uint8_t reason) {
  MsgFail f{0, handle, reason};
  wtls_to_user(to, msg_pack_fail(WDP_UNITDATA_FAIL_RESP, &f));
}

void send_ref(WtlsConnection* c, std::uint8_t id, std::uint16_t r) {
  MsgRef m{};
  m.handle = c->handle;
  m.send_ref = r;
  wtls_to_user(c->handle_user, msg_pack_ref(id, &m));
}

Object* control_user(WtlsConnection* c) { return c->user != nullptr ? c->user : c->handle_user; }

// The peer information the create reports and a trusted full handshake stores.
void make_peer_info(WtlsConnection* c) {
  wtls_peer_info_free(c);
  const WtlsSecurityContext* ctx = c->security;
  const WtlsCertificate* cert = ctx->server_certificate;
  auto* info = static_cast<WtlsPeerInfo*>(os_mem_alloc(sizeof(WtlsPeerInfo)));
  std::memset(info, 0, sizeof *info);
  std::uint8_t* b = info->block;
  store_le32(b + WTLS_PB_CREATED, wtls_time_now());
  store_le16(b + WTLS_PB_SUBJECT_CHARSET, 4);
  store_le16(b + WTLS_PB_ISSUER_CHARSET, 4);
  b[WTLS_PB_TWO] = 2;
  if (cert != nullptr) {
    store_le32(b + WTLS_PB_FROM, cert->not_before);
    store_le32(b + WTLS_PB_UNTIL, cert->not_after);
    auto name = [](const WtlsIdentifier& id, std::uint8_t* out, std::uint8_t* length, std::uint8_t* charset) {
      if (id.name == nullptr) return;
      *length = id.length;
      std::memcpy(out, id.name, id.length);
      store_le16(charset, id.charset);
    };
    name(cert->subject, info->subject, b + WTLS_PB_SUBJECT_LENGTH, b + WTLS_PB_SUBJECT_CHARSET);
    name(cert->issuer, info->issuer, b + WTLS_PB_ISSUER_LENGTH, b + WTLS_PB_ISSUER_CHARSET);
    b[WTLS_PB_FLAGS] = WTLS_PEER_HAS_CERT;
    b[WTLS_PB_KEY_SIZE] = static_cast<std::uint8_t>(cert->modulus_length & 0xFF);
    if (cert->signature != nullptr) {
      auto* buf = static_cast<std::uint8_t*>(os_mem_alloc(WTLS_CERT_ENCODE_MAX));
      const std::size_t n = wtls_cert_encode(cert, buf);
      if (n != 0) {
        char print[WTLS_FINGERPRINT_CHARS];
        wtls_cert_fingerprint(buf, n, print);
        std::memcpy(b + WTLS_PB_PRINT, print, WTLS_FINGERPRINT_CHARS);
        b[WTLS_PB_PRINT_LENGTH] = WTLS_FINGERPRINT_CHARS;
      }
      os_mem_free(buf);
    }
  }
  c->peer.info = info;
  c->peer.store_info = wtls_certificate_status(ctx) == 1;
}

void send_create_ok(WtlsConnection* c, std::uint8_t next_request) {
  MsgCreateOk ok{};
  ok.transaction = c->user_id;
  ok.handle = c->handle;
  ok.next_request = next_request;
  ok.b4 = 2;
  const WtlsSecurityContext* ctx = c->security;
  const WtlsSession* s = ctx != nullptr ? ctx->session : nullptr;
  ok.six[0] = s != nullptr && c->state != WTLS_CS_HELLO ? s->bulk_cipher : 255;
  ok.six[1] = s != nullptr && c->state != WTLS_CS_HELLO ? s->mac_algorithm : 255;
  ok.six[3] = ctx != nullptr ? wtls_certificate_status(ctx) : 0;
  ok.six[4] = ctx != nullptr && ctx->record_state != nullptr ? ctx->record_state->write_mode : 255;
  if (const WtlsPeerInfo* info = c->peer.info) {
    const std::uint8_t* b = info->block;
    ok.key_bits = static_cast<std::uint16_t>(b[WTLS_PB_KEY_SIZE] * 8);
    ok.w13 = load_le32(b + WTLS_PB_FROM);
    ok.w17 = load_le32(b + WTLS_PB_UNTIL);
    ok.v21 = load_le16(b + WTLS_PB_SUBJECT_CHARSET);
    ok.v23 = load_le16(b + WTLS_PB_ISSUER_CHARSET);
    ok.l1 = b[WTLS_PB_SUBJECT_LENGTH];
    std::memcpy(ok.s1, info->subject, ok.l1);
    ok.l2 = b[WTLS_PB_ISSUER_LENGTH];
    std::memcpy(ok.s2, info->issuer, ok.l2);
    ok.l3 = b[WTLS_PB_PRINT_LENGTH];
    std::memcpy(ok.s3, b + WTLS_PB_PRINT, ok.l3);
  }
  wtls_to_user(control_user(c), msg_pack_create_ok(WTLS_CREATE_OK_RESP, &ok));
}

void report(WtlsConnection* c) {
  EsimTrace("WTLS:: handle 0x%2.2x state %d reported\n", c->handle, c->state);
  switch (c->state) {
    case WTLS_CS_HELLO_DONE: send_create_ok(c, WTLS_COMMIT_REQ); return;
    case WTLS_CS_COMMIT_BUILD: case WTLS_CS_COMMIT_OUT:
    case WTLS_CS_AUTH_BUILD: case WTLS_CS_AUTH_OUT: {
      MsgHandleByte m{c->user_id, c->handle};
      const bool commit = c->state <= WTLS_CS_COMMIT_OUT;
      wtls_to_user(control_user(c), msg_pack_handle_byte(commit ? WTLS_COMMIT_OK_RESP : WTLS_AUTHENTICATE_OK_RESP, &m));
      c->state = WTLS_CS_CONNECTED;
      wtls_peer_info_free(c);
      return;
    }
    case WTLS_CS_RESUMING:
      send_create_ok(c, 0);
      c->state = WTLS_CS_CONNECTED;
      return;
    default: return;
  }
}

void report_when_confirmed(WtlsConnection* c) {
  WtlsSendNode* n = current_node(c);
  if (n == nullptr || confirmed(*n)) {
    if (n != nullptr) c->nodes.erase(c->nodes.begin());
    report(c);
    return;
  }
  n->complete = true;
}

void reset_connection(WtlsConnection* c) {
  if (c->timer != 0) wtls_timer_service().remove(c->timer);
  c->timer = 0;
  os_mem_free(c->rx);
  c->rx = nullptr;
  c->rx_length = 0;
  os_mem_free(c->flight);
  c->flight = nullptr;
  c->flight_length = 0;
  if (c->security != nullptr) wtls_context_free(c->security);
  c->security = nullptr;
  wtls_peer_info_free(c);
  c->state = WTLS_CS_NONE;
  c->alerts = 0;
  c->result_kind = 0;
  c->alert = WTLS_ALERT_NONE;
  c->handshake_step = 1;
  wtls_connection_new_context(c);
}

void invalidate_and_reset(WtlsConnection* c) {
  wtls_peer_invalidate(c);
  reset_connection(c);
}

bool send_datagram(WtlsSecurityContext*, const std::uint8_t* data, std::size_t length, bool flight, void* user) {
  auto* c = static_cast<WtlsConnection*>(user);
  if (c == nullptr || length == 0 || length > 0xFFFF) return false;
  auto* copy = static_cast<std::uint8_t*>(os_mem_alloc(length));
  std::memcpy(copy, data, length);
  if (flight) {
    if (c->timer != 0) wtls_timer_service().start(c->timer, wtls_interval_ticks(c->interval_ms));
    os_mem_free(c->flight);
    c->flight = static_cast<std::uint8_t*>(os_mem_alloc(length));
    std::memcpy(c->flight, data, length);
    c->flight_length = static_cast<std::uint16_t>(length);
    c->retransmissions = 0;
  }
  if (WtlsSendNode* n = current_node(c)) ++n->handed;
  MsgUnitdata u{};
  u.handle = c->handle;
  u.length = static_cast<std::uint16_t>(length);
  u.data = copy;
  wtls_to_wdp(c, msg_pack_unitdata(WDP_UNITDATA_REQ, &u));
  return true;
}

void note(WtlsConnection* c) {
  c->handshake_step = c->security->handshake_step;
  c->result_kind = c->security->result_kind;
  c->alert = c->security->alert;
}

bool failed(const WtlsConnection* c) { return c->security->handshake_step == WTLS_STEP_FAILED; }

std::uint8_t failure_code(const WtlsConnection* c, std::uint8_t r, bool handshake) {
  const std::uint8_t alert = c->security->alert != WTLS_ALERT_NONE ? c->security->alert : r;
  return wtls_reason_code(alert, handshake);
}

void fail_reply(WtlsConnection* c, std::uint8_t code) {
  EsimTrace("WTLS:: handle 0x%2.2x handshake failed in state %d, alert %d, code %d\n", c->handle, c->state,
            c->alert, code);
  const std::uint8_t id = c->state == WTLS_CS_COMMIT_OUT || c->state == WTLS_CS_COMMIT_BUILD ? WTLS_COMMIT_FAIL_RESP
                          : c->state == WTLS_CS_AUTH_OUT || c->state == WTLS_CS_AUTH_BUILD ? WTLS_AUTHENTICATE_FAIL_RESP
                                                                                            : WTLS_CREATE_FAIL_RESP;
  send_short(control_user(c), id, c->user_id, c->handle, WTLS_ERRTYPE_OWN, code);
}

// The hello phase or the session's resumption went through in state 1.
void after_hello(WtlsConnection* c) {
  if (c->security->handshake_step == kStepHelloDone) {
    c->state = WTLS_CS_HELLO_DONE;
    make_peer_info(c);
  } else if (c->security->handshake_step == WTLS_STEP_CONNECTED) {
    c->state = WTLS_CS_RESUMING;
  }
}

void handshake_progress(WtlsConnection* c) {
  const std::uint8_t r = wtls_handshake_run(c->security);
  note(c);
  EsimTrace("WTLS:: handle 0x%2.2x state %d: handshake step %d, result %d\n", c->handle, c->state,
            c->handshake_step, r);
  if (!failed(c) && c->security->result_kind == WTLS_KIND_WAITING) {
    if (c->alert != WTLS_ALERT_NONE && c->alert != WTLS_RESULT_NO_RECORD) ++c->alerts;
    return;
  }
  if (failed(c) && c->result_kind != WTLS_KIND_CRITICAL && c->result_kind != WTLS_KIND_FATAL) return;
  wtls_stop_retransmission(c);
  if (failed(c)) {
    complete_current(c, true);
    fail_reply(c, failure_code(c, r, true));
    invalidate_and_reset(c);
    return;
  }
  if (c->state == WTLS_CS_HELLO) {
    after_hello(c);
    if (c->state == WTLS_CS_HELLO) return;
  } else if ((c->state == WTLS_CS_COMMIT_OUT || c->state == WTLS_CS_AUTH_OUT) &&
             c->security->handshake_step == WTLS_STEP_CONNECTED) {
    if (c->peer.store_info) wtls_peer_store(c);
  } else {
    return;
  }
  report_when_confirmed(c);
}

void after_wdp_answer(WtlsConnection* c) {
  if (c->nodes.empty() && c->state == WTLS_CS_ADDRESS_CHANGE) wtls_address_change_continue(c);
}

}  // namespace

std::uint16_t wtls_interval_ticks(std::uint16_t interval_ms) {
  return interval_ms >= WTLS_MS_PER_TICK ? static_cast<std::uint16_t>(interval_ms / WTLS_MS_PER_TICK) : 1;
}

std::uint8_t wtls_reason_code(std::uint8_t a, bool hs) {
  switch (a) {
    case 0: case 1: case 90: return 66;
    case 5: return 67;
    case 10: case 30: return 68;
    case 20: return 69;
    case 21: case 22: case 47: case 50: case 253: return 65;
    case 40: return hs ? 71 : 68;
    case 42: case 43: case 46: return hs ? 72 : 68;
    case 44: case 48: case 49: return 68;
    case 51: return hs ? 70 : 65;
    case 52: case 70: case 71: return hs ? 73 : 65;
    case 53: case 54: case 55: return hs ? 74 : 65;
    case 56: case 57: return hs ? 68 : 65;
    case 60: return hs ? 75 : 65;
    case 80: return hs ? 71 : 67;
    case 100: return hs ? 74 : 68;
    case 247: case 252: case 254: case 255: return 0;
    default: return a;
  }
}

std::uint8_t wtls_certificate_status(const WtlsSecurityContext* ctx) {
  const WtlsCertificate* cert = ctx->server_certificate;
  if (cert == nullptr || cert->signature == nullptr) return 0;
  if (cert->chain_status == 3 || cert->trusted_status >= 3) return 4;
  if (cert->chain_status == 1) return 2;
  if (cert->chain_status == 2) return 3;
  if (cert->trusted_status == 1) return 5;
  if (cert->trusted_status == 2) return 6;
  return 1;
}

void wtls_connection_new_context(WtlsConnection* c) {
  c->security = wtls_context_new();
  if (c->security == nullptr) return;
  c->security->handle = c->handle;
  if (c->handle_kind == 1) c->security->record_state->always_length = 1;
  c->security->sender = send_datagram;
  c->security->sender_user = c;
}

void wtls_stop_retransmission(WtlsConnection* c) {
  if (c->timer != 0) wtls_timer_service().stop(c->timer);
  os_mem_free(c->flight);
  c->flight = nullptr;
  c->flight_length = 0;
}

void wtls_fail_connection(WtlsConnection* c, std::uint8_t code, std::uint8_t type) {
  const std::uint8_t s = c->state;
  EsimTrace("WTLS:: handle 0x%2.2x fails in state %d: {%d, %d}\n", c->handle, s, type, code);
  if (s == WTLS_CS_HELLO || s == WTLS_CS_RESUMING) {
    send_short(control_user(c), WTLS_CREATE_FAIL_RESP, c->user_id, c->handle, type, code);
  } else if (s == WTLS_CS_COMMIT_BUILD || s == WTLS_CS_COMMIT_OUT) {
    send_short(control_user(c), WTLS_COMMIT_FAIL_RESP, c->user_id, c->handle, type, code);
  } else if (s == WTLS_CS_AUTH_BUILD || s == WTLS_CS_AUTH_OUT) {
    send_short(control_user(c), WTLS_AUTHENTICATE_FAIL_RESP, c->user_id, c->handle, type, code);
  }
  if (s >= WTLS_CS_HELLO && s <= WTLS_CS_RESUMING) invalidate_and_reset(c);
}

void wtls_address_change_continue(WtlsConnection* c) {
  if (!c->nodes.empty()) return;
  MsgParamSetReq r{};
  r.handle = c->handle;
  r.param = MSG_PARAM_PEER_ADDRESS;
  r.value = c->peer.peer_port;
  r.b1 = c->address_flags;
  r.address_kind = c->peer.key[WTLS_KEY_ADDRESS_KIND];
  r.address_length = c->peer.key[WTLS_KEY_ADDRESS_LENGTH];
  std::memcpy(r.address, c->peer.key + WTLS_KEY_ADDRESS, MSG_PARAM_ADDRESS_CAP);
  wtls_move_to_address_change(c);
  wtls_to_wdp(c, msg_pack_param_set_req(WDP_PARAM_SET_REQ, &r));
}

void wtls_on_create(Object* sender, const std::uint8_t* payload) {
  MsgCreateReq r{};
  if (!msg_unpack_create_req(payload, &r)) return;
  WtlsConnection* c = wtls_connection_by_handle(r.handle);
  if (c == nullptr) {
    MsgCreateOk ok{};
    ok.transaction = r.transaction;
    ok.handle = r.handle;
    wtls_to_user(sender, msg_pack_create_ok(WTLS_CREATE_OK_RESP, &ok));
    return;
  }
  if (c->user == nullptr) c->user = ref(sender);
  c->user_id = r.transaction;
  wtls_peer_info_free(c);
  if (WtlsSecurityContext* ctx = c->security) {
    c->peer.store_info = false;
    ctx->handle = c->handle;
    if (c->handle_kind == 1) ctx->record_state->always_length = 1;
    const std::uint8_t* suites = r.l1 ? r.s1 : kDefaultSuites;
    const std::size_t n = r.l1 ? r.l1 : sizeof kDefaultSuites;
    for (std::size_t i = 0; i < n; ++i) wtls_offer_key_exchange(ctx, suites[i], 0, 0, nullptr);
    if (r.l2) wtls_offer_ciphers(ctx, r.l2, r.s2);
    else wtls_offer_ciphers(ctx, sizeof kDefaultPairs, kDefaultPairs);
    wtls_offer_key_refresh(ctx, kDefaultKeyRefresh);
    wtls_offer_sequence_mode(ctx, r.b7 ? static_cast<std::uint8_t>(r.b7 - 1) : WTLS_SEQ_EXPLICIT);
  }
  if (c->timer == 0) c->timer = wtls_timer_service().create(c->handle, wtls_self());
  if (c->timer != 0 && c->security != nullptr) {
    MsgTwo q{0, c->handle, MSG_PARAM_RETRANSMISSION};
    ComMgr_PostToResource(WTLS_WTP_RESOURCE, wtls_self(), msg_pack_two(WDP_PARAM_GET_REQ, &q));
    return;
  }
  send_create_ok(c, 0);
}

void wtls_on_param_get_resp(const std::uint8_t* payload) {
  MsgParamGetResp r{};
  if (!msg_unpack_param_get_resp(payload, &r) || r.param != MSG_PARAM_RETRANSMISSION) return;
  WtlsConnection* c = wtls_connection_by_handle(r.handle);
  if (c == nullptr || c->security == nullptr) return;
  c->interval_ms = r.status ? r.value : WTLS_RETRANSMIT_DEFAULT_MS;
  c->retransmit_limit = r.status ? r.b1 : WTLS_RETRANSMIT_DEFAULT_LIMIT;
  wtls_random_event();
  wtls_random_event();
  if (c->state != WTLS_CS_NONE && c->state != WTLS_CS_ADDRESS_CHANGE) {
    // A second create while a handshake runs or the connection is up.
    send_short(control_user(c), WTLS_CREATE_FAIL_RESP, c->user_id, c->handle, WTLS_ERRTYPE_OWN,
               WTLS_CODE_WRONG_STATE);
    return;
  }
  if (c->state == WTLS_CS_NONE && wtls_peer_find(c)) {
    const WtlsCacheOps& ops = wtls_cache_ops(c->peer.key[WTLS_KEY_BEARER]);
    if (ops.restore != nullptr && ops.restore(c)) {
      EsimTrace("WTLS:: handle 0x%2.2x connected from the cached state\n", c->handle);
      c->state = WTLS_CS_CONNECTED;
      send_create_ok(c, 0);
      wtls_peer_info_free(c);
      return;
    }
  }
  push_node(c, WTLS_NODE_FLIGHT);
  wtls_record_set_input(c->security, nullptr, 0);
  const std::uint8_t res = wtls_handshake_run(c->security);
  note(c);
  if (!failed(c)) {
    c->state = WTLS_CS_HELLO;
    return;
  }
  complete_current(c, true);
  send_short(control_user(c), WTLS_CREATE_FAIL_RESP, c->user_id, c->handle, WTLS_ERRTYPE_OWN,
             failure_code(c, res, true));
  invalidate_and_reset(c);
}

void wtls_on_commit(Object* sender, const std::uint8_t* payload) {
  MsgHandleByte r{};
  if (!msg_unpack_handle_byte(payload, &r)) return;
  WtlsConnection* c = wtls_connection_by_handle(r.handle);
  if (c == nullptr || (c->state != WTLS_CS_NONE && c->state != WTLS_CS_HELLO_DONE)) {
    MsgHandleByte ok{r.transaction, r.handle};
    wtls_to_user(sender, msg_pack_handle_byte(WTLS_COMMIT_OK_RESP, &ok));
    return;
  }
  c->user_id = r.transaction;
  if (c->state == WTLS_CS_NONE) {
    send_short(control_user(c), WTLS_COMMIT_FAIL_RESP, c->user_id, c->handle, WTLS_ERRTYPE_OWN, WTLS_CODE_WRONG_STATE);
    invalidate_and_reset(c);
    return;
  }
  c->state = WTLS_CS_COMMIT_BUILD;
  push_node(c, WTLS_NODE_FLIGHT);
  wtls_record_set_input(c->security, nullptr, 0);
  const std::uint8_t res = wtls_handshake_run(c->security);
  note(c);
  if (!failed(c)) {
    c->state = WTLS_CS_COMMIT_OUT;
    return;
  }
  complete_current(c, true);
  send_short(control_user(c), WTLS_COMMIT_FAIL_RESP, c->user_id, c->handle, WTLS_ERRTYPE_OWN,
             failure_code(c, res, true));
  invalidate_and_reset(c);
}

void wtls_on_unitdata_req(Object* sender, const std::uint8_t* payload) {
  MsgUnitdata r{};
  const bool whole = msg_unpack_unitdata(payload, &r);
  wtls_random_event();
  WtlsConnection* c = whole ? wtls_connection_by_handle(r.handle) : nullptr;
  if (!whole || c == nullptr) {
    os_mem_free(r.data);
    if (whole) unitdata_fail(sender, r.handle, WTLS_CODE_NO_CONNECTION);
    return;
  }
  if (c->state != WTLS_CS_CONNECTED || c->security == nullptr || r.data == nullptr) {
    os_mem_free(r.data);
    unitdata_fail(c->handle_user, c->handle, WTLS_CODE_WRONG_STATE);
    return;
  }
  push_node(c, WTLS_NODE_DATA);
  const std::uint8_t res = wtls_app_data_write(c->security, r.data, r.length);
  os_mem_free(r.data);
  if (res == WTLS_RESULT_DONE) {
    if (WtlsSendNode* n = current_node(c)) {
      n->complete = true;
      if (n->handed == 0) c->nodes.erase(c->nodes.begin());
    }
    return;
  }
  complete_current(c, true);
  unitdata_fail(c->handle_user, c->handle, WTLS_CODE_WRONG_STATE);
}

void wtls_on_unitdata_ind(const std::uint8_t* payload) {
  MsgUnitdataInd r{};
  const bool whole = msg_unpack_unitdata_ind(payload, &r);
  wtls_random_event();
  WtlsConnection* c = whole ? wtls_connection_by_handle(r.handle) : nullptr;
  if (c == nullptr || c->security == nullptr || r.data == nullptr) {
    os_mem_free(r.data);
    return;
  }
  os_mem_free(c->rx);
  c->rx = r.data;
  c->rx_length = r.length;
  WtlsSecurityContext* ctx = c->security;
  wtls_record_set_input(ctx, c->rx, c->rx_length);
  while (c->rx != nullptr && c->security == ctx && ctx->rx_position < ctx->rx_length) {
    const std::size_t before = ctx->rx_position;
    const std::uint8_t s = c->state;
    if (s == WTLS_CS_CONNECTED) {
      push_node(c, WTLS_NODE_DONE);
      std::uint8_t* data = nullptr;
      std::size_t length = 0;
      const std::uint8_t res = wtls_app_data_read(ctx, &data, &length);
      if (res == WTLS_RESULT_HELLO_REQUEST) {
        wtls_stop_retransmission(c);
      } else if (res == WTLS_RESULT_DONE || res == WTLS_RESULT_NO_RECORD) {
        if (ctx->alert != WTLS_ALERT_NONE && ctx->alert != WTLS_RESULT_NO_RECORD) ++c->alerts;
        if (data != nullptr) {
          wtls_stop_retransmission(c);
          MsgUnitdataInd up{};
          up.handle = c->handle;
          up.length = static_cast<std::uint16_t>(length);
          up.data = data;  // now the user's
          wtls_to_user(c->handle_user, msg_pack_unitdata_ind(WDP_UNITDATA_IND, &up));
        }
      } else {
        os_mem_free(data);
        const std::uint8_t code = wtls_reason_code(ctx->alert != WTLS_ALERT_NONE ? ctx->alert : res, false);
        const std::uint8_t kind = ctx->result_kind;
        if (code != 0 && (kind == WTLS_KIND_CRITICAL || kind == WTLS_KIND_FATAL)) {
          EsimTrace("WTLS:: handle 0x%2.2x closed by alert %d (kind %d)\n", c->handle, ctx->alert, kind);
          MsgError e{};
          e.handle = c->handle;
          e.error_type = WTLS_ERRTYPE_OWN;
          e.value = current_node(c) ? current_node(c)->send_ref : 0;
          e.error_code = code;
          wtls_to_user(c->handle_user, msg_pack_error(WDP_ERROR_IND, &e));
          const WtlsCacheOps& ops = wtls_cache_ops(c->peer.key[WTLS_KEY_BEARER]);
          if (ops.del) ops.del(c);
          if (kind == WTLS_KIND_FATAL) wtls_peer_invalidate(c);
          complete_current(c, false);
          reset_connection(c);
          break;
        }
      }
      complete_current(c, false);
    } else if (s == WTLS_CS_HELLO || (s >= WTLS_CS_COMMIT_BUILD && s <= WTLS_CS_RESUMING)) {
      handshake_progress(c);
    } else {
      break;  // nothing is read in this state: the rest of the datagram is dropped
    }
    if (c->security != ctx || ctx->rx_position == before) break;
  }
  if (c->security == ctx) wtls_record_set_input(ctx, nullptr, 0);
  os_mem_free(c->rx);
  c->rx = nullptr;
  c->rx_length = 0;
}

void wtls_on_unitdata_ok(const std::uint8_t* payload) {
  MsgRef r{};
  if (!msg_unpack_ref(payload, &r)) return;
  WtlsConnection* c = wtls_connection_by_handle(r.handle);
  if (c == nullptr || c->nodes.empty()) return;
  WtlsSendNode& n = c->nodes[oldest_waiting(c, true)];
  ++n.ok_count;
  if (n.ok_count == n.handed && n.kind == WTLS_NODE_DATA && n.complete) send_ref(c, WDP_UNITDATA_OK_RESP, n.send_ref);
}

void wtls_on_data_sent(const std::uint8_t* payload) {
  MsgRef r{};
  if (!msg_unpack_ref(payload, &r)) return;
  WtlsConnection* c = wtls_connection_by_handle(r.handle);
  if (c == nullptr || c->nodes.empty()) return;
  const std::size_t i = oldest_waiting(c, false);
  WtlsSendNode& n = c->nodes[i];
  ++n.sent_count;
  if (n.sent_count >= n.handed && n.complete) {
    const WtlsSendNode copy = n;
    complete_node_at(c, i, false);
    if (copy.kind == WTLS_NODE_FLIGHT) report(c);
    else if (copy.kind == WTLS_NODE_DATA) send_ref(c, WDP_DATA_SENT_IND, copy.send_ref);
  }
  after_wdp_answer(c);
}

void wtls_on_unitdata_fail(const std::uint8_t* payload) {
  MsgFail r{};
  if (!msg_unpack_fail(payload, &r)) return;
  WtlsConnection* c = wtls_connection_by_handle(r.handle);
  if (c == nullptr) return;
  wtls_stop_retransmission(c);
  if (!c->nodes.empty()) {
    WtlsSendNode& n = c->nodes.back();
    const std::uint8_t kind = n.kind;
    const bool all_ok = n.ok_count >= n.handed;
    if (n.handed > 0) --n.handed;
    if (kind == WTLS_NODE_DATA && !all_ok) unitdata_fail(c->handle_user, c->handle, r.reason);
    complete_current(c, true);
    if (kind == WTLS_NODE_FLIGHT) wtls_fail_connection(c, r.reason, WTLS_ERRTYPE_WDP);
  }
  after_wdp_answer(c);
}

void wtls_on_error_ind(const std::uint8_t* payload) {
  MsgError r{};
  if (!msg_unpack_error(payload, &r)) return;
  WtlsConnection* c = wtls_connection_by_handle(r.handle);
  if (c == nullptr) return;
  wtls_stop_retransmission(c);
  const std::uint8_t code = r.error_code;
  const bool link = code == 8 || code == 9 || code == 10 || code == 12;
  const bool handshaking = c->state == WTLS_CS_HELLO || (c->state >= WTLS_CS_COMMIT_BUILD && c->state <= WTLS_CS_RESUMING);
  if (link) {
    if (handshaking) {
      for (WtlsSendNode& n : c->nodes) n.kind = WTLS_NODE_DONE;
      wtls_fail_connection(c, code, WTLS_ERRTYPE_WDP);
    } else {
      r.transaction = 0;
      wtls_to_user(c->handle_user, msg_pack_error(WDP_ERROR_IND, &r));
    }
  } else if (!c->nodes.empty()) {
    const std::size_t i = oldest_waiting(c, false);
    WtlsSendNode& n = c->nodes[i];
    ++n.sent_count;
    if (n.kind == WTLS_NODE_FLIGHT) {
      n.kind = WTLS_NODE_DONE;
      complete_node_at(c, i, true);
      wtls_fail_connection(c, code, WTLS_ERRTYPE_WDP);
    } else {
      if (n.kind == WTLS_NODE_DATA) {
        if (n.ok_count < n.handed) send_ref(c, WDP_UNITDATA_OK_RESP, n.send_ref);
        r.value = n.send_ref;
        wtls_to_user(c->handle_user, msg_pack_error(WDP_ERROR_IND, &r));
      }
      n.kind = WTLS_NODE_DONE;
      complete_node_at(c, i, true);
    }
  }
  after_wdp_answer(c);
}

void wtls_on_timer(std::uint16_t id, std::uint8_t tag) {
  WtlsConnection* c = wtls_connection_by_handle(tag);
  if (c == nullptr || c->flight == nullptr || c->timer != id) {
    wtls_timer_service().stop(id);
    return;
  }
  if (!c->nodes.empty() && !confirmed(c->nodes.back())) return;  // WDP still holds the last copy
  ++c->retransmissions;
  if (c->retransmissions > c->retransmit_limit || c->alerts > 1) {
    complete_current(c, true);
    wtls_fail_connection(c, WTLS_CODE_RETRANSMISSIONS, WTLS_ERRTYPE_OWN);
    return;
  }
  if (WtlsSendNode* n = current_node(c)) ++n->handed;
  auto* copy = static_cast<std::uint8_t*>(os_mem_alloc(c->flight_length));
  std::memcpy(copy, c->flight, c->flight_length);
  MsgUnitdata u{};
  u.handle = c->handle;
  u.length = c->flight_length;
  u.data = copy;
  wtls_to_wdp(c, msg_pack_unitdata(WDP_UNITDATA_REQ, &u));
}
