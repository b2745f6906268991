// The card renderer's fixed rules, apart from its object: soft-key labels of `do` elements,
// the shown text of inputs, the text-entry request of an input, alignments and the style
// stack. MMI task only (no state of their own).
#pragma once

#include <array>
#include <cstdint>

#include "platform/lib/ucs2.h"

// Text ids of the soft-key labels of `do` elements by type.
inline constexpr std::uint16_t TEXT_DO_ACCEPT = 1838;
inline constexpr std::uint16_t TEXT_DO_PREV = 1824;
inline constexpr std::uint16_t TEXT_DO_HELP = 1836;
inline constexpr std::uint16_t TEXT_DO_RESET = 1842;
inline constexpr std::uint16_t TEXT_DO_OPTIONS = 1840;
inline constexpr std::uint16_t TEXT_DO_DELETE = 1833;
inline constexpr std::uint16_t TEXT_DO_OTHER = 1846;

// The text id of a `do` without a label, by its type attribute (null: no type).
std::uint16_t render_do_label(const Ucs2Char* type);

// The text an input widget shows: its value, every character "*" for a password, "..." when
// empty. A heap string the caller frees.
Ucs2Char* render_input_display(const Ucs2Char* value, bool password);

// Input limits of the text entry.
inline constexpr std::uint16_t RENDER_MAX_PASSWORD = 127;
inline constexpr std::uint16_t RENDER_MAX_TEXT = 838;
inline constexpr std::uint16_t RENDER_NO_MAXLENGTH = 0xFFFF;

// The maximum length and mode word of the text entry for an input with these attributes
// (each null when absent).
struct TextEntryShape {
  std::uint16_t max_length;
  std::uint16_t mode;
};
TextEntryShape render_text_entry_shape(const Ucs2Char* type, const Ucs2Char* maxlength, const Ucs2Char* emptyok,
                                       const Ucs2Char* format);

// Alignment words of the renderer: 1 initial, 3 center, 4 left, 5 right.
enum RenderAlign : std::uint16_t { ALIGN_INITIAL = 1, ALIGN_CENTER = 3, ALIGN_LEFT = 4, ALIGN_RIGHT = 5 };
// A paragraph's align attribute ("center", "left", "right"; absent or other: left).
std::uint16_t render_paragraph_align(const Ucs2Char* align);
// A table column's letter ("C", "L", "R"; other or missing: left).
std::uint16_t render_column_align(Ucs2Char letter);
// The bitmap widget's placement word for an alignment (left and right swap when mirrored).
std::uint16_t render_bitmap_place(std::uint16_t align, bool mirrored);

// Predicates on the UI language the toolkit asks (the option-group layout, the input widget),
// and the languages whose card window has no title.
bool ui_language_is_16_or_25();
bool ui_language_is_16();
bool ui_language_without_title();

// The open elements of the card being built; the formatting elements are counted apart.
inline constexpr std::size_t RENDER_STYLE_DEPTH = 23;
inline constexpr std::size_t RENDER_STYLE_COUNTERS = 7;
struct StyleStack {
  std::array<std::uint8_t, RENDER_STYLE_DEPTH> codes{};
  std::uint8_t length = 0;
  std::array<std::uint16_t, RENDER_STYLE_COUNTERS> counters{};
};
// Whether an element code is pushed when appended or walked.
bool render_is_container(int code);
bool render_is_formatting(int code);
void style_push(StyleStack& s, std::uint8_t code);
// The element closed (0 when the stack was empty).
std::uint8_t style_pop(StyleStack& s);
bool style_inside(const StyleStack& s, std::uint8_t code);
void style_clear(StyleStack& s);
// The counters as trace lines ("Emphasis_level %i\n" and the rest).
void style_trace(const StyleStack& s);
