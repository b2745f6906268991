// The clock's timers in the whole emulator on the remote user interface, under a faked PC time
// (faketime; the kernel tick stays on real time): a countdown of one minute and an alarm set
// through the clock menu ring when their time has come, heard in the WAV file the sound goes to.
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The remote user interface's key codes.
constexpr std::uint8_t KEY_DOWN = 23, KEY_SELECT = 25, KEY_0 = 10, KEY_1 = 1, KEY_2 = 2, KEY_7 = 7, KEY_9 = 9;
constexpr std::size_t kWavHeader = 44;

class ClockRuns : public remote_screen::RemoteScreen {
 protected:
  void SetUp() override {
    wav_ = emu_.dir() / "sound.wav";
    emu_.set_env("Z7K4_AUDIO", "wav:" + wav_.string());
    emu_.set_prefix({"faketime", "-f", "@2031-05-06 09:00:05"});
    emu_.set_env("DONT_FAKE_MONOTONIC", "1");
    // The preloaded time library comes before the sanitizer's runtime.
    const char* asan = std::getenv("ASAN_OPTIONS");
    emu_.set_env("ASAN_OPTIONS", std::string(asan ? asan : "") + ":verify_asan_link_order=0");
    launched_ = Clock::now();  // the faked clock starts when the program does, no earlier
    RemoteScreen::SetUp();
  }
  // A press and release, then the frames of a bounded while.
  ::testing::AssertionResult press(std::uint8_t k) {
    if (auto up = phone_up(); !up) return up;
    if (auto r = tap(k); !r) return r;
    drain(700ms);
    // The screen after each press, next to the test when Z7K4_CLOCK_FRAMES names a folder.
    if (const char* dir = std::getenv("Z7K4_CLOCK_FRAMES"); dir != nullptr && last_)
      std::ofstream(std::string(dir) + "/run_" + std::to_string(++presses_) + ".pbm")
          << RemoteUiClient::frame_to_pbm(last_->frame);
    return ::testing::AssertionSuccess();
  }
  void drain(std::chrono::milliseconds d) {
    for (auto until = Clock::now() + d; Clock::now() < until;)
      if (auto r = receive(100ms); r && r->kind == Record::kFrame) last_ = r;
  }
  // What the sound holds, for a failure's message.
  std::string sound_summary() const {
    int rate = 0;
    const auto pcm = samples(0, &rate);
    int peak = 0;
    for (auto v : pcm) peak = std::max(peak, std::abs(int(v)));
    return std::to_string(pcm.size()) + " samples at " + std::to_string(rate) + " Hz, peak " + std::to_string(peak);
  }
  std::optional<Record> last_;
  int presses_ = 0;
  Clock::time_point launched_;
  // The sound written so far: its sample rate and the samples from sample `from` on.
  std::vector<std::int16_t> samples(std::size_t from, int* rate) const {
    std::ifstream f(wav_, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    *rate = bytes.size() >= kWavHeader ? (std::uint8_t(bytes[24]) | std::uint8_t(bytes[25]) << 8) : 0;
    std::vector<std::int16_t> out;
    for (std::size_t i = kWavHeader + 2 * from; i + 1 < bytes.size(); i += 2)
      out.push_back(static_cast<std::int16_t>(std::uint8_t(bytes[i]) | std::uint8_t(bytes[i + 1]) << 8));
    return out;
  }
  std::size_t samples_now() const {
    int rate = 0;
    return samples(0, &rate).size();
  }
  // Whether the samples hold a tone: 100 ms or more of 10 ms windows that swing above a
  // whisper and cross zero often (a key click is shorter).
  static bool tone_in(const std::vector<std::int16_t>& pcm, int rate) {
    const std::size_t window = static_cast<std::size_t>(rate > 0 ? rate / 100 : 220);
    int run = 0;
    for (std::size_t i = 0; i + window <= pcm.size(); i += window) {
      int peak = 0, crossings = 0;
      for (std::size_t k = i; k < i + window; ++k) {
        peak = std::max(peak, std::abs(int(pcm[k])));
        if (k > i && (pcm[k - 1] < 0) != (pcm[k] < 0)) ++crossings;
      }
      run = peak >= 500 && crossings >= 4 ? run + 1 : 0;
      if (run >= 10) return true;
    }
    return false;
  }
  // The clock's organiser: the main menu, the clock entry and the date taken as it stands.
  ::testing::AssertionResult organiser() {
    if (auto r = frame_becomes("first_screen"); !r) return r;
    for (std::uint8_t k : {KEY_SELECT, KEY_7})
      if (auto r = press(k); !r) return r;
    drain(4000ms);
    if (auto r = press(KEY_SELECT); !r) return r;
    drain(6000ms);  // the note's time-out: the organiser's menu
    return ::testing::AssertionSuccess();
  }
  // A tone in the sound written from sample `from` on, waited for until `until`; the wait.
  bool rings(std::size_t from, Clock::time_point since, Clock::time_point until, std::chrono::seconds* after) {
    int rate = 0;
    for (int second = 0; Clock::now() < until; ++second) {
      drain(1000ms);
      if (const char* dir = std::getenv("Z7K4_CLOCK_FRAMES"); dir != nullptr && last_ && second % 10 == 0)
        std::ofstream(std::string(dir) + "/wait_" + std::to_string(second) + ".pbm")
            << RemoteUiClient::frame_to_pbm(last_->frame);
      *after = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - since);
      if (tone_in(samples(from, &rate), rate)) return true;
    }
    return false;
  }
  std::filesystem::path wav_;
};

TEST_F(ClockRuns, ACountdownSetFromTheMenuRingsWhenItsMinuteHasRun) {
  ASSERT_TRUE(organiser());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(press(KEY_DOWN));
  ASSERT_TRUE(press(KEY_SELECT));  // the countdown timer
  ASSERT_TRUE(press(KEY_SELECT));  // its countdown: the time query
  for (std::uint8_t k : {KEY_0, KEY_0, KEY_0, KEY_1}) ASSERT_TRUE(press(k));
  ASSERT_TRUE(press(KEY_SELECT));  // 00:01: the note
  ASSERT_TRUE(press(KEY_SELECT));  // no note: it starts
  const auto started = Clock::now();
  drain(3000ms);  // the started note's sound, if any
  const std::size_t from = samples_now();
  // Within a bound that leaves room for a loaded machine's skipped ticks.
  std::chrono::seconds after{};
  ASSERT_TRUE(rings(from, started, started + 150s, &after))
      << "no alert within 150 s of the start; " << sound_summary() << "; " << emu_.output();
  EXPECT_GE(after.count(), 55) << "a minute of 2490 ticks, 59.8 s";
}

TEST_F(ClockRuns, AnAlarmSetThroughTheAlarmClockRingsAtItsMinute) {
  ASSERT_TRUE(organiser());
  ASSERT_TRUE(press(KEY_SELECT));  // the alarm clock: no alarm yet, its time
  for (std::uint8_t k : {KEY_0, KEY_9, KEY_0, KEY_2}) ASSERT_TRUE(press(k));
  ASSERT_TRUE(press(KEY_SELECT));  // 09:02: once or on weekdays
  ASSERT_TRUE(press(KEY_SELECT));  // once
  const auto set = Clock::now();
  drain(3000ms);
  const std::size_t from = samples_now();
  // The faked clock started at 09:00:05: 09:02 comes 115 s after the program's start.
  std::chrono::seconds after{};
  ASSERT_TRUE(rings(from, set, set + 170s, &after))
      << "the alarm did not ring; " << sound_summary() << "; " << emu_.output();
  EXPECT_GE(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - launched_).count(), 114)
      << "not before 09:02";
}

}  // namespace
