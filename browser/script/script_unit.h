// A compiled WMLScript unit: its loader checks the bytes as it reads them (every count and size
// against what is left of the unit before anything is allocated) and fills the resident unit's
// tables of constants, functions and function names. WMLScript task only.
#pragma once

#include <cstdint>

#include "browser/deck/wbxml_reader.h"
#include "browser/script/script_value.h"

struct ScriptFunction {
  std::uint8_t arguments = 0;
  std::uint8_t locals = 0;
  std::uint16_t code_size = 0;
  std::uint8_t* code = nullptr;  // phone heap
};

// Loads the unit (tables cleared first). False on failure, with an error recorded in the
// machine when the step had one of its own.
bool ScriptUnit_Load(WbxmlReader* reader, const Ucs2Char* referer, const Ucs2Char* unit_url);
void ScriptUnit_Clear();

std::uint32_t script_constant_count();
// The stored constant (the caller copies it to keep it); false for an index past the table.
bool script_constant(std::uint32_t index, ScriptValue* out);
std::uint32_t script_function_count();
const ScriptFunction* script_function(std::uint32_t index);
// The first function of that name (exact code units), -1 when none.
int script_function_find(const Ucs2Char* name, std::uint32_t length);
std::uint16_t script_unit_charset();
