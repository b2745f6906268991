// The language package's ringing tones as the build writes them from data/tones.txt: their
// names and order, and their tunes as python3-gammu reads them back, against the note text.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/services/shell_files.h"
#include "mmi/apps/tones/tone_settings.h"
#include "mmi/framework/gfx/ppm.h"
#include "mmi/framework/gfx/ppm_test_built.h"

namespace {

struct Note {
  int value, scale, duration, specifier;
  bool operator==(const Note&) const = default;
};
struct Tone {
  std::string name;
  int tempo = 0;
  std::vector<Note> notes;
};

// The note text read on its own: duration, dot, sharp, letter, octave (kept from the note before).
std::vector<Note> parse_notes(const std::string& text) {
  std::vector<Note> out;
  std::istringstream in(text);
  int octave = 1;
  for (std::string t; in >> t;) {
    std::size_t i = 0;
    while (std::isdigit(static_cast<unsigned char>(t[i]))) ++i;
    const std::string d = t.substr(0, i);
    const int duration = d == "1" ? 0 : d == "2" ? 1 : d == "4" ? 2 : d == "8" ? 3 : d == "16" ? 4 : 5;
    int specifier = 0, value = 0;
    if (t[i] == '.') specifier = 1, ++i;
    if (t[i] == '#') value = 1, ++i;
    const std::string letters = "-c?d?ef?g?a?b";
    value += static_cast<int>(letters.find(t[i++]));
    if (i < t.size()) octave = t[i] - '0';
    out.push_back({value, octave, duration, specifier});
  }
  return out;
}

std::vector<Tone> source_tones() {
  std::ifstream in(std::string(Z7K4_SOURCE_DIR) + "/data/tones.txt");
  std::vector<Tone> out;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t a = line.find('|'), b = line.find('|', a + 1);
    out.push_back({line.substr(0, a), std::stoi(line.substr(a + 1, b - a - 1)), parse_notes(line.substr(b + 1))});
  }
  return out;
}

std::string hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char b[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// gammu's reading of one stream: its title and notes (pauses with scale 0 as gammu gives them).
Tone gammu_read(const std::string& stream_hex) {
  const std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_RINGTONE_GAMMU_DECODE + " " + stream_hex + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  Tone t;
  if (pipe == nullptr) return t;
  char line[256];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    char title[64] = {};
    int v, s, d, sp, bpm;
    if (std::sscanf(line, "TONE %63s", title) == 1) t.name = std::string(title) == "-" ? "" : title;
    if (std::sscanf(line, "NOTE %d %d %d %d %d", &v, &s, &d, &sp, &bpm) == 5) {
      t.notes.push_back({v, s, d, sp});
      t.tempo = bpm;
    }
  }
  pclose(pipe);
  return t;
}

TEST(TonePackage, TheBuiltPackageHoldsTheSourceTonesAsGammuReadsThem) {
  ASSERT_NE(ppm_test::built_package_load(), nullptr);
  const std::vector<Tone> source = source_tones();
  ASSERT_GE(source.size(), 3u);
  ASSERT_EQ(package_tone_count(), source.size());
  constexpr int kBeatMs[32] = {2400, 2140, 1900, 1700, 1500, 1350, 1200, 1070, 950, 850, 760, 670, 600, 540, 480, 430,
                               380,  340,  300,  270,  240,  210,  190,  170,  150, 130, 120, 100, 90,  80,  70,  60};
  for (std::size_t k = 1; k <= source.size(); ++k) {
    const Tone& want = source[k - 1];
    SCOPED_TRACE(want.name);
    const std::uint8_t *name = nullptr, *tune = nullptr;
    std::size_t name_length = 0, tune_length = 0;
    ASSERT_TRUE(package_tone_get(k, &name, &name_length, &tune, &tune_length));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(name), name_length), want.name);
    const Tone got = gammu_read(hex(tune, tune_length));
    EXPECT_EQ(got.name, want.name);
    ASSERT_EQ(got.notes.size(), want.notes.size());
    for (std::size_t i = 0; i < want.notes.size(); ++i) {
      Note w = want.notes[i];
      if (w.value == 0) w.scale = got.notes[i].scale;  // a pause's scale is not heard
      EXPECT_EQ(got.notes[i], w) << "note " << i;
    }
    EXPECT_NEAR(got.tempo, 60000 / kBeatMs[want.tempo], 2);
  }
  EXPECT_FALSE(package_tone_get(source.size() + 1, nullptr, nullptr, nullptr, nullptr));
}

}  // namespace
