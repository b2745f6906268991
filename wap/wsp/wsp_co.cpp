/*
 * Runs connection-oriented WSP sessions over WTP: connecting, method requests, confirmed and plain
 * pushes, suspension and disconnection. Events enter through wsp_co_machine, and run() picks the
 * action by the session's protocol state; events of a single request or confirmed push are passed
 * on to the method or push machine, whose records hang in lists on the session. Those machines do
 * not end the session themselves but leave a pending event that wsp_co_machine runs afterwards. A
 * connected session is written to persistent records, from which wsp_co_load can restore it, and
 * co_reset deletes them.
 */
#include "wap/wsp/wsp_co.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"
#include "wap/primitives/wsp_trace.h"
#include "wap/wsp/wsp_hdr.h"
#include "wap/wsp/wsp_hdr_reader.h"
#include "wap/wsp/wsp_pdu.h"
#include "wap/wsp/wsp_server.h"

// Sent with the Connect and also applied locally by store_connect_reply, so a change here alters
// both what is offered and the values assumed when the server leaves a capability out.
const std::uint8_t wsp_client_caps[WSP_CLIENT_CAPS_BYTES] = {0x04, 0x80, 0x86, 0x8D, 0x20, 0x04, 0x81,
                                                             0x86, 0x8D, 0x20, 0x02, 0x82, 0x40};

namespace {

constexpr std::uint16_t kWtpInvokeInd = 0x2884, kWtpResultInd = 0x2894, kWtpAbortInd = 0x2889,
                        kWtpInvokeCnf = 0x2886;
// Slots in session_tids and session_wtp_tids, one for each kind of session transaction.
constexpr std::size_t kConnectTr = 0, kResumeTr = 1, kSuspendTr = 2, kDisconnectTr = 3;
// An abort's reason is a WSP reason only with this type. For other types the code reports 0
// instead, apart from the too-large case below.
constexpr std::uint8_t kAbortTypeUser = 4;
// An abort of WTP's own (not the peer's), and its reason for a message beyond the handset's limit.
constexpr std::uint8_t kAbortTypeOwn = 1, kWtpMessageTooLarge = 9;

const char* co_name(std::uint8_t s) {
  switch (s) {
    case WSP_CO_NULL: return "NULL";
    case WSP_CO_CONNECTING: return "CONNECTING";
    case WSP_CO_CONNECTED: return "CONNECTED";
    case WSP_CO_SUSPENDED: return "SUSPENDED";
    case WSP_CO_RESUMING: return "RESUMING";
    default: return "NEW";
  }
}

void step(tWSP_COSession* co, std::uint8_t to) {
  wsp_trace("%s (%d) --> %s (%d)\n", co_name(co->protocol_state), co->protocol_state, co_name(to), to);
  co->protocol_state = to;
}

// Yields null for an empty source, so callers keep the length at 0 alongside it. The block belongs
// to the caller or to whatever structure it is put in.
std::uint8_t* copy_of(const std::uint8_t* p, std::uint32_t n) {
  if (!p || !n) return nullptr;
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc(n));
  std::memcpy(out, p, n);
  return out;
}

// These casts hold only while the node is the first member of tWSP_Method and tWSP_ConfPush.
tWSP_Method* method_of(tWSP_Node* n) { return reinterpret_cast<tWSP_Method*>(n); }
tWSP_ConfPush* push_of(tWSP_Node* n) { return reinterpret_cast<tWSP_ConfPush*>(n); }

// A method still in NULL has not sent its invoke, so no WTP event can be meant for it and it is
// passed over.
tWSP_Method* method_by_wtp(tWSP_COSession* co, std::uint16_t wtp_tid) {
  for (tWSP_Node* n = co->methods.first; n; n = n->next)
    if (method_of(n)->wtp_tid == wtp_tid && method_of(n)->state != WSP_ME_NULL) return method_of(n);
  return nullptr;
}
// With completing set the number is ignored and the requester's method that has delivered its
// result is found; otherwise the request number decides. Methods are added at the head, so the
// newest match wins.
tWSP_Method* method_by_requester(tWSP_COSession* co, Object* requester, std::uint8_t number, bool completing) {
  for (tWSP_Node* n = co->methods.first; n; n = n->next) {
    tWSP_Method* m = method_of(n);
    if (m->requester != requester) continue;
    if (completing ? m->state == WSP_ME_COMPLETING : m->request_number == number) return m;
  }
  return nullptr;
}
tWSP_ConfPush* push_by_id(tWSP_COSession* co, std::uint8_t id) {
  for (tWSP_Node* n = co->pushes.first; n; n = n->next)
    if (push_of(n)->push_id == id) return push_of(n);
  return nullptr;
}
tWSP_ConfPush* push_by_wtp(tWSP_COSession* co, std::uint16_t wtp_tid) {
  for (tWSP_Node* n = co->pushes.first; n; n = n->next)
    if (push_of(n)->wtp_tid == wtp_tid) return push_of(n);
  return nullptr;
}

void abort_methods(tWSP_Session* s, std::uint8_t reason) {
  wsp_trace("ABORT_OUTS_METHODS(0x%X)\n", reason);
  tWSP_COSession* co = wsp_co(s);
  for (tWSP_Node* n = co->methods.first; n;) {
    // The abort deletes the method, so the successor has to be read first. The machine takes the
    // reason through a pointer, hence a copy of its own for each call.
    tWSP_Node* next = n->next;
    std::uint8_t r = reason;
    wsp_me_state_machine(method_of(n), s, nullptr, WSP_E_CL_ABORT, &r);
    n = next;
  }
}
void abort_pushes(tWSP_Session* s, std::uint8_t reason) {
  wsp_trace("ABORT_PUSHES(0x%X)\n", reason);
  tWSP_COSession* co = wsp_co(s);
  for (tWSP_Node* n = co->pushes.first; n;) {
    tWSP_Node* next = n->next;
    std::uint8_t r = reason;
    wsp_pu_state_machine(push_of(n), s, nullptr, WSP_E_CL_ABORT, &r);
    n = next;
  }
}

// --- transaction operations ---------------------------------------------------------------------

void tr_invoke(tWSP_Session* s, std::uint8_t wsp_tid, std::uint8_t cls, std::uint8_t* pdu, std::uint32_t length) {
  MsgInvoke r{};
  r.handle = s->handle;
  // The transaction class sits in the low two bits and 4 marks a secure session: class 2 with
  // security gives 6. Code that receives an indication masks with 3 to get the class back.
  r.flags = static_cast<std::uint8_t>(cls + (s->security ? 4 : 0));
  r.length = length;
  r.data = pdu;  // now WTP's
  send_TRInvokeReq(wsp_tid, &r);
}

// A session PDU (Connect, Disconnect, Suspend, Resume) with a new WSP transaction id.
void tr_invoke_session(tWSP_Session* s, std::uint8_t type, std::uint8_t cls, std::size_t slot) {
  tWSP_COSession* co = wsp_co(s);
  // The counter belongs to the server, not to the session, so session PDUs draw their ids from a
  // sequence that is not private to one session.
  const std::uint8_t tid = ++wsp_server()->transaction_counter;
  co->session_tids[slot] = tid;
  // 0xFFFF stands for "no WTP id yet". While connecting, results and aborts are recognised as the
  // Connect's by comparing them with this slot.
  co->session_wtp_tids[slot] = 0xFFFF;
  std::uint8_t* pdu = nullptr;
  std::uint32_t length = 0;
  if (type == WSP_PDU_CONNECT) {
    WSPPduConnect c{};
    c.type = WSP_PDU_CONNECT;
    c.version = WSP_VERSION;
    c.caps_length = WSP_CLIENT_CAPS_BYTES;
    // The PDU gets copies, because the table is static and the session goes on using its headers,
    // for instance in save().
    c.caps = copy_of(wsp_client_caps, WSP_CLIENT_CAPS_BYTES);
    c.headers_length = s->headers ? s->headers_length : 0;
    c.headers = copy_of(s->headers, c.headers_length);
    pdu = WSPPduConnect::PACK(&c, &length, true);
  } else {
    // Apart from Connect the session PDUs share one shape, the type followed by the session id, so
    // the Disconnect structure serves for all of them.
    WSPPduDisconnect d{0, type, co->session_id};
    pdu = WSPPduDisconnect::PACK(&d, &length, true);
  }
  tr_invoke(s, tid, cls, pdu, length);
}

void tr_abort(tWSP_Session* s, std::uint16_t wtp_tid, std::uint8_t reason) { send_TRAbortReq(s->handle, wtp_tid, reason); }

void tr_result_res(tWSP_Session* s, std::uint16_t wtp_tid) {
  MsgTrRes r{};
  r.handle = s->handle;
  r.tr_ref = wtp_tid;
  send_TRResultRes(&r);
}

// The disconnect indication to the session manager; kind 1 a Redirect PDU, kind 2 a Reply PDU.
void disconnect_ind(tWSP_Session* s, std::uint8_t reason, int kind, const std::uint8_t* pdu, std::uint32_t length) {
  // The block is handed over with send_SDisconnectInd and not touched afterwards. When the
  // attached PDU cannot be unpacked, the indication still goes out with the caller's reason.
  auto* ind = static_cast<WSPSDisconnectInd*>(os_mem_alloc(sizeof(WSPSDisconnectInd)));
  *ind = WSPSDisconnectInd{};
  ind->reason = reason;
  if (kind == 1) {
    WSPPduRedirect r{};
    if (WSPPduRedirect::UNPACK(pdu, &r, length, true)) {
      ind->reason = (r.flags & WSP_REDIRECT_PERMANENT) ? WSP_REDIRECT_PERMANENT_REASON : WSP_REDIRECT_TEMPORARY;
      ind->redirect_flags = r.flags;
      ind->addresses_length = r.addresses ? r.addresses_length : 0;
      ind->addresses = r.addresses;
      // The addresses now belong to the indication; clearing the pointer keeps FREE from releasing
      // them a second time. The Reply branch does the same with headers and body.
      r.addresses = nullptr;
    }
    WSPPduRedirect::FREE(&r);
  } else if (kind == 2) {
    WSPPduReply r{};
    if (WSPPduReply::UNPACK(pdu, &r, length, true)) {
      // For a refused Connect the reply's status replaces the caller's reason.
      ind->reason = r.status;
      ind->headers_length = r.headers ? r.headers_length : 0;
      ind->headers = r.headers;
      ind->body_length = r.data ? r.data_length : 0;
      ind->body = r.data;
      r.headers = r.data = nullptr;
    }
    WSPPduReply::FREE(&r);
  } else if (kind != 0) {
    wsp_trace("ERROR: Unknown params %d!\n", kind);
  }
  send_SDisconnectInd(s, ind);
}

// S_DISCONNECT_IND and co_reset; the machine is back in NULL.
void reset(tWSP_Session* s, std::uint8_t reason, int kind = 0, const std::uint8_t* pdu = nullptr, std::uint32_t length = 0) {
  // The indication goes out before co_reset clears the session. Outstanding methods and pushes
  // have to be aborted by the caller beforehand, since neither step here walks their lists.
  wsp_trace("Resetting CO\n");
  disconnect_ind(s, reason, kind, pdu, length);
  co_reset(s);
}

void store_connect_reply(tWSP_COSession* co, const std::uint8_t* pdu, std::uint32_t length) {
  WSPPduConnectReply r{};
  // A reply that does not unpack leaves the session's old values untouched.
  if (!WSPPduConnectReply::UNPACK(pdu, &r, length, true)) return;
  co->session_id = r.session_id;
  os_mem_free(co->server_caps);
  os_mem_free(co->server_headers);
  co->server_caps = r.caps;
  co->server_caps_length = r.caps ? r.caps_length : 0;
  co->server_headers = r.headers;
  co->server_headers_length = r.headers ? r.headers_length : 0;
  r.caps = r.headers = nullptr;
  // The handset's own list is applied first and the server's answer over it, so a capability
  // missing from the answer keeps the offered value. In the opposite order the offer would
  // overwrite what the server granted.
  co_process_caps(co, WSP_CLIENT_CAPS_BYTES, wsp_client_caps);
  co_process_caps(co, co->server_caps_length, co->server_caps);
}

void connect_cnf(tWSP_Session* s) {
  tWSP_COSession* co = wsp_co(s);
  auto* cnf = static_cast<WSPSConnectCnf*>(os_mem_alloc(sizeof(WSPSConnectCnf)));
  *cnf = WSPSConnectCnf{};
  cnf->headers_length = co->server_headers_length;
  // The confirmation gets copies, because save() still writes the session's own headers
  // afterwards.
  cnf->headers = copy_of(co->server_headers, co->server_headers_length);
  cnf->caps_length = co->server_caps_length;
  cnf->caps = copy_of(co->server_caps, co->server_caps_length);
  send_SConnectCnf(s, cnf);
}

void create_method(tWSP_Session* s, Object* sender, std::uint16_t event, WSPSMethodInvokeReq* req) {
  wsp_trace("CREATE_METHOD\n");
  auto* m = static_cast<tWSP_Method*>(os_mem_alloc(sizeof(tWSP_Method)));
  *m = tWSP_Method{};
  m->state = WSP_SES_STATE_FRESH;
  m->wsp_tid = req->tid;
  m->wtp_tid = 0xFFFF;
  m->requester = sender;  // the reference is now the method's
  m->request_number = req->request_number;
  m->pdu_type = req->pdu_type;
  // The record must be in the list before its machine runs, since the machine may delete it at
  // once, which unlinks it. For the same reason m may no longer be valid after the call below.
  wsp_co(s)->methods.wsp_list_add_head(&m->node);
  wsp_me_state_machine(m, s, sender, event, req);
}

// --- persistence --------------------------------------------------------------------------------

void forget_record(std::uint8_t group, std::uint16_t* index) {
  // The index is cleared whatever the delete returns, so a second call does nothing.
  if (*index != WSP_NO_RECORD) pmm_record_delete(group, *index, nullptr);
  *index = WSP_NO_RECORD;
}

// Overwrites the record if the index names one, otherwise adds a record and has its index filled
// in. An empty text still gets a block of one octet, with length 0.
PmmResult put_record(std::uint8_t group, std::uint16_t* index, const std::uint8_t* bytes, std::uint32_t length) {
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(length ? length : 1));
  if (length) std::memcpy(block, bytes, length);  // the record call takes the block
  if (*index != WSP_NO_RECORD) return pmm_record_write(group, *index, block, length, nullptr);
  return pmm_record_add(group, block, length, index, nullptr);
}

// Deletes the texts as well as the session record, because the indexes of the texts are kept
// nowhere else once the session record is gone. The bearer is told to drop its own saved state.
void forget_saved(tWSP_Session* s) {
  tWSP_COSession* co = wsp_co(s);
  forget_record(WSP_GROUP_TEXTS, &co->header_text_index);
  forget_record(WSP_GROUP_TEXTS, &co->server_header_text_index);
  forget_record(WSP_GROUP_SESSIONS, &co->saved_index);
  if (s->bearer) Object_Send0(&s->bearer->head, BEARER_CLEAN);
}

void save(tWSP_Session* s) {
  tWSP_COSession* co = wsp_co(s);
  // A session is written once. Because the CONNECTED state calls this on each event, a save that
  // failed earlier is tried again at the next event.
  if (co->saved_index != WSP_NO_RECORD || !s->bearer) return;
  if (s->bearer->type == WSP_BEARER_TYPE_SMS && s->security) return;
  // Texts and bearer are stored before the session record, which refers to them by index. If a
  // later step fails, the text indexes stay set, so the next attempt overwrites those texts
  // instead of adding more.
  if (s->headers_length && s->headers) put_record(WSP_GROUP_TEXTS, &co->header_text_index, s->headers, s->headers_length);
  if (co->server_headers_length && co->server_headers)
    put_record(WSP_GROUP_TEXTS, &co->server_header_text_index, co->server_headers, co->server_headers_length);
  if (Object_Send0(&s->bearer->head, BEARER_SAVE) != 0) {
    wsp_trace("The session's bearer was not saved\n");
    return;
  }
  std::uint8_t r[WSP_SAVED_SESSION_BYTES] = {};
  // Fixed little-endian layout that wsp_co_load reads back with the same offsets; octets 3, 19 and
  // 23 are left zero. Changing an offset here means changing it there too.
  store_le16(r + 0, s->remote_port);
  r[2] = co->protocol_state;
  store_le32(r + 4, co->session_id);
  store_le32(r + 8, co->client_sdu_size);
  store_le32(r + 12, co->server_sdu_size);
  r[16] = co->mom;
  r[17] = co->mop;
  r[18] = co->protocol_options;
  store_le16(r + 20, s->local_port);
  r[22] = s->security;
  store_le16(r + 24, s->bearer->record_index);
  store_le16(r + 26, co->header_text_index);
  store_le16(r + 28, co->server_header_text_index);
  if (put_record(WSP_GROUP_SESSIONS, &co->saved_index, r, sizeof r) != PMM_OK) {
    wsp_trace("The session was not saved\n");
    // Without this a failed write would count as saved and no later event would try again.
    co->saved_index = WSP_NO_RECORD;
  }
}

// A group-107 text of a saved session, bounded; false when it cannot be read.
bool load_text(std::uint16_t index, std::uint8_t** out, std::uint32_t* length) {
  *out = nullptr;
  *length = 0;
  // Having no record is a valid case and gives a null text of length 0, so a session without
  // headers still loads.
  if (index == WSP_NO_RECORD) return true;
  std::uint32_t size = 0;
  // The size is checked before allocating, so a damaged record cannot ask for an arbitrarily large
  // block.
  if (pmm_record_size(WSP_GROUP_TEXTS, index, &size) != PMM_OK || size == 0 || size > WSP_SAVED_TEXT_MAX) return false;
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(size));
  if (pmm_record_read(WSP_GROUP_TEXTS, index, 0, static_cast<std::int32_t>(size), p) != PMM_OK) {
    os_mem_free(p);
    return false;
  }
  *out = p;
  *length = size;
  return true;
}

}  // namespace

// --- capabilities -------------------------------------------------------------------------------

void co_process_caps(tWSP_COSession* co, std::uint32_t length, const std::uint8_t* caps) {
  // Applies a list of capabilities, each written as a length, an id octet and a value. Entries
  // taken before a broken length stay in force, and a value that cannot be decoded leaves the
  // setting as it was.
  if (!caps) return;
  std::uint32_t taken = 0;
  std::size_t pos = 0;
  while (pos < length) {
    std::uint32_t cap_length = 0;
    // Length 0 would leave no id octet to read. Comparing with length - pos avoids a sum that
    // could wrap for a very large capability length.
    if (!uintvar_decode(caps, length, &pos, &cap_length) || cap_length == 0 || cap_length > length - pos) {
      wsp_trace("ERROR: Capability length runs past the list\n");
      return;
    }
    const std::uint8_t* cap = caps + pos;
    pos += cap_length;
    const std::uint8_t id = cap[0];
    const std::uint8_t* value = cap + 1;
    const std::size_t value_length = cap_length - 1;
    if (id >= 0x80 && id <= 0x87) {
      // Maps 0x80 to bit 0 and so on up to 0x87 at bit 7. The first occurrence wins, and the bit
      // is set before the value is decoded, so a repeat is ignored even when the first value was
      // unreadable.
      const std::uint32_t bit = 1u << (id & 0x1F);
      if (taken & bit) {
        wsp_trace("Capability 0x%X repeated: ignored\n", id);
        continue;
      }
      taken |= bit;
    }
    std::size_t vp = 0;
    std::uint32_t v = 0;
    switch (id) {
      case 0x80:
        if (!uintvar_decode(value, value_length, &vp, &v)) break;
        wsp_trace("Client-SDU-Size = %ld\n", static_cast<long>(v));
        // Zero means that no limit is stated. It is replaced by the handset's own limit, because
        // the stored size is compared directly with incoming lengths and 0 would refuse them all.
        co->client_sdu_size = v == 0 ? WSP_CLIENT_SDU_OWN_LIMIT : v;
        wsp_trace("Client-MRU value set to %ld\n", static_cast<long>(co->client_sdu_size));
        break;
      case 0x81:
        if (!uintvar_decode(value, value_length, &vp, &v)) break;
        wsp_trace("Server-SDU-Size = %ld\n", static_cast<long>(v));
        co->server_sdu_size = v;
        wsp_trace("Server-MRU value set to %ld\n", static_cast<long>(v));
        break;
      case 0x82:
        if (value_length < 1) break;
        wsp_trace("Protocol Options = 0x%lX\n", static_cast<unsigned long>(value[0]));
        // Only the upper four bits are kept as options; wsp_co_load applies the same mask.
        co->protocol_options = value[0] & 0xF0;
        wsp_trace("Protocol Options set to 0x%lX\n", static_cast<unsigned long>(co->protocol_options));
        break;
      case 0x83:
      case 0x84:
        if (!uintvar_decode(value, value_length, &vp, &v)) break;
        wsp_trace(id == 0x83 ? "Method-MOR = %ld\n" : "Push-MOR = %ld\n", static_cast<long>(v));
        // The limits are stored in one octet. Clamping turns 300 into 255, where a plain cast
        // would leave 44.
        if (v > 255) v = 255;
        if (id == 0x83) co->mom = static_cast<std::uint8_t>(v);
        else co->mop = static_cast<std::uint8_t>(v);
        wsp_trace(id == 0x83 ? "ClientMOM set to %ld\n" : "ClientMOP set to %ld\n", static_cast<long>(v));
        break;
      case 0x85:
        wsp_trace("Extended Methods = PduType:0x%lX, MethodName:%.*s\n",
                  static_cast<unsigned long>(value_length ? value[0] : 0), value_length > 1 ? static_cast<int>(value_length - 1) : 0,
                  value_length > 1 ? reinterpret_cast<const char*>(value + 1) : "");
        break;
      case 0x86:
        wsp_trace("Header Code Pages = PageCode:%ld, PageName:%.*s\n", static_cast<long>(value_length ? value[0] : 0),
                  value_length > 1 ? static_cast<int>(value_length - 1) : 0,
                  value_length > 1 ? reinterpret_cast<const char*>(value + 1) : "");
        break;
      case 0x87:
        wsp_trace("Aliases\n");
        break;
      default:
        wsp_trace("ERROR: Unassigned capability type %ld\n", static_cast<long>(id));
        break;
    }
  }
}

// --- reset and persistence ----------------------------------------------------------------------

void co_reset(tWSP_Session* s) {
  // Returns the session to its defaults and forgets its saved records, so that an ended session is
  // not restored later. The counters are zeroed but the method and push lists are not touched;
  // callers that may have entries there abort them first.
  tWSP_COSession* co = wsp_co(s);
  co->protocol_state = WSP_CO_STATE_NEW;
  co->outstanding_methods = co->outstanding_pushes = 0;
  co->client_sdu_size = co->server_sdu_size = 1400;
  co->protocol_options = 0;
  co->mom = co->mop = 1;
  co->session_id = 0;
  os_mem_free(co->server_headers);
  os_mem_free(co->server_caps);
  co->server_headers = co->server_caps = nullptr;
  co->server_headers_length = co->server_caps_length = 0;
  std::memset(co->session_tids, 0, sizeof co->session_tids);
  for (auto& t : co->session_wtp_tids) t = 0xFFFF;
  co->push_counter = 0;
  // A disconnect or suspend asked for by a method or push is void once the session has been reset.
  co->co_pending_event = 0;
  forget_saved(s);
}

bool wsp_co_load(tWSP_Session* s, std::uint16_t index, const std::uint8_t* r) {
  tWSP_COSession* co = wsp_co(s);
  std::uint32_t size = 0;
  const std::uint8_t state = r[2];
  const std::uint32_t session_id = load_le32(r + 4), client_sdu = load_le32(r + 8);
  // Only a whole record of a connected session with its id and sane values is used.
  const bool sane = pmm_record_size(WSP_GROUP_SESSIONS, index, &size) == PMM_OK && size == WSP_SAVED_SESSION_BYTES &&
                    (state == WSP_CO_CONNECTED || state == WSP_CO_SUSPENDED) && client_sdu != 0 &&
                    r[16] != 0 && r[17] != 0 && r[22] <= 1 && load_le16(r) != 0;
  if (!sane) {
    wsp_trace("Saved session %u is not usable: discarded\n", index);
    // An unusable record is deleted so that it is not found again at the next load.
    pmm_record_delete(WSP_GROUP_SESSIONS, index, nullptr);
    return false;
  }
  std::uint8_t* headers = nullptr;
  std::uint8_t* server_headers = nullptr;
  std::uint32_t headers_length = 0, server_headers_length = 0;
  const std::uint16_t header_index = load_le16(r + 26), server_header_index = load_le16(r + 28);
  // Bearer and texts are first loaded into locals, and the session is changed only when all of
  // them have succeeded. A failure therefore leaves the session as it was.
  Bearer* b = obj_cast<Bearer>(Object_New(&Bearer_Class));
  const bool loaded = load_text(header_index, &headers, &headers_length) &&
                      load_text(server_header_index, &server_headers, &server_headers_length) &&
                      Object_Send(&b->head, BEARER_LOAD, load_le16(r + 24), 0, 0) == 0;
  // The header length is stored in 16 bits below, so a longer text is refused rather than cut.
  if (!loaded || headers_length > 0xFFFF) {
    wsp_trace("Saved session %u has no readable bearer or texts: discarded\n", index);
    os_mem_free(headers);
    os_mem_free(server_headers);
    Object_Delete(&b->head);
    if (header_index != WSP_NO_RECORD) pmm_record_delete(WSP_GROUP_TEXTS, header_index, nullptr);
    if (server_header_index != WSP_NO_RECORD) pmm_record_delete(WSP_GROUP_TEXTS, server_header_index, nullptr);
    pmm_record_delete(WSP_GROUP_SESSIONS, index, nullptr);
    return false;
  }
  if (s->bearer) Object_Delete(&s->bearer->head);
  s->bearer = b;
  s->remote_port = load_le16(r);
  s->local_port = load_le16(r + 20);
  s->headers = headers;
  s->headers_length = static_cast<std::uint16_t>(headers_length);
  co->protocol_state = state;
  co->session_id = session_id;
  co->client_sdu_size = client_sdu;
  co->server_sdu_size = load_le32(r + 12);
  co->mom = r[16];
  co->mop = r[17];
  co->protocol_options = r[18] & 0xF0;
  co->server_headers = server_headers;
  co->server_headers_length = server_headers_length;
  // Keeping the indexes ties the session to its records: save() sees it as already saved, and
  // co_reset can delete exactly these entries.
  co->saved_index = index;
  co->header_text_index = header_index;
  co->server_header_text_index = server_header_index;
  s->opened_for_real = 1;
  s->needs_init = 1;
  wsp_trace("Saved session %u restored, session id %lu\n", index, static_cast<unsigned long>(session_id));
  return true;
}

// --- the session machine ------------------------------------------------------------------------

namespace {

// The checks every invoke from the peer goes through first; false when it was dropped.
bool check_invoke(tWSP_Session* s, const MsgTrInd* in) {
  tWSP_COSession* co = wsp_co(s);
  // The size limit comes before the look at the type, so an oversized invoke is aborted whatever
  // it carries.
  if (in->length > co->client_sdu_size) {
    tr_abort(s, in->tr_ref, WSP_ABORT_MRUEXCEEDED);
    return false;
  }
  const std::uint8_t type = in->data && in->length ? in->data[0] : 0;
  if (type == WSP_PDU_DISCONNECT || type == WSP_PDU_PUSH || type == WSP_PDU_CONFIRMED_PUSH) return true;
  // Class 0 has no transaction that the peer waits on, so an unknown PDU in it is just logged; for
  // the other classes the peer is told with an abort.
  if ((in->flags & 3) != 0) tr_abort(s, in->tr_ref, WSP_ABORT_PROTOERR);
  else wsp_trace("ERROR: Got unknown Pdu type!\n");
  return false;
}

// Type 0 stands for an empty invoke or result, so callers need no check of their own before
// comparing types.
std::uint8_t pdu_type_of(const MsgTrInd* in) { return in->data && in->length ? in->data[0] : 0; }
bool confirmed_push(const MsgTrInd* in) { return (in->flags & 3) == 1 && pdu_type_of(in) == WSP_PDU_CONFIRMED_PUSH; }

bool disconnect_for_us(tWSP_COSession* co, const MsgTrInd* in) {
  if ((in->flags & 3) != 0 || pdu_type_of(in) != WSP_PDU_DISCONNECT) return false;
  // Decoding starts behind the type octet. The id has to be ours, so a late Disconnect for an
  // earlier session does not end the present one.
  std::size_t pos = 1;
  std::uint32_t id = 0;
  if (!uintvar_decode(in->data, in->length, &pos, &id)) return false;
  if (id != co->session_id) {
    wsp_trace("Disconnect for session %lu ignored: ours is %lu\n", static_cast<unsigned long>(id),
              static_cast<unsigned long>(co->session_id));
    return false;
  }
  return true;
}

void push_ind(tWSP_Session* s, const MsgTrInd* in) {
  WSPPduPush p{};
  if (!WSPPduPush::UNPACK(in->data, &p, in->length, true)) {
    wsp_trace("Push refused: its lengths run past its end\n");
    return;
  }
  wsp_trace("S_PUSH_IND\n");
  WSPSPushInd push{};
  push.headers = p.headers;
  push.headers_length = p.headers_length;
  push.body = p.data;
  push.body_length = p.data_length;
  // The push came over the session: its source is the session's gateway.
  push.originator = s->bearer ? wsp_text_copy(bearer_text(s->bearer->address)) : nullptr;
  // The blocks now belong to push and are freed there after the indication, which is given them
  // for the duration of the call.
  p.headers = p.data = nullptr;
  send_SPushInd(&push);
  os_mem_free(push.headers);
  os_mem_free(push.body);
  os_mem_free(push.originator);
}

void create_push(tWSP_Session* s, Object* sender, std::uint16_t event, MsgTrInd* in) {
  tWSP_COSession* co = wsp_co(s);
  wsp_trace("CREATE_PUSH\n");
  auto* p = static_cast<tWSP_ConfPush*>(os_mem_alloc(sizeof(tWSP_ConfPush)));
  *p = tWSP_ConfPush{};
  p->state = WSP_SES_STATE_FRESH;
  // The browser answers a confirmed push by this id, while WTP knows it by wtp_tid; the record
  // links the two.
  p->push_id = ++co->push_counter;
  p->wtp_tid = in->tr_ref;
  // Linked before the machine runs, because a refused push is unlinked and freed inside that call.
  // The pointer p must not be used after it.
  co->pushes.wsp_list_add_head(&p->node);
  wsp_pu_state_machine(p, s, sender, event, in);
}

void run(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  tWSP_COSession* co = wsp_co(s);
  if (co->protocol_state == WSP_CO_STATE_NEW) co->protocol_state = WSP_CO_NULL;
  if (event == kWtpInvokeInd && !check_invoke(s, static_cast<MsgTrInd*>(data))) return;
  // Meaningful for WTP invoke and result indications only. Other events carry other structures, or
  // none, and their branches cast data themselves.
  const auto* ind = static_cast<MsgTrInd*>(data);
  switch (co->protocol_state) {
    case WSP_CO_NULL:
      if (event == S_CONNECT_REQ) {
        // Class 2, because the server's answer arrives as the result of this transaction.
        tr_invoke_session(s, WSP_PDU_CONNECT, 2, kConnectTr);
        co->outstanding_methods = co->outstanding_pushes = 0;
        step(co, WSP_CO_CONNECTING);
      } else if (event == WSP_E_BEARER_ERROR) {
        disconnect_ind(s, WSP_ABORT_DISCONNECT, 0, nullptr, 0);
        co_reset(s);
      } else if (event == S_METHOD_INVOKE_REQ) {
        // The session is gone under the request: it is refused, not lost.
        send_WSPErrorInd(sender, 0, 0, true);
      } else if (event == S_METHOD_ABORT_REQ) {
        // An abort request brings a reference to its sender. With no method to abort, releasing
        // that reference is all that is left to do.
        Object_Send0(sender, CL_RELEASE_REF);
      }
      return;

    case WSP_CO_CONNECTING: {
      const std::uint16_t connect_wtp = co->session_wtp_tids[kConnectTr];
      switch (event) {
        case S_DISCONNECT_REQ:
        case WSP_E_BEARER_ERROR:
        case WSP_E_BEARER_SUSPEND: {
          // The peer and the session manager may be given different reasons: on S_DISCONNECT_REQ
          // the peer sees DISCONNECT while the manager gets USERDCR in the reset below.
          const std::uint8_t r = event == WSP_E_BEARER_SUSPEND ? WSP_ABORT_SUSPEND : WSP_ABORT_DISCONNECT;
          tr_abort(s, connect_wtp, r);
          abort_methods(s, r);
          reset(s, event == S_DISCONNECT_REQ ? WSP_ABORT_USERDCR : r);
          return;
        }
        case S_METHOD_INVOKE_REQ:
          // Requests need not wait for the Connect's answer; the method's invoke goes out at once.
          create_method(s, sender, event, static_cast<WSPSMethodInvokeReq*>(data));
          return;
        case S_METHOD_ABORT_REQ: {
          auto* a = static_cast<WSPSMethodAbortReq*>(data);
          if (tWSP_Method* m = method_by_requester(co, sender, a->request_number, false))
            wsp_me_state_machine(m, s, sender, event, data);
          // This releases the reference that came with the abort request. The method holds another
          // one, which its abort indication releases.
          Object_Send0(sender, CL_RELEASE_REF);
          return;
        }
        case kWtpResultInd: {
          // No other result is expected before the session exists, so a foreign one fails the
          // whole connection attempt, including the methods already sent.
          if (ind->tr_ref != connect_wtp) {
            tr_abort(s, ind->tr_ref, WSP_ABORT_PROTOERR);
            abort_methods(s, WSP_ABORT_CONNECTERR);
            reset(s, WSP_ABORT_PROTOERR);
            return;
          }
          if (ind->length > co->client_sdu_size) {
            tr_abort(s, ind->tr_ref, WSP_ABORT_MRUEXCEEDED);
            abort_methods(s, WSP_ABORT_CONNECTERR);
            reset(s, WSP_ABORT_MRUEXCEEDED);
            return;
          }
          const std::uint8_t type = pdu_type_of(ind);
          if (type == WSP_PDU_CONNECT_REPLY) {
            // The reply is unpacked once as a trial before it is acknowledged. One with broken
            // lengths falls through to the protocol-error abort below, which would come too late
            // after a result response.
            WSPPduConnectReply check{};
            if (WSPPduConnectReply::UNPACK(ind->data, &check, ind->length, true)) {
              WSPPduConnectReply::FREE(&check);
              tr_result_res(s, ind->tr_ref);
              store_connect_reply(co, ind->data, ind->length);
              connect_cnf(s);
              // The state has to change before save(), which writes it into the record;
              // wsp_co_load accepts only CONNECTED or SUSPENDED.
              step(co, WSP_CO_CONNECTED);
              save(s);
              return;
            }
          } else if (type == WSP_PDU_REDIRECT || type == WSP_PDU_REPLY) {
            // Redirect and Reply are proper answers that refuse the session, so the transaction is
            // acknowledged rather than aborted, and the PDU's content goes on to the session
            // manager.
            tr_result_res(s, ind->tr_ref);
            abort_methods(s, WSP_ABORT_CONNECTERR);
            reset(s, WSP_ABORT_CONNECTERR, type == WSP_PDU_REDIRECT ? 1 : 2, ind->data, ind->length);
            return;
          }
          tr_abort(s, ind->tr_ref, WSP_ABORT_PROTOERR);
          abort_methods(s, WSP_ABORT_CONNECTERR);
          reset(s, WSP_ABORT_PROTOERR);
          return;
        }
        case kWtpInvokeInd:
          if (confirmed_push(ind)) tr_abort(s, ind->tr_ref, WSP_ABORT_DISCONNECT);
          return;
        case kWtpInvokeCnf: {
          const auto* c = static_cast<MsgTrRes*>(data);
          // A method confirmed while the Connect is still unanswered is aborted, since there is no
          // session yet for it to run in.
          if (tWSP_Method* m = method_by_wtp(co, c->tr_ref)) {
            wsp_trace("ABORT_METHOD(R_DISCONNECT)\n");
            std::uint8_t r = WSP_ABORT_DISCONNECT;
            wsp_me_state_machine(m, s, nullptr, WSP_E_CL_ABORT, &r);
          }
          return;
        }
        case kWtpAbortInd: {
          const auto* a = static_cast<MsgAbortInd*>(data);
          if (a->tr_ref == connect_wtp) {
            abort_methods(s, WSP_ABORT_CONNECTERR);
            reset(s, a->abort_type == kAbortTypeUser ? a->reason : 0);
          } else if (tWSP_Method* m = method_by_wtp(co, a->tr_ref)) {
            wsp_me_state_machine(m, s, sender, event, data);
          }
          return;
        }
        default:
          return;
      }
    }

    case WSP_CO_CONNECTED:
      save(s);
      switch (event) {
        case S_DISCONNECT_REQ:
          abort_methods(s, WSP_ABORT_DISCONNECT);
          abort_pushes(s, WSP_ABORT_DISCONNECT);
          // Sent before the reset, because the PDU carries the session id that co_reset sets to 0.
          // Class 0 expects no answer, so the session can be cleared right away.
          tr_invoke_session(s, WSP_PDU_DISCONNECT, 0, kDisconnectTr);
          reset(s, WSP_ABORT_USERDCR);
          return;
        case WSP_E_BEARER_ERROR:
          abort_methods(s, WSP_ABORT_DISCONNECT);
          abort_pushes(s, WSP_ABORT_DISCONNECT);
          reset(s, WSP_ABORT_DISCONNECT);
          return;
        case WSP_E_BEARER_SUSPEND:
          abort_methods(s, WSP_ABORT_SUSPEND);
          abort_pushes(s, WSP_ABORT_SUSPEND);
          // Only a session with the resume option negotiated is kept in SUSPENDED; otherwise the
          // bearer's suspension ends it.
          if (co->protocol_options & WSP_OPTION_RESUME) {
            wsp_trace("send_SSuspendInd\nS_SUSPEND_IND(R_SUSPEND)\n");
            step(co, WSP_CO_SUSPENDED);
          } else {
            reset(s, WSP_ABORT_SUSPEND);
          }
          return;
        case kWtpInvokeInd:
          // The order separates the cases: a Disconnect with our id, then pushes whose option was
          // negotiated, then pushes without it, which are logged. A Disconnect with another id
          // matches none of them and is dropped.
          if (disconnect_for_us(co, ind)) {
            abort_methods(s, WSP_ABORT_DISCONNECT);
            abort_pushes(s, WSP_ABORT_DISCONNECT);
            reset(s, WSP_ABORT_DISCONNECT);
          } else if ((ind->flags & 3) == 0 && pdu_type_of(ind) == WSP_PDU_PUSH && (co->protocol_options & WSP_OPTION_PUSH)) {
            push_ind(s, ind);
          } else if (confirmed_push(ind) && (co->protocol_options & WSP_OPTION_CONFIRMED_PUSH)) {
            create_push(s, sender, event, const_cast<MsgTrInd*>(ind));
          } else if (pdu_type_of(ind) == WSP_PDU_PUSH || pdu_type_of(ind) == WSP_PDU_CONFIRMED_PUSH) {
            wsp_trace("Push not negotiated: ignored\n");
          }
          return;
        case S_METHOD_INVOKE_REQ:
          create_method(s, sender, event, static_cast<WSPSMethodInvokeReq*>(data));
          return;
        case S_METHOD_RESULT_RES:
          // The response is matched by its sender and the COMPLETING state; the 0 given as request
          // number is not looked at.
          if (tWSP_Method* m = method_by_requester(co, sender, 0, true)) wsp_me_state_machine(m, s, sender, event, data);
          return;
        case S_METHOD_ABORT_REQ: {
          auto* a = static_cast<WSPSMethodAbortReq*>(data);
          if (tWSP_Method* m = method_by_requester(co, sender, a->request_number, false))
            wsp_me_state_machine(m, s, sender, event, data);
          Object_Send0(sender, CL_RELEASE_REF);
          return;
        }
        case S_CONFIRMED_PUSH_RES:
        case S_PUSH_ABORT_REQ: {
          const std::uint8_t id = event == S_CONFIRMED_PUSH_RES ? static_cast<WSPSConfirmedPushRes*>(data)->push_id
                                                               : static_cast<WSPSPushAbortReq*>(data)->push_id;
          wsp_trace("PUSH_STATE_MACHINE\n");
          if (tWSP_ConfPush* p = push_by_id(co, id)) wsp_pu_state_machine(p, s, sender, event, data);
          return;
        }
        case kWtpResultInd:
        case kWtpInvokeCnf: {
          const std::uint16_t ref = event == kWtpResultInd ? ind->tr_ref : static_cast<MsgTrRes*>(data)->tr_ref;
          if (tWSP_Method* m = method_by_wtp(co, ref)) wsp_me_state_machine(m, s, sender, event, data);
          return;
        }
        case kWtpAbortInd: {
          wsp_trace("Check abort\n");
          const auto* a = static_cast<MsgAbortInd*>(data);
          // Methods and pushes are both known to WTP by transaction id, so an abort is looked for
          // among the methods first and then among the pushes.
          if (tWSP_Method* m = method_by_wtp(co, a->tr_ref)) wsp_me_state_machine(m, s, sender, event, data);
          else if (tWSP_ConfPush* p = push_by_wtp(co, a->tr_ref)) wsp_pu_state_machine(p, s, sender, event, data);
          return;
        }
        default:
          return;
      }

    case WSP_CO_SUSPENDED:
      // Nothing has to be aborted before these resets: methods and pushes were ended on the way
      // into this state, and new requests are refused here.
      if (event == S_DISCONNECT_REQ) reset(s, WSP_ABORT_USERDCR);
      else if (event == WSP_E_BEARER_ERROR) reset(s, WSP_ABORT_DISCONNECT);
      else if (event == kWtpInvokeInd && (ind->flags & 3) == 0 && pdu_type_of(ind) == WSP_PDU_DISCONNECT)
        reset(s, WSP_ABORT_DISCONNECT);
      else if (event == kWtpInvokeInd && confirmed_push(ind) && (co->protocol_options & WSP_OPTION_CONFIRMED_PUSH))
        tr_abort(s, ind->tr_ref, WSP_ABORT_SUSPEND);
      else if (event == S_METHOD_INVOKE_REQ)
        send_WSPErrorInd(sender, 0, 0, true);
      else if (event == S_METHOD_ABORT_REQ)
        Object_Send0(sender, CL_RELEASE_REF);
      return;

    default:
      // RESUMING is entered only by a resume, which the layer never asks for.
      if (event == S_DISCONNECT_REQ || event == WSP_E_BEARER_ERROR) {
        abort_methods(s, WSP_ABORT_DISCONNECT);
        reset(s, event == S_DISCONNECT_REQ ? WSP_ABORT_USERDCR : WSP_ABORT_DISCONNECT);
      } else if (event == S_METHOD_INVOKE_REQ) {
        send_WSPErrorInd(sender, 0, 0, true);
      } else if (event == S_METHOD_ABORT_REQ) {
        Object_Send0(sender, CL_RELEASE_REF);
      }
      return;
  }
}

}  // namespace

// Entry for all events of a connection-oriented session. data still belongs to the caller, but the
// reference that comes with a method request or abort is taken over.
void wsp_co_machine(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  if (!s) return;
  run(s, sender, event, data);
  // A method or push asked the session to disconnect or suspend: run it now.
  tWSP_COSession* co = wsp_co(s);
  while (co->co_pending_event) {
    const std::uint16_t e = co->co_pending_event;
    // Cleared before the run, so that an event set meanwhile leads to another pass. Sender and
    // data are null, which is enough for the two events that session_abort leaves here. Waiting
    // until the first run has returned keeps a reset from freeing a method whose machine is still
    // active.
    co->co_pending_event = 0;
    run(s, nullptr, e, nullptr);
  }
}

// Registers the functions through which the server reaches this code; it must run before such a
// session is used or loaded.
void wsp_co_install() {
  wsp_protocol_machines().co = wsp_co_machine;
  wsp_protocol_machines().co_reset = co_reset;
  wsp_protocol_machines().co_load = wsp_co_load;
}

// --- method and push machines -------------------------------------------------------------------

namespace {

const char* me_name(std::uint8_t s) {
  switch (s) {
    case WSP_ME_NULL: return "NULL";
    case WSP_ME_REQUESTING: return "REQUESTING";
    case WSP_ME_WAITING: return "WAITING";
    case WSP_ME_COMPLETING: return "COMPLETING";
    default: return "NEW";
  }
}
void me_step(tWSP_Method* m, std::uint8_t to) {
  wsp_trace("%s (%d) --> %s (%d)\n", me_name(m->state), m->state, me_name(to), to);
  m->state = to;
}
void delete_method(tWSP_Method* m) {
  wsp_trace("DELETE_METHOD\n");
  // Releases the reference taken in create_method, unless the abort indication has already done so
  // and cleared the pointer.
  if (m->requester) Object_Send0(m->requester, CL_RELEASE_REF);
  m->node.wsp_node_unlink();
  os_mem_free(m);
}
// The abort indication releases the requester's reference; the record forgets it.
void method_abort_ind(tWSP_Method* m, std::uint8_t reason) {
  Object* requester = m->requester;
  m->requester = nullptr;
  send_SMethodAbortInd(requester, m->request_number, reason);
  delete_method(m);
}

// "Check abort": DISCONNECT and SUSPEND from the peer are the session's business.
bool session_abort(tWSP_Session* s, const MsgAbortInd* a) {
  // True means the whole session is affected and the caller must leave its own record alone. An
  // abort with DISCONNECT on one method, for example, leaves WSP_E_BEARER_ERROR pending; in
  // CONNECTED that aborts all methods and pushes and resets the session.
  if (a->abort_type != kAbortTypeUser) return false;
  if (a->reason == WSP_ABORT_DISCONNECT) {
    wsp_trace("DISCONNECT_SESSION\n");
    wsp_co(s)->co_pending_event = WSP_E_BEARER_ERROR;
    return true;
  }
  if (a->reason == WSP_ABORT_SUSPEND) {
    wsp_trace("SUSPEND_SESSION\n");
    wsp_co(s)->co_pending_event = WSP_E_BEARER_SUSPEND;
    return true;
  }
  return false;
}

std::uint8_t* method_pdu(tWSP_Session* s, WSPSMethodInvokeReq* in, std::uint32_t* length) {
  // The top three bits tell the kind of request: 0x60 to 0x7F count as Post, while 0x40 & 0xE0
  // gives 0x40 and does not.
  const bool post = (in->pdu_type & 0xE0) == 0x60;
  std::uint8_t* headers = nullptr;
  std::uint32_t headers_length = 0;
  if (in->headers && in->headers_length) {
    // The session's headers went with the Connect; only the request's own go here.
    WspHdrBlock* merged = wsp_hdr_merge(nullptr, 0, in->headers, in->headers_length, post);
    if (!merged) return nullptr;
    // The buffer outlives the block it came in: just the shell is released, and the PDU is packed
    // from the buffer afterwards.
    headers = merged->buffer;
    headers_length = merged->used;
    wsp_hdr_block_free(merged, false, true);
  }
  (void)s;
  return wsp_method_pdu_pack(in, post, headers, headers_length, true, 0, length);
}

void result_ind(tWSP_Method* m, tWSP_Session* s, const MsgTrInd* in) {
  WSPPduReply r{};
  if (!WSPPduReply::UNPACK(in->data, &r, in->length, true)) {
    tr_abort(s, m->wtp_tid, WSP_ABORT_PROTOERR);
    wsp_trace("S_METHOD_ABORT_IND(R_PROTOERR)\n");
    method_abort_ind(m, WSP_ABORT_PROTOERR);
    return;
  }
  wsp_trace("S_METHOD_RESULT_IND\n");
  WSPSMethodResultInd result{};
  result.request_number = m->request_number;
  result.status = r.status;
  result.pdu_type = m->pdu_type;
  result.headers = r.headers;
  result.headers_length = r.headers ? r.headers_length : 0;
  result.body = r.data;
  result.body_length = r.data ? r.data_length : 0;
  r.headers = r.data = nullptr;
  // The state changes before the indication goes out, because S_METHOD_RESULT_RES is accepted only
  // in COMPLETING. An answer given during the call would otherwise be ignored and the method would
  // stay in the list.
  me_step(m, WSP_ME_COMPLETING);
  send_SMethodResultInd(s, m->requester, &result);
  os_mem_free(result.headers);
  os_mem_free(result.body);
}

}  // namespace

void wsp_me_state_machine(tWSP_Method* m, tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  // Each path that ends the method frees m, so callers must not use it after this returns; loops
  // over the list read the next node beforehand.
  if (!m) return;
  (void)sender;
  if (m->state == WSP_SES_STATE_FRESH) m->state = WSP_ME_NULL;
  if (m->state == WSP_ME_NULL) {
    if (event != S_METHOD_INVOKE_REQ) return;
    wsp_trace("Wait for request\n");
    std::uint32_t length = 0;
    std::uint8_t* pdu = method_pdu(s, static_cast<WSPSMethodInvokeReq*>(data), &length);
    if (!pdu) {
      // Nothing has been sent yet, so there is no WTP transaction to abort and the requester alone
      // is told.
      method_abort_ind(m, WSP_ABORT_PROTOERR);
      return;
    }
    me_step(m, WSP_ME_REQUESTING);
    tr_invoke(s, m->wsp_tid, 2, pdu, length);
    return;
  }
  switch (event) {
    case S_METHOD_ABORT_REQ:
      // The peer is told USERREQ, while the requester's indication carries USERDCR.
      tr_abort(s, m->wtp_tid, WSP_ABORT_USERREQ);
      wsp_trace("S_METHOD_ABORT_IND(R_USERREQ)\n");
      method_abort_ind(m, WSP_ABORT_USERDCR);
      return;
    case WSP_E_CL_ABORT: {
      const std::uint8_t r = data ? *static_cast<std::uint8_t*>(data) : WSP_ABORT_PROTOERR;
      tr_abort(s, m->wtp_tid, r);
      wsp_trace("S_METHOD_ABORT_IND(ABORT_REASON)\n");
      method_abort_ind(m, r);
      return;
    }
    case kWtpAbortInd: {
      const auto* a = static_cast<MsgAbortInd*>(data);
      // The method is left as it is here; the pending session event aborts it together with the
      // others.
      if (session_abort(s, a)) return;
      if (a->abort_type == kAbortTypeOwn && a->reason == kWtpMessageTooLarge) {
        // WTP stopped reassembling at the handset's limit: the result was too large.
        wsp_trace("S_METHOD_ABORT_IND(R_MRUEXCEEDED)\n");
        method_abort_ind(m, WSP_ABORT_MRUEXCEEDED);
        return;
      }
      wsp_trace("S_METHOD_ABORT_IND(ABORT_REASON)\n");
      method_abort_ind(m, a->abort_type == kAbortTypeUser ? a->reason : 0);
      return;
    }
    case kWtpInvokeCnf:
      // A confirmation arriving after the result finds COMPLETING and is ignored, so the state
      // cannot step backwards.
      if (m->state == WSP_ME_REQUESTING) {
        wsp_trace("S_METHOD_INVOKE_CNF\n");
        send_SMethodInvokeCnf();
        me_step(m, WSP_ME_WAITING);
      }
      return;
    case kWtpResultInd: {
      // A result may come while still REQUESTING, since in WTP it also acknowledges the invoke.
      // After COMPLETING a repeated result is dropped.
      if (m->state != WSP_ME_WAITING && m->state != WSP_ME_REQUESTING) return;
      const auto* in = static_cast<MsgTrInd*>(data);
      // Compared with the negotiated limit before unpacking, so no blocks are allocated for an
      // oversized result.
      if (in->length > wsp_co(s)->client_sdu_size) {
        tr_abort(s, m->wtp_tid, WSP_ABORT_MRUEXCEEDED);
        wsp_trace("S_METHOD_ABORT_IND(R_MRUEXCEEDED)\n");
        method_abort_ind(m, WSP_ABORT_MRUEXCEEDED);
        return;
      }
      if (pdu_type_of(in) != WSP_PDU_REPLY) {
        tr_abort(s, m->wtp_tid, WSP_ABORT_PROTOERR);
        wsp_trace("S_METHOD_ABORT_IND(R_PROTOERR)\n");
        method_abort_ind(m, WSP_ABORT_PROTOERR);
        return;
      }
      result_ind(m, s, in);
      return;
    }
    case S_METHOD_RESULT_RES:
      if (m->state != WSP_ME_COMPLETING) return;
      // This response closes the WTP transaction once the requester has taken the result; the
      // record is not needed after it.
      tr_result_res(s, m->wtp_tid);
      delete_method(m);
      return;
    default:
      return;
  }
}

void wsp_pu_state_machine(tWSP_ConfPush* p, tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  if (!p) return;
  (void)sender;
  tWSP_COSession* co = wsp_co(s);
  // Removes a push that was not counted, which is why the refusals below use it directly. Once a
  // push has been accepted, end() must be used so that the count goes down as well.
  auto drop = [&] {
    wsp_trace("DELETE_PUSH\n");
    p->node.wsp_node_unlink();
    os_mem_free(p);
  };
  if (p->state == WSP_SES_STATE_FRESH) p->state = WSP_PU_NULL;
  if (p->state == WSP_PU_NULL) {
    if (event != kWtpInvokeInd) return;
    auto* in = static_cast<MsgTrInd*>(data);
    if (!confirmed_push(in)) {
      wsp_trace("Invoke\n");
      return;
    }
    // With the default limit of 1, a second confirmed push is refused for as long as the first one
    // is unanswered.
    if (co->outstanding_pushes >= co->mop) {
      tr_abort(s, p->wtp_tid, WSP_ABORT_MOREXCEEDED);
      drop();
      return;
    }
    WSPPduPush pdu{};
    if (!WSPPduPush::UNPACK(in->data, &pdu, in->length, true)) {
      tr_abort(s, p->wtp_tid, WSP_ABORT_PROTOERR);
      drop();
      return;
    }
    ++co->outstanding_pushes;
    wsp_trace("Class 1 Conf. Push\nS_CONFIRMED_PUSH_IND\n");
    WSPSPushInd push{};
    push.push_id = p->push_id;
    push.headers = pdu.headers;
    push.headers_length = pdu.headers ? pdu.headers_length : 0;
    push.body = pdu.data;
    push.body_length = pdu.data ? pdu.data_length : 0;
    pdu.headers = pdu.data = nullptr;
    // Set before the indication, because in NULL the machine ignores an answer. After the call p
    // is not used again, so an answer that deletes the record during it does no harm here.
    p->state = WSP_PU_RECEIVING;
    send_SConfirmedPushInd(&push);
    os_mem_free(push.headers);
    os_mem_free(push.body);
    return;
  }
  auto end = [&] {
    // The check for zero keeps the count from wrapping when it has been cleared in the meantime.
    if (co->outstanding_pushes) --co->outstanding_pushes;
    drop();
  };
  switch (event) {
    case S_CONFIRMED_PUSH_RES: {
      auto* res = static_cast<WSPSConfirmedPushRes*>(data);
      MsgTrRes r{};
      r.handle = s->handle;
      r.tr_ref = p->wtp_tid;
      // The headers of the response travel as exit information and are cut to what that field
      // holds; a missing response or missing headers give length 0.
      const std::uint32_t n = res && res->headers ? std::min<std::uint32_t>(res->headers_length, MSG_EXIT_INFO_CAP) : 0;
      r.exit_length = static_cast<std::uint8_t>(n);
      if (n) std::memcpy(r.exit_info, res->headers, n);
      send_TRInvokeRes(&r);
      end();
      return;
    }
    case S_PUSH_ABORT_REQ:
      // The peer receives the reason chosen in the request, while the local indication reports
      // USERDCR.
      tr_abort(s, p->wtp_tid, static_cast<WSPSPushAbortReq*>(data)->reason);
      send_SPushAbortInd(p->push_id, WSP_ABORT_USERDCR);
      end();
      return;
    case WSP_E_CL_ABORT: {
      const std::uint8_t r = data ? *static_cast<std::uint8_t*>(data) : WSP_ABORT_PROTOERR;
      tr_abort(s, p->wtp_tid, r);
      wsp_trace("S_PUSH_ABORT_IND\n");
      send_SPushAbortInd(p->push_id, r);
      end();
      return;
    }
    case kWtpAbortInd: {
      const auto* a = static_cast<MsgAbortInd*>(data);
      wsp_trace("Abort\n");
      // An abort that concerns the session is left to the pending event, which ends this push
      // along with the rest.
      if (session_abort(s, a)) return;
      send_SPushAbortInd(p->push_id, a->abort_type == kAbortTypeUser ? a->reason : 0);
      end();
      return;
    }
    default:
      return;
  }
}
