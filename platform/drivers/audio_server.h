// The audio server and the audio path task (kernel task 15): the handset's audio state
// (accessory, volumes, speech and tone flags, the tone being played) turned into the DSP's
// audio register words, the path's timed state changes, and the tone generators the tone
// player drives, which reach the emulator's sound output.
//
// Kernel semaphore 15 guards the state between the audio task and callers in other tasks;
// the route update takes it itself and is never entered with it held.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

inline constexpr std::uint8_t AUDIO_TASK = 15;
inline constexpr std::uint8_t AUDIO_HW_TASK = 3;  // receives the accessory parameters
inline constexpr std::size_t AUDIO_ACCESSORIES = 4;
inline constexpr std::size_t AUDIO_IMAGE_WORDS = 12;
inline constexpr std::uint8_t AUDIO_VOLUME_MAX = 9;
inline constexpr std::uint8_t AUDIO_VOLUME_DEFAULT = 5;
inline constexpr std::uint16_t AUDIO_FLAGS_DEFAULT = 46;
inline constexpr std::size_t AUDIO_PARAM_MESSAGE_BYTES = 84;
inline constexpr std::size_t AUDIO_PARAM_VALUES_PER_MESSAGE = 39;

// Flags word bits.
inline constexpr std::uint16_t AUDIO_SPEECH = 1u << 0;
inline constexpr std::uint16_t AUDIO_SPEECH_B = 1u << 1;
inline constexpr std::uint16_t AUDIO_SPEECH_C = 1u << 2;
inline constexpr std::uint16_t AUDIO_LOUDSPEAKER = 1u << 4;
inline constexpr std::uint16_t AUDIO_TONE_BUZZER = 1u << 8;
inline constexpr std::uint16_t AUDIO_TONE_DSP = 1u << 9;
inline constexpr std::uint16_t AUDIO_SWEEP = 1u << 10;
inline constexpr std::uint16_t AUDIO_BUZZER = 1u << 11;
inline constexpr std::uint16_t AUDIO_TONE_START = 1u << 12;
inline constexpr std::uint16_t AUDIO_FIXED_LEVEL = 1u << 13;
inline constexpr std::uint16_t AUDIO_DOWNLINK_HOLD = 1u << 14;
inline constexpr std::uint16_t AUDIO_UPLOAD = 1u << 15;

// The DSP register types of the image's words, in order.
inline constexpr std::array<std::uint8_t, AUDIO_IMAGE_WORDS> AUDIO_WORD_TYPES = {8, 9, 48, 28, 38, 33, 34, 35, 36, 37, 41, 46};
inline constexpr std::uint8_t AUDIO_TYPE_COMMIT = 47;

// What the server reaches outside: the DSP interface (register writes and the link flag), the
// settings, the emulator's tone output and its audio window, and the ASIC's audio output.
// Unset: writes are taken, the link is up, settings are missing, output goes nowhere.
struct AudioHooks {
  std::uint8_t (*dsp_audio_reg_set)(std::uint8_t type, std::uint16_t value, bool send) = nullptr;
  bool (*dsp_link_up)() = nullptr;
  bool (*setting_read)(std::uint16_t id, std::uint8_t* bytes, std::size_t n) = nullptr;
  void (*testsound_tone)(int amplitude, int frequency) = nullptr;
  void (*audio_window)(const char* text) = nullptr;
  void (*asic_audio_output)(bool on) = nullptr;
  std::uint8_t (*clock_mode)() = nullptr;
};
void audio_hooks_set(const AudioHooks& hooks);

// Entry of kernel task 15.
void audio_task();

void audio_server_init();
void audio_accessory_set(std::uint8_t accessory);
void audio_detect_stage_set(std::uint8_t stage);
void audio_hold_on();
void audio_hold_off();
void audio_speech_on();
void audio_speech_off();
void audio_switch_c_on();   // bit 2
void audio_switch_c_off();
void audio_switch_b_on();   // bit 1
void audio_switch_b_off();
void audio_loudspeaker_on();  // bit 4
void audio_loudspeaker_off();
// 255 at the top, 254 at the bottom; else the new volume.
std::uint8_t audio_volume_up();
std::uint8_t audio_volume_down();
std::uint8_t audio_volume_get();

// A swept tone: frequencies in Hz, step in Hz, period and duration in ms.
struct AudioSweep {
  std::uint16_t start;
  std::uint16_t end;
  std::uint16_t step;
  std::uint16_t period;
  std::uint16_t duration;
  bool buzzer;
};
void audio_sweep_start(const AudioSweep& sweep);

// The tone generators (tone player, any task).
void dsp_tone_play(std::uint8_t index, std::uint8_t volume);
void dsp_dtmf_play(std::uint8_t symbol, std::uint8_t volume);
void dsp_tone_off();
void audio_clock_mode_copy();
void audio_output_select(bool on);

void audio_route_update();
void audio_path_print();

// State for tests and the status window.
std::uint16_t audio_flags();
std::uint8_t audio_uplink_state();
std::uint8_t audio_downlink_state();
std::uint8_t audio_accessory();
std::array<std::uint16_t, AUDIO_IMAGE_WORDS> audio_image_written();
std::uint16_t audio_tone_frequency();
// The two DSP frequencies of a DTMF symbol (row 16 for anything else).
void audio_dtmf_frequencies(std::uint8_t symbol, std::uint16_t* low, std::uint16_t* high);
// Tests.
void audio_reset();
