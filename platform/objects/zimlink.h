// ZimlinkMsgHeader: the 8 bytes in front of the payload of every message block of the object
// world. A wire format: every byte is given, the length is 16-bit little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "port/byte_order.h"

inline constexpr std::size_t ZL_MEDIA = 0;
inline constexpr std::size_t ZL_RX_DEVICE = 1;
inline constexpr std::size_t ZL_TX_DEVICE = 2;
inline constexpr std::size_t ZL_RESOURCE = 3;
inline constexpr std::size_t ZL_LENGTH = 4;  // payload length + 2
inline constexpr std::size_t ZL_RX_OBJECT = 6;
inline constexpr std::size_t ZL_TX_OBJECT = 7;
inline constexpr std::size_t ZL_HEADER_SIZE = 8;

// Payload byte 0 is the transaction id, byte 1 the message id.
inline constexpr std::size_t ZL_TRANSACTION = 0;
inline constexpr std::size_t ZL_MESSAGE_ID = 1;

inline std::uint8_t* zl_header(std::uint8_t* payload) { return payload - ZL_HEADER_SIZE; }
inline const std::uint8_t* zl_header(const std::uint8_t* payload) { return payload - ZL_HEADER_SIZE; }
inline std::uint8_t* zl_payload(std::uint8_t* header) { return header + ZL_HEADER_SIZE; }
inline std::uint16_t zl_length(const std::uint8_t* header) { return load_le16(header + ZL_LENGTH); }
inline void zl_set_length(std::uint8_t* header, std::uint16_t v) { store_le16(header + ZL_LENGTH, v); }
// The whole block: the header's 6 bytes before the length's count, then what it counts.
inline std::size_t zl_block_size(const std::uint8_t* header) { return std::size_t{zl_length(header)} + 6; }

// Frames of the PC test link's resources carry their length big-endian (what PC tools send);
// every other header is little-endian. The links and the router read and write it here.
inline constexpr std::uint8_t ZL_RESOURCE_PC_LINK = 64;
inline constexpr std::uint8_t ZL_RESOURCE_PC_LINK_2 = 66;
inline bool zl_length_big_endian(const std::uint8_t* header) {
  return header[ZL_RESOURCE] == ZL_RESOURCE_PC_LINK || header[ZL_RESOURCE] == ZL_RESOURCE_PC_LINK_2;
}
inline std::uint16_t zl_frame_length(const std::uint8_t* header) {
  return zl_length_big_endian(header) ? load_be16(header + ZL_LENGTH) : load_le16(header + ZL_LENGTH);
}
inline void zl_frame_length_set(std::uint8_t* header, std::uint16_t v) {
  if (zl_length_big_endian(header))
    store_be16(header + ZL_LENGTH, v);
  else
    store_le16(header + ZL_LENGTH, v);
}
inline std::size_t zl_frame_size(const std::uint8_t* header) { return std::size_t{zl_frame_length(header)} + 6; }
