// The tone latches: at most one requested tone is played per UI pass, and a stored tone
// that a later event plays. UI task only.
#pragma once
#include <cstdint>

#include "mmi/framework/task/ui_services.h"

inline constexpr std::uint16_t TONE_LATCH_REQUEST = 7001;  // (tone, volume)
inline constexpr std::uint16_t TONE_LATCH_PASS_END = 402;
inline constexpr std::uint16_t TONE_EVENT_FORGET = 470;
inline constexpr std::uint16_t TONE_EVENT_STORE = 471;     // argument 1: the tone
inline constexpr std::uint16_t TONE_EVENT_PLAY = 472;
inline constexpr std::uint16_t TONE_VOLUME_NONE = 255;     // nothing pending
inline constexpr std::uint16_t TONE_VOLUME_BLOCK = 254;    // no further requests this pass
inline constexpr std::uint16_t TONE_STORED_NONE = 0;
inline constexpr std::uint16_t TONE_STORED_BLOCK = 253;
inline constexpr std::uint16_t TONE_STORED_DEFAULT = 11;
inline constexpr std::uint8_t TONE_VOLUME_STORED = 241;
inline constexpr int UI_WORD_TONE_MUTE = 105;  // non-zero: the stored tone is not played

struct ToneLatchState {
  std::uint16_t tone = 0;
  std::uint16_t volume = TONE_VOLUME_NONE;
  std::uint16_t stored = TONE_STORED_NONE;
};
extern ToneLatchState ToneLatch;

// The tone task's request (record or null, volume byte, tone id); until the tone task's
// module fills it in, nothing is played.
using TonePlayFn = void (*)(const void* record, std::uint8_t volume, std::uint16_t tone);
void tone_latch_play_set(TonePlayFn fn);

void tone_request_latch(std::uint16_t code, std::uint16_t first, std::uint16_t second);
// 470, 471 and 472; argument 1 of the event being run is the tone for 471.
void tone_event(std::uint16_t code);
// Both latches empty (tests and start-up).
void tone_latch_reset();
// Start-up: points the UI task's end-of-pass latch here.
void tone_latch_services_install(UiServices& services);
