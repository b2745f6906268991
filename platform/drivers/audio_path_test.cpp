// The whole sound path: the kernel, the tone player, the audio server and its task, the sound
// thread and the WAV sink. The kernel's tick is stepped in time with the sound written, so the
// notes' lengths in the file follow the kernel ticks whatever the machine's load.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "host/services/sox_stat.h"
#include "host/services/testsound.h"
#include "platform/drivers/audio_server.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_test_kernel.h"
#include "port/byte_order.h"

namespace {

namespace fs = std::filesystem;

constexpr double kSamplesPerTick = kTestsoundRate * 0.024;

std::vector<std::int16_t> wav_samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> out;
  if (bytes.size() < 44) return out;
  const std::uint32_t data = load_le32(&bytes[40]);
  for (std::size_t i = 44; i + 1 < bytes.size() && i < 44 + std::size_t{data}; i += 2)
    out.push_back(static_cast<std::int16_t>(load_le16(&bytes[i])));
  return out;
}

struct Run {
  std::size_t start, length;
};
// Runs of sound, split by silences longer than a few samples (a sine crosses zero briefly).
std::vector<Run> sound_runs(const std::vector<std::int16_t>& s) {
  std::vector<Run> runs;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == 0) ++i;
    if (i >= s.size()) break;
    const std::size_t start = i;
    std::size_t last = i;
    for (; i < s.size(); ++i) {
      if (s[i] != 0) last = i;
      if (i - last > 8) break;
    }
    runs.push_back({start, last + 1 - start});
  }
  return runs;
}

class AudioPath : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    dir_ = fs::temp_directory_path() / ("z7k4_audio_path_" + std::to_string(getpid()));
    fs::create_directories(dir_);
    wav_ = (dir_ / "tone.wav").string();
    setenv("Z7K4_AUDIO", ("wav:" + wav_).c_str(), 1);
    testsound_active_set(kTestsoundActiveOn);
    tone_reset();
    audio_reset();
    ToneHooks tone;
    tone.dsp_tone_play = dsp_tone_play;
    tone.dsp_dtmf_play = dsp_dtmf_play;
    tone.dsp_tone_off = dsp_tone_off;
    tone_hooks_set(tone);
    AudioHooks audio;
    audio.testsound_tone = testsound_tone;
    audio_hooks_set(audio);
    hooks_.testsound_on = testsound_on;
    hooks_.testsound_off = testsound_off;
    table_[TONE_TASK].entry = tone_task;
    table_[AUDIO_TASK].entry = audio_task;
    start({2, TONE_TASK, AUDIO_TASK});
    run_in(2, [] {
      audio_server_init();
      tone_init(true);
    });
  }
  void TearDown() override {
    KernelTest::TearDown();
    tone_reset();
    audio_reset();
    unsetenv("Z7K4_AUDIO");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // One kernel tick per 24 ms of sound handed to the sink.
  ::testing::AssertionResult ticks_with_sound(unsigned n) {
    for (unsigned i = 0; i < n; ++i) {
      const double want = static_cast<double>(ticked_ + 1) * kSamplesPerTick;
      for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
           static_cast<double>(testsound_samples_written()) < want;) {
        if (std::chrono::steady_clock::now() > deadline)
          return ::testing::AssertionFailure() << "the sound thread stopped at " << testsound_samples_written();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      tick();
      ++ticked_;
    }
    return ::testing::AssertionSuccess();
  }
  fs::path dir_;
  std::string wav_;
  unsigned ticked_ = 0;
};

TEST_F(AudioPath, ToneElevenThreeNotesInTheWav) {
  ASSERT_TRUE(testsound_is_open());
  ASSERT_TRUE(ticks_with_sound(10));
  run_in(2, [] { EXPECT_TRUE(tone_play(nullptr, TONE_VOLUME_SETTINGS, 11)); });
  ASSERT_TRUE(ticks_with_sound(80));
  EXPECT_FALSE(tone_busy());
  os_shutdown();  // closes the sound output: the file is complete
  ASSERT_FALSE(testsound_is_open());

  const auto samples = wav_samples(wav_);
  const auto runs = sound_runs(samples);
  ASSERT_EQ(runs.size(), 3u) << "three notes";
  const double note = 10 * kSamplesPerTick;
  const double buffer = kTestsoundBufferSamples;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(static_cast<double>(runs[i].length), note, buffer);
    if (i > 0) {
      EXPECT_NEAR(static_cast<double>(runs[i].start - (runs[i - 1].start + runs[i - 1].length)), note, buffer);
    }
    // sox on the note's middle: 1000 Hz at 1000 x the channel's volume step (4).
    const double from = (runs[i].start + 400.0) / kTestsoundRate;
    const double length = (runs[i].length - 800.0) / kTestsoundRate;
    auto st = sox_stat(wav_, from, length);
    ASSERT_TRUE(st.count("Rough   frequency")) << "sox read nothing";
    EXPECT_NEAR(st["Rough   frequency"], 1000, 15);
    EXPECT_NEAR(st["Maximum amplitude"], 4000.0 / 32768.0, 0.003);
    // And the pause after it is silent.
    const double pause_from = (runs[i].start + runs[i].length + 200.0) / kTestsoundRate;
    auto quiet = sox_stat(wav_, pause_from, (note - 1400.0) / kTestsoundRate);
    EXPECT_EQ(quiet["Maximum amplitude"], 0.0);
  }
}

}  // namespace
