/*
 * Packs one note, repeated as often as the count asks, into a ringing-tone bit stream. The fields
 * are written back to back without byte boundaries, so their order and widths are the format, and
 * changing one shifts everything behind it. The writer remembers an overflow, which is why it is
 * checked only once, at the end.
 */
#include "java/sound/note_ota.h"

#include <algorithm>
#include <cstring>

#include "platform/lib/ota_bits.h"

// Limits lie between the nominal lengths: 474 ms gives 3, 500 gives 2, 950 gives 1 and 1900 gives
// 0. Zero and negative times give 5.
std::uint8_t java_note_duration_code(std::int32_t ms) {
  if (ms <= 118) return 5;
  if (ms <= 237) return 4;
  if (ms <= 474) return 3;
  if (ms < 950) return 2;
  if (ms < 1900) return 1;
  return 0;
}

bool java_note_to_ota(const char* note, unsigned count, std::uint8_t tempo, std::uint8_t* out,
                      std::size_t capacity, std::size_t* out_length, const char* title, std::int32_t duration_ms) {
  OtaBitWriter w{out, capacity};
  // The cut to 15 also keeps the length within its 4-bit field.
  const std::size_t title_len = title == nullptr ? 0 : std::min(std::strlen(title), JAVA_NOTE_TITLE_CHARS);
  ota_bits_put(2, 8, &w);
  ota_bits_put(74, 8, &w);
  ota_bits_put(29, 7, &w);
  ota_bits_put(1, 3, &w);
  ota_bits_put(static_cast<std::uint32_t>(title_len), 4, &w);
  for (std::size_t i = 0; i < title_len; ++i) ota_bits_put(static_cast<std::uint8_t>(title[i]), 8, &w);
  ota_bits_put(1, 8, &w);
  ota_bits_put(0, 3, &w);
  ota_bits_put(0, 2, &w);
  ota_bits_put(0, 4, &w);
  ota_bits_put(count, 8, &w);
  ota_bits_put(4, 3, &w);
  // The field has 5 bits, so 255 could not be written as it is.
  ota_bits_put(tempo == 255 ? JAVA_NOTE_TEMPO_DEFAULT : tempo, 5, &w);
  ota_bits_put(3, 3, &w);
  ota_bits_put(0, 2, &w);
  ota_bits_put(5, 3, &w);
  ota_bits_put(7, 4, &w);

  // "[.][#]letter[digit]"
  const char* p = note == nullptr ? "" : note;
  unsigned spec = 0;
  unsigned value = 0;
  if (*p == '.') {
    spec = 1;
    ++p;
  }
  if (*p == '#') {
    value = 1;
    ++p;
  }
  // A c, an unknown letter and an empty text all take the default. A sharp adds one: "#f" is 1 + 6
  // = 7. A plain "-" stays 0, the pause.
  switch (*p) {
    case '-': break;
    case 'd': value += 3; break;
    case 'e': value += 5; break;
    case 'f': value += 6; break;
    case 'g': value += 8; break;
    case 'a': value += 10; break;
    case 'b': value += 12; break;
    default: value += 1; break;
  }
  if (*p != '\0') ++p;
  // Octave digits 1 to 4 become 0 to 3; without a digit the note gets 1, the same as octave 2.
  unsigned scale = 1;
  if (*p >= '1' && *p <= '4') scale = static_cast<unsigned>(*p - '1');
  const std::uint8_t code = java_note_duration_code(duration_ms);
  // A count of 5 gives one note. Counts below 3 are caught first, as the unsigned subtraction
  // would wrap.
  const unsigned notes = count >= 3 ? (count - 3) / 2 : 0;
  for (unsigned i = 0; i < notes; ++i) {
    ota_bits_put(2, 3, &w);
    ota_bits_put(scale, 2, &w);
    ota_bits_put(1, 3, &w);
    ota_bits_put(value, 4, &w);
    ota_bits_put(code, 3, &w);
    ota_bits_put(spec, 2, &w);
  }
  // With a 15-character title and one note, 212 bits are padded to 27 bytes, and the closing zero
  // byte makes 28.
  ota_bits_align(&w);
  ota_bits_put(0, 8, &w);
  *out_length = w.overflow ? 0 : w.length();
  return !w.overflow;
}
