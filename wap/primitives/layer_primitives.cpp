#include "wap/primitives/layer_primitives.h"

#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "wap/primitives/prim_io.h"

using wap_prim::Reader;
using wap_prim::Writer;

namespace {

std::uint8_t* alloc_payload(std::size_t n) { return ComMgr_AllocMessage(static_cast<std::uint16_t>(n)); }

Reader reader_of(const std::uint8_t* payload) { return Reader(payload, ComMgr_MessageSize(payload)); }

// A count above its field's cap: peers rely on the cut, so it stays, but is never silent.
std::uint8_t capped(const char* what, std::size_t count, std::size_t cap) {
  if (count <= cap) return static_cast<std::uint8_t>(count);
  EsimTrace("%s: count %zu above its cap %zu, cut\n", what, count, cap);
  return static_cast<std::uint8_t>(cap);
}

// The same without a trace, for the size a packer computes before it writes (and traces).
std::uint8_t cut_to(std::size_t count, std::size_t cap) { return static_cast<std::uint8_t>(count <= cap ? count : cap); }

// A count byte and up to cap bytes from the record; the count written is the cut one.
void put_counted(Writer& w, const char* what, std::uint8_t count, const std::uint8_t* bytes, std::size_t cap) {
  const std::uint8_t n = capped(what, count, cap);
  w.u8(n);
  w.bytes(bytes, n);
}
// Reads a count byte and its bytes from their true place; keeps at most cap of them.
std::uint8_t get_counted(Reader& r, const char* what, std::uint8_t* out, std::size_t cap) {
  const std::uint8_t count = r.u8();
  const std::uint8_t keep = capped(what, count, cap);
  r.bytes(out, keep);
  r.skip(count - keep);
  return keep;
}

void head(Writer& w, std::uint8_t transaction, std::uint8_t id) {
  w.u8(transaction);
  w.u8(id);
}

// --- handle request ---------------------------------------------------------------------

std::size_t entry_wire_size(const MsgDialEntry& e) {
  if (e.kind != 1) return 2;
  return 2 + 2 + 1 + cut_to(e.user_length, MSG_DIAL_USER_CAP) + 1 + cut_to(e.password_length, MSG_DIAL_PASSWORD_CAP);
}

void put_entry(Writer& w, const MsgDialEntry& e) {
  w.u8(e.kind);
  w.u8(static_cast<std::uint8_t>(entry_wire_size(e) - 2));
  if (e.kind != 1) return;
  w.u8(e.call_type);
  w.u8(e.speed);
  put_counted(w, "dial user", e.user_length, e.user, MSG_DIAL_USER_CAP);
  put_counted(w, "dial password", e.password_length, e.password, MSG_DIAL_PASSWORD_CAP);
}

void get_entry(Reader& r, MsgDialEntry* e) {
  std::memset(e, 0, sizeof *e);
  e->kind = r.u8();
  e->length = r.u8();
  if (e->kind != 1) return;
  e->call_type = r.u8();
  e->speed = r.u8();
  e->user_length = get_counted(r, "dial user", e->user, MSG_DIAL_USER_CAP);
  e->password_length = get_counted(r, "dial password", e->password, MSG_DIAL_PASSWORD_CAP);
}

// The fields both handle-request records share, in wire order.
template <typename R>
std::size_t handle_req_fixed_size(const R* r) {
  return 27 + cut_to(r->address_length, MSG_PEER_ADDRESS_CAP) + cut_to(r->extra_length, MSG_HANDLE_EXTRA_CAP);
}
template <typename R>
void put_handle_req_head(Writer& w, std::uint8_t id, const R* r, std::uint8_t count) {
  head(w, r->transaction, id);
  w.u8(r->bearer_kind);
  w.u8(r->service_flags);
  w.be16(r->param);
  w.be16(r->local_port);
  w.be16(r->peer_port);
  w.u8(r->reserved);
  w.bytes(r->service_number, MSG_GSM_ADDRESS_BYTES);
  w.u8(r->address_kind);
  put_counted(w, "handle request address", r->address_length, r->address, MSG_PEER_ADDRESS_CAP);
  put_counted(w, "handle request extra", r->extra_length, r->extra, MSG_HANDLE_EXTRA_CAP);
  w.u8(count);
}
template <typename R>
std::uint8_t get_handle_req_head(Reader& rd, R* r) {
  r->transaction = rd.u8();
  rd.u8();
  r->bearer_kind = rd.u8();
  r->service_flags = rd.u8();
  r->param = rd.be16();
  r->local_port = rd.be16();
  r->peer_port = rd.be16();
  r->reserved = rd.u8();
  rd.bytes(r->service_number, MSG_GSM_ADDRESS_BYTES);
  r->address_kind = rd.u8();
  r->address_length = get_counted(rd, "handle request address", r->address, MSG_PEER_ADDRESS_CAP);
  r->extra_length = get_counted(rd, "handle request extra", r->extra, MSG_HANDLE_EXTRA_CAP);
  return rd.u8();
}

// --- peer-address block -------------------------------------------------------------------

// The pointer forms hold the block at its full size (every array whole); the inline forms
// carry each string as its count and that many bytes.
enum class PeerForm { kFixedRequest, kFixedIndication, kCounted, kCountedRequest };

std::size_t peer_size(const MsgPeerAddress& p, PeerForm form) {
  switch (form) {
    case PeerForm::kFixedRequest: return MSG_PEER_BLOCK_REQ_BYTES;
    case PeerForm::kFixedIndication: return MSG_PEER_BLOCK_IND_BYTES;
    case PeerForm::kCountedRequest:
      return 20 + cut_to(p.address_length, MSG_PEER_ADDRESS_CAP) + 1;
    default:
      return 20 + cut_to(p.address_length, MSG_PEER_ADDRESS_CAP) + 1 + cut_to(p.extra_length, MSG_PEER_EXTRA_CAP);
  }
}

void put_peer(Writer& w, const MsgPeerAddress& p, PeerForm form) {
  w.u8(p.bearer_kind);
  w.be16(p.source_port);
  w.be16(p.destination_port);
  w.u8(p.reserved);
  w.bytes(p.service_number, MSG_GSM_ADDRESS_BYTES);
  w.u8(p.address_kind);
  const bool fixed = form == PeerForm::kFixedRequest || form == PeerForm::kFixedIndication;
  const bool request = form == PeerForm::kFixedRequest || form == PeerForm::kCountedRequest;
  const std::uint8_t l1 = capped("peer address", p.address_length, MSG_PEER_ADDRESS_CAP);
  w.u8(l1);
  if (fixed) {
    std::uint8_t area[MSG_PEER_ADDRESS_CAP] = {};
    std::memcpy(area, p.address, l1);
    w.bytes(area, sizeof area);
  } else {
    w.bytes(p.address, l1);
  }
  if (request) {  // requests carry the last field empty
    w.u8(0);
    return;
  }
  const std::uint8_t l2 = capped("peer extra", p.extra_length, MSG_PEER_EXTRA_CAP);
  w.u8(l2);
  if (fixed) {
    std::uint8_t area[MSG_PEER_EXTRA_CAP] = {};
    std::memcpy(area, p.extra, l2);
    w.bytes(area, sizeof area);
  } else {
    w.bytes(p.extra, l2);
  }
}

void get_peer(Reader& r, MsgPeerAddress* p, PeerForm form) {
  std::memset(p, 0, sizeof *p);
  p->bearer_kind = r.u8();
  p->source_port = r.be16();
  p->destination_port = r.be16();
  p->reserved = r.u8();
  r.bytes(p->service_number, MSG_GSM_ADDRESS_BYTES);
  p->address_kind = r.u8();
  const bool fixed = form == PeerForm::kFixedRequest || form == PeerForm::kFixedIndication;
  const bool request = form == PeerForm::kFixedRequest || form == PeerForm::kCountedRequest;
  if (fixed) {
    p->address_length = capped("peer address", r.u8(), MSG_PEER_ADDRESS_CAP);
    r.bytes(p->address, MSG_PEER_ADDRESS_CAP);
    std::memset(p->address + p->address_length, 0, MSG_PEER_ADDRESS_CAP - p->address_length);
  } else {
    p->address_length = get_counted(r, "peer address", p->address, MSG_PEER_ADDRESS_CAP);
  }
  if (request) {
    r.u8();
    return;
  }
  if (fixed) {
    p->extra_length = capped("peer extra", r.u8(), MSG_PEER_EXTRA_CAP);
    r.bytes(p->extra, MSG_PEER_EXTRA_CAP);
    std::memset(p->extra + p->extra_length, 0, MSG_PEER_EXTRA_CAP - p->extra_length);
  } else {
    p->extra_length = get_counted(r, "peer extra", p->extra, MSG_PEER_EXTRA_CAP);
  }
}

// A new heap copy of the next count bytes; none when the block lacks them (the reader is then
// marked short) or count is 0. try_only: the allocation that may fail.
std::uint8_t* copy_out(Reader& r, std::size_t count, bool try_only) {
  if (count == 0) return nullptr;
  if (count > r.remaining()) {
    r.skip(count);
    return nullptr;
  }
  auto* buffer = static_cast<std::uint8_t*>(try_only ? mem_try_alloc(count) : os_mem_alloc(count));
  if (buffer) r.bytes(buffer, count);
  else r.skip(count);
  return buffer;
}

void free_record_buffer(std::uint8_t** p) {
  os_mem_free(*p);
  *p = nullptr;
}

}  // namespace

std::uint8_t wap_bearer_pick(std::uint8_t kinds) {
  if (kinds & WAP_BEARER_SMS) return WAP_BEARER_SMS;
  if (kinds & WAP_BEARER_CSD) return WAP_BEARER_CSD;
  if (kinds & WAP_BEARER_USSD) return WAP_BEARER_USSD;
  return 0;
}

// --- 0x01 ---------------------------------------------------------------------------------

std::uint8_t* msg_pack_handle_req(std::uint8_t id, MsgHandleReq* r) {
  const std::uint8_t count = r->entries ? capped("handle request entries", r->entry_count, MSG_DIAL_ENTRIES_MAX) : 0;
  std::size_t n = handle_req_fixed_size(r);
  for (std::uint8_t i = 0; i < count; ++i) n += entry_wire_size(r->entries[i]);
  std::uint8_t* p = alloc_payload(n);
  Writer w(p, n);
  put_handle_req_head(w, id, r, count);
  for (std::uint8_t i = 0; i < count; ++i) put_entry(w, r->entries[i]);
  return p;
}

bool msg_unpack_handle_req(const std::uint8_t* payload, MsgHandleReq* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  const std::uint8_t count = get_handle_req_head(rd, r);
  r->entry_count = count;
  if (count > 0 && rd.whole()) {
    r->entries = static_cast<MsgDialEntry*>(os_mem_alloc(sizeof(MsgDialEntry) * count));
    for (std::uint8_t i = 0; i < count; ++i) get_entry(rd, &r->entries[i]);
  }
  if (!rd.whole()) {
    os_mem_free(r->entries);
    r->entries = nullptr;
    r->entry_count = 0;
  }
  return rd.whole();
}

std::uint8_t* msg_pack_wtp_handle_req(std::uint8_t id, MsgWtpHandleReq* r) {
  const std::uint8_t count = capped("handle request entries", r->entry_count, MSG_DIAL_ENTRIES_MAX);
  const std::size_t n = handle_req_fixed_size(r) + (count ? entry_wire_size(r->entry) : 0);
  std::uint8_t* p = alloc_payload(n);
  Writer w(p, n);
  put_handle_req_head(w, id, r, count);
  if (count) put_entry(w, r->entry);
  return p;
}

bool msg_unpack_wtp_handle_req(const std::uint8_t* payload, MsgWtpHandleReq* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  const std::uint8_t count = get_handle_req_head(rd, r);
  r->entry_count = capped("handle request entries", count, MSG_DIAL_ENTRIES_MAX);
  if (r->entry_count) get_entry(rd, &r->entry);
  return rd.whole();
}

// --- 0x02, 0x03 ---------------------------------------------------------------------------

std::uint8_t* msg_pack_handle_resp(std::uint8_t id, MsgHandleResp* r) {
  std::uint8_t* p = alloc_payload(7);
  Writer w(p, 7);
  head(w, r->transaction, id);
  w.bytes(r->bytes, 5);
  return p;
}
bool msg_unpack_handle_resp(const std::uint8_t* payload, MsgHandleResp* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  rd.bytes(r->bytes, 5);
  return rd.whole();
}
std::uint8_t* msg_pack_handle_fail(std::uint8_t id, MsgHandleResp* r) { return msg_pack_handle_resp(id, r); }
bool msg_unpack_handle_fail(const std::uint8_t* payload, MsgHandleResp* r) { return msg_unpack_handle_resp(payload, r); }

std::uint8_t* msg_pack_wtp_handle_resp(std::uint8_t id, MsgWtpHandleResp* r) {
  std::uint8_t* p = alloc_payload(7);
  Writer w(p, 7);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->b3);
  w.u8(r->b4);
  w.be16(r->port);
  return p;
}
bool msg_unpack_wtp_handle_resp(const std::uint8_t* payload, MsgWtpHandleResp* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->b3 = rd.u8();
  r->b4 = rd.u8();
  r->port = rd.be16();
  return rd.whole();
}

// --- three-byte shapes ----------------------------------------------------------------------

std::uint8_t* msg_pack_short(std::uint8_t id, MsgShort* r) {
  std::uint8_t* p = alloc_payload(5);
  Writer w(p, 5);
  head(w, r->transaction, id);
  w.u8(r->b2);
  w.u8(r->b3);
  w.u8(r->b4);
  return p;
}
bool msg_unpack_short(const std::uint8_t* payload, MsgShort* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->b2 = rd.u8();
  r->b3 = rd.u8();
  r->b4 = rd.u8();
  return rd.whole();
}
bool msg_unpack_short_wtls(const std::uint8_t* payload, MsgShort* r) { return msg_unpack_short(payload, r); }

std::uint8_t* msg_pack_handle_tid(std::uint8_t id, MsgHandleTid* r) {
  std::uint8_t* p = alloc_payload(5);
  Writer w(p, 5);
  // The invoke answer echoes the transaction reference's low byte as its transaction byte.
  head(w, id == WTP_INVOKE_REQ_RESP ? static_cast<std::uint8_t>(r->value) : r->transaction, id);
  w.u8(r->handle);
  w.be16(r->value);
  return p;
}
bool msg_unpack_handle_tid(const std::uint8_t* payload, MsgHandleTid* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->value = rd.be16();
  return rd.whole();
}

// --- unit data ------------------------------------------------------------------------------

void msg_clear_unitdata(MsgUnitdata* r) { std::memset(r, 0, sizeof *r); }

std::uint8_t* msg_pack_unitdata_inline(std::uint8_t id, MsgUnitdata* r) {
  std::size_t length = r->data ? r->length : 0;
  if (length > MSG_UNITDATA_INLINE_MAX) {
    EsimTrace("msg_pack_unitdata_inline: %zu data bytes, cut to %zu\n", length, MSG_UNITDATA_INLINE_MAX);
    length = MSG_UNITDATA_INLINE_MAX;
  }
  const std::size_t n = 6 + length + (r->handle == 0 ? peer_size(r->peer, PeerForm::kCountedRequest) : 0);
  std::uint8_t* p = alloc_payload(n);
  Writer w(p, n);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->pass3);
  w.be16(static_cast<std::uint16_t>(length));
  w.bytes(r->data, length);
  if (r->handle == 0) put_peer(w, r->peer, PeerForm::kCountedRequest);
  free_record_buffer(&r->data);
  return p;
}

bool msg_unpack_unitdata_inline(const std::uint8_t* payload, MsgUnitdata* r) {
  Reader rd = reader_of(payload);
  msg_clear_unitdata(r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->pass3 = rd.u8();
  std::size_t length = rd.be16();
  const bool cut = length > MSG_UNITDATA_INLINE_MAX;
  if (cut) {
    EsimTrace("msg_unpack_unitdata_inline: %zu data bytes, cut to %zu\n", length, MSG_UNITDATA_INLINE_MAX);
    length = MSG_UNITDATA_INLINE_MAX;
  }
  r->length = static_cast<std::uint16_t>(length);
  r->data = copy_out(rd, length, false);
  if (r->handle == 0 && !cut) get_peer(rd, &r->peer, PeerForm::kCountedRequest);
  if (!rd.whole()) free_record_buffer(&r->data);
  return rd.whole();
}

std::uint8_t* msg_pack_unitdata(std::uint8_t id, MsgUnitdata* r) {
  const std::size_t n = MSG_UNITDATA_BYTES + (r->handle == 0 ? MSG_PEER_BLOCK_REQ_BYTES : 0);
  std::uint8_t* p = alloc_payload(n);
  Writer w(p, n);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->pass3);
  w.be16(r->length);
  w.u8(r->pass6);
  w.u8(r->pass7);
  w.ptr(r->data);
  if (r->handle == 0) put_peer(w, r->peer, PeerForm::kFixedRequest);
  r->data = nullptr;  // now the receiver's
  return p;
}

bool msg_unpack_unitdata(const std::uint8_t* payload, MsgUnitdata* r) {
  Reader rd = reader_of(payload);
  msg_clear_unitdata(r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->pass3 = rd.u8();
  r->length = rd.be16();
  r->pass6 = rd.u8();
  r->pass7 = rd.u8();
  r->data = static_cast<std::uint8_t*>(rd.ptr());
  if (r->handle == 0) get_peer(rd, &r->peer, PeerForm::kFixedRequest);
  return rd.whole();
}

// --- references, failures, errors -------------------------------------------------------------

std::uint8_t* msg_pack_ref(std::uint8_t id, MsgRef* r) {
  std::uint8_t* p = alloc_payload(5);
  Writer w(p, 5);
  head(w, r->transaction, id);
  if (id == WDP_SUSPEND_REQ_RESP || id == WDP_RESUME_REQ_RESP) {
    w.u8(r->bearer_kind);
    w.u8(r->handle);
    w.u8(r->status);
  } else {
    w.u8(r->handle);
    w.be16(r->send_ref);
  }
  return p;
}
bool msg_unpack_ref(const std::uint8_t* payload, MsgRef* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  const std::uint8_t id = rd.u8();
  if (id == WDP_SUSPEND_REQ_RESP || id == WDP_RESUME_REQ_RESP) {
    r->bearer_kind = rd.u8();
    r->handle = rd.u8();
    r->status = rd.u8();
  } else {
    r->handle = rd.u8();
    r->send_ref = rd.be16();
  }
  return rd.whole();
}
bool msg_unpack_three(const std::uint8_t* payload, MsgThree* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  rd.bytes(r->bytes, 3);
  return rd.whole();
}

std::uint8_t* msg_pack_fail(std::uint8_t id, MsgFail* r) {
  std::uint8_t* p = alloc_payload(4);
  Writer w(p, 4);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->reason);
  return p;
}
bool msg_unpack_fail(const std::uint8_t* payload, MsgFail* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->reason = rd.u8();
  return rd.whole();
}

std::uint8_t* msg_pack_error(std::uint8_t id, MsgError* r) {
  const std::uint8_t n = cut_to(r->text_length, MSG_ERROR_TEXT_CAP);
  std::uint8_t* p = alloc_payload(8 + n);
  Writer w(p, 8 + n);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->error_type);
  w.be16(r->value);
  w.u8(r->error_code);
  put_counted(w, "error text", r->text_length, r->text, MSG_ERROR_TEXT_CAP);
  return p;
}
bool msg_unpack_error(const std::uint8_t* payload, MsgError* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->error_type = rd.u8();
  r->value = rd.be16();
  r->error_code = rd.u8();
  r->text_length = get_counted(rd, "error text", r->text, MSG_ERROR_TEXT_CAP);
  return rd.whole();
}
std::uint8_t* msg_pack_wtp_error(std::uint8_t id, MsgError* r) { return msg_pack_error(id, r); }
bool msg_unpack_wtp_error(const std::uint8_t* payload, MsgError* r) { return msg_unpack_error(payload, r); }

// --- unit-data indications --------------------------------------------------------------------

std::uint8_t* msg_pack_unitdata_ind_inline(std::uint8_t id, MsgUnitdataInd* r) {
  std::size_t length = r->data ? r->length : 0;
  std::uint8_t cut = r->cut;
  if (length >= MSG_UNITDATA_IND_INLINE_MAX) {
    if (length > MSG_UNITDATA_IND_INLINE_MAX)
      EsimTrace("msg_pack_unitdata_ind_inline: %zu data bytes, cut to %zu\n", length, MSG_UNITDATA_IND_INLINE_MAX);
    length = MSG_UNITDATA_IND_INLINE_MAX;
    cut = 1;
  }
  // A cut indication carries nothing after its data.
  const bool address = r->address_present == 1 && length < MSG_UNITDATA_IND_INLINE_MAX;
  const std::size_t n = 9 + length + 1 + (address ? peer_size(r->peer, PeerForm::kCounted) : 0);
  std::uint8_t* p = alloc_payload(n);
  Writer w(p, n);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->bearer3);
  w.u8(r->bearer4);
  w.u8(cut);
  w.u8(r->bearer5);
  w.be16(static_cast<std::uint16_t>(length));
  w.bytes(r->data, length);
  w.u8(address ? 1 : 0);
  if (address) put_peer(w, r->peer, PeerForm::kCounted);
  free_record_buffer(&r->data);
  return p;
}

bool msg_unpack_unitdata_ind_inline(const std::uint8_t* payload, MsgUnitdataInd* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->bearer3 = rd.u8();
  r->bearer4 = rd.u8();
  r->cut = rd.u8();
  r->bearer5 = rd.u8();
  std::size_t length = rd.be16();
  if (length > MSG_UNITDATA_IND_INLINE_MAX) {
    EsimTrace("msg_unpack_unitdata_ind_inline: %zu data bytes, cut to %zu\n", length, MSG_UNITDATA_IND_INLINE_MAX);
    length = MSG_UNITDATA_IND_INLINE_MAX;
  }
  r->length = static_cast<std::uint16_t>(length);
  r->data = copy_out(rd, length, false);
  if (length == MSG_UNITDATA_IND_INLINE_MAX) {
    r->cut = 1;
    r->address_present = 0;
  } else {
    r->address_present = rd.u8();
    if (r->address_present == 1) get_peer(rd, &r->peer, PeerForm::kCounted);
  }
  if (!rd.whole()) free_record_buffer(&r->data);
  return rd.whole();
}

std::uint8_t* msg_pack_unitdata_ind(std::uint8_t id, MsgUnitdataInd* r) {
  const bool address = r->address_present == 1;
  const std::size_t n = MSG_UNITDATA_IND_BYTES + (address ? MSG_PEER_BLOCK_IND_BYTES : 0);
  std::uint8_t* p = alloc_payload(n);
  Writer w(p, n);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->bearer3);
  w.u8(r->bearer4);
  w.u8(r->bearer5);
  w.be16(r->length);
  w.ptr(r->data);
  w.u8(r->cut);
  w.u8(address ? 1 : 0);
  if (address) put_peer(w, r->peer, PeerForm::kFixedIndication);
  r->data = nullptr;
  return p;
}

bool msg_unpack_unitdata_ind(const std::uint8_t* payload, MsgUnitdataInd* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->bearer3 = rd.u8();
  r->bearer4 = rd.u8();
  r->bearer5 = rd.u8();
  r->length = rd.be16();
  r->data = static_cast<std::uint8_t*>(rd.ptr());
  r->cut = rd.u8();
  r->address_present = rd.u8();
  if (r->address_present == 1) get_peer(rd, &r->peer, PeerForm::kFixedIndication);
  return rd.whole();
}

// --- small handle shapes ----------------------------------------------------------------------

std::uint8_t* msg_pack_two(std::uint8_t id, MsgTwo* r) {
  std::uint8_t* p = alloc_payload(4);
  Writer w(p, 4);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(id == WDP_SUSPEND_REQ ? 0 : r->second);
  return p;
}
bool msg_unpack_two(const std::uint8_t* payload, MsgTwo* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->second = rd.u8();
  return rd.whole();
}

std::uint8_t* msg_pack_byte(std::uint8_t id, MsgByte* r) {
  std::uint8_t* p = alloc_payload(3);
  Writer w(p, 3);
  head(w, r->transaction, id);
  w.u8(r->handle);
  return p;
}
bool msg_unpack_byte(const std::uint8_t* payload, MsgByte* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  return rd.whole();
}
bool msg_unpack_handle(const std::uint8_t* payload, MsgByte* r) { return msg_unpack_byte(payload, r); }

// --- parameters ----------------------------------------------------------------------------------

std::uint8_t* msg_pack_param_set_req(std::uint8_t id, MsgParamSetReq* r) {
  const bool address = r->param == MSG_PARAM_PEER_ADDRESS;
  const std::size_t n = address ? 22 : 8;
  std::uint8_t* p = alloc_payload(n);
  Writer w(p, n);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->param);
  w.be16(r->value);
  if (address) {
    w.u8(r->b1);
    w.u8(r->address_kind);
    w.u8(capped("parameter address", r->address_length, MSG_PARAM_ADDRESS_CAP));
    w.u8(r->b3);
    w.bytes(r->address, MSG_PARAM_ADDRESS_CAP);
  } else {
    w.u8(r->b1);
    w.u8(0);
  }
  return p;
}
bool msg_unpack_param_set_req(const std::uint8_t* payload, MsgParamSetReq* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->param = rd.u8();
  r->value = rd.be16();
  r->b1 = rd.u8();
  if (r->param == MSG_PARAM_PEER_ADDRESS) {
    r->address_kind = rd.u8();
    r->address_length = capped("parameter address", rd.u8(), MSG_PARAM_ADDRESS_CAP);
    r->b3 = rd.u8();
    rd.bytes(r->address, MSG_PARAM_ADDRESS_CAP);
  } else {
    rd.u8();
  }
  return rd.whole();
}

std::uint8_t* msg_pack_param_get_resp(std::uint8_t id, MsgParamGetResp* r) {
  const bool address = r->param == MSG_PARAM_PEER_ADDRESS;
  const std::size_t n = address ? 23 : 9;
  std::uint8_t* p = alloc_payload(n);
  Writer w(p, n);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->status);
  w.u8(r->param);
  w.be16(r->value);
  if (address) {
    w.u8(r->b1);
    w.u8(r->address_kind);
    w.u8(capped("parameter address", r->address_length, MSG_PARAM_ADDRESS_CAP));
    w.u8(r->b3);
    w.bytes(r->address, MSG_PARAM_ADDRESS_CAP);
  } else {
    w.u8(r->b1);
    w.u8(0);
  }
  return p;
}
bool msg_unpack_param_get_resp(const std::uint8_t* payload, MsgParamGetResp* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->status = rd.u8();
  r->param = rd.u8();
  r->value = rd.be16();
  r->b1 = rd.u8();
  if (r->param == MSG_PARAM_PEER_ADDRESS) {
    r->address_kind = rd.u8();
    r->address_length = capped("parameter address", rd.u8(), MSG_PARAM_ADDRESS_CAP);
    r->b3 = rd.u8();
    rd.bytes(r->address, MSG_PARAM_ADDRESS_CAP);
  } else {
    rd.u8();
  }
  return rd.whole();
}

// --- transactions ----------------------------------------------------------------------------------

std::uint8_t* msg_pack_invoke(std::uint8_t id, MsgInvoke* r) {
  std::uint8_t* p = alloc_payload(MSG_INVOKE_BYTES);
  Writer w(p, MSG_INVOKE_BYTES);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->flags);
  w.be32(r->length);
  w.ptr(r->data);
  r->data = nullptr;
  return p;
}
bool msg_unpack_invoke(const std::uint8_t* payload, MsgInvoke* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->flags = rd.u8();
  r->length = rd.be32();
  r->data = static_cast<std::uint8_t*>(rd.ptr());
  return rd.whole();
}

std::uint8_t* msg_pack_invoke_inline(std::uint8_t id, MsgInvoke* r) {
  const std::size_t length = r->data ? r->length : 0;
  std::uint8_t* p = alloc_payload(8 + length);
  Writer w(p, 8 + length);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->flags);
  w.be32(static_cast<std::uint32_t>(length));
  w.bytes(r->data, length);
  free_record_buffer(&r->data);
  return p;
}

namespace {
// The inline transaction forms keep at most MSG_TR_INLINE_MAX bytes; the copy may fail, and
// then the record has no data but keeps the received length.
std::uint8_t* tr_inline_data(Reader& rd, std::uint32_t length, const char* what) {
  std::size_t keep = length;
  if (keep > MSG_TR_INLINE_MAX) {
    EsimTrace("%s: %u data bytes, kept %zu\n", what, length, MSG_TR_INLINE_MAX);
    keep = MSG_TR_INLINE_MAX;
  }
  if (keep > rd.remaining()) {
    rd.mark_short();
    return nullptr;
  }
  return copy_out(rd, keep, true);
}
}  // namespace

bool msg_unpack_invoke_inline(const std::uint8_t* payload, MsgInvoke* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->flags = rd.u8();
  r->length = rd.be32();
  r->data = rd.whole() ? tr_inline_data(rd, r->length, "msg_unpack_invoke_inline") : nullptr;
  if (r->length > MSG_TR_INLINE_MAX) r->length = MSG_TR_INLINE_MAX;
  return rd.whole();
}

std::uint8_t* msg_pack_tr_ind(std::uint8_t id, MsgTrInd* r) {
  std::uint8_t* p = alloc_payload(MSG_TR_IND_BYTES);
  Writer w(p, MSG_TR_IND_BYTES);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.be16(r->tr_ref);
  w.be16(0);
  w.u8(r->flags);
  w.be32(r->length);
  w.ptr(r->data);
  r->data = nullptr;
  return p;
}
std::uint8_t* msg_pack_result_ind(std::uint8_t id, MsgTrInd* r) { return msg_pack_tr_ind(id, r); }

bool msg_unpack_tr_ind(const std::uint8_t* payload, MsgTrInd* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->tr_ref = rd.be16();
  rd.be16();
  r->flags = rd.u8();
  r->length = rd.be32();
  r->data = static_cast<std::uint8_t*>(rd.ptr());
  return rd.whole();
}

std::uint8_t* msg_pack_tr_ind_inline(std::uint8_t id, MsgTrInd* r) {
  const std::size_t length = r->data ? r->length : 0;
  std::uint8_t* p = alloc_payload(12 + length);
  Writer w(p, 12 + length);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.be16(r->tr_ref);
  w.be16(0);
  w.u8(r->flags);
  w.be32(static_cast<std::uint32_t>(length));
  w.bytes(r->data, length);
  free_record_buffer(&r->data);
  return p;
}
bool msg_unpack_tr_ind_inline(const std::uint8_t* payload, MsgTrInd* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->tr_ref = rd.be16();
  rd.be16();
  r->flags = rd.u8();
  r->length = rd.be32();
  r->data = rd.whole() ? tr_inline_data(rd, r->length, "msg_unpack_tr_ind_inline") : nullptr;
  if (r->length > MSG_TR_INLINE_MAX) r->length = MSG_TR_INLINE_MAX;
  return rd.whole();
}

std::uint8_t* msg_pack_tr_res(std::uint8_t id, MsgTrRes* r) {
  const std::uint8_t n = cut_to(r->exit_length, MSG_EXIT_INFO_CAP);
  std::uint8_t* p = alloc_payload(6 + n);
  Writer w(p, 6 + n);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.be16(r->tr_ref);
  put_counted(w, "exit information", r->exit_length, r->exit_info, MSG_EXIT_INFO_CAP);
  return p;
}
bool msg_unpack_tr_res(const std::uint8_t* payload, MsgTrRes* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->tr_ref = rd.be16();
  r->exit_length = get_counted(rd, "exit information", r->exit_info, MSG_EXIT_INFO_CAP);
  return rd.whole();
}

std::uint8_t* msg_pack_abort_req(std::uint8_t id, MsgAbortReq* r) {
  std::uint8_t* p = alloc_payload(6);
  Writer w(p, 6);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.be16(r->tr_ref);
  w.u8(r->reason);
  return p;
}
bool msg_unpack_abort_req(const std::uint8_t* payload, MsgAbortReq* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->tr_ref = rd.be16();
  r->reason = rd.u8();
  return rd.whole();
}

std::uint8_t* msg_pack_abort_ind(std::uint8_t id, MsgAbortInd* r) {
  std::uint8_t* p = alloc_payload(7);
  Writer w(p, 7);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.be16(r->tr_ref);
  w.u8(r->abort_type);
  w.u8(r->reason);
  return p;
}
bool msg_unpack_abort_ind(const std::uint8_t* payload, MsgAbortInd* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->tr_ref = rd.be16();
  r->abort_type = rd.u8();
  r->reason = rd.u8();
  return rd.whole();
}

std::uint8_t* msg_pack_handle_ref(std::uint8_t id, MsgHandleRef* r) {
  std::uint8_t* p = alloc_payload(5);
  Writer w(p, 5);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.be16(r->ref);
  return p;
}
bool msg_unpack_handle_ref(const std::uint8_t* payload, MsgHandleRef* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->ref = rd.be16();
  return rd.whole();
}

// --- WTLS (host order) ----------------------------------------------------------------------------

std::uint8_t* msg_pack_create_req(std::uint8_t id, MsgCreateReq* r) {
  const std::uint8_t l1 = capped("create request text 1", r->l1, MSG_CREATE_TEXT_CAP);
  const std::uint8_t l2 = capped("create request text 2", r->l2, MSG_CREATE_TEXT_CAP);
  std::uint8_t* p = alloc_payload(8 + l1 + l2);
  Writer w(p, 8 + l1 + l2);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->b3);
  w.u8(l1);
  w.u8(l2);
  w.u8(r->b6);
  w.u8(r->b7);
  w.bytes(r->s1, l1);
  w.bytes(r->s2, l2);
  return p;
}
bool msg_unpack_create_req(const std::uint8_t* payload, MsgCreateReq* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->b3 = rd.u8();
  const std::uint8_t l1 = rd.u8();
  const std::uint8_t l2 = rd.u8();
  r->b6 = rd.u8();
  r->b7 = rd.u8();
  r->l1 = capped("create request text 1", l1, MSG_CREATE_TEXT_CAP);
  r->l2 = capped("create request text 2", l2, MSG_CREATE_TEXT_CAP);
  rd.bytes(r->s1, r->l1);
  rd.skip(l1 - r->l1);
  rd.bytes(r->s2, r->l2);
  rd.skip(l2 - r->l2);
  return rd.whole();
}

std::uint8_t* msg_pack_create_ok(std::uint8_t id, MsgCreateOk* r) {
  const std::uint8_t l3 = capped("create result text 3", r->l3, MSG_CREATE_OK_TEXT3_CAP);
  const std::size_t n = 28 + r->l1 + r->l2 + l3;
  std::uint8_t* p = alloc_payload(n);
  Writer w(p, n);
  head(w, r->transaction, id);
  w.u8(r->handle);
  w.u8(r->next_request);
  w.u8(r->b4);
  w.le16(r->key_bits);
  w.bytes(r->six, 6);
  w.le32(r->w13);
  w.le32(r->w17);
  w.le16(r->v21);
  w.le16(r->v23);
  w.u8(r->l1);
  w.u8(r->l2);
  w.u8(l3);
  w.bytes(r->s1, r->l1);
  w.bytes(r->s2, r->l2);
  w.bytes(r->s3, l3);
  return p;
}
bool msg_unpack_create_ok(const std::uint8_t* payload, MsgCreateOk* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->next_request = rd.u8();
  r->b4 = rd.u8();
  r->key_bits = rd.le16();
  rd.bytes(r->six, 6);
  r->w13 = rd.le32();
  r->w17 = rd.le32();
  r->v21 = rd.le16();
  r->v23 = rd.le16();
  r->l1 = rd.u8();
  r->l2 = rd.u8();
  const std::uint8_t l3 = rd.u8();
  r->l3 = capped("create result text 3", l3, MSG_CREATE_OK_TEXT3_CAP);
  rd.bytes(r->s1, r->l1);
  rd.bytes(r->s2, r->l2);
  rd.bytes(r->s3, r->l3);
  rd.skip(l3 - r->l3);
  return rd.whole();
}

std::uint8_t* msg_pack_authenticate_req(std::uint8_t id, MsgAuthenticateReq* r) {
  const std::uint8_t n = cut_to(r->length, MSG_AUTH_DATA_CAP);
  std::uint8_t* p = alloc_payload(4 + n);
  Writer w(p, 4 + n);
  head(w, r->transaction, id);
  w.u8(r->handle);
  put_counted(w, "authenticate data", r->length, r->data, MSG_AUTH_DATA_CAP);
  return p;
}
bool msg_unpack_authenticate_req(const std::uint8_t* payload, MsgAuthenticateReq* r) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  rd.u8();
  r->handle = rd.u8();
  r->length = get_counted(rd, "authenticate data", r->data, MSG_AUTH_DATA_CAP);
  return rd.whole();
}

std::uint8_t* msg_pack_handle_byte(std::uint8_t id, MsgHandleByte* r) { return msg_pack_byte(id, r); }
bool msg_unpack_handle_byte(const std::uint8_t* payload, MsgHandleByte* r) { return msg_unpack_byte(payload, r); }

std::uint8_t* wtls_cert_msg_pack(std::uint8_t id, MsgCert* r) {
  std::uint8_t* p = alloc_payload(MSG_CERT_BYTES);
  Writer w(p, MSG_CERT_BYTES);
  head(w, r->transaction, id);
  w.le16(r->length);
  w.ptr(r->data);
  r->data = nullptr;
  return p;
}
bool msg_unpack_cert(const std::uint8_t* payload, MsgCert* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->length = rd.le16();
  r->data = static_cast<std::uint8_t*>(rd.ptr());
  return rd.whole();
}

namespace {
std::uint8_t* pack_cert_info(std::uint8_t id, MsgCertInfo* r, bool with_stored) {
  const std::uint8_t l2 = capped("certificate fingerprint", r->l2, MSG_CERT_PRINT_CAP);
  const std::size_t n = (with_stored ? 15 : 14) + r->l1 + l2;
  std::uint8_t* p = alloc_payload(n);
  Writer w(p, n);
  head(w, r->transaction, id);
  w.le16(r->charset);
  w.le32(r->not_before);
  w.le32(r->not_after);
  if (with_stored) w.u8(r->stored);
  w.u8(r->l1);
  w.u8(l2);
  w.bytes(r->subject, r->l1);
  w.bytes(r->fingerprint, l2);
  return p;
}
bool unpack_cert_info(const std::uint8_t* payload, MsgCertInfo* r, bool with_stored) {
  Reader rd = reader_of(payload);
  std::memset(r, 0, sizeof *r);
  r->transaction = rd.u8();
  rd.u8();
  r->charset = rd.le16();
  r->not_before = rd.le32();
  r->not_after = rd.le32();
  if (with_stored) r->stored = rd.u8();
  r->l1 = rd.u8();
  const std::uint8_t l2 = rd.u8();
  r->l2 = capped("certificate fingerprint", l2, MSG_CERT_PRINT_CAP);
  rd.bytes(r->subject, r->l1);
  rd.bytes(r->fingerprint, r->l2);
  rd.skip(l2 - r->l2);
  return rd.whole();
}
}  // namespace

std::uint8_t* msg_pack_cert_info(std::uint8_t id, MsgCertInfo* r) { return pack_cert_info(id, r, true); }
bool msg_unpack_cert_info(const std::uint8_t* payload, MsgCertInfo* r) { return unpack_cert_info(payload, r, true); }
std::uint8_t* msg_pack_cert_data(std::uint8_t id, MsgCertInfo* r) { return pack_cert_info(id, r, false); }
bool msg_unpack_cert_data(const std::uint8_t* payload, MsgCertInfo* r) { return unpack_cert_info(payload, r, false); }

std::uint8_t* msg_pack_cert_two(std::uint8_t id, std::uint8_t b2, std::uint8_t b3) {
  std::uint8_t* p = alloc_payload(4);
  p[0] = 0;
  p[1] = id;
  p[2] = b2;
  p[3] = b3;
  return p;
}

std::uint8_t* msg_pack_id(std::uint8_t id, MsgId* r) {
  std::uint8_t* p = alloc_payload(2);
  p[0] = r->transaction;
  p[1] = id;
  return p;
}
bool msg_unpack_id(const std::uint8_t* payload, MsgId* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  return rd.whole();
}

std::uint8_t* msg_pack_cert_count(std::uint8_t id, MsgCertCount* r) {
  std::uint8_t* p = alloc_payload(MSG_CERT_COUNT_BYTES);
  Writer w(p, MSG_CERT_COUNT_BYTES);
  head(w, r->transaction, id);
  w.u8(r->count);
  w.ptr(r->entries);
  r->entries = nullptr;
  return p;
}
bool msg_unpack_cert_count(const std::uint8_t* payload, MsgCertCount* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->count = rd.u8();
  r->entries = rd.ptr();
  return rd.whole();
}

std::uint8_t* msg_pack_cert_ref(std::uint8_t id, MsgCertRef* r) {
  std::uint8_t* p = alloc_payload(4);
  Writer w(p, 4);
  head(w, r->transaction, id);
  w.le16(r->index);
  return p;
}
bool msg_unpack_cert_ref(const std::uint8_t* payload, MsgCertRef* r) {
  Reader rd = reader_of(payload);
  r->transaction = rd.u8();
  rd.u8();
  r->index = rd.le16();
  return rd.whole();
}

std::uint8_t* msg_pack_empty(std::uint8_t id) {
  std::uint8_t* p = alloc_payload(2);
  p[0] = 0;
  p[1] = id;
  return p;
}
std::uint8_t* msg_pack_three(std::uint8_t id, std::uint8_t a, std::uint8_t b, std::uint8_t c) {
  std::uint8_t* p = alloc_payload(5);
  p[0] = 0;
  p[1] = id;
  p[2] = a;
  p[3] = b;
  p[4] = c;
  return p;
}
bool msg_unpack_five(const std::uint8_t* payload, std::uint8_t out[5]) {
  Reader rd = reader_of(payload);
  rd.skip(2);
  rd.bytes(out, 5);
  return rd.whole();
}
