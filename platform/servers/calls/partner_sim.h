// The two simulated call partners: rp_task on RPMailbox runs their calls through the network
// simulation, PartnerTask animates them, and each is shown by the shell's Call window through
// its own ports (MOUTHn, PHONEn, CALL_BUTTONn, PHONE_NUMBERn and the three indicators).
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/servers/calls/call_frame.h"

inline constexpr std::size_t PARTNER_COUNT = 2;
inline constexpr std::size_t PARTNER_MOUTH_FRAMES = 15;

enum PartnerState : std::uint8_t {
  PARTNER_UNREGISTERED = 0,
  PARTNER_IDLE = 1,
  PARTNER_CALLING = 2,
  PARTNER_FAR_ALERTING = 3,
  PARTNER_RINGING = 4,
  PARTNER_ANSWERED = 5,
  PARTNER_CONNECTED = 6,
  PARTNER_CONNECTED_SPECIAL = 7,
};

void rp_task(std::uintptr_t);
void PartnerTask(std::uintptr_t);
void PartnerKeyInterrupt(std::uintptr_t);
void rp_message_interrupt(std::uintptr_t);

// Both partners unregistered, numbers read from their PHONE_NUMBER ports.
void partner_init();
// One message as rp_task handles it; releases it.
void rp_dispatch(EsimMessage* m);
// One animation step of PartnerTask (after each 300 ms); every third also rings.
void partner_animate(bool ring_step);

// A press and release of partner index's call button, as the Call window's button writes
// them: the button's port, then the partners' button port raised (its handler reads both).
void partner_button_press(std::size_t index);
// Asked by PartnerTask before every animation step; stands in for the Call window, which the
// shell does not have, by pressing buttons with partner_button_press. Runs on PartnerTask.
using PartnerButtonPoll = void (*)();
void partner_button_poll_set(PartnerButtonPoll poll);

struct PartnerView {
  std::uint8_t state;
  std::uint8_t subscriber;
  std::uint16_t ref;
  bool cancel;
};
PartnerView partner_view(std::size_t index);
void partner_bind();
