// The persistent memory manager's record interface: records addressed by group and index,
// kept in the PMM flash pages. Every call takes semaphore 12 for its whole run and returns a
// result code of pmm_groups.h. Calls that store data take over the data block (a phone-heap
// block) and free it on every path: at once, or once the writer task has stored it.
//
// Phone tasks (fiber thread).
#pragma once

#include <cstdint>

#include "platform/pmm/pmm_groups.h"

inline constexpr std::int32_t PMM_TO_END = -1;

PmmResult pmm_record_add(std::uint8_t group, void* data, std::uint32_t length, std::uint16_t* index, std::uint8_t* ticket);
PmmResult pmm_record_write(std::uint8_t group, std::uint16_t index, void* data, std::uint32_t length, std::uint8_t* ticket);
PmmResult pmm_record_read(std::uint8_t group, std::uint16_t index, std::uint32_t offset, std::int32_t length, void* destination);
PmmResult pmm_record_delete(std::uint8_t group, std::uint16_t index, std::uint8_t* ticket);
PmmResult pmm_group_clear(std::uint8_t group, std::uint8_t* ticket);
PmmResult pmm_record_next(std::uint8_t group, std::uint16_t* index);
PmmResult pmm_record_size(std::uint8_t group, std::uint16_t index, std::uint32_t* size);
PmmResult pmm_record_count(std::uint8_t group, std::uint16_t* count);
PmmResult pmm_record_used(std::uint8_t group, std::uint32_t* bytes);
PmmResult pmm_record_free(std::uint8_t group, std::uint32_t* bytes);

// Streamed writes: a record of a declared size written in parts.
PmmResult pmm_record_add_open(std::uint8_t group, std::uint32_t size, std::uint16_t* index, std::uint8_t* ticket);
PmmResult pmm_record_write_open(std::uint8_t group, std::uint16_t index, std::uint32_t size, std::uint8_t* ticket);
PmmResult pmm_record_write_part(std::uint8_t group, std::uint16_t index, void* data, std::uint32_t length, std::uint8_t* ticket);
PmmResult pmm_record_write_last(std::uint8_t group, std::uint16_t index, void* data, std::uint32_t length, std::uint8_t* ticket);
PmmResult pmm_record_write_close(std::uint8_t group, std::uint16_t index, std::uint8_t* ticket);

// Pinned reads: pointers into the page images, valid until the next piece or the close.
// While any is open the PMM tasks are suspended and the writing calls answer 9.
PmmResult pmm_read_open(std::uint8_t group, std::uint16_t index, std::uint8_t* handle);
PmmResult pmm_read_next(std::uint8_t handle, const std::uint8_t** data, std::uint32_t* length);
PmmResult pmm_read_close(std::uint8_t handle);
PmmResult pmm_record_checksum(std::uint8_t group, std::uint16_t index, std::uint16_t* sum);

// Power-on, after dev_flash_init and ee_init; power-down (later calls answer 11).
void pmm_init();
void pmm_stop();

// Operator logo of the PC test link (group 137, record 0).
struct PmmOpLogo {
  std::uint8_t network[3];
  std::uint8_t width;
  std::uint8_t height;
  std::uint8_t reserved[2];
  std::uint8_t* bitmap;  // op_logo_read: a new 126-byte phone-heap block, the caller's
};
bool op_logo_read(PmmOpLogo* logo);
bool op_logo_write(const PmmOpLogo* logo);
inline constexpr std::uint8_t OP_LOGO_QUERY_ANSWER = 7;
