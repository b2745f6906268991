// CRC-32 of PNG chunks (reflected polynomial 0xEDB88320). A chunk is valid when its stored
// CRC equals the complement of the register run from all ones over its type and data.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint32_t PNG_CRC_START = 0xFFFFFFFFu;

std::uint32_t png_crc_update(std::uint32_t crc, const std::uint8_t* bytes, std::size_t n);
