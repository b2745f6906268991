/*
 * Serves UDP sockets to other objects: byte messages ask to open, bind, connect, send, receive or
 * close, and the message map leads each to a handler that answers with a confirm. Opening gives a
 * handle and a record; sending and receiving then need a connected record, state 2. A bound socket
 * has its own thread, which copies each datagram and posts it as an event tagged with the socket's
 * serial and handle. The event returns to the server object, which passes the datagram to the
 * socket's owner if a receive request is waiting and drops it otherwise. The record list has no
 * lock, so the receive threads must stay out of it.
 */
#include "wap/wdp/sckt_server.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/services/emulator_report.h"
#include "host/services/esim_trace.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_task.h"
#include "platform/objects/com_mgr.h"
#include "platform/objects/com_mmi_event.h"
#include "platform/objects/com_timer.h"
#include "port/byte_order.h"

namespace {

ScktWSServer g_server;
// Never destroyed (what it holds lives until the process ends).
std::vector<ScktRecord*>& g_records = *new std::vector<ScktRecord*>;  // in handle order
// The last port handed out: choose_port steps it before testing, so the first port tried after a
// reset is SCKT_PORT_FIRST + 1.
std::uint16_t g_port_counter = SCKT_PORT_FIRST;
// The socket that ScktWs_TimeOut disconnects.
std::uint8_t g_last_opened = 0;
// One flag for all sockets, set again by each accepted open and read by on_connect.
bool g_gateway_mode = false;
// Goes up by one with each successful bind and is not put back by a reset, so events posted before
// the reset cannot match a later socket.
std::uint32_t g_serial = 0;
bool g_hook_added = false;
// Atomic because receive threads count here while the server object reads and clears.
std::atomic<std::uint32_t> g_too_large{0}, g_foreign_seen{0}, g_not_armed{0}, g_stale{0};

constexpr int kBindAttempts = 64;
// The filter list names the one event the server wants; the id list ends with 0 and the list of
// lists with a null pointer.
constexpr std::uint16_t kOwnIds[] = {UI_SOCKET_DATA_IND, 0};
constexpr const std::uint16_t* kFilters[] = {kOwnIds, nullptr};

// Runs on a receive thread, so the interrupt level is raised for as long as the post takes. A
// false result tells the caller that the event was not queued and that the buffer is still its
// own.
bool default_post(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c) {
  OsIntLevelScope raised;
  return ui_event_post(ui_event_word(UI_SOCKET_DATA_IND, 3), a, b, c) != 0;
}

// Both helpers accept null. Each reference taken here must be given back once with unref.
Object* ref(Object* o) { return o ? word_ptr<Object>(Object_Send0(o, CL_GET_REF)) : nullptr; }
void unref(Object* o) {
  if (o) Object_Send0(o, CL_RELEASE_REF);
}

// Sends the head bytes and an optional tail as one message, with the server as sender. Without a
// receiver, or when no message can be allocated, nothing is sent and the caller is not told.
void reply(Object* to, std::initializer_list<std::uint8_t> head, const std::uint8_t* tail = nullptr, std::size_t n = 0) {
  if (!to) return;
  std::uint8_t* p = ComMgr_AllocMessage(static_cast<std::uint16_t>(head.size() + n));
  if (!p) return;
  std::memcpy(p, head.begin(), head.size());
  if (n) std::memcpy(p + head.size(), tail, n);
  Object_Send(to, CL_SEND_RESP, obj_word(&g_server.cl.head), obj_word(p), 0);
}

ScktRecord* by_handle(std::uint8_t h) {
  for (ScktRecord* r : g_records)
    if (r->handle == h) return r;
  return nullptr;
}

// Steps through consecutive ports, going from 0xFFFF back to SCKT_PORT_FIRST, and skips those that
// a record already uses. It knows nothing of other programs' ports, which show up only when the
// bind fails. 0 means that no port was found within SCKT_PORT_TRIES.
std::uint16_t choose_port() {
  for (std::uint16_t tries = 0; tries < SCKT_PORT_TRIES; ++tries) {
    g_port_counter = g_port_counter == 0xFFFF ? SCKT_PORT_FIRST : static_cast<std::uint16_t>(g_port_counter + 1);
    if (std::none_of(g_records.begin(), g_records.end(), [](const ScktRecord* r) { return r->local_port == g_port_counter; }))
      return g_port_counter;
  }
  return 0;
}

// The receive thread of one socket: it ends only when the socket is stopped.
void receive_loop(ScktRecord* r, std::uint32_t serial) {
  std::vector<std::uint8_t> buffer(SCKT_RECEIVE_BUFFER);
  // Serial above, handle in the low 8 bits: serial 5 on handle 2 gives 0x502. sckt_data_ind takes
  // it apart again.
  const std::uintptr_t tag = static_cast<std::uintptr_t>(serial) << 8 | r->handle;
  while (!r->stopping.load()) {
    DatagramPacket packet(buffer.data(), buffer.size());
    const char* err = nullptr;
    bool truncated = false;
    if (!r->socket.receive(&packet, &err, &truncated)) {
      // Closing the socket also makes receive fail, so the stop flag is looked at before the
      // failure is treated as an error.
      if (r->stopping.load()) break;
      if (truncated) {
        ++g_too_large;
        EsimTrace("SOCK_SRV:: Datagram above %zu bytes on socket %d dropped.\n", buffer.size(), r->handle);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));  // a failing socket is not spun on
      }
      continue;
    }
    const std::size_t n = packet.getLength();
    // The limit starts out equal to the buffer size, so this test matters once the limit has been
    // lowered through sckt_receive_limit.
    if (n > sckt_receive_limit()) {
      ++g_too_large;
      EsimTrace("SOCK_SRV:: Datagram of %zu bytes on socket %d above the limit: dropped.\n", n, r->handle);
      continue;
    }
    // An empty datagram still gets one byte, because a null pointer here means that memory ran
    // out. It must come from malloc, since sckt_data_ind releases it with free.
    auto* copy = static_cast<std::uint8_t*>(std::malloc(n ? n : 1));
    if (!copy) continue;
    if (n) std::memcpy(copy, buffer.data(), n);
    // The buffer is the event's from here on; an event that was not queued is freed here.
    if (!sckt_poster()(tag, reinterpret_cast<std::uintptr_t>(copy), n)) std::free(copy);
  }
}

// On failure the record keeps local port 0 and has no thread, so on_connect can try again with
// another port. On success the port is read back from the socket, and the serial is set before the
// thread that carries it starts.
bool socket_bind(ScktRecord* r, std::uint16_t port, std::uint32_t peer) {
  EsimTrace("SOCKET_BIND:: port %d.\n", port);
  const char* err = nullptr;
  if (!r->socket.bind(port, peer, &err)) {
    EsimTrace("SOCKET_BIND:: %s\n", err ? err : "");
    return false;
  }
  r->local_port = r->socket.localPort();
  r->serial = ++g_serial;
  r->receive_thread = std::thread(receive_loop, r, r->serial);
  return true;
}

// The flag must be set before the close: the thread woken by the close would otherwise take it for
// a failing socket and go on trying. The join ensures that the thread no longer uses the record
// when the caller deletes it. A socket that was never bound has no thread to join.
void socket_stop(ScktRecord* r) {
  r->stopping.store(true);
  const char* err = nullptr;
  r->socket.close(&err);  // releases the blocking receive
  if (r->receive_thread.joinable()) {
    r->receive_thread.join();
    EsimTrace("Thread for socket %d terminated.\n", r->handle);
  } else {
    EsimTrace("Thread is null\n");
  }
}

// The record must be in the list. It leaves the list first, then its thread is stopped, and only
// then are the owner's reference and the record itself given up.
void free_record(ScktRecord* r) {
  g_records.erase(std::find(g_records.begin(), g_records.end(), r));
  socket_stop(r);
  unref(r->owner);
  delete r;
}

// Fixed-size items, bounded by the message.
struct Items {
  // The plain address and port come from the last IPv4 item read, the first_ fields from the item
  // at position 0 alone.
  bool has_address = false;
  std::uint32_t address = 0;
  std::uint16_t port = 0;
  bool first_is_ipv4 = false;
  std::uint16_t first_port = 0;
  std::uint32_t first_address = 0;
};
// Walks up to count items from pos, stepping by the size known for each type and not by the length
// byte in the item. An unknown type, or an item that runs past the message, ends the walk; what
// was read before it is kept.
Items read_items(const std::uint8_t* p, std::size_t n, std::size_t pos, std::size_t count, bool trace) {
  Items out;
  for (std::size_t i = 0; i < count && pos + 2 <= n; ++i) {
    const std::uint8_t type = p[pos];
    const std::size_t size = sckt_item_size(type);
    if (size == 0 || pos + size > n) break;
    const std::uint8_t* body = p + pos + 2;
    // Taken whatever the item's type is, because on_connect in gateway mode uses this port without
    // asking for an IPv4 item.
    if (i == 0 && size >= 4) out.first_port = load_be16(body);
    if (type == SCKT_ITEM_IPV4) {
      out.has_address = true;
      out.port = load_be16(body);
      out.address = load_be32(body + 2);
      if (i == 0) {
        out.first_is_ipv4 = true;
        out.first_address = out.address;
      }
    } else if (trace && type == SCKT_ITEM_PHONE_NUMBER) {
      std::string t;
      char cell[8];
      for (int k = 0; k < 13; ++k) {
        std::snprintf(cell, sizeof cell, "%02x ", body[k]);
        t += cell;
      }
      EsimTrace("Phone nr: %s\n", t.c_str());
    } else if (trace && type == SCKT_ITEM_MODEM_INIT) {
      std::string t;
      char cell[8];
      for (int k = 0; k < 20; ++k) {
        std::snprintf(cell, sizeof cell, "%02x ", body[k]);
        t += cell;
      }
      EsimTrace("Modem init string: %s\n", t.c_str());
    }
    pos += size;
  }
  return out;
}

// Passes the event's arguments on to the object world and answers UI_EVENT_NONE in place of the
// event code.
std::uint16_t hook_6991(std::uint16_t code) {
  ObjWord args[3] = {UiEventArgs.arg[0], UiEventArgs.arg[1], UiEventArgs.arg[2]};
  ComMgr_HandleMmiEvent(code, UiEventArgs.count, args);
  return UI_EVENT_NONE;
}

// The UI task's event chain hands event 6991 to the object world (once hooks exist).
void ensure_event_path() {
  // The hook serves default_post only, so a replaced poster gets none. The flag outlives a reset,
  // which keeps the hook from being added twice.
  if (g_hook_added || sckt_poster() != default_post) return;
  g_hook_added = true;
  static const UiEventHookEntry kHook[] = {{UI_SOCKET_DATA_IND, UI_HOOK_BEFORE_RULES, hook_6991}};
  ui_event_hooks_add(kHook, 1);
}

ObjWord on_open(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* sender = word_ptr<Object>(a);
  const auto* p = word_ptr<std::uint8_t>(b);
  const std::size_t n = ComMgr_MessageSize(p);
  const std::uint8_t tid = p[0];
  // The protocol and mode bytes at 6 and 7 are read only from a message of at least 8 bytes;
  // anything else is refused before a record exists.
  if (n < 8 || p[6] != SCKT_PROTOCOL_UDP) {
    reply(sender, {tid, SCKT_OPEN_CNF, 1, 0});
    return 0;
  }
  ensure_event_path();
  g_gateway_mode = p[7] == SCKT_GATEWAY_MODE;
  auto* r = new ScktRecord;
  // Finds the lowest free handle, relying on the list being in handle order: with 1, 2 and 4 open
  // the loop stops at 4 with handle 3, and inserting there keeps the order.
  std::uint8_t handle = 1;
  auto it = g_records.begin();
  for (; it != g_records.end() && (*it)->handle == handle; ++it) ++handle;
  r->handle = handle;
  // This reference keeps the owner alive for later indications; free_record gives it back.
  r->owner = ref(sender);
  r->tid = tid;
  g_records.insert(it, r);
  g_last_opened = handle;
  reply(sender, {tid, SCKT_OPEN_CNF, 0, handle});
  return 0;
}

// Succeeds only for an open handle that is not yet bound and whose first item is an IPv4 one.
// Every other case, a second bind included, is confirmed with result 1.
ObjWord on_bind(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* sender = word_ptr<Object>(a);
  const auto* p = word_ptr<std::uint8_t>(b);
  const std::size_t n = ComMgr_MessageSize(p);
  ScktRecord* r = n >= 4 ? by_handle(p[2]) : nullptr;
  const Items items = r ? read_items(p, n, 4, p[3], false) : Items{};
  std::uint8_t result = 1;
  if (r && items.first_is_ipv4 && r->local_port == 0) {
    // The item's address, when given, is the gateway: it chooses loopback or every address
    // and is the one sender taken before a connect.
    r->accept_from = items.first_address;
    // The sender filter is set before the bind, because socket_bind already starts the receiving
    // thread.
    r->socket.acceptOnlyFrom(items.first_address);
    if (socket_bind(r, items.first_port, items.first_address)) result = 0;
  }
  if (r) r->tid = p[0];
  reply(sender, {p[0], SCKT_BIND_CNF, result});
  return 0;
}

ObjWord on_connect(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* sender = word_ptr<Object>(a);
  const auto* p = word_ptr<std::uint8_t>(b);
  const std::size_t n = ComMgr_MessageSize(p);
  if (n < 4) return 0;
  Items items = read_items(p, n, 4, p[3], !g_gateway_mode);
  // In gateway mode the address in the message is replaced by the gateway's, and only the port of
  // the first item is kept.
  if (g_gateway_mode) {
    items.has_address = true;
    items.address = sckt_gateway_address();
    items.port = items.first_port;
  }
  ScktRecord* r = by_handle(p[2]);
  if (!items.has_address || !r) {
    reply(sender, {p[0], SCKT_CONNECT_CNF, 1});
    return 0;
  }
  r->tid = p[0];
  r->remote_port = items.port;
  r->remote_address = items.address;
  r->state = 1;
  // A socket that on_bind has already bound keeps its port and thread; only an unbound one gets a
  // chosen port here.
  if (r->local_port == 0) {
    // A chosen port that another program holds is passed over for the next one.
    bool bound = false;
    for (int attempt = 0; attempt < kBindAttempts && !bound; ++attempt) {
      const std::uint16_t port = choose_port();
      if (port == 0) break;
      bound = socket_bind(r, port, items.address);
    }
    // State 1 lasts only while connecting, so a failure has to put it back to 0.
    if (!bound) {
      r->state = 0;
      reply(sender, {p[0], SCKT_CONNECT_CNF, 1});
      return 0;
    }
  }
  r->socket.connect(InetAddress{items.address, items.port});
  reply(sender, {p[0], SCKT_CONNECT_CNF, 0});
  r->state = 2;
  return 0;
}

// The datagram is whatever follows the 4 header bytes. A record is looked up only when the message
// has those 4 bytes, so n - 4 cannot wrap below zero.
ObjWord on_send(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* sender = word_ptr<Object>(a);
  const auto* p = word_ptr<std::uint8_t>(b);
  const std::size_t n = ComMgr_MessageSize(p);
  ScktRecord* r = n >= 4 ? by_handle(p[2]) : nullptr;
  std::uint8_t result = 1;
  if (r && r->state == 2) {
    char text[24];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", r->remote_address >> 24, (r->remote_address >> 16) & 0xFF,
                  (r->remote_address >> 8) & 0xFF, r->remote_address & 0xFF);
    EsimTrace("SOCKET::Port %d Sending %d bytes to %s:%d.\n", r->local_port, static_cast<int>(n - 4), text, r->remote_port);
    const char* err = nullptr;
    if (r->socket.send(DatagramPacket(p + 4, n - 4, InetAddress{r->remote_address, r->remote_port}), &err)) {
      result = 0;
    } else {
      EmulatorInfo("Winsock exception: %s\n", err ? err : "");
    }
  }
  reply(sender, {p[0], SCKT_SEND_CNF, result, 0, 0});
  return 0;
}

// Arms the socket for one datagram and sends no answer yet; the indication follows from
// sckt_data_ind under the transaction id kept here. A second request while one is waiting changes
// nothing, so the first id stays. An unknown or unconnected socket is answered at once with result
// 1.
ObjWord on_receive(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* sender = word_ptr<Object>(a);
  const auto* p = word_ptr<std::uint8_t>(b);
  ScktRecord* r = ComMgr_MessageSize(p) >= 3 ? by_handle(p[2]) : nullptr;
  if (!r || r->state != 2) {
    reply(sender, {p[0], SCKT_RECEIVE_IND, 1});
    return 0;
  }
  if (!r->receive_pending) {
    r->receive_pending = 1;
    r->receive_tid = p[0];
  }
  return 0;
}

// Here the handle is at byte 6, the item count at 7 and the items start at 8. The confirm reports
// only whether the handle exists, even when the first item is not IPv4 and nothing was changed.
ObjWord on_addr_set(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* sender = word_ptr<Object>(a);
  const auto* p = word_ptr<std::uint8_t>(b);
  const std::size_t n = ComMgr_MessageSize(p);
  ScktRecord* r = n >= 8 ? by_handle(p[6]) : nullptr;
  if (r) {
    const Items items = read_items(p, n, 8, p[7], false);
    if (items.first_is_ipv4) {
      r->remote_port = items.first_port;
      r->remote_address = items.first_address;
      // Once connected, only the target of later sends changes; the accepted sender stays as it
      // was.
      if (r->state != 2) {
        r->accept_from = items.first_address;
        r->socket.acceptOnlyFrom(items.first_address);
      }
    }
  }
  reply(sender, {p[0], SCKT_ADDR_SET_CNF, static_cast<std::uint8_t>(r ? 0 : 1)});
  return 0;
}

ObjWord on_addr_get(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* sender = word_ptr<Object>(a);
  const auto* p = word_ptr<std::uint8_t>(b);
  ScktRecord* r = ComMgr_MessageSize(p) >= 3 ? by_handle(p[2]) : nullptr;
  if (!r) {
    reply(sender, {p[0], SCKT_ADDR_GET_CNF, 1, 0});
    return 0;
  }
  // The item pairs the socket's local port with the remote address, both high byte first. Its
  // second byte, 6, counts the 2 port and 4 address bytes.
  std::uint8_t item[SCKT_ITEM_IPV4_BYTES] = {SCKT_ITEM_IPV4, 6};
  store_be16(item + 2, r->local_port);
  store_be32(item + 4, r->remote_address);
  reply(sender, {p[0], SCKT_ADDR_GET_CNF, 0, 1}, item, sizeof item);
  return 0;
}

ObjWord on_param_get(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* sender = word_ptr<Object>(a);
  const auto* p = word_ptr<std::uint8_t>(b);
  const std::size_t n = ComMgr_MessageSize(p);
  ScktRecord* r = n >= 3 ? by_handle(p[2]) : nullptr;
  if (!r) {
    reply(sender, {p[0], SCKT_PARAM_GET_CNF, 1, 0});
    return 0;
  }
  // A message too short to hold a parameter id counts as id 0 and gets the plain value item. The
  // bytes of either item that are not listed are zero.
  const std::uint16_t id = n >= 8 ? load_be16(p + 6) : 0;
  if (id == 0xFF01) {
    std::uint8_t item[SCKT_ITEM_LOGIN_BYTES] = {SCKT_ITEM_LOGIN, 36, 1};
    reply(sender, {p[0], SCKT_PARAM_GET_CNF, 0, 1}, item, sizeof item);
  } else {
    std::uint8_t item[SCKT_ITEM_VALUE_BYTES] = {SCKT_ITEM_VALUE, 6};
    reply(sender, {p[0], SCKT_PARAM_GET_CNF, 0, 1}, item, sizeof item);
  }
  return 0;
}

// The confirm carries the handle itself and no result code; for an unknown handle nothing is sent.
ObjWord on_status(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* sender = word_ptr<Object>(a);
  const auto* p = word_ptr<std::uint8_t>(b);
  if (ComMgr_MessageSize(p) >= 3 && by_handle(p[2])) reply(sender, {p[0], SCKT_STATUS_CNF, p[2]});
  return 0;
}

ObjWord on_close(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* sender = word_ptr<Object>(a);
  const auto* p = word_ptr<std::uint8_t>(b);
  ScktRecord* r = ComMgr_MessageSize(p) >= 3 ? by_handle(p[2]) : nullptr;
  if (!r) {
    reply(sender, {p[0], SCKT_CLOSE_CNF, 1});
    return 0;
  }
  r->tid = p[0];
  // free_record gives back the record's own reference, so a second one is held until the owner has
  // its confirm. A failed close is answered to the sender instead.
  Object* owner = ref(r->owner);
  free_record(r);
  reply(owner, {p[0], SCKT_CLOSE_CNF, 0});
  unref(owner);
  return 0;
}

ObjWord on_data_ind(Object*, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  sckt_data_ind(static_cast<std::uintptr_t>(a), word_ptr<std::uint8_t>(b), static_cast<std::size_t>(c));
  return 0;
}

// Turns the id in byte 1 into a class message by adding 0x30. Requiring 2 bytes here is what lets
// the handlers read the transaction id unchecked. The payload is freed after the call, so a
// handler must copy what it wants to keep.
ObjWord ScktWSServer_RecvMessage(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord) {
  auto* payload = word_ptr<std::uint8_t>(b);
  if (ComMgr_MessageSize(payload) >= 2) Object_Send(self, payload[1] + 0x30u, a, b, 0);
  ComMgr_FreeMessage(payload);
  return 0;
}

// Only timer 1 counts. It tells object 38 that the most recently opened socket is gone and then
// frees that record; if the socket was closed before, nothing happens.
ObjWord ScktWs_TimeOut(Object*, std::uint32_t, ObjWord, ObjWord b, ObjWord) {
  EsimTrace("ScktWs_TimeOut: Timer ID %d.\n", static_cast<int>(b));
  if (b != 1) return 0;
  ScktRecord* r = by_handle(g_last_opened);
  if (!r) return 0;
  std::uint8_t* m = ComMgr_AllocMessage(3);
  m[0] = 0;
  m[1] = SCKT_DISCONNECT_IND;
  m[2] = r->handle;
  EsimTrace("-----------------------------------------------\n");
  Object* wdp = ComMgr_GetObject(38);
  if (wdp) {
    Object_Send(wdp, CL_SEND_RESP, obj_word(&g_server.cl.head), obj_word(m), 0);
    // The lookup hands out a reference, given back here. The message is freed by hand only when
    // there is no object to take it.
    Object_Send0(wdp, CL_RELEASE_REF);
  } else {
    ComMgr_FreeMessage(m);
  }
  EsimTrace("Disconnect indication sent to WDP!\n");
  EsimTrace("-----------------------------------------------\n");
  free_record(r);
  return 0;
}

// The base class is set up before the object is registered and given its event filter.
ObjWord ScktWSServer_Init(Object* self, std::uint32_t, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&ScktWSServer_Class, self, OBJ_INIT, a, b, c);
  ComMgr_RegisterObject(self, SCKT_OBJECT_ID, SCKT_RESOURCE);
  ComMgr_SetFilterList(self, kFilters);
  return obj_word(self);
}

// Request ids are shifted by the same 0x30 that ScktWSServer_RecvMessage adds, so a new request
// needs its entry here in that form.
constexpr MessageMapEntry kMap[] = {{OBJ_INIT, ScktWSServer_Init},
                                    {CL_RECV_MESSAGE, ScktWSServer_RecvMessage},
                                    {SCKT_BIND_REQ + 0x30u, on_bind},
                                    {SCKT_CLOSE_REQ + 0x30u, on_close},
                                    {SCKT_CONNECT_REQ + 0x30u, on_connect},
                                    {SCKT_ADDR_GET_REQ + 0x30u, on_addr_get},
                                    {SCKT_PARAM_GET_REQ + 0x30u, on_param_get},
                                    {SCKT_STATUS_REQ + 0x30u, on_status},
                                    {SCKT_RECEIVE_REQ + 0x30u, on_receive},
                                    {SCKT_SEND_REQ + 0x30u, on_send},
                                    {SCKT_ADDR_SET_REQ + 0x30u, on_addr_set},
                                    {SCKT_OPEN_REQ + 0x30u, on_open},
                                    {UI_SOCKET_DATA_IND, on_data_ind},
                                    {CL_STARTUP_DONE, Object_Nop},
                                    {TIMER_EXPIRED, ScktWs_TimeOut},
                                    {0, nullptr}};

}  // namespace

// The 15 counts the map's entries without the closing null one and must change along with the map.
const ClassDescriptor ScktWSServer_Class = {&ScktWSServer_Class, &ConnLayer_Class, kMap, 15, sizeof(ScktWSServer),
                                            "ScktWSServer"};

// Sizes cover the whole item with its type and length bytes. 0 stands for an unknown type and
// makes read_items stop.
std::size_t sckt_item_size(std::uint8_t type) {
  switch (type) {
    case SCKT_ITEM_IPV4: return SCKT_ITEM_IPV4_BYTES;
    case SCKT_ITEM_VALUE: return SCKT_ITEM_VALUE_BYTES;
    case SCKT_ITEM_LOGIN: return SCKT_ITEM_LOGIN_BYTES;
    case SCKT_ITEM_PHONE_NUMBER: return SCKT_ITEM_PHONE_BYTES;
    case SCKT_ITEM_MODEM_INIT: return SCKT_ITEM_MODEM_BYTES;
    default: return 0;
  }
}

// Answers a reference, so the poster can be replaced. A replacement must keep the contract of
// default_post: true means that it has taken over the buffer.
ScktPoster& sckt_poster() {
  static ScktPoster p = default_post;
  return p;
}
std::size_t& sckt_receive_limit() {
  static std::size_t limit = SCKT_RECEIVE_BUFFER;
  return limit;
}
// Starts as the loopback address, in host byte order.
std::uint32_t& sckt_gateway_address() {
  static std::uint32_t a = 0x7F000001;
  return a;
}
ScktCounts sckt_counts() {
  std::uint32_t foreign = 0;
  for (const ScktRecord* r : g_records) foreign += r->socket.foreignDropped();
  return {g_too_large.load(), foreign + g_foreign_seen.load(), g_not_armed.load(), g_stale.load()};
}

Object* sckt_self() { return &g_server.cl.head; }
const std::vector<ScktRecord*>& sckt_records() { return g_records; }

// The reset comes first, so that the sockets and threads of an earlier run are gone before the
// server object is built again in the same storage.
int ScktWSServer_Initialize(std::uint8_t, std::uint8_t, std::uint8_t) {
  ScktWSServer_Reset();
  Object_New(&ScktWSServer_Class, &g_server);
  return 0;
}

void ScktWSServer_Reset() {
  while (!g_records.empty()) free_record(g_records.back());
  // By now every receive thread has been joined, so none can raise a counter after it is cleared.
  g_port_counter = SCKT_PORT_FIRST;
  g_last_opened = 0;
  g_gateway_mode = false;
  g_too_large = g_foreign_seen = g_not_armed = g_stale = 0;
}

// Takes over the malloc buffer on every path. The serial tells a reused handle from the old one: a
// datagram tagged 0x401 finds handle 1, but if that now carries serial 5 the 4 does not match, and
// the datagram is counted as stale and dropped.
void sckt_data_ind(std::uintptr_t tag, std::uint8_t* buffer, std::size_t length) {
  ScktRecord* r = by_handle(static_cast<std::uint8_t>(tag & 0xFF));
  if (!r || r->serial != static_cast<std::uint32_t>(tag >> 8)) {
    // The socket closed after the datagram was posted.
    ++g_stale;
    std::free(buffer);
    return;
  }
  std::uint8_t* block = static_cast<std::uint8_t*>(os_mem_alloc(length ? length : 1));
  if (length) std::memcpy(block, buffer, length);
  std::free(buffer);
  std::string text;
  char cell[8];
  // Two hex digits for each byte, up to SCKT_TRACE_BYTES; a longer datagram is marked with dots.
  for (std::size_t i = 0; i < length && i < SCKT_TRACE_BYTES; ++i) {
    std::snprintf(cell, sizeof cell, "%2.2x", block[i]);
    text += cell;
  }
  if (length > SCKT_TRACE_BYTES) text += "...";
  EsimTrace("SOCK_SRV:: Received %d bytes from socket %d:\n%s\n", static_cast<int>(length), r->handle, text.c_str());
  if (r->receive_pending) {
    // Cleared before the indication goes out, so one request receives exactly one datagram. A
    // datagram that finds no request waiting is counted and not kept for a later one.
    r->receive_pending = 0;
    reply(r->owner, {r->receive_tid, SCKT_RECEIVE_IND, 0}, block, length);
  } else {
    ++g_not_armed;
  }
  os_mem_free(block);
}
