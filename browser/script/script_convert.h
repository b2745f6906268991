// The conversions every script operator and library function applies to its operands, and
// the number syntax they accept. WMLScript task only.
#pragma once

#include <cstdint>

#include "browser/script/script_value.h"

bool script_to_bool(ScriptValue v, bool* out);
bool script_to_int(ScriptValue v, std::int32_t* out);
bool script_to_float(ScriptValue v, float* out);
// A new string value (the caller owns it), or invalid.
ScriptValue script_to_string(ScriptValue v);

// The whole text as an integer literal (white space up to 0x20 around it, one sign, digits),
// strictly inside the 32-bit range.
bool script_parse_int(const Ucs2Char* text, std::uint32_t length, std::int32_t* out);
// The whole text as a decimal float literal; the single-precision value must be finite.
bool script_parse_float(const Ucs2Char* text, std::uint32_t length, float* out);
// The longest float literal at the start (after white space): its end through *used, 0 when
// none. The value is widened to double for the caller's checks.
std::uint32_t script_scan_float(const Ucs2Char* text, std::uint32_t length, double* out);

// Integer results outside the 32-bit range and float results that are not finite are invalid.
ScriptValue script_int_result(std::int64_t value);
ScriptValue script_float_result(double value);
