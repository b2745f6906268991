// WDPServer, the datagram layer of the WAP stack (object 104, resource 38, in the UI task):
// the table of WDP handles (numbers 1 to 253, local ports per bearer) and the routing of every
// request by the handle's bearer: circuit data (8) to the circuit-data bearer, SMS (1) to the
// SMS bearer, USSD datagrams refused. The two bearers plug in through WdpBearers. UI task only.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/objects/conn_layer.h"
#include "wap/primitives/layer_primitives.h"

inline constexpr std::uint8_t WDP_OBJECT_ID = 104;
inline constexpr std::uint8_t WDP_RESOURCE = 38;
inline constexpr std::uint8_t WDP_SMS_SERVER_RESOURCE = 2;
inline constexpr std::uint8_t WDP_SMS_RESUME_ID = 20;

inline constexpr std::uint8_t WDP_HANDLE_LAST = 253;
inline constexpr std::uint8_t WDP_HANDLE_NONE_FREE = 254;
inline constexpr std::uint16_t WDP_PORT_FIRST = 65000;
inline constexpr std::uint16_t WDP_PORT_LAST = 60001;
inline constexpr std::uint16_t WDP_PORT_NONE_FREE = 60000;

// Causes of the failure answers.
inline constexpr std::uint8_t WDP_CAUSE_TOO_LONG = 1;
inline constexpr std::uint8_t WDP_CAUSE_PORT_IN_USE = 2;
inline constexpr std::uint8_t WDP_CAUSE_NOT_SENT = 3;
inline constexpr std::uint8_t WDP_CAUSE_NO_CONNECTION = 4;
inline constexpr std::uint8_t WDP_CAUSE_NOT_SERVED = 5;
inline constexpr std::uint8_t WDP_CAUSE_LINK_LOST = 8;

// The timers the entity takes at start (tag 1 the circuit-data inactivity, tag 2 the SMS
// resend delay, tag 3 never started).
inline constexpr std::uint8_t WDP_TIMER_INACTIVITY = 1;
inline constexpr std::uint8_t WDP_TIMER_SMS_RESEND = 2;
inline constexpr std::uint8_t WDP_TIMER_SPARE = 3;

struct CsdConnection;

struct WdpHandle {
  std::uint16_t local_port = 0;
  std::uint16_t remote_port = 0;
  Object* user = nullptr;  // a reference
  CsdConnection* csd = nullptr;
  bool copying = false;  // the user takes datagrams inline
  std::uint8_t number = 0;
  std::uint8_t bearer = 0;
  std::uint8_t options = 0;   // bit 1 address block with each datagram, bit 3 peer check
  std::uint8_t reserved = 0;  // bit 4: SMS without validity period
  std::uint8_t address_kind = 0;
  std::uint8_t address_length = 0;
  std::uint8_t suspend_state = 0;
  std::uint8_t number_field[MSG_GSM_ADDRESS_BYTES] = {};
  std::uint8_t peer_address[MSG_PEER_ADDRESS_CAP] = {};
};

// The bearers. Every function runs in the UI task; a record passed in is the caller's, its
// data buffer (and a reference passed in) the bearer's.
struct WdpBearers {
  // Circuit data.
  void (*csd_handle_req)(MsgHandleReq* r, Object* user, bool copying) = nullptr;
  void (*csd_release)(WdpHandle* h, const MsgShort* r) = nullptr;
  void (*csd_unitdata)(WdpHandle* h, MsgUnitdata* r, bool inline_form) = nullptr;
  void (*csd_suspend)(WdpHandle* h, const MsgTwo* r) = nullptr;
  void (*csd_resume)(WdpHandle* h, const MsgByte* r) = nullptr;
  void (*csd_param)(WdpHandle* h, const MsgParamSetReq* r) = nullptr;
  void (*csd_socket_reply)(std::uint16_t key, const std::uint8_t* payload) = nullptr;
  void (*csd_timeout)() = nullptr;
  // SMS.
  void (*sms_unitdata)(WdpHandle* h, MsgUnitdata* r, Object* sender) = nullptr;
  void (*sms_event)(std::uint16_t key, const std::uint8_t* payload) = nullptr;
  void (*sms_resend)() = nullptr;
};
WdpBearers& wdp_bearers();

struct WDPServer {
  ConnLayer cl;
};
extern const ClassDescriptor WDPServer_Class;
WDPServer* wdp_server();
Object* wdp_self();
int WDPServer_Initialize(std::uint8_t phase, std::uint8_t object_id, std::uint8_t resource);
// Tests: every handle freed (references released), the timers deleted.
void WDPServer_Reset();
std::uint16_t wdp_timer_id(std::uint8_t tag);

// The handle table (circuit-data handles are in it too, owned by their connection).
const std::vector<WdpHandle*>& wdp_handles();
WdpHandle* wdp_handle_by_number(std::uint8_t number);
// A new handle of the bearer on the port (0: one chosen from 65000 down); null when the port
// is taken on that bearer. The handle is in the table; the caller fills it in.
WdpHandle* wdp_handle_alloc(std::uint8_t bearer, std::uint16_t port);
// Unlinks it, releases its user and frees it.
void wdp_handle_free(WdpHandle* h);
// Fills a handle from its request (user, copying flag, options, addresses).
void wdp_handle_fill(WdpHandle* h, const MsgHandleReq* r, Object* user, bool copying);
// A message to a handle's user (or any object), as this layer's answer.
void wdp_send_up(Object* to, std::uint8_t* payload);
// The bearer byte from a set of flags: SMS first, then circuit data, then (datagrams only) USSD.
std::uint8_t wdp_bearer_reduce(std::uint8_t flags, bool datagram);
