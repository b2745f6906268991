// Right-to-left display for the text output device: bidi_prepare shapes a whole text and
// classes each character as 'L', 'R', 'N' (digit) or neutral, resolving the neutrals;
// bidi_line_reorder then puts each line of that text into display order in place. Four
// classes and one paragraph direction only, not the Unicode algorithm. MMI task only; the
// module state describes the last prepared text.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t BIDI_CLASS_L = 'L';
inline constexpr std::uint16_t BIDI_CLASS_R = 'R';
inline constexpr std::uint16_t BIDI_CLASS_N = 'N';
inline constexpr std::uint16_t BIDI_CLASS_NEUTRAL = '-';

inline constexpr std::uint8_t BIDI_PARA_NONE = 0;
inline constexpr std::uint8_t BIDI_PARA_LTR = 1;
inline constexpr std::uint8_t BIDI_PARA_RTL = 2;

// Shapes and classes text[0..n) in place; returns the new length (shaping may shorten it).
std::size_t bidi_prepare(std::uint16_t* text, std::size_t n);
// Reorders count characters at line, the line starting at index first of the prepared text.
std::uint16_t* bidi_line_reorder(const void* device, std::uint16_t* line, std::size_t first, std::size_t count);
std::uint8_t bidi_paragraph_direction(const std::uint16_t* text, std::size_t n);
int bidi_analyse(const std::uint16_t* text, std::size_t n);
std::size_t bidi_strip_controls(std::uint16_t* line, std::size_t n);
int bidi_para_is_ltr();
int bidi_digits_only();
int bidi_has_digits(const std::uint16_t* text, std::size_t n);

bool uc_is_layout_control(std::uint16_t c);
bool uc_is_nonspacing(std::uint16_t c);
bool uc_is_combining_accent(std::uint16_t c);
bool ucs2_has_nonspacing(const std::uint16_t* text, std::size_t n);
inline bool uc_is_rlm(std::uint16_t c) { return c == 0x200F; }
inline bool uc_is_lrm(std::uint16_t c) { return c == 0x200E; }
void ucs2_reverse_range(std::uint16_t* text, std::size_t first, std::size_t end);

// The class array of the last text lives on the phone heap until the next preparation:
// released when the output device goes, forgotten when the toolkit starts (the heap it came
// from may be gone by then).
void bidi_release();
void bidi_forget();

// For tests: the class array of the last preparation (n + 1 entries, 0-terminated) or null,
// its paragraph direction and whether it found right-to-left content.
const std::uint16_t* bidi_classes();
std::size_t bidi_classes_length();
std::uint8_t bidi_last_paragraph();
int bidi_has_rtl();
