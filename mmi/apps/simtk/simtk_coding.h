// The toolkit's text codings and its small rules: alpha and text decoding, response texts,
// dial strings, SS strings, tone and duration mapping, redial counts and the SS error map.
// Any thread; no state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmi/apps/simtk/simtk_command.h"
#include "platform/lib/ucs2.h"

// The sizes the screens take, in characters.
inline constexpr std::size_t SIMTK_MENU_TITLE_CHARS = 48;
inline constexpr std::size_t SIMTK_ALPHA_CHARS = 88;   // titles, alpha texts, note texts
inline constexpr std::size_t SIMTK_DISPLAY_CHARS = 160;
inline constexpr std::size_t SIMTK_PROMPT_CHARS = 30;
inline constexpr std::size_t SIMTK_INPUT_MAX = 160;
inline constexpr std::size_t SIMTK_INPUT_MAX_UCS2 = 70;
inline constexpr std::size_t SIMTK_INPUT_MAX_HIDDEN = 32;
inline constexpr std::size_t SIMTK_IDLE_DIGITS = 30;  // the idle screen's dialling digits

// The 7-bit padding character of a packed text whose last octet is half used.
inline constexpr Ucs2Char SIMTK_PAD_CR = 13;

// A SIM alpha text (GSM 11.11 alpha coding) into out, at most max_chars characters plus the
// terminator (out holds max_chars + 1). Returns the characters written.
std::size_t simtk_alpha_decode(const std::uint8_t* data, std::size_t length, Ucs2Char* out, std::size_t max_chars);
// Whether a coding scheme is one of the compressed ones (0x20-0x3F), which this handset
// cannot show.
bool simtk_dcs_compressed(std::uint8_t dcs);
// A text by its coding scheme (bits 2-3: 0 packed 7-bit, 2 UCS2, else 8-bit default
// alphabet), at most max_chars characters plus terminator. A packed text whose septet count
// is a multiple of 8 drops its last character when it is the padding CR.
std::size_t simtk_text_decode(std::uint8_t dcs, std::size_t length, const std::uint8_t* data, Ucs2Char* out,
                              std::size_t max_chars);

// Response text kinds.
inline constexpr std::uint8_t SIMTK_TEXT_PACKED = 1;
inline constexpr std::uint8_t SIMTK_TEXT_8BIT = 2;
inline constexpr std::uint8_t SIMTK_TEXT_UCS2 = 3;
// Fills the response's text: kind 1 coding scheme 0x00 packed 7-bit, 3 0x08 UCS2, else 0x04
// 8-bit default alphabet. False when the text does not fit the response.
bool simtk_response_text(std::size_t length, const Ucs2Char* text, SimtkResponse* response, std::uint8_t kind);

// An optional '+', then 1 to 30 of digits, '*' and '#': 0 valid, 1 empty, 2 not valid.
std::uint8_t simtk_dial_string_valid(const char* text);

// The dialling number of a SET UP CALL: digits, '*', '#', 'p', '?' with '+' first for an
// international number. False when it needs more than SIMTK_IDLE_DIGITS characters.
bool simtk_call_number(const SimtkNumber& number, char* out, std::size_t capacity);
// The SS string of a SEND SS with the '+' before the number part of an international one
// after a divert or barring prefix. False when it does not fit capacity.
bool simtk_ss_string(const SimtkNumber& ss, char* out, std::size_t capacity);

// A duration object in milliseconds: unit 0 minutes, 1 seconds, 2 tenths; any other unit
// gives fallback.
std::uint32_t simtk_duration_ms(std::uint8_t unit, std::uint8_t value, std::uint32_t fallback);
// The built-in tone of a PLAY TONE tone code.
std::uint8_t simtk_tone_of(std::uint8_t code);
inline constexpr std::uint32_t SIMTK_TONE_DEFAULT_MS = 1500;
// Redial attempts for a SET UP CALL redial period in milliseconds.
std::uint8_t simtk_redial_attempts(std::uint32_t duration_ms);

// The SS module's error codes to a result and additional byte; network carries the
// network's error block (length 2 or 4 gives its error byte at index 1).
struct SimtkAnswer {
  std::uint8_t result;
  bool has_additional;
  std::uint8_t additional;
};
SimtkAnswer simtk_ss_error_map(std::uint8_t error, const std::uint8_t* network, std::size_t network_length);
