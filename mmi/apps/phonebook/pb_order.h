// Names in alphabetical order: script classes by UI language, then the language package's
// collation table ("AORD") over short sort keys, ties by memory and location; the name
// searches and the location front door the name list, the dialler and location dialling use.
// UI task only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/apps/phonebook/pb_store.h"

inline constexpr std::uint8_t PB_CMP_CONTINUES = 0, PB_CMP_EQUAL = 1, PB_CMP_BEFORE = 2, PB_CMP_AFTER = 3;
inline constexpr std::size_t PB_COLLATION_HEADER = 16;  // byte 12: the number of sequences
inline constexpr std::size_t PB_COLLATION_MAP = 256;
inline constexpr std::size_t PB_FREE_KEY_CHARS = 16;  // of a free search text
inline constexpr int PB_WORD_ORDER_MODE = 73, PB_WORD_FDN_ONLY = 126, PB_WORD_FDN_SECOND = 127;

// An entry as order and search see it: memory 0 for a free text.
struct PbOrderEntry {
  std::uint8_t memory = 0;
  std::uint16_t location = 0;
  const Ucs2Char* name = nullptr;
};

// The table of the language in UI word 41, or English's, from the loaded package; none means
// weights are character codes.
void pb_collation_load();
// A table of the tests' own (null: none); data as the chunk's record holds it.
void pb_collation_set(const std::uint8_t* table, std::size_t length);
// The next weight of code-page text at *pos (0 ends it), *pos moved past what it took.
std::uint8_t pb_collation_next(const std::uint8_t* text, std::size_t* pos);

std::uint8_t pb_name_script_class(const Ucs2Char* name);
std::uint8_t pb_name_compare(const PbOrderEntry& a, const PbOrderEntry& b);
std::uint8_t pb_entry_order_compare(const PbOrderEntry& a, const PbOrderEntry& b);

// The used entry after (direction 1) or before (2) from in name order; result memory 0: none.
void pb_name_order_find(std::uint8_t direction, const PbOrderEntry& from, PbOrderEntry* result);
// One step in name order from *memory/*location/name, the entry found read into the buffers.
std::uint8_t pb_name_order_next(std::uint8_t* memory, std::uint16_t* location, char* number, Ucs2Char* name);
std::uint8_t pb_name_order_prev(std::uint8_t* memory, std::uint16_t* location, char* number, Ucs2Char* name);
// The first (mode 1) or last (mode 2) entry that begins with text, or one equal to it.
std::uint8_t pb_name_search(const Ucs2Char* text, std::uint8_t* memory, std::uint16_t* location, std::uint8_t mode,
                            char* number, Ucs2Char* name);
std::uint8_t pb_find_by_name(std::uint8_t memory, const Ucs2Char* name, std::uint16_t* location);

struct PbEntryRequest {
  std::uint8_t mode = 0;  // 1 next, 2 previous, 10 the entry at the location, else a search
  char number[PB_NUMBER_CHARS] = {};
  Ucs2Char name[PB_NAME_CHARS] = {};
  std::uint8_t memory = 0;
  std::uint16_t location = 0;
};
// Typed location digits: the memory and location they select (location 0: none typed).
std::uint8_t pb_location_code_parse(const char* digits, std::uint8_t memory_in, std::uint8_t* memory,
                                    std::uint16_t* location);
std::uint8_t pb_entry_get(PbEntryRequest* request);
