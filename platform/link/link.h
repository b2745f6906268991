// The cable and infrared data link (kernel task 9): carries Zimlink messages between this phone
// and one peer device. Messages are cut into numbered frames, handed one at a time to the
// hardware driver task (kernel task 3), acknowledged, retried and reassembled; on infrared the
// link searches for a peer, settles the device numbers by a handshake and keeps the connection
// alive. Phone fiber thread unless said.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t LINK_TASK = 9;
inline constexpr std::uint8_t LINK_DRIVER_TASK = 3;

// Frame kinds (byte 3): to the driver, from the driver, the driver's status report.
inline constexpr std::uint8_t LINK_KIND_SEND = 5;
inline constexpr std::uint8_t LINK_KIND_RX = 142;
inline constexpr std::uint8_t LINK_KIND_STATUS = 141;

inline constexpr std::uint8_t LINK_FRAME_ACK = 127;  // frame type of an acknowledgement
// Segment data bytes per frame; each frame adds the driver head (4), the message head (6),
// frames to go, the sequence byte and a padding byte behind odd data.
inline constexpr std::size_t LINK_SEGMENT_BYTES = 120;
inline constexpr std::size_t LINK_FRAME_OVERHEAD = 12;
// Sequence byte bits.
inline constexpr std::uint8_t LINK_SEQ_MASK = 0x07;
inline constexpr std::uint8_t LINK_SEQ_RESTART = 0x20;
inline constexpr std::uint8_t LINK_SEQ_FIRST = 0x40;
inline constexpr std::uint8_t LINK_SEQ_NO_ACK = 0x80;
// The acknowledgement frame: 12 bytes whose byte 2 says 9 follow byte 3, so it gets one 0 byte
// more, and a driver that sends what byte 2 says stays inside the block.
inline constexpr std::size_t LINK_ACK_BYTES = 13;
inline constexpr std::size_t LINK_CTRL_BYTES = 8;

// Kernel timers and their expiry values.
inline constexpr std::uint16_t LINK_T_ACK = 136;
inline constexpr std::uint16_t LINK_T_PROBE = 137;
inline constexpr std::uint16_t LINK_T_SEARCH = 138;
inline constexpr std::uint16_t LINK_T_IR_STEP = 139;
inline constexpr std::uint16_t LINK_T_HOLD = 140;
inline constexpr std::uintptr_t LINK_EXPIRY_FIRST = 328;  // timer 136; 140 is 332

// Retries after the first transmission: a frame goes out 3 times on cable, 11 on infrared.
inline constexpr std::uint8_t LINK_CABLE_RETRIES = 2;
inline constexpr std::uint8_t LINK_IR_RETRIES = 10;
// Keep-alive periods re-armed before a silent peer is dropped.
inline constexpr std::uint8_t LINK_PROBES_MAX = 10;
// Driver error events (A + B + C) that end the connection.
inline constexpr unsigned LINK_CABLE_ERRORS_MAX = 90;
inline constexpr unsigned LINK_IR_ERRORS_MAX = 230;
// A reassembled message's length field is 15 bits wide.
inline constexpr std::size_t LINK_MESSAGE_MAX = 0x7FFF;

inline constexpr std::uint8_t LINK_MODE_IDLE = 20;  // a medium kind that connects nothing

// Entry of kernel task 9.
void link_task();

// Router task: a copy of the message (its length field + 6 bytes, never more than its block
// holds) is posted to task 9; the message stays the caller's. False without memory, with a
// full ring or a length past the block.
bool link_send(const std::uint8_t* msg);

// PC test link (any task): switches the medium (0 or 0x1E cable, 0x1C infrared, 20 none), the
// own device number (test-device flag 1: 127) and the search time-out in ms (0 none).
bool link_mode_set(std::uint8_t kind, std::uint8_t test_device, std::uint16_t search_timeout_ms);

// What the tests look at. Fiber thread.
struct LinkView {
  std::uint8_t medium, requested, connecting, peer_device, peer_medium, state, tx_ready;
  std::uint8_t tx_seq, rx_seq, rx_state, retries, probes, handshake;
  std::uint8_t errors_a, errors_b, errors_c;
  std::size_t tx_queued, rx_queued;
};
LinkView link_view();
void link_handshake_number_set(std::uint8_t number);  // tests: the number last sent

// Dropped frames by reason.
struct LinkDrops {
  unsigned malformed = 0;     // a frame whose lengths do not fit its block
  unsigned not_for_us = 0;    // another receiver, or the link paused
  unsigned repeat = 0;
  unsigned gap = 0;           // a segmented message lost to a sequence or count gap
  unsigned too_long = 0;      // a reassembly past the length field
  unsigned no_memory = 0;
  unsigned driver_full = 0;   // task 3's ring was full: the frame is released
};
const LinkDrops& link_drops();

// Tests: queues released, every field as at program start.
void link_reset();
