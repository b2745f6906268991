// The packet services of WTP: dispatch of events to transactions and the packet operations
// the transaction machines act with. UI task only.
#include <algorithm>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "port/byte_order.h"
#include "wap/wtp/wtp_state.h"

namespace {

constexpr std::uint8_t kErrHandle = 0x82, kErrConnection = 0x83, kErrTransaction = 0x84;
constexpr std::uint8_t kCodeInvalidPrimitive = 1, kCodeInvalidContext = 3, kCodeConnectFail = 1;
constexpr std::uint8_t kWdpErrorType = 2, kWtlsErrorType = 0x40;

WtpState& S() { return wtp_state(); }

WtpTransaction* find_tid(std::uint16_t tid, const WtpHandle* h, bool* finished = nullptr) {
  for (WtpTransaction* tr : S().open)
    if (tr->tid == tid && tr->handle == h) {
      if (finished) *finished = false;
      return tr;
    }
  for (WtpTransaction* tr : S().finished)
    if (tr->tid == tid && tr->handle == h) {
      if (finished) *finished = true;
      return tr;
    }
  return nullptr;
}

bool has_finished(const WtpHandle* h) {
  for (const WtpTransaction* tr : S().finished)
    if (tr->handle == h) return true;
  return false;
}

std::uint8_t run_machine(WtpTransaction* tr, WtpEvent* ev) {
  auto m = (tr->flags & WTP_TF_INITIATOR) ? wtp_machines().initiator : wtp_machines().responder;
  std::uint8_t resume = 0;
  if (m) resume = m(tr, ev);
  else {
    wtp_trace("WTP_PS:: No transaction machine: transaction TID %d ended.\n", tr->tid & 0x7FFF);
    tr->flags |= WTP_TF_DROP;
  }
  if (wtp_tr_alive(tr)) {
    tr->resume = resume;
    if (tr->flags & WTP_TF_DROP) wtp_ps_cleanup(tr);
  }
  return resume;
}

WtpTransaction* new_transaction(WtpHandle* h) {
  auto* tr = new WtpTransaction;
  tr->handle = h;
  S().open.push_back(tr);
  return tr;
}

// The responder's transaction for a peer's Invoke.
WtpTransaction* wtp_no_create(WtpEvent* ev) {
  WtpTransaction* tr = new_transaction(ev->handle);
  tr->flags = WTP_TF_RESPONDER | (ev->pdu.byte3 & WTP_INVOKE_CLASS);
  tr->tid = static_cast<std::uint16_t>(ev->pdu.tid ^ WTP_TID_RESPONDER);
  tr->ref = static_cast<std::uint16_t>(ev->pdu.tid | WTP_TID_RESPONDER);
  return tr;
}

// Abort the transaction on the peer's behalf (a PDU it should not have sent).
void abort_by_peer_error(WtpTransaction* tr) {
  tr->status = 0x101;
  wtp_ps_send_abort(tr);
  wtp_ps_abort_ind(tr);
  wtp_ps_cleanup(tr);
}

void send_bare_abort(WtpHandle* h, std::uint16_t tid, std::uint8_t reason) {
  WtpPdu a;
  a.type = WTP_PDU_ABORT;
  a.flags = WTP_ABORT_PROVIDER;
  a.tid = tid;
  a.byte3 = reason;
  std::uint8_t buf[4];
  const std::size_t n = wtp_pdu_write(a, nullptr, 0, buf, sizeof buf);
  auto* p = static_cast<std::uint8_t*>(os_mem_alloc(n));
  std::memcpy(p, buf, n);
  wtp_al_send_pdu(h, 0xFFFF, p, n);
}

void on_pdu(WtpEvent* ev) {
  WtpHandle* h = ev->handle;
  const std::uint16_t t = ev->pdu.tid;
  const std::uint16_t t2 = t ^ WTP_TID_RESPONDER;
  const bool rid = (ev->pdu.flags & WTP_RID) != 0;
  bool fin = false;
  WtpTransaction* tr = find_tid(t2, h, &fin);
  switch (ev->code) {
    case WTP_PDU_INVOKE: {
      if (!rid && has_finished(h) && tr && (t & WTP_TID_RESPONDER)) {
        abort_by_peer_error(tr);
        return;
      }
      if (tr) {
        run_machine(tr, ev);
        return;
      }
      if ((ev->pdu.byte3 & WTP_INVOKE_CLASS) == 0) {
        tr = wtp_no_create(ev);
        run_machine(tr, ev);
        if (wtp_tr_alive(tr)) tr->packets.clear();
        return;
      }
      const std::uint16_t v = wtp_ps_verify_tid(h, t);
      if (v == WTP_TID_DUPLICATE) {
        send_bare_abort(h, t2, WTP_REASON_INVALIDTID);
        return;
      }
      tr = wtp_no_create(ev);
      ev->value = v;
      run_machine(tr, ev);
      return;
    }
    case WTP_PDU_RESULT:
    case WTP_PDU_SEG_RESULT:
      if (!(t & WTP_TID_RESPONDER)) {
        if (WtpTransaction* own = find_tid(t, h)) abort_by_peer_error(own);
        return;
      }
      if (tr && fin) {
        if (ev->code == WTP_PDU_RESULT) wtp_trace("WTP_PS:: Duplicate by the network\n");
        else run_machine(tr, ev);
        return;
      }
      if (tr) run_machine(tr, ev);
      return;
    case WTP_PDU_ACK: {
      const bool tve = (ev->pdu.flags & WTP_TVE_TOK) != 0;
      if (!rid && !tve && tr && fin) return;
      if (tve && ((tr && fin) || wtp_ps_verify_tid(h, t2) != WTP_TID_VALID)) {
        send_bare_abort(h, t2, WTP_REASON_INVALIDTID);
        return;
      }
      if (tr) run_machine(tr, ev);
      return;
    }
    case WTP_PDU_ABORT:
      if (!tr && !(t & WTP_TID_RESPONDER)) tr = find_tid(t, h, &fin);
      if (!tr || (!rid && fin)) return;
      run_machine(tr, ev);
      return;
    case WTP_PDU_SEG_INVOKE:
    case WTP_PDU_NACK:
      if (tr) run_machine(tr, ev);
      return;
    default:
      if (tr) {
        tr->status = 0x101;
        ev->code = WTP_PDU_ABORT;
        run_machine(tr, ev);
      } else {
        wtp_trace("WTP_PS::Abort with no existing transaction, drop.\n");
      }
  }
}

void lower_error(WtpEvent* ev) {
  WtpHandle* h = ev->handle;
  const auto* e = static_cast<const MsgError*>(ev->record);
  bool dead = false;
  if (e->error_type == kWdpErrorType && e->error_code == 3) {
    wtp_trace("WTP_PS:: WDP_ERROR_IND, WDP_SEND_FAIL\n");
    wtp_ps_error_ind(h, 2, 3, h->id);
    dead = true;
  } else if (e->error_type == kWdpErrorType && e->error_code == 8) {
    wtp_trace("WTP_PS:: WTP_ERROR_CONNECT_DROPPED\n");
    wtp_ps_error_ind(h, kErrConnection, 2, h->id);
    dead = true;
  } else if (e->error_type == kWdpErrorType && e->error_code == 10) {
    wtp_trace("WTP_PS:: WDP_ERROR_TYPE_BEARER\n");
    wtp_ps_error_ind(h, 2, 10, h->id);
    dead = true;
  } else if (e->error_type == kWdpErrorType && (e->error_code == 9 || e->error_code == 12)) {
    wtp_trace(e->error_code == 9 ? "WTP_PS:: WTP_WCMP_ERROR\n" : "WTP_PS:: ICMP_ERROR.\n");
    wtp_ps_error_ind(h, e->error_type, e->error_code, e->value);
    dead = true;
  } else if (e->error_type == kWtlsErrorType) {
    wtp_trace("WTP_PS:: Received WTLS_ERRTYP_PROTOCOL, ABORTING\n");
    wtp_ps_error_ind(h, kWtlsErrorType, 0x49, h->id);
    dead = true;
  } else {
    wtp_trace("WTP_PS:: NEED_MORE_INFO.\n");
    wtp_ps_error_ind(h, e->error_type, e->error_code, e->value);
  }
  if (dead && h->conn) h->conn->state = WTP_C_DEAD;
  // The error names no transaction: every one of the handle ends, so none waits forever.
  std::vector<WtpTransaction*> mine;
  for (WtpTransaction* tr : S().open)
    if (tr->handle == h) mine.push_back(tr);
  for (WtpTransaction* tr : mine) {
    tr->status = static_cast<std::uint16_t>(0x200 | e->error_code);
    wtp_ps_abort_ind(tr);
    wtp_ps_cleanup(tr);
  }
}

void connection_failure(WtpEvent* ev) {
  WtpTransaction* tr = nullptr;
  if (!wtp_tr_find_by_ref(ev->ref, &tr) || !tr) return;
  WtpHandle* h = tr->handle;
  const std::uint16_t word = wtp_phone_state_word()();
  wtp_trace("WTP_PS:: WTP_CONNECTION_ERROR, WTP_ERROR_CONNECT_FAIL\n");
  wtp_ps_error_ind(h, kErrConnection, (word == 4 || word == 5) ? 3 : kCodeConnectFail, h->id);
  if (h->conn) h->conn->state = WTP_C_DEAD;
  wtp_ps_finish(tr);
  wtp_ps_cleanup(tr);
}

void user_event(WtpEvent* ev) {
  WtpHandle* h = ev->handle;
  WtpTransaction* tr = nullptr;
  switch (ev->code) {
    case WTP_EV_INVOKE_REQ: {
      const auto* r = static_cast<const MsgInvoke*>(ev->record);
      if (!h->conn) {
        wtp_ps_error_ind(h, kErrHandle, kCodeInvalidContext, h->id);
        return;
      }
      tr = new_transaction(h);
      tr->flags = WTP_TF_INITIATOR | (r->flags & WTP_TF_CLASS) | (h->flags & WTP_HF_USER_ACK ? WTP_TF_USER_ACK : 0);
      tr->ref = r->transaction;
      WtpConnection* c = h->conn;
      // The first invoke to a peer carries TIDnew: the peer holds no TID of ours it could
      // trust, and asks for a verification (Tve) before it goes on.
      if (!c->tid_used) tr->flags |= WTP_TF_TIDNEW;
      c->tid_used = true;
      c->tid_word = static_cast<std::uint16_t>(c->tid_word + 1);
      if (c->tid_word >= 0x8000) {
        c->tid_word = 0;
        tr->flags |= WTP_TF_TIDNEW;
      }
      tr->tid = c->tid_word;
      if ((r->flags & WTP_TF_CLASS) > (h->flags & WTP_HF_CLASS)) {
        os_mem_free(ev->data);  // a class the handle does not carry
      } else {
        tr->data = ev->data;
        tr->length = ev->length;
      }
      ev->data = nullptr;
      ev->length = 0;
      if (c->state == WTP_C_DEAD) {
        S().open.erase(std::find(S().open.begin(), S().open.end(), tr));
        S().finished.push_back(tr);
        tr->finished = true;
      }
      run_machine(tr, ev);
      return;
    }
    case WTP_EV_RESULT_REQ:
    case WTP_EV_INVOKE_RES:
    case WTP_EV_RESULT_RES: {
      if (!wtp_tr_find_by_ref(ev->ref, &tr) || !tr) {
        wtp_trace("WTP_PS:: Sent Response WTP_ERROR_IND WTP_HANDLE_ERROR WTP_ERROR_INVALID_CONTEXT\n");
        wtp_ps_error_ind(h, kErrHandle, kCodeInvalidContext, h->id);
        return;
      }
      const bool initiator = (tr->flags & WTP_TF_INITIATOR) != 0;
      const bool wrong = ev->code == WTP_EV_RESULT_RES ? !initiator : initiator;
      if (wrong) {
        wtp_trace("WTP_PS:: Sent Response WTP_ERROR_IND WTP_TRANSACTION_ERROR WTP_ERROR_INVALID_PRIMITIVE\n");
        wtp_ps_error_ind(h, kErrTransaction, kCodeInvalidPrimitive, tr->ref);
        if (tr->handle->conn) tr->handle->conn->state = WTP_C_DEAD;
        return;
      }
      if (ev->code == WTP_EV_RESULT_REQ) {
        // The result's message becomes the transaction's outgoing data.
        os_mem_free(tr->data);
        tr->data = ev->data;
        tr->length = ev->length;
        tr->packets.clear();
        tr->next_psn = 0;
        tr->group_start = 0;
        ev->data = nullptr;
        ev->length = 0;
      } else {
        const auto* r = static_cast<const MsgTrRes*>(ev->record);
        tr->exit_info.assign(r->exit_info, r->exit_info + std::min<std::size_t>(r->exit_length, MSG_EXIT_INFO_CAP));
      }
      run_machine(tr, ev);
      return;
    }
    case WTP_EV_DATA_SENT:
      if (wtp_tr_find_by_ref(ev->ref, &tr) && tr) run_machine(tr, ev);
      return;
    case WTP_EV_ABORT_REQ:
      if (!wtp_tr_find_by_ref(ev->ref, &tr) || !tr) {
        wtp_trace("WTP_PS::Abort with no existing transaction, drop.\n");
        return;
      }
      tr->flags |= WTP_TF_USER_ABORT;
      if (tr->handle->conn && tr->handle->conn->state == WTP_C_DEAD) {
        wtp_ps_clean(tr);
        wtp_ps_finish(tr);
        wtp_ps_cleanup(tr);
        return;
      }
      run_machine(tr, ev);
      return;
    default:
      return;
  }
}

WtpPacket* held(WtpTransaction* tr, std::uint8_t psn) {
  for (auto& p : tr->packets)
    if (p->psn == psn) return p.get();
  return nullptr;
}

std::uint8_t* heap_copy(const std::uint8_t* p, std::size_t n) {
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc(n ? n : 1));
  if (n) std::memcpy(out, p, n);
  return out;
}

void send_bytes(WtpTransaction* tr, const std::uint8_t* p, std::size_t n) {
  wtp_al_send_pdu(tr->handle, tr->ref, heap_copy(p, n), n);
}

// Ack PDU with optional TPIs; answers the bytes.
std::vector<std::uint8_t> ack_pdu(const WtpTransaction* tr, std::uint8_t flags, bool psn_tpi, std::uint8_t psn,
                                  const std::vector<std::uint8_t>* info) {
  WtpPdu a;
  a.type = WTP_PDU_ACK;
  a.flags = flags;
  a.tid = tr->tid;
  if (info && !info->empty()) {
    WtpTpi& t = a.tpis[a.tpi_count++];
    t.identity = WTP_TPI_INFO;
    t.length = static_cast<std::uint8_t>(info->size());
    std::memcpy(t.bytes.data(), info->data(), info->size());
  }
  if (psn_tpi) {
    WtpTpi& t = a.tpis[a.tpi_count++];
    t.identity = WTP_TPI_PSN;
    t.length = 1;
    t.bytes[0] = psn;
  }
  std::vector<std::uint8_t> out(3 + wtp_tpis_size(a.tpis.data(), a.tpi_count));
  wtp_pdu_write(a, nullptr, 0, out.data(), out.size());
  return out;
}

std::uint8_t last_held_psn(const WtpTransaction* tr) {
  std::uint8_t last = 0;
  for (const auto& p : tr->packets) last = std::max(last, p->psn);
  return last;
}

bool single_unsegmented(const WtpTransaction* tr) {
  return tr->packets.size() == 1 && tr->packets[0]->psn == 0 && (tr->packets[0]->flags & WTP_PF_LAST) && tr->group_start <= 1;
}

}  // namespace

bool wtp_tr_alive(const WtpTransaction* tr) {
  return std::find(S().open.begin(), S().open.end(), tr) != S().open.end() ||
         std::find(S().finished.begin(), S().finished.end(), tr) != S().finished.end();
}

void wtp_free_transaction(WtpTransaction* tr) {
  os_mem_free(tr->data);
  delete tr;
}

std::uint8_t wtp_tr_find_by_tid(std::uint16_t tid, const WtpHandle* h, WtpTransaction** out) {
  bool fin = false;
  WtpTransaction* tr = find_tid(tid, h, &fin);
  if (out) *out = tr;
  return tr ? (fin ? 0x81 : 0x80) : 0;
}

std::uint8_t wtp_tr_find_by_ref(std::uint16_t ref, WtpTransaction** out) {
  for (WtpTransaction* tr : S().open)
    if (tr->ref == ref) {
      *out = tr;
      return 0x80;
    }
  for (WtpTransaction* tr : S().finished)
    if (tr->ref == ref) {
      *out = tr;
      return 0x81;
    }
  *out = nullptr;
  return 0;
}
WtpTransaction* wtp_tr_by_ref(std::uint16_t ref) {
  WtpTransaction* tr = nullptr;
  wtp_tr_find_by_ref(ref, &tr);
  return tr;
}

void wtp_ps_event(WtpEvent* ev) {
  if (ev->code <= 15) on_pdu(ev);
  else if (ev->code == WTP_EV_LOWER_ERROR) lower_error(ev);
  else if (ev->code == WTP_EV_CONN_FAIL) connection_failure(ev);
  else if (ev->code == WTP_EV_TIMER) {
    WtpTransaction* tr = ev->tr;
    wtp_trace("WTP:: PS_EVENT:: WTP_PS_TIMEOUT.transaction 0x%8.8x: TID 0x%4.4x,handle 0x%4.4x expired. WTP_NO\n",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(tr)), tr->tid, tr->handle->id);
    run_machine(tr, ev);
  } else {
    user_event(ev);
  }
  if (ev->length) os_mem_free(ev->data);
  ev->data = nullptr;
  ev->length = 0;
}

std::uint16_t wtp_ps_verify_tid(const WtpHandle* h, std::uint16_t tid) {
  const std::uint16_t w = h->conn ? h->conn->tid_word : 0;
  const std::uint16_t t1 = tid & 0x7FFF;
  wtp_trace("WTP_PS:: Verifying TID %d, handle TID counter %d.\n", t1, w & 0x7FFF);
  for (const WtpTransaction* tr : S().open)
    if (tr->handle == h && (tr->tid & 0x7FFF) == t1) return WTP_TID_VALID;
  if (tid < w) return (w - t1) < 12 ? WTP_TID_VERIFY : WTP_TID_VALID;
  const auto d = static_cast<std::uint16_t>(t1 - w);
  if (d == 0) return WTP_TID_DUPLICATE;
  if (d > 12) return WTP_TID_VERIFY;
  return WTP_TID_VALID;
}

WtpPacket* wtp_ps_build_packet(WtpTransaction* tr) {
  WtpHandle* h = tr->handle;
  if (h->refuses_sar && !(h->flags & WTP_HF_NON_SEG)) {
    wtp_trace("WTP_PS::SAR NOT SUPPORTED BY SERVER, Create packet with WTP_HP_NON_SEG \n");
    h->flags |= WTP_HF_NON_SEG;
  }
  const std::uint32_t offset = tr->packets.empty() ? 0 : tr->packets.back()->data_end;
  if (!tr->packets.empty() && (offset >= tr->length || (tr->packets.back()->flags & WTP_PF_LAST))) return nullptr;
  const bool initiator = (tr->flags & WTP_TF_INITIATOR) != 0;
  const std::uint8_t psn = tr->next_psn;
  if (tr->packets.size() > WTP_PSN_MAX) {
    tr->status = WTP_STATUS_TOO_LONG;
    return nullptr;
  }
  WtpPdu pdu;
  // The TPIs waiting on the transaction, its handle and its connection go with this packet.
  std::vector<WtpTpi> tpis;
  for (auto* list : {&tr->tpis, &h->tpis, h->conn ? &h->conn->tpis : nullptr})
    if (list) {
      tpis.insert(tpis.end(), list->begin(), list->end());
      list->clear();
    }
  if (tpis.size() > WTP_PDU_TPIS_MAX) tpis.resize(WTP_PDU_TPIS_MAX);
  for (const WtpTpi& t : tpis) pdu.tpis[pdu.tpi_count++] = t;
  const std::size_t tpi_bytes = wtp_tpis_size(pdu.tpis.data(), pdu.tpi_count);
  std::size_t header = psn == 0 ? (initiator ? 4 : 3) : 4;
  std::size_t take;
  const bool non_seg = (h->flags & WTP_HF_NON_SEG) != 0;
  if (psn == 0 && header + tpi_bytes + tr->length <= wtp_max_packet(h, false)) {
    take = tr->length;
  } else if (non_seg) {
    tr->status = WTP_STATUS_TOO_LONG;
    return nullptr;
  } else {
    const std::size_t seg = wtp_max_packet(h, true);
    take = std::min<std::size_t>(seg - header - tpi_bytes, tr->length - offset);
  }
  const bool last = offset + take >= tr->length;
  pdu.type = psn == 0 ? (initiator ? WTP_PDU_INVOKE : WTP_PDU_RESULT) : (initiator ? WTP_PDU_SEG_INVOKE : WTP_PDU_SEG_RESULT);
  pdu.tid = tr->tid;
  std::uint8_t pflags = 0;
  if (last) {
    pdu.flags |= WTP_TTR;
    pflags |= WTP_PF_LAST;
    if (non_seg || (psn == 0)) pdu.flags |= WTP_GTR;
  } else if ((tr->flags & WTP_TF_CLASS) && psn % 4 == 3) {
    pdu.flags |= WTP_GTR;
  }
  if (pdu.flags & WTP_GTR) pflags |= WTP_PF_GROUP_END;
  if (pdu.type == WTP_PDU_INVOKE)
    pdu.byte3 = static_cast<std::uint8_t>((tr->flags & WTP_TF_CLASS) | ((tr->flags & WTP_TF_USER_ACK) ? WTP_INVOKE_UP : 0) |
                                          ((tr->flags & WTP_TF_TIDNEW) ? WTP_INVOKE_TIDNEW : 0));
  else if (header == 4)
    pdu.byte3 = psn;
  auto p = std::make_unique<WtpPacket>();
  p->pdu.resize(header + tpi_bytes + take);
  p->pdu_length = wtp_pdu_write(pdu, tr->data ? tr->data + offset : nullptr, take, p->pdu.data(), p->pdu.size());
  p->data_start = offset;
  p->data_end = static_cast<std::uint32_t>(offset + take);
  p->psn = psn;
  p->flags = pflags;
  p->tpi_length = static_cast<std::uint8_t>(tpi_bytes);
  // Acknowledged groups are not sent again.
  for (auto& old : tr->packets)
    if (old->psn < tr->group_start) old->pdu.clear();
  tr->next_psn = static_cast<std::uint8_t>(psn + 1);
  tr->packets.push_back(std::move(p));
  return tr->packets.back().get();
}

void wtp_ps_send_packet(WtpTransaction* tr, WtpPacket* p) {
  if (!p || p->pdu.empty()) return;
  tr->last_sent_psn = p->psn;
  tr->last_flags = p->flags;
  send_bytes(tr, p->pdu.data(), p->pdu.size());
}

bool wtp_ps_rebuild_packet(WtpTransaction* tr, WtpPacket* p) {
  if ((tr->flags & WTP_TF_TVE_ASKED) && tr->stored_ack.size() == 3 && (tr->stored_ack[0] & WTP_TVE_TOK)) {
    std::vector<std::uint8_t> ack = tr->stored_ack;
    ack[0] |= WTP_RID;
    send_bytes(tr, ack.data(), ack.size());
    return true;
  }
  if (!p) return false;
  p->flags &= static_cast<std::uint8_t>(~WTP_PF_RESEND);
  const std::size_t header = p->psn == 0 ? ((tr->flags & WTP_TF_INITIATOR) ? 4 : 3) : 4;
  if (p->pdu.empty()) {
    if (p->tpi_length != 0 || !tr->data) return false;
    WtpPdu pdu;
    pdu.type = p->psn == 0 ? ((tr->flags & WTP_TF_INITIATOR) ? WTP_PDU_INVOKE : WTP_PDU_RESULT)
                           : ((tr->flags & WTP_TF_INITIATOR) ? WTP_PDU_SEG_INVOKE : WTP_PDU_SEG_RESULT);
    pdu.tid = tr->tid;
    pdu.flags = static_cast<std::uint8_t>(((p->flags & WTP_PF_LAST) ? WTP_TTR : 0) | ((p->flags & WTP_PF_GROUP_END) ? WTP_GTR : 0));
    if (header == 4) pdu.byte3 = p->psn == 0 ? static_cast<std::uint8_t>(tr->flags & WTP_TF_CLASS) : p->psn;
    p->pdu.resize(header + p->data_end - p->data_start);
    wtp_pdu_write(pdu, tr->data + p->data_start, p->data_end - p->data_start, p->pdu.data(), p->pdu.size());
    p->pdu_length = p->pdu.size();
  }
  if (p->pdu_length != header + p->tpi_length + (p->data_end - p->data_start)) return false;
  p->pdu[0] |= WTP_RID;
  p->rid = 1;
  return true;
}

WtpPacket* wtp_ps_next_resend(WtpTransaction* tr) {
  for (auto& p : tr->packets)
    if (p->flags & WTP_PF_RESEND) return p.get();
  return nullptr;
}

std::uint8_t wtp_ps_reassemble(WtpTransaction* tr, WtpEvent* ev) {
  const WtpPdu& pdu = ev->pdu;
  std::uint8_t psn;
  if (pdu.type == WTP_PDU_INVOKE) {
    tr->flags = (tr->flags & ~WTP_TF_CLASS) | (pdu.byte3 & WTP_INVOKE_CLASS);
    if (pdu.byte3 & WTP_INVOKE_UP) tr->flags |= WTP_TF_UP | WTP_TF_USER_ACK;
    psn = 0;
  } else if (pdu.type == WTP_PDU_RESULT) {
    psn = 0;
  } else if (pdu.type == WTP_PDU_SEG_INVOKE || pdu.type == WTP_PDU_SEG_RESULT) {
    psn = pdu.byte3;
  } else {
    wtp_trace("WTP:: **Panic!!** @ reassembly.\n");
    return 3;
  }
  wtp_trace("WTP_PS::Reassembly:  PSN %d", psn);
  const bool rid = (pdu.flags & WTP_RID) != 0;
  if (held(tr, psn)) {
    if (rid && tr->complete && (held(tr, psn)->flags & WTP_PF_LAST)) {
      wtp_trace(" is a retransmitted trailer.\n");
      return 2;
    }
    if (rid) wtp_trace(" is a retransmission\n");
    else wtp_trace(" is a duplicate. Dumped.\n");
    return 1;
  }
  if (tr->complete || psn < tr->group_start) {
    wtp_trace(" is a duplicate. Dumped.\n");
    return 1;
  }
  if (tr->received + pdu.data_length > tr->handle->sdu_size) {
    // The message outgrows what the handle's user takes: aborted, its segments freed.
    wtp_trace(" exceeds the SDU size %u: aborted.\n", static_cast<unsigned>(tr->handle->sdu_size));
    wtp_drop(WTP_DROP_SDU_SIZE);
    tr->packets.clear();
    tr->received = 0;
    tr->status = 0x100 | WTP_REASON_MESSAGETOOLARGE;
    tr->flags &= ~WTP_TF_USER_ABORT;
    wtp_ps_send_abort(tr);
    wtp_ps_abort_ind(tr);
    tr->flags |= WTP_TF_DROP;
    return WTP_REASON_MESSAGETOOLARGE;
  }
  bool have_info = !tr->exit_info.empty();
  for (std::size_t i = 0; i < pdu.tpi_count; ++i) {
    const WtpTpi& t = pdu.tpis[i];
    if (t.identity == WTP_TPI_PSN) continue;
    if (t.identity == WTP_TPI_INFO) {
      if (!have_info) tr->exit_info.assign(t.bytes.begin(), t.bytes.begin() + t.length);
      have_info = true;
    } else if (tr->tpis.size() < WTP_PDU_TPIS_MAX) {
      WtpTpi err{};
      err.identity = WTP_TPI_ERROR;
      err.length = t.identity == WTP_TPI_ERROR ? (t.length > 2 ? 2 : 0) : 1;
      if (t.identity == WTP_TPI_ERROR && t.length > 2) {
        err.bytes[0] = 0x20;
        err.bytes[1] = t.bytes[0];
      } else if (t.identity != WTP_TPI_ERROR) {
        err.bytes[0] = static_cast<std::uint8_t>(0x10 + t.identity);
      }
      if (err.length) tr->tpis.push_back(err);
    }
  }
  auto p = std::make_unique<WtpPacket>();
  p->pdu.assign(pdu.data, pdu.data + pdu.data_length);
  p->pdu_length = pdu.data_length;
  p->psn = psn;
  p->rid = rid;
  if (pdu.flags & WTP_TTR) p->flags |= WTP_PF_LAST | WTP_PF_GROUP_END;
  if (pdu.flags & WTP_GTR) p->flags |= WTP_PF_GROUP_END;
  tr->last_flags = p->flags;
  tr->received += static_cast<std::uint32_t>(pdu.data_length);
  auto it = std::find_if(tr->packets.begin(), tr->packets.end(), [psn](const auto& q) { return q->psn > psn; });
  const bool first_of_group = psn == tr->group_start;
  tr->packets.insert(it, std::move(p));
  wtp_trace(first_of_group ? " is the first packet of group\n" : " is the last received packet\n");
  return 0;
}

std::uint16_t wtp_ps_group_check(WtpTransaction* tr) {
  wtp_trace("WTP_PS::Group_check: ");
  if (tr->packets.empty()) {
    wtp_trace("No packets.\n");
    return WTP_GROUP_MISSING;
  }
  if (tr->group_start == 0 && tr->packets.front()->psn != 0) {
    wtp_trace(", packet 0 missing.\n");
    return WTP_GROUP_MISSING;
  }
  // The current group runs from group_start to the first held packet that ends a group.
  int end = -1;
  for (const auto& p : tr->packets)
    if (p->psn >= tr->group_start && (p->flags & WTP_PF_GROUP_END)) {
      end = p->psn;
      break;
    }
  std::uint32_t expected = tr->group_start;
  std::uint32_t group_bytes = 0;
  for (const auto& p : tr->packets) {
    if (p->psn < tr->group_start) continue;
    if (end >= 0 && p->psn > end) break;
    if (p->psn != expected) {
      wtp_trace(", packet %u missing\n", static_cast<unsigned>(expected));
      return WTP_GROUP_MISSING;
    }
    group_bytes += static_cast<std::uint32_t>(p->pdu.size());
    ++expected;
  }
  if (end < 0) {
    wtp_trace(", no leading packets\n");
    return WTP_GROUP_MISSING;
  }
  wtp_trace(". Merging group data. Group length %u OK", static_cast<unsigned>(group_bytes));
  for (auto& p : tr->packets)
    if (p->psn >= tr->group_start && p->psn <= end) p->flags |= WTP_PF_MERGED;
  tr->group_start = static_cast<std::uint8_t>(end + 1);
  if (held(tr, static_cast<std::uint8_t>(end))->flags & WTP_PF_LAST) {
    wtp_trace(". Merging transaction data");
    os_mem_free(tr->data);
    tr->data = static_cast<std::uint8_t*>(os_mem_alloc(tr->received ? tr->received : 1));
    std::uint32_t pos = 0;
    for (auto& p : tr->packets) {
      if (!p->pdu.empty()) std::memcpy(tr->data + pos, p->pdu.data(), p->pdu.size());
      pos += static_cast<std::uint32_t>(p->pdu.size());
    }
    tr->length = pos;
    tr->complete = true;
    wtp_trace(". Data length %u OK", static_cast<unsigned>(pos));
  }
  wtp_trace("\n");
  return WTP_GROUP_COMPLETE;
}

void wtp_ps_send_ack(WtpTransaction* tr) {
  const bool tpi = !single_unsegmented(tr);
  const std::vector<std::uint8_t> a = ack_pdu(tr, 0, tpi, last_held_psn(tr), nullptr);
  send_bytes(tr, a.data(), a.size());
}

void wtp_ps_send_ack_info(WtpTransaction* tr) {
  const bool tpi = !single_unsegmented(tr);
  tr->stored_ack = ack_pdu(tr, 0, tpi, last_held_psn(tr), &tr->exit_info);
  send_bytes(tr, tr->stored_ack.data(), tr->stored_ack.size());
}

void wtp_ps_resend_ack(WtpTransaction* tr) {
  std::vector<std::uint8_t> a = tr->stored_ack.empty() ? ack_pdu(tr, 0, !single_unsegmented(tr), last_held_psn(tr), nullptr)
                                                       : tr->stored_ack;
  a[0] |= WTP_RID;
  send_bytes(tr, a.data(), a.size());
}

void wtp_ps_send_tid_ack(WtpTransaction* tr) {
  tr->stored_ack = ack_pdu(tr, WTP_TVE_TOK, false, 0, nullptr);
  if (tr->flags & WTP_TF_INITIATOR) tr->flags &= ~WTP_TF_TVE_ASKED;
  else tr->flags |= WTP_TF_TVE_SENT;
  send_bytes(tr, tr->stored_ack.data(), tr->stored_ack.size());
}

void wtp_ps_send_nack(WtpTransaction* tr) {
  wtp_trace("WTP_PS::Send Nack PDU: ");
  const std::uint8_t last = last_held_psn(tr);
  const unsigned size = tr->packets.empty() ? 1u : static_cast<unsigned>(last - tr->group_start + 1);
  std::vector<std::uint8_t> missing;
  for (unsigned psn = tr->group_start; psn <= last && !tr->packets.empty(); ++psn)
    if (!held(tr, static_cast<std::uint8_t>(psn))) missing.push_back(static_cast<std::uint8_t>(psn));
  if (tr->packets.empty()) missing.push_back(0);
  WtpPdu n;
  n.type = WTP_PDU_NACK;
  n.tid = tr->tid;
  if (missing.size() * 100 < size * 75) {
    wtp_trace(" request packet:");
    for (std::uint8_t m : missing) wtp_trace(" %d", m);
    n.byte3 = static_cast<std::uint8_t>(missing.size());
    n.nack_psns = missing.data();
  } else {
    wtp_trace(" request whole group");
    n.byte3 = 0;
    for (auto it = tr->packets.begin(); it != tr->packets.end();) {
      if ((*it)->psn >= tr->group_start) {
        wtp_trace(" Removing packet PSN %d", (*it)->psn);
        tr->received -= static_cast<std::uint32_t>((*it)->pdu.size());
        it = tr->packets.erase(it);
      } else {
        ++it;
      }
    }
  }
  wtp_trace("\n");
  std::vector<std::uint8_t> out(4 + n.byte3);
  wtp_pdu_write(n, nullptr, 0, out.data(), out.size());
  send_bytes(tr, out.data(), out.size());
}

std::uint16_t wtp_ps_ack(WtpTransaction* tr, const WtpEvent* ev) {
  wtp_trace("WTP_PS::Ack: ");
  std::uint8_t psn = 0;
  for (std::size_t i = 0; i < ev->pdu.tpi_count; ++i)
    if (ev->pdu.tpis[i].identity == WTP_TPI_PSN && ev->pdu.tpis[i].length >= 1) psn = ev->pdu.tpis[i].bytes[0];
  const bool tve = (ev->pdu.flags & WTP_TVE_TOK) != 0;
  if (tr->flags & WTP_TF_TVE_SENT) {
    tr->flags &= ~WTP_TF_TVE_SENT;
    if (tve) {
      wtp_trace(" Ack OK\n");
      tr->flags |= WTP_TF_TID_VERIFIED;
      return 0;
    }
    wtp_trace(" TID rejected.\n");
    return WTP_TID_DUPLICATE;
  }
  if (tve) {
    wtp_trace(" TID verification requested.\n");
    tr->flags |= WTP_TF_TVE_ASKED;
    return WTP_TID_VERIFY;
  }
  if (psn < tr->last_sent_psn) {
    wtp_trace(". Bad ack.\n");
    return 1;
  }
  if (psn > tr->last_sent_psn) {
    wtp_trace(". Delayed ack?\n");
    return 1;
  }
  tr->group_start = static_cast<std::uint8_t>(psn + 1);
  for (auto& p : tr->packets)
    if (p->psn <= psn) {
      p->pdu.clear();
      p->flags &= static_cast<std::uint8_t>(~WTP_PF_RESEND);
    }
  wtp_trace(" PSN %d acknowledged.\n", psn);
  return 0;
}

std::uint8_t wtp_ps_nack(WtpTransaction* tr, const WtpEvent* ev) {
  wtp_trace("WTP_PS::Nack: ");
  const std::uint8_t count = ev->pdu.byte3;
  if (count == 0) {
    wtp_trace("Requesting all packets:\n");
    for (auto& p : tr->packets)
      if (p->psn >= tr->group_start && p->psn <= tr->last_sent_psn) p->flags |= WTP_PF_RESEND;
    return 0;
  }
  for (std::uint8_t i = 0; i < count; ++i) {
    const std::uint8_t psn = ev->pdu.nack_psns[i];
    if (psn < tr->group_start || psn > tr->last_sent_psn || !held(tr, psn)) {
      wtp_trace(" Evil nack requesting weirdo packets. Bad nack.\n");
      return 1;
    }
  }
  for (std::uint8_t i = 0; i < count; ++i) {
    wtp_trace(" resend packet %d", ev->pdu.nack_psns[i]);
    held(tr, ev->pdu.nack_psns[i])->flags |= WTP_PF_RESEND;
  }
  wtp_trace("\n");
  return 0;
}

void wtp_ps_send_abort(WtpTransaction* tr) {
  WtpPdu a;
  a.type = WTP_PDU_ABORT;
  a.flags = (tr->flags & WTP_TF_USER_ABORT) ? WTP_ABORT_USER : WTP_ABORT_PROVIDER;
  a.tid = tr->tid;
  a.byte3 = static_cast<std::uint8_t>(tr->status & 0xFF);
  std::vector<WtpTpi> tpis = tr->tpis;
  tr->tpis.clear();
  if (tpis.size() > WTP_PDU_TPIS_MAX) tpis.resize(WTP_PDU_TPIS_MAX);
  for (const WtpTpi& t : tpis) a.tpis[a.tpi_count++] = t;
  std::vector<std::uint8_t> out(4 + wtp_tpis_size(a.tpis.data(), a.tpi_count));
  wtp_pdu_write(a, nullptr, 0, out.data(), out.size());
  send_bytes(tr, out.data(), out.size());
}

std::uint16_t wtp_ps_retry(WtpTransaction* tr) {
  if (tr->status == 0) tr->status = 0xF0;
  else if (tr->status >= 0xF0 && tr->status < 0xF2) ++tr->status;
  else if (tr->status == 0xF2) {
    tr->status = 0x100;
    return WTP_RETRIES_EXHAUSTED;
  }
  return 0;
}

std::uint8_t wtp_ps_abort_code(WtpTransaction* tr, const WtpEvent* ev) {
  if (ev->code == WTP_EV_ABORT_REQ) {
    tr->flags |= WTP_TF_USER_ABORT;
    tr->status = static_cast<std::uint16_t>(0x400 | (ev->value & 0xFF));
    return 1;
  }
  if (ev->code == WTP_PDU_ABORT) {
    const std::uint8_t type = ev->pdu.flags & 0x07;
    const std::uint16_t hi = type == WTP_ABORT_PROVIDER ? 3 : type == WTP_ABORT_USER ? 4 : 8;
    tr->status = static_cast<std::uint16_t>(hi << 8 | ev->pdu.byte3);
    if (tr->status == (0x300 | WTP_REASON_NOTIMPLEMENTEDSAR)) {
      tr->handle->refuses_sar = 1;
      return 3;
    }
    return 2;
  }
  tr->status = static_cast<std::uint16_t>(0x200 | (ev->value & 0xFF));
  return 2;
}

void wtp_ps_data_sent_ind(WtpTransaction* tr) {
  if (tr->flags & WTP_TF_SENT_REPORTED) return;
  tr->flags |= WTP_TF_SENT_REPORTED;
  wtp_trace("WTP_NO:: Send Response WTP_DATA_SENT_IND.\n");
  MsgHandleRef r{0, tr->handle->id, tr->ref};
  wtp_send_up(tr->handle->user, msg_pack_handle_ref(WTP_DATA_SENT_IND, &r));
}

void wtp_ps_abort_ind(WtpTransaction* tr) {
  if ((tr->flags & WTP_TF_CLASS) == 0) return;
  wtp_trace("WTP_PS:: Send response: WTP_ABORT_IND_IND.\n");
  MsgAbortInd a{0, tr->handle->id, tr->ref, static_cast<std::uint8_t>(tr->status >> 8),
                static_cast<std::uint8_t>(tr->status & 0xFF)};
  wtp_send_up(tr->handle->user, msg_pack_abort_ind(WTP_ABORT_IND_IND, &a));
}

void wtp_ps_error_ind(WtpHandle* h, std::uint8_t type, std::uint8_t code, std::uint16_t value) {
  MsgError e{};
  e.handle = h->id;
  e.error_type = type;
  e.value = value;
  e.error_code = code;
  wtp_send_up(h->user, msg_pack_wtp_error(WTP_ERROR_IND, &e));
}

void wtp_ps_invoke_ind(WtpTransaction* tr) {
  MsgTrInd r{};
  r.handle = tr->handle->id;
  r.tr_ref = tr->ref;
  r.flags = static_cast<std::uint8_t>(tr->flags & (WTP_TF_CLASS | WTP_TF_USER_ACK));
  r.length = tr->length;
  r.data = tr->data;
  tr->data = nullptr;
  tr->length = 0;
  const bool initiator = (tr->flags & WTP_TF_INITIATOR) != 0;
  if (tr->handle->flags & WTP_HF_INLINE) {
    wtp_send_up(tr->handle->user, msg_pack_tr_ind_inline(initiator ? WTP_RESULT_INLINE_IND : WTP_INVOKE_INLINE_IND, &r));
    os_mem_free(r.data);
  } else if (initiator) {
    wtp_send_up(tr->handle->user, msg_pack_result_ind(WTP_RESULT_IND_CONS, &r));
  } else {
    wtp_send_up(tr->handle->user, msg_pack_tr_ind(WTP_INVOKE_IND_CONS, &r));
  }
}

void wtp_ps_clean(WtpTransaction* tr) {
  tr->packets.clear();
  tr->stored_ack.clear();
}

void wtp_ps_finish(WtpTransaction* tr) {
  wtp_trace("WTP_PS:: TID %d finishing.\n", tr->tid & 0x7FFF);
  auto it = std::find(S().open.begin(), S().open.end(), tr);
  if (it != S().open.end()) {
    S().open.erase(it);
    S().finished.push_back(tr);
  }
  tr->finished = true;
  WtpHandle* h = tr->handle;
  h->tpis.insert(h->tpis.end(), tr->tpis.begin(), tr->tpis.end());
  tr->tpis.clear();
}

void wtp_ps_cleanup(WtpTransaction* tr) {
  wtp_trace("WTP_PS:: TID %d cleanup.\n", tr->tid & 0x7FFF);
  auto& open = S().open;
  auto& fin = S().finished;
  if (auto it = std::find(open.begin(), open.end(), tr); it != open.end()) open.erase(it);
  if (auto it = std::find(fin.begin(), fin.end(), tr); it != fin.end()) fin.erase(it);
  wtp_timers_destroy(tr);
  WtpHandle* h = tr->handle;
  if (WtpConnection* c = h->conn) {
    const std::uint16_t t = tr->tid & 0x7FFF;
    if (t > c->tid_word && t - c->tid_word < 16 && t > 1 && c->tid_word > 1) c->tid_word = t;
  }
  wtp_free_transaction(tr);
  if (h->state == WTP_H_FREE && !h->user && !wtp_handle_busy(h)) {
    bool any = false;
    for (const WtpTransaction* x : fin) any = any || x->handle == h;
    if (!any) wtp_me_remove_handle(h);
  }
}
