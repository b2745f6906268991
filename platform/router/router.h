// The message router task (kernel task 8): moves Zimlink messages between the phone's own
// tasks and other devices on the cable, infrared or serial-bus links; delivers by receiver
// object or distributes by resource; answers device queries; serves remote function calls.
// Phone fiber thread unless said.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/objects/com_router.h"

inline constexpr std::uint8_t ROUTER_TASK = 8;

inline constexpr std::uint8_t ZL_MEDIA_ROUTE = 0;
inline constexpr std::uint8_t ZL_MEDIA_LOCAL = 2;
inline constexpr std::uint8_t ZL_MEDIA_IR = 0x1C;
inline constexpr std::uint8_t ZL_MEDIA_CABLE = 0x1E;
inline constexpr std::uint8_t ZL_MEDIA_BUS = 0x1F;

inline constexpr std::uint8_t ZL_DEVICE_UNSET = 240;
inline constexpr std::uint8_t ZL_DEVICE_ALL = 255;
inline constexpr std::uint8_t ROUTER_DEVICE_TEST = 127;
inline constexpr std::uint8_t ROUTER_DEVICES_KNOWN = 128;  // devices with remembered media

inline constexpr std::uint8_t RES_DEVICE_QUERY = 208;
inline constexpr std::uint8_t RES_REMOTE_CALL = 209;
inline constexpr std::uint8_t RES_REMOTE_ANSWER = 210;
inline constexpr std::uint8_t RES_UNREACHABLE = 212;
inline constexpr std::uint8_t RES_ERROR = 213;
inline constexpr std::uint8_t RES_SIGNAL = 218;

inline constexpr std::size_t ROUTER_OBJECT_ROWS = 34;
inline constexpr std::size_t ROUTER_RESOURCE_ROWS = 38;
inline constexpr std::size_t ROUTER_REMOTE_ENTRIES = 104;
inline constexpr std::uintptr_t ROUTER_SMALL_CODE_MAX = 326;
inline constexpr std::size_t ROUTER_ERROR_PAYLOAD = 8;
inline constexpr std::size_t ROUTER_ERROR_BYTES = 21;

// What the router reaches outside. The sends take the block whatever they answer (0 sent).
struct RouterHooks {
  std::uint8_t (*link_send)(std::uint8_t* block) = nullptr;  // cable and infrared
  std::uint8_t (*bus_send)(std::uint8_t* block) = nullptr;   // serial bus
  void (*bus_event)(std::uintptr_t code) = nullptr;          // the bus link's signals and timers
  bool (*bus_rx_check)(std::uint8_t* block) = nullptr;       // unset: every frame passes
  void (*bus_poll)() = nullptr;  // before each receive: the bus hardware's pending signals
  void (*link_query_clear)(std::uint8_t device) = nullptr;
  void (*bus_hook)() = nullptr;                              // router_bus_hook at start
  void (*ui_message)(std::uint8_t* block) = nullptr;         // router_ui_message: takes the block
  bool (*peer_calls_allowed)() = nullptr;                    // the "PcTestLink" setting
  void (*lcd_clear)() = nullptr;                             // remote function 12
};
void router_hooks_set(const RouterHooks& hooks);

// Entry of kernel task 8.
void router_task();
// Power-up: own device 0, the bus hook, then one announcement per medium.
void router_start();

// The ComMgr's send (any task): 0 taken, 1 no memory, 2 ring full, 4 unreachable device (the
// block stays the caller's unless 0).
std::uint8_t router_msg_send(std::uint8_t* block);
void router_signal_send(std::uint8_t media, std::uint8_t device, std::uint8_t sender_object);
// A message from a link (size bytes at msg): copied into the phone heap when it is not a heap
// block, and posted to the router. The own device's messages are released (heap blocks only).
void router_forward(std::uint8_t* msg, std::size_t size);

// The error notice for a message that could not be sent (size bytes at msg, which stay the
// caller's): to its sender object, unless it is itself a notice or has no sender object.
void router_send_failed(const std::uint8_t* msg, std::size_t size);

void router_own_dev_test();
void router_own_dev_normal();
std::uint8_t router_own_device();
void router_dev_reachable(std::uint8_t device);
void router_dev_unreachable(std::uint8_t device);
bool router_dev_is_reachable(std::uint8_t device);
std::uint8_t router_dev_media(std::uint8_t device);

// A new phone-heap list of (resource, device, object) triples ended by 255; null without memory.
std::uint8_t* router_resource_list(std::uint8_t resource);
const ComMgrRouter* router_commgr();

// Routing of one block the router task received (exposed for the task's tests).
void router_route(std::uint8_t* block);

// Dropped messages by reason.
struct RouterDrops {
  unsigned bad_length = 0;     // a header claiming more than its block
  unsigned unknown_object = 0;
  unsigned ring_full = 0;
  unsigned send_failed = 0;
  unsigned bad_call = 0;       // malformed remote calls
  unsigned refused_call = 0;   // a peer's call without the PC test link
};
const RouterDrops& router_drops();

// The remote function table's shapes, by index (255: an empty entry).
struct RouterRemoteShape {
  std::uint8_t args, result;
  bool guarded;  // changes stored data or ends the run
};
RouterRemoteShape router_remote_shape(std::uint8_t index);
// A call's arguments by shape: 0 none, 1 b1, 2 w, 3 pointer, 4 b1 b2, 5 b1 w, 6 b1 pointer,
// 7 w b3, 8 w w, 9 w pointer, 10-12 a string ended inside the request and then a byte, a word
// or a pointer (words big-endian; for 12, b counts the bytes that follow the string at
// p + p_bytes). False when the n bytes do not hold them.
struct RouterRemoteArgs {
  std::uint32_t a = 0, b = 0;
  const std::uint8_t* p = nullptr;  // into the request
  std::size_t p_bytes = 0;          // what the request holds from p on (a string: with its end)
};
bool router_remote_args_parse(std::uint8_t shape, const std::uint8_t* bytes, std::size_t n, RouterRemoteArgs* out);

// The answer to a call (req: the request's header): the result of the shape, a block of shape
// 3 and up released after copying; a null block answers "ZL_NULL" or AB CD EF AB CD EF.
void router_remote_answer(const std::uint8_t* req, std::uint8_t index, std::uint8_t shape, std::uintptr_t result);

void router_task_reset();  // tests
