/*
 * Sits as the WTP layer between its users and the WDP or WTLS object below: it obtains handles,
 * queues datagrams downwards, cuts received datagrams into PDUs and keeps the timers. Messages
 * enter at WTP_RecvMessage and go by key through on_message to the handle functions (wtp_me_) or
 * the datagram functions (wtp_al_), while transaction work is handed on as events to wtp_ps_event.
 * The shared state is g_state; the fronts of its waiting and queue lists are the one handle
 * request and the one datagram now with the lower layer, and answers are matched to them by
 * position. Releases and redirects are put off until run_deferred finds the handle without open
 * transactions. WTPServer_Initialize comes first, since it looks up the lower objects.
 */
#include "wap/wtp/wtp_server.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"
#include "port/byte_order.h"
#include "wap/wtp/wtp_state.h"

namespace {

WTPServer g_server;
// Never destroyed: the handles and transactions live until the process ends, and a static
// destructor at exit would free the lists that hold them first.
WtpState& g_state = *new WtpState;

constexpr const std::uint16_t* kFilters[] = {nullptr};

// kRefusedReason marks a refusal decided in wtp_me_handle_req itself, kLowerRefusedReason one
// caused by a failed answer from below. kRefusedBearer also fills the bearer field of suspend and
// resume answers when the handle has no connection.
constexpr std::uint8_t kRefusedBearer = 11, kRefusedReason = 3, kLowerRefusedReason = 2;
constexpr std::uint8_t kHandleErrorType = 0x82, kInvalidPrimitiveCode = 1;
constexpr std::uint8_t kTimerConcat = 0x21;
// Lies in the range 0x60 to 0x7F, whose timers WTPServer_TimeOut takes to belong to a WtpHandle.
constexpr std::uint8_t kTimerDisconnect = 0x60;

// The pointer to keep is the one CL_GET_REF answers with. Each reference stored in a handle's user
// field is given back through unref, in free_handle or when the user is replaced or released.
Object* ref(Object* o) { return o ? word_ptr<Object>(Object_Send0(o, CL_GET_REF)) : nullptr; }
void unref(Object* o) {
  if (o) Object_Send0(o, CL_RELEASE_REF);
}
// Two references name the same user when they address the same object of the network.
bool same_user(Object* a, Object* b) {
  if (a == b) return true;
  // Two nulls have already matched above, so this rejects a lone null before the casts read
  // through it.
  if (!a || !b) return false;
  const auto* x = reinterpret_cast<const ConnLayer*>(a);
  const auto* y = reinterpret_cast<const ConnLayer*>(b);
  return x->resource == y->resource && x->object_id == y->object_id && x->device == y->device;
}

// Takes out the first match only and does not delete x; a pointer that is not in the list leaves
// it unchanged.
template <class T>
void erase_one(std::vector<T*>& v, T* x) {
  auto it = std::find(v.begin(), v.end(), x);
  if (it != v.end()) v.erase(it);
}

// One-shot, so a timer expires once and must be created anew to run again; wtp_timer_start does
// that on every start.
std::uint16_t default_create(std::uint8_t tag, Object* owner) { return ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, tag, owner); }
void default_start(std::uint16_t id, std::uint16_t ticks) { ComMgr_TimerStart(id, ticks); }
void default_remove(std::uint16_t id) { ComMgr_TimerDelete(id); }
std::uint16_t no_state_word() { return 0; }

// --- handles and connections ------------------------------------------------------------------

WtpHandle* handle_by_lower(std::uint8_t lower) {
  // Autocreated handles have lower_id 0 because the lower layer does not know them, so a lower id
  // of 0 must match nothing.
  for (WtpHandle* h : g_state.handles)
    if (h->lower_id == lower && h->lower_id != 0) return h;
  return nullptr;
}

// The lengths are compared before the address bytes, so memcmp runs only over a length both sides
// share. The reserved value is not part of the identity.
bool equal_peer(const WtpConnection* c, std::uint8_t bearer, std::uint8_t kind, const std::uint8_t* service,
                std::uint8_t length, const std::uint8_t* address) {
  return c->bearer_kind == bearer && c->address_kind == kind &&
         std::memcmp(c->service_number.data(), service, MSG_GSM_ADDRESS_BYTES) == 0 && c->address_length == length &&
         std::memcmp(c->address.data(), address, length) == 0;
}

// Finds the connection to this peer or makes one, so handles to the same peer share a single
// WtpConnection. When an existing one is found, its reserved value stays as first set. The
// connection belongs to g_state.connections and is deleted by wtp_me_remove_handle with its last
// handle.
WtpConnection* connection_for(std::uint8_t bearer, std::uint8_t kind, const std::uint8_t* service, std::uint8_t length,
                              const std::uint8_t* address, std::uint8_t reserved) {
  // Cut before the search as well as before the copy, so an overlong address finds the connection
  // that was stored under its shortened form.
  if (length > MSG_PEER_ADDRESS_CAP) length = MSG_PEER_ADDRESS_CAP;
  for (WtpConnection* c : g_state.connections)
    if (equal_peer(c, bearer, kind, service, length, address)) return c;
  auto* c = new WtpConnection;
  c->bearer_kind = bearer;
  c->address_kind = kind;
  c->address_length = length;
  std::memcpy(c->address.data(), address, length);
  std::memcpy(c->service_number.data(), service, MSG_GSM_ADDRESS_BYTES);
  c->reserved = reserved;
  c->id = ++g_state.connection_counter;
  g_state.connections.push_back(c);
  return c;
}

// The connection's bearer takes precedence over the handle's own, which serves handles without a
// fixed peer.
void answer_handle_ok(WtpHandle* h) {
  MsgWtpHandleResp r{h->transaction, h->id, static_cast<std::uint8_t>(h->conn ? h->conn->bearer_kind : h->bearer_kind), 0,
                     h->local_port};
  wtp_send_up(h->user, msg_pack_wtp_handle_resp(WTP_HANDLE_OK_RESP, &r));
}
void answer_handle_fail(Object* to, std::uint8_t transaction, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                        std::uint16_t port) {
  MsgWtpHandleResp r{transaction, b2, b3, b4, port};
  wtp_send_up(to, msg_pack_wtp_handle_resp(WTP_HANDLE_FAIL_RESP, &r));
}

// Frees only what the handle alone owns. The shared connection, the timers and the list entries
// have to be dealt with by the caller first, as wtp_me_remove_handle does.
void free_handle(WtpHandle* h) {
  os_mem_free(h->concat_pdu);
  unref(h->user);
  delete h;
}

// Every transaction of the handle ends (its user learns of each that has a class).
void abort_transactions(WtpHandle* h, std::uint16_t status) {
  // Matches are gathered before any is ended, so the loops over open and finished are not
  // disturbed if the cleanup changes those lists.
  std::vector<WtpTransaction*> mine;
  for (WtpTransaction* tr : g_state.open)
    if (tr->handle == h) mine.push_back(tr);
  for (WtpTransaction* tr : g_state.finished)
    if (tr->handle == h) mine.push_back(tr);
  for (WtpTransaction* tr : mine) {
    // A finished transaction gets no abort indication, only the cleanup.
    if (!tr->finished) {
      tr->status = status;
      wtp_ps_abort_ind(tr);
    }
    wtp_ps_cleanup(tr);
  }
}

// Sends the handle's stored wishes down as a WDP_HANDLE_REQ. The handle must be at the front of
// g_state.waiting, because the answer is credited to whichever handle stands there.
void request_lower(WtpHandle* h) {
  wtp_trace("WTP_ME:: WTP_HANDLE_REQ:: Requesting WDP Handle.\n");
  MsgHandleReq r{};
  r.transaction = h->id;  // unused by the lower layer's answer, which names the first waiting
  r.bearer_kind = h->conn ? h->conn->bearer_kind : h->bearer_kind;
  r.service_flags = static_cast<std::uint8_t>(h->flags & 0xFF);
  r.param = h->param;
  r.local_port = h->local_port;
  r.peer_port = h->peer_port;
  if (h->conn) {
    r.reserved = h->conn->reserved;
    std::memcpy(r.service_number, h->conn->service_number.data(), MSG_GSM_ADDRESS_BYTES);
    r.address_kind = h->conn->address_kind;
    r.address_length = h->conn->address_length;
    std::memcpy(r.address, h->conn->address.data(), h->conn->address_length);
  }
  r.extra_length = h->extra_length;
  std::memcpy(r.extra, h->extra.data(), h->extra_length);
  // The request holds a pointer to the entry, so this local copy has to outlive the packing call
  // below.
  MsgDialEntry entry = h->entry;
  r.entry_count = h->entry_count;
  r.entries = h->entry_count ? &entry : nullptr;
  // Set before the send, so that ask_next_waiting, which looks for WTP_H_NEW, cannot ask for the
  // same handle twice.
  h->state = WTP_H_ASKED;
  wtp_send_down(h, msg_pack_handle_req(WDP_HANDLE_REQ, &r));
  h->entry_count = 0;  // the copied entry is not kept once sent
  h->entry = MsgDialEntry{};
}

// Called after an answer has removed the old front. A front that is no longer WTP_H_NEW has
// already been asked for and is left alone.
void ask_next_waiting() {
  if (!g_state.waiting.empty() && g_state.waiting.front()->state == WTP_H_NEW) request_lower(g_state.waiting.front());
}

// Answers at once from an existing handle where it can, otherwise builds a new WtpHandle and puts
// it in the waiting list. The handle is identified by its pair of local and peer port, so two
// handles with the same pair are not created here.
void wtp_me_handle_req(MsgWtpHandleReq* r, Object* sender) {
  const bool secure = (r->service_flags & WTP_HF_SECURE) != 0;
  if (secure && !g_state.wtls) {
    wtp_trace("WTP_ME:: WTP_HANDLE_REQ:: Requested secure handle, WTLS not available.\n");
    answer_handle_fail(sender, r->transaction, kRefusedBearer, kRefusedReason, 0, 0);
    return;
  }
  for (WtpHandle* old : g_state.handles) {
    if (old->local_port != r->local_port || old->peer_port != r->peer_port) continue;
    if (!same_user(old->user, sender)) return;  // someone else's: no answer
    wtp_trace("WTP_ME:: WTP_HANDLE_REQ:: Found old stuff!\n");
    // A handle made by wtp_me_autocreate for a peer that called in is free until its user asks for
    // the same ports. It is then claimed here without asking the lower layer, and the answer
    // carries this request's transaction.
    if (old->state == WTP_H_FREE) {
      unref(old->user);
      old->user = ref(sender);
      old->state = WTP_H_OPEN;
      old->transaction = r->transaction;
      answer_handle_ok(old);
    } else {
      answer_handle_fail(sender, r->transaction, kRefusedBearer, kRefusedReason, 0, 0);
    }
    return;
  }
  // A request for the same ports is still waiting for its answer, so a second one from the same
  // user is refused, and one from another user gets no answer.
  for (WtpHandle* old : g_state.waiting)
    if (old->local_port == r->local_port && old->peer_port == r->peer_port) {
      if (same_user(old->user, sender)) answer_handle_fail(sender, r->transaction, kRefusedBearer, kRefusedReason, 0, 0);
      return;
    }
  auto* h = new WtpHandle;
  // Without a peer port and an address there is no fixed peer: conn stays unset and wtp_al_receive
  // treats the handle as a listening one.
  if (r->peer_port && r->address_length)
    h->conn = connection_for(r->bearer_kind, r->address_kind, r->service_number, r->address_length, r->address,
                             r->reserved);
  h->flags = r->service_flags;
  // A sender that answers 0 here gets its data inside the message instead of as a buffer pointer;
  // see deliver_unitdata.
  if (Object_Send0(sender, CL_IS_ALIVE) == 0) h->flags |= WTP_HF_INLINE;
  h->user = ref(sender);
  h->local_port = r->local_port;
  h->peer_port = r->peer_port;
  h->param = r->param;
  h->bearer_kind = r->bearer_kind;
  h->transaction = r->transaction;
  h->extra_length = std::min<std::uint8_t>(r->extra_length, MSG_HANDLE_EXTRA_CAP);
  std::memcpy(h->extra.data(), r->extra, h->extra_length);
  h->entry_count = r->entry_count ? 1 : 0;
  h->entry = r->entry;
  // Read before the push. A list that was not empty already has a request out, and this handle
  // gets its turn through ask_next_waiting.
  const bool busy = !g_state.waiting.empty();
  g_state.waiting.push_back(h);
  if (busy) wtp_trace("WTP_ME:: WTP_HANDLE_REQ:: WDP Handle Request to waiting list.\n");
  else request_lower(h);
}

// Moves the front waiting handle into g_state.handles with the id the lower layer gave it, and
// then lets the next one ask.
void wtp_me_handle_ok(const MsgHandleResp* r) {
  if (g_state.waiting.empty()) return;
  WtpHandle* h = g_state.waiting.front();
  g_state.waiting.erase(g_state.waiting.begin());
  // Both ids are the same for a handle the lower layer granted; they differ only for autocreated
  // ones, whose lower_id is 0.
  h->id = h->lower_id = r->bytes[0];
  wtp_trace("WTP_ME:: Handle ID 0x%2.2x confirmed.\n", h->id);
  if (h->conn) h->conn->bearer_kind = r->bytes[1];
  h->bearer_kind = r->bytes[1];
  // The granted port replaces the requested one. Bytes 3 and 4 are big-endian: 0x23 followed by
  // 0xF0 gives 0x23F0, which is 9200.
  h->local_port = load_be16(r->bytes + 3);
  h->state = WTP_H_GRANTED;
  g_state.handles.push_back(h);
  // The user hears nothing yet. The handle stays in WTP_H_GRANTED, which tells
  // wtp_me_resume_confirmed that this resume still owes the user its handle answer.
  if (h->flags & WTP_HF_AUTO_RESUME) {
    wtp_trace("WTP_ME:: WDP/WTLS handle 0x%2.2x resume autorequested.\n", h->id);
    MsgByte b{0, h->lower_id};
    wtp_send_down(h, msg_pack_byte(WDP_RESUME_REQ, &b));
  } else {
    h->state = WTP_H_OPEN;
    answer_handle_ok(h);
  }
  ask_next_waiting();
}

// The user is answered before the handle is taken down, since the answer needs the handle's user,
// transaction and port.
void wtp_me_handle_fail(const MsgHandleResp* r) {
  if (g_state.waiting.empty()) return;
  WtpHandle* h = g_state.waiting.front();
  g_state.waiting.erase(g_state.waiting.begin());
  wtp_trace("WTP_ME:: Handle Request from WDP failed.\n");
  h->state = WTP_H_FREE;
  answer_handle_fail(h->user, h->transaction, r->bytes[0], kLowerRefusedReason, r->bytes[2], h->local_port);
  g_state.handles.push_back(h);  // removal below takes it out again
  abort_transactions(h, 0x200);
  wtp_me_remove_handle(h);
  ask_next_waiting();
}

// The port travels as two bytes, high one first, so 0x23F0 goes as 0x23 and 0xF0.
// wtp_me_handle_released puts them together again when it finds no handle.
void wtp_me_release_lower(WtpHandle* h) {
  wtp_trace("WTP_ME:: WDP/WTLS handle 0x%2.2x release requested.\n", h->id);
  MsgShort s{h->release_transaction, h->lower_id, static_cast<std::uint8_t>(h->local_port >> 8),
             static_cast<std::uint8_t>(h->local_port)};
  wtp_send_down(h, msg_pack_short(WDP_HANDLE_RELEASE_REQ, &s));
}

void wtp_me_handle_released(Object* sender, const MsgShort* r) {
  WtpHandle* h = handle_by_lower(r->b2);
  // Nobody here owns the id any more, so the values of the lower layer's message are returned to
  // whoever sent it.
  if (!h) {
    MsgHandleTid done{r->transaction, r->b2, static_cast<std::uint16_t>(r->b3 << 8 | r->b4)};
    Object_Send(sender, CL_SEND_RESP, obj_word(wtp_self()), obj_word(msg_pack_handle_tid(WTP_HANDLE_RELEASE_RESP, &done)), 0);
    return;
  }
  wtp_trace("WTP_ME:: Handle 0x%2.2x released.\n", h->id);
  h->state = WTP_H_FREE;
  h->release_state = 0;
  MsgHandleTid done{h->release_transaction, h->id, h->local_port};
  // Sent before the reference is dropped, because the user object may not outlive it.
  wtp_send_up(h->user, msg_pack_handle_tid(WTP_HANDLE_RELEASE_RESP, &done));
  unref(h->user);
  h->user = nullptr;
  wtp_handle_forget_queued(h);
  // A handle with open transactions stays in the list without a user, as those transactions still
  // point to it; wtp_send_up then discards messages meant for that user.
  if (!wtp_handle_busy(h)) wtp_me_remove_handle(h);
}

void wtp_me_suspend(WtpHandle* h) {
  wtp_trace("WTP_ME:: WDP/WTLS handle 0x%2.2x suspend requested.\n", h->id);
  MsgTwo t{0, h->lower_id, 0};
  // WTP_H_FREE is kept here and in the other suspend and resume steps, because wtp_me_handle_req
  // recognises a handle that can be claimed by that state.
  if (h->state != WTP_H_FREE) h->state = WTP_H_SUSPEND_ASKED;
  wtp_send_down(h, msg_pack_two(WDP_SUSPEND_REQ, &t));
}
void wtp_me_suspend_confirmed(const MsgRef* r) {
  WtpHandle* h = handle_by_lower(r->handle);
  if (!h) return;
  wtp_trace("WTP_ME:: Handle 0x%2.2x suspend confirmed.\n", h->id);
  if (h->state != WTP_H_FREE) h->state = WTP_H_SUSPENDED;
  MsgRef out{};
  out.bearer_kind = h->conn ? h->conn->bearer_kind : kRefusedBearer;
  out.handle = h->id;
  out.status = 0;
  wtp_send_up(h->user, msg_pack_ref(WTP_SUSPEND_REQ_RESP, &out));
}
// Marks the connection in use at once, before the lower layer confirms, so a dead connection stops
// losing its datagrams in process_queue from here on.
void wtp_me_resume(WtpHandle* h) {
  wtp_trace("WTP_ME:: WDP/WTLS handle 0x%2.2x resume requested.\n", h->id);
  if (h->conn) h->conn->state = WTP_C_IN_USE;
  if (h->state != WTP_H_FREE) h->state = WTP_H_RESUME_ASKED;
  MsgByte b{0, h->lower_id};
  wtp_send_down(h, msg_pack_byte(WDP_RESUME_REQ, &b));
}
void wtp_me_resume_confirmed(const MsgRef* r) {
  WtpHandle* h = handle_by_lower(r->handle);
  if (!h) return;
  // This answers the automatic resume from wtp_me_handle_ok. The user never asked for a resume, so
  // it gets the outcome of its handle request, and a failure removes the handle.
  if (h->state == WTP_H_GRANTED) {
    if (r->status != 0) {
      wtp_trace("WTP_ME:: Handle 0x%2.2x autoresume failed. Responding.\n", h->id);
      h->state = WTP_H_FREE;
      answer_handle_fail(h->user, h->transaction, kRefusedBearer, kLowerRefusedReason, 1, h->local_port);
      abort_transactions(h, 0x200);
      wtp_me_remove_handle(h);
    } else {
      wtp_trace("WTP_ME:: Handle 0x%2.2x autoresume complete. Responding.\n", h->id);
      h->state = WTP_H_OPEN;
      answer_handle_ok(h);
    }
    return;
  }
  if (h->conn && h->conn->state == WTP_C_DEAD) h->conn->state = WTP_C_IN_USE;
  // A failed resume leaves the handle suspended rather than free, so the user can ask again.
  if (h->state != WTP_H_FREE) h->state = r->status == 0 ? WTP_H_OPEN : WTP_H_SUSPENDED;
  wtp_trace("WTP_ME:: Handle 0x%2.2x resume confirmed.\n", h->id);
  MsgRef out{};
  out.bearer_kind = h->conn ? h->conn->bearer_kind : kRefusedBearer;
  out.handle = h->id;
  out.status = r->status;
  wtp_send_up(h->user, msg_pack_ref(WTP_RESUME_REQ_RESP, &out));
}

// Points an existing handle at another peer port and address. It is reached through run_deferred,
// which first waits until the handle has no open transactions.
void wtp_me_redirect(const MsgParamSetReq* p) {
  WtpHandle* h = wtp_handle_by_id(p->handle);
  if (!h) {
    wtp_trace("WTP_ME:: Redirect: No handle found.\n");
    return;
  }
  abort_transactions(h, 0x200);
  // With this flag cleared, wtp_max_packet(h) goes back to the segmented limits for the new peer.
  h->flags &= ~WTP_HF_NON_SEG;
  h->refuses_sar = 0;
  h->peer_port = p->value;
  if (h->conn) {
    h->conn->state = WTP_C_IN_USE;
    h->conn->address_kind = p->address_kind;
    const std::size_t n = std::min<std::size_t>(h->conn->address_length, MSG_PARAM_ADDRESS_CAP);
    std::memcpy(h->conn->address.data(), p->address, n);
  }
  wtp_trace("WTP_ME:: Redirect: Requesting redirect.\n");
  // A copy is changed because the lower layer knows the handle by lower_id, while the caller's
  // record carries WTP's id.
  MsgParamSetReq down = *p;
  down.handle = h->lower_id;
  wtp_send_down(h, msg_pack_param_set_req(WDP_PARAM_SET_REQ, &down));
}

// A peer reached a listening handle: a handle of its own, free until the user claims it.
WtpHandle* wtp_me_autocreate(const MsgUnitdataInd* d, WtpHandle* listening) {
  auto* h = new WtpHandle;
  const MsgPeerAddress& a = d->peer;
  h->conn = connection_for(a.bearer_kind, a.address_kind, a.service_number, a.address_length, a.address, a.reserved);
  // The new handle takes a reference of its own, so it can be removed independently of the
  // listening one.
  h->user = ref(listening->user);
  h->flags = listening->flags | WTP_HF_FOR_PEER;
  h->param = listening->param;
  h->extra_length = listening->extra_length;
  h->extra = listening->extra;
  // The peer's view is turned round: a datagram from port 2000 to port 9201 gives local port 9201
  // and peer port 2000. put_peer_block turns it back for replies.
  h->local_port = a.destination_port;
  h->peer_port = a.source_port;
  h->state = WTP_H_FREE;
  h->bearer_kind = a.bearer_kind;
  // Takes the lowest free id from WTP_PEER_HANDLE_FIRST upwards; the test for 0xFF ends the search
  // before the 8-bit id can wrap to 0.
  std::uint8_t id = WTP_PEER_HANDLE_FIRST;
  while (wtp_handle_by_id(id) && id != 0xFF) ++id;
  h->id = id;
  // With no handle of its own below, the datagrams of this handle name the peer in full; flush
  // sees this from WTP_HF_FOR_PEER.
  h->lower_id = 0;
  wtp_trace("WTP_ME:: Handle ID 0x%2.2x autocreated.\n", h->id);
  g_state.handles.push_back(h);
  return h;
}

// --- the send queue ---------------------------------------------------------------------------

void free_node(WtpSendNode* n) {
  os_mem_free(n->data);
  // A length of 0 marks a node that carries a user's datagram in record. PDU nodes have a length
  // above 0 and keep their bytes in data.
  if (n->length == 0) os_mem_free(n->record.data);
  delete n;
}

// Handle 0 tells the lower layer to go by the addresses in the block. The caller must make sure
// that h->conn is set.
void put_peer_block(const WtpHandle* h, MsgUnitdata* r) {
  r->handle = 0;
  MsgPeerAddress& a = r->peer;
  a.bearer_kind = h->conn->bearer_kind;
  a.source_port = h->local_port;
  a.destination_port = h->peer_port;
  a.reserved = h->conn->reserved;
  std::memcpy(a.service_number, h->conn->service_number.data(), MSG_GSM_ADDRESS_BYTES);
  a.address_kind = h->conn->address_kind;
  a.address_length = h->conn->address_length;
  std::memcpy(a.address, h->conn->address.data(), h->conn->address_length);
}

// A datagram of PDUs down as WDP_UNITDATA_REQ; the buffer passes on.
void flush(WtpSendNode* n, WtpHandle* h) {
  wtp_trace("WTP_AL:: Send request: WDP_UNITDATA_REQ \n");
  MsgUnitdata r{};
  msg_clear_unitdata(&r);
  if ((h->flags & WTP_HF_FOR_PEER) && h->conn) put_peer_block(h, &r);
  else r.handle = h->lower_id;
  r.length = static_cast<std::uint16_t>(n->length);
  r.data = n->data;
  // The buffer now belongs to the message, and clearing the pointer keeps free_node from freeing
  // it a second time. The node itself stays in the queue for the answer.
  n->data = nullptr;
  wtp_send_down(h, msg_pack_unitdata(WDP_UNITDATA_REQ, &r));
}

// Joining is limited to SMS and USSD, and to connections already in use, a state that an accepted
// PDU datagram, a resume or a redirect sets.
bool concatenating(const WtpHandle* h) {
  return h->conn && h->conn->state == WTP_C_IN_USE &&
         (h->conn->bearer_kind == WAP_BEARER_SMS || h->conn->bearer_kind == WAP_BEARER_USSD);
}

// Counts the leading zero byte and a length prefix for each PDU. PDUs of 10 and 20 bytes with
// one-byte prefixes give 1 + 1 + 10 + 1 + 20 = 33.
std::size_t joined_size(std::size_t a, std::size_t b) {
  std::uint8_t pre[2];
  return 1 + wtp_concat_prefix(a, pre) + a + wtp_concat_prefix(b, pre) + b;
}

// Lays out a zero byte, then each PDU behind its length prefix. The zero is what wtp_al_receive
// looks for to recognise a joined datagram. The result is a new buffer that the caller owns; a and
// b remain the caller's to free.
std::uint8_t* join(const std::uint8_t* a, std::size_t na, const std::uint8_t* b, std::size_t nb, std::size_t* out_n) {
  const std::size_t n = joined_size(na, nb);
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc(n));
  std::size_t pos = 0;
  out[pos++] = 0;
  pos += wtp_concat_prefix(na, out + pos);
  std::memcpy(out + pos, a, na);
  pos += na;
  pos += wtp_concat_prefix(nb, out + pos);
  std::memcpy(out + pos, b, nb);
  *out_n = n;
  return out;
}

// Processes the head of the queue until one node is out at the lower layer.
void process_queue() {
  // Each pass drops the head, holds it back for joining or sends it. Only a send leaves the loop
  // with the node still at the front, where the answer from below will find it.
  while (!g_state.queue.empty()) {
    WtpSendNode* n = g_state.queue.front();
    WtpHandle* h = wtp_handle_by_id(n->handle_id);
    if (!h) {
      wtp_trace("WTP_AL:: ***************** This shouldn't happen!\n");
      g_state.queue.pop_front();
      free_node(n);
      continue;
    }
    if (h->conn && h->conn->state == WTP_C_DEAD) {
      // Nothing answers for a datagram of a dead connection; the queue moves on.
      wtp_trace("WTP_AL:: Connection 0x%2.2x dead: datagram dropped.\n", h->conn->id);
      g_state.queue.pop_front();
      free_node(n);
      continue;
    }
    if (n->length == 0) {
      wtp_trace("WTP_AL:: Send Request WDP_UNITDATA_REQ.\n");
      if (h->conn) n->record.handle = h->lower_id;
      // Taken again at the moment of sending, as the handle may have got another user while the
      // node was queued.
      n->user = h->user;
      MsgUnitdata r = n->record;
      // The local copy r now carries the buffer. The pointer form hands it down with the message,
      // while the inline form has it freed right after packing.
      n->record.data = nullptr;
      wtp_send_down(h, n->inline_form ? msg_pack_unitdata_inline(WDP_UNITDATA_INLINE_REQ, &r)
                                      : msg_pack_unitdata(WDP_UNITDATA_REQ, &r));
      if (n->inline_form) os_mem_free(r.data);
      return;
    }
    if (!n->alone && concatenating(h)) {
      const std::size_t largest = wtp_max_packet(h);
      if (!h->concat_pdu) {
        // A small PDU waits for a partner. On a segmented SMS handle without WTLS the limit is
        // 128, so anything under 64 bytes is held, while 64 bytes or more go out at once.
        if (n->length < largest / 2) {
          h->concat_pdu = n->data;
          h->concat_length = n->length;
          h->concat_ref = n->tr_refs[0];
          n->data = nullptr;
          g_state.queue.pop_front();
          // Plain delete rather than free_node, because the PDU buffer now belongs to the handle.
          delete n;
          wtp_timer_start(h, kTimerConcat);
          continue;
        }
      } else {
        // The held PDU leaves with this pass in either branch, so its timer must not fire for it.
        wtp_timer_stop(h, kTimerConcat);
        // With the limit of 128 and one-byte prefixes, a held PDU of 60 bytes and a new one of 60
        // need 123 and are joined; 60 and 70 need 133 and go separately.
        if (joined_size(h->concat_length, n->length) <= largest) {
          std::size_t total = 0;
          std::uint8_t* joined = join(h->concat_pdu, h->concat_length, n->data, n->length, &total);
          os_mem_free(h->concat_pdu);
          os_mem_free(n->data);
          n->data = joined;
          n->length = total;
          // Both transactions are noted on the one node, so that report_pdu_event can tell each of
          // them how the datagram fared.
          n->tr_refs[1] = n->tr_refs[0];
          n->tr_refs[0] = h->concat_ref;
        } else {
          // Each alone: the waiting one first.
          auto* first = new WtpSendNode;
          first->data = h->concat_pdu;
          first->length = h->concat_length;
          first->tr_refs[0] = h->concat_ref;
          first->handle_id = h->id;
          first->alone = true;
          // Without this mark the second PDU would be held back again on its turn instead of
          // following the first.
          n->alone = true;
          g_state.queue.push_front(first);
          n = first;
        }
        h->concat_pdu = nullptr;
        h->concat_length = 0;
        h->concat_ref = 0xFFFF;
      }
    }
    flush(n, h);
    return;
  }
}

// Starts the queue only if it was empty. Otherwise the head is still out below, and its answer
// calls process_queue.
void wtp_al_send(WtpSendNode* n) {
  g_state.queue.push_back(n);
  if (g_state.queue.size() == 1) process_queue();
}

// A joined datagram reports to two transactions, a plain one to one; 0xFFFF stands for an unused
// place.
void report_pdu_event(std::uint8_t code, WtpSendNode* n) {
  for (std::uint16_t r : n->tr_refs) {
    if (r == 0xFFFF) continue;
    WtpEvent ev;
    ev.code = code;
    ev.ref = r;
    wtp_ps_event(&ev);
  }
}

// The lower layer has accepted the head. It moves to g_state.sent under the reference it was
// given, waiting for the report that it was really sent, and the next node may go.
void wtp_al_unitdata_ok(const MsgRef* r) {
  if (g_state.queue.empty()) return;
  WtpSendNode* n = g_state.queue.front();
  g_state.queue.pop_front();
  n->send_ref = r->send_ref;
  wtp_trace("WTP_AL::Unitdata requested served with reference 0x%4.4x.\n", n->send_ref);
  g_state.sent.push_back(n);
  WtpHandle* h = wtp_handle_by_id(n->handle_id);
  // PDU nodes update the connection and handle states, while a user's own datagram is answered to
  // its user.
  if (n->length != 0) {
    // Only a resume or a redirect brings a dead connection back.
    if (h && h->conn && h->conn->state != WTP_C_DEAD) h->conn->state = WTP_C_IN_USE;
    if (h && h->state != WTP_H_FREE) h->state = WTP_H_OPEN;
  } else {
    MsgRef out{};
    out.handle = n->handle_id;
    out.send_ref = n->send_ref;
    if (!h) wtp_trace("WTP_AL::Response.WDP_UNITDATA_OK_RESP\n");
    wtp_send_up(n->user, msg_pack_ref(WTP_UNITDATA_OK_RESP, &out));
  }
  process_queue();
}

// The failed node is not tried again here. Each transaction behind a PDU gets WTP_EV_CONN_FAIL, or
// the user gets a failure answer, and the queue goes on.
void wtp_al_unitdata_failed(const MsgFail* f) {
  wtp_trace("WTP_AL::Unitdata requested failed.\n");
  if (g_state.queue.empty()) return;
  WtpSendNode* n = g_state.queue.front();
  g_state.queue.pop_front();
  if (n->length != 0) {
    report_pdu_event(WTP_EV_CONN_FAIL, n);
  } else {
    MsgFail out{0, n->handle_id, f->reason};
    wtp_send_up(n->user, msg_pack_fail(WTP_UNITDATA_FAIL_RESP, &out));
  }
  free_node(n);
  process_queue();
}

void wtp_al_unitdata_sent(const MsgRef* r) {
  wtp_trace("WTP_AL::Unitdata reference 0x%4.4x sent.\n", r->send_ref);
  // Collected first because the loop below erases from g_state.sent while it works.
  std::vector<WtpSendNode*> done;
  for (WtpSendNode* n : g_state.sent)
    if (n->send_ref == r->send_ref) done.push_back(n);
  for (WtpSendNode* n : done) {
    erase_one(g_state.sent, n);
    if (n->length != 0) {
      report_pdu_event(WTP_EV_DATA_SENT, n);
    } else {
      MsgHandleRef out{0, n->handle_id, n->send_ref};
      wtp_send_up(n->user, msg_pack_handle_ref(WTP_DATA_SENT_IND, &out));
    }
    free_node(n);
  }
}

void wtp_al_user_unitdata(MsgUnitdata* r, bool inline_form, Object* sender) {
  WtpHandle* h = r->handle ? wtp_handle_by_id(r->handle) : nullptr;
  if (!h) {
    wtp_trace("WTP_AL:: ***************** This shouldn't happen!\n");
    os_mem_free(r->data);
    r->data = nullptr;
    return;
  }
  // Once a user has sent in the inline form, the handle stays inline for whatever is delivered to
  // it later.
  if (inline_form) h->flags |= WTP_HF_INLINE;
  auto* n = new WtpSendNode;
  n->record = *r;
  // The node owns the buffer now; on_message frees r.data after this call and must find null.
  r->data = nullptr;
  n->inline_form = inline_form;
  n->handle_id = h->id;
  n->user = h->user ? h->user : sender;
  wtp_al_send(n);
}

// One PDU of a received datagram to the packet services; the copy is the event's.
void post_pdu(WtpHandle* h, const std::uint8_t* p, std::size_t n) {
  WtpEvent ev;
  ev.handle = h;
  // Checked before any memory is taken, so a PDU that is dropped costs no allocation.
  const WtpDrop why = wtp_pdu_parse(p, n, &ev.pdu);
  if (why != WTP_DROP_NONE) {
    wtp_trace("WTP_AL:: PDU of %zu bytes dropped: %s.\n", n, wtp_drop_name(why));
    wtp_drop(why);
    return;
  }
  ev.data = static_cast<std::uint8_t*>(os_mem_alloc(n));
  std::memcpy(ev.data, p, n);
  ev.length = static_cast<std::uint32_t>(n);
  wtp_pdu_parse(ev.data, n, &ev.pdu);  // point into the event's own copy
  ev.code = ev.pdu.type;
  wtp_ps_event(&ev);
}

// The buffer is taken over from d, which is left with null so that on_message does not free it. An
// inline message carries the bytes itself, so the buffer is freed here; the pointer form passes it
// to the user.
void deliver_unitdata(WtpHandle* h, MsgUnitdataInd* d, std::uint8_t handle_field) {
  MsgUnitdataInd up = *d;
  up.handle = handle_field;
  d->data = nullptr;
  if (h->flags & WTP_HF_INLINE) {
    wtp_send_up(h->user, msg_pack_unitdata_ind_inline(WTP_UNITDATA_INLINE_IND, &up));
    os_mem_free(up.data);
  } else {
    wtp_send_up(h->user, msg_pack_unitdata_ind(WTP_UNITDATA_IND, &up));
  }
}

void wtp_al_receive(MsgUnitdataInd* d) {
  // No lower handle means the datagram is placed by its destination port alone. The first handle
  // with that local port gets it, with handle 0 in the indication. On a drop the data stays with d
  // for on_message to free.
  if (d->handle == 0) {
    for (WtpHandle* h : g_state.handles)
      if (h->local_port == d->peer.destination_port) {
        deliver_unitdata(h, d, 0);
        return;
      }
    wtp_drop(WTP_DROP_NO_HANDLE);
    return;
  }
  WtpHandle* h = handle_by_lower(d->handle);
  if (!h) {
    wtp_trace("WTP_AL:: ***Panic*** Evil handle in receive.\n");
    wtp_drop(WTP_DROP_NO_HANDLE);
    return;
  }
  // Without a transaction class flag the user works with bare datagrams, so nothing is parsed.
  if ((h->flags & WTP_HF_CLASS) == 0) {
    deliver_unitdata(h, d, h->id);
    return;
  }
  if (!h->conn) {
    wtp_trace("WTP_AL:: Listen handle 0x%2.2x.\n", h->id);
    WtpHandle* peer = nullptr;
    // Looks for the handle already serving this peer port, so later datagrams of the same peer do
    // not create another one.
    for (WtpHandle* x : g_state.handles)
      if (x != h && x->local_port == h->local_port && x->peer_port == d->peer.source_port) peer = x;
    if (!peer) {
      wtp_trace("WTP_AL:: Autorequest of a new handle.\n");
      peer = wtp_me_autocreate(d, h);
    }
    h = peer;
  }
  if (!d->data || d->length == 0) {
    wtp_drop(WTP_DROP_SHORT_HEADER);
    return;
  }
  // A first byte of zero marks several PDUs in one datagram; any other value begins a single PDU.
  if (d->data[0] != 0) {
    post_pdu(h, d->data, d->length);
    return;
  }
  // The id is kept instead of the pointer, because handling one PDU could remove the handle. It is
  // looked up anew for each PDU, and the rest are skipped once it is gone.
  const std::uint8_t handle_id = h->id;
  const WtpDrop why = wtp_concat_split(d->data, d->length, [handle_id](const std::uint8_t* p, std::size_t n) {
    if (WtpHandle* x = wtp_handle_by_id(handle_id)) post_pdu(x, p, n);
  });
  if (why != WTP_DROP_NONE) {
    wtp_trace("WTP_AL:: Concatenated datagram cut short: %s.\n", wtp_drop_name(why));
    wtp_drop(why);
  }
}

// --- deferred operations and the receive handler ----------------------------------------------

void run_deferred() {
  // Works on a copy, since an operation may remove handles from g_state.handles; the search below
  // skips those that have gone in the meantime.
  std::vector<WtpHandle*> handles = g_state.handles;
  for (WtpHandle* h : handles) {
    if (std::find(g_state.handles.begin(), g_state.handles.end(), h) == g_state.handles.end()) continue;
    if (h->deferred.empty() || wtp_handle_busy(h)) continue;
    for (std::size_t i = 0; i < h->deferred.size();) {
      WtpDeferred op = h->deferred[i];
      if (op.kind == WTP_DEFER_RELEASE) {
        // The disconnect timer has not yet run out. The release stays in the list, and operations
        // queued behind it can still run in this pass.
        if (h->release_state != 2) {
          ++i;
          continue;
        }
        h->release_state = 0;
        h->deferred.erase(h->deferred.begin() + static_cast<std::ptrdiff_t>(i));
        wtp_me_release_lower(h);
      } else {
        // Erased before it runs; op is a copy, so it stays valid.
        h->deferred.erase(h->deferred.begin() + static_cast<std::ptrdiff_t>(i));
        wtp_me_redirect(&op.param);
      }
    }
  }
}

// Packs its arguments into an event that lives only for this call. The record usually points to a
// local of on_message, so it must not be kept past wtp_ps_event.
void to_ps(WtpHandle* h, std::uint8_t code, void* record, std::uint8_t* data, std::uint32_t length,
           std::uint16_t ref = 0, std::uint16_t value = 0) {
  WtpEvent ev;
  ev.handle = h;
  ev.code = code;
  ev.record = record;
  ev.data = data;
  ev.length = length;
  ev.ref = ref;
  ev.value = value;
  wtp_ps_event(&ev);
}

// Answers the sender of the message itself, which need not be the handle's registered user.
void refuse_pointer_form(Object* sender, std::uint8_t handle) {
  MsgError e{};
  e.handle = handle;
  e.error_type = kHandleErrorType;
  e.value = handle;
  e.error_code = kInvalidPrimitiveCode;
  Object_Send(sender, CL_SEND_RESP, obj_word(wtp_self()), obj_word(msg_pack_wtp_error(WTP_ERROR_IND, &e)), 0);
}

// A WTLS answer for a lower handle goes on to the handle's user with WTP's handle id.
void pass_up_with_id(const std::uint8_t* payload) {
  WtpHandle* h = handle_by_lower(payload[2]);
  if (!h) return;
  // Sent on as a copy because WTP_RecvMessage frees the original. Byte 2 holds the handle id, so
  // the caller must have checked for at least 3 bytes.
  const std::uint16_t n = ComMgr_MessageSize(payload);
  std::uint8_t* copy = ComMgr_AllocMessage(n);
  std::memcpy(copy, payload, n);
  copy[2] = h->id;
  wtp_send_up(h->user, copy);
}

// The high byte of the key tells the origin: 0x26 for WDP, 0x27 for WTLS and 0x28 for requests
// from WTP's users, so most answers from below come in pairs. The payload remains the property of
// WTP_RecvMessage, and a message that fails to unpack has no further effect than a possible drop
// count.
void on_message(Object* sender, std::uint8_t* payload, std::uint16_t key) {
  const std::uint16_t size = ComMgr_MessageSize(payload);
  switch (key) {
    case 0x2602: case 0x2702: {
      MsgHandleResp r{};
      if (msg_unpack_handle_resp(payload, &r)) wtp_me_handle_ok(&r);
      break;
    }
    case 0x2603: case 0x2703: {
      MsgHandleResp r{};
      if (msg_unpack_handle_fail(payload, &r)) wtp_me_handle_fail(&r);
      break;
    }
    case 0x2605: case 0x2705: {
      wtp_trace("WTP:: WDP/WTLS handle release confirmed.\n");
      MsgShort r{};
      if (msg_unpack_short(payload, &r)) wtp_me_handle_released(sender, &r);
      break;
    }
    case 0x2608: case 0x2708: {
      wtp_trace("WTP:: QMX_EVENT:: WDP_UNITDATA_OK_RESP.\n");
      MsgRef r{};
      if (msg_unpack_ref(payload, &r)) wtp_al_unitdata_ok(&r);
      break;
    }
    case 0x2609: case 0x2709: {
      MsgFail r{};
      if (msg_unpack_fail(payload, &r)) wtp_al_unitdata_failed(&r);
      break;
    }
    case 0x260A: case 0x270A: {
      MsgRef r{};
      if (msg_unpack_ref(payload, &r)) wtp_al_unitdata_sent(&r);
      break;
    }
    case 0x260B: case 0x270B: {
      MsgError r{};
      if (!msg_unpack_error(payload, &r)) break;
      if (WtpHandle* h = handle_by_lower(r.handle)) to_ps(h, WTP_EV_LOWER_ERROR, &r, nullptr, 0);
      break;
    }
    case 0x260D: case 0x270D: case 0x260E: case 0x270E: {
      MsgUnitdataInd r{};
      const bool whole = (key & 0xFF) == 0x0D ? msg_unpack_unitdata_ind_inline(payload, &r)
                                               : msg_unpack_unitdata_ind(payload, &r);
      if (whole) wtp_al_receive(&r);
      else wtp_drop(WTP_DROP_SHORT_HEADER);
      // Frees what nobody took. deliver_unitdata leaves null behind, while the PDU path copies the
      // bytes it needs.
      os_mem_free(r.data);
      break;
    }
    case 0x2610: case 0x2710: {
      wtp_trace("WTP:: WDP/WTLS handle suspend confirmed.\n");
      MsgRef r{};
      if (msg_unpack_ref(payload, &r)) wtp_me_suspend_confirmed(&r);
      break;
    }
    case 0x2612: case 0x2712: {
      MsgRef r{};
      if (msg_unpack_ref(payload, &r)) wtp_me_resume_confirmed(&r);
      break;
    }
    case 0x2618: case 0x2718: {
      wtp_trace(key == 0x2618 ? "WTP:: ZL_WDP WDP_PARAM_SET_RESP \n" : "WTP:: ZL_WTLS, WDP_PARAM_SET_RESP \n");
      MsgTwo r{};
      if (!msg_unpack_two(payload, &r)) break;
      if (WtpHandle* h = handle_by_lower(r.handle)) {
        MsgTwo up{0, h->id, r.second};
        wtp_send_up(h->user, msg_pack_two(WTP_PARAM_SET_RESP, &up));
      }
      break;
    }
    case 0x272A: case 0x272B:
      if (size >= 3) pass_up_with_id(payload);
      break;
    case 0x2801: {
      MsgWtpHandleReq r{};
      if (msg_unpack_wtp_handle_req(payload, &r)) wtp_me_handle_req(&r, sender);
      break;
    }
    case 0x2804: {
      wtp_trace("WTP:: QMX_EVENT( ZL_WTP, WTP_HANDLE_RELEASE_REQ):\n");
      MsgHandleTid r{};
      if (!msg_unpack_handle_tid(payload, &r)) break;
      WtpHandle* h = wtp_handle_by_id(r.handle);
      // A release already under way is not started twice; the repeated request gets no answer of
      // its own.
      if (!h || h->release_state != 0) break;
      h->release_transaction = r.transaction;
      // The release passes through three steps: state 1 while the disconnect timer runs, state 2
      // once it has expired, and back to 0 when run_deferred sends the request down.
      h->deferred.push_back(WtpDeferred{WTP_DEFER_RELEASE, {}});
      h->release_state = 1;
      wtp_timer_start(h, kTimerDisconnect);
      break;
    }
    case 0x2806: case 0x2807: {
      MsgUnitdata r{};
      const bool inline_form = key == 0x2806;
      const bool whole = inline_form ? msg_unpack_unitdata_inline(payload, &r) : msg_unpack_unitdata(payload, &r);
      if (whole) wtp_al_user_unitdata(&r, inline_form, sender);
      os_mem_free(r.data);
      break;
    }
    case 0x280F: case 0x2811: {
      MsgByte r{};
      if (!msg_unpack_handle(payload, &r)) break;
      WtpHandle* h = wtp_handle_by_id(r.handle);
      if (!h) break;
      if (key == 0x280F) {
        wtp_trace("WTP:: WDP/WTLS handle suspend requested.\n");
        wtp_me_suspend(h);
      } else {
        wtp_trace("WTP:: WDP/WTLS handle resume requested.\n");
        wtp_me_resume(h);
      }
      break;
    }
    case 0x2815: {
      wtp_trace("WTP:: ZL_WTP WDP_PARAM_GET_REQ \n");
      MsgTwo r{};
      // Only the retransmission parameter is answered; a request for another one ends here without
      // a reply.
      if (!msg_unpack_two(payload, &r) || r.second != MSG_PARAM_RETRANSMISSION) break;
      WtpHandle* h = wtp_handle_by_id(r.handle);
      // A missing handle has no bearer to choose by: the circuit-data values, with status 0.
      const std::uint8_t bearer = h ? (h->conn ? h->conn->bearer_kind : h->bearer_kind) : WAP_BEARER_CSD;
      MsgParamGetResp out{};
      out.transaction = r.transaction;
      out.handle = r.handle;
      out.status = h ? h->id : 0;
      out.param = MSG_PARAM_RETRANSMISSION;
      out.value = bearer == WAP_BEARER_SMS ? 60000 : bearer == WAP_BEARER_USSD ? 40000 : bearer == WAP_BEARER_CSD ? 25000 : 50000;
      out.b1 = 4;
      wtp_trace("WTP:: ZL_WTLS WDP_PARAM_GET_RESP \n");
      Object_Send(sender, CL_SEND_RESP, obj_word(wtp_self()), obj_word(msg_pack_param_get_resp(WDP_PARAM_GET_RESP, &out)), 0);
      break;
    }
    case 0x2817: {
      wtp_trace("WTP:: ZL_WTP WDP_PARAM_SET_REQ \n");
      MsgParamSetReq r{};
      if (!msg_unpack_param_set_req(payload, &r)) break;
      // Put off so that open transactions can finish with the old peer. With none open,
      // run_deferred carries it out as soon as this message has been handled.
      if (WtpHandle* h = wtp_handle_by_id(r.handle)) h->deferred.push_back(WtpDeferred{WTP_DEFER_PARAM_SET, r});
      break;
    }
    case 0x2829: {
      WtpHandle* h = size >= 3 ? wtp_handle_by_id(payload[2]) : nullptr;
      // Concerns WTLS alone, so a handle that runs directly over WDP ignores it.
      if (!h || !(h->flags & WTP_HF_SECURE) || !g_state.wtls) break;
      std::uint8_t* copy = ComMgr_AllocMessage(size);
      std::memcpy(copy, payload, size);
      copy[2] = h->lower_id;
      Object_Send(g_state.wtls, CL_SEND_REQ, obj_word(wtp_self()), obj_word(copy), 0);
      break;
    }
    case 0x2880: case 0x2881: {
      MsgInvoke r{};
      const bool inline_form = key == 0x2880;
      const bool whole = inline_form ? msg_unpack_invoke_inline(payload, &r) : msg_unpack_invoke(payload, &r);
      WtpHandle* h = whole ? wtp_handle_by_id(r.handle) : nullptr;
      if (!h) {
        if (inline_form) os_mem_free(r.data);
        else if (whole) os_mem_free(r.data);  // the pointer form's buffer passed to us
        break;
      }
      if (inline_form) h->flags |= WTP_HF_INLINE;
      else if (h->flags & WTP_HF_INLINE) {
        refuse_pointer_form(sender, h->id);
        break;  // the data stays with the sender
      }
      // The length is forced to 0 when there is no buffer, so an event does not announce bytes
      // that do not exist.
      to_ps(h, WTP_EV_INVOKE_REQ, &r, r.data, r.data ? r.length : 0);
      break;
    }
    case 0x2890: case 0x2891: {
      MsgTrInd r{};
      const bool inline_form = key == 0x2890;
      const bool whole = inline_form ? msg_unpack_tr_ind_inline(payload, &r) : msg_unpack_tr_ind(payload, &r);
      WtpHandle* h = whole ? wtp_handle_by_id(r.handle) : nullptr;
      if (!h) {
        if (whole) os_mem_free(r.data);
        break;
      }
      if (inline_form) h->flags |= WTP_HF_INLINE;
      else if (h->flags & WTP_HF_INLINE) {
        refuse_pointer_form(sender, h->id);
        break;
      }
      to_ps(h, WTP_EV_RESULT_REQ, &r, r.data, r.data ? r.length : 0, r.tr_ref);
      break;
    }
    case 0x2885: case 0x2895: {
      MsgTrRes r{};
      if (!msg_unpack_tr_res(payload, &r)) break;
      if (WtpHandle* h = wtp_handle_by_id(r.handle))
        to_ps(h, key == 0x2885 ? WTP_EV_INVOKE_RES : WTP_EV_RESULT_RES, &r, nullptr, 0, r.tr_ref);
      break;
    }
    case 0x2888: {
      MsgAbortReq r{};
      if (!msg_unpack_abort_req(payload, &r)) break;
      if (WtpHandle* h = wtp_handle_by_id(r.handle)) to_ps(h, WTP_EV_ABORT_REQ, &r, nullptr, 0, r.tr_ref, r.reason);
      break;
    }
    default:
      break;
  }
}

// The words are the sender, the payload and the message key. Deferred operations run after each
// message because handling it may have closed the last open transaction of a handle.
ObjWord WTP_RecvMessage(Object* self_object, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  wtp_trace("WTP_RecvMessage::Entry\n");
  Object_Send(self_object, OBJ_IS_KIND_OF, obj_word(&WTPServer_Class), 0, 0);
  auto* payload = word_ptr<std::uint8_t>(b);
  on_message(word_ptr<Object>(a), payload, static_cast<std::uint16_t>(c));
  // Freed here on every path, so a handler that forwards a message has to send its own copy.
  ComMgr_FreeMessage(payload);
  run_deferred();
  return 0;
}

void concat_expired(WtpHandle* h) {
  wtp_trace("WTP_AL:: Concatenation timer 0x%8.8x with ID 0x%2.2x expired.\n", static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(h)),
            h->id);
  // The PDU may already have been sent or dropped, which leaves nothing to do.
  if (!h->concat_pdu) return;
  auto* n = new WtpSendNode;
  n->data = h->concat_pdu;
  n->length = h->concat_length;
  n->tr_refs[0] = h->concat_ref;
  n->handle_id = h->id;
  // Without this process_queue would find the PDU small, hold it back and start the same timer
  // again.
  n->alone = true;
  h->concat_pdu = nullptr;
  h->concat_length = 0;
  h->concat_ref = 0xFFFF;
  wtp_al_send(n);
}

ObjWord WTPServer_TimeOut(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  const auto id = static_cast<std::uint16_t>(a);
  const auto tag = static_cast<std::uint8_t>(b);
  // Both id and tag must match, so a late expiry of a timer that was stopped does not hit a newer
  // one that was given the same id.
  auto it = std::find_if(g_state.timers.begin(), g_state.timers.end(),
                         [&](const WtpTimerRecord& t) { return t.tag == tag && t.id == id; });
  wtp_trace("WTPServer_TimeOut:: Timer ID %d.\n", tag);
  if (it == g_state.timers.end()) {
    // No running timer of ours: act on nothing, only free the message service's slot.
    wtp_timer_service().remove(id);
    return 0;
  }
  // Copied because the erase destroys the record. It goes before the handlers run, so that they
  // can start a timer with the same code again.
  const WtpTimerRecord t = *it;
  g_state.timers.erase(it);
  wtp_timer_service().remove(t.id);
  if (t.code >= 0x60 && t.code <= 0x7F) {
    auto* h = static_cast<WtpHandle*>(t.object);
    // Only a release that is waiting moves on. If the handle still has open transactions,
    // run_deferred leaves it for a later message or timer.
    if (h->release_state == 1) h->release_state = 2;
    if (h->conn && h->conn->state == WTP_C_DEAD) wtp_handle_forget_queued(h);
    run_deferred();
  } else if (t.code == kTimerConcat) {
    // The code alone tells what the object pointer really is: a handle for this code and for 0x60
    // to 0x7F, a transaction for 1 to 7.
    concat_expired(static_cast<WtpHandle*>(t.object));
  } else if (t.code >= 1 && t.code <= 7) {
    WtpEvent ev;
    ev.tr = static_cast<WtpTransaction*>(t.object);
    ev.handle = ev.tr->handle;
    ev.code = WTP_EV_TIMER;
    ev.value = t.code;
    wtp_ps_event(&ev);
    run_deferred();
  } else {
    wtp_trace("WTP_AL:: Timer 0x%2.2x expired.\n", t.code);
  }
  return 0;
}

ObjWord WTPServer_Init(Object* self_object, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  wtp_trace("WTPServer_Init::\n");
  Object_SendSuper(&WTPServer_Class, self_object, OBJ_INIT, a, b, c);
  Object_Send(self_object, OBJ_IS_KIND_OF, obj_word(&WTPServer_Class), 0, 0);
  ComMgr_RegisterObject(self_object, WTP_OBJECT_ID, WTP_RESOURCE_ID);
  ComMgr_SetFilterList(self_object, kFilters);
  return obj_word(self_object);
}

// Closed by a null entry. The class descriptor below gives the count of 3 without it, so a new
// handler also means raising that number.
constexpr MessageMapEntry kServerMap[] = {{OBJ_INIT, WTPServer_Init},
                                          {CL_RECV_MESSAGE, WTP_RecvMessage},
                                          {TIMER_EXPIRED, WTPServer_TimeOut},
                                          {0, nullptr}};

}  // namespace

const ClassDescriptor WTPServer_Class = {&WTPServer_Class, &ConnLayer_Class, kServerMap, 3, sizeof(WTPServer),
                                         "WTPServer"};

WtpState& wtp_state() { return g_state; }
WTPServer* wtp_server() { return &g_server; }
Object* wtp_self() { return &g_server.cl.head; }

WtpMachines& wtp_machines() {
  static WtpMachines m;
  return m;
}
// Handed out by reference, so the three functions can be exchanged. Timers here are created,
// started and removed through this service only.
WtpTimerService& wtp_timer_service() {
  static WtpTimerService s{default_create, default_start, default_remove};
  return s;
}
WtpPhoneStateWord& wtp_phone_state_word() {
  static WtpPhoneStateWord w = no_state_word;
  return w;
}

// Text beyond 1023 characters is cut off.
void wtp_trace(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // Passed as an argument and not as the format, so percent signs in the finished line are not
  // interpreted again.
  EsimTrace("%s", line);
}
void wtp_drop(WtpDrop reason) {
  if (reason < WTP_DROP_REASONS) ++g_state.drops[reason];
}
std::uint32_t wtp_drop_count(WtpDrop reason) { return reason < WTP_DROP_REASONS ? g_state.drops[reason] : 0; }

// Takes over the payload in either case. A null receiver is normal for a handle whose user was
// dropped in wtp_me_handle_released.
void wtp_send_up(Object* to, std::uint8_t* payload) {
  if (!to) {
    ComMgr_FreeMessage(payload);
    return;
  }
  Object_Send(to, CL_SEND_RESP, obj_word(wtp_self()), obj_word(payload), 0);
}
// The secure flag of the handle chooses WTLS, otherwise WDP. The payload is used up even if that
// layer does not exist.
void wtp_send_down(const WtpHandle* h, std::uint8_t* payload) {
  Object* lower = (h->flags & WTP_HF_SECURE) ? g_state.wtls : g_state.wdp;
  if (!lower) {
    wtp_trace("WTP:: no lower layer: message %2.2x dropped\n", payload[1]);
    ComMgr_FreeMessage(payload);
    return;
  }
  Object_Send(lower, CL_SEND_REQ, obj_word(wtp_self()), obj_word(payload), 0);
}

// The reset comes first because it clears g_state, including the two lower references fetched
// afterwards. Without a WTLS object, wtp_me_handle_req refuses secure handles. The three arguments
// are not used.
int WTPServer_Initialize(std::uint8_t, std::uint8_t, std::uint8_t) {
  wtp_trace("WTPServer_Initialize::\n");
  WTPServer_Reset();
  Object_New(&WTPServer_Class, &g_server);
  g_state.wtls = ComMgr_GetObject(WTLS_RESOURCE_ID);
  g_state.wdp = ComMgr_GetObject(WDP_RESOURCE_ID);
  return 0;
}

// Timers go first, as their records point to transactions and handles. Connections go after the
// handles, which share them and do not free them. The last line empties the lists of pointers that
// are now dead.
void WTPServer_Reset() {
  for (const WtpTimerRecord& t : g_state.timers) wtp_timer_service().remove(t.id);
  g_state.timers.clear();
  for (WtpTransaction* tr : g_state.open) wtp_free_transaction(tr);
  for (WtpTransaction* tr : g_state.finished) wtp_free_transaction(tr);
  for (WtpSendNode* n : g_state.queue) free_node(n);
  for (WtpSendNode* n : g_state.sent) free_node(n);
  for (WtpHandle* h : g_state.handles) free_handle(h);
  for (WtpHandle* h : g_state.waiting) free_handle(h);
  for (WtpConnection* c : g_state.connections) delete c;
  unref(g_state.wtls);
  unref(g_state.wdp);
  g_state = WtpState{};
}

// The sixth number covers datagrams still queued and those accepted but not yet reported as sent.
// A PDU held back for joining is in neither list and is not counted.
WtpCounts wtp_counts() {
  return {g_state.handles.size(), g_state.connections.size(), g_state.open.size(), g_state.finished.size(),
          g_state.waiting.size(), g_state.queue.size() + g_state.sent.size(), g_state.timers.size()};
}

// Searches granted and autocreated handles only; those in the waiting list have not been given an
// id yet.
WtpHandle* wtp_handle_by_id(std::uint8_t id) {
  for (WtpHandle* h : g_state.handles)
    if (h->id == id) return h;
  return nullptr;
}
const std::vector<WtpTransaction*>& wtp_open_transactions() { return g_state.open; }

// Finished transactions do not count, so they hold up neither a release nor a redirect.
bool wtp_handle_busy(const WtpHandle* h) {
  for (const WtpTransaction* tr : g_state.open)
    if (tr->handle == h) return true;
  return false;
}

// Drops what the handle still had to send, including a PDU held back for joining, without telling
// the transactions behind it.
void wtp_handle_forget_queued(WtpHandle* h) {
  for (auto it = g_state.queue.begin(); it != g_state.queue.end();) {
    // The head is out at the lower layer; its answer still comes.
    if ((*it)->handle_id == h->id && it != g_state.queue.begin()) {
      free_node(*it);
      it = g_state.queue.erase(it);
    } else {
      ++it;
    }
  }
  os_mem_free(h->concat_pdu);
  h->concat_pdu = nullptr;
  h->concat_length = 0;
  wtp_timer_stop(h, kTimerConcat);
}

// Ends the handle completely; h is invalid afterwards. Its transactions have to be gone before, as
// with abort_transactions or after a wtp_handle_busy check, because they point to it.
void wtp_me_remove_handle(WtpHandle* h) {
  erase_one(g_state.handles, h);
  erase_one(g_state.waiting, h);
  // A timer left behind would hand WTPServer_TimeOut a pointer to freed memory.
  wtp_timers_destroy(h);
  if (WtpConnection* c = h->conn) {
    bool shared = false;
    // The handle has already left both lists, so a match here is a different handle still using
    // the connection.
    for (WtpHandle* x : g_state.handles) shared = shared || x->conn == c;
    for (WtpHandle* x : g_state.waiting) shared = shared || x->conn == c;
    if (!shared) {
      wtp_timers_destroy(c);
      wtp_trace("WTP_ME::Connection 0x%2.2x removed.\n", c->id);
      erase_one(g_state.connections, c);
      delete c;
    } else {
      // The connection lives on, so it takes over this handle's entries before they are freed with
      // it.
      c->tpis.insert(c->tpis.end(), h->tpis.begin(), h->tpis.end());
    }
  }
  if (h->id) wtp_trace("WTP_ME:: Handle 0x%2.2x removed.\n", h->id);
  else wtp_trace("WTP_ME:: Handle without ID removed.\n");
  free_handle(h);
}

// Takes ownership of pdu. The length must be above 0, since a node of length 0 is treated as a
// user's datagram.
void wtp_al_send_pdu(WtpHandle* h, std::uint16_t tr_ref, std::uint8_t* pdu, std::size_t length) {
  auto* n = new WtpSendNode;
  n->data = pdu;
  n->length = length;
  n->tr_refs[0] = tr_ref;
  n->handle_id = h->id;
  wtp_al_send(n);
}

// Gives the largest datagram by bearer. Unsegmented, that is 1480 for SMS, 2814 for USSD or CSD
// and 8014 for others; segmented, 1480 for CSD and 128 for the rest.
std::size_t wtp_max_packet(const WtpHandle* h, bool segmented) {
  const std::uint8_t bearer = h->conn ? h->conn->bearer_kind : h->bearer_kind;
  std::size_t n;
  if (!segmented) n = bearer == WAP_BEARER_SMS ? 1480 : (bearer == WAP_BEARER_USSD || bearer == WAP_BEARER_CSD) ? 2814 : 8014;
  else n = bearer == WAP_BEARER_CSD ? 1480 : 128;
  // A secure handle gives up 32 bytes: a segmented SMS handle has 96 instead of 128, an
  // unsegmented USSD handle 2782 instead of 2814.
  return (h->flags & WTP_HF_SECURE) ? n - 32 : n;
}
std::size_t wtp_max_packet(const WtpHandle* h) { return wtp_max_packet(h, !(h->flags & WTP_HF_NON_SEG)); }

// Looks up the ticks for codes 1 to 7 by bearer; code 5 gives 8333 on CSD, 4583 on USSD and 2500
// otherwise. Other codes give 0, which wtp_timer_start treats as a failure. tr may be null.
std::uint16_t wtp_timer_ticks(const WtpTransaction* tr, std::uint8_t code) {
  static constexpr std::uint16_t kDefault[7] = {2500, 1875, 208, 416, 2500, 2083, 2083};
  static constexpr std::uint16_t kCsd[7] = {208, 83, 20, 83, 8333, 20833, 20833};
  static constexpr std::uint16_t kUssd[7] = {7500, 416, 208, 416, 4583, 5000, 5000};
  if (code < 1 || code > 7) return 0;
  const WtpHandle* h = tr ? tr->handle : nullptr;
  const std::uint8_t bearer = h ? (h->conn ? h->conn->bearer_kind : h->bearer_kind) : 0;
  if (bearer == WAP_BEARER_CSD) return kCsd[code - 1];
  if (bearer == WAP_BEARER_USSD) return kUssd[code - 1];
  return kDefault[code - 1];
}

// The code fixes both the duration and the type that object must have: a WtpTransaction for 1 to
// 7, a WtpHandle for the joining timer and for 0x60 to 0x7F. Starting a timer that already runs
// restarts it, so an object has at most one for each code.
void wtp_timer_start(void* object, std::uint8_t code) {
  std::uint16_t ticks = 0;
  if (code >= 1 && code <= 7) ticks = wtp_timer_ticks(static_cast<WtpTransaction*>(object), code);
  else if (code == kTimerConcat) ticks = 1;
  else if (code >= 0x60 && code <= 0x7F) ticks = WTP_DISCONNECT_TICKS;
  else if (code >= 0x40) ticks = WTP_TRANSACTION_OBJECT_TICKS;
  if (ticks == 0) {
    wtp_trace("WTP_AL::Timer start failed...\n");
    return;
  }
  wtp_timer_stop(object, code);
  // The tag has 8 bits and repeats after 256 starts, which is why WTPServer_TimeOut compares the
  // id as well.
  const std::uint8_t tag = g_state.tag_counter++;
  wtp_trace("WTP_AL:: Time__create_timer\n");
  const std::uint16_t id = wtp_timer_service().create(tag, wtp_self());
  // An id of 0 means that no timer was created. No record is kept, so nothing will expire.
  if (id == 0) {
    wtp_trace("WTP_AL::Timer start failed...\n");
    return;
  }
  wtp_timer_service().start(id, ticks);
  g_state.timers.push_back({object, id, code, tag});
  if (code >= 1 && code <= 7)
    wtp_trace("WTP_AL::Starting timer 0x%2.2x of transaction TID 0x%4.4x: %d ticks.\n", code,
              static_cast<WtpTransaction*>(object)->tid, ticks);
  else if (code >= 0x60 && code <= 0x7F)
    wtp_trace("WTP_AL::Starting timer 0x%2.2x of (disconnect) handle ID 0x%2.2x: %d ticks.\n", code,
              static_cast<WtpHandle*>(object)->id, ticks);
  else
    wtp_trace("WTP_AL::Starting timer 0x%2.2x: %d ticks.\n", code, ticks);
}

// Code 0 stops every timer of the object; another code stops only that one. Stopping a timer that
// is not running does nothing.
void wtp_timer_stop(void* object, std::uint8_t code) {
  for (auto it = g_state.timers.begin(); it != g_state.timers.end();) {
    if (it->object == object && (code == 0 || it->code == code)) {
      wtp_trace("WTP_AL::timer_stop.\n");
      wtp_timer_service().remove(it->id);
      it = g_state.timers.erase(it);
    } else {
      ++it;
    }
  }
}

// Has to be called before the object is deleted, because the records keep its bare address.
void wtp_timers_destroy(void* object) {
  for (auto it = g_state.timers.begin(); it != g_state.timers.end();) {
    if (it->object == object) {
      wtp_trace("WTP_AL::timer 0x%2.2x has been destroyed.\n", it->code);
      wtp_timer_service().remove(it->id);
      it = g_state.timers.erase(it);
    } else {
      ++it;
    }
  }
}
