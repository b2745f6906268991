// The tone player, kernel task 6: built-in tones by id and tones that callers build, each a
// small byte-code sequence interpreted on one of five channels. A higher channel interrupts a
// lower one, which resumes afterwards unless the interrupting tone drops it. Notes go to the
// audio server's tone generator; tones can also drive the lights and the vibra.
//
// Requests come from any task through the task's ring; the task alone steps the channels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/drivers/hw_kbd.h"

inline constexpr std::uint8_t TONE_TASK = 6;
inline constexpr std::size_t TONE_CHANNELS = 5;
inline constexpr std::size_t TONE_BUILTIN_COUNT = 64;     // ids 0..63
inline constexpr std::uint8_t TONE_DYNAMIC_SEQUENCE_LAST = 71;  // ids 64..71 own their sequence too
inline constexpr std::size_t TONE_FREQUENCY_COUNT = 102;
inline constexpr std::size_t TONE_STREAM_QUEUE = 32;
// Opcodes one step may run before it must wait: a sequence that loops without waiting (notes
// of duration 0 between a loop's ends) is ended with a trace instead of holding the phone.
inline constexpr unsigned TONE_STEP_BUDGET = 512;
inline constexpr std::uint8_t TONE_NO_CHANNEL = 255;

// Record flags.
inline constexpr std::uint8_t TONE_FLAG_ON_DISABLED = 1;  // plays on a disabled channel
inline constexpr std::uint8_t TONE_FLAG_SURVIVES_BLOCK = 2;
inline constexpr std::uint8_t TONE_FLAG_LIGHTS = 4;       // drives light effects, off at its end
inline constexpr std::uint8_t TONE_FLAG_REPORT_END = 8;   // its end is reported to the UI (1350)

// Request volume bytes with a meaning of their own.
inline constexpr std::uint8_t TONE_VOLUME_FIXED = 240;     // no ring handling
inline constexpr std::uint8_t TONE_VOLUME_SETTINGS = 241;

// A tone: its sequence, the channel and flags, and the sequence's length in bytes (stepping
// past it ends the tone).
struct ToneRecord {
  const std::uint8_t* sequence;
  std::uint8_t channel;
  std::uint8_t flags;
  std::uint16_t length;
};

// A request, from the phone heap; the task releases it. Kinds below.
struct ToneRequest {
  ToneRecord* record;
  std::uint8_t id;
  std::uint8_t kind;
  std::uint8_t sub;
  std::uint8_t volume;
};
inline constexpr std::uint8_t TONE_KIND_RESET = 1;  // sub 0 reset, sub 1 block
inline constexpr std::uint8_t TONE_KIND_PLAY = 2;
inline constexpr std::uint8_t TONE_KIND_STOP = 3;
inline constexpr std::uint8_t TONE_KIND_STEP = 4;      // timer 41
inline constexpr std::uint8_t TONE_KIND_RAMP = 5;      // timer 42
inline constexpr std::uint8_t TONE_KIND_CONTINUE = 6;  // timer 43
inline constexpr std::uint16_t TONE_TIMER_STEP = 41;
inline constexpr std::uint16_t TONE_TIMER_RAMP = 42;
inline constexpr std::uint16_t TONE_TIMER_CONTINUE = 43;
inline constexpr std::uint16_t TONE_TIMER_LIGHTS = 48;  // the UI's lights timer

// UI events.
inline constexpr std::uint16_t TONE_UI_REPORT = 1350;  // (tone id, code): an effect or the end (13)
inline constexpr std::uint16_t TONE_UI_BLOCKED = 1351;

// The tone generator the notes go to (the audio server), the UI, the lights and vibra, and
// the profile's settings. Each unset entry does nothing or answers 0 / false; the settings
// answer the defaults below.
struct ToneHooks {
  void (*dsp_tone_play)(std::uint8_t index, std::uint8_t volume) = nullptr;
  void (*dsp_dtmf_play)(std::uint8_t symbol, std::uint8_t volume) = nullptr;
  void (*dsp_tone_off)() = nullptr;
  UiEventPoster ui_event_post = nullptr;
  std::uint16_t (*ui_word_get)(int n) = nullptr;
  void (*ui_word_set)(int n, std::uint16_t value) = nullptr;
  std::uint8_t (*profile_vibra)() = nullptr;    // the profile's vibra setting (1, 2, 4, ...)
  bool (*profile_vibra_allowed)() = nullptr;
  bool (*accessory_attached)() = nullptr;
  bool (*vibra_allowed)() = nullptr;
  bool (*call_active)() = nullptr;
  void (*vibra)(bool on) = nullptr;
  void (*light)(bool on) = nullptr;  // light channel 0
  void (*lights_update)() = nullptr;
  std::uint8_t (*ringing_volume)() = nullptr;  // 255: ringing off
  std::uint8_t (*keypad_tone)() = nullptr;     // 4: keypad tones on
  std::uint8_t (*warning_volume)() = nullptr;
  std::uint16_t (*setting_1808)() = nullptr;
};
inline constexpr std::uint8_t TONE_DEFAULT_RINGING_VOLUME = 5;
inline constexpr std::uint8_t TONE_DEFAULT_KEYPAD_TONE = 4;
inline constexpr std::uint8_t TONE_DEFAULT_WARNING_VOLUME = 5;
void tone_hooks_set(const ToneHooks& hooks);

// Entry of kernel task 6.
void tone_task();

// Any task. Without a record, built-in ids 0..63 only (others refused: false). For ids above
// 63 the record (and for 64..71 its sequence) is the caller's phone-heap block, which the
// task releases when the tone ends or is refused.
bool tone_play(ToneRecord* record, std::uint8_t volume, std::uint8_t id);
bool tone_stop(ToneRecord* record, std::uint8_t id);
void tone_channel_enable(std::uint8_t n);
void tone_channel_disable(std::uint8_t n);
void tone_channel_volume(std::uint8_t n, std::uint8_t volume);
// The channel's frequency scale in tenths (10: as written), for transposing players.
void tone_channel_scale(std::uint8_t n, std::uint8_t tenths);
void tone_init(bool skip_settings);
void tone_block();
bool tone_busy();

// The built-in tones and the frequency table (0 for an index past it).
const ToneRecord& tone_builtin(std::uint8_t id);
std::uint16_t tone_frequency(std::uint16_t index);

// State for tests and traces.
std::uint8_t tone_current_channel();
bool tone_channel_holds(std::uint8_t n);
std::uint8_t tone_channel_step(std::uint8_t n);
std::uint8_t tone_block_state();
// Tests: every variable back to its state at load.
void tone_reset();
