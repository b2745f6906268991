/*
 * Grows an array by chaining heap chunks, each headed by a link to the next. XARRAY_APPEND adds
 * chunks through tail and raises count; XARRAY_GET walks the chain to an index and leaves the
 * cursor there, from which XARRAY_GET_NEXT steps on without a new walk. x_init must run first,
 * since it checks the layout and derives the stride and chunk size the other handlers use.
 */
#include "objui/widgets/xarray.h"

#include <cstring>

#include "platform/kernel/os_mem.h"

namespace {

Xarray* self_of(Object* o) { return obj_cast<Xarray>(o); }

std::uint8_t* next_of(std::uint8_t* chunk) {
  std::uint8_t* next;
  std::memcpy(&next, chunk, sizeof next);
  return next;
}

// The size is checked with the stride rounded up to 4 whatever the alignment, and must fit the
// 16-bit chunk_bytes. 20 elements of 4000 bytes make 80000 and are refused.
bool layout_ok(const XarrayLayout* l) {
  if (!l || l->element_size == 0 || l->per_chunk == 0) return false;
  if (l->alignment != 0 && l->alignment != 2 && l->alignment != 4) return false;
  const std::uint32_t stride = (l->element_size + 3u) & ~3u;
  return stride * l->per_chunk + XARRAY_LINK_BYTES <= 0xFFFF;
}

ObjWord x_append(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Xarray* x = self_of(self);
  const std::uint32_t n = static_cast<std::uint8_t>(a);
  if (n == 0 || !x->layout) return 0;
  const std::uint32_t per = x->layout->per_chunk;
  // A remainder of 0 means no chunk yet or a full last one, so no slot is free. With 7 per chunk,
  // count 5 and n 10, 2 slots are free, 8 elements need room and 2 chunks are added.
  const std::uint32_t r = x->count % per;
  const std::uint32_t free_slots = r == 0 ? 0 : per - r;
  const std::uint32_t needed = n > free_slots ? n - free_slots : 0;
  const std::uint32_t chunks = (needed + per - 1) / per;
  if (x->count + n > 0xFFFF) return 0;  // the count is 16-bit
  // tail points into the instance until the first chunk exists, and from then on at the last
  // chunk's link.
  if (!x->first) x->tail = &x->first;
  for (std::uint32_t i = 0; i < chunks; ++i) {
    auto* chunk = static_cast<std::uint8_t*>(os_mem_alloc(x->chunk_bytes));
    *x->tail = chunk;
    x->tail = reinterpret_cast<std::uint8_t**>(chunk);
  }
  // The newest chunk's link is unset until here, and x_dispose walks the chain to this null.
  if (x->tail) *x->tail = nullptr;
  x->count = static_cast<std::uint16_t>(x->count + n);
  return 0;
}

ObjWord x_get(Object* self, std::uint32_t, ObjWord a, ObjWord, ObjWord) {
  Xarray* x = self_of(self);
  const auto i = static_cast<std::uint16_t>(a);
  x->cursor_index = i;
  if (a >= x->count) return 0;
  const std::uint16_t per = x->layout->per_chunk;
  // With 7 per chunk and stride 8, index 9 is chunk 1, 16 bytes past the link.
  x->cursor_chunk_number = static_cast<std::uint16_t>(i / per);
  x->cursor_offset = static_cast<std::uint16_t>((i % per) * x->stride + XARRAY_LINK_BYTES);
  std::uint8_t* chunk = x->first;
  for (std::uint16_t k = 0; k < x->cursor_chunk_number; ++k) chunk = next_of(chunk);
  x->cursor_chunk = chunk;
  return obj_word(chunk + x->cursor_offset);
}

// Needs an earlier XARRAY_GET to place the cursor; without one cursor_chunk is null and the result
// is 0. At the end the cursor stays put, so elements appended later can still be reached from it.
ObjWord x_get_next(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Xarray* x = self_of(self);
  const std::uint32_t j = x->cursor_index + 1u;
  if (j >= x->count || !x->cursor_chunk) return 0;
  const std::uint16_t per = x->layout->per_chunk;
  if (j / per == x->cursor_chunk_number) {
    x->cursor_offset = static_cast<std::uint16_t>(x->cursor_offset + x->stride);
  } else {
    x->cursor_chunk = next_of(x->cursor_chunk);
    ++x->cursor_chunk_number;
    x->cursor_offset = XARRAY_LINK_BYTES;
  }
  x->cursor_index = static_cast<std::uint16_t>(j);
  return obj_word(x->cursor_chunk + x->cursor_offset);
}

ObjWord x_init(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Object_SendSuper(&Xarray_Class, self, id, a, b, c);
  Xarray* x = self_of(self);
  // A layout the array cannot serve leaves it empty for good.
  x->layout = layout_ok(word_ptr<const XarrayLayout>(b)) ? word_ptr<const XarrayLayout>(b) : nullptr;
  x->first = x->cursor_chunk = nullptr;
  x->tail = nullptr;
  x->count = 0;
  x->cursor_chunk_number = x->cursor_offset = x->cursor_index = 0;
  x->from_heap = a == 0;
  const std::uint16_t size = x->layout ? x->layout->element_size : 0;
  const std::uint16_t align = x->layout ? x->layout->alignment : 0;
  // A 5-byte element gets stride 8, 6 or 5 for alignment 4, 2 or 0.
  x->stride = align == 4 ? static_cast<std::uint16_t>((size + 3) & ~3) : align == 2 ? static_cast<std::uint16_t>((size + 1) & ~1) : size;
  x->chunk_bytes = static_cast<std::uint16_t>(x->stride * (x->layout ? x->layout->per_chunk : 0) + XARRAY_LINK_BYTES);
  // Comes last, because the append uses the layout, count and chunk size set above.
  if (x->layout && x->layout->initial_count) Object_Send1(self, XARRAY_APPEND, x->layout->initial_count);
  return obj_word(self);
}

// Owners release an array with OBJ_DISPOSE: the chunks go, and the instance with them when it
// came from the phone heap.
ObjWord x_dispose(Object* self, std::uint32_t id, ObjWord a, ObjWord b, ObjWord c) {
  Xarray* x = self_of(self);
  for (std::uint8_t* chunk = x->first; chunk;) {
    // Read before the free, which takes the link with it.
    std::uint8_t* next = next_of(chunk);
    os_mem_free(chunk);
    chunk = next;
  }
  x->first = x->cursor_chunk = nullptr;
  x->tail = nullptr;
  x->count = 0;
  // Copied while the instance is whole; x must not be used after self is freed.
  const bool from_heap = x->from_heap;
  Object_SendSuper(&Xarray_Class, self, id, a, b, c);
  if (from_heap) os_mem_free(self);
  return 0;
}

// OBJ_DELETE would release the instance a second time after the dispose above.
ObjWord x_delete(Object* self, std::uint32_t, ObjWord, ObjWord, ObjWord) {
  Object_Send0(self, OBJ_DISPOSE);
  return 0;
}

constexpr MessageMapEntry kMap[] = {{OBJ_INIT, x_init},         {OBJ_DISPOSE, x_dispose},
                                    {OBJ_DELETE, x_delete},     {XARRAY_APPEND, x_append},
                                    {XARRAY_GET, x_get},        {XARRAY_GET_NEXT, x_get_next},
                                    {0, nullptr}};

}  // namespace

const ClassDescriptor Xarray_Class = {&Xarray_Class, &Object_Class, kMap, 6, sizeof(Xarray), "Xarray"};

Object* xarray_new(void* storage, const XarrayLayout* layout) {
  if (!layout_ok(layout)) return nullptr;
  return Object_New(&Xarray_Class, storage, obj_word(layout), 0);
}
