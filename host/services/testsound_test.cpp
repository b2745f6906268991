#include "host/services/testsound.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "host/services/sox_stat.h"

namespace {

namespace fs = std::filesystem;

class Testsound : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("z7k4_testsound_" + std::to_string(getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    wav_ = (dir_ / "out.wav").string();
    setenv("Z7K4_AUDIO", ("wav:" + wav_).c_str(), 1);
    testsound_active_set(kTestsoundActiveOn);
  }
  void TearDown() override {
    testsound_off();
    testsound_active_set(kTestsoundActiveOn);
    unsetenv("Z7K4_AUDIO");
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Lets the sound thread write at least this many samples (real time: the WAV sink plays
  // as a device would).
  ::testing::AssertionResult play_for(std::uint64_t samples) {
    const std::uint64_t until = testsound_samples_written() + samples;
    for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < deadline;) {
      if (testsound_samples_written() >= until) return ::testing::AssertionSuccess();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ::testing::AssertionFailure() << "the sound thread wrote " << testsound_samples_written() << " samples";
  }
  fs::path dir_;
  std::string wav_;
};

TEST_F(Testsound, SoundActiveZeroTouchesNoDevice) {
  testsound_active_set(0);
  testsound_on();
  testsound_tone(10, 1000);
  EXPECT_FALSE(testsound_is_open());
  testsound_off();
  EXPECT_FALSE(fs::exists(wav_));
}

TEST_F(Testsound, ToneIsTheSineSoxMakes) {
  testsound_on();
  ASSERT_TRUE(testsound_is_open());
  testsound_tone(10, 1000);
  ASSERT_TRUE(play_for(kTestsoundRate));
  testsound_off();
  const std::string ref = (dir_ / "ref.wav").string();
  ASSERT_TRUE(sox_sine(ref, kTestsoundRate, 0.5, 1000, 10000));
  // Past the two buffers queued before the tone came.
  auto ours = sox_stat(wav_, 0.2, 0.5);
  auto theirs = sox_stat(ref);
  ASSERT_TRUE(ours.count("Maximum amplitude") && theirs.count("Maximum amplitude")) << "sox read nothing";
  EXPECT_NEAR(ours["Maximum amplitude"], theirs["Maximum amplitude"], 0.003);
  EXPECT_NEAR(ours["RMS     amplitude"], theirs["RMS     amplitude"], 0.003);
  EXPECT_NEAR(ours["Rough   frequency"], theirs["Rough   frequency"], 10);
  EXPECT_NEAR(ours["Rough   frequency"], 1000, 10);
  EXPECT_NEAR(ours["Maximum amplitude"], 10000.0 / 32768.0, 0.003);
}

TEST_F(Testsound, SilenceAndTheFullScale) {
  testsound_on();
  ASSERT_TRUE(play_for(4096));
  testsound_tone(40, 500);  // 40000 saturates at the 16-bit range
  ASSERT_TRUE(play_for(kTestsoundRate / 2));
  testsound_tone(0, 0);
  ASSERT_TRUE(play_for(kTestsoundRate / 2));
  testsound_off();
  auto quiet = sox_stat(wav_, 0, 0.09);
  EXPECT_EQ(quiet["Maximum amplitude"], 0.0) << "silence before any tone";
  auto loud = sox_stat(wav_, 0.35, 0.2);
  EXPECT_GT(loud["Maximum amplitude"], 0.99);
  EXPECT_NEAR(loud["RMS     amplitude"], 0.707, 0.01) << "a clipped wave would be louder, a wrapped one noisy";
  EXPECT_NEAR(loud["Rough   frequency"], 500, 10);
  auto after = sox_stat(wav_, 0.95, 0.2);
  EXPECT_EQ(after["Maximum amplitude"], 0.0) << "(0, 0) is silence";
}

TEST_F(Testsound, OffRightAfterOnEndsTheThread) {
  for (int i = 0; i < 20; ++i) {
    testsound_on();
    testsound_off();
    EXPECT_FALSE(testsound_is_open());
  }
  EXPECT_TRUE(sox_stat(wav_).count("Samples read")) << "a valid WAV file is left";
}

}  // namespace
