// The persistent memory manager's groups: the constant configuration of its 77 record groups
// and the result codes of the record calls.
#pragma once

#include <array>
#include <cstdint>

using PmmResult = std::uint8_t;
inline constexpr PmmResult PMM_OK = 0;
inline constexpr PmmResult PMM_LAST_PIECE = 2;
inline constexpr PmmResult PMM_ERR_GROUP = 4;
inline constexpr PmmResult PMM_ERR_INDEX = 5;
inline constexpr PmmResult PMM_ERR_HANDLE = 6;
inline constexpr PmmResult PMM_ERR_SPACE = 8;
inline constexpr PmmResult PMM_ERR_LOCKED = 9;
inline constexpr PmmResult PMM_ERR_RANGE = 10;
inline constexpr PmmResult PMM_ERR_STOPPED = 11;
inline constexpr PmmResult PMM_ERR_NOT_STREAM = 13;
inline constexpr PmmResult PMM_ERR_BUSY = 14;
inline constexpr PmmResult PMM_ERR_STREAMING = 15;
inline constexpr PmmResult PMM_ERR_ABSENT = 17;
inline constexpr PmmResult PMM_ERR_FLASH = 20;

inline constexpr std::uint8_t PMM_FRAG_GROUP = 0;
inline constexpr std::uint16_t PMM_NO_INDEX = 0xFFFF;
inline constexpr std::uint8_t PMM_NO_ROW = 0xFF;

// The address of one persistent record; index PMM_NO_INDEX means none (and starts an iteration).
struct PmmRecordKey {
  std::uint8_t group;
  std::uint16_t index;
};

struct PmmGroupConfig {
  std::uint8_t id;
  std::uint32_t reservation;
  std::uint16_t fixed;
  std::uint16_t dynamic;
  std::uint16_t max;  // 0xFFFF: fixed + dynamic
  std::uint8_t split;
  std::uint8_t device;
};

inline constexpr std::size_t PMM_GROUPS = 77;
// Every group's maximum added up: the RAM index has one entry per record of every group.
inline constexpr std::size_t PMM_INDEX_ENTRIES = 1622;

const std::array<PmmGroupConfig, PMM_GROUPS>& pmm_group_configs();
// The configuration row of a group id, PMM_NO_ROW when the id is not configured.
std::uint8_t pmm_group_row(std::uint8_t group);
