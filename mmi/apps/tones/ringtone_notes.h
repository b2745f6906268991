// The over-the-air ringing-tone stream turned into the tone player's note list. UI task and
// Java task (each call resets the converter's state; the two never convert at once, since the
// Java task only runs while the UI task waits).
#pragma once

#include <cstddef>
#include <cstdint>

// The note list buffer: a header holding the title (8-bit, at most 15 characters, zero-ended;
// all zero for a song without a title or with a 16-bit title), then the note list.
inline constexpr std::size_t RINGTONE_HEADER_BYTES = 16;
inline constexpr std::size_t RINGTONE_TITLE_CHARS = 15;
// The two list capacities the callers ask for: a ringing tone, and everything else.
inline constexpr std::size_t RINGTONE_LIST_LONG = 2700;
inline constexpr std::size_t RINGTONE_LIST_SHORT = 300;

// Tempo code to the length of a quarter note in ms.
inline constexpr std::size_t RINGTONE_TEMPO_CODES = 32;
std::uint32_t ringtone_beat_ms(unsigned tempo_code);
// Tone player pitch code of a note value (0 pause, 1 c .. 12 b) in scale 0-3; 0 is silence.
std::uint8_t ringtone_pitch(unsigned scale, unsigned note_value);

// A new phone-heap block (the caller frees it with os_mem_free) of RINGTONE_HEADER_BYTES plus
// the list capacity: RINGTONE_LIST_LONG when `capacity` asks for it, else RINGTONE_LIST_SHORT.
// Malformed streams are not refused: what lies beyond `length` reads as 0. Null only when the
// heap refuses the block.
std::uint8_t* ringtone_to_notes(const std::uint8_t* stream, std::size_t length, std::size_t capacity);
