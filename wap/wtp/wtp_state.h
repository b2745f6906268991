// The module state shared by the parts of the WTP layer (internal to wap/wtp). UI task only.
#pragma once

#include <array>
#include <deque>
#include <vector>

#include "wap/wtp/wtp_server.h"

// One datagram on its way down: a WTP PDU (up to two of them joined), or a user's unit data.
struct WtpSendNode {
  std::uint8_t* data = nullptr;  // owned until it goes down
  std::size_t length = 0;        // 0: a user's unit-data record
  MsgUnitdata record{};          // the user's
  Object* user = nullptr;        // the user to answer (the handle's reference, not owned)
  bool inline_form = false;
  bool alone = false;  // never joined
  std::uint16_t send_ref = 0;
  std::array<std::uint16_t, 2> tr_refs{0xFFFF, 0xFFFF};
  std::uint8_t handle_id = 0;
};

struct WtpTimerRecord {
  void* object;
  std::uint16_t id;
  std::uint8_t code;
  std::uint8_t tag;
};

struct WtpState {
  Object* wtls = nullptr;
  Object* wdp = nullptr;
  std::vector<WtpHandle*> handles;
  std::vector<WtpHandle*> waiting;  // the first one is out at the lower layer when asked
  std::vector<WtpConnection*> connections;
  std::vector<WtpTransaction*> open;
  std::vector<WtpTransaction*> finished;
  std::deque<WtpSendNode*> queue;  // the head is the one out at the lower layer
  std::vector<WtpSendNode*> sent;
  std::vector<WtpTimerRecord> timers;
  std::uint8_t tag_counter = 0;
  std::uint8_t connection_counter = 0;
  std::array<std::uint32_t, WTP_DROP_REASONS> drops{};
};
WtpState& wtp_state();

void wtp_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
void wtp_drop(WtpDrop reason);
Object* wtp_self();
void wtp_send_up(Object* to, std::uint8_t* payload);
void wtp_send_down(const WtpHandle* h, std::uint8_t* payload);
void wtp_free_transaction(WtpTransaction* tr);
bool wtp_tr_alive(const WtpTransaction* tr);
bool wtp_handle_busy(const WtpHandle* h);  // open transactions left
