// The serial-bus link layer (medium 0x1F), inside the router task: a queue of data frames sent
// one at a time, acknowledged by the peer where one is wanted and repeated where not, frames
// that stay unacknowledged reported to their sender; received frames checked, acknowledged and
// screened for repeats. Router task (phone fiber thread) unless said.
#pragma once

#include <cstddef>
#include <cstdint>

struct RouterHooks;

inline constexpr std::size_t BUS_DATA_QUEUE = 20;  // frames waiting to be sent, the head in transmission
inline constexpr std::size_t BUS_ACK_QUEUE = 5;    // acknowledgement frames waiting to be sent
// Signals of the emulator's bus hardware waiting for the router task. A transmission raises at
// most two and the router drains them before each receive, so a few would do.
inline constexpr std::size_t BUS_SIGNAL_QUEUE = 16;
inline constexpr std::size_t BUS_ACK_BYTES = 6;
inline constexpr std::uint8_t BUS_FRAME_ACK = 127;
inline constexpr std::uint16_t BUS_LENGTH_RELAYED = 0x8000;  // a frame passed on for another device
inline constexpr std::uint16_t BUS_T_ACK = 134;
inline constexpr std::uint16_t BUS_ACK_TICKS = 8;
inline constexpr std::uintptr_t BUS_EXPIRY_ACK = 326;

// Codes of bus_event.
inline constexpr std::uintptr_t BUS_QUEUE_DATA = 1;
inline constexpr std::uintptr_t BUS_QUEUE_ACK = 2;
inline constexpr std::uintptr_t BUS_SENT = 3;
inline constexpr std::uintptr_t BUS_ACK_SENT = 4;
inline constexpr std::uintptr_t BUS_ACKED = 5;

// The message (its length field + 6 bytes, never more than its block holds) is copied into a
// frame and queued; it stays the caller's. False with 20 frames queued or without memory.
bool bus_send(const std::uint8_t* msg);
// A code above for the frame; BUS_EXPIRY_ACK for the acknowledgement timer.
void bus_event(std::uintptr_t code, std::uint8_t* frame = nullptr);
// A frame that arrived on the bus (the caller releases it on false): checksum, acknowledgement
// and repeat screening. True: route it (its length then reads without the relay mark).
bool bus_rx_check(std::uint8_t* frame);
// XOR of the covered bytes written behind them; the XOR with what that byte held: 0 = it was right.
std::uint8_t bus_checksum(std::uint8_t* frame);
// The bus hardware: kind 1 sends the head data frame, 2 the head acknowledgement frame.
void bus_hw_signal(std::uint8_t kind);
// Runs the hardware's pending signals (the router task, before it receives).
void bus_poll();

// The router's entries for the cable, infrared and bus links.
void link_router_hooks_fill(RouterHooks& hooks);

// Tests: a bus driver in place of the emulator's hardware (it gets the kind and the frame and
// reports the codes with bus_event itself); null restores the hardware.
void bus_hw_replace(void (*driver)(std::uint8_t kind, const std::uint8_t* frame));
// Tests: every frame the emulator's hardware transmits (any thread reads a copy).
using BusTap = void (*)(const std::uint8_t* frame, std::size_t size);
void bus_tap_set(BusTap tap);

struct BusDrops {
  unsigned bad_length = 0;
  unsigned bad_checksum = 0;
  unsigned repeat = 0;
  unsigned queue_full = 0;
  unsigned ack_queue_full = 0;
  unsigned no_memory = 0;
  unsigned signals_lost = 0;
  unsigned unacknowledged = 0;
};
const BusDrops& bus_drops();
void bus_reset();  // tests: queues released, everything as at program start
