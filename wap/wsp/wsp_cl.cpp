// The connectionless machine: one WSP PDU per request in a WTP unit-data datagram, replies
// matched to their requests by transaction id, pushes handed to the push application, and
// every outstanding request aborted when the lower layer fails. UI task only.
#include "wap/wsp/wsp_cl.h"

#include <cstdio>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "wap/primitives/layer_primitives.h"
#include "wap/primitives/wsp_trace.h"
#include "wap/wsp/wsp_hdr.h"
#include "wap/wsp/wsp_pdu.h"
#include "wap/wsp/wsp_server.h"

namespace {

constexpr std::uint8_t kReasonTidReused = 2;
// A unit-data primitive carries a 16-bit length.
constexpr std::uint32_t kDatagramMax = 0xFFFF;

WspClCounts g_counts;

tWSP_CLTransaction* transaction_of(tWSP_Node* n) { return reinterpret_cast<tWSP_CLTransaction*>(n); }

void dest_transaction(tWSP_CLTransaction* t) {
  t->node.wsp_node_unlink();
  os_mem_free(t);
}

void unref(Object* o) {
  if (o) Object_Send0(o, CL_RELEASE_REF);
}

// The request's answer ends here: the abort goes to its requester (the reference with it).
void abort_transaction(tWSP_CLTransaction* t, std::uint8_t reason) {
  Object* requester = t->requester;
  t->requester = nullptr;
  send_SMethodAbortInd(requester, t->request_number, reason);
  dest_transaction(t);
}

std::uint8_t* copy_of(const std::uint8_t* data, std::uint32_t length) {
  if (!data || !length) return nullptr;
  auto* copy = static_cast<std::uint8_t*>(os_mem_alloc(length));
  std::memcpy(copy, data, length);
  return copy;
}

// A datagram whose sender the bearer names must come from the session's gateway.
bool from_gateway(tWSP_Session* s, const MsgUnitdataInd* d) {
  if (!d->address_present || d->peer.address_kind != 1 || !s->bearer || !wsp_bearer_is_ip(s->bearer->type)) return true;
  unsigned a[4];
  char tail;
  if (std::sscanf(bearer_text(s->bearer->address), "%u.%u.%u.%u%c", &a[0], &a[1], &a[2], &a[3], &tail) != 4)
    return true;
  if (d->peer.address_length != 4) return false;
  for (int i = 0; i < 4; ++i)
    if (d->peer.address[i] != a[i]) return false;
  return true;
}

void on_invoke(tWSP_Session* s, Object* sender, WSPSUnitMethodInvokeReq* in) {
  wsp_trace("Got S_UNIT_METHOD_INVOKE_REQ\n");
  tWSP_CLSession* cl = wsp_cl(s);
  const std::uint8_t tid = ++cl->transaction_counter;
  wsp_trace("The WAP TId is %d\n", tid);
  if (tWSP_CLTransaction* old = wsp_node_find_by_tid(s, tid)) abort_transaction(old, kReasonTidReused);

  auto* t = static_cast<tWSP_CLTransaction*>(mem_try_alloc(sizeof(tWSP_CLTransaction)));
  if (!t) {
    wsp_trace("Memory allocation error in CL\n");
    unref(sender);
    return;
  }
  *t = tWSP_CLTransaction{};
  t->tid = tid;
  t->pdu_type = in->pdu_type;
  t->request_number = in->request_number;
  t->requester = sender;  // the reference is now the transaction's
  cl->requests.wsp_list_add_head(&t->node);

  const bool post = in->pdu_type == WSP_PDU_POST || in->pdu_type == WSP_PDU_PUT;
  std::uint8_t* headers = nullptr;
  std::uint32_t headers_length = 0;
  if (in->headers && in->headers_length) {
    WspHdrBlock* merged = wsp_hdr_merge(s->headers, s->headers_length, in->headers, in->headers_length, post);
    if (!merged) {
      wsp_trace("Memory allocation error in CL\n");
      abort_transaction(t, WSP_ABORT_PROTOERR);
      return;
    }
    headers = merged->buffer;
    headers_length = merged->used;
    wsp_hdr_block_free(merged, false, true);
  } else {
    headers = copy_of(s->headers, s->headers_length);
    headers_length = headers ? s->headers_length : 0;
  }

  std::uint32_t length = 0;
  std::uint8_t* pdu = wsp_method_pdu_pack(in, post, headers, headers_length, false, tid, &length);
  if (length > kDatagramMax) {
    wsp_trace("CL request of %lu bytes is too long for a datagram\n", static_cast<unsigned long>(length));
    os_mem_free(pdu);
    abort_transaction(t, WSP_ABORT_PROTOERR);
    return;
  }
  MsgUnitdata u{};
  msg_clear_unitdata(&u);
  u.handle = s->handle;
  u.length = static_cast<std::uint16_t>(length);
  u.data = pdu;  // now the message's
  send_TRUnitDataReq(&u);
}

void on_reply(tWSP_Session* s, const std::uint8_t* pdu, std::uint32_t length) {
  wsp_trace("Got WSP_WAP_REPLY\n");
  tWSP_CLTransaction* t = wsp_node_find_by_tid(s, pdu[0]);
  if (!t) {
    wsp_trace("No match for CL Transaction\n");
    ++g_counts.unmatched;
    return;
  }
  WSPPduReply r{};
  if (!WSPPduReply::UNPACK(pdu, &r, length, false)) {
    // Never half-read: the request stays outstanding for a whole reply.
    wsp_trace("CL Reply refused: its lengths run past its end\n");
    ++g_counts.malformed;
    return;
  }
  WSPSMethodResultInd result{};
  result.request_number = t->request_number;
  result.status = r.status;
  result.pdu_type = t->pdu_type;
  result.headers = r.headers;
  result.headers_length = r.headers_length;
  result.body = r.data;
  result.body_length = r.data_length;
  r.headers = r.data = nullptr;
  Object* requester = t->requester;
  t->requester = nullptr;
  dest_transaction(t);
  send_SUnitMethodResultInd(requester, &result);
  os_mem_free(result.headers);
  os_mem_free(result.body);
  ++g_counts.replies;
}

void on_push(tWSP_Session* s, const std::uint8_t* pdu, std::uint32_t length, const MsgUnitdataInd* d) {
  wsp_trace("Got WSP_WAP_PUSH\n");
  WSPPduPush p{};
  if (!WSPPduPush::UNPACK(pdu, &p, length, false)) {
    wsp_trace("CL Push refused: its lengths run past its end\n");
    ++g_counts.malformed;
    return;
  }
  WSPSPushInd push{};
  push.headers = p.headers;
  push.headers_length = p.headers_length;
  push.body = p.data;
  push.body_length = p.data_length;
  push.push_id = wsp_cl(s)->transaction_counter;
  push.originator = wsp_push_originator(d);
  p.headers = p.data = nullptr;
  send_SUnitPushInd(&push);
  os_mem_free(push.headers);
  os_mem_free(push.body);
  os_mem_free(push.originator);
  ++g_counts.pushes;
}

void on_unitdata(tWSP_Session* s, MsgUnitdataInd* d) {
  std::uint8_t* pdu = d->data;  // the datagram is ours now
  d->data = nullptr;
  const std::uint32_t length = pdu ? d->length : 0;
  if (!from_gateway(s, d)) {
    wsp_trace("CL datagram from another sender than the gateway dropped\n");
    ++g_counts.foreign;
  } else if (length < 2) {
    wsp_trace("No Valid PDU in CL Transaction\n");
    ++g_counts.malformed;
  } else if (pdu[1] == WSP_PDU_REPLY) {
    on_reply(s, pdu, length);
  } else if (pdu[1] == WSP_PDU_PUSH) {
    on_push(s, pdu, length, d);
  } else {
    wsp_trace("No Valid PDU in CL Transaction\n");
    ++g_counts.malformed;
  }
  os_mem_free(pdu);
}

}  // namespace

tWSP_CLTransaction* wsp_node_find_by_tid(tWSP_Session* s, std::uint8_t tid) {
  for (tWSP_Node* n = wsp_cl(s)->requests.first; n; n = n->next)
    if (transaction_of(n)->tid == tid) return transaction_of(n);
  return nullptr;
}

tWSP_CLTransaction* wsp_node_find_by_number(tWSP_Session* s, std::uint8_t request_number) {
  for (tWSP_Node* n = wsp_cl(s)->requests.first; n; n = n->next)
    if (transaction_of(n)->request_number == request_number) return transaction_of(n);
  return nullptr;
}

void wsp_nodes_abort_all(tWSP_Session* s, std::uint8_t reason) {
  while (tWSP_Node* n = wsp_cl(s)->requests.first) abort_transaction(transaction_of(n), reason);
}

void wsp_cl_machine(tWSP_Session* s, Object* sender, std::uint16_t event, void* data) {
  if (!s || s->mode != WSP_MODE_CL) {
    if (event == S_UNIT_METHOD_INVOKE_REQ || event == WSP_E_CL_ABORT_REQ) unref(sender);
    return;
  }
  switch (event) {
    case S_UNIT_METHOD_INVOKE_REQ:
      on_invoke(s, sender, static_cast<WSPSUnitMethodInvokeReq*>(data));
      break;
    case WTP_UNITDATA_IND_KEY:
      on_unitdata(s, static_cast<MsgUnitdataInd*>(data));
      break;
    case WSP_E_CL_ABORT:
      wsp_nodes_abort_all(s, WSP_ABORT_DISCONNECT);
      wsp_trace("Got WSP_E_CL_ABORT\n");
      send_WSPCLFinished(s);
      break;
    case WSP_E_CL_ABORT_REQ: {
      wsp_trace("Got WSP_E_CL_ABORT_REQ\n");
      const auto* abort = static_cast<const WSPSMethodAbortReq*>(data);
      if (tWSP_CLTransaction* t = abort ? wsp_node_find_by_number(s, abort->request_number) : nullptr)
        abort_transaction(t, WSP_ABORT_USERDCR);
      unref(sender);
      break;
    }
    default:
      wsp_trace("Unknown message in CL: %d\n", event);
      break;
  }
}

WspClCounts wsp_cl_counts() { return g_counts; }
void wsp_cl_counts_reset() { g_counts = WspClCounts{}; }
