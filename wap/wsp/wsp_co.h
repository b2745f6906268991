// The connection-oriented WSP session machine with its method and confirmed-push machines,
// the capability negotiation and the session kept in persistent memory. UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "wap/wsp/wsp_session.h"

inline constexpr std::uint8_t WSP_CO_NULL = 5, WSP_CO_CONNECTING = 4, WSP_CO_CONNECTED = 3, WSP_CO_SUSPENDED = 2,
                              WSP_CO_RESUMING = 0;
inline constexpr std::uint8_t WSP_ME_NULL = 3, WSP_ME_REQUESTING = 2, WSP_ME_WAITING = 1, WSP_ME_COMPLETING = 0;
inline constexpr std::uint8_t WSP_PU_NULL = 2, WSP_PU_RECEIVING = 0;

inline constexpr std::uint8_t WSP_OPTION_CONFIRMED_PUSH = 0x80, WSP_OPTION_PUSH = 0x40, WSP_OPTION_RESUME = 0x20,
                              WSP_OPTION_ACK_HEADERS = 0x10;
inline constexpr std::uint8_t WSP_ABORT_SUSPEND = 0xE2, WSP_ABORT_CONNECTERR = 0xE5, WSP_ABORT_MRUEXCEEDED = 0xE6,
                              WSP_ABORT_MOREXCEEDED = 0xE7;

// What the client proposes, and the largest result or push it ever holds: a gateway's
// Client-SDU-Size of 0 ("unlimited") is taken as this.
inline constexpr std::uint32_t WSP_CLIENT_SDU_OWN_LIMIT = 100000;
// The client capability block of every Connect.
inline constexpr std::size_t WSP_CLIENT_CAPS_BYTES = 13;
extern const std::uint8_t wsp_client_caps[WSP_CLIENT_CAPS_BYTES];
// A saved session's texts (header blocks) are read only up to this size.
inline constexpr std::uint32_t WSP_SAVED_TEXT_MAX = 65535;

void wsp_co_machine(tWSP_Session* s, Object* sender, std::uint16_t event, void* data);
void co_reset(tWSP_Session* s);
// Applies a capability list; every length is checked against the list, nothing past it is read.
void co_process_caps(tWSP_COSession* co, std::uint32_t length, const std::uint8_t* caps);
bool wsp_co_load(tWSP_Session* s, std::uint16_t index, const std::uint8_t* record);
// Puts the machine and its loader into the WSP layer.
void wsp_co_install();

void wsp_me_state_machine(tWSP_Method* m, tWSP_Session* s, Object* sender, std::uint16_t event, void* data);
void wsp_pu_state_machine(tWSP_ConfPush* p, tWSP_Session* s, Object* sender, std::uint16_t event, void* data);
