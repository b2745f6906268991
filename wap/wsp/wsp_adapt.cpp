#include "wap/wsp/wsp_adapt.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "wap/primitives/wsp_trace.h"

namespace {

struct MethodRow {
  std::uint8_t request_id;
  std::uint8_t pdu_type;
  std::uint8_t answer_id;
};
constexpr std::size_t kMethods = 7;
constexpr std::array<MethodRow, kMethods> kMethodRows = {{
    {WSP_HTTP_GET_REQ, 0x40, 7},
    {WSP_HTTP_OPTIONS_REQ, 0x41, 17},
    {WSP_HTTP_HEAD_REQ, 0x42, 11},
    {WSP_HTTP_DELETE_REQ, 0x43, 19},
    {WSP_HTTP_TRACE_REQ, 0x44, 15},
    {WSP_HTTP_POST_REQ, 0x60, 9},
    {WSP_HTTP_PUT_REQ, 0x61, 13},
}};

template <typename T>
T* take(T** p) {
  T* v = *p;
  *p = nullptr;
  return v;
}
template <typename T>
void release(T** p) {
  os_mem_free(*p);
  *p = nullptr;
}

}  // namespace

std::uint8_t wsp_method_pdu_type(std::uint16_t key) {
  if ((key >> 8) != WSP_RESOURCE) return 0;
  for (const MethodRow& m : kMethodRows)
    if (m.request_id == (key & 0xFF)) return m.pdu_type;
  return 0;
}

std::uint8_t wsp_method_answer_id(std::uint8_t pdu_type) {
  for (const MethodRow& m : kMethodRows)
    if (m.pdu_type == pdu_type) return m.answer_id;
  return 0;
}

void WSPSMethodInvokeReq::FREE(WSPSMethodInvokeReq* r) {
  WspTraceScope t("WSPSMethodInvokeReq::FREE");
  release(&r->uri);
  release(&r->headers);
  release(&r->body);
}
void WSPSUnitMethodInvokeReq::FREE(WSPSUnitMethodInvokeReq* r) {
  WspTraceScope t("WSPSUnitMethodInvokeReq::FREE");
  release(&r->uri);
  release(&r->headers);
  release(&r->body);
}
void WSPSConnectReq::FREE(WSPSConnectReq* r) {
  WspTraceScope t("WSPSConnectReq::FREE");
  release(&r->headers);
  release(&r->caps);
}
void WSPSConnectCnf::FREE(WSPSConnectCnf* r) {
  WspTraceScope t("WSPSConnectCnf::FREE");
  release(&r->headers);
  release(&r->caps);
}
void WSPSDisconnectInd::FREE(WSPSDisconnectInd* r) {
  WspTraceScope t("WSPSDisconnectInd::FREE");
  release(&r->addresses);
  release(&r->headers);
  release(&r->body);
}
void WSPSMethodResultRes::FREE(WSPSMethodResultRes* r) {
  WspTraceScope t("WSPSMethodResultRes::FREE");
  release(&r->headers);
}
void WSPSPushAbortReq::FREE(WSPSPushAbortReq*) { WspTraceScope t("WSPSPushAbortReq::FREE"); }

namespace {
void invoke_from(WSPSMethodInvokeReq* out, std::uint8_t number, std::uint16_t key, std::uint16_t uri_length,
                 std::uint8_t** uri, std::uint8_t** headers, std::uint16_t headers_length) {
  *out = WSPSMethodInvokeReq{};
  out->request_number = number;
  out->pdu_type = wsp_method_pdu_type(key);
  out->uri_length = uri_length;
  out->uri = take(uri);
  out->headers = take(headers);
  out->headers_length = headers_length;
}
}  // namespace

std::uint16_t adapt_WSPHttpReq_to_SUnitMethodInvokeReq(WSPHttpReq* in, std::uint16_t key, WSPSUnitMethodInvokeReq* out) {
  wsp_trace("Adaption from WSPHttpReq to SUnitMethodInvokeReq\n");
  invoke_from(out, in->transaction, key, in->uri_length, &in->uri, &in->headers, in->header_length);
  return S_UNIT_METHOD_INVOKE_REQ;
}
std::uint16_t adapt_WSPHttpReq_to_SMethodInvokeReq(WSPHttpReq* in, std::uint16_t key, std::uint8_t tid,
                                                   WSPSMethodInvokeReq* out) {
  wsp_trace("Adaption from WSPHttpReq to SMethodInvokeReq\n");
  invoke_from(out, in->transaction, key, in->uri_length, &in->uri, &in->headers, in->header_length);
  out->tid = tid;
  return S_METHOD_INVOKE_REQ;
}
std::uint16_t adapt_WSPHttpExReq_to_SUnitMethodInvokeReq(WSPHttpExReq* in, std::uint16_t key,
                                                         WSPSUnitMethodInvokeReq* out) {
  wsp_trace("Adaption from WSPHttpExReq to SUnitMethodInvokeReq\n");
  invoke_from(out, in->transaction, key, in->uri_length, &in->uri, &in->headers, in->header_length);
  out->body = take(&in->body);
  out->body_length = in->body_length;
  return S_UNIT_METHOD_INVOKE_REQ;
}
std::uint16_t adapt_WSPHttpExReq_to_SMethodInvokeReq(WSPHttpExReq* in, std::uint16_t key, std::uint8_t tid,
                                                     WSPSMethodInvokeReq* out) {
  wsp_trace("Adaption from WSPHttpExReq to SMethodInvokeReq\n");
  invoke_from(out, in->transaction, key, in->uri_length, &in->uri, &in->headers, in->header_length);
  out->body = take(&in->body);
  out->body_length = in->body_length;
  out->tid = tid;
  return S_METHOD_INVOKE_REQ;
}
std::uint16_t adapt_WSPHttpAbortReq_to_SMethodAbortReq(const WSPHttpAbortReq* in, WSPSMethodAbortReq* out) {
  wsp_trace("Adaption from WSPHttpAbortReq to SMethodAbortReq\n");
  out->request_number = in->transaction;
  return S_METHOD_ABORT_REQ;
}
std::uint16_t adapt_WSPConfirmedPushInf_to_SConfirmedPushRes(const WSPConfirmedPushInf* in, WSPSConfirmedPushRes* out) {
  wsp_trace("Adaption from WSPConfirmedPushInf to SConfirmedPushRes\n");
  *out = WSPSConfirmedPushRes{in->transaction, 0, nullptr};
  return S_CONFIRMED_PUSH_RES;
}
std::uint16_t adapt_WSPConfirmedPushAbortReq_to_SPushAbortReq(const WSPConfirmedPushAbortReq* in, WSPSPushAbortReq* out) {
  wsp_trace("Adaption from WSPConfirmedPushAbortReq to SPushAbortReq\n");
  *out = WSPSPushAbortReq{in->transaction, in->reason};
  return S_PUSH_ABORT_REQ;
}
std::uint16_t assemble_SConnectReq(std::uint8_t* headers, std::uint32_t headers_length, std::uint8_t* caps,
                                   std::uint32_t caps_length, WSPSConnectReq* out) {
  wsp_trace("Adaption: assemble_SConnectReq\n");
  *out = WSPSConnectReq{headers_length, headers, caps_length, caps};
  return S_CONNECT_REQ;
}

namespace {
std::uint16_t result_to_resp(WSPSMethodResultInd* in, WSPHttpResp* out) {
  *out = WSPHttpResp{};
  out->transaction = in->request_number;
  out->status = in->status;
  out->headers = take(&in->headers);
  out->header_length = static_cast<std::uint16_t>(in->headers_length);
  out->body = take(&in->body);
  out->body_length = in->body_length;
  return static_cast<std::uint16_t>(WSP_RESOURCE << 8 | wsp_method_answer_id(in->pdu_type));
}
}  // namespace

std::uint16_t adapt_SUnitMethodResultInd_to_WSPHttpResp(WSPSMethodResultInd* in, WSPHttpResp* out) {
  wsp_trace("Adaption from SUnitMethodResultInd to WSPHttpResp\n");
  return result_to_resp(in, out);
}
std::uint16_t adapt_SMethodResultInd_to_WSPHttpResp(WSPSMethodResultInd* in, WSPHttpResp* out) {
  wsp_trace("Adaption from SMethodResultInd to WSPHttpResp\n");
  return result_to_resp(in, out);
}
std::uint16_t adapt_SUnitPushInd_to_WSPPushInd(WSPSPushInd* in, WSPPushInd* out) {
  wsp_trace("Adaption from SUnitPushInd to WSPPushInd\n");
  *out = WSPPushInd{static_cast<std::uint16_t>(in->headers_length), take(&in->headers), in->body_length, take(&in->body),
                    take(&in->originator)};
  return 0x2914;
}
std::uint16_t adapt_SPushInd_to_WSPPushInd(WSPSPushInd* in, WSPPushInd* out) {
  wsp_trace("Adaption from SPushInd to WSPPushInd\n");
  *out = WSPPushInd{static_cast<std::uint16_t>(in->headers_length), take(&in->headers), in->body_length, take(&in->body),
                    take(&in->originator)};
  return 0x2914;
}
std::uint16_t adapt_SPushInd_to_WSPConfirmedPushCons(WSPSPushInd* in, WSPConfirmedPushCons* out) {
  wsp_trace("Adaption from SPushInd to WSPConfirmedPushCons\n");
  *out = WSPConfirmedPushCons{static_cast<std::uint16_t>(in->headers_length), take(&in->headers), in->body_length,
                              take(&in->body), in->push_id};
  return 0x2915;
}
std::uint16_t adapt_SPushAbortInd_to_WSPConfirmedPushAbortInd(const WSPSAbortInd* in, WSPConfirmedPushAbortInd* out) {
  wsp_trace("Adaption from SPushAbortInd to WSPConfirmedPushAbortInd\n");
  out->transaction = in->number;
  return 0x291A;
}
std::uint16_t adapt_SMethodAbortInd_to_WSPHttpAbortInd(const WSPSAbortInd* in, WSPHttpAbortInd* out) {
  *out = WSPHttpAbortInd{in->number, in->reason};
  return 0x2918;
}

char* wsp_text_copy(const char* text) {
  if (!text || !text[0]) return nullptr;
  const std::size_t n = std::strlen(text);
  auto* out = static_cast<char*>(os_mem_alloc(n + 1));
  std::memcpy(out, text, n + 1);
  return out;
}

char* wsp_push_originator(const MsgUnitdataInd* d) {
  if (!d || d->address_present != 1) return nullptr;
  const MsgPeerAddress& p = d->peer;
  if (p.address_kind == 0 && p.address_length >= 2) {
    // A GSM address {digits, type of number, BCD digits}, as the SMS bearer passes it on.
    std::uint8_t field[SMS_ADDRESS_FIELD] = {};
    std::memcpy(field, p.address, std::min<std::size_t>({p.address_length, sizeof field, MSG_PEER_ADDRESS_CAP}));
    if (field[0] > SMS_ADDRESS_DIGITS) return nullptr;
    char text[SMS_ADDRESS_TEXT + 2] = {};
    gsm_address_decode(field, text);
    return wsp_text_copy(text);
  }
  if (p.address_kind == 1 && p.address_length == 4) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", p.address[0], p.address[1], p.address[2], p.address[3]);
    return wsp_text_copy(text);
  }
  return nullptr;
}
