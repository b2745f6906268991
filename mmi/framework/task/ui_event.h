// UI events: the event word, the message that carries one to the UI task, the ring of
// events raised inside the task and the arguments of the event being run.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include "platform/lib/ui_key_events.h"

// Bits 0-12 the code, bits 14-15 the number of arguments (0..3).
using UiEvent = std::uint16_t;
inline constexpr std::uint16_t UI_EVENT_CODE_MASK = 0x1FFF;
inline constexpr int UI_EVENT_COUNT_SHIFT = 14;
constexpr UiEvent ui_event_word(std::uint16_t code, unsigned count) {
  return static_cast<UiEvent>((code & UI_EVENT_CODE_MASK) | (count & 3u) << UI_EVENT_COUNT_SHIFT);
}
constexpr std::uint16_t ui_event_code(UiEvent word) { return word & UI_EVENT_CODE_MASK; }
constexpr unsigned ui_event_count(UiEvent word) { return word >> UI_EVENT_COUNT_SHIFT; }

inline constexpr std::uint16_t UI_EVENT_NONE = 220;
inline constexpr std::uint16_t UI_QUEUE_EMPTY = 301;
inline constexpr std::uint16_t UI_RESET_IDLE = 302;
// The expiry events of the ComMgr's kernel timers 121..125.
inline constexpr std::uint16_t UI_COMMGR_TIMER_FIRST = 2300;
inline constexpr std::uint16_t UI_COMMGR_TIMER_LAST = 2304;
inline constexpr std::uint16_t UI_COMMGR_KERNEL_TIMER = 121;

inline constexpr std::uint8_t UI_TASK = 5;
inline constexpr std::uint8_t EVENT_MESSAGE_CLASS = 1;

// The block posted to the UI task; a kernel timer's constant record has the first 4 bytes.
struct EventMessage {
  std::uint8_t cls;
  std::uint8_t zero;
  UiEvent word;
  std::uintptr_t args[3];  // pointer-sized: posters hand over heap copies and records
};

struct UiEventArgsRecord {
  std::uint8_t count;
  std::array<std::uintptr_t, 3> arg;  // arg[0] is argument 1
};
// The arguments of the event being run; stages read them only here. UI task only.
extern UiEventArgsRecord UiEventArgs;

// Any task or shell thread (shell threads raise the interrupt level around it). Non-zero
// when queued; a failed post releases the block and answers 0.
std::uint8_t ui_event_post(UiEvent word, std::uintptr_t first = 0, std::uintptr_t second = 0,
                           std::uintptr_t third = 0);

// UI task only: queues an event to run later in this pass; code 220 is dropped. Pointer
// arguments keep their full width. False when the ring cannot take it whole (traced).
bool ui_event_raise(UiEvent word, std::uintptr_t first = 0, std::uintptr_t second = 0,
                    std::uintptr_t third = 0);

// The ring of raised events, in 16-bit slots: a word takes one, an argument
// UI_EVENT_ARG_SLOTS (a pointer-sized value in 16-bit halves, low first, never straddling
// the end). The handset had 100 slots for 32-bit arguments; the ring grows with the
// argument so that as many events fit.
inline constexpr std::size_t UI_EVENT_ARG_SLOTS = sizeof(std::uintptr_t) / 2;
inline constexpr std::size_t UI_EVENT_RING_SLOTS = 100 * UI_EVENT_ARG_SLOTS / 2;
static_assert(UI_EVENT_RING_SLOTS <= 255, "the ring's indexes are 8-bit");
// Trace id of a raise the ring refused.
inline constexpr std::uint16_t UI_TRACE_RING_FULL = 0x0501;

struct UiEventRingState {
  std::array<std::uint16_t, UI_EVENT_RING_SLOTS> slot{};
  std::uint8_t write = 0;
  std::uint8_t read = 0;
};
extern UiEventRingState UiEventRing;

// Takes the next raised event into UiEventArgs and answers its code, or UI_QUEUE_EMPTY
// (both indexes back to 0). UI task only.
std::uint16_t ui_event_ring_next();
// Copies a message's arguments into UiEventArgs and releases the block; the code. UI task.
std::uint16_t ui_event_unpack(EventMessage* message);
// The event word of a message or of a timer's constant 4-byte record, which sits only at a
// 4-byte address: read bytewise, never through the 8-byte-aligned message type.
UiEvent ui_event_message_word(const void* message);
// Empties the ring and clears the applications' settings words. UI task.
void ui_state_reset();
