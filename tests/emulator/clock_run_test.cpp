// The clock's timers in the whole emulator on the remote user interface, under a faked PC time
// (faketime; the kernel tick stays on real time): a countdown of one minute and an alarm set
// through the clock menu ring when their time has come, heard in the WAV file the sound goes to;
// a snoozed alarm rings again at its minute after the handset was switched off and on (the
// second run faked to just before it); a reminder stored for the next minute alerts when due.
// The alarm's and the reminder's soft notes are matched with goldens that
// tools/images/clock_frames.py composes. A partner's call over the running stopwatch leaves it
// counting and gives its screen back.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/services/shell_files.h"
#include "platform/pmm/ee_emu.h"
#include "platform/pmm/ee_var.h"
#include "platform/pmm/flash.h"
#include "port/byte_order.h"
#include "tests/emulator/partner_buttons.h"
#include "tests/emulator/remote_screen.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The remote user interface's key codes.
constexpr std::uint8_t KEY_DOWN = 23, KEY_SELECT = 25, KEY_BACK = 26, KEY_END = 15, KEY_0 = 10, KEY_1 = 1, KEY_2 = 2, KEY_7 = 7,
                       KEY_9 = 9;
constexpr std::size_t kWavHeader = 44;
// The day every run is faked on, and the time of day the fixture's first run starts at.
constexpr const char* kDay = "2031-05-06";
constexpr int kFirstStart = 9 * 3600 + 5;
constexpr std::size_t kStatusRows = 9;  // idle's status line, where the alarm's icon stands

std::string faked_at(int time_of_day) {
  char text[40];
  std::snprintf(text, sizeof text, "@%s %02d:%02d:%02d", kDay, time_of_day / 3600, time_of_day / 60 % 60,
                time_of_day % 60);
  return text;
}

// Seconds from 1 January 2050 of a time on the faked day (2031-05-06 is 6815 days before).
std::int32_t phone_time(int time_of_day) {
  constexpr std::int32_t kDayStart = -6815 * 86400;
  return kDayStart + time_of_day;
}

class ClockRuns : public remote_screen::RemoteScreen {
 protected:
  void SetUp() override {
    wav_ = emu_.dir() / "sound.wav";
    emu_.set_env("Z7K4_AUDIO", "wav:" + wav_.string());
    emu_.set_prefix({"faketime", "-f", faked_at(kFirstStart)});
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
  // A clean exit, `between` on the files the run left, and a second start faked to begin at
  // `time_of_day`, its sound in a file of its own.
  ::testing::AssertionResult restart_at(int time_of_day, const std::function<::testing::AssertionResult()>& between = {}) {
    std::string err;
    peer_.send_raw({4, 0, 96, 0, 0, 0, 0, 0}, &err);
    if (const int rc = emu_.wait_exit(60s); rc != 0)
      return ::testing::AssertionFailure() << "the first run ended with " << rc << "; " << emu_.output();
    phone_up_ = false;
    last_.reset();
    while (peer_.receive(0ms)) {
    }
    if (between)
      if (auto r = between(); !r) return r;
    wav_ = emu_.dir() / "sound2.wav";
    emu_.set_env("Z7K4_AUDIO", "wav:" + wav_.string());
    emu_.set_prefix({"faketime", "-f", faked_at(time_of_day)});
    launched_ = Clock::now();
    if (!emu_.start(args_)) return ::testing::AssertionFailure() << "no second start; " << emu_.output();
    return ::testing::AssertionSuccess();
  }
  // The frames until idle shows (below the status line) and the phone says it is up.
  ::testing::AssertionResult becomes_idle() {
    for (auto until = Clock::now() + 60s; Clock::now() < until;) {
      if (auto r = receive(500ms); r && r->kind == Record::kFrame) last_ = r;
      if (phone_up_ && idle_below_status()) return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "idle never showed; " << emu_.output();
  }
  // The faked time of day now, in the run that began at `start`.
  int faked_now(int start) const {
    return start + static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - launched_).count());
  }
  // Whether the last frame shows idle below the status line (the first screen's golden there).
  bool idle_below_status() const {
    static const std::string golden =
        remote_screen::pixels_of(remote_screen::read_file(std::filesystem::path(Z7K4_GOLDEN_DIR) / "first_screen.pbm"));
    if (!last_ || golden.empty()) return false;
    const std::string shown = remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(last_->frame));
    return shown.size() == golden.size() && shown.compare(kStatusRows * 96, std::string::npos, golden,
                                                          kStatusRows * 96, std::string::npos) == 0;
  }
  // Back to idle, at most `times` presses (a press more in idle would open the names).
  ::testing::AssertionResult back_to_idle(int times) {
    for (int i = 0; i < times && !idle_below_status(); ++i) {
      if (auto r = press(KEY_BACK); !r) return r;
      drain(1500ms);
    }
    if (idle_below_status()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "not back in idle after " << times << " presses";
  }
  // The alarm clock's time typed as four digits, then once.
  ::testing::AssertionResult alarm_once(const std::vector<std::uint8_t>& digits) {
    if (auto r = press(KEY_SELECT); !r) return r;  // the alarm clock: no alarm yet, its time
    for (std::uint8_t k : digits)
      if (auto r = press(k); !r) return r;
    if (auto r = press(KEY_SELECT); !r) return r;  // once or on weekdays
    return press(KEY_SELECT);                      // once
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
  ASSERT_TRUE(alarm_once({KEY_0, KEY_9, KEY_0, KEY_2}));  // 09:02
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

// The ringing alarm's note shows in idle, where its right softkey snoozes: the tone stops, and
// the clock alarm, ten minutes on at its whole minute, is kept across a switch-off.
TEST_F(ClockRuns, ASnoozedAlarmRingsAgainAtItsMinuteAfterARestart) {
  ASSERT_TRUE(organiser());
  ASSERT_TRUE(alarm_once({KEY_0, KEY_9, KEY_0, KEY_2}));  // 09:02
  drain(3000ms);
  ASSERT_TRUE(back_to_idle(4));
  const auto set = Clock::now();
  std::chrono::seconds after{};
  ASSERT_TRUE(rings(samples_now(), set, set + 170s, &after)) << "the alarm did not ring; " << sound_summary();
  // The note with the time it rang at, its bell swinging: the frames come back to its first
  // picture.
  ASSERT_TRUE(frame_becomes("alarm_note_0902"));
  ASSERT_TRUE(press(KEY_BACK));  // Snooze
  const int snoozed_at = faked_now(kFirstStart);
  const std::size_t from = samples_now();
  drain(6000ms);
  int rate = 0;
  const auto pcm = samples(from, &rate);
  const std::size_t settle = static_cast<std::size_t>(rate / 2);
  EXPECT_FALSE(tone_in(std::vector<std::int16_t>(pcm.begin() + std::min(settle, pcm.size()), pcm.end()), rate))
      << "the tone goes on after Snooze; " << sound_summary();
  // Ten minutes from the press, taken down to its minute; the second run starts 40 s before.
  const int minute = (snoozed_at + 600) / 60 * 60;
  ASSERT_TRUE(restart_at(minute - 40));
  const auto relaunched = launched_;
  ASSERT_TRUE(becomes_idle());
  drain(3000ms);  // the power-up's own sounds, if any
  ASSERT_TRUE(rings(samples_now(), relaunched, relaunched + 120s, &after))
      << "the snoozed alarm did not ring after the restart; " << sound_summary() << "; " << emu_.output();
  EXPECT_GE(after.count(), 35) << "not before its minute";
}

// A reminder with an alarm, stored as the slot store and slot map hold it: a head slot {day,
// alarm, kind, first text slot + 1} and one text slot (charset 1, ASCII); the run started just
// before its minute plays the reminder's alert and shows its text as a soft note when it is due.
TEST_F(ClockRuns, AStoredReminderAlertsAtItsMinute) {
  constexpr int kAlarm = 9 * 3600 + 60;  // 09:01
  ASSERT_TRUE(phone_up());
  ASSERT_TRUE(restart_at(kAlarm - 40, [this]() -> ::testing::AssertionResult {
    ShellSetWorkingDirectory(emu_.dir().string());
    flash_reset_for_test();
    if (!dev_flash_init()) return ::testing::AssertionFailure() << "no page files in " << emu_.dir();
    ee_init();
    std::array<std::uint8_t, 40> map{};
    map[0] = 255;  // a head
    map[1] = 254;  // the last (and only) text slot of its chain
    std::array<std::uint8_t, 12> head{}, text{};
    store_le32(head.data(), static_cast<std::uint32_t>(phone_time(0)));
    store_le32(head.data() + 4, static_cast<std::uint32_t>(phone_time(kAlarm)));
    head[9] = 2;  // slot 1
    text[0] = 1;
    std::memcpy(text.data() + 1, "Dentist", 7);
    if (!ee_var_write(map.data(), map.size(), 1871) ||
        !ee_var_write(head.data(), head.size(), 1872, {EE_PATH_INDEX, 0, 0}) ||
        !ee_var_write(text.data(), text.size(), 1872, {EE_PATH_INDEX, 1, 0}))
      return ::testing::AssertionFailure() << "the reminder's variables were not written";
    flash_lock_final();
    if (!flash_pages_save()) return ::testing::AssertionFailure() << "the page files were not saved";
    return ::testing::AssertionSuccess();
  }));
  ASSERT_TRUE(becomes_idle());
  drain(3000ms);  // the power-up's own sounds, if any
  const auto up = launched_;
  std::chrono::seconds after{};
  ASSERT_TRUE(rings(samples_now(), up, up + 120s, &after))
      << "the reminder did not alert; " << sound_summary() << "; " << emu_.output();
  EXPECT_GE(after.count(), 35) << "not before its minute";
  EXPECT_TRUE(frame_becomes("reminder_note_dentist")) << "the reminder's text as a note over idle";
}

// The running stopwatch takes a split from its right softkey: the split's line is listed and
// stays while the time above it moves on. The line is found as rows that changed with the
// split, are drawn and stay the same from frame to frame while the time moves.
TEST_F(ClockRuns, TheRunningStopwatchListsASplitAndRunsOn) {
  auto pixels = [this] { return last_ ? remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(last_->frame)) : std::string(); };
  auto row_blank = [](const std::string& p, std::size_t y) { return p.compare(y * 96, 96, std::string(96, '0')) == 0; };
  auto row_same = [](const std::string& a, const std::string& b, std::size_t y) { return a.compare(y * 96, 96, b, y * 96, 96) == 0; };
  ASSERT_TRUE(organiser());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(press(KEY_DOWN));
  ASSERT_TRUE(press(KEY_SELECT));  // the stopwatch: its first menu
  ASSERT_TRUE(press(KEY_SELECT));  // split timing: ready
  ASSERT_TRUE(press(KEY_SELECT));  // start
  drain(2000ms);
  const std::string before_split = pixels();
  ASSERT_EQ(before_split.size(), 96u * 65u);
  ASSERT_TRUE(press(KEY_BACK));  // split
  drain(1000ms);
  const std::string first = pixels();
  drain(1500ms);
  const std::string second = pixels();
  ASSERT_EQ(first.size(), 96u * 65u);
  ASSERT_EQ(second.size(), 96u * 65u);
  EXPECT_NE(first, second) << "the time stands still";
  std::size_t listed = 0;
  for (std::size_t y = kStatusRows; y < 65; ++y)
    if (!row_same(before_split, first, y) && !row_blank(first, y) && row_same(first, second, y)) ++listed;
  EXPECT_GE(listed, 5u) << "no line of a listed split";
}


// A partner calling while the stopwatch runs (its call button pressed through
// Z7K4_PARTNER_BUTTONS, as the calls' runs do): the call takes the screen, the stopwatch is asked
// to leave and its counter runs on; END rejects the call and the stopwatch's screen comes back,
// its split still listed and its time gone on by the call's length.
class ClockRunsWithCalls : public ClockRuns {
 protected:
  std::string settings() const override { return "TraceFilter=ALL\nTraceLog=1\n"; }
  void SetUp() override {
    partners_.use(emu_);
    ClockRuns::SetUp();
  }
  void partner_button() const { partners_.press('1'); }
  // The partner registers with the simulated network: its first press and the network's answer
  // are the partner task's first two messages.
  ::testing::AssertionResult partner_registers() {
    if (auto shown = frame_becomes("first_screen"); !shown) return shown;
    if (!trace_reaches("Function=ServStateInterrupt", 1)) return ::testing::AssertionFailure() << "no registration";
    if (!trace_reaches("UI_SIM_INIT_OK", 1)) return ::testing::AssertionFailure() << "no SIM start-up";
    if (auto up = phone_up(); !up) return up;
    partner_button();
    if (!trace_reaches(kPartnerMessage, 2)) return ::testing::AssertionFailure() << "the partner did not register";
    return ::testing::AssertionSuccess();
  }
  static constexpr const char* kPartnerMessage = PartnerButtons::kMessage;
  PartnerButtons partners_;
};

// The lines of text between the status line and the soft keys (rows with ink inside the
// stopwatch's box, its border columns left out), each cut into its characters: the runs of
// columns with ink, every character as its columns' pixels.
struct TextLine {
  std::size_t top = 0, bottom = 0;
  std::vector<std::string> glyphs;
};
constexpr std::size_t kSoftkeyTop = 54;
std::vector<TextLine> text_lines(const std::string& p) {
  constexpr std::size_t kLeft = 2, kRight = 94;
  auto ink = [&](std::size_t y, std::size_t x) { return p[y * 96 + x] == '1'; };
  auto row_has_ink = [&](std::size_t y) {
    for (std::size_t x = kLeft; x < kRight; ++x)
      if (ink(y, x)) return true;
    return false;
  };
  auto row_full = [&](std::size_t y) {
    for (std::size_t x = kLeft; x < kRight; ++x)
      if (!ink(y, x)) return false;
    return true;
  };
  std::vector<TextLine> lines;
  for (std::size_t y = kStatusRows; y < kSoftkeyTop;) {
    if (!row_has_ink(y) || row_full(y)) {
      ++y;
      continue;
    }
    TextLine line;
    line.top = y;
    while (y < kSoftkeyTop && row_has_ink(y) && !row_full(y)) ++y;
    line.bottom = y;
    std::string glyph;
    for (std::size_t x = kLeft; x <= kRight; ++x) {
      std::string column;
      bool any = false;
      for (std::size_t r = line.top; x < kRight && r < line.bottom; ++r) {
        column += ink(r, x) ? '1' : '0';
        any = any || ink(r, x);
      }
      if (any) {
        glyph += column;
      } else if (!glyph.empty()) {
        line.glyphs.push_back(glyph);
        glyph.clear();
      }
    }
    lines.push_back(line);
  }
  return lines;
}

TEST_F(ClockRunsWithCalls, TheStopwatchRunsOnThroughACallAndComesBack) {
  auto pixels = [this] { return last_ ? remote_screen::pixels_of(RemoteUiClient::frame_to_pbm(last_->frame)) : std::string(); };
  // The running time is the first line, "H:MM:SS.hh" (ten characters); the split's line follows.
  constexpr std::size_t kTimeGlyphs = 10, kHours = 0, kTensOfSeconds = 5;
  ASSERT_TRUE(partner_registers());
  ASSERT_TRUE(organiser());
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(press(KEY_DOWN));
  ASSERT_TRUE(press(KEY_SELECT));  // the stopwatch: its first menu
  ASSERT_TRUE(press(KEY_SELECT));  // split timing: ready
  ASSERT_TRUE(press(KEY_SELECT));  // start
  const auto started = Clock::now();
  drain(1500ms);
  ASSERT_TRUE(press(KEY_BACK));  // split
  drain(1000ms);
  const std::string before = pixels();
  ASSERT_EQ(before.size(), 96u * 65u);
  const auto shown = text_lines(before);
  ASSERT_GE(shown.size(), 2u) << "no time and split lines";
  ASSERT_EQ(shown[0].glyphs.size(), kTimeGlyphs) << "the running time's line";
  // Under ten seconds: the tens of seconds are a 0, as the hours are.
  ASSERT_EQ(shown[0].glyphs[kTensOfSeconds], shown[0].glyphs[kHours]) << "the time before the call";
  const TextLine split = shown[1];

  // The call takes the screen with its own soft keys (those of the incoming-call golden: the
  // call screen over an application has no bars beside it, so only its keys' rows are compared).
  partner_button();
  const std::string call_keys = remote_screen::golden_pixels("incoming_12345").substr(kSoftkeyTop * 96);
  ASSERT_FALSE(call_keys.empty());
  bool calling = false;
  for (auto until = Clock::now() + 30s; !calling && Clock::now() < until;)
    if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
      last_ = r;
      const std::string p = pixels();
      const auto lines = text_lines(p);
      calling = p.substr(kSoftkeyTop * 96) == call_keys &&
                std::none_of(lines.begin(), lines.end(), [&](const TextLine& l) { return l.glyphs == split.glyphs; });
    }
  ASSERT_TRUE(calling) << "the call did not take the screen with its soft keys";
  // The call rings until the watch has run 20 s, then END rejects it.
  std::this_thread::sleep_for(std::max(std::chrono::milliseconds(0),
                                       std::chrono::duration_cast<std::chrono::milliseconds>(started + 20s - Clock::now())));
  ASSERT_TRUE(tap(KEY_END));
  const auto rejected = Clock::now();
  // The stopwatch is back once its split's line stands where it stood; the query comes back
  // with the text it had, and the next refresh (4 ticks on) writes the time again.
  bool back = false;
  for (auto until = Clock::now() + 30s; !back && Clock::now() < until;) {
    if (auto r = receive(200ms); r && r->kind == Record::kFrame) {
      last_ = r;
      const auto lines = text_lines(pixels());
      back = lines.size() >= 2 && lines[1].top == split.top && lines[1].glyphs == split.glyphs;
    }
  }
  ASSERT_TRUE(back) << "the stopwatch with its split never came back";
  const auto back_at = Clock::now();
  drain(1000ms);
  const auto lines = text_lines(pixels());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[1].glyphs, split.glyphs) << "the split is still listed";
  ASSERT_EQ(lines[0].glyphs.size(), kTimeGlyphs) << "the running time's line after the call";
  EXPECT_NE(lines[0].glyphs[kTensOfSeconds], lines[0].glyphs[kHours])
      << "under ten seconds " << std::chrono::duration_cast<std::chrono::seconds>(back_at - rejected).count()
      << " s after the call: the watch stood still while the call had the screen";
  drain(1500ms);
  EXPECT_NE(text_lines(pixels()).front().glyphs, lines[0].glyphs) << "the time stands still after the call";
}

}  // namespace
