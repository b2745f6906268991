#include "platform/router/router.h"

#include <bitset>
#include <cstring>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_ring.h"
#include "platform/kernel/os_trace.h"
#include "platform/objects/zimlink.h"

// The remote function calls (router_remote.cpp).
void router_remote_call(std::uint8_t* block, std::size_t size);

namespace {

constexpr std::uint8_t kHandler = 255;  // an object row served by a handler, not a task
struct ObjectRow {
  std::uint8_t object;
  std::uint8_t task;
};
constexpr std::array<ObjectRow, ROUTER_OBJECT_ROWS> kObjects = {{
    {1, 2},   {61, 2},  {2, 1},   {8, 10},  {12, kHandler}, {6, 0},   {4, 5},   {15, 5},  {21, 5},
    {23, 5},  {26, 5},  {69, 5},  {70, 5},  {72, 5},        {77, 5},  {82, 5},  {83, 5},  {85, 5},
    {95, 5},  {100, 5}, {101, 5}, {104, 5}, {105, 5},       {106, 5}, {107, 5}, {108, 5}, {110, 5},
    {113, 5}, {114, 5}, {194, 5}, {195, 5}, {103, 13},      {109, 13}, {205, 7},
}};

struct ResourceRow {
  std::uint8_t resource, device, object;
};
constexpr std::array<ResourceRow, ROUTER_RESOURCE_ROWS> kResources = {{
    {64, 0, 1},   {1, 0, 8},    {2, 0, 8},    {3, 0, 8},    {4, 0, 8},    {5, 0, 8},   {6, 0, 8},
    {7, 0, 8},    {8, 0, 8},    {9, 0, 8},    {10, 0, 8},   {11, 0, 8},   {12, 0, 8},  {13, 0, 8},
    {17, 0, 8},   {19, 0, 8},   {20, 0, 8},   {71, 0, 8},   {100, 0, 8},  {130, 0, 8}, {131, 0, 8},
    {132, 0, 8},  {0, 253, 253}, {75, 0, 6},  {14, 0, 4},   {24, 0, 23},  {16, 0, 100}, {16, 0, 109},
    {46, 0, 103}, {45, 0, 77},  {97, 0, 85},  {63, 0, 107}, {112, 0, 110}, {41, 0, 108}, {21, 0, 21},
    {8, 0, 31},   {6, 0, 26},   {2, 0, 15},
}};

RouterHooks g_hooks;
std::uint8_t g_own = 0;
std::bitset<ROUTER_DEVICES_KNOWN> g_reachable;
std::array<std::uint8_t, ROUTER_DEVICES_KNOWN> g_media{};
RouterDrops g_drops;

std::uint8_t own_device() { return g_own; }

void release(std::uint8_t* block) { os_mem_free(block); }

// The bytes a block really holds; 0 for anything that is not a live heap block.
std::size_t capacity(const std::uint8_t* block) { return PhoneHeapValidate(block) ? PhoneHeapSize(block) : 0; }

std::uint8_t byte_at(const std::uint8_t* block, std::size_t size, std::size_t at) { return at < size ? block[at] : 0; }

std::uint8_t* heap_copy(const std::uint8_t* from, std::size_t n) {
  auto* to = static_cast<std::uint8_t*>(os_mem_alloc_nowait(n));
  if (to != nullptr) std::memcpy(to, from, n);
  return to;
}

bool post_urgent(std::uint8_t* block) {
  if (os_msg_send_urgent(ROUTER_TASK, reinterpret_cast<OsMessage>(block)) != 0) return true;
  ++g_drops.ring_full;
  release(block);
  return false;
}

const ObjectRow* object_row(std::uint8_t object) {
  for (const ObjectRow& r : kObjects)
    if (r.object == object) return &r;
  return nullptr;
}

bool for_own(const std::uint8_t* h) {
  const std::uint8_t rx = h[ZL_RX_DEVICE];
  return rx == g_own || (rx == ZL_DEVICE_ALL && h[ZL_TX_DEVICE] != g_own);
}

void error_reply(const std::uint8_t* failed, std::size_t size) {
  if (failed[ZL_RESOURCE] == RES_ERROR || byte_at(failed, size, ZL_TX_OBJECT) == 0) return;
  const std::uint16_t length = zl_frame_length(failed);
  std::size_t n = length >= 2 ? length - 2u : 0;
  if (n > ROUTER_ERROR_PAYLOAD) n = ROUTER_ERROR_PAYLOAD;
  if (ZL_HEADER_SIZE + n > size) n = size > ZL_HEADER_SIZE ? size - ZL_HEADER_SIZE : 0;
  auto* e = static_cast<std::uint8_t*>(os_mem_alloc_nowait(ROUTER_ERROR_BYTES));
  if (e == nullptr) return;
  std::memset(e, 0, ROUTER_ERROR_BYTES);
  e[ZL_MEDIA] = failed[ZL_MEDIA];
  e[ZL_RX_DEVICE] = failed[ZL_TX_DEVICE];
  e[ZL_TX_DEVICE] = ZL_DEVICE_UNSET;
  e[ZL_RESOURCE] = RES_ERROR;
  zl_set_length(e, static_cast<std::uint16_t>(n + 7));
  e[ZL_RX_OBJECT] = failed[ZL_TX_OBJECT];
  e[ZL_TX_OBJECT] = 0;
  e[8] = 5;
  e[9] = failed[ZL_RESOURCE];
  e[10] = failed[ZL_RX_DEVICE];
  e[11] = byte_at(failed, size, ZL_RX_OBJECT);
  e[12] = failed[ZL_MEDIA];
  std::memcpy(e + 13, failed + ZL_HEADER_SIZE, n);
  post_urgent(e);
}

void deliver(std::uint8_t* h, std::size_t size) {
  if (for_own(h)) {
    const ObjectRow* row = object_row(byte_at(h, size, ZL_RX_OBJECT));
    if (row == nullptr) {
      ++g_drops.unknown_object;
      release(h);
      return;
    }
    if (h[ZL_TX_DEVICE] == g_own) h[ZL_MEDIA] = ZL_MEDIA_LOCAL;
    if (row->task == kHandler) {
      if (g_hooks.ui_message)
        g_hooks.ui_message(h);
      else
        release(h);
      return;
    }
    if (os_msg_send(row->task, reinterpret_cast<OsMessage>(h)) == 0) {
      ++g_drops.ring_full;
      release(h);
    }
    return;
  }
  const std::uint8_t rx = h[ZL_RX_DEVICE];
  if (h[ZL_MEDIA] == ZL_MEDIA_ROUTE && rx < ROUTER_DEVICES_KNOWN) h[ZL_MEDIA] = g_media[rx];
  // The send takes the block; what the error notice needs is kept first.
  std::array<std::uint8_t, ZL_HEADER_SIZE + ROUTER_ERROR_PAYLOAD> head{};
  const std::size_t kept = size < head.size() ? size : head.size();
  std::memcpy(head.data(), h, kept);
  std::uint8_t r;
  if (h[ZL_MEDIA] == ZL_MEDIA_IR || h[ZL_MEDIA] == ZL_MEDIA_CABLE) {
    r = g_hooks.link_send ? g_hooks.link_send(h) : (release(h), 1);
  } else {
    h[ZL_MEDIA] = ZL_MEDIA_BUS;
    head[ZL_MEDIA] = ZL_MEDIA_BUS;
    r = g_hooks.bus_send ? g_hooks.bus_send(h) : (release(h), 1);
  }
  if (r != 0) {
    ++g_drops.send_failed;
    error_reply(head.data(), kept);
  }
}

void distribute(std::uint8_t* h, std::size_t size) {
  std::array<const ResourceRow*, ROUTER_RESOURCE_ROWS> rows{};
  std::size_t n = 0;
  for (const ResourceRow& r : kResources)
    if (r.resource == h[ZL_RESOURCE] &&
        (r.device == g_own || r.device == ZL_DEVICE_ALL || router_dev_is_reachable(r.device)))
      rows[n++] = &r;
  if (n == 0) {
    release(h);
    return;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::uint8_t* m = i + 1 == n ? h : heap_copy(h, size);
    if (m == nullptr) continue;
    m[ZL_RX_DEVICE] = rows[i]->device;
    if (size > ZL_RX_OBJECT) m[ZL_RX_OBJECT] = rows[i]->object;
    deliver(m, size);
  }
}

void device_query(std::uint8_t* h, std::size_t size) {
  const std::uint8_t sender = h[ZL_TX_DEVICE];
  if (byte_at(h, size, ZL_RX_OBJECT) != 4 || sender >= ROUTER_DEVICES_KNOWN || size <= ZL_RX_OBJECT) {
    release(h);
    return;
  }
  h[ZL_RX_DEVICE] = sender;
  h[ZL_RX_OBJECT] = 5;
  router_dev_reachable(sender);
  if (g_hooks.link_query_clear) g_hooks.link_query_clear(sender);
  h[ZL_TX_DEVICE] = ZL_DEVICE_UNSET;
  post_urgent(h);
}

// The size the header claims, checked against the block; 0 when it claims more.
std::size_t checked_size(const std::uint8_t* h) {
  const std::size_t cap = capacity(h);
  if (cap < 7) return 0;
  const std::size_t size = zl_frame_size(h);
  return size >= 7 && size <= cap ? size : 0;
}

}  // namespace

void router_hooks_set(const RouterHooks& hooks) { g_hooks = hooks; }

void router_route(std::uint8_t* h) {
  const std::size_t size = checked_size(h);
  if (size == 0) {
    ++g_drops.bad_length;
    release(h);
    return;
  }
  const std::uint8_t res = h[ZL_RESOURCE];
  if (!for_own(h)) {
    deliver(h, size);
    return;
  }
  const bool no_object = byte_at(h, size, ZL_RX_OBJECT) == 0;
  if (res < RES_DEVICE_QUERY && no_object) return distribute(h, size);
  switch (res) {
    case RES_DEVICE_QUERY: return device_query(h, size);
    case RES_REMOTE_CALL: return router_remote_call(h, size);
    case RES_UNREACHABLE:
      router_dev_unreachable(h[ZL_TX_DEVICE]);
      return release(h);
    case 215:
    case RES_SIGNAL: return release(h);
    default:
      if (res >= RES_DEVICE_QUERY && no_object) return release(h);
      return deliver(h, size);
  }
}

// Used by the remote calls' answers.
void router_deliver_answer(std::uint8_t* h, std::size_t size) { deliver(h, size); }
bool router_peer_calls_allowed() { return g_hooks.peer_calls_allowed && g_hooks.peer_calls_allowed(); }
void router_drop_bad_call() { ++g_drops.bad_call; }
void router_drop_refused_call() { ++g_drops.refused_call; }
void router_lcd_clear() {
  if (g_hooks.lcd_clear) g_hooks.lcd_clear();
}

void router_task() {
  for (;;) {
    if (g_hooks.bus_poll) g_hooks.bus_poll();
    const OsMessage m = os_msg_receive();
    if (m <= ROUTER_SMALL_CODE_MAX) {
      if (g_hooks.bus_event) g_hooks.bus_event(m);
      continue;
    }
    auto* h = reinterpret_cast<std::uint8_t*>(m);
    if (capacity(h) < 7) {
      ++g_drops.bad_length;
      release(h);
      continue;
    }
    // A frame that arrived on the bus carries the bus trailer and may carry the relay mark in
    // its length: the bus layer checks it against its block before the length is read here.
    const bool local = h[ZL_TX_DEVICE] == ZL_DEVICE_UNSET;
    if (!local && h[ZL_MEDIA] == ZL_MEDIA_BUS && g_hooks.bus_rx_check && !g_hooks.bus_rx_check(h)) {
      release(h);
      continue;
    }
    if (checked_size(h) == 0) {
      ++g_drops.bad_length;
      release(h);
      continue;
    }
    if (local) h[ZL_TX_DEVICE] = g_own;
    const std::uint8_t sender = h[ZL_TX_DEVICE];
    if (sender != g_own) {
      if (h[ZL_RESOURCE] != RES_DEVICE_QUERY) router_dev_reachable(sender);
      if (sender < ROUTER_DEVICES_KNOWN) g_media[sender] = h[ZL_MEDIA];
    }
    router_route(h);
  }
}

std::uint8_t router_msg_send(std::uint8_t* block) {
  const std::uint8_t rx = block[ZL_RX_DEVICE];
  if (rx != 0 && rx != 84 && rx != ROUTER_DEVICE_TEST && rx != 253 && rx != ZL_DEVICE_ALL &&
      !router_dev_is_reachable(rx))
    return 4;
  std::uint8_t* h = block;
  if (!PhoneHeapValidate(block)) {
    h = heap_copy(block, zl_frame_size(block));
    if (h == nullptr) return 1;
  }
  if (h[ZL_RESOURCE] < RES_DEVICE_QUERY) {
    if (h[ZL_RX_OBJECT] != 0 && rx == g_own) {
      h[ZL_TX_DEVICE] = g_own;
      const std::size_t size = checked_size(h);
      if (size == 0) {
        ++g_drops.bad_length;
        if (h != block) release(h);
        return 4;
      }
      deliver(h, size);
      return 0;
    }
    if (h[ZL_RX_OBJECT] == 0) h[ZL_MEDIA] = ZL_MEDIA_ROUTE;
  }
  h[ZL_TX_DEVICE] = ZL_DEVICE_UNSET;
  if (os_msg_send(ROUTER_TASK, reinterpret_cast<OsMessage>(h)) != 0) return 0;
  if (h != block) release(h);
  return 2;
}

void router_signal_send(std::uint8_t media, std::uint8_t device, std::uint8_t sender_object) {
  auto* m = static_cast<std::uint8_t*>(os_mem_alloc_nowait(ZL_HEADER_SIZE));
  if (m == nullptr) return;
  m[ZL_MEDIA] = media;
  m[ZL_RX_DEVICE] = device;
  m[ZL_TX_DEVICE] = ZL_DEVICE_UNSET;
  m[ZL_RESOURCE] = RES_SIGNAL;
  zl_set_length(m, 2);
  m[ZL_RX_OBJECT] = 0;
  m[ZL_TX_OBJECT] = sender_object;
  post_urgent(m);
}

void router_forward(std::uint8_t* msg, std::size_t size) {
  if (msg == nullptr || size < 7) return;
  const bool heap = PhoneHeapValidate(msg) != 0;
  if (msg[ZL_TX_DEVICE] == g_own) {
    if (heap) release(msg);
    return;
  }
  const std::uint16_t length = zl_frame_length(msg);
  const std::size_t n = msg[ZL_MEDIA] == ZL_MEDIA_BUS ? (length & 0x7FFFu) + 8u : length + 6u;
  if (n > size) {
    ++g_drops.bad_length;
    if (heap) release(msg);
    return;
  }
  std::uint8_t* h = heap ? msg : heap_copy(msg, n);
  if (h != nullptr) post_urgent(h);
}

void router_send_failed(const std::uint8_t* msg, std::size_t size) {
  if (msg == nullptr || size < 7) return;
  ++g_drops.send_failed;
  error_reply(msg, size);
}

void router_own_dev_test() { g_own = ROUTER_DEVICE_TEST; }
void router_own_dev_normal() { g_own = 0; }
std::uint8_t router_own_device() { return g_own; }
void router_dev_reachable(std::uint8_t device) {
  if (device < ROUTER_DEVICES_KNOWN) g_reachable.set(device);
}
void router_dev_unreachable(std::uint8_t device) {
  if (device < ROUTER_DEVICES_KNOWN) g_reachable.reset(device);
}
bool router_dev_is_reachable(std::uint8_t device) { return device < ROUTER_DEVICES_KNOWN && g_reachable.test(device); }
std::uint8_t router_dev_media(std::uint8_t device) { return device < ROUTER_DEVICES_KNOWN ? g_media[device] : 0; }

std::uint8_t* router_resource_list(std::uint8_t resource) {
  std::size_t n = 0;
  for (const ResourceRow& r : kResources) n += r.resource == resource;
  auto* list = static_cast<std::uint8_t*>(os_mem_alloc_nowait(3 * n + 1));
  if (list == nullptr) return nullptr;
  std::size_t at = 0;
  for (const ResourceRow& r : kResources)
    if (r.resource == resource) {
      list[at++] = r.resource;
      list[at++] = r.device;
      list[at++] = r.object;
    }
  list[at] = 255;
  return list;
}

const ComMgrRouter* router_commgr() {
  static const ComMgrRouter router{
      router_msg_send, own_device, [](std::uint8_t resource, ComMgrRouterRow* rows, std::size_t max) {
        std::size_t n = 0;
        for (const ResourceRow& r : kResources)
          if (r.resource == resource && n < max) rows[n++] = {r.device, r.object};
        return n;
      }};
  return &router;
}

void router_start() {
  g_own = 0;
  if (g_hooks.bus_hook) g_hooks.bus_hook();
  for (std::uint8_t media : {ZL_MEDIA_BUS, ZL_MEDIA_CABLE}) {
    auto* m = static_cast<std::uint8_t*>(os_mem_alloc_nowait(7));
    if (m == nullptr) continue;
    m[ZL_MEDIA] = media;
    m[ZL_RX_DEVICE] = ZL_DEVICE_ALL;
    m[ZL_TX_DEVICE] = ZL_DEVICE_UNSET;
    m[ZL_RESOURCE] = RES_DEVICE_QUERY;
    zl_set_length(m, 1);
    m[ZL_RX_OBJECT] = 1;
    post_urgent(m);
  }
}

const RouterDrops& router_drops() { return g_drops; }

void router_task_reset() {
  g_hooks = {};
  g_own = 0;
  g_reachable.reset();
  g_media = {};
  g_drops = {};
}
