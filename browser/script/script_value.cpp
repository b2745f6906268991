/*
 * Packs script values into 32-bit words and keeps those that do not fit in a shared table of
 * boxes. The making functions take a box from box_new only when the word cannot hold the value;
 * the reading functions go back through box_of, which checks index and kind. ScriptValue_Free puts
 * a box on a free list threaded through the table, and box_new uses up that list before it grows
 * the table.
 */
#include "browser/script/script_value.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "browser/script/script_machine.h"
#include "platform/kernel/os_mem.h"

namespace {

// kFree has two uses: it marks an unused slot, and kind_of_tag returns it for tags that have no
// box.
enum class BoxKind : std::uint8_t { kFree, kInt, kFloat, kString };

struct Box {
  BoxKind kind = BoxKind::kFree;
  std::int32_t i = 0;
  float f = 0;
  Ucs2Char* text = nullptr;  // phone heap
  std::uint32_t length = 0;
  std::uint32_t next_free = 0;
};

// Index 0 is never used, so no box word is the "no value" word of tag 0.
std::vector<Box> g_boxes(1);
// Head of the free list. The unused index 0 marks its end.
std::uint32_t g_free = 0;
std::uint32_t g_live = 0;

// Gives 0 when the table is full. Growing may move the table, so no Box pointer or reference may
// be held across a call; keep the index instead.
std::uint32_t box_new(BoxKind kind) {
  std::uint32_t at = g_free;
  if (at != 0) {
    g_free = g_boxes[at].next_free;
  } else {
    // Slot 0 counts in size(): at 65537 entries there are 65536 usable boxes, and the next request
    // fails.
    if (g_boxes.size() > SCRIPT_BOX_MAX) return 0;
    g_boxes.emplace_back();
    at = static_cast<std::uint32_t>(g_boxes.size() - 1);
  }
  g_boxes[at] = Box{};
  g_boxes[at].kind = kind;
  ++g_live;
  return at;
}

// Null when the index is out of range or the slot holds another kind. The pointer is good only
// until the next box_new.
Box* box_of(ScriptValue v, BoxKind kind) {
  const std::uint32_t at = v & SCRIPT_PAYLOAD_MASK;
  if (at == 0 || at >= g_boxes.size() || g_boxes[at].kind != kind) return nullptr;
  return &g_boxes[at];
}

BoxKind kind_of_tag(std::uint32_t tag) {
  switch (tag) {
    case SCRIPT_TAG_INT_BOX: return BoxKind::kInt;
    case SCRIPT_TAG_FLOAT_BOX: return BoxKind::kFloat;
    case SCRIPT_TAG_STRING: return BoxKind::kString;
    default: return BoxKind::kFree;
  }
}

ScriptValue out_of_memory() {
  ScriptMachine_SetError(SCRIPT_ERR_MEMORY);
  return SCRIPT_INVALID;
}

}  // namespace

ScriptValue ScriptValue_FromInt(std::int32_t value) {
  // Taken out first because negating INT32_MIN further down would overflow.
  if (value == INT32_MIN) return SCRIPT_TAG_INT_MIN << 28;
  if (value == INT32_MAX) return SCRIPT_TAG_INT_MAX << 28;
  // 5 becomes 0x10000005 and -5 becomes 0x20000005. 268435456, which is 1 << 28, no longer fits
  // the payload and gets a box. Zero becomes 0x10000000, distinct from SCRIPT_NO_VALUE.
  if (value >= 0 && value < SCRIPT_IMMEDIATE_LIMIT) return (SCRIPT_TAG_INT_POS << 28) | static_cast<std::uint32_t>(value);
  if (value < 0 && -value < SCRIPT_IMMEDIATE_LIMIT) return (SCRIPT_TAG_INT_NEG << 28) | static_cast<std::uint32_t>(-value);
  const std::uint32_t at = box_new(BoxKind::kInt);
  if (at == 0) return out_of_memory();
  g_boxes[at].i = value;
  return (SCRIPT_TAG_INT_BOX << 28) | at;
}

ScriptValue ScriptValue_FromFloat(float value) {
  // Magnitudes below the smallest normal float become plain zero, and so does negative zero.
  if (std::fabs(value) < SCRIPT_FLOAT_MIN) value = 0.0f;
  if (value == SCRIPT_FLOAT_MAX) return SCRIPT_TAG_FLOAT_MAX << 28;
  const std::uint32_t at = box_new(BoxKind::kFloat);
  if (at == 0) return out_of_memory();
  g_boxes[at].f = value;
  return (SCRIPT_TAG_FLOAT_BOX << 28) | at;
}

ScriptValue ScriptValue_FromString(const Ucs2Char* text, std::uint32_t length) {
  if (length == 0) return SCRIPT_EMPTY;
  // The text is allocated before the box, so a failure here leaves no box to give back.
  auto* copy = static_cast<Ucs2Char*>(os_mem_alloc_nowait((length + 1) * sizeof(Ucs2Char)));
  if (copy == nullptr) return out_of_memory();
  const std::uint32_t at = box_new(BoxKind::kString);
  if (at == 0) {
    os_mem_free(copy);
    return out_of_memory();
  }
  std::memcpy(copy, text, length * sizeof(Ucs2Char));
  copy[length] = 0;
  g_boxes[at].text = copy;
  g_boxes[at].length = length;
  return (SCRIPT_TAG_STRING << 28) | at;
}

ScriptValue ScriptValue_FromText(const Ucs2Char* terminated) {
  return terminated ? ScriptValue_FromString(terminated, ucs2_strlen(terminated)) : SCRIPT_EMPTY;
}

ScriptValue ScriptValue_FromBool(bool value) { return value ? SCRIPT_TRUE : SCRIPT_FALSE; }

// A word without a box is returned as it is. A boxed one goes through its making function again
// and so gets a box of its own. A stale word gives invalid with no error recorded.
ScriptValue ScriptValue_Copy(ScriptValue v) {
  const BoxKind kind = kind_of_tag(script_tag(v));
  if (kind == BoxKind::kFree) return v;
  const Box* b = box_of(v, kind);
  if (b == nullptr) return SCRIPT_INVALID;
  switch (kind) {
    case BoxKind::kInt: return ScriptValue_FromInt(b->i);
    case BoxKind::kFloat: return ScriptValue_FromFloat(b->f);
    default: {
      // The copy may move the table: take the text first.
      const Ucs2Char* text = b->text;
      const std::uint32_t length = b->length;
      return ScriptValue_FromString(text, length);
    }
  }
}

// Resetting the box sets its kind to kFree, so freeing the same word again finds nothing while the
// slot is still unused.
void ScriptValue_Free(ScriptValue v) {
  const BoxKind kind = kind_of_tag(script_tag(v));
  if (kind == BoxKind::kFree) return;
  Box* b = box_of(v, kind);
  if (b == nullptr) return;
  os_mem_free(b->text);
  *b = Box{};
  // Last in, first out: after boxes 3 and then 7 are freed, the next two made are 7 and 3.
  b->next_free = g_free;
  g_free = v & SCRIPT_PAYLOAD_MASK;
  --g_live;
}

// Goes by the tag alone and never looks at the box, so a stale word still reports the type of its
// tag.
std::int32_t ScriptValue_Type(ScriptValue v) {
  switch (script_tag(v)) {
    case SCRIPT_TAG_INT_POS:
    case SCRIPT_TAG_INT_NEG:
    case SCRIPT_TAG_INT_BOX:
    case SCRIPT_TAG_INT_MAX:
    case SCRIPT_TAG_INT_MIN: return SCRIPT_TYPE_INT;
    case SCRIPT_TAG_FLOAT_BOX:
    case SCRIPT_TAG_FLOAT_MAX:
    case SCRIPT_TAG_FLOAT_MIN: return SCRIPT_TYPE_FLOAT;
    case SCRIPT_TAG_STRING:
    case SCRIPT_TAG_EMPTY: return SCRIPT_TYPE_STRING;
    case SCRIPT_TAG_TRUE:
    case SCRIPT_TAG_FALSE: return SCRIPT_TYPE_BOOL;
    default: return SCRIPT_TYPE_INVALID;
  }
}

bool script_value_is_int(ScriptValue v, std::int32_t* out) {
  switch (script_tag(v)) {
    case SCRIPT_TAG_INT_POS: *out = static_cast<std::int32_t>(v & SCRIPT_PAYLOAD_MASK); return true;
    case SCRIPT_TAG_INT_NEG: *out = -static_cast<std::int32_t>(v & SCRIPT_PAYLOAD_MASK); return true;
    case SCRIPT_TAG_INT_MAX: *out = INT32_MAX; return true;
    case SCRIPT_TAG_INT_MIN: *out = INT32_MIN; return true;
    case SCRIPT_TAG_INT_BOX: {
      const Box* b = box_of(v, BoxKind::kInt);
      if (b == nullptr) return false;
      *out = b->i;
      return true;
    }
    default: return false;
  }
}

bool script_value_is_float(ScriptValue v, float* out) {
  switch (script_tag(v)) {
    case SCRIPT_TAG_FLOAT_MAX: *out = SCRIPT_FLOAT_MAX; return true;
    case SCRIPT_TAG_FLOAT_MIN: *out = SCRIPT_FLOAT_MIN; return true;
    case SCRIPT_TAG_FLOAT_BOX: {
      const Box* b = box_of(v, BoxKind::kFloat);
      if (b == nullptr) return false;
      *out = b->f;
      return true;
    }
    default: return false;
  }
}

bool script_value_is_string(ScriptValue v) {
  return script_tag(v) == SCRIPT_TAG_EMPTY || (script_tag(v) == SCRIPT_TAG_STRING && box_of(v, BoxKind::kString));
}

// The pointer is the box's own text and lasts until that box is freed. Growth of the table does
// not move it, since the text is a separate block.
bool script_value_text(ScriptValue v, const Ucs2Char** text, std::uint32_t* length) {
  static const Ucs2Char kEmpty[1] = {0};
  if (script_tag(v) == SCRIPT_TAG_EMPTY) {
    *text = kEmpty;
    *length = 0;
    return true;
  }
  if (script_tag(v) != SCRIPT_TAG_STRING) return false;
  const Box* b = box_of(v, BoxKind::kString);
  if (b == nullptr) return false;
  *text = b->text;
  *length = b->length;
  return true;
}

bool script_value_is_stale(ScriptValue v) {
  const BoxKind kind = kind_of_tag(script_tag(v));
  return kind != BoxKind::kFree && box_of(v, kind) == nullptr;
}

std::uint32_t script_boxes_live() { return g_live; }

// Cuts the table back to the unused slot 0. Indexes start again at 1, so words from before this
// call must be dropped.
void script_boxes_clear() {
  for (Box& b : g_boxes) os_mem_free(b.text);
  g_boxes.assign(1, Box{});
  g_free = 0;
  g_live = 0;
}
