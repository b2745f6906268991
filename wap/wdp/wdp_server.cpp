#include "wap/wdp/wdp_server.h"

#include <algorithm>
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"

namespace {

WDPServer g_server;
// Never destroyed (what it holds lives until the process ends).
std::vector<WdpHandle*>& g_handles = *new std::vector<WdpHandle*>;
std::uint16_t g_timers[4] = {};

constexpr const std::uint16_t* kFilters[] = {nullptr};

Object* ref(Object* o) { return o ? word_ptr<Object>(Object_Send0(o, CL_GET_REF)) : nullptr; }
void unref(Object* o) {
  if (o) Object_Send0(o, CL_RELEASE_REF);
}
bool alive(Object* o) { return o && Object_Send0(o, CL_IS_ALIVE) != 0; }

void answer(Object* to, std::uint8_t* payload) {
  Object_Send(to, CL_SEND_RESP, obj_word(&g_server.cl.head), obj_word(payload), 0);
}

void handle_fail(Object* to, std::uint8_t tid, std::uint8_t bearer, std::uint8_t cause, std::uint16_t port) {
  MsgHandleResp r{tid, {bearer, cause, 1, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)}};
  answer(to, msg_pack_handle_fail(WDP_HANDLE_FAIL_RESP, &r));
}

void unitdata_fail(Object* to, std::uint8_t handle, std::uint8_t cause) {
  MsgFail f{0, handle, cause};
  answer(to, msg_pack_fail(WDP_UNITDATA_FAIL_RESP, &f));
}

void on_handle_req(Object* sender, const std::uint8_t* payload) {
  MsgHandleReq r{};
  if (!msg_unpack_handle_req(payload, &r)) {
    os_mem_free(r.entries);
    return;
  }
  r.bearer_kind = wdp_bearer_reduce(r.bearer_kind, false);
  Object* user = ref(sender);
  const bool copying = Object_Send0(sender, CL_IS_ALIVE) == 0;
  if (r.bearer_kind == WAP_BEARER_CSD) {
    if (wdp_bearers().csd_handle_req) {
      wdp_bearers().csd_handle_req(&r, user, copying);  // the entries and the reference are the bearer's
      return;
    }
    EsimTrace("WDP:: no circuit-data bearer: handle refused\n");
    handle_fail(user, r.transaction, r.bearer_kind, WDP_CAUSE_LINK_LOST, r.local_port);
    unref(user);
    os_mem_free(r.entries);
    return;
  }
  os_mem_free(r.entries);
  r.entries = nullptr;
  WdpHandle* h = wdp_handle_alloc(r.bearer_kind, r.local_port);
  if (!h) {
    handle_fail(user, r.transaction, r.bearer_kind, WDP_CAUSE_PORT_IN_USE, r.local_port);
    unref(user);
    return;
  }
  wdp_handle_fill(h, &r, user, copying);
  MsgHandleResp ok{r.transaction, {h->number, h->bearer, 0, static_cast<std::uint8_t>(h->local_port >> 8),
                                   static_cast<std::uint8_t>(h->local_port)}};
  answer(user, msg_pack_handle_resp(WDP_HANDLE_OK_RESP, &ok));
}

void on_release(Object* sender, const std::uint8_t* payload) {
  MsgShort r{};
  if (!msg_unpack_short(payload, &r)) return;
  WdpHandle* h = wdp_handle_by_number(r.b2);
  if (!h) return;
  if (h->bearer == WAP_BEARER_CSD) {
    if (wdp_bearers().csd_release) wdp_bearers().csd_release(h, &r);
    return;
  }
  // Every handle of this table is released here, USSD ones too, so none stays behind.
  MsgShort done{r.transaction, h->number, static_cast<std::uint8_t>(h->local_port >> 8),
                static_cast<std::uint8_t>(h->local_port)};
  wdp_handle_free(h);
  answer(sender, msg_pack_short(WDP_HANDLE_RELEASE_RESP, &done));
}

void on_unitdata(Object* sender, const std::uint8_t* payload, bool inline_form) {
  MsgUnitdata r{};
  const bool whole = inline_form ? msg_unpack_unitdata_inline(payload, &r) : msg_unpack_unitdata(payload, &r);
  if (!whole || (!inline_form && !alive(sender))) {
    os_mem_free(r.data);
    return;
  }
  WdpHandle* h = r.handle ? wdp_handle_by_number(r.handle) : nullptr;
  if (r.handle && !h) {
    os_mem_free(r.data);
    if (!inline_form) unitdata_fail(sender, r.handle, WDP_CAUSE_NOT_SERVED);
    return;
  }
  const std::uint8_t bearer = h ? h->bearer : wdp_bearer_reduce(r.peer.bearer_kind, true);
  if (bearer == WAP_BEARER_SMS && wdp_bearers().sms_unitdata) {
    wdp_bearers().sms_unitdata(h, &r, ref(sender));
    return;
  }
  if (bearer == WAP_BEARER_CSD && h && wdp_bearers().csd_unitdata) {
    wdp_bearers().csd_unitdata(h, &r, inline_form);
    return;
  }
  os_mem_free(r.data);
  if (!inline_form) unitdata_fail(sender, r.handle, WDP_CAUSE_NOT_SERVED);
}

void on_suspend(const std::uint8_t* payload) {
  MsgTwo r{};
  if (!msg_unpack_two(payload, &r)) return;
  WdpHandle* h = wdp_handle_by_number(r.handle);
  if (!h) return;
  if (h->bearer == WAP_BEARER_CSD) {
    if (wdp_bearers().csd_suspend) wdp_bearers().csd_suspend(h, &r);
    return;
  }
  if (h->bearer != WAP_BEARER_SMS) return;
  h->suspend_state = r.second;
  MsgRef out{};
  out.bearer_kind = h->bearer;
  out.handle = h->number;
  answer(h->user, msg_pack_ref(WDP_SUSPEND_REQ_RESP, &out));
}

void on_resume(const std::uint8_t* payload) {
  MsgByte r{};
  if (!msg_unpack_byte(payload, &r)) return;
  WdpHandle* h = wdp_handle_by_number(r.handle);
  if (!h) return;
  if (h->bearer == WAP_BEARER_CSD) {
    if (wdp_bearers().csd_resume) wdp_bearers().csd_resume(h, &r);
    return;
  }
  if (h->bearer != WAP_BEARER_SMS) return;
  if (h->suspend_state == 2 || h->suspend_state == 3) {
    std::uint8_t* m = ComMgr_AllocMessage(2);
    m[0] = 0;
    m[1] = WDP_SMS_RESUME_ID;
    ComMgr_PostToResource(WDP_SMS_SERVER_RESOURCE, &g_server.cl.head, m);
  }
  h->suspend_state = 0;
  MsgRef out{};
  out.bearer_kind = h->bearer;
  out.handle = h->number;
  answer(h->user, msg_pack_ref(WDP_RESUME_REQ_RESP, &out));
}

void on_param(const std::uint8_t* payload) {
  MsgParamSetReq r{};
  if (!msg_unpack_param_set_req(payload, &r)) return;
  WdpHandle* h = wdp_handle_by_number(r.handle);
  if (!h) return;
  if (h->bearer == WAP_BEARER_CSD) {
    if (wdp_bearers().csd_param) wdp_bearers().csd_param(h, &r);
    return;
  }
  if (h->bearer != WAP_BEARER_SMS) return;
  std::memcpy(h->peer_address, r.address, MSG_PARAM_ADDRESS_CAP);
  h->remote_port = r.value;
  MsgTwo out{0, h->number, 0};
  answer(h->user, msg_pack_two(WDP_PARAM_SET_RESP, &out));
}

ObjWord WDPServer_RecvMessage(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  auto* sender = word_ptr<Object>(a);
  auto* payload = word_ptr<std::uint8_t>(b);
  const auto key = static_cast<std::uint16_t>(c);
  switch (key) {
    case 0x2601: on_handle_req(sender, payload); break;
    case 0x2604: on_release(sender, payload); break;
    case 0x2606: on_unitdata(sender, payload, true); break;
    case 0x2607: on_unitdata(sender, payload, false); break;
    case 0x260F: on_suspend(payload); break;
    case 0x2611: on_resume(payload); break;
    case 0x2617: on_param(payload); break;
    case 0x0202: case 0x0203: case 0x0211: case 0x261B:
      if (wdp_bearers().sms_event) wdp_bearers().sms_event(key, payload);
      break;
    case 0x2B01: case 0x2B04: case 0x2B07: case 0x2B0B: case 0x2B16: case 0x2B19: case 0x2B1C: case 0x2B1F:
      if (wdp_bearers().csd_socket_reply) wdp_bearers().csd_socket_reply(key, payload);
      break;
    default:
      break;
  }
  ComMgr_FreeMessage(payload);
  return 0;
}

ObjWord WDPServer_TimeOut(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  const auto tag = static_cast<std::uint8_t>(b);
  if (tag == WDP_TIMER_INACTIVITY && wdp_bearers().csd_timeout) wdp_bearers().csd_timeout();
  else if (tag == WDP_TIMER_SMS_RESEND && wdp_bearers().sms_resend) wdp_bearers().sms_resend();
  return 0;
}

ObjWord WDPServer_Init(Object* self_object, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  ComMgr_RegisterObject(self_object, WDP_OBJECT_ID, WDP_RESOURCE);
  ComMgr_SetFilterList(self_object, kFilters);
  return obj_word(self_object);
}

constexpr MessageMapEntry kServerMap[] = {{OBJ_INIT, WDPServer_Init},
                                          {CL_RECV_MESSAGE, WDPServer_RecvMessage},
                                          {TIMER_EXPIRED, WDPServer_TimeOut},
                                          {0, nullptr}};

}  // namespace

const ClassDescriptor WDPServer_Class = {&WDPServer_Class, &ConnLayer_Class, kServerMap, 3, sizeof(WDPServer),
                                         "WDPServer"};

WdpBearers& wdp_bearers() {
  static WdpBearers b;
  return b;
}
WDPServer* wdp_server() { return &g_server; }
Object* wdp_self() { return &g_server.cl.head; }

int WDPServer_Initialize(std::uint8_t, std::uint8_t, std::uint8_t) {
  WDPServer_Reset();
  Object_New(&WDPServer_Class, &g_server);
  for (std::uint8_t tag = WDP_TIMER_INACTIVITY; tag <= WDP_TIMER_SPARE; ++tag)
    g_timers[tag] = ComMgr_TimerCreate(COMMGR_TIMER_ONE_SHOT, tag, &g_server.cl.head);
  return 0;
}

void WDPServer_Reset() {
  while (!g_handles.empty()) wdp_handle_free(g_handles.back());
  for (std::uint16_t& id : g_timers) {
    if (id) ComMgr_TimerDelete(id);
    id = 0;
  }
}

std::uint16_t wdp_timer_id(std::uint8_t tag) { return tag <= WDP_TIMER_SPARE ? g_timers[tag] : 0; }

const std::vector<WdpHandle*>& wdp_handles() { return g_handles; }

WdpHandle* wdp_handle_by_number(std::uint8_t number) {
  for (WdpHandle* h : g_handles)
    if (h->number == number) return h;
  return nullptr;
}

WdpHandle* wdp_handle_alloc(std::uint8_t bearer, std::uint16_t port) {
  auto port_used = [](std::uint16_t p, int bearer_or_any) {
    return std::any_of(g_handles.begin(), g_handles.end(), [&](const WdpHandle* h) {
      return h->local_port == p && (bearer_or_any < 0 || h->bearer == bearer_or_any);
    });
  };
  if (port != 0) {
    if (port_used(port, bearer)) return nullptr;
  } else {
    port = WDP_PORT_NONE_FREE;
    for (std::uint16_t p = WDP_PORT_FIRST; p >= WDP_PORT_LAST; --p)
      if (!port_used(p, -1)) {
        port = p;
        break;
      }
  }
  std::uint8_t number = WDP_HANDLE_NONE_FREE;
  for (std::uint16_t n = 1; n <= WDP_HANDLE_LAST; ++n)
    if (!wdp_handle_by_number(static_cast<std::uint8_t>(n))) {
      number = static_cast<std::uint8_t>(n);
      break;
    }
  auto* h = new WdpHandle;
  h->number = number;
  h->bearer = bearer;
  h->local_port = port;
  g_handles.push_back(h);
  return h;
}

void wdp_handle_fill(WdpHandle* h, const MsgHandleReq* r, Object* user, bool copying) {
  h->user = user;
  h->copying = copying;
  h->remote_port = r->peer_port;
  h->options = static_cast<std::uint8_t>(r->param & 0xFF);
  h->reserved = r->reserved;
  h->address_kind = r->address_kind;
  h->address_length = std::min<std::uint8_t>(r->address_length, MSG_PEER_ADDRESS_CAP);
  std::memcpy(h->number_field, r->service_number, MSG_GSM_ADDRESS_BYTES);
  std::memcpy(h->peer_address, r->address, h->address_length);
}

void wdp_handle_free(WdpHandle* h) {
  auto it = std::find(g_handles.begin(), g_handles.end(), h);
  if (it != g_handles.end()) g_handles.erase(it);
  unref(h->user);
  delete h;
}

void wdp_send_up(Object* to, std::uint8_t* payload) {
  if (!to) {
    ComMgr_FreeMessage(payload);
    return;
  }
  answer(to, payload);
}

std::uint8_t wdp_bearer_reduce(std::uint8_t flags, bool datagram) {
  if (flags & WAP_BEARER_SMS) return WAP_BEARER_SMS;
  if (flags & WAP_BEARER_CSD) return WAP_BEARER_CSD;
  if (datagram && (flags & WAP_BEARER_USSD)) return WAP_BEARER_USSD;
  return flags;
}
