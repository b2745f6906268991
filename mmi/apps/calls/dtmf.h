// DTMF: the queue of keypad characters sent as tones during a call, the post-dial part of a
// dialled number ('p' pause, 'w' wait, '+' location) and the automatic redial's attempt
// limit. UI task only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// The ring wraps over sent characters only: a character that finds every position waiting
// is dropped, so no queued character is overwritten.
inline constexpr std::size_t DTMF_QUEUE_CHARS = 36;
struct DtmfQueue {
  std::array<char, DTMF_QUEUE_CHARS> ring{};
  std::uint8_t write = 0;
  std::uint8_t read = 0;
  std::uint8_t waiting = 0;
  std::uint32_t dropped = 0;
};
extern DtmfQueue DtmfRing;

void dtmf_send(char character);
char dtmf_queue_next();
void dtmf_queue_clear();
std::uint16_t dtmf_queue_pending();  // rule guard 18
// Event 2504: the call server took a character; the next goes to the call DTMF addresses.
void dtmf_next_send();

// The post-dial part being played from dial_buffer.
struct PostDial {
  std::uint8_t index = 0;
  std::uint8_t slot = 0;
  bool first = true;
  bool note_shown = false;  // note 49, the tones being sent
};
extern PostDial PostDialState;
inline constexpr std::uint16_t POST_DIAL_PAUSE_TICKS = 104;  // 2.5 s
inline constexpr std::uint16_t POST_DIAL_TIMER = 61;
void post_dial_start(std::uint8_t slot);
void post_dial_step();
// Removes note 49, the tones being sent.
void post_dial_note_remove();
// Where a 'w' asks the user to confirm the rest of the part (the DTMF screen's query); unset,
// the part only waits.
void post_dial_confirm_set(void (*ask)(const char* rest));
// The pause is over (timer 61 in state 5): the 'p' is dropped and the part goes on.
void post_dial_pause_over();

inline constexpr std::uint8_t REDIAL_ATTEMPTS_MAX = 10;
void redial_attempts_set(std::uint8_t count);
// The attempt limit at the first attempt.
std::uint8_t redial_limit(bool automatic_redial_on);
