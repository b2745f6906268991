// Message templates: a constant program of field operations over a record, run to unpack
// (wire -> record), to pack (record -> wire) or only to measure. Wire numbers are big-endian;
// record numbers are in machine order.
//
// Templates are constant data inside the process, so each operation is one fixed-size
// MsgTplOp whatever its encoded size; sub-templates are real pointers.
#pragma once

#include <cstdint>

enum MsgTplOpCode : std::uint8_t {
  MSGTPL_FIXED = 0,       // v; offset, length n
  MSGTPL_COUNTED = 1,     // v, c = b3; offset, capacity n; element size u = value
  MSGTPL_TERMINATED = 2,  // like MSGTPL_COUNTED, ends after a zero element
  MSGTPL_IF_VAR = 3,      // v, condition = b2, constant = b3
  MSGTPL_IF_RECORD = 4,   // condition = b2, constant = b3; offset, size 1 or 2
  MSGTPL_END_IF = 5,
  MSGTPL_SUB_AT = 6,      // offset; sub
  MSGTPL_SUB = 7,         // sub
  MSGTPL_LOOP = 8,        // v, count k = b2; sub; size = the most entries k = 0 may run
  MSGTPL_BREAK = 9,
  MSGTPL_FILL_FIELD = 10,    // fill byte = v; offset, length (unpack only)
  MSGTPL_FILL_ELEMENT = 11,  // fill byte = v, length = b2 (unpack only)
  MSGTPL_LOAD = 12,          // v; offset, size 1 or 2
  MSGTPL_END = 13,
};

enum MsgTplCondition : std::uint8_t {
  MSGTPL_LT = 0,
  MSGTPL_LE = 1,
  MSGTPL_EQ = 2,
  MSGTPL_GE = 3,
  MSGTPL_GT = 4,
  MSGTPL_NE = 5,
  MSGTPL_ALL_SET = 6,
  MSGTPL_NONE_SET = 7,
};

struct MsgTplOp {
  std::uint8_t op;
  std::uint8_t v;
  std::uint8_t b2;
  std::uint8_t b3;
  std::uint16_t offset;
  std::uint16_t size;
  std::uint32_t value;
  const MsgTplOp* sub;
};

// Variables: 0 the loop index (1, 2, ... inside a loop, 0 otherwise), 1 a loaded value.
inline constexpr int MSGTPL_VARIABLES = 2;

// Packed length; a null wire buffer only measures. 65535 bytes allowed.
std::uint16_t MsgTpl_Pack(std::uint8_t* wire, const void* record, const MsgTplOp* tpl);
// The wire position after the last byte used; null when the block is refused: a field that
// runs past the block's end, a string without its terminator before the end, or a loop count
// above the template's bound. A refused run may have written the record partly, never past it.
const std::uint8_t* MsgTpl_Unpack(const std::uint8_t* wire, void* record, const MsgTplOp* tpl,
                                  std::uint16_t length);

// A message block of the measured length + 2, packed from payload byte 2; byte 0 (the
// transaction) 0, byte 1 the message id. Returns the payload.
std::uint8_t* MsgTpl_BuildMessage(std::uint8_t message_id, const void* record, const MsgTplOp* tpl);
// Unpacks payload bytes 2.. with the payload size - 2 allowed: the bytes used, or -1 refused.
int MsgTpl_ParseMessage(const std::uint8_t* payload, void* record, const MsgTplOp* tpl);
