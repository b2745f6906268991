#include "wap/servers/ss_server.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kEvUssdResult = 0xBD1, kEvNotify = 0xBD2, kEvStatus = 0xBD3, kEvResult = 0xBD4,
                        kEvData = 0xBD5, kEvNotification = 0xAC8;
constexpr std::uint8_t kNotificationArgument = 23;
constexpr std::uint8_t kTidUssd = 253, kTidStatus8 = 252, kTidNotify = 255;
constexpr std::uint8_t kPendingNone = 0, kPendingOperation = 1, kPendingUssd = 2;
constexpr std::uint8_t kElementString = 11, kElementFailure = 15, kElementGroup = 1;
constexpr std::size_t kStringElement = 128;
constexpr std::uint8_t kWdpResource = 0x26;

constexpr std::uint16_t kEvents[] = {kEvUssdResult, kEvNotify, kEvStatus, kEvResult, kEvData, kEvNotification, 0};
// 0x0959 beside 0x09EF: without it the network's 0x59 state indication would never arrive.
constexpr std::uint16_t kKeys[] = {COMMGR_KEY_LIST, 0x09EF, 0x0959, 0};
constexpr const std::uint16_t* kFilters[] = {kEvents, kKeys, nullptr};

struct State {
  std::uint8_t tid = 0;
  std::uint16_t timer = 0;
  bool network_flag = false;
  std::uint8_t pending = kPendingNone;
  SsOperation op;
  SsUssd ussd;
  Object* wdp = nullptr;  // a reference
};
SS_Server g_server;
State S;

Object* self() { return &g_server.cl.head; }

std::uint16_t timer_create(Object* owner) { return ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, 1, owner); }
void timer_start(std::uint16_t id, std::uint16_t ticks) { ComMgr_TimerStart(id, ticks); }
void timer_stop(std::uint16_t id) { ComMgr_TimerStop(id); }
void timer_remove(std::uint16_t id) { ComMgr_TimerDelete(id); }

void start_timer() {
  if (S.timer) ss_timer().start(S.timer, SS_REQUEST_TICKS);
}
void stop_timer() {
  if (S.timer) ss_timer().stop(S.timer);
}

std::uint8_t* message(std::uint8_t tid, std::uint8_t id, std::size_t size) {
  std::uint8_t* m = ComMgr_AllocMessage(static_cast<std::uint16_t>(size));
  std::memset(m, 0, size);
  m[0] = tid;
  m[1] = id;
  return m;
}

void publish(std::uint8_t* m) { ComMgr_SendToObject(self(), m); }
void to(Object* o, std::uint8_t* m) {
  if (!o) {
    ComMgr_FreeMessage(m);
    return;
  }
  Object_Send(o, CL_SEND_RESP, obj_word(self()), obj_word(m), 0);
}

Object* wdp() {
  if (!S.wdp) S.wdp = ComMgr_GetObject(kWdpResource);
  return S.wdp;
}

bool same_object(Object* a, Object* b) {
  if (!a || !b) return false;
  const auto* x = reinterpret_cast<const ConnLayer*>(a);
  const auto* y = reinterpret_cast<const ConnLayer*>(b);
  return x->resource == y->resource && x->object_id == y->object_id;
}

// Status {tid, 3, kind, code, two bytes}: the 16-bit value of codes 3 and 4, or a detail.
std::uint8_t* status(std::uint8_t tid, std::uint8_t kind, std::uint8_t code, std::uint16_t value = 0) {
  std::uint8_t* m = message(tid, SS_MSG_STATUS, 6);
  m[2] = kind;
  m[3] = code;
  store_be16(m + 4, value);
  return m;
}

std::uint8_t* accepted(std::uint8_t what) {
  std::uint8_t* m = message(S.tid, SS_MSG_ACCEPTED, 3);
  m[2] = what;
  return m;
}

// ---- the network side ------------------------------------------------------------------------

void send_string(const Ucs2Char* text, std::size_t count) {
  count = std::min(count, SS_STRING_CHARS);
  std::uint8_t* m = message(0, 7, 12 + kStringElement);
  m[2] = 1;
  m[3] = 3;
  m[6] = 1;
  m[7] = 7;
  m[8] = 0xFF;
  m[9] = 0xFF;
  m[11] = 1;  // one element
  std::uint8_t* e = m + 12;
  e[0] = kElementString;
  e[2] = static_cast<std::uint8_t>(kStringElement);
  e[3] = static_cast<std::uint8_t>(count * 2);
  for (std::size_t i = 0; i < count; ++i) store_be16(e + 4 + 2 * i, text[i]);
  ComMgr_PostToResource(SS_NETWORK_RESOURCE, self(), m);
}

std::size_t header_size(std::uint8_t type) {
  switch (type) {
    case 4: case 9: case 13: case 28: case 30: return 8;
    case 7: return 12;
    default: return 4;
  }
}
std::size_t count_at(std::uint8_t type) {
  switch (type) {
    case 4: case 13: case 30: return 7;
    case 7: return 11;
    default: return 3;
  }
}
bool no_elements(std::uint8_t type) {
  static constexpr std::uint8_t kNone[] = {3, 9, 17, 21, 23, 25, 28, 33, 37, 41, 44, 45};
  return std::find(std::begin(kNone), std::end(kNone), type) != std::end(kNone);
}

// Walks n elements from pos; false when one runs past the message. *failed on element 15.
bool walk(const std::uint8_t* p, std::size_t size, std::size_t* pos, unsigned n, bool* failed, int depth) {
  for (unsigned i = 0; i < n; ++i) {
    if (*pos + 3 > size) return false;
    const std::uint8_t type = p[*pos];
    const std::size_t length = type == kElementGroup ? 12 : p[*pos + 2];
    if (length < 3 || *pos + length > size) return false;
    if (type == kElementFailure) *failed = true;
    const unsigned nested = type == kElementGroup ? p[*pos + 11] : 0;
    *pos += length;
    if (nested && (depth > 4 || !walk(p, size, pos, nested, failed, depth + 1))) return false;
  }
  return true;
}

// A network answer that cannot be read counts as a failure.
bool ss_elem_failed(const std::uint8_t* p, std::size_t size) {
  if (size < 4) return true;
  const std::uint8_t type = p[1];
  if (type < 1 || type > 45) return true;
  const std::size_t head = header_size(type);
  if (size < head) return true;
  if (no_elements(type)) return false;
  bool failed = false;
  std::size_t pos = head;
  if (!walk(p, size, &pos, p[count_at(type)], &failed, 0)) return true;
  return failed;
}

void ss_network_answer(const std::uint8_t* p, std::size_t size) {
  if (S.pending == kPendingNone) return;
  if (ss_elem_failed(p, size)) {
    publish(status(S.tid, 1, SS_CODE_NETWORK_FAILED, 13));
  } else {
    publish(accepted(S.pending == kPendingOperation ? 0 : 1));
    start_timer();
    if (S.pending == kPendingOperation && ss_module().start) ss_module().start(0, &S.op);
    if (S.pending == kPendingUssd && ss_module().ussd) ss_module().ussd(0, &S.ussd);
  }
  S.pending = kPendingNone;
  S.op.values.fill(0);
}

// ---- requests on resource 6 -------------------------------------------------------------------

bool decode_operation(const std::uint8_t* p, std::size_t size, SsOperation* op) {
  if (size < 7) return false;
  op->operation = p[2];
  op->code = load_be16(p + 3);
  op->byte = p[5];
  op->info_type = p[6];
  const std::uint8_t* i = p + 7;
  const std::size_t left = size - 7;
  switch (op->info_type) {
    case 1:
      if (left < 44) return false;
      std::memcpy(op->number.data(), i, 20);
      op->number_byte = i[20];
      std::memcpy(op->block.data(), i + 21, 23);
      return true;
    case 2:
      if (left < 4) return false;
      std::memcpy(op->values.data(), i, 4);
      return true;
    case 3:
      if (left < 12) return false;
      std::memcpy(op->values.data(), i, 12);
      return true;
    default:
      return true;
  }
}

bool decode_ussd(const std::uint8_t* p, std::size_t size, SsUssd* u) {
  if (size < 5) return false;
  u->dcs = p[2];
  u->byte = p[3];
  u->length = p[4];
  if (u->length > SS_USSD_MAX || size < 5u + u->length) return false;
  std::memcpy(u->string.data(), p + 5, u->length);
  return true;
}

void on_request(Object* sender, const std::uint8_t* p, std::size_t size) {
  const std::uint8_t tid = p[0], id = size >= 2 ? p[1] : 0;
  const bool busy = (ss_module().busy && ss_module().busy()) || S.pending != kPendingNone;
  if (id == SS_MSG_OPERATION || id == SS_MSG_USSD) {
    if (busy) {
      publish(status(tid, 1, SS_CODE_BUSY));
      return;
    }
  }
  switch (id) {
    case SS_MSG_OPERATION: {
      SsOperation op;
      if (!decode_operation(p, size, &op)) {
        to(sender, message(tid, SS_MSG_NOT_SUPPORTED, 2));
        return;
      }
      S.tid = tid;
      if (S.network_flag && tid != SS_TID_LOCAL) {
        S.pending = kPendingOperation;
        S.op = op;
        char text[SS_STRING_CHARS + 1] = {};
        const std::size_t n =
            ss_module().request_string ? std::min(ss_module().request_string(&op, text, sizeof text), SS_STRING_CHARS) : 0;
        Ucs2Char u[SS_STRING_CHARS];
        for (std::size_t i = 0; i < n; ++i) u[i] = static_cast<std::uint8_t>(text[i]);
        send_string(u, n);
        return;
      }
      publish(accepted(0));
      start_timer();
      if (ss_module().start) ss_module().start(0, &op);
      op.values.fill(0);  // passwords leave no copy behind
      return;
    }
    case SS_MSG_USSD: {
      SsUssd u;
      if (!decode_ussd(p, size, &u)) {
        to(sender, message(tid, SS_MSG_NOT_SUPPORTED, 2));
        return;
      }
      S.tid = tid;
      if (S.network_flag && tid != SS_TID_LOCAL) {
        S.pending = kPendingUssd;
        S.ussd = u;
        Ucs2Char text[SS_USSD_MAX + 1];
        const std::size_t n = ussd_text_decode(u.dcs, u.string.data(), u.length, text, SS_USSD_MAX);
        send_string(text, n);
        return;
      }
      std::uint8_t code = 1;
      if (same_object(sender, wdp())) {
        code = 7;
        Object_Send(wdp(), CL_SEND_WITH_RESOURCE, obj_word(self()), SS_RESOURCE, obj_word(accepted(1)));
      } else {
        publish(accepted(1));
      }
      start_timer();
      if (ss_module().ussd) ss_module().ussd(code, &u);
      return;
    }
    case SS_MSG_RELEASE:
      S.tid = tid;
      if (S.pending != kPendingNone) {
        S.pending = kPendingNone;
        S.op.values.fill(0);
      } else {
        stop_timer();
        if (ss_module().reset) ss_module().reset();
      }
      publish(status(tid, 1, SS_CODE_RELEASED));
      return;
    default:
      to(sender, message(tid, SS_MSG_NOT_SUPPORTED, 2));
      return;
  }
}

void on_state_indication(std::uint8_t id, const std::uint8_t* p, std::size_t size) {
  if (size < 4 || p[2] != SS_STATE_RESOURCE) return;
  if (id == 0x59) {
    S.network_flag = p[3] == 46;
  } else if (id == 0xEF) {
    if (p[3] == 30) S.network_flag = true;
    else if (p[3] == 31) S.network_flag = false;
    else if (p[3] == 11) {
      std::uint8_t* m = message(0, 88, 3);
      m[2] = SS_STATE_RESOURCE;
      ComMgr_PostToResource(SS_STATE_RESOURCE, self(), m);
    }
  }
}

ObjWord SS_Server_RecvMessage(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  auto* sender = word_ptr<Object>(a);
  auto* payload = word_ptr<std::uint8_t>(b);
  const auto key = static_cast<std::uint16_t>(c);
  const std::size_t size = ComMgr_MessageSize(payload);
  if (size >= 1) {
    if ((key >> 8) == SS_RESOURCE) on_request(sender, payload, size);
    else if ((key >> 8) == SS_NETWORK_RESOURCE) ss_network_answer(payload, size);
    else if ((key >> 8) == SS_STATE_RESOURCE) on_state_indication(static_cast<std::uint8_t>(key), payload, size);
  }
  ComMgr_FreeMessage(payload);
  return 0;
}

// ---- the MMI module's events ------------------------------------------------------------------

ObjWord on_ussd_result(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* r = word_ptr<const std::uint8_t>(a);  // {requester, coding, kind, length, text}
  if (!r) return 0;
  std::uint8_t* m = message(r[2] == 2 ? S.tid : kTidUssd, SS_MSG_USSD_RESULT, 2 + SS_USSD_RESULT_BYTES);
  std::memcpy(m + 2, r, SS_USSD_RESULT_BYTES);
  stop_timer();
  to(wdp(), m);
  return 0;
}

ObjWord on_notify(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* r = word_ptr<SsNotifyRecord>(a);
  if (!r) return 0;
  std::uint8_t* m = message(kTidNotify, SS_MSG_NOTIFY, 2 + 3 + 15 + 18);
  m[2] = static_cast<std::uint8_t>(r->value >> 24);
  m[3] = static_cast<std::uint8_t>(r->value >> 16);
  m[4] = static_cast<std::uint8_t>(r->value >> 8);
  std::memcpy(m + 5, r->fields.data(), 15);
  std::memcpy(m + 20, r->data.data(), 18);
  publish(m);
  return 0;
}

ObjWord on_status(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* r = word_ptr<const std::uint8_t>(a);  // {requester, code, two values}
  if (!r) return 0;
  const std::uint8_t code = r[1];
  const auto value = static_cast<std::uint16_t>(code == 3 || code == 4 ? r[2] << 8 | r[3] : 0);
  std::uint8_t* m = status(code == 8 ? kTidStatus8 : S.tid, 1, code, value);
  stop_timer();
  to(wdp(), m);
  return 0;
}

std::size_t result_bytes(std::uint8_t type) {
  switch (type) {
    case 1: return 1;
    case 2: return 456;
    case 3: return 14;
    case 4: return 2;
    case 5: return 4;
    default: return 0;
  }
}

ObjWord on_result(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* r = word_ptr<SsResultRecord>(a);
  if (!r) return 0;
  const std::size_t n = result_bytes(r->result_type);
  std::uint8_t* m = message(S.tid, SS_MSG_RESULT, 2 + 5 + 1 + n);
  m[2] = r->operation.operation;
  store_be16(m + 3, r->operation.code);
  m[5] = r->operation.byte;
  m[6] = r->operation.info_type;
  m[7] = r->result_type;
  std::memcpy(m + 8, r->result.data(), n);
  stop_timer();
  publish(m);
  return 0;
}

ObjWord on_data(Object*, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  const auto* r = word_ptr<SsDataRecord>(a);
  if (!r) return 0;
  std::uint8_t* m = message(S.tid, SS_MSG_DATA, 3u + r->length);
  m[2] = r->length;
  std::memcpy(m + 3, r->data.data(), r->length);
  publish(m);
  return 0;
}

ObjWord on_notification(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  if (a != kNotificationArgument || !b) return 0;
  std::uint8_t copy[SS_NOTIFY_RECORD];
  std::memcpy(copy, word_ptr<std::uint8_t>(b), SS_NOTIFY_RECORD);
  if (ss_module().notify_post) ss_module().notify_post(copy);
  return 0;
}

ObjWord SS_Server_TimeOut(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (ss_module().timeout) ss_module().timeout();
  return 0;
}

ObjWord SS_Server_Init(Object* o, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  S.timer = ss_timer().create(o);
  return obj_word(o);
}

ObjWord SS_Server_Dispose(Object*, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  if (S.timer) ss_timer().remove(S.timer);
  S.timer = 0;
  return 0;
}

constexpr MessageMapEntry kMap[] = {{OBJ_INIT, SS_Server_Init},
                                    {OBJ_DISPOSE, SS_Server_Dispose},
                                    {CL_RECV_MESSAGE, SS_Server_RecvMessage},
                                    {kEvUssdResult, on_ussd_result},
                                    {kEvNotify, on_notify},
                                    {kEvStatus, on_status},
                                    {kEvResult, on_result},
                                    {kEvData, on_data},
                                    {kEvNotification, on_notification},
                                    {TIMER_EXPIRED, SS_Server_TimeOut},
                                    {0, nullptr}};

}  // namespace

const ClassDescriptor SS_Server_Class = {&SS_Server_Class, &ConnLayer_Class, kMap, 10, sizeof(SS_Server), "SS_Server"};

SsModule& ss_module() {
  static SsModule m;
  return m;
}
SsTimer& ss_timer() {
  static SsTimer t{timer_create, timer_start, timer_stop, timer_remove};
  return t;
}
SS_Server* ss_server() { return &g_server; }
bool ss_network_flag() { return S.network_flag; }
std::uint8_t ss_pending_kind() { return S.pending; }

int SS_Server_Initialize(std::uint8_t, std::uint8_t, std::uint8_t) {
  SS_Server_Reset();
  Object_New(&SS_Server_Class, &g_server);
  ComMgr_RegisterObject(self(), SS_OBJECT_ID, SS_RESOURCE);
  ComMgr_SetFilterList(self(), kFilters);
  if (ss_module().reset) ss_module().reset();
  return 0;
}

void SS_Server_Reset() {
  if (S.timer) ss_timer().remove(S.timer);
  if (S.wdp) Object_Send0(S.wdp, CL_RELEASE_REF);
  S = State{};
}

std::size_t ussd_text_decode(std::uint8_t dcs, const std::uint8_t* data, std::size_t length, Ucs2Char* out,
                             std::size_t capacity) {
  if (dcs > 0x5F || (dcs >= 0xF4 && dcs <= 0xF7) || (dcs & 0xEC) == 0x44) return 0;
  if ((dcs & 0xEC) == 0x48) {
    const std::size_t n = std::min(length / 2, capacity);
    for (std::size_t i = 0; i < n; ++i) out[i] = load_be16(data + 2 * i);
    return n;
  }
  std::size_t septets = std::min<std::size_t>(length * 8 / 7, SS_USSD_MAX * 8 / 7);
  if (length > 0 && length % 7 == 0 && (data[length - 1] >> 1) == 0x0D) --septets;
  std::vector<std::uint8_t> gsm(septets);
  gsm7_unpack(gsm.data(), data, septets);
  std::size_t count = gsm.size();
  std::vector<Ucs2Char> u(count + 1);
  const std::size_t n = sms_gsm_to_ucs2(u.data(), gsm.data(), &count);
  const std::size_t k = std::min(n, capacity);
  std::copy(u.begin(), u.begin() + static_cast<std::ptrdiff_t>(k), out);
  return k;
}
