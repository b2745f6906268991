#include "wap/wdp/wdp_csd.h"

#include <algorithm>
#include <bitset>
#include <cstring>

#include "host/services/esim_trace.h"
#include "platform/kernel/os_mem.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_timer.h"
#include "port/byte_order.h"
#include "wap/wdp/sckt_server.h"

namespace {

// Never destroyed (what it holds lives until the process ends).
std::vector<CsdConnection*>& g_conns = *new std::vector<CsdConnection*>;
std::uint8_t g_tid = 1;
std::uint16_t g_sequence = 1;
std::bitset<64> g_rx_used;
std::uint8_t g_rx_last = CSD_RX_TID_FIRST;

enum : std::uint16_t {
  EV_OPEN = 1, EV_RELEASE = 2, EV_DATA = 3, EV_SUSPEND = 5, EV_RESUME = 6, EV_PARAM = 9,
  EV_OPEN_CNF = 64, EV_BIND_CNF = 65, EV_CLOSE_CNF = 66, EV_CONNECT_CNF = 67, EV_DISCONNECT = 68,
  EV_RECEIVE = 71, EV_SEND_CNF = 73, EV_ADDR_SET_CNF = 74, EV_IDLE = 77
};

void default_timer(std::uint16_t ticks) {
  const std::uint16_t id = wdp_timer_id(WDP_TIMER_INACTIVITY);
  if (ticks) ComMgr_TimerStart(id, ticks);
  else ComMgr_TimerStop(id);
}

void idle_restart() { csd_timer_start()(CSD_INACTIVITY_TICKS); }
void idle_stop() { csd_timer_start()(0); }

std::uint8_t next_tid() {
  const std::uint8_t t = g_tid;
  g_tid = g_tid >= CSD_TID_LAST ? 1 : static_cast<std::uint8_t>(g_tid + 1);
  return t;
}

void rx_free(std::uint8_t tid) {
  if (tid >= CSD_RX_TID_FIRST && tid != CSD_RX_TID_FIRST) g_rx_used.reset(tid - CSD_RX_TID_FIRST);
}

std::uint8_t rx_tid_new(CsdConnection* c) {
  if (c->rx_tid && !c->prev_rx_tid) return c->rx_tid;
  rx_free(c->prev_rx_tid);
  c->prev_rx_tid = 0;
  std::uint8_t candidate = g_rx_last >= 254 ? CSD_RX_TID_FIRST : static_cast<std::uint8_t>(g_rx_last + 1);
  auto search = [](std::uint8_t start) -> int {
    const int base = start < 224 ? 192 : 224;
    for (int k = 0; k < 32; ++k) {
      const int id = base + (start - base + k) % 32;
      if (!g_rx_used.test(id - CSD_RX_TID_FIRST)) return id;
    }
    return -1;
  };
  int found = search(candidate);
  if (found < 0 && candidate >= 224) found = search(CSD_RX_TID_FIRST);
  if (found < 0) {
    c->rx_tid = candidate;
    return candidate;
  }
  g_rx_used.set(static_cast<std::size_t>(found - CSD_RX_TID_FIRST));
  g_rx_last = static_cast<std::uint8_t>(found);
  c->rx_tid = static_cast<std::uint8_t>(found);
  return c->rx_tid;
}

std::uint32_t peer_ipv4(const CsdConnection* c) { return load_be32(c->peer); }

void to_socket_server(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(bytes.size()));
  std::memcpy(p, bytes.data(), bytes.size());
  ComMgr_PostToResource(SCKT_RESOURCE, wdp_self(), p);
}

void put_ipv4(std::vector<std::uint8_t>& b, std::uint16_t port, std::uint32_t address) {
  b.insert(b.end(), {SCKT_ITEM_IPV4, 6, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port),
                     static_cast<std::uint8_t>(address >> 24), static_cast<std::uint8_t>(address >> 16),
                     static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address)});
}

enum class Req { kOpen, kBind, kLogin, kPeer, kConnect, kSend, kReceive, kClose };

void request(CsdConnection* c, Req what) {
  std::vector<std::uint8_t> b;
  if (what == Req::kReceive) {
    b = {rx_tid_new(c), SCKT_RECEIVE_REQ, c->socket, 0, 0xFF, 0xFF, static_cast<std::uint8_t>(CSD_RECEIVE_MAX >> 8),
         static_cast<std::uint8_t>(CSD_RECEIVE_MAX)};
    to_socket_server(b);
    return;
  }
  const std::uint8_t tid = next_tid();
  c->awaited_tid = tid;
  switch (what) {
    case Req::kOpen:
      b = {tid, SCKT_OPEN_REQ, 0, 2, 0, 2, SCKT_PROTOCOL_UDP, 0};
      break;
    case Req::kBind:
      // The gateway's address goes with the local port: the socket server binds to the
      // loopback address for a loopback gateway and takes datagrams only from it.
      b = {tid, SCKT_BIND_REQ, c->socket, 1};
      put_ipv4(b, c->local_port, peer_ipv4(c));
      break;
    case Req::kLogin: {
      b = {tid, SCKT_ADDR_SET_REQ, 0xFF, 0x00, 0xFF, 0x01, c->socket, 1, SCKT_ITEM_LOGIN, 36,
           static_cast<std::uint8_t>(c->call_type ? 2 : 3), c->user_length};
      b.insert(b.end(), c->user_name, c->user_name + MSG_DIAL_USER_CAP);
      b.push_back(c->password_length);
      b.insert(b.end(), c->password, c->password + MSG_DIAL_PASSWORD_CAP);
      break;
    }
    case Req::kPeer:
      b = {tid, SCKT_ADDR_SET_REQ, 0xFF, 0xFF, 0x10, 0x03, c->socket, 1};
      put_ipv4(b, c->remote_port, peer_ipv4(c));
      break;
    case Req::kConnect: {
      b = {tid, SCKT_CONNECT_REQ, c->socket, 3};
      put_ipv4(b, c->remote_port, peer_ipv4(c));
      b.insert(b.end(), {SCKT_ITEM_PHONE_NUMBER, 13});
      b.insert(b.end(), c->number, c->number + MSG_GSM_ADDRESS_BYTES);
      b.push_back(0);
      const char* text = csd_modem_init(c->speed);
      const std::size_t n = std::strlen(text);
      b.insert(b.end(), {SCKT_ITEM_MODEM_INIT, static_cast<std::uint8_t>(n + 2), static_cast<std::uint8_t>(n), 0});
      std::vector<std::uint8_t> field(126, 0);
      std::memcpy(field.data(), text, n);
      b.insert(b.end(), field.begin(), field.end());
      break;
    }
    case Req::kSend:
      b = {tid, SCKT_SEND_REQ, c->socket, 0};
      if (c->datagram) b.insert(b.end(), c->datagram, c->datagram + c->datagram_length);
      c->sequence = g_sequence;
      g_sequence = g_sequence == 0xFFFF ? 1 : static_cast<std::uint16_t>(g_sequence + 1);
      break;
    case Req::kClose:
      b = {tid, SCKT_CLOSE_REQ, c->socket};
      break;
    case Req::kReceive:
      break;
  }
  to_socket_server(b);
}

Object* user_of(const CsdConnection* c) { return c->wdp ? c->wdp->user : nullptr; }

void free_datagram(CsdConnection* c) {
  os_mem_free(c->datagram);
  c->datagram = nullptr;
  c->datagram_length = 0;
}

void notify_handle_fail(CsdConnection* c) {
  MsgHandleResp r{c->handle_tid, {WAP_BEARER_CSD, c->cause, 1, static_cast<std::uint8_t>(c->local_port >> 8),
                                  static_cast<std::uint8_t>(c->local_port)}};
  wdp_send_up(user_of(c), msg_pack_handle_fail(WDP_HANDLE_FAIL_RESP, &r));
}
void notify_unitdata_fail(CsdConnection* c) {
  MsgFail f{0, c->handle, c->cause};
  wdp_send_up(user_of(c), msg_pack_fail(WDP_UNITDATA_FAIL_RESP, &f));
  free_datagram(c);
}
void notify_error(CsdConnection* c) {
  MsgError e{};
  e.handle = c->handle;
  e.error_type = 2;
  e.error_code = c->cause;
  wdp_send_up(user_of(c), msg_pack_error(WDP_ERROR_IND, &e));
}
void notify_ref(CsdConnection* c, std::uint8_t id, std::uint8_t status) {
  MsgRef r{};
  r.bearer_kind = WAP_BEARER_CSD;
  r.handle = c->handle;
  r.status = status;
  r.send_ref = c->sequence;
  wdp_send_up(user_of(c), msg_pack_ref(id, &r));
}
void notify_param(CsdConnection* c) {
  MsgTwo t{0, c->handle, 0};
  wdp_send_up(user_of(c), msg_pack_two(WDP_PARAM_SET_RESP, &t));
}
void notify_released(CsdConnection* c) {
  MsgShort s{c->release_tid, c->handle, static_cast<std::uint8_t>(c->local_port >> 8), static_cast<std::uint8_t>(c->local_port)};
  wdp_send_up(user_of(c), msg_pack_short(WDP_HANDLE_RELEASE_RESP, &s));
}

void deliver_received(CsdConnection* c) {
  MsgUnitdataInd u{};
  u.handle = c->handle;
  u.length = static_cast<std::uint16_t>(c->received.size());
  u.data = static_cast<std::uint8_t*>(os_mem_alloc(c->received.empty() ? 1 : c->received.size()));
  if (!c->received.empty()) std::memcpy(u.data, c->received.data(), c->received.size());
  u.address_present = 1;
  u.peer.bearer_kind = WAP_BEARER_CSD;
  u.peer.source_port = c->remote_port;
  u.peer.destination_port = c->local_port;
  std::memcpy(u.peer.service_number, c->number, MSG_GSM_ADDRESS_BYTES);
  u.peer.address_kind = c->wdp ? c->wdp->address_kind : 1;
  u.peer.address_length = c->wdp ? c->wdp->address_length : 4;
  std::memcpy(u.peer.address, c->peer, MSG_PEER_ADDRESS_CAP);
  c->received.clear();
  if (c->wdp && c->wdp->copying) {
    wdp_send_up(user_of(c), msg_pack_unitdata_ind_inline(WDP_UNITDATA_INLINE_IND, &u));
    os_mem_free(u.data);
  } else {
    wdp_send_up(user_of(c), msg_pack_unitdata_ind(WDP_UNITDATA_IND, &u));
  }
}

void delete_connection(CsdConnection* c) {
  g_conns.erase(std::find(g_conns.begin(), g_conns.end(), c));
  rx_free(c->rx_tid);
  rx_free(c->prev_rx_tid);
  free_datagram(c);
  for (CsdQueued& q : c->queue) os_mem_free(q.datagram.data);
  if (c->wdp) wdp_handle_free(c->wdp);
  delete c;
}

// One transition; answers false when the connection was deleted.
bool machine(CsdConnection* c, std::uint16_t ev) {
  const bool ok = c->result == 0;
  c->event = ev;
  auto go = [c](std::uint16_t s) { c->state = s; };
  switch (c->state) {
    case 0:
      if (ev == EV_OPEN) { request(c, Req::kOpen); go(1); return true; }
      break;
    case 1:
      if (ev == EV_OPEN_CNF) {
        if (ok) { request(c, Req::kBind); go(9); return true; }
        c->cause = 2; notify_handle_fail(c); go(0); return true;
      }
      break;
    case 9:
      if (ev == EV_BIND_CNF) {
        if (ok) { c->addr_kind = 0; request(c, Req::kLogin); go(12); return true; }
        // The opened socket is closed too, so that it does not outlive its connection.
        request(c, Req::kClose);
        c->cause = 2; notify_handle_fail(c); go(0); return true;
      }
      break;
    case 12:
      if (ev == EV_ADDR_SET_CNF) {
        if (ok) {
          c->status = CSD_LINK_OPEN;
          MsgHandleResp r{c->handle_tid, {c->handle, WAP_BEARER_CSD, 0, static_cast<std::uint8_t>(c->local_port >> 8),
                                          static_cast<std::uint8_t>(c->local_port)}};
          wdp_send_up(user_of(c), msg_pack_handle_resp(WDP_HANDLE_OK_RESP, &r));
          go(5);
          return true;
        }
        request(c, Req::kClose);
        c->cause = 2; notify_handle_fail(c); go(0); return true;
      }
      break;
    case 5:
      if (ev == EV_DATA) { c->status = CSD_LINK_BUSY; request(c, Req::kConnect); go(2); return true; }
      if (ev == EV_RELEASE) { request(c, Req::kClose); go(16); return true; }
      if (ev == EV_RESUME) { c->status = CSD_LINK_BUSY; request(c, Req::kConnect); go(14); return true; }
      break;
    case 2:
      if (ev == EV_CONNECT_CNF) {
        if (ok) { idle_restart(); request(c, Req::kSend); request(c, Req::kReceive); go(4); return true; }
        idle_stop();
        c->cause = WDP_CAUSE_LINK_LOST;
        notify_unitdata_fail(c); c->status = CSD_LINK_BUSY; request(c, Req::kOpen); go(8); return true;
      }
      break;
    case 4:
      if (ev == EV_SEND_CNF) {
        if (ok) {
          notify_ref(c, WDP_UNITDATA_OK_RESP, 0);
          notify_ref(c, WDP_DATA_SENT_IND, 0);
          c->status = CSD_LINK_CONNECTED; go(3); return true;
        }
        if (c->retry < CSD_RETRY_LIMIT) { ++c->retry; request(c, Req::kSend); return true; }
        c->cause = WDP_CAUSE_NOT_SENT; notify_unitdata_fail(c); c->retry = 0; c->status = CSD_LINK_CONNECTED; go(3);
        return true;
      }
      if (ev == EV_DISCONNECT) {
        c->cause = WDP_CAUSE_LINK_LOST; notify_unitdata_fail(c); c->status = CSD_LINK_BUSY; request(c, Req::kOpen);
        go(8); return true;
      }
      break;
    case 3:
      if (ev == EV_DATA) { c->status = CSD_LINK_BUSY; request(c, Req::kSend); go(4); return true; }
      if (ev == EV_DISCONNECT) {
        c->cause = WDP_CAUSE_LINK_LOST; notify_error(c); c->status = CSD_LINK_BUSY; request(c, Req::kOpen); go(8);
        return true;
      }
      if (ev == EV_RELEASE) { request(c, Req::kClose); go(16); return true; }
      if (ev == EV_SUSPEND) {
        c->status = CSD_LINK_BUSY; request(c, Req::kClose); notify_ref(c, WDP_SUSPEND_REQ_RESP, 0); go(7); return true;
      }
      if (ev == EV_IDLE) {
        c->cause = 10; notify_error(c); c->status = CSD_LINK_BUSY; request(c, Req::kClose); go(7); return true;
      }
      if (ev == EV_PARAM) { c->status = CSD_LINK_BUSY; c->addr_kind = 1; request(c, Req::kPeer); go(15); return true; }
      break;
    case 16:
      if (ev == EV_CLOSE_CNF) { notify_released(c); go(0); delete_connection(c); return false; }
      break;
    case 7:
      if (ev == EV_CLOSE_CNF) { request(c, Req::kOpen); go(8); return true; }
      break;
    case 8:
      if (ev == EV_OPEN_CNF) {
        if (ok) { request(c, Req::kBind); go(10); return true; }
        c->status = CSD_LINK_DOWN; go(11); return true;
      }
      break;
    case 10:
      if (ev == EV_BIND_CNF) {
        if (ok) { c->addr_kind = 0; request(c, Req::kLogin); go(13); return true; }
        c->status = CSD_LINK_DOWN; go(11); return true;
      }
      break;
    case 13:
      if (ev == EV_ADDR_SET_CNF) { c->status = CSD_LINK_OPEN; go(5); return true; }
      break;
    case 11:
      if (ev == EV_DATA) { request(c, Req::kOpen); go(8); return true; }
      break;
    case 14:
      if (ev == EV_CONNECT_CNF) {
        if (ok) {
          c->resume_result = 0; notify_ref(c, WDP_RESUME_REQ_RESP, 0); request(c, Req::kReceive);
          c->status = CSD_LINK_CONNECTED; go(3); return true;
        }
        c->resume_result = 8; notify_ref(c, WDP_RESUME_REQ_RESP, 8); c->status = CSD_LINK_BUSY; request(c, Req::kOpen);
        go(8); return true;
      }
      break;
    case 15:
      if (ev == EV_ADDR_SET_CNF) { notify_param(c); c->status = CSD_LINK_CONNECTED; go(3); return true; }
      break;
    default:
      break;
  }
  // Events without a row of their own.
  if (ev == EV_RECEIVE && ok) {
    deliver_received(c);
    request(c, Req::kReceive);
  } else if (ev == EV_SUSPEND) {
    notify_ref(c, WDP_SUSPEND_REQ_RESP, 0);
  } else if (ev == EV_RESUME) {
    c->resume_result = 0;
    notify_ref(c, WDP_RESUME_REQ_RESP, 0);
  } else if (ev == EV_PARAM) {
    request(c, Req::kPeer);
    notify_param(c);
  }
  return true;
}

bool link_ready(const CsdConnection* c) { return c->status == CSD_LINK_OPEN || c->status == CSD_LINK_CONNECTED; }

CsdConnection* by_handle(std::uint8_t handle) {
  for (CsdConnection* c : g_conns)
    if (c->handle == handle) return c;
  return nullptr;
}

void hold_datagram(CsdConnection* c, MsgUnitdata* d, bool inline_form) {
  free_datagram(c);
  c->datagram = d->data;
  c->datagram_length = d->length;
  d->data = nullptr;
  (void)inline_form;
}

// Runs one queued event (a release at once).
bool run_queued(CsdConnection* c) {
  if (c->queue.empty()) return true;
  CsdQueued q = c->queue.front();
  c->queue.pop_front();
  if (q.event == EV_DATA) {
    hold_datagram(c, &q.datagram, q.inline_form);
    idle_restart();
  }
  if (q.event == EV_RELEASE) c->release_tid = q.tid;
  if (q.event == EV_PARAM) {
    c->remote_port = q.param.value;
    std::memcpy(c->peer, q.param.address, MSG_PARAM_ADDRESS_CAP);
  }
  return machine(c, q.event);
}

void queue_event(CsdConnection* c, CsdQueued q) { c->queue.push_back(q); }

void csd_handle_req(MsgHandleReq* r, Object* user, bool copying) {
  WdpHandle* h = wdp_handle_alloc(WAP_BEARER_CSD, r->local_port);
  if (!h) {
    MsgHandleResp f{r->transaction, {WAP_BEARER_CSD, WDP_CAUSE_PORT_IN_USE, 1, static_cast<std::uint8_t>(r->local_port >> 8),
                                     static_cast<std::uint8_t>(r->local_port)}};
    wdp_send_up(user, msg_pack_handle_fail(WDP_HANDLE_FAIL_RESP, &f));
    if (user) Object_Send0(user, CL_RELEASE_REF);
    os_mem_free(r->entries);
    return;
  }
  wdp_handle_fill(h, r, user, copying);
  auto* c = new CsdConnection;
  c->handle = h->number;
  c->wdp = h;
  c->handle_tid = r->transaction;
  c->local_port = h->local_port;
  c->remote_port = r->peer_port;
  std::memcpy(c->number, r->service_number, MSG_GSM_ADDRESS_BYTES);
  std::memcpy(c->peer, r->address, std::min<std::size_t>(r->address_length, MSG_PEER_ADDRESS_CAP));
  if (r->entry_count && r->entries && r->entries[0].kind == 1) {
    const MsgDialEntry& e = r->entries[0];
    c->call_type = e.call_type;
    c->speed = e.speed;
    c->user_length = std::min<std::uint8_t>(e.user_length, MSG_DIAL_USER_CAP);
    std::memcpy(c->user_name, e.user, c->user_length);
    c->password_length = std::min<std::uint8_t>(e.password_length, MSG_DIAL_PASSWORD_CAP);
    std::memcpy(c->password, e.password, c->password_length);
  }
  os_mem_free(r->entries);
  r->entries = nullptr;
  h->csd = c;
  g_conns.push_back(c);
  machine(c, EV_OPEN);
}

void csd_release(WdpHandle* h, const MsgShort* r) {
  CsdConnection* c = by_handle(h->number);
  if (!c) return;
  if (link_ready(c)) {
    c->release_tid = r->transaction;
    machine(c, EV_RELEASE);
  } else if (c->status == CSD_LINK_DOWN) {
    c->release_tid = r->transaction;
    notify_released(c);
    delete_connection(c);
  } else {
    CsdQueued q{};
    q.event = EV_RELEASE;
    q.tid = r->transaction;
    queue_event(c, q);
  }
}

void csd_unitdata(WdpHandle* h, MsgUnitdata* r, bool inline_form) {
  CsdConnection* c = h ? by_handle(h->number) : nullptr;
  if (!c) {
    MsgFail f{0, 0, WDP_CAUSE_NO_CONNECTION};
    os_mem_free(r->data);
    wdp_send_up(h ? h->user : nullptr, msg_pack_fail(WDP_UNITDATA_FAIL_RESP, &f));
    return;
  }
  if (link_ready(c)) {
    hold_datagram(c, r, inline_form);
    idle_restart();
    machine(c, EV_DATA);
    return;
  }
  CsdQueued q{};
  q.event = EV_DATA;
  q.datagram = *r;
  q.inline_form = inline_form;
  r->data = nullptr;
  queue_event(c, q);
  if (c->status == CSD_LINK_DOWN) machine(c, EV_DATA);
}

void csd_suspend(WdpHandle* h, const MsgTwo*) {
  CsdConnection* c = by_handle(h->number);
  if (!c) return;
  if (link_ready(c)) machine(c, EV_SUSPEND);
  else queue_event(c, CsdQueued{EV_SUSPEND, {}, false, {}, 0});
}

void csd_resume(WdpHandle* h, const MsgByte*) {
  CsdConnection* c = by_handle(h->number);
  if (!c) return;
  idle_restart();
  machine(c, EV_RESUME);
}

void csd_param(WdpHandle* h, const MsgParamSetReq* p) {
  CsdConnection* c = by_handle(h->number);
  if (!c) return;
  c->remote_port = p->value;
  h->remote_port = p->value;
  std::memcpy(c->peer, p->address, MSG_PARAM_ADDRESS_CAP);
  std::memcpy(h->peer_address, p->address, MSG_PARAM_ADDRESS_CAP);
  if (link_ready(c)) {
    machine(c, EV_PARAM);
  } else {
    CsdQueued q{};
    q.event = EV_PARAM;
    q.param = *p;
    queue_event(c, q);
  }
}

void csd_socket_reply(std::uint16_t key, const std::uint8_t* p) {
  const std::size_t n = ComMgr_MessageSize(p);
  if (n < 3) return;
  const std::uint8_t id = static_cast<std::uint8_t>(key & 0xFF);
  if (id == SCKT_DISCONNECT_IND) {
    CsdConnection* c = nullptr;
    for (CsdConnection* x : g_conns)
      if (x->socket == p[2]) c = x;
    if (!c) return;
    if (machine(c, EV_DISCONNECT)) free_datagram(c);
    idle_stop();
    return;
  }
  if (id == SCKT_RECEIVE_IND) {
    CsdConnection* c = nullptr;
    for (CsdConnection* x : g_conns)
      if (x->rx_tid == p[0]) c = x;
    if (!c) return;
    c->prev_rx_tid = c->rx_tid;
    c->result = p[2];
    c->received.assign(p + 3, p + n);
    idle_restart();
    machine(c, EV_RECEIVE);
    return;
  }
  CsdConnection* c = nullptr;
  for (CsdConnection* x : g_conns)
    if (x->awaited_tid == p[0]) c = x;
  if (!c) return;
  c->awaited_tid = 0;
  c->result = p[2];
  std::uint16_t ev = 0;
  switch (id) {
    case SCKT_OPEN_CNF: ev = EV_OPEN_CNF; if (n >= 4 && p[2] == 0) c->socket = p[3]; break;
    case SCKT_BIND_CNF: ev = EV_BIND_CNF; break;
    case SCKT_CLOSE_CNF: ev = EV_CLOSE_CNF; break;
    case SCKT_CONNECT_CNF: ev = EV_CONNECT_CNF; break;
    case SCKT_SEND_CNF: ev = EV_SEND_CNF; break;
    case SCKT_ADDR_SET_CNF: ev = EV_ADDR_SET_CNF; break;
    default: return;
  }
  const std::uint16_t status_before = c->status;
  const std::uint16_t state_before = c->state;
  if (!machine(c, ev)) return;
  const bool ok = c->result == 0;
  if (ev == EV_CONNECT_CNF && !ok) idle_stop();
  if (ev == EV_BIND_CNF && !ok && c->status == CSD_LINK_DOWN) {
    if (!c->queue.empty()) {
      if (c->queue.front().event == EV_RELEASE) {
        c->release_tid = c->queue.front().tid;
        c->queue.pop_front();
        notify_released(c);
        delete_connection(c);
        return;
      }
      run_queued(c);
    }
    return;
  }
  if (ev == EV_SEND_CNF && (ok || c->state == 3)) {
    free_datagram(c);
    run_queued(c);
    return;
  }
  if (ev == EV_ADDR_SET_CNF && ok && state_before != 12) {
    run_queued(c);
    return;
  }
  if (ev == EV_CLOSE_CNF && status_before != CSD_LINK_BUSY) return;
  if ((ev == EV_OPEN_CNF || ev == EV_CONNECT_CNF || ev == EV_ADDR_SET_CNF) && !ok && c->state == 0) delete_connection(c);
  else if ((ev == EV_OPEN_CNF || ev == EV_BIND_CNF) && !ok && c->state == 0) delete_connection(c);
}

void csd_timeout() {
  std::vector<CsdConnection*> all = g_conns;
  for (CsdConnection* c : all) {
    if (std::find(g_conns.begin(), g_conns.end(), c) == g_conns.end()) continue;
    if (link_ready(c)) machine(c, EV_IDLE);
    else queue_event(c, CsdQueued{EV_IDLE, {}, false, {}, 0});
  }
}

}  // namespace

CsdTimerStart& csd_timer_start() {
  static CsdTimerStart s = default_timer;
  return s;
}

const char* csd_modem_init(std::uint8_t speed) {
  switch (speed) {
    case 1: return "+CBST=71,0,1";
    case 2: return "+CBST=75,0,1";
    case 33: return "+CBST=7,0,1";
    case 34: return "+CBST=0,0,1;+CHSN=2,0,0,0";
    default: return "+CBST=0,0,1";
  }
}

void wdp_csd_install() {
  WdpBearers& b = wdp_bearers();
  b.csd_handle_req = csd_handle_req;
  b.csd_release = csd_release;
  b.csd_unitdata = csd_unitdata;
  b.csd_suspend = csd_suspend;
  b.csd_resume = csd_resume;
  b.csd_param = csd_param;
  b.csd_socket_reply = csd_socket_reply;
  b.csd_timeout = csd_timeout;
}

void wdp_csd_reset() {
  while (!g_conns.empty()) delete_connection(g_conns.back());
  g_tid = 1;
  g_sequence = 1;
  g_rx_used.reset();
  g_rx_used.set(0);
  g_rx_last = CSD_RX_TID_FIRST;
}

const std::vector<CsdConnection*>& wdp_csd_connections() { return g_conns; }
