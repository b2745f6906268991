#include "platform/drivers/tone_task.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "host/services/phone_heap.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_test_kernel.h"

namespace {

// What reached the tone generator: a note (index, volume), a symbol, or silence.
struct Sound {
  char kind;  // 'n' note, 'd' symbol, 'o' off
  std::uint8_t value;
  std::uint8_t volume;
  std::uint64_t tick;
};

struct Log {
  std::mutex mutex;
  std::vector<Sound> sounds;
  std::vector<std::uint16_t> ui;
};
Log& log_() {
  static Log l;
  return l;
}

void sound(char kind, std::uint8_t value, std::uint8_t volume) {
  std::lock_guard<std::mutex> lock(log_().mutex);
  log_().sounds.push_back({kind, value, volume, os_tick_count()});
}

class Tone : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    tone_reset();
    {
      std::lock_guard<std::mutex> lock(log_().mutex);
      log_().sounds.clear();
      log_().ui.clear();
    }
    ToneHooks h;
    h.dsp_tone_play = [](std::uint8_t i, std::uint8_t v) { sound('n', i, v); };
    h.dsp_dtmf_play = [](std::uint8_t s, std::uint8_t v) { sound('d', s, v); };
    h.dsp_tone_off = [] { sound('o', 0, 0); };
    h.ui_event_post = [](std::uint16_t word, std::uintptr_t, std::uintptr_t, std::uintptr_t) -> std::uint8_t {
      std::lock_guard<std::mutex> lock(log_().mutex);
      log_().ui.push_back(word & 0x1FFF);
      return 1;
    };
    tone_hooks_set(h);
    table_[TONE_TASK].entry = tone_task;
    start({2, TONE_TASK});
    run_in(2, [] { tone_init(true); });
    clear();
  }
  void TearDown() override {
    KernelTest::TearDown();
    tone_reset();
  }

  void in_task(std::function<void()> fn) { run_in(2, std::move(fn)); }
  void play(std::uint8_t id, std::uint8_t volume = TONE_VOLUME_SETTINGS, ToneRecord* record = nullptr) {
    in_task([=] { EXPECT_TRUE(tone_play(record, volume, id)); });
  }
  void stop(std::uint8_t id, ToneRecord* record = nullptr) {
    in_task([=] { EXPECT_TRUE(tone_stop(record, id)); });
  }
  // A caller's tone on a channel: its record from the phone heap; the sequence stays the
  // test's (ids from 72 on), so that the sanitizer sees every byte read past its end.
  ToneRecord* record(std::uint8_t channel, const std::vector<std::uint8_t>& sequence, std::uint8_t flags = 0) {
    auto* r = static_cast<ToneRecord*>(os_mem_alloc(sizeof(ToneRecord)));
    *r = ToneRecord{sequence.empty() ? nullptr : sequence.data(), channel, flags,
                    static_cast<std::uint16_t>(sequence.size())};
    return r;
  }
  std::vector<Sound> sounds() {
    std::lock_guard<std::mutex> lock(log_().mutex);
    return log_().sounds;
  }
  std::vector<Sound> notes() {
    std::vector<Sound> out;
    for (const Sound& s : sounds())
      if (s.kind == 'n' && s.value != 0) out.push_back(s);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(log_().mutex);
    log_().sounds.clear();
    log_().ui.clear();
  }
  std::size_t ui_count(std::uint16_t code) {
    std::lock_guard<std::mutex> lock(log_().mutex);
    std::size_t n = 0;
    for (std::uint16_t c : log_().ui) n += c == code;
    return n;
  }
};

TEST(ToneTable, GivenSequencesAndChannels) {
  const std::vector<std::uint8_t> tone5 = {0x00, 0x05, 0xFF, 0x4A, 0x0C, 0x06, 0x0B};
  const std::vector<std::uint8_t> tone11 = {0x00, 0x02, 0xFC, 0x0A, 0x80, 0x05, 0x03, 0x51,
                                            0x0A, 0x40, 0x0A, 0x06, 0x0A, 0x7F, 0x0B};
  auto bytes = [](std::uint8_t id) {
    const ToneRecord& r = tone_builtin(id);
    return std::vector<std::uint8_t>(r.sequence, r.sequence + r.length);
  };
  EXPECT_EQ(bytes(0), (std::vector<std::uint8_t>{0x00, 0xA7, 0x04, 0x0B}));
  EXPECT_EQ(bytes(1), (std::vector<std::uint8_t>{0x00, 0x04, 0xFF, 0x04, 0x0B}));
  EXPECT_EQ(bytes(4), (std::vector<std::uint8_t>{0x00, 0xA7, 0x0B, 0x0B}));
  EXPECT_EQ(bytes(5), tone5);
  EXPECT_EQ(bytes(11), tone11);
  for (std::uint8_t id = 0; id < TONE_BUILTIN_COUNT; ++id) {
    const ToneRecord& r = tone_builtin(id);
    std::uint8_t channel = 0;
    if (id <= 3) channel = 1;
    else if (id == 11 || (id >= 47 && id <= 59)) channel = 4;
    else if ((id >= 15 && id <= 20) || id == 45 || id == 46 || id >= 60) channel = 2;
    else if (id >= 42 && id <= 44) channel = 3;
    std::uint8_t flags = 0;
    if (id == 11 || id == 39 || id == 41 || (id >= 47 && id <= 59)) flags |= 8;
    if ((id >= 17 && id <= 20) || (id >= 42 && id <= 44) || id >= 60) flags |= 4;
    if (id == 21) flags |= 2;
    EXPECT_EQ(r.channel, channel) << int(id);
    EXPECT_EQ(r.flags, flags) << int(id);
    ASSERT_GT(r.length, 0) << int(id);
  }
  EXPECT_EQ(tone_frequency(0), 0);
  EXPECT_EQ(tone_frequency(7), 900);
  EXPECT_EQ(tone_frequency(17), 1000);
  EXPECT_EQ(tone_frequency(59), 1800);
  EXPECT_EQ(tone_frequency(60), 440);
  EXPECT_EQ(tone_frequency(72), 880);
  EXPECT_EQ(tone_frequency(84), 1760);
  EXPECT_EQ(tone_frequency(96), 3520);
  EXPECT_EQ(tone_frequency(101), 4699);
  EXPECT_EQ(tone_frequency(102), 0);
}

TEST_F(Tone, ToneFiveLoopsUntilStopped) {
  play(5);
  tick(12 * 10);
  const auto n = notes();
  ASSERT_EQ(n.size(), 11u);
  for (std::size_t i = 0; i < n.size(); ++i) {
    EXPECT_EQ(tone_frequency(n[i].value), 1000);
    EXPECT_EQ(n[i].volume, 4) << "channel 0's volume";
    if (i > 0) {
      EXPECT_EQ(n[i].tick - n[i - 1].tick, 12u);
    }
  }
  stop(5);
  clear();
  tick(60);
  EXPECT_TRUE(notes().empty());
  EXPECT_FALSE(tone_busy());
}

TEST_F(Tone, RingingInterruptsTheKeypadToneWhichResumesOrIsDropped) {
  struct Case {
    const char* what;
    std::uint8_t drop;
    bool resumes;
  } cases[] = {{"pauses channel 0", 0xFE, true}, {"drops channel 0", 0xFF, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::uint8_t> ring = {0x00, 0x02, c.drop, 0x4C, 0x05, 0x40, 0x03, 0x4C, 0x05, 0x0B};
    play(5);
    tick(30);
    clear();
    play(72, TONE_VOLUME_SETTINGS, record(2, ring));
    EXPECT_EQ(tone_current_channel(), 2);
    EXPECT_EQ(tone_channel_holds(0), c.resumes) << "paused, or dropped, while the ring plays";
    tick(13);
    auto n = notes();
    ASSERT_GE(n.size(), 2u);
    EXPECT_EQ(tone_frequency(n[0].value), 1200);
    EXPECT_EQ(tone_frequency(n[1].value), 1200);
    tick(30);
    n = notes();
    const bool resumed = n.size() > 2 && tone_frequency(n[2].value) == 1000;
    EXPECT_EQ(resumed, c.resumes);
    EXPECT_EQ(tone_channel_holds(0), c.resumes);
    stop(5);
    tick(2);
  }
  // A built-in ringing tone pauses the keypad tone too, until it is stopped.
  play(5);
  play(15);
  tick(20);
  EXPECT_EQ(tone_current_channel(), 2);
  stop(15);
  clear();
  tick(13);
  ASSERT_FALSE(notes().empty());
  EXPECT_EQ(tone_frequency(notes()[0].value), 1000);
  stop(5);
}

TEST_F(Tone, LowerChannelWaitsForTheHigherOne) {
  play(11);  // channel 4
  tick(2);
  play(9);   // channel 0 waits
  tick(2);
  EXPECT_EQ(tone_current_channel(), 4);
  EXPECT_TRUE(tone_channel_holds(0));
  tick(70);  // tone 11 is 60 ticks
  EXPECT_EQ(ui_count(TONE_UI_REPORT), 3u) << "start report 0x80, end report 0x7F and the end";
  bool played = false;
  for (const Sound& s : notes()) played |= tone_frequency(s.value) == 1000 && s.value == 10 && s.tick >= 60;
  EXPECT_TRUE(played) << "tone 9 played after tone 11";
}

TEST_F(Tone, BlockedRequestsAreDroppedUntilAReset) {
  in_task([] { tone_block(); });
  EXPECT_EQ(tone_block_state(), 2) << "blocked and reported";
  EXPECT_EQ(ui_count(TONE_UI_BLOCKED), 1u);
  play(9);
  play(5);
  tick(30);
  EXPECT_TRUE(notes().empty());
  EXPECT_FALSE(tone_busy());
  EXPECT_EQ(ui_count(TONE_UI_BLOCKED), 1u) << "reported once";
  in_task([] { tone_init(true); });
  EXPECT_EQ(tone_block_state(), 0);
  play(9);
  tick(2);
  EXPECT_EQ(notes().size(), 1u);
}

TEST_F(Tone, CallerIdsNeedARecord) {
  in_task([] {
    EXPECT_FALSE(tone_play(nullptr, TONE_VOLUME_SETTINGS, 64));
    EXPECT_FALSE(tone_play(nullptr, TONE_VOLUME_SETTINGS, 200));
    EXPECT_FALSE(tone_stop(nullptr, 64));
  });
  tick(5);
  EXPECT_TRUE(sounds().empty());
}

TEST_F(Tone, StreamedBytesQueueAndResume) {
  // Plays the request's byte, waits for the next streamed byte, takes it and starts again.
  const std::vector<std::uint8_t> seq = {0x0C, 0xA7, 0x05, 0x0D, 0x0E, 0x0B};
  ToneRecord* r = record(4, seq);
  play(72, 10, r);
  play(72, 17, r);  // queued while the first note plays
  play(72, 56, r);
  tick(5 * 3 + 2);
  std::vector<std::uint8_t> got;
  for (const Sound& s : notes()) got.push_back(s.value);
  EXPECT_EQ(got, (std::vector<std::uint8_t>{10, 17, 56}));
  EXPECT_TRUE(tone_channel_holds(4)) << "waiting for more";
  play(72, 60, r);  // resumes at once
  tick(6);
  got.clear();
  for (const Sound& s : notes()) got.push_back(s.value);
  EXPECT_EQ(got, (std::vector<std::uint8_t>{10, 17, 56, 60}));
  play(72, 0, r);  // the stream's end
  tick(2);
  EXPECT_FALSE(tone_channel_holds(4));
  EXPECT_FALSE(tone_busy());
}

TEST_F(Tone, HostileSequencesEndCleanly) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> seq;
    std::uint8_t volume;
    std::uint8_t scale;
  } cases[] = {
      {"no end byte", {0x00, 0x4A, 0x02}, 241, 10},
      {"a note without its duration", {0x00, 0x4A}, 241, 10},
      {"a loop of zero-duration notes", {0x05, 0xFF, 0x4A, 0x00, 0x06, 0x0B}, 241, 10},
      {"a loop of zero-duration symbols", {0x05, 0x00, 0x04, 0x31, 0x00, 0x06}, 241, 10},
      {"restart without a wait", {0x00, 0x07}, 241, 10},
      {"index 0xA5 at scale 30", {0xA5, 0x02, 0x0B}, 241, 30},
      {"the request's byte past the table", {0xA7, 0x02, 0x0B}, 200, 10},
      {"empty", {}, 241, 10},
      {"a mask without its operand", {0x02}, 241, 10},
      {"a stray loop end", {0x06, 0x06, 0x4A, 0x01}, 241, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear();
    const std::uint8_t scale = c.scale;
    in_task([scale] { tone_channel_scale(0, scale); });
    play(72, c.volume, record(0, c.seq));
    tick(5);
    EXPECT_FALSE(tone_channel_holds(0));
    EXPECT_EQ(tone_current_channel(), TONE_NO_CHANNEL);
    for (const Sound& s : sounds())
      if (s.kind == 'n') {
        EXPECT_LT(s.value, TONE_FREQUENCY_COUNT);
      }
  }
  // The phone is still responsive.
  clear();
  play(9);
  tick(2);
  EXPECT_EQ(notes().size(), 1u);
}

// Caller-built tones go back to the phone heap: ids 64..71 with their sequence, played to
// their end, stopped, or refused.
TEST_F(Tone, CallerSequencesAreReleasedWithTheirTone) {
  tick(2);
  const std::size_t before = PhoneHeapBytesFree();
  auto make = [] {
    auto* seq = static_cast<std::uint8_t*>(os_mem_alloc(6));
    const std::uint8_t bytes[] = {0x00, 0x4A, 0x02, 0x40, 0x20, 0x0B};
    std::memcpy(seq, bytes, sizeof bytes);
    auto* r = static_cast<ToneRecord*>(os_mem_alloc(sizeof(ToneRecord)));
    *r = ToneRecord{seq, 0, 0, 6};
    return r;
  };
  play(64, TONE_VOLUME_SETTINGS, make());  // played out
  tick(40);
  ToneRecord* stopped = make();
  play(65, TONE_VOLUME_SETTINGS, stopped);
  tick(1);
  stop(65, stopped);
  in_task([] { tone_channel_disable(0); });
  play(66, TONE_VOLUME_SETTINGS, make());  // refused: channel disabled
  tick(2);
  EXPECT_FALSE(tone_busy());
  EXPECT_EQ(PhoneHeapBytesFree(), before);
}

struct Effects {
  std::vector<std::string> calls;
  std::uint16_t word116 = 1;
};
Effects& effects() {
  static Effects e;
  return e;
}
void effect_note(const std::string& what) {
  std::lock_guard<std::mutex> lock(log_().mutex);
  effects().calls.push_back(what);
}

// Ringing channels: the UI hears of a ring's first two notes, the vibra pulses with the
// profile's setting 4, and a tone with light effects switches them off at its end.
TEST_F(Tone, RingHandlingAndEffects) {
  effects() = Effects{};
  ToneHooks h;
  h.dsp_tone_play = [](std::uint8_t i, std::uint8_t v) { sound('n', i, v); };
  h.dsp_tone_off = [] { sound('o', 0, 0); };
  h.ui_event_post = [](std::uint16_t word, std::uintptr_t, std::uintptr_t, std::uintptr_t) -> std::uint8_t {
    std::lock_guard<std::mutex> lock(log_().mutex);
    log_().ui.push_back(word & 0x1FFF);
    return 1;
  };
  h.ui_word_get = [](int n) -> std::uint16_t { return n == 116 ? effects().word116 : 0; };
  h.profile_vibra = [] { return std::uint8_t{4}; };
  h.profile_vibra_allowed = [] { return true; };
  h.vibra_allowed = [] { return true; };
  h.vibra = [](bool on) { effect_note(on ? "vibra on" : "vibra off"); };
  h.light = [](bool on) { effect_note(on ? "light on" : "light off"); };
  tone_hooks_set(h);
  // Light on, a ring of three notes, a pause, then the end with light effects off.
  const std::vector<std::uint8_t> ring = {0x00, 0x02, 0xFE, 0x0A, 0x01, 0x4A, 0x02, 0x4B,
                                          0x02, 0x4C, 0x02, 0x40, 0x02, 0x0B};
  play(72, TONE_VOLUME_SETTINGS, record(2, ring, TONE_FLAG_LIGHTS));
  tick(10);
  EXPECT_EQ(ui_count(7007), 1u);
  EXPECT_EQ(ui_count(7008), 1u);
  EXPECT_EQ(ui_count(7005), 1u) << "the end tells the UI";
  std::vector<std::string> calls;
  {
    std::lock_guard<std::mutex> lock(log_().mutex);
    calls = effects().calls;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"light on", "vibra on", "vibra off", "light off"}));
  EXPECT_FALSE(tone_busy());
  // The fixed volume byte skips the ring handling.
  clear();
  play(73, TONE_VOLUME_FIXED, record(2, ring));
  tick(10);
  EXPECT_EQ(ui_count(7007), 0u);
}

// Opcode 9 raises the volume step from 6 to the channel's volume, one step per 166 ticks.
TEST_F(Tone, TimedAscendingVolume) {
  in_task([] { tone_channel_volume(4, 9); });
  const std::vector<std::uint8_t> seq = {0x00, 0x09, 0x05, 0xFF, 0x4A, 0x53, 0x06, 0x0B};
  ToneRecord* r = record(4, seq);
  play(72, TONE_VOLUME_SETTINGS, r);
  std::vector<std::uint8_t> steps;
  for (int i = 0; i < 5; ++i) {
    steps.push_back(tone_channel_step(4));
    tick(166);
  }
  EXPECT_EQ(steps, (std::vector<std::uint8_t>{6, 7, 8, 9, 9}));
  stop(72, r);
  tick(1);
  EXPECT_FALSE(tone_busy());
}

}  // namespace
