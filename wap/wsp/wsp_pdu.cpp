#include "wap/wsp/wsp_pdu.h"

#include <cstring>

#include "platform/kernel/os_mem.h"
#include "wap/primitives/wsp_trace.h"
#include "wap/wsp/wsp_adapt.h"
#include "wap/wsp/wsp_hdr_reader.h"

namespace {

constexpr const char* kDumpFormat = "0x%2.2lx, ";

// Collects the chunks of a PDU, then allocates once and copies them in order.
class PduBuilder {
 public:
  void octet(std::uint8_t v) { add_copy(&v, 1); }
  void uintvar(std::uint32_t v) {
    std::uint8_t u[WSP_UINTVAR_MAX_OCTETS];
    add_copy(u, wsp_uintvar_encode(v, u));
  }
  // A chunk owned by the record: freed once copied, its pointer cleared.
  void owned(std::uint8_t** p, std::uint32_t n, const char* trace) {
    chunks_[count_] = {*p, *p ? n : 0, {}, true};
    ++count_;
    if (*p) wsp_trace("%s\n", trace);
    owned_[owned_count_++] = p;
  }
  std::uint8_t* finish(std::uint32_t* length) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < count_; ++i) total += chunks_[i].size;
    auto* pdu = static_cast<std::uint8_t*>(os_mem_alloc(total ? total : 1));
    std::size_t at = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      const Chunk& chunk = chunks_[i];
      const std::uint8_t* src = chunk.external ? chunk.data : chunk.inline_bytes;
      if (chunk.size) std::memcpy(pdu + at, src, chunk.size);
      at += chunk.size;
    }
    for (std::size_t i = 0; i < owned_count_; ++i) {
      os_mem_free(*owned_[i]);
      *owned_[i] = nullptr;
    }
    *length = static_cast<std::uint32_t>(total);
    wsp_hex_dump(4, "WAP message", pdu, static_cast<long>(total), kDumpFormat);
    return pdu;
  }

 private:
  struct Chunk {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t inline_bytes[WSP_UINTVAR_MAX_OCTETS];
    bool external;
  };
  void add_copy(const std::uint8_t* p, std::size_t n) {
    Chunk& chunk = chunks_[count_++];
    chunk.data = nullptr;
    chunk.size = n;
    std::memcpy(chunk.inline_bytes, p, n);
    chunk.external = false;
  }
  static constexpr std::size_t kMaxChunks = 12;  // the Post PDU has the most: nine
  Chunk chunks_[kMaxChunks]{};
  std::size_t count_ = 0;
  std::uint8_t** owned_[4]{};
  std::size_t owned_count_ = 0;
};

void head(PduBuilder& b, std::uint8_t tid, std::uint8_t type, bool without_tid) {
  if (!without_tid) b.octet(tid);
  b.octet(type);
}

template <typename R>
std::uint8_t* pack_session_id(const char* name, R* r, std::uint32_t* length, bool without_tid) {
  WspTraceScope t(name);
  PduBuilder b;
  head(b, r->tid, r->type, without_tid);
  b.uintvar(r->session_id);
  return b.finish(length);
}

// A bounded view of a received PDU.
struct PduReader {
  const std::uint8_t* pdu;
  std::uint32_t length;
  std::size_t pos = 0;
  bool octet(std::uint8_t* v) {
    if (pos >= length) return false;
    *v = pdu[pos++];
    return true;
  }
  bool uintvar(std::uint32_t* v) { return uintvar_decode(pdu, length, &pos, v); }
  std::uint32_t rest() const { return static_cast<std::uint32_t>(length - pos); }
  // A new buffer with the next n octets (none for 0); false when they run past the end.
  bool copy(std::uint32_t n, std::uint8_t** out) {
    *out = nullptr;
    if (n > rest()) return false;
    if (n) {
      *out = static_cast<std::uint8_t*>(os_mem_alloc(n));
      std::memcpy(*out, pdu + pos, n);
      pos += n;
    }
    return true;
  }
};

bool head_read(PduReader& r, std::uint8_t* tid, std::uint8_t* type, bool without_tid) {
  *tid = 0;
  if (!without_tid && !r.octet(tid)) return false;
  return r.octet(type);
}

void release(std::uint8_t** p) {
  os_mem_free(*p);
  *p = nullptr;
}

void refuse(const char* name, std::uint32_t length) {
  wsp_trace("%s: PDU of %u octets refused, its lengths run past its end\n", name, length);
}

}  // namespace

std::uint8_t* WSPPduConnect::PACK(WSPPduConnect* r, std::uint32_t* length, bool without_tid) {
  WspTraceScope t("WSPPduConnect::PACK");
  PduBuilder b;
  head(b, r->tid, r->type, without_tid);
  b.octet(r->version);
  const std::uint32_t caps = r->caps ? r->caps_length : 0;
  const std::uint32_t headers = r->headers ? r->headers_length : 0;
  b.uintvar(caps);
  b.uintvar(headers);
  b.owned(&r->caps, caps, "Deallocating pCapabilities...");
  b.owned(&r->headers, headers, "Deallocating pHeaders...");
  return b.finish(length);
}

std::uint8_t* WSPPduDisconnect::PACK(WSPPduDisconnect* r, std::uint32_t* length, bool without_tid) {
  return pack_session_id("WSPPduDisconnect::PACK", r, length, without_tid);
}
std::uint8_t* WSPPduSuspend::PACK(WSPPduSuspend* r, std::uint32_t* length, bool without_tid) {
  return pack_session_id("WSPPduSuspend::PACK", r, length, without_tid);
}
std::uint8_t* WSPPduResume::PACK(WSPPduResume* r, std::uint32_t* length, bool without_tid) {
  return pack_session_id("WSPPduResume::PACK", r, length, without_tid);
}

std::uint8_t* WSPPduGet::PACK(WSPPduGet* r, std::uint32_t* length, bool without_tid) {
  WspTraceScope t("WSPPduGet::PACK");
  PduBuilder b;
  head(b, r->tid, r->type, without_tid);
  const std::uint32_t uri = r->uri ? r->uri_length : 0;
  b.uintvar(uri);
  b.owned(&r->uri, uri, "Deallocating pURI...");
  b.owned(&r->headers, r->headers_length, "Deallocating pHeaders...");
  return b.finish(length);
}

std::uint8_t* WSPPduPost::PACK(WSPPduPost* r, std::uint32_t* length, bool without_tid) {
  WspTraceScope t("WSPPduPost::PACK");
  PduBuilder b;
  head(b, r->tid, r->type, without_tid);
  const std::uint32_t uri = r->uri ? r->uri_length : 0;
  const std::uint32_t headers = r->headers ? r->headers_length : 0;
  b.uintvar(uri);
  b.uintvar(headers);
  b.owned(&r->uri, uri, "Deallocating pURI...");
  b.owned(&r->headers, headers, "Deallocating pHeaders...");
  b.owned(&r->data, r->data_length, "Deallocating pData...");
  return b.finish(length);
}

bool WSPPduConnectReply::UNPACK(const std::uint8_t* pdu, WSPPduConnectReply* r, std::uint32_t length,
                                bool without_tid) {
  std::memset(r, 0, sizeof *r);
  PduReader rd{pdu, pdu ? length : 0};
  const bool ok = head_read(rd, &r->tid, &r->type, without_tid) && rd.uintvar(&r->session_id) &&
                  rd.uintvar(&r->caps_length) && rd.uintvar(&r->headers_length) &&
                  r->caps_length <= rd.rest() && r->headers_length <= rd.rest() - r->caps_length &&
                  rd.copy(r->caps_length, &r->caps) && rd.copy(r->headers_length, &r->headers);
  if (!ok) {
    refuse("WSPPduConnectReply::UNPACK", length);
    FREE(r);
  }
  return ok;
}
void WSPPduConnectReply::FREE(WSPPduConnectReply* r) {
  release(&r->caps);
  release(&r->headers);
  r->caps_length = r->headers_length = 0;
}

bool WSPPduRedirect::UNPACK(const std::uint8_t* pdu, WSPPduRedirect* r, std::uint32_t length, bool without_tid) {
  std::memset(r, 0, sizeof *r);
  PduReader rd{pdu, pdu ? length : 0};
  bool ok = head_read(rd, &r->tid, &r->type, without_tid) && rd.octet(&r->flags);
  if (ok) {
    r->addresses_length = rd.rest();
    ok = rd.copy(r->addresses_length, &r->addresses);
  }
  if (!ok) {
    refuse("WSPPduRedirect::UNPACK", length);
    FREE(r);
  }
  return ok;
}
void WSPPduRedirect::FREE(WSPPduRedirect* r) {
  release(&r->addresses);
  r->addresses_length = 0;
}

bool WSPPduReply::UNPACK(const std::uint8_t* pdu, WSPPduReply* r, std::uint32_t length, bool without_tid) {
  std::memset(r, 0, sizeof *r);
  PduReader rd{pdu, pdu ? length : 0};
  bool ok = head_read(rd, &r->tid, &r->type, without_tid) && rd.octet(&r->status) &&
            rd.uintvar(&r->headers_length) && rd.copy(r->headers_length, &r->headers);
  if (ok) {
    r->data_length = rd.rest();
    ok = rd.copy(r->data_length, &r->data);
  }
  if (!ok) {
    refuse("WSPPduReply::UNPACK", length);
    FREE(r);
  }
  return ok;
}
void WSPPduReply::FREE(WSPPduReply* r) {
  release(&r->headers);
  release(&r->data);
  r->headers_length = r->data_length = 0;
}

bool WSPPduPush::UNPACK(const std::uint8_t* pdu, WSPPduPush* r, std::uint32_t length, bool without_tid) {
  std::memset(r, 0, sizeof *r);
  PduReader rd{pdu, pdu ? length : 0};
  bool ok = head_read(rd, &r->tid, &r->type, without_tid) && rd.uintvar(&r->headers_length) &&
            rd.copy(r->headers_length, &r->headers);
  if (ok) {
    r->data_length = rd.rest();
    ok = rd.copy(r->data_length, &r->data);
  }
  if (!ok) {
    refuse("WSPPduPush::UNPACK", length);
    FREE(r);
  }
  return ok;
}
void WSPPduPush::FREE(WSPPduPush* r) {
  release(&r->headers);
  release(&r->data);
  r->headers_length = r->data_length = 0;
}

std::uint8_t* wsp_method_pdu_pack(WSPSMethodInvokeReq* in, bool post, std::uint8_t* headers,
                                  std::uint32_t headers_length, bool connection, std::uint8_t tid,
                                  std::uint32_t* length) {
  if (post) {
    WSPPduPost p{};
    p.tid = tid;
    p.type = in->pdu_type;
    p.uri_length = in->uri ? in->uri_length : 0;
    p.uri = in->uri;
    in->uri = nullptr;
    p.headers_length = headers_length;
    p.headers = headers;
    p.data_length = in->body ? in->body_length : 0;
    p.data = in->body;
    in->body = nullptr;
    return WSPPduPost::PACK(&p, length, connection);
  }
  WSPPduGet g{};
  g.tid = tid;
  g.type = in->pdu_type;
  g.uri_length = in->uri ? in->uri_length : 0;
  g.uri = in->uri;
  in->uri = nullptr;
  g.headers_length = headers_length;
  g.headers = headers;
  return WSPPduGet::PACK(&g, length, connection);
}
