// The circuit-data bearer of WDP: one socket of the UDP socket bearer per bearer-8 handle,
// opened, bound and logged in when the handle opens, connected (dialled) at the first datagram,
// closed and re-opened when the link is suspended, lost or idle. wdp_csd_install plugs it into
// WDPServer. UI task only.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "wap/wdp/wdp_server.h"

inline constexpr std::uint16_t CSD_INACTIVITY_TICKS = 10000;
inline constexpr std::uint8_t CSD_RETRY_LIMIT = 3;
inline constexpr std::uint16_t CSD_RECEIVE_MAX = 65507;  // the socket bearer's own limit
inline constexpr std::uint8_t CSD_TID_LAST = 191;
inline constexpr std::uint8_t CSD_RX_TID_FIRST = 192;

// Link status.
inline constexpr std::uint8_t CSD_LINK_NONE = 0, CSD_LINK_OPEN = 1, CSD_LINK_CONNECTED = 2, CSD_LINK_BUSY = 3,
                              CSD_LINK_DOWN = 4;

struct CsdQueued {
  std::uint16_t event;
  MsgUnitdata datagram;  // event 3 (its data owned)
  bool inline_form;
  MsgParamSetReq param;  // event 9
  std::uint8_t tid;      // event 2
};

struct CsdConnection {
  std::uint8_t handle = 0;  // the WDP handle number
  std::uint8_t socket = 0;
  std::uint8_t status = CSD_LINK_NONE;
  std::uint8_t awaited_tid = 0;
  WdpHandle* wdp = nullptr;
  std::deque<CsdQueued> queue;
  std::vector<std::uint8_t> received;
  std::uint8_t* datagram = nullptr;  // being sent (owned)
  std::uint16_t datagram_length = 0;
  std::uint8_t number[MSG_GSM_ADDRESS_BYTES] = {};
  std::uint8_t peer[MSG_PEER_ADDRESS_CAP] = {};
  std::uint8_t user_name[MSG_DIAL_USER_CAP] = {};
  std::uint8_t password[MSG_DIAL_PASSWORD_CAP] = {};
  std::uint16_t local_port = 0, remote_port = 0;
  std::uint16_t event = 0;
  std::uint16_t sequence = 0;
  std::uint16_t state = 0;
  std::uint8_t call_type = 0, speed = 0, user_length = 0, password_length = 0;
  std::uint8_t rx_tid = 0, prev_rx_tid = 0;
  std::uint8_t retry = 0, cause = 0, result = 0, resume_result = 0, addr_kind = 0;
  std::uint8_t handle_tid = 0, release_tid = 0;
};

void wdp_csd_install();
// Tests: every connection deleted and the counters back at their start.
void wdp_csd_reset();
const std::vector<CsdConnection*>& wdp_csd_connections();
// The inactivity timer's (re)starts and stops; tests replace it to step the ticks themselves.
using CsdTimerStart = void (*)(std::uint16_t ticks);  // 0 stops
CsdTimerStart& csd_timer_start();
// The modem init AT text of a speed code.
const char* csd_modem_init(std::uint8_t speed);
