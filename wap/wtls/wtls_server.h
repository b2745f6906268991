// WTLSServer, the WTLS layer's one object (object 105, resource 39, in the UI task): the
// datagram service on top of WDP handles (every granted handle is a secure connection), the
// secure connection control (create, commit, data both ways, flight retransmission, failures),
// the session caches in persistent groups 105 and 124, and the certificate primitives.
// Everything runs in the UI task, one message at a time, without locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/objects/conn_layer.h"
#include "wap/primitives/layer_primitives.h"
#include "wap/wtls/wtls_record.h"

inline constexpr std::uint8_t WTLS_SERVER_OBJECT_ID = 105;
inline constexpr std::uint8_t WTLS_SERVER_RESOURCE = 39;
inline constexpr std::uint8_t WTLS_WDP_RESOURCE = 38;
inline constexpr std::uint8_t WTLS_WTP_RESOURCE = 40;
inline constexpr std::uint8_t WTLS_SHUTDOWN_RESOURCE = 21;

// Connection states.
inline constexpr std::uint8_t WTLS_CS_NONE = 0;
inline constexpr std::uint8_t WTLS_CS_HELLO = 1;
inline constexpr std::uint8_t WTLS_CS_HELLO_DONE = 2;
inline constexpr std::uint8_t WTLS_CS_COMMIT_BUILD = 3;
inline constexpr std::uint8_t WTLS_CS_COMMIT_OUT = 4;
inline constexpr std::uint8_t WTLS_CS_AUTH_BUILD = 5;
inline constexpr std::uint8_t WTLS_CS_AUTH_OUT = 6;
inline constexpr std::uint8_t WTLS_CS_RESUMING = 7;
inline constexpr std::uint8_t WTLS_CS_CONNECTED = 8;
inline constexpr std::uint8_t WTLS_CS_RELEASING = 9;
inline constexpr std::uint8_t WTLS_CS_ADDRESS_CHANGE = 11;

// Error types and WTLS's own codes.
inline constexpr std::uint8_t WTLS_ERRTYPE_OWN = 64;
inline constexpr std::uint8_t WTLS_ERRTYPE_WDP = 65;
inline constexpr std::uint8_t WTLS_CODE_RETRANSMISSIONS = 64;
inline constexpr std::uint8_t WTLS_CODE_WRONG_STATE = 67;
inline constexpr std::uint8_t WTLS_CODE_SUSPENDED = 78;
inline constexpr std::uint8_t WTLS_CODE_NO_CONNECTION = 4;

// When WTP has no retransmission parameter for the handle.
inline constexpr std::uint16_t WTLS_RETRANSMIT_DEFAULT_MS = 10000;
inline constexpr std::uint8_t WTLS_RETRANSMIT_DEFAULT_LIMIT = 4;
inline constexpr std::uint16_t WTLS_MS_PER_TICK = 24;

inline constexpr std::uint16_t WTLS_NO_INDEX = 0xFFFF;
inline constexpr std::size_t WTLS_PEER_KEY_BYTES = 28;
inline constexpr std::size_t WTLS_PEER_BLOCK_BYTES = 100;

// Node kinds.
inline constexpr std::uint8_t WTLS_NODE_FLIGHT = 0;
inline constexpr std::uint8_t WTLS_NODE_DATA = 1;
inline constexpr std::uint8_t WTLS_NODE_DONE = 2;

struct WtlsSendNode {
  std::uint8_t handed = 0;     // datagrams handed to WDP
  std::uint8_t ok_count = 0;   // WDP_UNITDATA_OK_RESPs
  std::uint8_t sent_count = 0; // WDP_DATA_SENT_INDs
  std::uint8_t kind = 0;
  std::uint16_t send_ref = 0;
  bool complete = false;
};

// The certificate summary and the session of a gateway, as group 105 keeps them. The block
// holds the master secret: it is wiped whenever the record is freed.
struct WtlsPeerInfo {
  std::uint8_t block[WTLS_PEER_BLOCK_BYTES];
  std::uint8_t subject[255];
  std::uint8_t issuer[255];
};

struct WtlsPeer {
  std::uint16_t local_port = 0;
  std::uint16_t peer_port = 0;
  std::uint32_t generation = 0;
  WtlsPeerInfo* info = nullptr;
  // bearer kind, address kind, address length, 12 address bytes, reserved, 12 service-centre bytes
  std::uint8_t key[WTLS_PEER_KEY_BYTES] = {};
  std::uint16_t peer_index = WTLS_NO_INDEX;
  std::uint16_t state_index = WTLS_NO_INDEX;
  bool store_info = false;
};
inline constexpr std::size_t WTLS_KEY_BEARER = 0, WTLS_KEY_ADDRESS_KIND = 1, WTLS_KEY_ADDRESS_LENGTH = 2,
                             WTLS_KEY_ADDRESS = 3, WTLS_KEY_RESERVED = 15, WTLS_KEY_CENTRE = 16;

struct WtlsConnection {
  Object* user = nullptr;         // a reference
  Object* handle_user = nullptr;  // a reference
  Object* wdp = nullptr;          // a reference
  std::uint8_t user_id = 0;
  std::uint8_t release_id = 0;
  std::uint8_t address_flags = 0;
  std::uint8_t handle = 0;
  std::vector<WtlsSendNode> nodes;  // front = current (newest), back = oldest
  WtlsSecurityContext* security = nullptr;
  std::uint8_t* rx = nullptr;  // the datagram being read (owned)
  std::size_t rx_length = 0;
  std::uint8_t* flight = nullptr;  // the last handshake datagram sent
  std::uint16_t flight_length = 0;
  std::uint16_t timer = 0;
  std::uint16_t interval_ms = WTLS_RETRANSMIT_DEFAULT_MS;
  std::uint8_t retransmit_limit = WTLS_RETRANSMIT_DEFAULT_LIMIT;
  WtlsPeer peer;
  std::uint8_t state = WTLS_CS_NONE;
  std::uint8_t handle_kind = 0;
  std::uint8_t retransmissions = 0;
  std::uint8_t alerts = 0;
  std::uint8_t handshake_step = 1;
  std::uint8_t result_kind = 0;
  std::uint8_t alert = WTLS_ALERT_NONE;
};

// The retransmission timer; the message service's by default, stepped by hand in tests.
struct WtlsTimerService {
  std::uint16_t (*create)(std::uint8_t tag, Object* owner);
  void (*start)(std::uint16_t id, std::uint16_t ticks);
  void (*stop)(std::uint16_t id);
  void (*remove)(std::uint16_t id);
};
WtlsTimerService& wtls_timer_service();

struct WTLSServer {
  ConnLayer cl;
};
extern const ClassDescriptor WTLSServer_Class;
WTLSServer* wtls_server();
Object* wtls_self();
int WTLSServer_Initialize(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Tests: every connection destroyed, the lists emptied.
void WTLSServer_Reset();

const std::vector<WtlsConnection*>& wtls_active_connections();
WtlsConnection* wtls_connection_by_handle(std::uint8_t handle);

// Error code of an alert description (or internal result) during a handshake or data transfer.
std::uint8_t wtls_reason_code(std::uint8_t alert, bool handshake);
// Certificate status of WTLS_CREATE_OK_RESP from the server certificate's two chain results.
std::uint8_t wtls_certificate_status(const WtlsSecurityContext* ctx);
// Ticks of the retransmission timer for an interval.
std::uint16_t wtls_interval_ticks(std::uint16_t interval_ms);
