/*
 * Sits between users of secured WAP datagrams and the WDP layer below: it takes handle, release,
 * suspend and address requests from users, passes them down and returns the answers under the
 * user's own transaction number. A connection is in one of three lists: pending until WDP grants a
 * handle, active while it can be found by that handle, and address-change while a new peer address
 * is being set. WTLSServer_RecvMessage dispatches each message and frees its payload afterwards.
 * Connections own their buffers, security context and object references, and
 * wtls_connection_destroy releases them. Certificate requests are answered here too, through the
 * certificate store.
 */
#include "wap/wtls/wtls_server.h"

#include <algorithm>
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"
#include "wap/crypto/wtls_random.h"
#include "wap/wtls/wtls_cache.h"
#include "wap/wtls/wtls_cert_store.h"
#include "wap/wtls/wtls_control.h"
#include "wap/wtls/wtls_session.h"

namespace {

WTLSServer g_server;
// These lists hold the connections by raw pointer. g_pending and g_address_change work as queues:
// an answer from WDP is matched to the front entry and not by an identifier, so entries must be
// added in the order in which their requests go out.
std::vector<WtlsConnection*> g_pending, g_active, g_address_change;

// One suspend or resume request that waits for WDP's answer. The reference keeps the requester
// alive until that answer has been passed on, or until WTLSServer_Reset drops the record.
struct WtlsWaitRecord {
  Object* requester;  // a reference
  std::uint8_t handle;
};
std::vector<WtlsWaitRecord> g_suspend, g_resume;

constexpr std::uint16_t kFactoryReset = 0x3001;
constexpr std::uint16_t kShutdownNotice = 0x150B;
constexpr std::uint8_t kShutdownByte = 11;
// The key list ends with 0 and the list of filters with nullptr, so a new key belongs before the
// 0.
constexpr std::uint16_t kWatchKeys[] = {COMMGR_KEY_LIST, kFactoryReset, kShutdownNotice, 0};
constexpr const std::uint16_t* kFilters[] = {kWatchKeys, nullptr};

constexpr std::uint8_t kRefuseNoAddress = 7;
constexpr std::uint8_t kRefusePeerActive = 2;

// The caller keeps the pointer that CL_GET_REF returns and owes one unref for it. Null passes
// through both helpers without a message being sent.
Object* ref(Object* o) { return o ? word_ptr<Object>(Object_Send0(o, CL_GET_REF)) : nullptr; }
void unref(Object* o) {
  if (o) Object_Send0(o, CL_RELEASE_REF);
}

// A connection that is not in the list is left alone, which lets wtls_connection_destroy try all
// three lists without knowing where the connection is.
void erase(std::vector<WtlsConnection*>& list, WtlsConnection* c) {
  auto it = std::find(list.begin(), list.end(), c);
  if (it != list.end()) list.erase(it);
}

WtlsConnection* by_handle(std::vector<WtlsConnection*>& list, std::uint8_t handle) {
  for (WtlsConnection* c : list)
    if (c->handle == handle) return c;
  return nullptr;
}

// Two connections have the same peer only if both ports, the address length and the key agree. The
// two cheap comparisons come first.
bool same_peer(const WtlsPeer& a, const WtlsPeer& b) {
  if (a.local_port != b.local_port || a.peer_port != b.peer_port) return false;
  if (a.key[WTLS_KEY_ADDRESS_LENGTH] != b.key[WTLS_KEY_ADDRESS_LENGTH]) return false;
  return wtls_peer_key_equal(a.key, b.key);
}

// The five bytes are bearer, reason, a flag for a nonzero port, and the port with its high byte
// first. Port 9201 (0x23F1) gives 1, 0x23, 0xF1; port 0 gives three zeros.
void refuse_handle(Object* to, const MsgHandleReq& r, std::uint8_t reason) {
  MsgHandleResp f{r.transaction,
                  {r.bearer_kind, reason, static_cast<std::uint8_t>(r.local_port != 0 ? 1 : 0),
                   static_cast<std::uint8_t>(r.local_port >> 8), static_cast<std::uint8_t>(r.local_port)}};
  wtls_to_user(to, msg_pack_handle_fail(WDP_HANDLE_FAIL_RESP, &f));
}

// Starts a connection for a user who asks for a handle. The request is refused at once if it has
// no address or if an active connection already has the same peer; otherwise the connection waits
// in g_pending for on_handle_ok or on_handle_fail. Each way out frees r.entries, also after a
// failed unpack.
void on_handle_req(Object* sender, const std::uint8_t* payload) {
  MsgHandleReq r{};
  const bool whole = msg_unpack_handle_req(payload, &r);
  if (!whole) {
    os_mem_free(r.entries);
    return;
  }
  if (r.address_length == 0) {
    refuse_handle(sender, r, kRefuseNoAddress);
    os_mem_free(r.entries);
    return;
  }
  wtls_random_event();
  auto* c = new WtlsConnection;
  // Both numbers start as the request's transaction. user_id stays for later answers, while
  // on_release replaces release_id with the transaction of the release.
  c->user_id = c->release_id = r.transaction;
  c->handle_user = ref(sender);
  c->peer.local_port = r.local_port;
  c->peer.peer_port = r.peer_port;
  c->peer.key[WTLS_KEY_BEARER] = r.bearer_kind;
  c->peer.key[WTLS_KEY_ADDRESS_KIND] = r.address_kind;
  // The length is capped before the copy below uses it, so a larger claimed length cannot write
  // past the address field of the key.
  c->peer.key[WTLS_KEY_ADDRESS_LENGTH] = std::min<std::uint8_t>(r.address_length, MSG_PEER_ADDRESS_CAP);
  std::memcpy(c->peer.key + WTLS_KEY_ADDRESS, r.address, c->peer.key[WTLS_KEY_ADDRESS_LENGTH]);
  c->peer.key[WTLS_KEY_RESERVED] = r.reserved;
  std::memcpy(c->peer.key + WTLS_KEY_CENTRE, r.service_number, MSG_GSM_ADDRESS_BYTES);
  for (const WtlsConnection* a : g_active) {
    if (same_peer(a->peer, c->peer)) {
      // This connection is in no list yet and has no timer, buffers or context, so dropping its
      // one reference and deleting it is enough. The refusal goes to sender because c is gone by
      // then.
      unref(c->handle_user);
      delete c;
      refuse_handle(sender, r, kRefusePeerActive);
      os_mem_free(r.entries);
      return;
    }
  }
  // Queued before the request is posted, so that the answer finds the connection waiting.
  g_pending.push_back(c);
  ComMgr_PostToResource(WTLS_WDP_RESOURCE, wtls_self(), msg_pack_handle_req(WDP_HANDLE_REQ, &r));
  os_mem_free(r.entries);
}

// Completes the oldest pending request: the connection takes the handle, bearer and local port
// that WDP granted, moves to g_active and gets a security context. The granted bearer replaces the
// requested one in the peer key, and later cache operations are chosen by it.
void on_handle_ok(Object* sender, const std::uint8_t* payload) {
  MsgHandleResp r{};
  if (!msg_unpack_handle_resp(payload, &r)) return;
  wtls_random_event();
  if (g_pending.empty()) return;
  WtlsConnection* c = g_pending.front();
  g_pending.erase(g_pending.begin());
  c->handle = r.bytes[0];
  c->peer.key[WTLS_KEY_BEARER] = r.bytes[1];
  c->peer.local_port = static_cast<std::uint16_t>(r.bytes[3] << 8 | r.bytes[4]);
  c->handle_kind = 1;
  g_active.push_back(c);
  // From here on wtls_to_wdp sends straight to the object that granted the handle instead of
  // posting to the WDP resource.
  c->wdp = ref(sender);
  wtls_connection_new_context(c);
  EsimTrace("WTLS:: handle 0x%2.2x granted, bearer %d\n", c->handle, c->peer.key[WTLS_KEY_BEARER]);
  r.transaction = c->user_id;
  wtls_to_user(c->handle_user, msg_pack_handle_resp(WDP_HANDLE_OK_RESP, &r));
}

// The oldest pending request has failed. The user is told first, because destroying the connection
// drops the reference to handle_user; the destroy also takes it out of g_pending.
void on_handle_fail(const std::uint8_t* payload) {
  MsgHandleResp r{};
  if (!msg_unpack_handle_fail(payload, &r) || g_pending.empty()) return;
  WtlsConnection* c = g_pending.front();
  r.transaction = c->user_id;
  wtls_to_user(c->handle_user, msg_pack_handle_fail(WDP_HANDLE_FAIL_RESP, &r));
  wtls_connection_destroy(c);
}

void on_release(Object* sender, const std::uint8_t* payload) {
  MsgShort r{};
  if (!msg_unpack_short(payload, &r)) return;
  WtlsConnection* c = by_handle(g_active, r.b2);
  // With no active connection for the handle there is nothing to ask WDP, so the request is echoed
  // as the answer and the user is not left waiting.
  if (c == nullptr) {
    wtls_to_user(sender, msg_pack_short(WDP_HANDLE_RELEASE_RESP, &r));
    return;
  }
  c->release_id = r.transaction;
  c->peer.local_port = static_cast<std::uint16_t>(r.b3 << 8 | r.b4);
  // The session is saved while the state still says connected and the context still exists;
  // on_release_resp later destroys both. A bearer whose cache has no save operation is skipped.
  if (c->state == WTLS_CS_CONNECTED) {
    const WtlsCacheOps& ops = wtls_cache_ops(c->peer.key[WTLS_KEY_BEARER]);
    if (ops.save) ops.save(c);
  }
  c->state = WTLS_CS_RELEASING;
  MsgShort down{c->release_id, c->handle, r.b3, r.b4};
  wtls_to_wdp(c, msg_pack_short(WDP_HANDLE_RELEASE_REQ, &down));
}

void on_release_resp(const std::uint8_t* payload) {
  MsgShort r{};
  if (!msg_unpack_short(payload, &r)) return;
  WtlsConnection* c = by_handle(g_active, r.b2);
  if (c == nullptr) return;
  // WDP's transaction is replaced by the one from the user's release request, or by that of the
  // handle request if no release was asked for.
  r.transaction = c->release_id;
  wtls_to_user(c->handle_user, msg_pack_short(WDP_HANDLE_RELEASE_RESP, &r));
  wtls_connection_destroy(c);
}

// Handles both directions, since they differ only in message layout and waiting list. A resume
// message carries just transaction and handle, so it is unpacked as MsgByte and copied into the
// wider structure.
void on_suspend(Object* sender, const std::uint8_t* payload, bool suspend) {
  MsgTwo r{};
  const bool whole = suspend ? msg_unpack_two(payload, &r) : [&] {
    MsgByte b{};
    const bool ok = msg_unpack_byte(payload, &b);
    r.transaction = b.transaction;
    r.handle = b.handle;
    return ok;
  }();
  if (!whole) return;
  if (suspend) {
    if (WtlsConnection* c = by_handle(g_active, r.handle)) {
      wtls_stop_retransmission(c);
      // A handshake cannot go on over a suspended bearer, so it is failed now. The test is a range
      // and depends on the order of the state constants from WTLS_CS_HELLO to WTLS_CS_RESUMING.
      if (c->state >= WTLS_CS_HELLO && c->state <= WTLS_CS_RESUMING) {
        wtls_fail_connection(c, WTLS_CODE_SUSPENDED, WTLS_ERRTYPE_WDP);
      }
    }
    g_suspend.push_back({ref(sender), r.handle});
    ComMgr_PostToResource(WTLS_WDP_RESOURCE, wtls_self(), msg_pack_two(WDP_SUSPEND_REQ, &r));
  } else {
    g_resume.push_back({ref(sender), r.handle});
    MsgByte b{r.transaction, r.handle};
    ComMgr_PostToResource(WTLS_WDP_RESOURCE, wtls_self(), msg_pack_byte(WDP_RESUME_REQ, &b));
  }
}

void on_suspend_resp(const std::uint8_t* payload, bool suspend) {
  MsgRef r{};
  if (!msg_unpack_ref(payload, &r)) return;
  auto& list = suspend ? g_suspend : g_resume;
  // The first record with this handle is taken, so two requests for one handle are answered in the
  // order they came.
  auto it = std::find_if(list.begin(), list.end(), [&](const WtlsWaitRecord& w) { return w.handle == r.handle; });
  if (it == list.end()) return;
  // Copied out before the erase, which invalidates the iterator. The reference moves to the copy
  // and is released after the answer is sent.
  WtlsWaitRecord w = *it;
  list.erase(it);
  wtls_to_user(w.requester, msg_pack_ref(suspend ? WDP_SUSPEND_REQ_RESP : WDP_RESUME_REQ_RESP, &r));
  unref(w.requester);
}

// Gives an active connection a new peer address. Everything bound to the old peer goes:
// retransmission, the received data and the cache entry. A fresh security context replaces the old
// one, and bit 0x40 of b1 carries the session over. Requests for other parameters are ignored
// here.
void on_param_set(const std::uint8_t* payload) {
  MsgParamSetReq r{};
  if (!msg_unpack_param_set_req(payload, &r) || r.param != MSG_PARAM_PEER_ADDRESS) return;
  WtlsConnection* c = by_handle(g_active, r.handle);
  if (c == nullptr) return;
  wtls_stop_retransmission(c);
  os_mem_free(c->rx);
  // Cleared because wtls_connection_destroy frees rx as well.
  c->rx = nullptr;
  c->rx_length = 0;
  // The cache entry must go before the key is rewritten below, while the connection still
  // describes the old peer.
  const WtlsCacheOps& ops = wtls_cache_ops(c->peer.key[WTLS_KEY_BEARER]);
  if (ops.del) ops.del(c);
  c->peer.peer_index = WTLS_NO_INDEX;
  // The old context is set aside and not freed yet, because its session may still have to be
  // attached to the new one.
  WtlsSecurityContext* old = c->security;
  c->security = nullptr;
  wtls_connection_new_context(c);
  if (old != nullptr && c->security != nullptr && (r.b1 & 0x40)) {
    WtlsSession* s = old->session;
    // Attaching works by session number, and 0 means the session has none yet. It is registered
    // first and takes the number only if that succeeds; otherwise the new context keeps its own
    // empty session.
    if (s != nullptr && s->number == 0) {
      const std::uint16_t number = wtls_session_number_next();
      if (wtls_session_register(s, number)) s->number = number;
    }
    if (s != nullptr && s->number != 0) wtls_session_attach(c->security, s->number);
  }
  // Freed only after the attach, since s points into what the old context holds.
  if (old != nullptr) wtls_context_free(old);
  c->alerts = 0;
  c->state = WTLS_CS_ADDRESS_CHANGE;
  c->address_flags = r.b1;
  c->peer.peer_port = r.value;
  c->peer.key[WTLS_KEY_ADDRESS_KIND] = r.address_kind;
  c->peer.key[WTLS_KEY_ADDRESS_LENGTH] = std::min<std::uint8_t>(r.address_length, MSG_PARAM_ADDRESS_CAP);
  // The whole field is cleared first, so a shorter address leaves no tail: going from 12 bytes to
  // 4 would otherwise keep 8 old ones.
  std::memset(c->peer.key + WTLS_KEY_ADDRESS, 0, MSG_PEER_ADDRESS_CAP);
  std::memcpy(c->peer.key + WTLS_KEY_ADDRESS, r.address, c->peer.key[WTLS_KEY_ADDRESS_LENGTH]);
  wtls_address_change_continue(c);
}

// Answers for the connection that has waited longest in g_address_change and puts it back in
// g_active, where its handle can be found again.
void on_param_set_resp(const std::uint8_t* payload) {
  MsgTwo r{};
  if (!msg_unpack_two(payload, &r) || g_address_change.empty()) return;
  WtlsConnection* c = g_address_change.front();
  g_address_change.erase(g_address_change.begin());
  r.transaction = c->user_id;
  wtls_to_user(c->handle_user, msg_pack_two(WDP_PARAM_SET_RESP, &r));
  g_active.push_back(c);
  // Keeping the session (bit 0x40) leaves the state as the address change set it.
  if (!(c->address_flags & 0x40)) c->state = WTLS_CS_NONE;
}

void on_shutdown(const std::uint8_t* payload) {
  // The size is checked first because the third byte is read.
  if (ComMgr_MessageSize(payload) < 3 || payload[2] != kShutdownByte) return;
  // The loop ends because wtls_connection_destroy removes the connection from g_active. Sessions
  // are saved before that, as the destroy frees the context.
  while (!g_active.empty()) {
    WtlsConnection* c = g_active.front();
    if (c->state == WTLS_CS_CONNECTED) {
      const WtlsCacheOps& ops = wtls_cache_ops(c->peer.key[WTLS_KEY_BEARER]);
      if (ops.save) ops.save(c);
    }
    wtls_connection_destroy(c);
  }
  std::uint8_t* m = ComMgr_AllocMessage(2);
  m[0] = 0;
  m[1] = 3;
  ComMgr_PostToResource(WTLS_SHUTDOWN_RESOURCE, wtls_self(), m);
}

void on_factory_reset(const std::uint8_t* payload) {
  if (ComMgr_MessageSize(payload) < 3 || payload[2] != 0xFF) return;
  wtls_cert_store_clear();
  wtls_caches_clear();
}

// The Certificates application's requests; each gets exactly one answer.
void on_certificate(Object* sender, const std::uint8_t* payload, std::uint8_t id) {
  const WtlsCertStoreOps& ops = wtls_certstore_ops;
  std::uint8_t* answer = nullptr;
  if (id == WTLS_CERT_INFO_REQ || id == WTLS_CERT_STORE_REQ) {
    MsgCert r{};
    const bool whole = msg_unpack_cert(payload, &r);
    std::uint8_t fail[2] = {0, 0};
    // A message that could not be unpacked goes to the store as null with length 0, so the failure
    // bytes of the answer still come from the store operation.
    const std::uint8_t* bytes = whole ? r.data : nullptr;
    const std::uint16_t length = bytes != nullptr ? r.length : 0;
    if (id == WTLS_CERT_INFO_REQ) {
      WtlsCertInfo info{};
      if (ops.decode(bytes, length, &info, fail) == WTLS_CERT_INFO_RESP) {
        MsgCertInfo m{};
        m.transaction = r.transaction;
        m.charset = info.subject_charset;
        m.not_before = info.not_before;
        m.not_after = info.not_after;
        m.stored = info.stored;
        m.l1 = info.subject_length;
        std::memcpy(m.subject, info.subject, info.subject_length);
        m.l2 = info.fingerprint_length;
        std::memcpy(m.fingerprint, info.fingerprint, info.fingerprint_length);
        answer = msg_pack_cert_info(WTLS_CERT_INFO_RESP, &m);
      } else {
        answer = msg_pack_cert_two(WTLS_CERT_INFO_FAIL_RESP, fail[0], fail[1]);
      }
    } else if (ops.store(bytes, length, fail) == WTLS_CERT_STORE_OK_RESP) {
      MsgId m{r.transaction};
      answer = msg_pack_id(WTLS_CERT_STORE_OK_RESP, &m);
    } else {
      answer = msg_pack_cert_two(WTLS_CERT_STORE_FAIL_RESP, fail[0], fail[1]);
    }
    if (whole) os_mem_free(r.data);
  } else if (id == WTLS_CERT_LIST_REQ) {
    MsgId r{};
    msg_unpack_id(payload, &r);
    MsgCertCount m{};
    m.transaction = r.transaction;
    WtlsCertListEntry* entries = nullptr;
    ops.list(&m.count, &entries);
    m.entries = entries;  // now the requester's
    answer = msg_pack_cert_count(WTLS_CERT_LIST_RESP, &m);
  } else {
    MsgCertRef r{};
    const bool whole = msg_unpack_cert_ref(payload, &r);
    if (id == WTLS_CERT_READ_REQ) {
      WtlsCertInfo info{};
      // If the request could not be unpacked, info stays zeroed and the answer goes out with both
      // lengths 0.
      if (whole) ops.read(r.index, &info);
      MsgCertInfo m{};
      m.transaction = r.transaction;
      m.charset = info.subject_charset;
      m.not_before = info.not_before;
      m.not_after = info.not_after;
      m.l1 = info.subject_length;
      std::memcpy(m.subject, info.subject, info.subject_length);
      m.l2 = info.fingerprint_length;
      std::memcpy(m.fingerprint, info.fingerprint, info.fingerprint_length);
      answer = msg_pack_cert_data(WTLS_CERT_READ_RESP, &m);
    } else {
      if (whole) ops.remove(r.index);
      MsgId m{r.transaction};
      answer = msg_pack_id(WTLS_CERT_DELETE_RESP, &m);
    }
  }
  wtls_to_user(sender, answer);
}

void start_up() {
  // Clearing drops only pointers and frees nothing. WTLSServer_Initialize therefore calls
  // WTLSServer_Reset before it creates the object.
  g_pending.clear();
  g_active.clear();
  g_address_change.clear();
  g_suspend.clear();
  g_resume.clear();
  wtls_random_start();
  wtls_cache_start();
  wtls_certstore_trust_hook_set(wtls_caches_clear);
  std::uint8_t* m = ComMgr_AllocMessage(5);
  m[0] = 0;
  m[1] = 1;
  m[2] = 2;
  m[3] = 4;
  m[4] = 7;
  ComMgr_PostToResource(WTLS_SHUTDOWN_RESOURCE, wtls_self(), m);
}

// The payload belongs to this function and is freed once at the end, so handlers must neither free
// it nor keep a pointer into it. A handler that needs the sender later takes its own reference.
ObjWord WTLSServer_RecvMessage(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  auto* sender = word_ptr<Object>(a);
  auto* payload = word_ptr<std::uint8_t>(b);
  const auto key = static_cast<std::uint16_t>(c);
  EsimTrace("WTLS:: message 0x%4.4X\n", key);
  switch (key) {
    case 0x2602: on_handle_ok(sender, payload); break;
    case 0x2603: on_handle_fail(payload); break;
    case 0x2605: on_release_resp(payload); break;
    case 0x2608: wtls_on_unitdata_ok(payload); break;
    case 0x2609: wtls_on_unitdata_fail(payload); break;
    case 0x260A: wtls_on_data_sent(payload); break;
    case 0x260B: wtls_on_error_ind(payload); break;
    case 0x260E: wtls_on_unitdata_ind(payload); break;
    case 0x2610: on_suspend_resp(payload, true); break;
    case 0x2612: on_suspend_resp(payload, false); break;
    case 0x2618: on_param_set_resp(payload); break;
    case 0x2701: on_handle_req(sender, payload); break;
    case 0x2704: on_release(sender, payload); break;
    case 0x2707: wtls_on_unitdata_req(sender, payload); break;
    case 0x270F: on_suspend(sender, payload, true); break;
    case 0x2711: on_suspend(sender, payload, false); break;
    case 0x2717: on_param_set(payload); break;
    case 0x2729: wtls_on_create(sender, payload); break;
    case 0x272C: break;  // authentication is accepted and ignored
    case 0x272F: wtls_on_commit(sender, payload); break;
    case 0x273E: case 0x2741: case 0x2744: case 0x2746: case 0x2749:
      // Only the low byte is passed on: 0x273E arrives as 0x3E, the form the WTLS_CERT_ constants
      // are compared in.
      on_certificate(sender, payload, static_cast<std::uint8_t>(key));
      break;
    case 0x2816: wtls_on_param_get_resp(payload); break;
    case kShutdownNotice: on_shutdown(payload); break;
    case kFactoryReset: on_factory_reset(payload); break;
    default: break;
  }
  ComMgr_FreeMessage(payload);
  return 0;
}

ObjWord WTLSServer_TimeOut(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  wtls_on_timer(static_cast<std::uint16_t>(a), static_cast<std::uint8_t>(b));
  return 0;
}

ObjWord WTLSServer_Init(Object* self_object, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ComMgr_RegisterObject(self_object, WTLS_SERVER_OBJECT_ID, WTLS_SERVER_RESOURCE);
  ComMgr_SetFilterList(self_object, kFilters);
  start_up();
  return obj_word(self_object);
}

constexpr MessageMapEntry kServerMap[] = {{OBJ_INIT, WTLSServer_Init},
                                          {CL_RECV_MESSAGE, WTLSServer_RecvMessage},
                                          {TIMER_EXPIRED, WTLSServer_TimeOut},
                                          {0, nullptr}};

std::uint16_t timer_create(std::uint8_t tag, Object* owner) {
  return ComMgr_TimerCreate(COMMGR_TIMER_PERIODIC, tag, owner);
}
void timer_start(std::uint16_t id, std::uint16_t ticks) { ComMgr_TimerStart(id, ticks); }
void timer_stop(std::uint16_t id) { ComMgr_TimerStop(id); }
void timer_remove(std::uint16_t id) { ComMgr_TimerDelete(id); }

}  // namespace

// The count of 3 leaves out the terminating entry of the map, so it must grow with each handler
// added.
const ClassDescriptor WTLSServer_Class = {&WTLSServer_Class, &ConnLayer_Class, kServerMap, 3, sizeof(WTLSServer),
                                          "WTLSServer"};

// Timer calls go through this table, which is returned by reference, so its functions can be
// replaced.
WtlsTimerService& wtls_timer_service() {
  static WtlsTimerService s{timer_create, timer_start, timer_stop, timer_remove};
  return s;
}

WTLSServer* wtls_server() { return &g_server; }
Object* wtls_self() { return &g_server.cl.head; }

// Resets first, so that a repeated start releases the old connections and references before
// start_up clears the lists.
int WTLSServer_Initialize(std::uint8_t, std::uint8_t, std::uint8_t) {
  WTLSServer_Reset();
  Object_New(&WTLSServer_Class, &g_server);
  return 0;
}

void WTLSServer_Reset() {
  // Takes the last element anew each time, because each destroy removes it from the list and would
  // invalidate an iterator.
  for (auto* list : {&g_pending, &g_active, &g_address_change}) {
    while (!list->empty()) wtls_connection_destroy(list->back());
  }
  for (auto* list : {&g_suspend, &g_resume}) {
    for (WtlsWaitRecord& w : *list) unref(w.requester);
    list->clear();
  }
}

const std::vector<WtlsConnection*>& wtls_active_connections() { return g_active; }
WtlsConnection* wtls_connection_by_handle(std::uint8_t handle) { return by_handle(g_active, handle); }

// The caller gives up the payload in either case: it is freed here when there is no receiver, and
// otherwise goes out with the message.
void wtls_to_user(Object* to, std::uint8_t* payload) {
  if (to == nullptr) {
    ComMgr_FreeMessage(payload);
    return;
  }
  Object_Send(to, CL_SEND_RESP, obj_word(wtls_self()), obj_word(payload), 0);
}

void wtls_to_wdp(WtlsConnection* c, std::uint8_t* payload) {
  if (c != nullptr && c->wdp != nullptr) {
    Object_Send(c->wdp, CL_SEND_REQ, obj_word(wtls_self()), obj_word(payload), 0);
    return;
  }
  ComMgr_PostToResource(WTLS_WDP_RESOURCE, wtls_self(), payload);
}

// The one place where a connection is deleted. The timer goes first so that it cannot expire for a
// deleted connection, and the lists are cleaned before the delete so that none keeps a dangling
// pointer. No message is sent, so callers answer the user beforehand.
void wtls_connection_destroy(WtlsConnection* c) {
  if (c->timer != 0) wtls_timer_service().remove(c->timer);
  c->timer = 0;
  os_mem_free(c->rx);
  os_mem_free(c->flight);
  wtls_peer_info_free(c);
  if (c->security != nullptr) wtls_context_free(c->security);
  erase(g_pending, c);
  erase(g_active, c);
  erase(g_address_change, c);
  unref(c->user);
  unref(c->handle_user);
  unref(c->wdp);
  delete c;
}

// While it is in this list the connection is not found by its handle, since by_handle is given
// only g_active. on_param_set_resp brings it back.
void wtls_move_to_address_change(WtlsConnection* c) {
  erase(g_active, c);
  g_address_change.push_back(c);
}
