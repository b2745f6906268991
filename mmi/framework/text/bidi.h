// Display order for logical UCS-2 text: Arabic contextual forms and lam-alef ligatures, the
// national digits of the UI language, and runs of one direction placed and, right to left,
// reversed with mirrored brackets. A compact rule set of the handset's own, not the Unicode
// bidirectional algorithm. UI task (and the Java screen, on the same fiber thread).
#pragma once

#include <cstddef>
#include <cstdint>

struct WinInstance;

// Character classes.
inline constexpr std::uint8_t BIDI_NEUTRAL = 0;
inline constexpr std::uint8_t BIDI_LTR = 1;
inline constexpr std::uint8_t BIDI_RTL = 2;
inline constexpr std::uint8_t BIDI_WEAK = 3;

// Script flags.
inline constexpr std::uint8_t BIDI_SCRIPT_ARABIC = 1 << 0;
inline constexpr std::uint8_t BIDI_SCRIPT_HEBREW = 1 << 3;

// The window style's direction byte (its last byte).
inline constexpr std::uint8_t BIDI_DIR_AUTOMATIC = 1 << 7;
inline constexpr std::uint8_t BIDI_DIR_RTL = 1 << 6;
inline constexpr std::uint8_t BIDI_DIR_KEEP_CLASS = 1 << 3;  // the strong class found is discarded

// What the rules read of other modules: the UI language and the editors' active multi-tap
// set; unset, UI word 41 and the language set (1).
struct BidiHooks {
  std::uint16_t (*ui_language)() = nullptr;
  std::uint8_t (*multitap_set)() = nullptr;
};
void bidi_hooks_set(const BidiHooks& hooks);

std::uint8_t bidi_char_class(std::uint16_t ch);
bool bidi_is_digit(std::uint16_t ch);
bool bidi_is_separator(std::uint16_t ch);
bool bidi_is_terminator(std::uint16_t ch);
std::uint16_t bidi_mirror(std::uint16_t ch);
std::uint8_t bidi_script_flags(std::uint16_t ch);
// Layout codes of the mark-up (1 to 4 and 13; 2 opens a tag that runs to its ">").
bool bidi_is_layout_code(std::uint16_t ch);

// Shapes at most n source characters (up to a zero) into destination, which holds at least
// n + 1; returns the shaped length (the text is ended with a zero).
std::size_t arabic_shape(const std::uint16_t* source, std::uint16_t* destination, std::size_t n);
std::uint16_t* arabic_shape_into(const std::uint16_t* source, std::uint16_t* destination, std::size_t n);

// The paragraph direction, 1 or 2; mode 2 asks the multi-tap set, mode 1 the language set.
std::uint8_t bidi_text_direction(const std::uint16_t* text, std::uint8_t fallback, std::uint8_t mode);
// Reorders n characters of text in place into display order.
void bidi_reorder(std::uint16_t* text, std::size_t n, std::uint8_t run_direction, std::uint8_t paragraph);
// A new phone-heap text in display order (the caller frees it), or null when nothing is left.
std::uint16_t* bidi_visual_text(const std::uint16_t* text, std::size_t n);
// The first strong class and script flags of up to n characters; sets a window's direction
// when its style asks for the automatic one. Returns the script flags.
std::uint8_t bidi_window_text_scan(WinInstance* window, const std::uint16_t* text, std::size_t n);
