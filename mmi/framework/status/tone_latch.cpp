// The tone latches. UI task.
#include "mmi/framework/status/tone_latch.h"

#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"

ToneLatchState ToneLatch;

namespace {

TonePlayFn g_play = nullptr;

void play(std::uint8_t volume, std::uint16_t tone) {
  if (g_play != nullptr) g_play(nullptr, volume, tone);
}

}  // namespace

void tone_latch_play_set(TonePlayFn fn) { g_play = fn; }

void tone_request_latch(std::uint16_t code, std::uint16_t first, std::uint16_t second) {
  if (code == TONE_LATCH_REQUEST) {
    if (ToneLatch.volume == TONE_VOLUME_BLOCK) return;
    ToneLatch.tone = first;
    ToneLatch.volume = second;
  } else if (code == TONE_LATCH_PASS_END) {
    if (ToneLatch.volume != TONE_VOLUME_NONE && ToneLatch.volume != TONE_VOLUME_BLOCK)
      play(static_cast<std::uint8_t>(ToneLatch.volume), ToneLatch.tone);
    ToneLatch.volume = TONE_VOLUME_NONE;
  }
}

void tone_event(std::uint16_t code) {
  switch (code) {
    case TONE_EVENT_FORGET:
      ToneLatch.stored = TONE_STORED_NONE;
      break;
    case TONE_EVENT_STORE:
      if (ToneLatch.stored != TONE_STORED_BLOCK) ToneLatch.stored = static_cast<std::uint16_t>(UiEventArgs.arg[0]);
      break;
    case TONE_EVENT_PLAY:
      if (ToneLatch.stored == TONE_STORED_NONE) {
        ToneLatch.stored = TONE_STORED_DEFAULT;
        ui_word(UI_WORD_TONE_MUTE) = 0;
      }
      if (ui_word(UI_WORD_TONE_MUTE) == 0 && ToneLatch.stored != TONE_STORED_BLOCK)
        play(TONE_VOLUME_STORED, ToneLatch.stored);
      ToneLatch.stored = TONE_STORED_NONE;
      break;
    default:
      break;
  }
}

void tone_latch_reset() { ToneLatch = {}; }

void tone_latch_services_install(UiServices& services) {
  // The UI task calls it only at the end of a pass, where the arguments do not matter.
  services.tone_request_latch = [](std::uint16_t code) { tone_request_latch(code, 0, 0); };
}
