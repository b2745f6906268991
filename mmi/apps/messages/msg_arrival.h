// Arriving messages: the announcement of a stored message (soft note "message received", the
// alert, the inbox refreshed), the message that could not be received, the message icon of
// the status area, and flash (class 0) messages with their application 30. UI task only.
//
// The SMS server raises event 3130 for every message it has stored or that must be shown at
// once; the event router hands it on by name ("msg_event", 3130, record) to
// messages_router_call (messages_install.h), which calls msg_arrival_announce. A caller that
// has its own received record (the arrival checks of other modules) may call it directly.
#pragma once

#include <cstdint>

#include "mmi/apps/messages/msg_record.h"

inline constexpr std::uint8_t SOFTNOTE_SMS_CLASS0 = 10, SOFTNOTE_SMS_NOT_RECEIVED = 16, SOFTNOTE_SMS_RECEIVED = 17;
inline constexpr std::uint8_t STATUS_ITEM_MESSAGE = 3;
inline constexpr std::uint16_t ICON_MESSAGE = 12;

// Event 3130: the record (a received 254-byte record, phone heap) is released here.
void msg_arrival_announce(std::uint8_t* record);
// Event 3156.
void msg_not_received_note();
// Event 3158: the SMS server's 7-byte storage summary {capacity hint, 0, location count, 0, 0,
// used locations, unread locations}; the hint is no capacity (it is 1 when the SIM gives none).
void msg_memory_status_show(const std::uint8_t* status);
// The flash message's application and its release (5241, the end of soft note 10).
std::uint16_t msg_flash_appl(std::uint16_t code);
void msg_flash_release();
const MessageRecord* msg_flash_record();  // null when none
