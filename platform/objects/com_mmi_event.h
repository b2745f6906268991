// The door through which MMI code hands UI events to the objects of the UI task. UI task only.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"
#include "platform/lib/ui_key_events.h"

// The expiry events of the UI task's kernel timers 121-125.
inline constexpr std::uint16_t COMMGR_TIMER_EVENT_FIRST = 2300;
inline constexpr std::uint16_t COMMGR_TIMER_EVENT_LAST = 2304;

// args: the current event's argument slots (pointer-sized), count of them in use (0-3).
// Timer events run the object timers, key events become toolkit input events through the
// MessageParser, 2400 is ignored, anything else is broadcast. Always 0.
std::uint16_t ComMgr_HandleMmiEvent(std::uint16_t code, std::uint8_t count, const ObjWord* args);
