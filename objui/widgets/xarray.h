// Xarray: a growable array of fixed-size records in chunks chained one after another, so an
// element never moves and a pointer to it stays valid until the array is disposed. Access by
// index, or sequentially through the cursor the array keeps. MMI task only.
#pragma once

#include <cstdint>

#include "platform/objects/object.h"

inline constexpr std::uint32_t XARRAY_APPEND = 0x57C0;    // a = n (0-255)
inline constexpr std::uint32_t XARRAY_GET = 0x57C1;       // a = index; the element or 0
inline constexpr std::uint32_t XARRAY_GET_NEXT = 0x57C2;  // the element after the cursor or 0

// Constant data of the client; must outlive the array.
struct XarrayLayout {
  std::uint16_t element_size;
  std::uint16_t per_chunk;
  std::uint16_t initial_count;
  std::uint16_t alignment;  // of the stride: 0, 2 or 4
};

// A chunk: the link to the next one, then the elements at stride intervals.
inline constexpr std::uint16_t XARRAY_LINK_BYTES = sizeof(void*);

struct Xarray {
  Object head;
  const XarrayLayout* layout;
  std::uint8_t* first;
  std::uint8_t* cursor_chunk;
  std::uint8_t** tail;  // the link word the next new chunk goes into
  std::uint16_t count;
  std::uint16_t chunk_bytes;
  std::uint16_t stride;
  std::uint16_t cursor_chunk_number;
  std::uint16_t cursor_offset;
  std::uint16_t cursor_index;
  std::uint8_t from_heap;  // the instance itself is released with the chunks
};

extern const ClassDescriptor Xarray_Class;

// OBJ_NEW with a = storage (0: from the phone heap), b = layout. Null for a layout the array
// cannot serve (no element size, no elements per chunk, an alignment other than 0, 2 or 4,
// or a chunk larger than 64 KiB).
Object* xarray_new(void* storage, const XarrayLayout* layout);
