// The phone's permanent settings by id: a constant table maps a variable's id (and, for
// arrays and structures, a short path of element indexes and field ids) to a place in the
// emulated EEPROM. Also the router task's remote entries that read and write a setting for
// the PC, and its two memory entries.
//
// Phone fiber thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>

struct EeVarDef {
  std::int32_t id;
  std::uint16_t offset;
  std::uint16_t size;
};

inline constexpr std::uint16_t EE_PATH_INDEX = 0x7FF0;  // followed by a signed element index
inline constexpr std::uint16_t EE_PATH_FIELD = 0x7FF1;  // followed by a field id
inline constexpr std::int32_t EE_VAR_ID_LIMIT = 2818;   // ids from here on are unknown
inline constexpr std::size_t EE_VAR_GROUPS = 9;

// Path: key, value, key, value, ... ended by 0 or by the span's end.
using EeVarPath = std::span<const std::uint16_t>;

const EeVarDef* ee_var_find(std::int32_t id);
// The bytes of arguments used (4 + 4 per path pair), or 0 when the id or the path is unknown
// (size then 0). The place always lies inside the EEPROM image when the answer is not 0.
std::size_t ee_var_resolve(std::uint16_t* offset, std::uint16_t* size, std::int32_t id, EeVarPath path);
// Read and write exactly the resolved size; false when the id or path is unknown, when the
// buffer is smaller than the resolved size, or when the EEPROM call fails.
bool ee_var_read(void* destination, std::size_t destination_size, std::int32_t id, EeVarPath path = {});
bool ee_var_write(const void* source, std::size_t source_size, std::int32_t id, EeVarPath path = {});
inline bool ee_var_read(void* destination, std::size_t destination_size, std::int32_t id,
                        std::initializer_list<std::uint16_t> path) {
  return ee_var_read(destination, destination_size, id, EeVarPath(path.begin(), path.size()));
}
inline bool ee_var_write(const void* source, std::size_t source_size, std::int32_t id,
                         std::initializer_list<std::uint16_t> path) {
  return ee_var_write(source, source_size, id, EeVarPath(path.begin(), path.size()));
}

// The table's groups, for tests and listings.
std::span<const EeVarDef> ee_var_group(std::size_t group);

// Remote entries of the router task. The reply is a phone-heap block that the caller sends on
// and frees; its length goes to *reply_length. Null (length 0) for a request too short to hold
// an id and a path ended by 0.
std::uint8_t* ee_var_remote_read(const std::uint8_t* request, std::size_t request_length, std::size_t* reply_length);
std::uint8_t* ee_var_remote_write(const std::uint8_t* request, std::size_t request_length, std::size_t* reply_length);
// The 24-bit address, or 0 when it lies in the refused window 0x200000-0x9FFFFF.
std::uint32_t mem_remote_check(const std::uint8_t* request, std::size_t request_length);
// Always refused (false): nothing outside may write the process's memory.
bool mem_remote_write(const std::uint8_t* request, std::size_t request_length);
