#include "wap/wdp/wdp_sms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <vector>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_tick.h"
#include "platform/lib/sms_codec.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"
#include "port/byte_order.h"

const MsgTplOp WDP_SMS_SUBMIT_TEMPLATE[] = {
    {MSGTPL_FIXED, 0, 0, 0, 0, static_cast<std::uint16_t>(WDP_SMS_SUBMIT_WIRE), 0, nullptr},
    {MSGTPL_END, 0, 0, 0, 0, 0, 0, nullptr}};
const MsgTplOp WDP_SMS_DELIVER_TEMPLATE[] = {
    {MSGTPL_FIXED, 0, 0, 0, 0, static_cast<std::uint16_t>(WDP_SMS_DELIVER_WIRE), 0, nullptr},
    {MSGTPL_END, 0, 0, 0, 0, 0, 0, nullptr}};

namespace {

constexpr std::uint8_t kFirstOctetText = 0x11, kFirstOctetData = 0x51;
constexpr std::uint8_t kDcsText = 0x00, kDcsData = 0xF5;
constexpr std::uint8_t kValidity = 167;
constexpr std::uint8_t kNoValidityBit = 0x10;
constexpr std::uint8_t kOptionAddressBlock = 0x02, kOptionSenderCheck = 0x08;
constexpr std::uint8_t kUdhConcat8 = 0, kUdhPorts8 = 4, kUdhPorts16 = 5, kUdhConcat16 = 8, kUdhWcmp = 9;
constexpr std::uint8_t kWcmpUnreachable = 51;
constexpr std::size_t kWcmpDataMax = 16;
constexpr std::size_t kUdMax = 160;  // user data the deliver record holds
constexpr std::size_t kTimeStamp = 7;
constexpr std::size_t kTextHeader = 11;  // "//SCKL", four hex digits, a blank

struct Queued {
  MsgUnitdata rec{};  // its data is owned
  Object* user = nullptr;  // a reference
  std::uint16_t sequence = 0;
};

struct SmsSend {
  std::uint8_t* data = nullptr;  // owned
  std::vector<std::uint8_t> segment;  // the current SMS's user data, kept for resending
  Object* user = nullptr;  // a reference
  std::uint16_t source = 0, destination = 0, offset = 0, total = 0, sequence = 0;
  std::array<std::uint8_t, SMS_ADDRESS_FIELD> centre{}, address{};
  std::uint8_t udl = 0, text = 0, reference = 0, count = 1, number = 1, retries = 0, cause = 0, handle = 0;
  std::uint8_t closing = 1, validity = kValidity;
};

struct Segment {
  std::uint16_t reference = 0;
  std::uint8_t count = 1, number = 1;
  bool reference16 = false;
  std::uint16_t destination = 0, source = 0;
  std::array<std::uint8_t, SMS_ADDRESS_FIELD> centre{}, originator{};
  std::array<std::uint8_t, kTimeStamp> stamp{};
  std::uint8_t text = 0;
  std::vector<std::uint8_t> payload;
  std::uint64_t arrived = 0;
};

struct Bearer {
  std::deque<Queued> queue;
  SmsSend send;
  bool on_air = false;
  std::uint8_t state = WDP_SMS_IDLE;
  std::uint16_t sequence = 1;
  std::vector<Segment> stored;  // in arrival order
};
Bearer B;

std::uint64_t default_clock() { return os_tick_count(); }

void unref(Object* o) {
  if (o) Object_Send0(o, CL_RELEASE_REF);
}

void to_user(Object* user, std::uint8_t* payload) { wdp_send_up(user, payload); }

void error_ind(Object* user, std::uint8_t handle, std::uint8_t code, const std::uint8_t* text = nullptr,
               std::size_t text_length = 0) {
  MsgError e{};
  e.handle = handle;
  e.error_type = 2;
  e.error_code = code;
  e.text_length = static_cast<std::uint8_t>(std::min(text_length, MSG_ERROR_TEXT_CAP));
  if (text) std::memcpy(e.text, text, e.text_length);
  to_user(user, msg_pack_error(WDP_ERROR_IND, &e));
}

// ---- sending ------------------------------------------------------------------------------

void submit() {
  SmsSend& s = B.send;
  std::array<std::uint8_t, WDP_SMS_SUBMIT_RECORD> rec{};
  rec[0] = 2;
  std::memcpy(&rec[1], s.centre.data(), SMS_ADDRESS_FIELD);
  rec[13] = s.text ? kFirstOctetText : kFirstOctetData;
  rec[14] = 0;
  rec[15] = 0;
  rec[16] = s.text ? kDcsText : kDcsData;
  rec[17] = s.udl;
  std::memcpy(&rec[18], s.address.data(), SMS_ADDRESS_FIELD);
  rec[30] = s.validity;
  std::memcpy(&rec[WDP_SMS_SUBMIT_UD], s.segment.data(), std::min(s.segment.size(), kUdMax));
  rec[WDP_SMS_SUBMIT_CLOSING] = s.closing;
  std::uint8_t* m = MsgTpl_BuildMessage(WDP_SMS_SUBMIT_ID, rec.data(), WDP_SMS_SUBMIT_TEMPLATE);
  ComMgr_PostToResource(WDP_SMS_SERVER_RESOURCE, wdp_self(), m);
}

// Segment n's user data: the 12-byte header with both ports and the 8-bit concatenation
// element, then up to 128 bytes of the datagram.
void build_segment() {
  SmsSend& s = B.send;
  const std::size_t take = std::min<std::size_t>(WDP_SMS_SEGMENT_BYTES, s.total - s.offset);
  s.segment = {11, kUdhPorts16, 4, static_cast<std::uint8_t>(s.destination >> 8), static_cast<std::uint8_t>(s.destination),
               static_cast<std::uint8_t>(s.source >> 8), static_cast<std::uint8_t>(s.source), kUdhConcat8, 3,
               s.reference, s.count, s.number};
  s.segment.insert(s.segment.end(), s.data + s.offset, s.data + s.offset + take);
  s.udl = static_cast<std::uint8_t>(s.segment.size());
}

void send_first() {
  SmsSend& s = B.send;
  if (s.text && kTextHeader + s.total > WDP_SMS_TEXT_MAX) s.text = 0;
  if (s.text) {
    char head[kTextHeader + 1];
    std::snprintf(head, sizeof head, "//SCKL%04X ", s.destination);
    std::vector<std::uint8_t> septets(head, head + kTextHeader);
    septets.insert(septets.end(), s.data, s.data + s.total);
    for (std::uint8_t& c : septets) c &= 0x7F;
    s.segment.assign((septets.size() * 7 + 7) / 8, 0);
    gsm7_pack(s.segment.data(), septets.data(), septets.size());
    s.udl = static_cast<std::uint8_t>(septets.size());
  } else if (s.total <= WDP_SMS_SINGLE_MAX) {
    s.segment = {6, kUdhPorts16, 4, static_cast<std::uint8_t>(s.destination >> 8), static_cast<std::uint8_t>(s.destination),
                 static_cast<std::uint8_t>(s.source >> 8), static_cast<std::uint8_t>(s.source)};
    s.segment.insert(s.segment.end(), s.data, s.data + s.total);
    s.udl = static_cast<std::uint8_t>(s.segment.size());
  } else {
    s.count = static_cast<std::uint8_t>((s.total + WDP_SMS_SEGMENT_BYTES - 1) / WDP_SMS_SEGMENT_BYTES);
    build_segment();
  }
  submit();
}

void release_send() {
  SmsSend& s = B.send;
  os_mem_free(s.data);
  unref(s.user);
  s = SmsSend{};
  B.on_air = false;
}

// The queue head becomes the datagram on the air, its ports and addresses from its handle
// (or, without one, from the datagram itself). A datagram whose handle went meanwhile is
// dropped; false when the queue is empty.
bool send_next() {
  while (!B.queue.empty()) {
    Queued q = B.queue.front();
    B.queue.pop_front();
    SmsSend& s = B.send;
    s = SmsSend{};
    if (q.rec.handle) {
      WdpHandle* h = wdp_handle_by_number(q.rec.handle);
      if (!h) {
        EsimTrace("WDP_SMS:: handle %u went before its datagram: dropped\n", q.rec.handle);
        os_mem_free(q.rec.data);
        unref(q.user);
        continue;
      }
      s.source = h->local_port;
      s.destination = h->remote_port;
      std::memcpy(s.centre.data(), h->number_field, SMS_ADDRESS_FIELD);
      std::memcpy(s.address.data(), h->peer_address, std::min<std::size_t>(MSG_PEER_ADDRESS_CAP, SMS_ADDRESS_FIELD));
      if (h->reserved & kNoValidityBit) s.validity = 0;
    } else {
      s.source = q.rec.peer.source_port;
      s.destination = q.rec.peer.destination_port;
      std::memcpy(s.centre.data(), q.rec.peer.service_number, SMS_ADDRESS_FIELD);
      std::memcpy(s.address.data(), q.rec.peer.address, std::min<std::size_t>(MSG_PEER_ADDRESS_CAP, SMS_ADDRESS_FIELD));
      if (q.rec.peer.reserved & kNoValidityBit) s.validity = 0;
    }
    s.data = q.rec.data;
    s.total = q.rec.length;
    s.user = q.user;
    s.handle = q.rec.handle;
    s.text = q.rec.pass3 == 1;
    s.sequence = q.sequence;
    s.reference = static_cast<std::uint8_t>(q.sequence);
    B.on_air = true;
    B.state = WDP_SMS_SENDING;
    send_first();
    return true;
  }
  B.state = WDP_SMS_IDLE;
  return false;
}

void sms_unitdata(WdpHandle* h, MsgUnitdata* r, Object* sender) {
  std::uint8_t cause = 0;
  if (!h && r->peer.service_number[0] == 0) cause = WDP_CAUSE_NO_CENTRE;
  else if (!h && r->peer.address_length == 0) cause = WDP_CAUSE_NO_DESTINATION;
  else if (r->length > WDP_SMS_DATAGRAM_MAX) cause = WDP_CAUSE_TOO_LONG;
  if (cause) {
    MsgFail f{0, r->handle, cause};
    to_user(sender, msg_pack_fail(WDP_UNITDATA_FAIL_RESP, &f));
    os_mem_free(r->data);
    unref(sender);
    return;
  }
  Queued q;
  q.rec = *r;
  q.user = sender;
  q.sequence = wdp_sms_sequence_next();
  B.queue.push_back(q);
  MsgRef ok{};
  ok.handle = r->handle;
  ok.send_ref = q.sequence;
  to_user(sender, msg_pack_ref(WDP_UNITDATA_OK_RESP, &ok));
  if (B.state == WDP_SMS_IDLE) send_next();
}

void on_confirm() {
  if (B.state != WDP_SMS_SENDING || !B.on_air) return;
  SmsSend& s = B.send;
  if (s.number >= s.count) {
    // The user matches the sequence number its OK answer carried, all 16 bits of it.
    MsgRef done{};
    done.handle = s.handle;
    done.send_ref = s.sequence;
    to_user(s.user, msg_pack_ref(WDP_DATA_SENT_IND, &done));
    release_send();
    send_next();
    return;
  }
  s.offset = static_cast<std::uint16_t>(s.offset + WDP_SMS_SEGMENT_BYTES);
  s.number = static_cast<std::uint8_t>(s.number + 1);
  s.retries = 0;
  build_segment();
  submit();
}

void on_failure() {
  if (B.state != WDP_SMS_SENDING || !B.on_air) return;
  SmsSend& s = B.send;
  s.cause = WDP_CAUSE_NOT_SENT;
  ++s.retries;
  if (s.retries < WDP_SMS_RETRIES) {
    ComMgr_TimerStart(wdp_timer_id(WDP_TIMER_SMS_RESEND), WDP_SMS_RESEND_TICKS);
    B.state = WDP_SMS_WAITING;
    return;
  }
  error_ind(s.user, s.handle, WDP_CAUSE_NOT_SENT);
  release_send();
  send_next();
}

void sms_resend() {
  if (B.state != WDP_SMS_WAITING || !B.on_air) return;
  B.state = WDP_SMS_SENDING;
  submit();
}

// ---- receiving ----------------------------------------------------------------------------

struct Received {
  std::uint8_t first_octet = 0, dcs = 0, udl = 0;
  std::array<std::uint8_t, SMS_ADDRESS_FIELD> centre{}, originator{};
  std::array<std::uint8_t, kTimeStamp> stamp{};
  std::array<std::uint8_t, kUdMax> ud{};
  std::size_t ud_octets = 0;
};

struct Header {
  bool ports = false;
  std::uint16_t destination = 0, source = 0;
  bool concat = false, reference16 = false;
  std::uint16_t reference = 0;
  std::uint8_t count = 1, number = 1;
  bool wcmp = false;
  std::uint8_t wcmp_type = 0, wcmp_code = 0;
  std::uint16_t wcmp_destination = 0, wcmp_source = 0;
  std::vector<std::uint8_t> wcmp_data;
  std::size_t length = 0;  // the header's octets, its length byte included
};

bool is_gsm7(std::uint8_t dcs) {
  return !((dcs & 0xCC) == 0x04 || (dcs & 0xF4) == 0xF4 || (dcs & 0xE0) == 0x20 || (dcs & 0xCC) == 0x08 ||
           (dcs & 0xF0) == 0xE0);
}

// A header that does not add up (an element past its end, a header past the user data, a
// concatenation that counts 0 or numbers 0 or past its count) is void as a whole.
bool parse_header(const Received& m, Header* h) {
  if (!(m.first_octet & SMS_TP_UDHI) || m.ud_octets == 0) return false;
  const std::size_t udhl = m.ud[0];
  if (1 + udhl > m.ud_octets) return false;
  h->length = 1 + udhl;
  std::size_t pos = 1;
  while (pos < 1 + udhl) {
    if (pos + 2 > 1 + udhl) return false;
    const std::uint8_t id = m.ud[pos], len = m.ud[pos + 1];
    const std::uint8_t* e = &m.ud[pos + 2];
    if (pos + 2 + len > 1 + udhl) return false;
    if (id == kUdhConcat8 && len == 3) {
      h->concat = true;
      h->reference16 = false;
      h->reference = e[0];
      h->count = e[1];
      h->number = e[2];
    } else if (id == kUdhConcat16 && len == 4) {
      h->concat = true;
      h->reference16 = true;
      h->reference = load_be16(e);
      h->count = e[2];
      h->number = e[3];
    } else if (id == kUdhPorts8 && len == 2) {
      h->ports = true;
      h->destination = e[0];
      h->source = e[1];
    } else if (id == kUdhPorts16 && len == 4) {
      h->ports = true;
      h->destination = load_be16(e);
      h->source = load_be16(e + 2);
    } else if (id == kUdhWcmp && len >= 1) {
      if (e[0] == kWcmpUnreachable && len >= 8) {
        h->wcmp = true;
        h->wcmp_type = e[0];
        h->wcmp_code = e[1];
        h->wcmp_destination = load_be16(e + 2);
        h->wcmp_source = load_be16(e + 4);
        const std::size_t n = std::min<std::size_t>({e[7], kWcmpDataMax, static_cast<std::size_t>(len - 8)});
        h->wcmp_data.assign(e + 8, e + 8 + n);
      }
      // An echo request (178) is read and not answered.
    }
    pos += 2 + len;
  }
  if (h->concat && (h->count == 0 || h->number == 0 || h->number > h->count)) return false;
  return true;
}

bool same_datagram(const Segment& a, const Segment& b) {
  return a.reference == b.reference && a.count == b.count && a.reference16 == b.reference16 &&
         a.destination == b.destination && a.centre == b.centre && a.originator == b.originator;
}

std::size_t bcd_bytes(const std::uint8_t* field) { return std::min<std::size_t>((field[0] + 1) / 2, 10); }

// Equal digit counts and BCD digits (a filler nibble of an odd count is not compared).
bool same_digits(const std::uint8_t* a, const std::uint8_t* b) {
  if (a[0] != b[0] || a[0] > SMS_ADDRESS_DIGITS) return false;
  const std::size_t n = bcd_bytes(a);
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t x = a[2 + i], y = b[2 + i];
    if ((a[0] & 1) && i + 1 == n) {
      x &= 0x0F;
      y &= 0x0F;
    }
    if (x != y) return false;
  }
  return true;
}

bool international(const std::uint8_t* field) { return (field[1] & 0xF0) == 0x90; }

bool sms_sender_matches(const WdpHandle* h, const Segment& s) {
  if (s.source != h->remote_port || h->address_kind != 0) return false;
  const std::uint8_t* mine = h->peer_address;
  const std::uint8_t* theirs = s.originator.data();
  if (mine[1] == theirs[1]) return same_digits(mine, theirs);
  char a[SMS_ADDRESS_TEXT + 2] = {}, b[SMS_ADDRESS_TEXT + 2] = {};
  gsm_address_decode(theirs, a);
  gsm_address_decode(mine, b);
  const char* ta = a[0] == '+' ? a + 1 : a;
  const char* tb = b[0] == '+' ? b + 1 : b;
  std::size_t la = std::strlen(ta), lb = std::strlen(tb);
  while (la && lb && ta[la - 1] == tb[lb - 1]) {
    --la;
    --lb;
  }
  if (international(theirs)) return lb == 0 && la <= 5;
  if (international(mine)) return la == 0 && lb <= 5;
  return la == 0 && lb == 0;
}

void deliver(WdpHandle* h, Segment& whole) {
  if ((h->options & kOptionSenderCheck) && !sms_sender_matches(h, whole)) {
    EsimTrace("WDP_SMS:: sender does not match handle %u: dropped\n", h->number);
    return;
  }
  MsgUnitdataInd u{};
  u.handle = h->number;
  u.bearer3 = static_cast<std::uint8_t>(whole.reference >> 8);
  u.bearer4 = static_cast<std::uint8_t>(whole.reference);
  u.bearer5 = whole.text;
  std::size_t n = whole.payload.size();
  if (n > WDP_SMS_DELIVER_MAX) {
    n = WDP_SMS_DELIVER_MAX;
    u.cut = 1;
  }
  u.length = static_cast<std::uint16_t>(n);
  if (h->options & kOptionAddressBlock) {
    u.address_present = 1;
    u.peer.bearer_kind = WAP_BEARER_SMS;
    u.peer.source_port = whole.source;
    u.peer.destination_port = whole.destination;
    std::memcpy(u.peer.service_number, whole.centre.data(), SMS_ADDRESS_FIELD);
    u.peer.address_kind = 0;
    u.peer.address_length = static_cast<std::uint8_t>(std::min<std::size_t>(2 + bcd_bytes(whole.originator.data()),
                                                                            MSG_PEER_ADDRESS_CAP));
    std::memcpy(u.peer.address, whole.originator.data(), u.peer.address_length);
    u.peer.extra_length = 2 + kTimeStamp;
    u.peer.extra[0] = 1;
    u.peer.extra[1] = kTimeStamp;
    std::memcpy(u.peer.extra + 2, whole.stamp.data(), kTimeStamp);
  }
  u.data = static_cast<std::uint8_t*>(os_mem_alloc(n ? n : 1));
  if (n) std::memcpy(u.data, whole.payload.data(), n);
  if (h->copying) {
    to_user(h->user, msg_pack_unitdata_ind_inline(WDP_UNITDATA_INLINE_IND, &u));
    os_mem_free(u.data);
  } else {
    to_user(h->user, msg_pack_unitdata_ind(WDP_UNITDATA_IND, &u));  // the data is the user's now
  }
}

void forget_stale() {
  const std::uint64_t now = wdp_sms_clock()();
  B.stored.erase(std::remove_if(B.stored.begin(), B.stored.end(),
                                [now](const Segment& s) { return now - s.arrived >= WDP_SMS_REASSEMBLY_TICKS; }),
                 B.stored.end());
}

// Drops every stored segment of the oldest datagram in progress.
void drop_oldest_datagram() {
  if (B.stored.empty()) return;
  const Segment oldest = B.stored.front();
  B.stored.erase(std::remove_if(B.stored.begin(), B.stored.end(),
                                [&](const Segment& s) { return same_datagram(s, oldest); }),
                 B.stored.end());
}

std::size_t datagrams_in_progress() {
  std::size_t n = 0;
  for (std::size_t i = 0; i < B.stored.size(); ++i) {
    bool seen = false;
    for (std::size_t k = 0; k < i && !seen; ++k) seen = same_datagram(B.stored[k], B.stored[i]);
    if (!seen) ++n;
  }
  return n;
}

void sms_reassemble_deliver(WdpHandle* h, Segment seg) {
  forget_stale();
  if (seg.count > 1) {
    std::vector<const Segment*> parts(seg.count + 1, nullptr);
    parts[seg.number] = &seg;
    for (const Segment& s : B.stored)
      if (same_datagram(s, seg) && s.number <= seg.count && !parts[s.number]) parts[s.number] = &s;
    const bool complete = std::all_of(parts.begin() + 1, parts.end(), [](const Segment* p) { return p != nullptr; });
    if (!complete) {
      B.stored.erase(std::remove_if(B.stored.begin(), B.stored.end(),
                                    [&](const Segment& s) { return same_datagram(s, seg) && s.number == seg.number; }),
                     B.stored.end());
      const bool new_datagram = std::none_of(B.stored.begin(), B.stored.end(),
                                             [&](const Segment& s) { return same_datagram(s, seg); });
      if (new_datagram && datagrams_in_progress() >= WDP_SMS_DATAGRAMS_IN_PROGRESS) drop_oldest_datagram();
      if (B.stored.size() >= WDP_SMS_STORED_MAX) B.stored.erase(B.stored.begin());
      seg.arrived = wdp_sms_clock()();
      B.stored.push_back(std::move(seg));
      return;
    }
    Segment whole = seg;
    whole.payload.clear();
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const auto& p = parts[i]->payload;
      const std::size_t room = WDP_SMS_DATAGRAM_MAX - std::min(WDP_SMS_DATAGRAM_MAX, whole.payload.size());
      whole.payload.insert(whole.payload.end(), p.begin(), p.begin() + std::min(room, p.size()));
    }
    B.stored.erase(std::remove_if(B.stored.begin(), B.stored.end(),
                                  [&](const Segment& s) { return same_datagram(s, seg); }),
                   B.stored.end());
    deliver(h, whole);
    return;
  }
  deliver(h, seg);
}

WdpHandle* sms_handle_by_port(std::uint16_t port) {
  for (WdpHandle* h : wdp_handles())
    if (h->bearer == WAP_BEARER_SMS && h->local_port == port) return h;
  return nullptr;
}

bool hex_field(const std::uint8_t* p, std::size_t n, std::uint16_t* out) {
  std::uint16_t v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = p[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else return false;
    v = static_cast<std::uint16_t>(v << 4 | d);
  }
  *out = v;
  return true;
}

bool delimiter(std::uint8_t c) { return c == 0 || c == '\r' || c == '\n' || c == ' ' || c == '/'; }

void report_answer() {
  std::uint8_t* m = ComMgr_AllocMessage(2 + WDP_SMS_REPORT_RECORD);
  std::memset(m, 0, 2 + WDP_SMS_REPORT_RECORD);
  m[1] = WDP_SMS_REPORT_ID;
  ComMgr_PostToResource(WDP_SMS_SERVER_RESOURCE, wdp_self(), m);
}

// A WCMP destination-unreachable report reaches the handle whose datagram it returns, when
// the report comes from that handle's peer.
void wcmp_report(const Header& hd, const Received& m) {
  for (WdpHandle* h : wdp_handles()) {
    if (h->bearer != WAP_BEARER_SMS || h->local_port != hd.wcmp_source) continue;
    if (hd.wcmp_destination != h->remote_port || !same_digits(h->peer_address, m.originator.data())) continue;
    std::vector<std::uint8_t> text = {hd.wcmp_type, hd.wcmp_code, static_cast<std::uint8_t>(hd.wcmp_destination >> 8),
                                      static_cast<std::uint8_t>(hd.wcmp_destination),
                                      static_cast<std::uint8_t>(hd.wcmp_source >> 8),
                                      static_cast<std::uint8_t>(hd.wcmp_source),
                                      static_cast<std::uint8_t>(hd.wcmp_data.size())};
    text.insert(text.end(), hd.wcmp_data.begin(), hd.wcmp_data.end());
    error_ind(h->user, h->number, WDP_CODE_WCMP, text.data(), text.size());
    return;
  }
}

void wdp_sms_receive(const std::uint8_t* payload) {
  std::array<std::uint8_t, WDP_SMS_DELIVER_RECORD> rec{};
  if (MsgTpl_ParseMessage(payload, rec.data(), WDP_SMS_DELIVER_TEMPLATE) < 0) {
    EsimTrace("WDP_SMS:: short deliver record: dropped\n");
    return;
  }
  if (rec[0] == 1) {
    report_answer();
    return;
  }
  if (rec[0] != 0) return;
  Received m;
  std::memcpy(m.centre.data(), &rec[1], SMS_ADDRESS_FIELD);
  m.first_octet = rec[13];
  m.dcs = rec[15];
  m.udl = rec[16];
  std::memcpy(m.originator.data(), &rec[17], SMS_ADDRESS_FIELD);
  std::memcpy(m.stamp.data(), &rec[29], kTimeStamp);
  std::memcpy(m.ud.data(), &rec[WDP_SMS_DELIVER_UD], kUdMax);
  const bool gsm7 = is_gsm7(m.dcs);
  const std::size_t septets = std::min<std::size_t>(m.udl, SMS_MAX_SEPTETS);
  m.ud_octets = std::min(kUdMax, gsm7 ? (septets * 7 + 7) / 8 : static_cast<std::size_t>(m.udl));

  Header hd;
  const bool header = parse_header(m, &hd);
  if ((m.first_octet & SMS_TP_UDHI) && !header) {
    EsimTrace("WDP_SMS:: user-data header does not add up: dropped\n");
    return;
  }
  Segment seg;
  seg.centre = m.centre;
  seg.originator = m.originator;
  seg.stamp = m.stamp;
  if (header && hd.ports) {
    seg.destination = hd.destination;
    seg.source = hd.source;
    if (gsm7) {
      std::vector<std::uint8_t> text(septets);
      gsm7_unpack(text.data(), m.ud.data(), septets);
      const std::size_t skip = std::min(septets, (hd.length * 8 + 6) / 7);
      seg.payload.assign(text.begin() + static_cast<std::ptrdiff_t>(skip), text.end());
      seg.text = 1;
    } else {
      seg.payload.assign(m.ud.begin() + static_cast<std::ptrdiff_t>(hd.length),
                         m.ud.begin() + static_cast<std::ptrdiff_t>(m.ud_octets));
    }
    if (hd.concat) {
      seg.reference = hd.reference;
      seg.reference16 = hd.reference16;
      seg.count = hd.count;
      seg.number = hd.number;
    }
  } else if (!hd.ports && gsm7) {
    std::vector<std::uint8_t> text(septets);
    gsm7_unpack(text.data(), m.ud.data(), septets);
    const std::size_t skip = header ? std::min(septets, (hd.length * 8 + 6) / 7) : 0;
    text.erase(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(skip));
    static constexpr char kCard[] = "Business Card";
    if (text.size() >= sizeof kCard - 1 && std::memcmp(text.data(), kCard, sizeof kCard - 1) == 0) {
      seg.destination = WDP_SMS_VCARD_PORT;
      seg.payload = text;
    } else {
      const WdpSmsTextHeader t = sms_text_header_parse(text.data(), text.size());
      if (!t.found) {
        if (header && hd.wcmp) wcmp_report(hd, m);
        return;
      }
      seg.destination = t.destination;
      seg.source = t.source;
      seg.reference = t.reference;
      seg.count = t.count;
      seg.number = t.number;
      const std::size_t cut_end = std::min(text.size(), t.end + 1);
      text.erase(text.begin() + static_cast<std::ptrdiff_t>(t.start), text.begin() + static_cast<std::ptrdiff_t>(cut_end));
      seg.payload = text;
    }
    seg.text = 1;
  } else {
    if (header && hd.wcmp) wcmp_report(hd, m);
    return;
  }

  if (seg.count > WDP_SMS_SEGMENTS_MAX) return;
  WdpHandle* h = sms_handle_by_port(seg.destination);
  if (!h) return;
  if (h->suspend_state != 0) {
    if (h->suspend_state >= 2) h->suspend_state = 3;
    error_ind(h->user, h->number, WDP_CODE_SUSPENDED);
    return;
  }
  sms_reassemble_deliver(h, std::move(seg));
}

void sms_event(std::uint16_t key, const std::uint8_t* payload) {
  switch (key) {
    case 0x0202: on_confirm(); break;
    case 0x0203: on_failure(); break;
    case 0x0211: case 0x261B: wdp_sms_receive(payload); break;
    default: break;
  }
}

}  // namespace

WdpSmsTextHeader sms_text_header_parse(const std::uint8_t* text, std::size_t length) {
  WdpSmsTextHeader out;
  std::size_t i = 0;
  // The first "//" anywhere starts the search; after a foreign token it goes on only when
  // another "//" follows right at that token's delimiter.
  while (i + 1 < length && !(text[i] == '/' && text[i + 1] == '/')) ++i;
  while (i + 1 < length && text[i] == '/' && text[i + 1] == '/') {
    const std::size_t start = i;
    std::size_t p = i + 2;
    std::size_t word = 0;
    if (p + 4 <= length && std::memcmp(text + p, "SCKL", 4) == 0) word = 4;
    else if (p + 3 <= length && std::memcmp(text + p, "SCK", 3) == 0) word = 3;
    if (word) {
      p += word;
      std::size_t e = p;
      while (e < length && !delimiter(text[e])) ++e;
      const std::size_t n = e - p;
      const std::uint8_t* d = text + p;
      std::uint16_t v[5] = {};
      bool ok = false;
      const std::size_t wide = word == 4 ? 4 : 2;
      if (n == wide) {
        ok = hex_field(d, wide, &v[0]);
        v[2] = 0;
        v[3] = 1;
        v[4] = 1;
      } else if (n == wide * 2 + 6) {
        ok = hex_field(d, wide, &v[0]) && hex_field(d + wide, wide, &v[1]) && hex_field(d + 2 * wide, 2, &v[2]) &&
             hex_field(d + 2 * wide + 2, 2, &v[3]) && hex_field(d + 2 * wide + 4, 2, &v[4]);
      }
      if (!ok || v[3] == 0 || v[4] == 0 || v[4] > v[3]) return out;
      out.found = true;
      out.destination = v[0];
      out.source = v[1];
      out.reference = static_cast<std::uint8_t>(v[2]);
      out.count = static_cast<std::uint8_t>(v[3]);
      out.number = static_cast<std::uint8_t>(v[4]);
      out.start = start;
      out.end = e;
      return out;
    }
    while (p < length && !delimiter(text[p])) ++p;
    i = p;
  }
  return out;
}

void wdp_sms_install() {
  WdpBearers& b = wdp_bearers();
  b.sms_unitdata = sms_unitdata;
  b.sms_event = sms_event;
  b.sms_resend = sms_resend;
}

void wdp_sms_reset() {
  for (Queued& q : B.queue) {
    os_mem_free(q.rec.data);
    unref(q.user);
  }
  B.queue.clear();
  if (B.on_air) release_send();
  B.send = SmsSend{};
  B.state = WDP_SMS_IDLE;
  B.sequence = 1;
  B.stored.clear();
}

WdpSmsClock& wdp_sms_clock() {
  static WdpSmsClock c = default_clock;
  return c;
}

std::uint8_t wdp_sms_send_state() { return B.state; }
std::size_t wdp_sms_queued() { return B.queue.size(); }
std::size_t wdp_sms_stored_segments() { return B.stored.size(); }

std::uint16_t wdp_sms_sequence_next() {
  const std::uint16_t n = B.sequence;
  std::uint16_t next = n;
  do next = next == 65535 ? 1 : static_cast<std::uint16_t>(next + 1);
  while ((next & 0xFF) == 0);
  B.sequence = next;
  return n;
}
