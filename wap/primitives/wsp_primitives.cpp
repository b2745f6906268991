#include "wap/primitives/wsp_primitives.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "wap/primitives/prim_io.h"
#include "wap/primitives/wsp_trace.h"

using wap_prim::Reader;
using wap_prim::Writer;

namespace {

constexpr const char* kDumpFormat = "0x%2.2lx, ";

std::uint8_t* begin_pack(std::size_t n, std::uint8_t transaction, std::uint8_t id, Writer* w) {
  std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(n));
  *w = Writer(p, n);
  w->u8(transaction);
  w->u8(id);
  return p;
}
void dump(const std::uint8_t* p) { wsp_hex_dump(4, "Qmx message", p, ComMgr_MessageSize(p), kDumpFormat); }

Reader begin_unpack(const std::uint8_t* payload, std::uint8_t* transaction) {
  Reader r(payload, ComMgr_MessageSize(payload));
  const std::uint8_t t = r.u8();
  if (transaction) *transaction = t;
  r.u8();
  return r;
}

template <typename T>
void release(T** p) {
  os_mem_free(*p);
  *p = nullptr;
}

}  // namespace

// --- WSPInitReq ------------------------------------------------------------------------------

std::uint8_t* WSPInitReq::PACK(std::uint8_t id, WSPInitReq* r) {
  WspTraceScope t("WSPInitReq::PACK");
  Writer w(nullptr, 0);
  std::uint8_t* p = begin_pack(WSP_INIT_REQ_BYTES, r->transaction, id, &w);
  w.le16(r->length);
  w.ptr(r->data);
  w.u8(r->flags);
  r->data = nullptr;
  dump(p);
  return p;
}
bool WSPInitReq::UNPACK(const std::uint8_t* payload, WSPInitReq* r) {
  WspTraceScope t("WSPInitReq::UNPACK");
  Reader rd = begin_unpack(payload, &r->transaction);
  r->length = rd.le16();
  r->data = static_cast<std::uint8_t*>(rd.ptr());
  r->flags = rd.u8();
  return rd.whole();
}
void WSPInitReq::FREE(WSPInitReq* r) {
  WspTraceScope t("WSPInitReq::FREE");
  release(&r->data);
}

// --- WSPHttpReq, WSPHttpExReq ------------------------------------------------------------------

std::uint8_t* WSPHttpReq::PACK(std::uint8_t id, WSPHttpReq* r) {
  WspTraceScope t("WSPHttpReq::PACK");
  Writer w(nullptr, 0);
  std::uint8_t* p = begin_pack(WSP_HTTP_REQ_BYTES, r->transaction, id, &w);
  w.le16(r->uri_length);
  w.ptr(r->uri);
  w.ptr(r->headers);
  w.le16(r->header_length);
  r->uri = nullptr;
  r->headers = nullptr;
  dump(p);
  return p;
}
bool WSPHttpReq::UNPACK(const std::uint8_t* payload, WSPHttpReq* r) {
  WspTraceScope t("WSPHttpReq::UNPACK");
  Reader rd = begin_unpack(payload, &r->transaction);
  r->uri_length = rd.le16();
  r->uri = static_cast<std::uint8_t*>(rd.ptr());
  r->headers = static_cast<std::uint8_t*>(rd.ptr());
  r->header_length = rd.le16();
  return rd.whole();
}
void WSPHttpReq::FREE(WSPHttpReq* r) {
  WspTraceScope t("WSPHttpReq::FREE");
  release(&r->uri);
  release(&r->headers);
}

std::uint8_t* WSPHttpExReq::PACK(std::uint8_t id, WSPHttpExReq* r) {
  WspTraceScope t("WSPHttpExReq::PACK");
  Writer w(nullptr, 0);
  std::uint8_t* p = begin_pack(WSP_HTTP_EX_REQ_BYTES, r->transaction, id, &w);
  w.le16(r->uri_length);
  w.ptr(r->uri);
  w.ptr(r->headers);
  w.le32(r->body_length);
  w.ptr(r->body);
  w.le16(r->header_length);
  r->uri = nullptr;
  r->headers = nullptr;
  r->body = nullptr;
  dump(p);
  return p;
}
bool WSPHttpExReq::UNPACK(const std::uint8_t* payload, WSPHttpExReq* r) {
  WspTraceScope t("WSPHttpExReq::UNPACK");
  Reader rd = begin_unpack(payload, &r->transaction);
  r->uri_length = rd.le16();
  r->uri = static_cast<std::uint8_t*>(rd.ptr());
  r->headers = static_cast<std::uint8_t*>(rd.ptr());
  r->body_length = rd.le32();
  r->body = static_cast<std::uint8_t*>(rd.ptr());
  r->header_length = rd.le16();
  return rd.whole();
}
void WSPHttpExReq::FREE(WSPHttpExReq* r) {
  WspTraceScope t("WSPHttpExReq::FREE");
  release(&r->uri);
  release(&r->headers);
  release(&r->body);
}

// --- answers with buffers ----------------------------------------------------------------------

std::uint8_t* WSPHttpResp::PACK(std::uint8_t id, WSPHttpResp* r) {
  WspTraceScope t("WSPHttpResp::PACK");
  Writer w(nullptr, 0);
  std::uint8_t* p = begin_pack(WSP_HTTP_RESP_BYTES, r->transaction, id, &w);
  w.le16(r->header_length);
  w.le32(r->body_length);
  w.ptr(r->body);
  w.ptr(r->headers);
  w.u8(r->status);
  r->body = nullptr;
  r->headers = nullptr;
  dump(p);
  return p;
}
bool WSPHttpResp::UNPACK(const std::uint8_t* payload, WSPHttpResp* r) {
  WspTraceScope t("WSPHttpResp::UNPACK");
  Reader rd = begin_unpack(payload, &r->transaction);
  r->header_length = rd.le16();
  r->body_length = rd.le32();
  r->body = static_cast<std::uint8_t*>(rd.ptr());
  r->headers = static_cast<std::uint8_t*>(rd.ptr());
  r->status = rd.u8();
  return rd.whole();
}
void WSPHttpResp::FREE(WSPHttpResp* r) {
  WspTraceScope t("WSPHttpResp::FREE");
  release(&r->body);
  release(&r->headers);
}

namespace {
template <typename R>
std::uint8_t* pack_push(const char* name, std::uint8_t id, R* r, std::uint8_t transaction, std::size_t size,
                        char** originator) {
  WspTraceScope t(name);
  Writer w(nullptr, 0);
  std::uint8_t* p = begin_pack(size, transaction, id, &w);
  w.le16(r->header_length);
  w.ptr(r->headers);
  w.le32(r->body_length);
  w.ptr(r->body);
  if (originator) {
    w.ptr(*originator);
    *originator = nullptr;
  }
  r->headers = nullptr;
  r->body = nullptr;
  dump(p);
  return p;
}
template <typename R>
bool unpack_push(const char* name, const std::uint8_t* payload, R* r, std::uint8_t* transaction, char** originator) {
  WspTraceScope t(name);
  Reader rd = begin_unpack(payload, transaction);
  r->header_length = rd.le16();
  r->headers = static_cast<std::uint8_t*>(rd.ptr());
  r->body_length = rd.le32();
  r->body = static_cast<std::uint8_t*>(rd.ptr());
  if (originator) *originator = static_cast<char*>(rd.ptr());
  return rd.whole();
}
}  // namespace

std::uint8_t* WSPPushInd::PACK(std::uint8_t id, WSPPushInd* r) {
  return pack_push("WSPPushInd::PACK", id, r, 0, WSP_PUSH_IND_BYTES, &r->originator);
}
bool WSPPushInd::UNPACK(const std::uint8_t* payload, WSPPushInd* r) {
  return unpack_push("WSPPushInd::UNPACK", payload, r, nullptr, &r->originator);
}
void WSPPushInd::FREE(WSPPushInd* r) {
  WspTraceScope t("WSPPushInd::FREE");
  release(&r->headers);
  release(&r->body);
  release(&r->originator);
}

std::uint8_t* WSPConfirmedPushCons::PACK(std::uint8_t id, WSPConfirmedPushCons* r) {
  return pack_push("WSPConfirmedPushCons::PACK", id, r, r->transaction, WSP_CONFIRMED_PUSH_CONS_BYTES, nullptr);
}
bool WSPConfirmedPushCons::UNPACK(const std::uint8_t* payload, WSPConfirmedPushCons* r) {
  return unpack_push("WSPConfirmedPushCons::UNPACK", payload, r, &r->transaction, nullptr);
}
void WSPConfirmedPushCons::FREE(WSPConfirmedPushCons* r) {
  WspTraceScope t("WSPConfirmedPushCons::FREE");
  release(&r->headers);
  release(&r->body);
}

std::uint8_t* WSPErrorInd::PACK(std::uint8_t id, WSPErrorInd* r) {
  WspTraceScope t("WSPErrorInd::PACK");
  Writer w(nullptr, 0);
  std::uint8_t* p = begin_pack(WSP_ERROR_IND_BYTES, 0, id, &w);
  w.u8(r->error_class);
  w.u8(r->error_code);
  w.ptr(r->buffer);
  w.le16(r->length);
  w.u8(r->byte);
  r->buffer = nullptr;
  dump(p);
  return p;
}
bool WSPErrorInd::UNPACK(const std::uint8_t* payload, WSPErrorInd* r) {
  WspTraceScope t("WSPErrorInd::UNPACK");
  Reader rd = begin_unpack(payload, nullptr);
  r->error_class = rd.u8();
  r->error_code = rd.u8();
  r->buffer = static_cast<std::uint8_t*>(rd.ptr());
  r->length = rd.le16();
  r->byte = rd.u8();
  return rd.whole();
}
void WSPErrorInd::FREE(WSPErrorInd* r) {
  WspTraceScope t("WSPErrorInd::FREE");
  release(&r->buffer);
}

// --- small primitives ----------------------------------------------------------------------------

#define WSP_NUMBER_AND_REASON(Name)                                       \
  std::uint8_t* Name::PACK(std::uint8_t id, Name* r) {                    \
    WspTraceScope t(#Name "::PACK");                                      \
    Writer w(nullptr, 0);                                                 \
    std::uint8_t* p = begin_pack(3, r->transaction, id, &w);              \
    w.u8(r->reason);                                                      \
    dump(p);                                                              \
    return p;                                                             \
  }                                                                       \
  bool Name::UNPACK(const std::uint8_t* payload, Name* r) {               \
    WspTraceScope t(#Name "::UNPACK");                                    \
    Reader rd = begin_unpack(payload, &r->transaction);                   \
    r->reason = rd.u8();                                                  \
    return rd.whole();                                                    \
  }                                                                       \
  void Name::FREE(Name*) { WspTraceScope t(#Name "::FREE"); }
WSP_NUMBER_AND_REASON(WSPHttpAbortInd)
WSP_NUMBER_AND_REASON(WSPConfirmedPushAbortReq)
#undef WSP_NUMBER_AND_REASON

#define WSP_NUMBER_ONLY(Name)                                             \
  std::uint8_t* Name::PACK(std::uint8_t id, Name* r) {                    \
    WspTraceScope t(#Name "::PACK");                                      \
    Writer w(nullptr, 0);                                                 \
    std::uint8_t* p = begin_pack(2, r->transaction, id, &w);              \
    dump(p);                                                              \
    return p;                                                             \
  }                                                                       \
  bool Name::UNPACK(const std::uint8_t* payload, Name* r) {               \
    WspTraceScope t(#Name "::UNPACK");                                    \
    Reader rd = begin_unpack(payload, &r->transaction);                   \
    return rd.whole();                                                    \
  }                                                                       \
  void Name::FREE(Name*) { WspTraceScope t(#Name "::FREE"); }
WSP_NUMBER_ONLY(WSPHttpAbortReq)
WSP_NUMBER_ONLY(WSPConfirmedPushInf)
WSP_NUMBER_ONLY(WSPConfirmedPushAbortInd)
#undef WSP_NUMBER_ONLY

#define WSP_ONE_BYTE(Name)                                                \
  std::uint8_t* Name::PACK(std::uint8_t id, Name* r) {                    \
    WspTraceScope t(#Name "::PACK");                                      \
    Writer w(nullptr, 0);                                                 \
    std::uint8_t* p = begin_pack(3, r->transaction, id, &w);              \
    w.u8(r->value);                                                       \
    dump(p);                                                              \
    return p;                                                             \
  }                                                                       \
  bool Name::UNPACK(const std::uint8_t* payload, Name* r) {               \
    WspTraceScope t(#Name "::UNPACK");                                    \
    Reader rd = begin_unpack(payload, &r->transaction);                   \
    r->value = rd.u8();                                                   \
    return rd.whole();                                                    \
  }                                                                       \
  void Name::FREE(Name*) { WspTraceScope t(#Name "::FREE"); }
WSP_ONE_BYTE(WSPDeInitReq)
WSP_ONE_BYTE(WSPBearerSuspendReq)
WSP_ONE_BYTE(WSPBearerResumeInd)
WSP_ONE_BYTE(WSPUserAckInf)
WSP_ONE_BYTE(WSPInitOKResp)
WSP_ONE_BYTE(WSPBearerSuspendResp)
WSP_ONE_BYTE(WSPDeInitOKResp)
WSP_ONE_BYTE(WSPIconOnInd)
#undef WSP_ONE_BYTE

std::uint8_t* WSPInitFailInd::PACK(std::uint8_t id, WSPInitFailInd* r) {
  WspTraceScope t("WSPInitFailInd::PACK");
  Writer w(nullptr, 0);
  std::uint8_t* p = begin_pack(4, r->transaction, id, &w);
  w.u8(r->b2);
  w.u8(r->b3);
  dump(p);
  return p;
}
bool WSPInitFailInd::UNPACK(const std::uint8_t* payload, WSPInitFailInd* r) {
  WspTraceScope t("WSPInitFailInd::UNPACK");
  Reader rd = begin_unpack(payload, &r->transaction);
  r->b2 = rd.u8();
  r->b3 = rd.u8();
  return rd.whole();
}
void WSPInitFailInd::FREE(WSPInitFailInd*) { WspTraceScope t("WSPInitFailInd::FREE"); }

// --- WSPUserAckCons (big-endian) ---------------------------------------------------------------------

std::uint8_t* WSPUserAckCons::PACK(std::uint8_t id, WSPUserAckCons* r) {
  WspTraceScope t("WSPUserAckCons::PACK");
  const std::uint8_t l3 = r->l3 <= WSP_USER_ACK_TEXT3_CAP ? r->l3 : WSP_USER_ACK_TEXT3_CAP;
  if (l3 != r->l3) wsp_trace("WSPUserAckCons: text 3 of %u bytes cut to %u\n", r->l3, l3);
  Writer w(nullptr, 0);
  std::uint8_t* p = begin_pack(24 + r->l1 + r->l2 + l3, r->transaction, id, &w);
  w.u8(r->b2);
  w.u8(r->b3);
  w.be16(r->v4);
  w.be32(r->w6);
  w.be32(r->w10);
  w.be16(r->v14);
  w.be16(r->v16);
  w.u8(r->b18);
  w.u8(r->b19);
  w.u8(r->l1);
  w.bytes(r->s1, r->l1);
  w.u8(r->l2);
  w.bytes(r->s2, r->l2);
  w.u8(l3);
  w.bytes(r->s3, l3);
  w.u8(r->last);
  dump(p);
  return p;
}
bool WSPUserAckCons::UNPACK(const std::uint8_t* payload, WSPUserAckCons* r) {
  WspTraceScope t("WSPUserAckCons::UNPACK");
  std::memset(r, 0, sizeof *r);
  Reader rd = begin_unpack(payload, &r->transaction);
  r->b2 = rd.u8();
  r->b3 = rd.u8();
  r->v4 = rd.be16();
  r->w6 = rd.be32();
  r->w10 = rd.be32();
  r->v14 = rd.be16();
  r->v16 = rd.be16();
  r->b18 = rd.u8();
  r->b19 = rd.u8();
  r->l1 = rd.u8();
  rd.bytes(r->s1, r->l1);
  r->l2 = rd.u8();
  rd.bytes(r->s2, r->l2);
  const std::uint8_t l3 = rd.u8();
  r->l3 = l3 <= WSP_USER_ACK_TEXT3_CAP ? l3 : WSP_USER_ACK_TEXT3_CAP;
  rd.bytes(r->s3, r->l3);
  rd.skip(l3 - r->l3);
  r->last = rd.u8();
  return rd.whole();
}
void WSPUserAckCons::FREE(WSPUserAckCons*) { WspTraceScope t("WSPUserAckCons::FREE"); }
