// Stand-ins for the cable/infrared link's and the serial bus's sends until those links exist:
// each records a copy of what it was given (the last LINK_DOUBLE_KEEP sends) and releases the
// block. Phone fiber thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

inline constexpr std::size_t LINK_DOUBLE_KEEP = 64;

// 0: sent.
std::uint8_t link_send(std::uint8_t* block);
std::uint8_t bus_send(std::uint8_t* block);

struct LinkDoubleSend {
  bool bus;
  std::vector<std::uint8_t> bytes;
};
std::vector<LinkDoubleSend> link_double_sends();
void link_double_reset();
