// The WML 1.3 token tables of code page 0 and the WBXML global tokens, as the deck reads them.
#pragma once

#include <cstdint>

namespace wml {

// WBXML global tokens.
inline constexpr std::uint8_t SWITCH_PAGE = 0x00;
inline constexpr std::uint8_t END = 0x01;
inline constexpr std::uint8_t ENTITY = 0x02;
inline constexpr std::uint8_t STR_I = 0x03;
inline constexpr std::uint8_t LITERAL = 0x04;
inline constexpr std::uint8_t EXT_I_0 = 0x40;
inline constexpr std::uint8_t EXT_I_1 = 0x41;
inline constexpr std::uint8_t EXT_I_2 = 0x42;
inline constexpr std::uint8_t PI = 0x43;
inline constexpr std::uint8_t EXT_T_0 = 0x80;
inline constexpr std::uint8_t EXT_T_1 = 0x81;
inline constexpr std::uint8_t EXT_T_2 = 0x82;
inline constexpr std::uint8_t STR_T = 0x83;
inline constexpr std::uint8_t LITERAL_A = 0x84;
inline constexpr std::uint8_t EXT_0 = 0xC0;
inline constexpr std::uint8_t EXT_2 = 0xC2;
inline constexpr std::uint8_t OPAQUE = 0xC3;

inline constexpr std::uint8_t TAG_ATTRS = 0x80;
inline constexpr std::uint8_t TAG_CONTENT = 0x40;
inline constexpr std::uint8_t TAG_MASK = 0x3F;

// Attribute start tokens run from 0x05 to this; later additions read as unknown.
inline constexpr std::uint8_t ATTR_START_LAST = 0x5D;
// Attribute value tokens with a text.
inline constexpr std::uint8_t ATTR_VALUE_FIRST = 0x85;
inline constexpr std::uint8_t ATTR_VALUE_LAST = 0xA1;

struct AttrStart {
  std::uint8_t code;   // WmlAttr, 0 unknown
  const char* prefix;  // fixed value, or null
};

// Element code of a tag token (low six bits).
int element_of_tag(std::uint8_t token);
// Element code of a literal tag name, 0 when not a WML element.
int element_of_name(const char16_t* name, std::uint32_t length);
// Attribute of a start token (0 for unknown and later tokens).
AttrStart attr_of_start(std::uint8_t token);
int attr_of_name(const char16_t* name, std::uint32_t length);
// Text of a value token from 0x85 up ("" for undefined ones).
const char* attr_value_text(std::uint8_t token);

}  // namespace wml
