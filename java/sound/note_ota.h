// One note written as an over-the-air ringing tone, for the tone player to play it through
// the ringing-tone converter. Java task.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for the longest one-note tone: a 15-character title and one note.
inline constexpr std::size_t JAVA_NOTE_OTA_BYTES = 29;
inline constexpr std::size_t JAVA_NOTE_TITLE_CHARS = 15;
inline constexpr std::uint8_t JAVA_NOTE_TEMPO_DEFAULT = 8;  // written for tempo 255

// Duration code (0 whole .. 5 thirty-second) of a note of ms milliseconds.
std::uint8_t java_note_duration_code(std::int32_t ms);

// Writes the tone with (count - 3) / 2 notes of `note` ("[.][#]letter[octave 1-4]") into out
// (capacity bytes, never more) and stores the bytes written in *out_length. A title longer
// than 15 characters is cut to 15. False when the tone does not fit.
bool java_note_to_ota(const char* note, unsigned count, std::uint8_t tempo, std::uint8_t* out,
                      std::size_t capacity, std::size_t* out_length, const char* title, std::int32_t duration_ms);
