/*
 * Sends keypad characters to a call one at a time and plays the post-dial part held in Dial.buffer
 * through the same path. dtmf_send queues a character and, while word 91 is 0, hands it over at
 * once; dtmf_next_send then hands over one more per call until the queue is empty. post_dial_start
 * has to come before the steps, and word 90 records whether the part is sending, pausing or
 * waiting. The redial attempt limit is kept here too.
 */
#include "mmi/apps/calls/dtmf.h"

#include "mmi/apps/calls/call_list.h"
#include "mmi/apps/calls/dial_strings.h"
#include "mmi/apps/phonebook/pb_recall.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_words.h"

#include <cstring>

DtmfQueue DtmfRing;
PostDial PostDialState;

namespace {

std::uint8_t g_redial_attempts = REDIAL_ATTEMPTS_MAX;
void (*g_confirm)(const char* rest) = nullptr;

constexpr int WORD_DTMF = 91, WORD_POST_DIAL = 90, WORD_DATA_CALL = 68;
constexpr std::uint16_t DTMF_BLOCKED = 11;
constexpr std::uint16_t APPL_DTMF = 15;
constexpr std::uint16_t NOTE_SENT = 49, NOTE_SENT_TEXT = 62, TEXT_SENDING = 744;
constexpr std::uint16_t TEXT_LOCATION_BAD = 1253;

bool dtmf_character(char c) { return (c >= '0' && c <= '9') || c == '*' || c == '#'; }

void queue_put(char c) {
  DtmfQueue& q = DtmfRing;
  // The waiting count tells a full ring from an empty one, since write equals read in both cases.
  if (q.waiting == DTMF_QUEUE_CHARS) {
    ++q.dropped;
    return;
  }
  q.ring[q.write] = c;
  q.write = static_cast<std::uint8_t>((q.write + 1) % DTMF_QUEUE_CHARS);
  ++q.waiting;
}

void send_to_call(char c) {
  std::uint8_t slot = 0;
  call_list_query(16, &slot);
  call_raise(5403, 2, static_cast<unsigned char>(c), slot);
}

// Drops the first n characters of dial_buffer.
void buffer_drop(std::size_t n) {
  char* t = Dial.buffer.data();
  const std::size_t len = std::strlen(t);
  if (n > len) n = len;
  // The extra 1 moves the terminator as well: dropping 3 characters from "55p12" moves three bytes
  // and leaves "12".
  std::memmove(t, t + n, len - n + 1);
}

}  // namespace

void dtmf_send(char c) {
  if (ui_word(WORD_DATA_CALL) == 1) return;
  const std::uint16_t state = ui_word(WORD_DTMF);
  // The tone event is left out only when application 15 is in front and word 91 is not 11, so a
  // blocked key still raises it before the return below.
  if (!(ui_word(UI_WORD_APPLICATION) == APPL_DTMF && state != DTMF_BLOCKED))
    call_raise(7001, 2, 3, static_cast<unsigned char>(c));
  if (state == DTMF_BLOCKED) return;
  queue_put(c);
  // With word 91 at 1 a character is already on its way, so this one stays queued for
  // dtmf_next_send. Typing "12" from idle sends '1' now and leaves '2' waiting.
  if (state == 0) {
    call_raise(2507);
    send_to_call(dtmf_queue_next());
    ui_word(WORD_DTMF) = 1;
  }
}

char dtmf_queue_next() {
  DtmfQueue& q = DtmfRing;
  // 0 stands for an empty queue, which dtmf_next_send takes as the end of the run.
  if (q.waiting == 0) return 0;
  const char c = q.ring[q.read];
  q.read = static_cast<std::uint8_t>((q.read + 1) % DTMF_QUEUE_CHARS);
  --q.waiting;
  return c;
}

void dtmf_queue_clear() {
  const std::uint32_t dropped = DtmfRing.dropped;
  DtmfRing = DtmfQueue{};
  DtmfRing.dropped = dropped;
  call_raise(2505);
}

std::uint16_t dtmf_queue_pending() { return DtmfRing.waiting != 0 ? 1 : 0; }

void dtmf_next_send() {
  const char c = dtmf_queue_next();
  if (c == 0) {
    // Back at 0, the word lets the next dtmf_send hand its character over itself; left at 1, that
    // character would only be queued.
    ui_word(WORD_DTMF) = 0;
    call_raise(2514);
    return;
  }
  send_to_call(c);
}

void post_dial_note_remove() {
  call_raise(553, 1, NOTE_SENT_TEXT);
  call_raise(553, 1, NOTE_SENT);
  PostDialState.note_shown = false;
}

void post_dial_start(std::uint8_t slot) {
  // note_shown is carried over, so a part restarted while the note is up does not raise it again.
  PostDialState = PostDial{0, slot, true, PostDialState.note_shown};
  ui_word(WORD_POST_DIAL) = 2;
}

void post_dial_step() {
  PostDial& p = PostDialState;
  char* t = Dial.buffer.data();
  if (p.index >= std::strlen(t)) {
    // Text that is empty at the very first step only sets state 6; the end event 2502 is for a
    // part that has already taken a step.
    if (p.first) {
      ui_word(WORD_POST_DIAL) = 6;
    } else {
      post_dial_note_remove();
      call_raise(2502);
    }
    p.first = false;
    return;
  }
  p.first = false;
  const char c = t[p.index];
  switch (c) {
    case '+': {
      buffer_drop(p.index + 1u);
      p.index = 0;
      if (t[0] == 0) {
        ui_word(WORD_POST_DIAL) = 7;
        return;
      }
      // A location or speed-dial key: the number stored there is played instead.
      char number[CALL_NUMBER_DIGITS + 1] = {};
      const std::uint16_t failed = pb_post_dial_location(t, number, sizeof number);
      if (failed != 0) {
        call_note(failed);
        call_raise(2502);
        return;
      }
      dial_text_set(Dial.buffer, number);
      call_raise(APPL_REENTER);
      return;
    }
    case 'p':
      post_dial_note_remove();
      call_raise(7002, 2, POST_DIAL_TIMER, POST_DIAL_PAUSE_TICKS);
      // The 'p' stays at the front for post_dial_pause_over to drop: "5p12" at index 1 becomes
      // "p12".
      buffer_drop(p.index);
      p.index = 0;
      ui_word(WORD_POST_DIAL) = 5;
      return;
    case 'w':
      buffer_drop(p.index + 1u);
      p.index = 0;
      ui_word(WORD_POST_DIAL) = 3;
      if (t[0] != 0) {
        if (g_confirm != nullptr) g_confirm(t);
      } else {
        call_raise(1507);
      }
      return;
    default: break;
  }
  if (dtmf_character(c)) {
    ui_word(WORD_POST_DIAL) = 2;
    ui_word(63) = static_cast<unsigned char>(c);
    dtmf_send(c);
    // dtmf_send returns no result, so the two conditions that make it refuse a character are
    // tested again here.
    if (ui_word(WORD_DATA_CALL) == 1 || ui_word(WORD_DTMF) == DTMF_BLOCKED) {
      call_raise(2503);
    } else if (!p.note_shown) {
      call_note(TEXT_SENDING, NOTE_SENT);
      call_note_content(t, NOTE_SENT_TEXT);
      p.note_shown = true;
    }
  } else {
    // Any other character is passed over: event 2510 makes the DTMF screen take another step, and
    // the index moves on below.
    call_raise(2510);
  }
  ++p.index;
}

void post_dial_confirm_set(void (*ask)(const char* rest)) { g_confirm = ask; }

void post_dial_pause_over() {
  if (ui_word(WORD_POST_DIAL) != 5) return;
  if (Dial.buffer[0] == 'p') buffer_drop(1);
  PostDialState.index = 0;
  ui_word(WORD_POST_DIAL) = 2;
  post_dial_step();
}

void redial_attempts_set(std::uint8_t count) {
  // 10 and above are stored as 10, while 0 to 9 are stored as given.
  g_redial_attempts = count > 9 ? REDIAL_ATTEMPTS_MAX : count;
}

std::uint8_t redial_limit(bool automatic_redial_on) {
  if (!automatic_redial_on) return REDIAL_ATTEMPTS_MAX;
  return g_redial_attempts < REDIAL_ATTEMPTS_MAX ? g_redial_attempts : REDIAL_ATTEMPTS_MAX;
}
