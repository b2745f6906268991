// The location recall, application 14: digits typed in idle followed by "#" show the
// number stored at that location (2 to 9: the speed-dial keys). The phonebook's reads go
// through hooks the phonebook fills in; unset ones answer "empty". UI task.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t APPL_LOCATION_RECALL = 14;
inline constexpr std::size_t RECALL_NUMBER_BYTES = 41;  // with the terminator
inline constexpr std::size_t RECALL_NAME_CHARS = 33;

// Phonebook store statuses the recall tells apart.
inline constexpr std::uint8_t PB_FOUND = 1;
inline constexpr std::uint8_t PB_EMPTY = 5;

// The phonebook's location read: the typed digits in, the entry out.
struct PbLocationRecord {
  std::uint8_t mode;                 // 10: the location recall
  const std::uint8_t* digits;        // 0-terminated
  std::array<std::uint8_t, RECALL_NUMBER_BYTES> number;
  std::array<std::uint16_t, RECALL_NAME_CHARS> name;
  std::uint8_t memory;               // where the entry lies (4: a number list)
  std::uint8_t flag;
};

struct LocationRecallHooks {
  // The phonebook's read of the location the digits give: a store status.
  std::uint8_t (*pb_location_read)(PbLocationRecord* record) = nullptr;
  // Speed-dial key 2-9 (setting 1874): false when the key has no entry.
  bool (*speed_dial_get)(std::uint8_t key, std::uint8_t* memory, std::uint16_t* location) = nullptr;
  // The entry at a memory's location into the record's number, name, memory and flag.
  std::uint8_t (*pb_entry_read)(std::uint8_t memory, std::uint16_t location, PbLocationRecord* record) = nullptr;
  // The last read entry's location label as a text reference (the note's parameter).
  const void* (*location_label)() = nullptr;
  // The phonebook's note for a failed read; it empties the number.
  void (*pb_status_note)(std::uint8_t status, PbLocationRecord* record) = nullptr;
};
// Unset hooks keep the "empty" stand-ins.
void location_recall_hooks_set(const LocationRecallHooks& hooks);

std::uint16_t location_recall_handler(std::uint16_t code);
// Start-up: the handler into the application table; the soft notes learn the idle digits.
// Hooks set before it are kept.
void location_recall_install();
