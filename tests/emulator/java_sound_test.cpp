// A MIDlet's note through the real emulator: the sound it plays lands in the WAV file, and its
// listener hears of the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/emulator/emulator_process.h"
#include "tests/emulator/remote_screen.h"
#include "tests/emulator/tune_notes.h"

namespace {

using namespace std::chrono_literals;

struct Segment {
  double start_ms, length_ms, hz;
};

// Runs of sound in 16-bit mono PCM: 10 ms windows above a floor, gaps under 100 ms joined;
// the pitch from the zero crossings of the loud windows.
std::vector<Segment> segments(const std::vector<std::int16_t>& pcm, int rate) {
  const std::size_t window = static_cast<std::size_t>(rate / 100);
  std::vector<bool> loud;
  for (std::size_t i = 0; i + window <= pcm.size(); i += window) {
    int peak = 0;
    for (std::size_t k = i; k < i + window; ++k) peak = std::max(peak, std::abs(int(pcm[k])));
    loud.push_back(peak > 500);
  }
  std::vector<Segment> out;
  std::size_t w = 0;
  while (w < loud.size()) {
    if (!loud[w]) {
      ++w;
      continue;
    }
    std::size_t end = w;
    std::size_t quiet = 0;
    for (std::size_t k = w; k < loud.size() && quiet < 10; ++k) {
      if (loud[k]) {
        end = k + 1;
        quiet = 0;
      } else {
        ++quiet;
      }
    }
    // The pitch over the loud windows only: the short gaps inside a run carry none.
    std::size_t crossings = 0;
    std::size_t loud_windows = 0;
    for (std::size_t x = w; x < end; ++x) {
      if (!loud[x]) continue;
      ++loud_windows;
      for (std::size_t k = x * window + 1; k < (x + 1) * window; ++k)
        if ((pcm[k - 1] < 0) != (pcm[k] < 0)) ++crossings;
    }
    const double seconds = double(loud_windows * window) / rate;
    out.push_back({w * 10.0, (end - w) * 10.0, crossings / 2.0 / seconds});
    w = end;
  }
  return out;
}

TEST(JavaSoundRun, ANoteLoopedThreeTimesSoundsThreeNotesLongAtItsPitchAndTheListenerFires) {
  EmulatorProcess emu;
  const std::filesystem::path wav = emu.dir() / "sound.wav";
  emu.set_env("Z7K4_AUDIO", "wav:" + wav.string());
  ASSERT_TRUE(emu.start({"-Xdescriptor", (std::filesystem::path(Z7K4_MIDLETS_DIR) / "sound" / "Sound.jad").string()}));
  EXPECT_TRUE(emu.wait_output("listener fired 1\n", 120s)) << emu.output();
  EXPECT_EQ(emu.wait_exit(60s), 0) << emu.output();
  EXPECT_NE(emu.output().find("playing\n"), std::string::npos) << emu.output();
  // General, the factory's active profile: volume level 9 and the vibrating alert on.
  EXPECT_NE(emu.output().find("vibra on\ngain 204\n"), std::string::npos) << emu.output();

  std::ifstream f(wav, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 44u);
  std::vector<std::int16_t> pcm((bytes.size() - 44) / 2);
  for (std::size_t i = 0; i < pcm.size(); ++i)
    pcm[i] = static_cast<std::int16_t>(std::uint8_t(bytes[44 + 2 * i]) | std::uint8_t(bytes[45 + 2 * i]) << 8);
  const std::vector<Segment> s = segments(pcm, 22050);
  // Note 13 is a2, 880 Hz; 500 ms is written as a quarter note, which at the one-note tone's
  // tempo (950 ms a beat) sounds for 930 ms. Each end replays the note at once, and the file
  // holds only what sounded: the three notes make one run of three times 930 ms.
  ASSERT_EQ(s.size(), 1u) << "segments in " << pcm.size() << " samples";
  EXPECT_NEAR(s[0].hz, 880, 20);
  // The file is written at the wall clock's pace, and a loaded machine holds each tone a little
  // longer, never shorter: below by 120 ms, above by half a note (a fourth note is 3,720 ms).
  EXPECT_GE(s[0].length_ms, 3 * 930 - 120);
  EXPECT_LE(s[0].length_ms, 3 * 930 + 465);
}

// The sound suite with its descriptor written next to a copy of its archive, the attributes
// added.
std::filesystem::path sound_suite(const std::filesystem::path& dir, const std::string& attributes) {
  std::filesystem::copy_file(std::filesystem::path(Z7K4_MIDLETS_DIR) / "sound" / "Sound.jar", dir / "Sound.jar",
                             std::filesystem::copy_options::overwrite_existing);
  std::ofstream(dir / "Sound.jad") << "MIDlet-Name: Sound\nMIDlet-Version: 1.0\nMIDlet-Vendor: Z7K4 tests\n"
                                      "MIDlet-Jar-URL: Sound.jar\n"
                                   << attributes;
  return dir / "Sound.jad";
}

// The note once, then the gain set to 0 and the note played three times more: the listener
// hears both ends, and the WAV file holds only the first note (the file holds only what
// sounded, so three more notes would lengthen its one run to four notes' time).
TEST(JavaSoundRun, AfterGainZeroNothingMoreSounds) {
  EmulatorProcess emu;
  const std::filesystem::path wav = emu.dir() / "sound.wav";
  emu.set_env("Z7K4_AUDIO", "wav:" + wav.string());
  ASSERT_TRUE(emu.start({"-Xdescriptor", sound_suite(emu.dir(), "Sound-Gain0: 1\n").string()}));
  EXPECT_TRUE(emu.wait_output("listener fired 1\n", 120s)) << emu.output();
  EXPECT_EQ(emu.wait_exit(60s), 0) << emu.output();
  // getGain answers the gain the run started with (General's 204), whatever setGain did.
  EXPECT_NE(emu.output().find("gain now 204\nlistener fired 1\n"), std::string::npos) << emu.output();
  const std::vector<Segment> s = segments(tune_notes::wav_samples(wav), 22050);
  ASSERT_EQ(s.size(), 1u) << "runs of sound";
  EXPECT_NEAR(s[0].hz, 880, 20);
  // One note of 930 ms: a loaded machine holds it a little longer, never a second note's time.
  EXPECT_GE(s[0].length_ms, 930 - 120);
  EXPECT_LE(s[0].length_ms, 930 + 465);
}

struct GammuTone {
  std::string hex;
  std::vector<double> hz;  // the notes in order, pauses left out
  std::vector<int> durations;  // their duration codes (0 a whole note)
};

// A ringing tone python3-gammu encodes (its case "scale": c1 to b1, a quarter each at 125
// beats a minute) and the notes gammu reads back from the stream.
GammuTone gammu_tone(const std::string& name) {
  const std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_RINGTONE_GAMMU_SCRIPT;
  GammuTone tone;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return tone;
  std::string text;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) text.append(buffer, n);
  pclose(p);
  std::istringstream lines(text);
  bool in_case = false;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream f(line);
    std::string kind;
    f >> kind;
    if (kind == "CASE") {
      std::string case_name, hex;
      f >> case_name >> hex;
      in_case = case_name == name;
      if (in_case) tone.hex = hex;
    } else if (kind == "NOTE" && in_case) {
      int value = 0, scale = 0, duration = 0;
      f >> value >> scale >> duration;
      if (value == 0) continue;
      // Value 10 is A, 440 Hz in scale 0; scale 1 starts a1 at 880 Hz.
      tone.hz.push_back(440.0 * std::pow(2.0, scale + (value - 10) / 12.0));
      tone.durations.push_back(duration);
    }
  }
  return tone;
}

// A ringing tone python3-gammu made, played once by the MIDlet: the WAV file holds its notes
// in order, each at its pitch and about its length, and the listener hears of the end.
TEST(JavaSoundRun, AGammuRingingToneSoundsItsNotesInOrder) {
  const GammuTone tone = gammu_tone("scale");
  ASSERT_FALSE(tone.hex.empty()) << "python3-gammu made no tone";
  ASSERT_EQ(tone.hz.size(), 12u);
  EmulatorProcess emu;
  const std::filesystem::path wav = emu.dir() / "sound.wav";
  emu.set_env("Z7K4_AUDIO", "wav:" + wav.string());
  ASSERT_TRUE(emu.start({"-Xdescriptor", sound_suite(emu.dir(), "Sound-Tone: " + tone.hex + "\n").string()}));
  EXPECT_TRUE(emu.wait_output("listener fired 1\n", 120s)) << emu.output();
  EXPECT_EQ(emu.wait_exit(60s), 0) << emu.output();
  const std::vector<tune_notes::Piece> got = tune_notes::notes_of(tune_notes::wav_samples(wav), 22050);
  // gammu writes its tunes with the pattern's loop value 5, five repeats: the notes sound six
  // times over.
  constexpr std::size_t kPlays = 6;
  std::string heard;
  for (const tune_notes::Piece& n : got) heard += std::to_string(int(n.hz)) + "/" + std::to_string(int(n.ms)) + " ";
  ASSERT_EQ(got.size(), kPlays * tone.hz.size()) << heard << emu.output();
  for (std::size_t i = 0; i < tone.hz.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_EQ(tone.durations[i], 2) << "a quarter";
    // Each note is nearer its own pitch than a semitone's neighbour, the middle of its six
    // measurements within 2 %.
    std::vector<double> hz, ms;
    for (std::size_t k = 0; k < kPlays; ++k) {
      const tune_notes::Piece& n = got[k * tone.hz.size() + i];
      EXPECT_NEAR(n.hz, tone.hz[i], tone.hz[i] * 0.029) << "play " << k;
      hz.push_back(n.hz);
      ms.push_back(n.ms);
    }
    std::sort(hz.begin(), hz.end());
    EXPECT_NEAR(hz[kPlays / 2], tone.hz[i], tone.hz[i] * 0.02);
    // A quarter at 125 beats a minute is 480 ms, less the natural style's 20 ms gap. The
    // windows across a change of note count for neither, and a busy machine moves a note's
    // end by a window or more: the middle of the six lengths.
    std::sort(ms.begin(), ms.end());
    EXPECT_GE(ms[kPlays / 2], 460 - 60) << heard;
    EXPECT_LE(ms[kPlays / 2], 460 + 100) << heard;
  }
}

// The alert types' tones: the first three sound, one after the other; alarm and confirmation
// have none and say so.
TEST(JavaSoundRun, TheFirstThreeAlertTypesSoundTheirTones) {
  EmulatorProcess emu;
  const std::filesystem::path wav = emu.dir() / "sound.wav";
  emu.set_env("Z7K4_AUDIO", "wav:" + wav.string());
  ASSERT_TRUE(emu.start({"-Xdescriptor", sound_suite(emu.dir(), "Sound-Alert: 1\n").string()}));
  EXPECT_TRUE(emu.wait_output("alerts true true true false false\n", 120s)) << emu.output();
  EXPECT_EQ(emu.wait_exit(60s), 0) << emu.output();
  // Information: tone 13 falls a2 g2 e2 c2; warning: tone 8, two beeps at 1,400 Hz (one
  // piece, or two where the measure wavers between them); error: tone 6, two beeps at a2.
  const std::vector<tune_notes::Piece> s = tune_notes::notes_of(tune_notes::wav_samples(wav), 22050);
  std::string heard;
  for (const tune_notes::Piece& g : s) heard += std::to_string(int(g.hz)) + "/" + std::to_string(int(g.ms)) + " ";
  ASSERT_GE(s.size(), 6u) << heard;
  ASSERT_LE(s.size(), 7u) << heard;
  const double falling[] = {880, 784, 659, 523};
  for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(s[i].hz, falling[i], falling[i] * 0.025) << heard;
  for (std::size_t i = 4; i + 1 < s.size(); ++i) EXPECT_NEAR(s[i].hz, 1400, 1400 * 0.025) << heard;
  EXPECT_NEAR(s.back().hz, 880, 880 * 0.025) << heard;
}

constexpr std::uint8_t KEY_DOWN = 23, KEY_SELECT = 25;

// The profile "Silent" activated from the menu, then the same MIDlet run on the same files.
class SilentProfileRun : public remote_screen::RemoteScreen {
 protected:
  void SetUp() override {
    wav_ = emu_.dir() / "sound.wav";
    emu_.set_env("Z7K4_AUDIO", "wav:" + wav_.string());
    RemoteScreen::SetUp();
  }
  // The last frame of a quiet second.
  std::string settled() {
    for (auto quiet = std::chrono::steady_clock::now() + 1s, until = quiet + 10s;
         std::chrono::steady_clock::now() < quiet && std::chrono::steady_clock::now() < until;)
      if (auto r = receive(100ms); r && r->kind == Record::kFrame) {
        screen_ = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame));
        quiet = std::chrono::steady_clock::now() + 1s;
      }
    return screen_;
  }
  // A press held until the screen changes.
  ::testing::AssertionResult press(std::uint8_t k) {
    std::string err;
    if (auto up = phone_up(); !up) return up;
    const std::string before = settled();
    if (!peer_.press(k, &err)) return ::testing::AssertionFailure() << err;
    bool changed = false;
    for (auto until = std::chrono::steady_clock::now() + 20s; !changed && std::chrono::steady_clock::now() < until;)
      if (auto r = receive(200ms); r && r->kind == Record::kFrame)
        changed = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(r->frame)) != before;
    if (!peer_.release(k, &err)) return ::testing::AssertionFailure() << err;
    if (!changed) return ::testing::AssertionFailure() << "the screen stayed after key " << int(k) << "; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // Menu, Profiles, the second profile's options, Activate.
  void activate_silent() {
    ASSERT_TRUE(frame_becomes("first_screen"));
    ASSERT_TRUE(key(KEY_SELECT, "menu_main_1"));
    ASSERT_TRUE(key(KEY_DOWN, "menu_main_2"));
    ASSERT_TRUE(key(KEY_DOWN, "menu_main_3"));
    ASSERT_TRUE(press(KEY_SELECT));  // the profile list
    ASSERT_TRUE(press(KEY_DOWN));    // "Silent"
    ASSERT_TRUE(press(KEY_SELECT));  // its options, on Activate
    ASSERT_TRUE(press(KEY_SELECT));
    settled();
  }
  // A clean exit, the first run's sound dropped, and a start with the MIDlet.
  ::testing::AssertionResult restart_with_midlet() {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    if (const int rc = emu_.wait_exit(60s); rc != 0)
      return ::testing::AssertionFailure() << "the first run ended with " << rc << "; " << emu_.output();
    std::filesystem::remove(wav_);
    while (peer_.receive(0ms)) {
    }
    phone_up_ = false;
    args_.push_back("-Xdescriptor");
    args_.push_back(sound_suite(emu_.dir(), "").string());
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no second start; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  std::string screen_;
  std::filesystem::path wav_;
};

// Under a silent profile the looped note ends at once: the listener fires, the WAV file holds
// no sound, and the vibra is refused as the profile's vibrating alert is off.
TEST_F(SilentProfileRun, TheMidletStaysSilentAndItsListenerFires) {
  ASSERT_NO_FATAL_FAILURE(activate_silent());
  ASSERT_TRUE(restart_with_midlet());
  EXPECT_TRUE(emu_.wait_output("listener fired 1\n", 120s)) << emu_.output();
  EXPECT_NE(emu_.output().find("vibra refused: java.lang.IllegalStateException"), std::string::npos) << emu_.output();
  std::this_thread::sleep_for(1s);
  const std::vector<std::int16_t> pcm = tune_notes::wav_samples(wav_);
  int peak = 0;
  for (std::int16_t v : pcm) peak = std::max(peak, std::abs(int(v)));
  EXPECT_LT(peak, 500) << "the silent profile sounded";
}

}  // namespace
