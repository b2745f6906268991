// The emergency-number test at dialling time, and the phonebook's option settings and its
// three stored number lists, loaded at start-up. Phone fiber thread (UI task).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// What these services read of the MMI; unset entries give "no network", "no change".
struct NumberListHooks {
  // The first two PLMN bytes of the current network record; false when there is none.
  bool (*network_plmn)(std::uint8_t out[2]) = nullptr;
  // MMI word 42: the default phonebook memory.
  void (*default_memory_set)(std::uint16_t memory) = nullptr;
  // The phonebook's SIM sizes read and work area cleared.
  void (*pb_sim_sizes_read)() = nullptr;
  // The size of number list n when the phonebook knows it better than the fixed table.
  std::size_t (*list_size)(std::size_t n) = nullptr;
};
void number_list_hooks_set(const NumberListHooks& hooks);

bool emergency_number_check(const char* dialled);

inline constexpr std::size_t PB_NUMBER_LISTS = 3;
inline constexpr std::size_t PB_LIST_RECORD = 40;  // {count, 39 entry indexes}, persistent group 34
inline constexpr std::uint8_t PB_LIST_GROUP = 34;
inline constexpr std::uint8_t PB_LIST_UNUSED = 0x80;

struct PbNumberList {
  std::uint8_t* data = nullptr;  // phone heap: {count, indexes...}, size + 2 bytes
  std::size_t size = 0;
  bool valid = false;
};
extern std::array<PbNumberList, PB_NUMBER_LISTS> pb_number_lists;
// The phonebook options byte (setting 1839) and setting 1840 as last loaded.
extern std::uint8_t pb_options, pb_options2;

void pb_lists_load();
// Tests: the lists released and the hooks forgotten.
void number_lists_reset();
