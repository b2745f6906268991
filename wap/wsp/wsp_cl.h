// The connectionless WSP machine and its look-ups over a session's outstanding requests.
// UI task only.
#pragma once

#include <cstdint>

#include "wap/wsp/wsp_session.h"

// WTP_UNITDATA_IND as a session event (WTP's resource and the message id).
inline constexpr std::uint16_t WTP_UNITDATA_IND_KEY = 0x280E;

// S_UNIT_METHOD_INVOKE_REQ and WSP_E_CL_ABORT_REQ take the sender's reference with them;
// a WTP_UNITDATA_IND's datagram passes to the machine (its pointer is cleared).
void wsp_cl_machine(tWSP_Session* s, Object* sender, std::uint16_t event, void* data);

// The first outstanding request with this transaction id / request number, or none.
tWSP_CLTransaction* wsp_node_find_by_tid(tWSP_Session* s, std::uint8_t tid);
tWSP_CLTransaction* wsp_node_find_by_number(tWSP_Session* s, std::uint8_t request_number);
// Every outstanding request is answered with an abort of this reason, in list order.
void wsp_nodes_abort_all(tWSP_Session* s, std::uint8_t reason);

// What the machine dropped and delivered, by reason (since the last reset).
struct WspClCounts {
  std::uint32_t replies, pushes, unmatched, malformed, foreign;
};
WspClCounts wsp_cl_counts();
void wsp_cl_counts_reset();
