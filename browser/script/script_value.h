// The script machine's value word: a 4-bit tag and a 28-bit payload. Small integers and the
// fixed values live in the word itself; other integers, floats and non-empty strings live in
// boxes, and the payload is the box's index in the machine's box table (never an address, so
// a stale or forged word can only miss). Every holder owns its box: copying a value makes a new
// box, freeing it releases the box. WMLScript task only.
#pragma once

#include <cstdint>

#include "platform/lib/ucs2.h"

using ScriptValue = std::uint32_t;

inline constexpr ScriptValue SCRIPT_NO_VALUE = 0;
inline constexpr std::uint32_t SCRIPT_TAG_INT_POS = 0x1, SCRIPT_TAG_INT_NEG = 0x2, SCRIPT_TAG_INT_BOX = 0x3,
                               SCRIPT_TAG_FLOAT_BOX = 0x4, SCRIPT_TAG_STRING = 0x5, SCRIPT_TAG_EMPTY = 0x6,
                               SCRIPT_TAG_TRUE = 0x7, SCRIPT_TAG_FALSE = 0x8, SCRIPT_TAG_INVALID = 0x9,
                               SCRIPT_TAG_INT_MAX = 0xA, SCRIPT_TAG_INT_MIN = 0xB, SCRIPT_TAG_FLOAT_MAX = 0xC,
                               SCRIPT_TAG_FLOAT_MIN = 0xD;
inline constexpr ScriptValue SCRIPT_EMPTY = 0x60000000u, SCRIPT_TRUE = 0x70000000u, SCRIPT_FALSE = 0x80000000u,
                             SCRIPT_INVALID = 0x90000000u;
inline constexpr std::uint32_t SCRIPT_PAYLOAD_MASK = 0x0FFFFFFFu;
inline constexpr std::int32_t SCRIPT_IMMEDIATE_LIMIT = 1 << 28;
inline constexpr float SCRIPT_FLOAT_MAX = 3.4028235e38f;
inline constexpr float SCRIPT_FLOAT_MIN = 1.1754944e-38f;

// Type codes of TYPEOF.
inline constexpr std::int32_t SCRIPT_TYPE_INT = 0, SCRIPT_TYPE_FLOAT = 1, SCRIPT_TYPE_STRING = 2,
                              SCRIPT_TYPE_BOOL = 3, SCRIPT_TYPE_INVALID = 4;

// Boxes the machine can hold at once; one more is out of memory.
inline constexpr std::uint32_t SCRIPT_BOX_MAX = 65536;

inline std::uint32_t script_tag(ScriptValue v) { return v >> 28; }

// Making values. A box that cannot be had records error 9 and gives invalid.
ScriptValue ScriptValue_FromInt(std::int32_t value);
ScriptValue ScriptValue_FromFloat(float value);
// A copy of length units of text; length 0 gives the empty-string word.
ScriptValue ScriptValue_FromString(const Ucs2Char* text, std::uint32_t length);
ScriptValue ScriptValue_FromText(const Ucs2Char* terminated);
ScriptValue ScriptValue_FromBool(bool value);
ScriptValue ScriptValue_Copy(ScriptValue v);
void ScriptValue_Free(ScriptValue v);
std::int32_t ScriptValue_Type(ScriptValue v);

// What a word holds, when it is of that kind (no conversion). A word naming no live box is
// none of them.
bool script_value_is_int(ScriptValue v, std::int32_t* out);
bool script_value_is_float(ScriptValue v, float* out);
bool script_value_is_string(ScriptValue v);
// The units of a string word (the empty string gives length 0); false for other words.
bool script_value_text(ScriptValue v, const Ucs2Char** text, std::uint32_t* length);
// A word that names a box no longer (or never) in the table.
bool script_value_is_stale(ScriptValue v);

// Live boxes (tests), and the release of every box (machine reset).
std::uint32_t script_boxes_live();
void script_boxes_clear();
