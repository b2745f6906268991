/*
 * Checks the one-note encoder against an independent reader: the streams are turned into hex,
 * handed to a Python script that uses gammu, and its lines are compared with the expected notes.
 * The other tests need no outside program and check the duration limits, the refusal of a short
 * buffer, and the note, gain and level tables of the sound player.
 */
#include "java/sound/note_ota.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "java/sound/java_sound.h"

namespace {

// Two digits a byte, with leading zeros, so that a stream becomes one plain word on the command
// line. The third char of b holds the terminator.
std::string hex(const std::uint8_t* p, std::size_t n) {
  std::string s;
  char b[3];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    s += b;
  }
  return s;
}

// Runs the script once for all streams and returns its output lines without the newline. The
// streams go into a shell command unquoted, so they must stay hex.
std::vector<std::string> gammu_read(const std::vector<std::string>& streams) {
  std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_NOTE_GAMMU_SCRIPT;
  for (const std::string& s : streams) command += " " + s;
  // Error output joins the lines, so a failing script shows its message in the comparison.
  command += " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  EXPECT_NE(pipe, nullptr);
  std::vector<std::string> lines;
  char buf[512];
  while (pipe != nullptr && std::fgets(buf, sizeof buf, pipe) != nullptr) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  if (pipe != nullptr) {
    // A script that exits with an error fails the test even if its lines look right.
    EXPECT_EQ(pclose(pipe), 0);
  }
  return lines;
}

// Note texts of the note table, with dot and title; gammu reads each stream back to the same
// note. Gammu names b "H", sharps "is", and scales by the frequency of their a (scale 0: 440).
TEST(NoteOta, GammuReadsTheNoteBack) {
  struct Case {
    const char* note;
    std::int32_t ms;
    const char* title;
    const char* want;  // gammu's line
  };
  const Case cases[] = {
      {"a1", 500, "", "- A 440 1_4 NoSpecialDuration Natural 63 1"},
      {"#a1", 100, "", "- Ais 440 1_32 NoSpecialDuration Natural 63 1"},
      {"c2", 1000, "Do", "Do C 880 1_2 NoSpecialDuration Natural 63 1"},
      {"#f3", 300, "", "- Fis 1760 1_8 NoSpecialDuration Natural 63 1"},
      {".g4", 2000, "", "- G 3520 Full DottedNote Natural 63 1"},
      {"b4", 200, "", "- H 3520 1_16 NoSpecialDuration Natural 63 1"},
      {"-", 500, "", "- Pause 880 1_4 NoSpecialDuration Natural 63 1"},
      {"e2", 500, "A title of twenty chars", "A title of twen E 880 1_4 NoSpecialDuration Natural 63 1"},
  };
  std::vector<std::string> streams;
  for (const Case& c : cases) {
    std::uint8_t out[JAVA_NOTE_OTA_BYTES];
    std::size_t len = 0;
    // A count of 5 makes (5 - 3) / 2 = 1 note, which is why one line per stream is expected.
    ASSERT_TRUE(java_note_to_ota(c.note, 5, 8, out, sizeof out, &len, c.title, c.ms)) << c.note;
    streams.push_back(hex(out, len));
  }
  const std::vector<std::string> lines = gammu_read(streams);
  // Must hold before the loop, which uses the line number as an index into cases.
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], cases[i].want) << cases[i].note;
}

TEST(NoteOta, DurationCodesAndTheBufferLimit) {
  // The values sit on both sides of the limits, such as 118 and 119, or at their edge, such as 949
  // and 1899.
  const std::pair<std::int32_t, int> codes[] = {{100, 5}, {118, 5}, {119, 4}, {237, 4}, {474, 3},
                                                {949, 2}, {1000, 1}, {1899, 1}, {2000, 0}};
  for (const auto& [ms, code] : codes) EXPECT_EQ(java_note_duration_code(ms), code) << ms;

  // The longest title fills 28 bytes; a buffer one byte short is refused, not overrun.
  std::uint8_t out[JAVA_NOTE_OTA_BYTES];
  std::size_t len = 0;
  ASSERT_TRUE(java_note_to_ota("c2", 5, 8, out, sizeof out, &len, "0123456789abcdefghij", 500));
  EXPECT_EQ(len, 28u);
  // The fill byte shows a write past the limit: with 27 bytes allowed, out[27] must still be 0xEE.
  std::fill(std::begin(out), std::end(out), 0xEE);
  // Starts at 99 so that the 0 below must have been stored by the refused call.
  std::size_t short_len = 99;
  EXPECT_FALSE(java_note_to_ota("c2", 5, 8, out, len - 1, &short_len, "0123456789abcdefghij", 500));
  EXPECT_EQ(out[len - 1], 0xEE);
  EXPECT_EQ(short_len, 0u);
}

TEST(JavaSoundTables, NoteTableGainAndLevels) {
  EXPECT_STREQ(java_sound_note_text(0), "-");
  EXPECT_STREQ(java_sound_note_text(1), "a1");
  EXPECT_STREQ(java_sound_note_text(4), "c2");
  EXPECT_STREQ(java_sound_note_text(39), "b4");
  EXPECT_STREQ(java_sound_note_text(40), "-");
  EXPECT_STREQ(java_sound_note_text(-1), "-");
  // Each level covers 51 gain steps and a gain rounds up to its level: 51 is still 6, 52 is
  // already 7.
  const std::pair<int, int> gain_level[] = {{0, 6}, {51, 6}, {52, 7}, {102, 7}, {153, 8}, {160, 9}, {204, 9}, {255, 10}};
  for (const auto& [gain, level] : gain_level) EXPECT_EQ(java_sound_level_of_gain(gain), level) << gain;
  // Levels outside 6-10 fall back to 153, the gain of level 8.
  const std::pair<int, int> level_gain[] = {{6, 51}, {7, 102}, {8, 153}, {9, 204}, {10, 255}, {0, 153}, {255, 153}};
  for (const auto& [level, gain] : level_gain) EXPECT_EQ(java_sound_gain_of_level(level), gain) << level;
}

}  // namespace
