#include "mmi/apps/tones/ringtone_notes.h"

#include <array>
#include <cstring>

#include "platform/lib/ota_bits.h"
#include "platform/kernel/os_mem.h"

namespace {

constexpr std::array<std::uint16_t, RINGTONE_TEMPO_CODES> kBeatMs = {
    2400, 2140, 1900, 1700, 1500, 1350, 1200, 1070, 950, 850, 760, 670, 600, 540, 480, 430,
    380,  340,  300,  270,  240,  210,  190,  170,  150, 130, 120, 100, 90,  80,  70,  60};

constexpr std::size_t kScales = 4;
constexpr std::size_t kNoteValues = 12;  // c .. b
constexpr std::array<std::array<std::uint8_t, kNoteValues>, kScales> kPitch = {{
    {63, 64, 65, 66, 67, 68, 69, 70, 71, 60, 61, 62},
    {63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74},
    {75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86},
    {87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98},
}};

constexpr std::array<std::uint8_t, 7> kPrologue = {0, 2, 252, 9, 0, 10, 1};
constexpr std::array<std::uint8_t, 8> kEpilogue = {10, 254, 10, 10, 64, 16, 7, 11};

constexpr std::uint8_t kCodeSound = 29;
constexpr std::uint8_t kCodeUnicode = 34;
constexpr std::uint8_t kCodeProgramming = 37;
constexpr std::uint8_t kCodeCancel = 5;

constexpr unsigned kInstrPatternHeader = 0;
constexpr unsigned kInstrNote = 1;
constexpr unsigned kInstrScale = 2;
constexpr unsigned kInstrStyle = 3;
constexpr unsigned kInstrTempo = 4;
constexpr unsigned kInstrVolume = 5;

constexpr unsigned kStyleNatural = 0;
constexpr unsigned kStyleContinuous = 1;
constexpr unsigned kStyleStaccato = 2;

constexpr std::uint32_t kPieceMaxMs = 1000;
constexpr std::uint32_t kMarkerAfterMs = 5000;
constexpr std::size_t kPatternSlots = 4;
constexpr std::size_t kLimitReserve = 12;  // kept for the section end, the marker and the epilogue

struct PatternSlot {
  std::size_t start = 0;
  std::size_t end = 0;
};

// The converter's working state, fresh for every stream.
struct Converter {
  const std::uint8_t* in = nullptr;
  std::size_t in_len = 0;
  std::size_t in_pos = 0;
  unsigned in_bit = 0;

  std::uint8_t* list = nullptr;
  std::size_t capacity = 0;
  std::size_t pos = 0;    // next byte of the list
  std::size_t limit = 0;  // last index a write may reach
  char* title = nullptr;

  bool unicode_titles = false;
  unsigned scale = 1;
  unsigned style = kStyleNatural;
  std::uint32_t beat = 950;
  bool section_open = false;
  bool vibra_on = true;  // the prologue switched it on
  std::array<PatternSlot, kPatternSlots> slots{};
  std::uint32_t bar_ms = 0;
  std::uint32_t total_ms = 0;
  bool marker_written = false;

  // The last duration byte written, and the note before, for separating repeated notes.
  std::size_t last_byte = 0;
  std::uint32_t last_piece_ms = 0;
  bool prev_valid = false;
  std::uint8_t prev_pitch = 0;
  std::uint32_t prev_len = 0;
  std::size_t prev_byte = 0;
  std::uint32_t prev_piece_ms = 0;

  std::uint32_t get(unsigned width) { return ota_bits_get(in, &in_pos, &in_bit, in_len, width); }
  bool inside() const { return in_pos < in_len; }

  void put1(std::uint8_t b) {
    if (pos <= limit) list[pos++] = b;
  }
  bool put2(std::uint8_t a, std::uint8_t b) {
    if (pos + 1 > limit) return false;
    list[pos++] = a;
    list[pos++] = b;
    return true;
  }
  void put_run(const std::uint8_t* src, std::size_t n) {
    if (n == 0 || pos + n - 1 > limit) return;
    std::memmove(list + pos, src, n);
    pos += n;
  }

  static std::uint8_t units(std::uint32_t ms) { return static_cast<std::uint8_t>(ms < 24 ? 1 : ms / 24); }

  // A sound of one pitch, cut at the bar ends, where the vibra changes.
  void piece(std::uint8_t p, std::uint32_t ms) {
    const std::uint32_t bar = 4 * beat;
    total_ms += ms;
    while (bar != 0 && bar_ms + ms >= bar) {
      const std::uint32_t rest = bar - bar_ms;
      if (put2(static_cast<std::uint8_t>(64 + p), units(rest))) note_byte(rest);
      vibra_on = !vibra_on;
      put2(10, vibra_on ? 1 : 254);
      bar_ms = 0;
      ms -= rest;
    }
    if (ms > 0) {
      if (put2(static_cast<std::uint8_t>(64 + p), units(ms))) note_byte(ms);
      bar_ms += ms;
    }
    if (!marker_written && total_ms >= kMarkerAfterMs) {
      marker_written = true;
      put2(10, 10);
    }
  }
  void note_byte(std::uint32_t ms) {
    last_byte = pos - 1;
    last_piece_ms = ms;
  }
  void sound(std::uint8_t p, std::uint32_t ms) {
    while (ms > 0) {
      const std::uint32_t part = ms < kPieceMaxMs ? ms : kPieceMaxMs;
      piece(p, part);
      ms -= part;
    }
  }

  void note(std::uint8_t p, std::uint32_t len) {
    std::uint32_t on = len;
    std::uint32_t off = 0;
    switch (style) {
      case kStyleContinuous:
        if (p != 0 && prev_valid && prev_pitch == p && prev_len > 20 && prev_byte <= limit) {
          list[prev_byte] = units(prev_piece_ms > 20 ? prev_piece_ms - 20 : 0);
          put2(64, 1);
        }
        break;
      case kStyleStaccato:
        if (len > 180) {
          on = 60;
          off = len - 60;
        } else {
          on = len / 3;
          off = 2 * len / 3;
        }
        break;
      default:
        on = len > 20 ? len - 20 : 0;
        off = len - on;
        break;
    }
    const std::size_t before = pos;
    sound(p, on);
    sound(0, off);
    prev_valid = pos != before;
    prev_pitch = p;
    prev_len = len;
    prev_byte = last_byte;
    prev_piece_ms = last_piece_ms;
  }

  std::uint32_t length_ms(unsigned code, unsigned spec) const {
    const std::uint32_t t = beat;
    if (code > 5) code = 2;
    static constexpr std::array<std::uint32_t, 6> kMul = {4 * 96, 2 * 96, 96, 48, 24, 12};  // in 96ths of T
    const std::uint32_t base = kMul[code];  // length = base * T / 96
    switch (spec) {
      case 1: return base * 3 * t / (2 * 96);
      case 2: return base * 7 * t / (4 * 96);
      case 3: return base * 2 * t / (3 * 96);
      default: return base * t / 96;
    }
  }

  void instructions(std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) {
      switch (get(3)) {
        case kInstrNote: {
          const unsigned value = get(4);
          const unsigned code = get(3);
          const unsigned spec = get(2);
          note(ringtone_pitch(scale, value), length_ms(code, spec));
          break;
        }
        case kInstrScale: scale = get(2); break;
        case kInstrStyle: style = get(2); break;
        case kInstrTempo: beat = kBeatMs[get(5)]; break;
        case kInstrVolume: get(4); break;
        default: break;  // the pattern header and ids 6 and 7 carry nothing here
      }
    }
  }

  void song() {
    const std::uint32_t patterns = get(8);
    for (std::uint32_t i = 0; i < patterns && inside(); ++i) {
      if (get(3) != kInstrPatternHeader) return;
      const unsigned id = get(2);
      const unsigned loop = get(4);
      section_open = false;
      if (loop > 0) {
        put2(5, static_cast<std::uint8_t>(loop + 1));
        section_open = true;
      }
      const std::uint32_t n = get(8);
      PatternSlot& slot = slots[id];
      if (n == 0) {
        if (slot.start < slot.end) put_run(list + slot.start, slot.end - slot.start);
        continue;
      }
      slot.start = pos;
      instructions(n);
      if (section_open) {
        put1(6);
        section_open = false;
      }
      slot.end = pos;
    }
  }

  void read_title() {
    const unsigned n = get(4);
    for (unsigned i = 0; i < n; ++i) {
      if (unicode_titles) {
        get(8);
        get(8);
      } else {
        title[i] = static_cast<char>(get(8));
      }
    }
  }

  void sound_part() {
    switch (get(3)) {
      case 1:
        read_title();
        song();
        break;
      case 2: song(); break;
      default: break;
    }
  }

  void commands() {
    while (inside()) {
      const std::uint32_t parts = get(8);
      if (parts == 0) return;
      for (std::uint32_t i = 0; i < parts; ++i) {
        switch (get(7)) {
          case kCodeSound: sound_part(); break;
          case kCodeUnicode: unicode_titles = true; break;
          case kCodeProgramming: break;
          case kCodeCancel:
            if (get(7) == kCodeUnicode) unicode_titles = false;
            break;
          default: break;
        }
        get(0);
      }
    }
  }

  void finish() {
    limit += 1;
    if (section_open) {
      put1(6);
      section_open = false;
    }
    // The end marker always gets two of the bytes kept back: moving the position back instead
    // would cut the last code in half.
    list[pos++] = 10;
    list[pos++] = 14;
    limit += 2;
    if (8 * beat > 400) note(0, 8 * beat - 400);
    limit = capacity - 1;
    put_run(kEpilogue.data(), kEpilogue.size());
  }
};

}  // namespace

std::uint32_t ringtone_beat_ms(unsigned tempo_code) {
  return tempo_code < kBeatMs.size() ? kBeatMs[tempo_code] : kBeatMs[8];
}

std::uint8_t ringtone_pitch(unsigned scale, unsigned note_value) {
  if (note_value == 0 || note_value > kNoteValues || scale >= kScales) return 0;
  return kPitch[scale][note_value - 1];
}

std::uint8_t* ringtone_to_notes(const std::uint8_t* stream, std::size_t length, std::size_t capacity) {
  const std::size_t cap = capacity == RINGTONE_LIST_LONG ? RINGTONE_LIST_LONG : RINGTONE_LIST_SHORT;
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(RINGTONE_HEADER_BYTES + cap));
  if (block == nullptr) return nullptr;
  std::memset(block, 0, RINGTONE_HEADER_BYTES + cap);
  Converter c;
  c.in = stream;
  c.in_len = stream == nullptr ? 0 : length;
  c.list = block + RINGTONE_HEADER_BYTES;
  c.capacity = cap;
  c.limit = cap - kLimitReserve;
  c.title = reinterpret_cast<char*>(block);
  c.put_run(kPrologue.data(), kPrologue.size());
  c.commands();
  if (c.unicode_titles) std::memset(block, 0, RINGTONE_HEADER_BYTES);
  c.finish();
  return block;
}
