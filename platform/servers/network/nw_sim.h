// The simulated mobile network: nw_task on NWMailbox keeps up to ten subscribers with two call
// legs each, routes their calls, relays a small SMS store and takes "999" command digits.
// Beside it, the handset-side network selection and signal strength.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/servers/calls/call_frame.h"

inline constexpr std::size_t NW_SUBSCRIBERS = 10;
inline constexpr std::size_t NW_LEGS = 2;
inline constexpr std::size_t NW_PARAMS = 8;
inline constexpr std::size_t NW_DELAY_CODES = 20;
// Parked messages waiting for their delay; one more is sent at once.
inline constexpr std::size_t NW_DELAY_SLOTS = 32;
inline constexpr std::size_t NW_SMS_SLOTS = 10;
inline constexpr std::size_t NW_SMS_RECORD = 264;
inline constexpr std::size_t NW_SMS_DEST_OFFSET = 181;
inline constexpr std::uint32_t NW_PASS_MS = 300;

enum NwLegState : std::uint8_t {
  NW_LEG_FREE = 0,
  NW_LEG_ORIGINATING = 1,
  NW_LEG_FAR_ALERTING = 2,
  NW_LEG_OFFERED = 3,
  NW_LEG_RELEASED_OFFERED = 4,
  NW_LEG_RELEASED_BY_PEER = 5,
  NW_LEG_ALERTING = 6,
  NW_LEG_CONNECTED = 7,
  NW_LEG_CONNECTED_SECOND = 8,
};

void nw_task(std::uintptr_t);
void nw_message_interrupt(std::uintptr_t);
void nw_bind();

// The task's state as at start: no subscribers, the start delays, an empty store.
void nw_reset();
// One message as nw_task handles it; releases it.
void nw_dispatch(EsimMessage* m);
// Time passes: parked messages whose delay has run out are sent.
void nw_advance(std::uint32_t elapsed_ms);
// Milliseconds until the next parked message is due (NW_PASS_MS when none is nearer).
std::uint32_t nw_next_due_ms();

// Every message sent to a subscriber, with its whole data (tests).
struct NwSent {
  std::uint8_t slot;
  std::uint8_t channel;
  std::uint8_t index;
  std::uint8_t code;
  std::vector<std::uint8_t> data;
};
void nw_observer_set(void (*observer)(const NwSent& sent));

struct NwSlotView {
  bool in_use;
  char number[CALL_NUMBER_CHARS + 1];
  std::uint8_t leg_state[NW_LEGS];
  std::uint16_t leg_peer[NW_LEGS];
  std::uint8_t params[NW_PARAMS];
};
NwSlotView nw_slot_view(std::size_t slot);  // slot 1..10
std::uint32_t nw_delay_ms(std::size_t code);
std::size_t nw_sms_stored();

// Network selection (UI task).
void nw_plmn_search();
void nw_plmn_select_manual(std::uint8_t* plmn_record);  // {3 PLMN bytes, ...}; released here
void nw_plmn_select_auto();
// The handset's service state as its call control reports it (the registration's answer, the
// Call window's service button). On: service on and the serving network indicated as
// registered: the SIM's home network until a selection chose another. A SIM without a
// complete home network has nothing to register on and stays out of service. Off: service
// off. Phone fiber thread.
void nw_service_state_set(bool on);
// A PLMN list item as the MMI reads it.
struct NwPlmnItem {
  std::uint8_t plmn[3];
  std::uint8_t status;
  NwPlmnItem* next;
};

// Signal strength: the bar count starts at 4 (the registered home network). Any thread.
void nw_signal_rssi_set(std::int8_t level_dbm);
int nw_signal_bars_get();
// The field-strength bar's redraw (the device task's); unset does nothing.
void nw_signal_redraw_hook_set(void (*redraw)());
void nw_signal_reset();
