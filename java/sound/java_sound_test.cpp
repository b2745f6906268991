// The player on a real kernel: what it posts to the UI task for notes, loops, stops, gain and
// silent profiles, with a converter that records what it was handed.
#include "java/sound/java_sound.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "java/port/java_msg.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_test_kernel.h"

namespace {

// The bytes are copied during the call, so a test can compare them after the caller's buffer is
// gone.
struct Converted {
  std::vector<std::uint8_t> stream;
  std::size_t capacity;
};
std::vector<Converted> g_converted;
// When set, the converter still records the stream but answers null, the same answer a bad tone
// would get.
bool g_refuse = false;

// Returns a phone-heap block of header plus capacity, so a single note takes 16 + 300 = 316 bytes.
// The mark sits at index 16, just behind the zeroed header, so a request that pointed at the
// header would show 0 instead of 0xA5.
std::uint8_t* fake_converter(const std::uint8_t* stream, std::size_t length, std::size_t capacity) {
  g_converted.push_back({std::vector<std::uint8_t>(stream, stream + length), capacity});
  if (g_refuse) return nullptr;
  auto* block = static_cast<std::uint8_t*>(os_mem_alloc(JAVA_SOUND_LIST_HEADER + capacity));
  std::memset(block, 0, JAVA_SOUND_LIST_HEADER + capacity);
  block[JAVA_SOUND_LIST_HEADER] = 0xA5;  // marks the list's first byte
  return block;
}

// For code 412, args[0] is the address of a record that take() has already freed, so tests may
// compare args[1] and args[2] but must not follow args[0]. The record's own fields are copied out
// below for that reason.
struct Posted {
  std::uint16_t code;
  std::uintptr_t args[3];
  bool list_ok = false;  // a tone request whose list is the converter's
  std::uint8_t channel = 0, flags = 0;
  std::uint16_t length = 0;
};

class JavaSound : public os_test::KernelTest {
 protected:
  // The profile words are set before java_sound_init_gain, which takes the starting gain from the
  // ringing volume. Alert kind 1 is not one of the silent kinds, and a vibrating alert of 1 lets
  // tests see it go to 0 and come back.
  void SetUp() override {
    KernelTest::SetUp();
    start({JAVA_TASK, UI_TASK});
    g_converted.clear();
    g_refuse = false;
    java_sound_converter_set(fake_converter);
    ui_word(JAVA_UI_WORD_ALERT_KIND) = 1;
    ui_word(JAVA_UI_WORD_RING_VOLUME) = 9;
    ui_word(JAVA_UI_WORD_VIBRA) = 1;
    java([] { java_sound_init_gain(); });
  }
  // The release may still post a stop, so take() runs after it and frees those blocks while the
  // kernel still exists.
  void TearDown() override {
    java([] { java_sound_release(); });
    take();
    KernelTest::TearDown();
  }
  void java(std::function<void()> fn) { run_in(JAVA_TASK, std::move(fn)); }
  void ui(std::function<void()> fn) { run_in(UI_TASK, std::move(fn)); }
  // What reached the UI task since the last look; the blocks are released here.
  std::vector<Posted> take() {
    std::vector<Posted> out;
    const std::vector<OsMessage> got = received(UI_TASK);
    // received() hands back the old messages too, and their blocks are already freed. Starting at
    // seen_ keeps them from being read or freed twice.
    for (std::size_t i = seen_; i < got.size(); ++i) {
      auto* m = reinterpret_cast<EventMessage*>(got[i]);
      Posted p{ui_event_code(m->word), {m->args[0], m->args[1], m->args[2]}};
      if (p.code == 412) {
        auto* r = reinterpret_cast<ToneRecord*>(m->args[0]);
        p.list_ok = r->sequence[0] == 0xA5;
        p.channel = r->channel;
        p.flags = r->flags;
        p.length = r->length;
        // The list goes first, because its address is read from the record freed on the next line.
        os_mem_free(const_cast<std::uint8_t*>(r->sequence));
        os_mem_free(r);
      }
      os_mem_free(m);
      out.push_back(p);
    }
    seen_ = got.size();
    return out;
  }
  static std::vector<std::uint16_t> codes(const std::vector<Posted>& v) {
    std::vector<std::uint16_t> c;
    for (const Posted& p : v) c.push_back(p.code);
    return c;
  }
  std::size_t seen_ = 0;
};

TEST_F(JavaSound, ANoteIsARequestOnChannel3ThatDoesNotVibrateAndLoopsThreeTimes) {
  // 99 is neither 0 nor the profile's 1, so the later check for 0 also fails if the job never ran.
  std::uint16_t vibra_while = 99;
  java([&] {
    java_sound_play_note(13, 500, 3);
    vibra_while = ui_word(JAVA_UI_WORD_VIBRA);
  });
  std::vector<Posted> p = take();
  ASSERT_EQ(codes(p), std::vector<std::uint16_t>{412});
  EXPECT_TRUE(p[0].list_ok);
  EXPECT_EQ(p[0].channel, 3);
  EXPECT_EQ(p[0].flags, 12);
  EXPECT_EQ(p[0].length, JAVA_SOUND_NOTE_LIST);
  EXPECT_EQ(p[0].args[1], 242u);
  EXPECT_EQ(p[0].args[2], 64u);
  EXPECT_EQ(vibra_while, 0);
  ASSERT_EQ(g_converted.size(), 1u);
  EXPECT_EQ(g_converted[0].capacity, JAVA_SOUND_NOTE_LIST);

  // Two ends replay it, the third ends the sound; every end stops tone 42.
  for (int end = 1; end <= 3; ++end) {
    // The end is reported from the UI task, as the tone player would do it. With loops 3 the first
    // two ends give a stop and a new request, and the third gives the stop alone.
    ui([] { java_sound_tone_done(0); });
    p = take();
    if (end < 3) {
      ASSERT_EQ(codes(p), (std::vector<std::uint16_t>{401, 412})) << end;
      EXPECT_TRUE(java_sound_state().playing);
    } else {
      ASSERT_EQ(codes(p), std::vector<std::uint16_t>{401});
    }
    EXPECT_EQ(p[0].args[0], 42u);
  }
  EXPECT_FALSE(java_sound_state().playing);
  EXPECT_TRUE(java_sound_state().end_pending);
  EXPECT_EQ(ui_word(JAVA_UI_WORD_VIBRA), 1);
  // A late end changes nothing.
  ui([] { java_sound_tone_done(0); });
  EXPECT_TRUE(take().empty());
}

TEST_F(JavaSound, LoopCountZeroRepeatsUntilStoppedAndARingingToneGetsTheLongList) {
  const std::uint8_t tone[] = {2, 74, 58, 1, 2, 3};
  // The array holds six bytes but the length says 4, so the converter must see 2, 74, 58, 1 and
  // nothing after them.
  java([&] { java_sound_play_tone(tone, 4, 0); });
  std::vector<Posted> p = take();
  ASSERT_EQ(codes(p), std::vector<std::uint16_t>{412});
  EXPECT_EQ(p[0].length, JAVA_SOUND_TONE_LIST);
  ASSERT_EQ(g_converted.size(), 1u);
  EXPECT_EQ(g_converted[0].stream, std::vector<std::uint8_t>(tone, tone + 4));  // only the given length
  EXPECT_EQ(g_converted[0].capacity, JAVA_SOUND_TONE_LIST);
  // Five ends in a row each bring a stop and a replay, which a counter running down from 0 would
  // not give.
  for (int i = 0; i < 5; ++i) {
    ui([] { java_sound_tone_done(0); });
    EXPECT_EQ(codes(take()), (std::vector<std::uint16_t>{401, 412}));
  }
  java([] { java_sound_stop(); });
  EXPECT_EQ(codes(take()), std::vector<std::uint16_t>{401});
  EXPECT_FALSE(java_sound_state().playing);
  ui([] { java_sound_tone_done(0); });
  EXPECT_TRUE(take().empty());
  EXPECT_FALSE(java_sound_state().end_pending);  // a stop is no end
}

TEST_F(JavaSound, SilentProfilesGainZeroAndRefusedDataEndAtOnce) {
  struct Case {
    const char* what;
    std::uint16_t alert_kind;
    std::int32_t gain;  // -1: untouched
    bool refuse;
    std::int32_t length;
  };
  const Case cases[] = {
      {"alert kind 2", 2, -1, false, 3}, {"alert kind 3", 3, -1, false, 3}, {"alert kind 4", 4, -1, false, 3},
      {"gain 0", 1, 0, false, 3},        {"refused", 1, -1, true, 3},       {"negative length", 1, -1, false, -1},
  };
  const std::uint8_t tone[] = {2, 74, 58};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts again from an audible profile and a fresh gain, so the silence of one row,
    // such as gain 0, does not carry over into the next.
    ui_word(JAVA_UI_WORD_ALERT_KIND) = 1;
    java([&] {
      java_sound_init_gain();
      if (c.gain >= 0) java_sound_set_gain(c.gain);
    });
    // Drops whatever the preparation posted, so the check below sees only what the play call
    // sends.
    take();
    ui_word(JAVA_UI_WORD_ALERT_KIND) = c.alert_kind;
    g_refuse = c.refuse;
    java([&] { java_sound_play_tone(tone, c.length, 3); });
    // No request may reach the UI task, yet the sound counts as ended, so a Java listener is not
    // left waiting for a tone that never started.
    EXPECT_TRUE(codes(take()).empty());
    EXPECT_FALSE(java_sound_state().playing);
    EXPECT_TRUE(java_sound_state().end_pending);
  }
}

TEST_F(JavaSound, GainLevelsAndTheRunsEnd) {
  // Volume level 7 stands for gain 102. Setting 160 then moves the level to 9, because 160 lies
  // above level 8's 153 and within level 9's 204.
  ui_word(JAVA_UI_WORD_RING_VOLUME) = 7;
  java([] { java_sound_init_gain(); });
  EXPECT_EQ(java_sound_state().gain, 102);
  java([] { java_sound_set_gain(160); });
  EXPECT_EQ(java_sound_state().level, 9);
  EXPECT_EQ(java_sound_state().gain, 102);  // the gain read back is the run's first
  java([] { java_sound_set_gain(0); });
  // Gain 0 gets the silent level 255 in the player, although java_sound_level_of_gain(0) by itself
  // answers 6.
  EXPECT_EQ(java_sound_state().level, JAVA_SOUND_LEVEL_SILENT);

  // A note playing at the end of the run: stopped, the vibrating alert as it was.
  java([] { java_sound_set_gain(200); java_sound_play_note(4, 100, 1); });
  EXPECT_EQ(ui_word(JAVA_UI_WORD_VIBRA), 0);
  // Clears the note's own request, so that the single 401 below can only come from the release.
  take();
  java([] { java_sound_release(); });
  EXPECT_EQ(codes(take()), std::vector<std::uint16_t>{401});
  EXPECT_EQ(ui_word(JAVA_UI_WORD_VIBRA), 1);
}

}  // namespace
