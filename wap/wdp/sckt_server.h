// ScktWSServer, the UDP socket bearer (object 78, resource 43, in the UI task): the sockets over
// which the WAP stack reaches a gateway. The circuit-data bearer opens, binds, connects, sends
// on, receives from and closes them by messages; every bound socket has a receive thread that
// hands each datagram to the UI task as MMI event 6991 (UI_SOCKET_DATA_IND), which the
// MMI-event broadcast brings back to this server. Requests, replies and the event run in the UI
// task; a receive thread touches only its own socket and the poster.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "platform/objects/conn_layer.h"
#include "wap/wdp/wap_socket.h"

inline constexpr std::uint8_t SCKT_OBJECT_ID = 78;
inline constexpr std::uint8_t SCKT_RESOURCE = 43;

// Request ids; the reply is the request id + 1 (SCKT_STATUS_CNF aside).
inline constexpr std::uint8_t SCKT_BIND_REQ = 0, SCKT_BIND_CNF = 1;
inline constexpr std::uint8_t SCKT_CLOSE_REQ = 3, SCKT_CLOSE_CNF = 4;
inline constexpr std::uint8_t SCKT_CONNECT_REQ = 6, SCKT_CONNECT_CNF = 7;
inline constexpr std::uint8_t SCKT_DISCONNECT_IND = 11;
inline constexpr std::uint8_t SCKT_ADDR_GET_REQ = 12, SCKT_ADDR_GET_CNF = 13;
inline constexpr std::uint8_t SCKT_PARAM_GET_REQ = 15, SCKT_PARAM_GET_CNF = 16;
inline constexpr std::uint8_t SCKT_STATUS_REQ = 18, SCKT_STATUS_CNF = 20;
inline constexpr std::uint8_t SCKT_RECEIVE_REQ = 21, SCKT_RECEIVE_IND = 22;
inline constexpr std::uint8_t SCKT_SEND_REQ = 24, SCKT_SEND_CNF = 25;
inline constexpr std::uint8_t SCKT_ADDR_SET_REQ = 27, SCKT_ADDR_SET_CNF = 28;
inline constexpr std::uint8_t SCKT_OPEN_REQ = 30, SCKT_OPEN_CNF = 31;

inline constexpr std::uint8_t SCKT_ITEM_IPV4 = 0;
inline constexpr std::uint8_t SCKT_ITEM_VALUE = 16;
inline constexpr std::uint8_t SCKT_ITEM_LOGIN = 17;
inline constexpr std::uint8_t SCKT_ITEM_PHONE_NUMBER = 32;
inline constexpr std::uint8_t SCKT_ITEM_MODEM_INIT = 33;
// Whole sizes of the items (type and length bytes included), by type.
inline constexpr std::size_t SCKT_ITEM_IPV4_BYTES = 8;
inline constexpr std::size_t SCKT_ITEM_VALUE_BYTES = 8;
inline constexpr std::size_t SCKT_ITEM_LOGIN_BYTES = 2 + 1 + 1 + 32 + 1 + 20;
inline constexpr std::size_t SCKT_ITEM_PHONE_BYTES = 2 + 13;
inline constexpr std::size_t SCKT_ITEM_MODEM_BYTES = 130;
std::size_t sckt_item_size(std::uint8_t type);  // 0 for an unknown type

inline constexpr std::uint8_t SCKT_PROTOCOL_UDP = 17;
inline constexpr std::uint8_t SCKT_GATEWAY_MODE = 0x81;
inline constexpr std::uint16_t UI_SOCKET_DATA_IND = 6991;  // 0x1B4F
inline constexpr std::uint16_t SCKT_PORT_FIRST = 49152;
inline constexpr std::uint16_t SCKT_PORT_TRIES = 16383;
// A receive thread takes datagrams up to the largest UDP payload.
inline constexpr std::size_t SCKT_RECEIVE_BUFFER = 65507;
inline constexpr std::size_t SCKT_TRACE_BYTES = 32;

struct ScktRecord {
  DatagramSocket socket;
  Object* owner = nullptr;  // a reference
  std::uint32_t remote_address = 0;
  std::thread receive_thread;
  std::atomic<bool> stopping{false};
  std::uint16_t local_port = 0;
  std::uint16_t remote_port = 0;
  std::uint8_t handle = 0;
  std::uint8_t tid = 0;
  std::uint8_t state = 0;  // 0 opened, 1 connecting, 2 connected
  std::uint8_t receive_pending = 0;
  std::uint8_t receive_tid = 0;
  std::uint32_t serial = 0;  // names this record in the events its thread posts
  std::uint32_t accept_from = 0;  // the configured gateway of an unconnected socket
};

// What crosses from a receive thread to the UI task. Default: ui_event_post of event 6991 with
// the interrupt level raised around it. False: the event was not queued (the buffer stays the
// poster's caller's, who frees it).
using ScktPoster = bool (*)(std::uintptr_t record_tag, std::uintptr_t buffer, std::uintptr_t length);
ScktPoster& sckt_poster();
// The largest datagram the handset takes (tests lower it); larger ones are dropped and counted.
std::size_t& sckt_receive_limit();
// The built-in gateway of gateway mode.
std::uint32_t& sckt_gateway_address();

struct ScktCounts {
  std::uint32_t too_large, foreign, not_armed, stale;
};
ScktCounts sckt_counts();

struct ScktWSServer {
  ConnLayer cl;
};
extern const ClassDescriptor ScktWSServer_Class;
Object* sckt_self();
int ScktWSServer_Initialize(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Tests: every socket closed, its thread joined, the owners released.
void ScktWSServer_Reset();
const std::vector<ScktRecord*>& sckt_records();
// The UI task's side of event 6991 (what the broadcast calls).
void sckt_data_ind(std::uintptr_t record_tag, std::uint8_t* buffer, std::size_t length);
