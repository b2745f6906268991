#include "mmi/apps/tones/ringtone_notes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/lib/ota_bits.h"
#include "platform/kernel/os_mem.h"

namespace {

struct HeapOnce {
  HeapOnce() { os_heap_init(); }
};
const HeapOnce heap_once;

struct Segment {
  int pitch;
  int ms;
  int pieces;
};

// What a note list plays, read by the tone player's rules for the codes the converter uses.
struct Played {
  bool prologue = false;
  std::vector<Segment> segments;  // equal pitches in a row merged
  std::vector<int> vibra;         // 1 on, 254 off, in order
  int sections_opened = 0;
  int sections_closed = 0;
  int marker10 = 0;
  bool end_marker = false;
  bool epilogue = false;
  std::vector<std::uint8_t> song;  // bytes between the prologue and the end marker
};

Played play(const std::uint8_t* list, std::size_t cap) {
  static const std::uint8_t prologue[] = {0, 2, 252, 9, 0, 10, 1};
  static const std::uint8_t epilogue[] = {10, 254, 10, 10, 64, 16, 7, 11};
  Played p;
  p.prologue = std::equal(std::begin(prologue), std::end(prologue), list);
  std::size_t i = sizeof prologue;
  while (i + 1 < cap) {
    const std::uint8_t b = list[i];
    if (b == 10 && list[i + 1] == 14) {
      p.end_marker = true;
      i += 2;
      break;
    }
    p.song.push_back(b);
    if (b >= 64) {
      p.song.push_back(list[i + 1]);
      const int pitch = b - 64;
      const int ms = list[i + 1] * 24;
      if (!p.segments.empty() && p.segments.back().pitch == pitch) {
        p.segments.back().ms += ms;
        ++p.segments.back().pieces;
      } else {
        p.segments.push_back({pitch, ms, 1});
      }
      i += 2;
    } else if (b == 10) {
      p.song.push_back(list[i + 1]);
      if (list[i + 1] == 10) ++p.marker10; else p.vibra.push_back(list[i + 1]);
      i += 2;
    } else if (b == 5) {
      p.song.push_back(list[i + 1]);
      ++p.sections_opened;
      i += 2;
    } else if (b == 6) {
      ++p.sections_closed;
      ++i;
    } else {
      ADD_FAILURE() << "code " << int(b) << " at " << i;
      break;
    }
  }
  // The closing silence, then the epilogue somewhere before the end of the buffer.
  for (std::size_t j = i; j + sizeof epilogue <= cap; ++j) {
    if (std::equal(std::begin(epilogue), std::end(epilogue), list + j)) {
      p.epilogue = true;
      break;
    }
  }
  return p;
}

struct GammuNote {
  int value, scale, duration, spec, style, bpm;
};
struct GammuCase {
  std::string name, title;
  std::vector<std::uint8_t> stream;
  std::vector<GammuNote> notes;
};

std::vector<GammuCase> gammu_cases() {
  const std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_RINGTONE_GAMMU_SCRIPT + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::string out;
  char buf[4096];
  while (pipe != nullptr && std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
  if (pipe != nullptr) {
    EXPECT_EQ(pclose(pipe), 0) << out;
  }
  std::vector<GammuCase> cases;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string kind;
    f >> kind;
    if (kind == "CASE") {
      GammuCase c;
      std::string hex;
      f >> c.name >> hex >> c.title;
      for (std::size_t k = 0; k + 1 < hex.size(); k += 2)
        c.stream.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(k, 2), nullptr, 16)));
      cases.push_back(c);
    } else if (kind == "NOTE" && !cases.empty()) {
      GammuNote n{};
      f >> n.value >> n.scale >> n.duration >> n.spec >> n.style >> n.bpm;
      cases.back().notes.push_back(n);
    } else {
      ADD_FAILURE() << "gammu script: " << line;
    }
  }
  return cases;
}

// Tone player pitch codes: c of the first scale is 63, a semitone up is one more; the lowest
// scale holds only its a, a sharp and b below that c.
int pitch_of(int scale, int value) {
  if (value == 0) return 0;
  if (scale == 0) return value >= 10 ? 60 + value - 10 : 62 + value;
  return 63 + 12 * (scale - 1) + value - 1;
}

// Musical length: whole note four beats; dotted 3/2, double dotted 7/4, triplet 2/3.
double length_of(const GammuNote& n) {
  const double beat = 60000.0 / n.bpm;
  double len = beat * 4 / (1 << n.duration);
  const double spec[] = {1.0, 1.5, 1.75, 2.0 / 3.0};
  return len * spec[n.spec];
}

std::vector<Segment> expected_segments(const std::vector<GammuNote>& notes) {
  std::vector<Segment> out;
  auto add = [&](int pitch, double ms) {
    if (ms <= 0) return;
    if (!out.empty() && out.back().pitch == pitch) out.back().ms += int(ms); else out.push_back({pitch, int(ms), 1});
  };
  int prev_pitch = -1;
  for (const GammuNote& n : notes) {
    const int p = pitch_of(n.scale, n.value);
    const double len = length_of(n);
    if (n.style == 0) {
      add(p, len - 20);
      add(0, 20);
    } else if (n.style == 2) {
      add(p, len > 180 ? 60 : len / 3);
      add(0, len > 180 ? len - 60 : 2 * len / 3);
    } else {
      if (p != 0 && p == prev_pitch && !out.empty()) {
        out.back().ms -= 20;
        out.push_back({0, 24, 1});
      }
      add(p, len);
    }
    prev_pitch = n.style == 1 ? p : -1;
  }
  return out;
}

TEST(RingtoneNotes, PlaysTheNotesGammuWroteInOrderWithTheirLengths) {
  const std::vector<GammuCase> cases = gammu_cases();
  ASSERT_EQ(cases.size(), 5u);
  for (const GammuCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t* block = ringtone_to_notes(c.stream.data(), c.stream.size(), RINGTONE_LIST_LONG);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block)), c.title);
    const Played p = play(block + RINGTONE_HEADER_BYTES, RINGTONE_LIST_LONG);
    EXPECT_TRUE(p.prologue);
    EXPECT_TRUE(p.end_marker);
    EXPECT_TRUE(p.epilogue);
    const std::vector<Segment> want = expected_segments(c.notes);
    ASSERT_EQ(p.segments.size(), want.size());
    int total = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(p.segments[k].pitch, want[k].pitch);
      // Each piece loses less than a 24 ms unit; gammu's tempo is rounded to the beat table.
      EXPECT_NEAR(p.segments[k].ms, want[k].ms, 24.0 * (p.segments[k].pieces + 1) + want[k].ms * 0.03);
      total += p.segments[k].ms;
    }
    // The vibra changes at every bar end, off first.
    for (std::size_t k = 0; k < p.vibra.size(); ++k) EXPECT_EQ(p.vibra[k], k % 2 == 0 ? 254 : 1);
    EXPECT_EQ(p.marker10, total >= 5000 ? 1 : 0);
    os_mem_free(block);
  }
}

// Streams the tests write themselves, field by field.
struct Stream {
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(512);
  OtaBitWriter w{bytes.data(), bytes.size()};
  Stream& put(std::uint32_t v, unsigned width) {
    ota_bits_put(v, width, &w);
    return *this;
  }
  Stream& head(bool unicode = false) {
    put(unicode ? 3 : 2, 8).put(37, 7).put(0, 1);
    if (unicode) put(34, 7).put(0, 1);
    return put(29, 7).put(1, 3);
  }
  Stream& note(unsigned value, unsigned code) { return put(1, 3).put(value, 4).put(code, 3).put(0, 2); }
  Stream& pattern(unsigned id, unsigned loop, unsigned count) { return put(0, 3).put(id, 2).put(loop, 4).put(count, 8); }
  std::vector<std::uint8_t> done() {
    ota_bits_align(&w);
    put(0, 8);
    bytes.resize(w.length());
    return bytes;
  }
};

std::vector<std::uint8_t> notes_of(const std::vector<std::uint8_t>& s, std::size_t cap = RINGTONE_LIST_SHORT) {
  std::uint8_t* block = ringtone_to_notes(s.data(), s.size(), cap);
  std::vector<std::uint8_t> out(block, block + RINGTONE_HEADER_BYTES + (cap == RINGTONE_LIST_LONG ? 2700 : 300));
  os_mem_free(block);
  return out;
}

TEST(OtaBits, FieldsOfEveryWidthComeBackAndThePastReadsZero) {
  std::mt19937 rng(7);
  std::vector<std::pair<unsigned, std::uint32_t>> fields;
  std::vector<std::uint8_t> buf(400, 0xFF);
  OtaBitWriter w{buf.data(), buf.size()};
  for (int k = 0; k < 300; ++k) {
    const unsigned width = 1 + rng() % 8;
    const std::uint32_t v = rng() & ((1U << width) - 1);
    fields.emplace_back(width, v);
    ota_bits_put(v | (0xF00U), width, &w);  // bits above the width are not written
  }
  EXPECT_FALSE(w.overflow);
  std::size_t pos = 0;
  unsigned bit = 0;
  for (const auto& [width, v] : fields) EXPECT_EQ(ota_bits_get(buf.data(), &pos, &bit, w.length(), width), v);
  // A pad bit is 0 even though the buffer was not.
  EXPECT_EQ(ota_bits_get(buf.data(), &pos, &bit, w.length(), 0), 0u);
  EXPECT_EQ(bit, 0u);
  EXPECT_EQ(pos, w.length());
  EXPECT_EQ(ota_bits_get(buf.data(), &pos, &bit, w.length(), 32), 0u);

  std::uint8_t small[2];
  OtaBitWriter s{small, sizeof small};
  for (int k = 0; k < 3; ++k) ota_bits_put(0xAB, 8, &s);
  EXPECT_TRUE(s.overflow);
  EXPECT_EQ(small[1], 0xAB);
}

TEST(RingtoneNotes, PatternsRepeatByIdLoopsMakeSectionsAnd16BitTitlesStayOutOfTheHeader) {
  // Pattern A with two notes, A again by count 0, an empty B by count 0, then a looped C.
  Stream s;
  s.head(true).put(3, 4).put('x', 8).put(0, 8).put('y', 8).put(0, 8).put('z', 8).put(0, 8);
  s.put(4, 8).pattern(0, 0, 3).put(4, 3).put(8, 5).note(1, 2).note(3, 2);
  s.pattern(0, 0, 0).pattern(1, 0, 0).pattern(2, 2, 1).note(5, 2);
  const std::vector<std::uint8_t> list = notes_of(s.done());
  EXPECT_EQ(list[0], 0);  // the 16-bit title is not copied
  const Played p = play(list.data() + RINGTONE_HEADER_BYTES, RINGTONE_LIST_SHORT);
  ASSERT_TRUE(p.end_marker);
  EXPECT_TRUE(p.epilogue);
  // Quarter notes of 950 ms: 930 ms sound (38 units), 20 ms silence (1 unit).
  const std::vector<std::uint8_t> a = {64 + 63, 38, 64, 1, 64 + 65, 38, 64, 1};
  std::vector<std::uint8_t> want = a;
  // The replay is a copy of the bytes.
  want.insert(want.end(), a.begin(), a.end());
  want.insert(want.end(), {5, 3, 64 + 67, 38, 64, 1, 6});
  EXPECT_EQ(p.song, want);
  EXPECT_EQ(p.sections_opened, 1);
  EXPECT_EQ(p.sections_closed, 1);
}

TEST(RingtoneNotes, ContinuousRepeatsAreSeparatedAndStaccatoIsShort) {
  Stream s;
  s.head().put(0, 4).put(1, 8).pattern(0, 0, 5).put(3, 3).put(1, 2).note(1, 3).note(1, 3);
  s.put(3, 3).put(2, 2).note(3, 2);
  std::vector<std::uint8_t> list = notes_of(s.done());
  const Played p = play(list.data() + RINGTONE_HEADER_BYTES, RINGTONE_LIST_SHORT);
  // Eighths of 475 ms: the first loses 20 ms (18 units, not 19) to a one-unit silence; the
  // staccato quarter sounds 60 ms and is silent for the rest (890 ms).
  const std::vector<std::uint8_t> want = {64 + 63, 18, 64, 1, 64 + 63, 19, 64 + 65, 2, 64, 37};
  EXPECT_EQ(p.song, want);
}

TEST(RingtoneNotes, LongTonesAreCutAtTheLimitAndStillEnd) {
  Stream s;
  s.head().put(0, 4).put(1, 8).pattern(0, 0, 200);
  for (int k = 0; k < 200; ++k) s.note(1 + k % 12, 5);
  const std::vector<std::uint8_t> stream = s.done();
  for (std::size_t cap : {RINGTONE_LIST_SHORT, RINGTONE_LIST_LONG}) {
    SCOPED_TRACE(cap);
    const std::vector<std::uint8_t> list = notes_of(stream, cap);
    const std::size_t n = cap == RINGTONE_LIST_LONG ? 2700 : 300;
    const Played p = play(list.data() + RINGTONE_HEADER_BYTES, n);
    EXPECT_TRUE(p.end_marker);
    EXPECT_TRUE(p.epilogue);
  }
  // Nothing at all, and a stream cut in the middle, still give a playable list.
  for (std::size_t len : {std::size_t{0}, stream.size() / 2}) {
    const std::vector<std::uint8_t> list = notes_of(std::vector<std::uint8_t>(stream.begin(), stream.begin() + len));
    const Played p = play(list.data() + RINGTONE_HEADER_BYTES, 300);
    EXPECT_TRUE(p.prologue);
    EXPECT_TRUE(p.end_marker);
    EXPECT_TRUE(p.epilogue);
  }
}

}  // namespace
