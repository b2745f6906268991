#include "platform/drivers/audio_server.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/drivers/asic.h"
#include "platform/drivers/hw_services.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_test_kernel.h"
#include "platform/kernel/os_timer.h"
#include "port/byte_order.h"

namespace {

struct Write {
  std::uint8_t type;
  std::uint16_t value;
  bool send;
};

struct Dsp {
  std::mutex mutex;
  std::vector<Write> writes;
  std::vector<std::pair<int, int>> tones;
  bool refuse = false;
  bool link = true;
};
Dsp& dsp() {
  static Dsp d;
  return d;
}

class Audio : public os_test::KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    audio_reset();
    {
      std::lock_guard<std::mutex> lock(dsp().mutex);
      dsp().writes.clear();
      dsp().tones.clear();
      dsp().refuse = false;
      dsp().link = true;
    }
    AudioHooks h;
    h.dsp_audio_reg_set = [](std::uint8_t type, std::uint16_t value, bool send) -> std::uint8_t {
      std::lock_guard<std::mutex> lock(dsp().mutex);
      if (dsp().refuse) return 0;
      dsp().writes.push_back({type, value, send});
      return 1;
    };
    h.dsp_link_up = [] { return dsp().link; };
    h.testsound_tone = [](int a, int f) {
      std::lock_guard<std::mutex> lock(dsp().mutex);
      dsp().tones.emplace_back(a, f);
    };
    audio_hooks_set(h);
    table_[AUDIO_TASK].entry = audio_task;
    start({2, 3, AUDIO_TASK});
    in_task([] { audio_server_init(); });
  }
  void TearDown() override {
    for (OsMessage m : received(AUDIO_HW_TASK)) os_mem_free(reinterpret_cast<void*>(m));
    KernelTest::TearDown();
    audio_reset();
  }
  void in_task(std::function<void()> fn) { run_in(2, std::move(fn)); }
  std::vector<Write> take_writes() {
    std::lock_guard<std::mutex> lock(dsp().mutex);
    auto w = dsp().writes;
    dsp().writes.clear();
    return w;
  }
  std::vector<std::pair<int, int>> tones() {
    std::lock_guard<std::mutex> lock(dsp().mutex);
    return dsp().tones;
  }
};

// Changed words go out in the image's order, the two control words with send, then a commit.
TEST_F(Audio, ChangedWordsGoOutInOrderThenACommit) {
  auto first = take_writes();
  ASSERT_FALSE(first.empty()) << "the first update writes the image";
  EXPECT_EQ(first.back().type, AUDIO_TYPE_COMMIT);
  std::size_t at = 0;
  for (const Write& w : first) {
    if (w.type == AUDIO_TYPE_COMMIT) break;
    while (at < AUDIO_WORD_TYPES.size() && AUDIO_WORD_TYPES[at] != w.type) ++at;
    ASSERT_LT(at, AUDIO_WORD_TYPES.size()) << "type " << int(w.type) << " out of order";
    EXPECT_EQ(w.send, at < 2);
  }
  in_task([] { audio_route_update(); });
  EXPECT_TRUE(take_writes().empty()) << "nothing changed";

  // Speech on: the uplink starts on timer 152 with the portable's microphone.
  in_task([] { audio_speech_on(); });
  EXPECT_EQ(audio_uplink_state(), 1);
  tick(2);
  EXPECT_EQ(audio_uplink_state(), 2);
  EXPECT_EQ(audio_image_written()[0], 0x9002) << "MIC_HP";
  EXPECT_EQ(audio_downlink_state(), 2);
  EXPECT_EQ(audio_image_written()[1] >> 12, 0xA);
  in_task([] { audio_speech_off(); });
  EXPECT_EQ(audio_uplink_state(), 3);
  tick(2);
  EXPECT_EQ(audio_uplink_state(), 0);
  EXPECT_EQ(audio_downlink_state(), 0);
}

TEST_F(Audio, RefusedWriteRetriesOnItsTimerAndNoLinkWritesNothing) {
  take_writes();
  {
    std::lock_guard<std::mutex> lock(dsp().mutex);
    dsp().refuse = true;
  }
  in_task([] { audio_speech_on(); });
  EXPECT_EQ(os_timer_state(155), OS_TIMER_ARMED);
  {
    std::lock_guard<std::mutex> lock(dsp().mutex);
    dsp().refuse = false;
  }
  tick(2);
  const auto w = take_writes();
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back().type, AUDIO_TYPE_COMMIT);
  EXPECT_EQ(audio_image_written()[0], 0x9002);

  {
    std::lock_guard<std::mutex> lock(dsp().mutex);
    dsp().link = false;
  }
  in_task([] { audio_speech_off(); });
  tick(3);
  EXPECT_TRUE(take_writes().empty()) << "the DSP link is down";
}

TEST_F(Audio, VolumeStaysWithinItsRange) {
  std::vector<std::uint8_t> ups, downs;
  in_task([&] {
    for (int i = 0; i < 6; ++i) ups.push_back(audio_volume_up());
    for (int i = 0; i < 11; ++i) downs.push_back(audio_volume_down());
  });
  EXPECT_EQ(ups, (std::vector<std::uint8_t>{6, 7, 8, 9, 255, 255}));
  EXPECT_EQ(downs, (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1, 0, 254, 254}));
  EXPECT_EQ(audio_volume_get(), 0);
}

// A new accessory's parameters go to task 3 in 84-byte messages of at most 39 values.
TEST_F(Audio, AccessoryParametersAreUploadedInMessages) {
  in_task([] { audio_accessory_set(1); });
  in_task([] { audio_accessory_set(0); });
  in_task([] { audio_accessory_set(7); });  // not an accessory: ignored
  EXPECT_EQ(audio_accessory(), 0);
  const auto blocks = received(AUDIO_HW_TASK);
  ASSERT_EQ(blocks.size(), 3u) << "headset: 24 values; portable: 39 + 11";
  const std::uint8_t want_length[] = {50, 80, 24};
  const std::uint16_t want_address[] = {0x0180, 0x0100, 0x0100 + 39};
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    auto* b = reinterpret_cast<const std::uint8_t*>(blocks[i]);
    EXPECT_EQ(load_le16(b), 2);
    EXPECT_EQ(b[2], want_length[i]);
    EXPECT_EQ(b[3], 'Q');
    EXPECT_EQ(load_be16(b + 4), want_address[i]);
  }
  // Values are big-endian after the address; the portable's second block continues the first.
  auto* p1 = reinterpret_cast<const std::uint8_t*>(blocks[1]);
  auto* p2 = reinterpret_cast<const std::uint8_t*>(blocks[2]);
  EXPECT_EQ(load_be16(p2 + 6), load_be16(p1 + 6 + 2 * 38) + 0x21);
}

TEST_F(Audio, TonesReachTheOutputByTheirPath) {
  struct Case {
    std::uint8_t index, volume;
    std::uint16_t routing;  // bits 8, 9 and 11
    std::pair<int, int> out;
  } cases[] = {
      {17, 4, AUDIO_TONE_DSP, {4, 1000}},
      {7, 5, AUDIO_TONE_BUZZER | AUDIO_BUZZER, {5, 900}},
      {72, 10, AUDIO_TONE_BUZZER | AUDIO_BUZZER, {10, 880}},
      {0, 4, 0, {0, 0}},
      {17, 255, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.index));
    in_task([&c] {
      dsp_tone_play(17, 3);  // something sounding first
      dsp_tone_play(c.index, c.volume);
    });
    EXPECT_EQ(audio_flags() & (AUDIO_TONE_BUZZER | AUDIO_TONE_DSP | AUDIO_BUZZER), c.routing);
    EXPECT_EQ(tones().back(), c.out);
    // The route drives the buzzer itself with the tone's frequency, or switches it off.
    const bool buzzer = (c.routing & AUDIO_BUZZER) != 0;
    EXPECT_EQ((asic_reg(ASIC_VIBRA_BUZZER) & ASIC_BUZZER_ON) != 0, buzzer);
    EXPECT_EQ(buzzer_divider(), buzzer ? (260000000u / c.out.second + 5) / 10 : 0u);
  }
  std::uint16_t low = 0, high = 0;
  audio_dtmf_frequencies('5', &low, &high);
  EXPECT_EQ(low, 770);
  EXPECT_EQ(high, 1336);
  audio_dtmf_frequencies('#', &low, &high);
  EXPECT_EQ(low, 941);
  EXPECT_EQ(high, 1477);
  audio_dtmf_frequencies('x', &low, &high);
  EXPECT_EQ(low + high, 0);
  in_task([] { dsp_dtmf_play('1', 6); });
  EXPECT_EQ(tones().back(), std::make_pair(6, 1209));
  in_task([] { dsp_tone_off(); });
  EXPECT_EQ(tones().back(), std::make_pair(0, 0));
}

TEST_F(Audio, SweptToneStepsToItsEnd) {
  in_task([] { audio_sweep_start(AudioSweep{1000, 1400, 200, 240, 0, false}); });
  tick(42);
  EXPECT_EQ(tones().back(), std::make_pair(5, 1200));
  tick(10);
  EXPECT_EQ(tones().back(), std::make_pair(5, 1400));
  tick(10);
  EXPECT_EQ(tones().back(), std::make_pair(0, 0));
  EXPECT_EQ(audio_flags() & AUDIO_SWEEP, 0);
}

}  // namespace
