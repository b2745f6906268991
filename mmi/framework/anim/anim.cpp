// The three animation slots, their timer and the callbacks that draw the frames. UI task.
#include "mmi/framework/anim/anim.h"

#include <cstring>

#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_id.h"

AnimState Anim;

namespace {

// The dots' text: the owner's text and up to three dots, as an inline reference
// {4, 0xFF, UCS-2 ..., 0}.
constexpr std::size_t kDotsChars = 64;
using DotsBuffer = std::array<std::uint8_t, 2 + 2 * (kDotsChars + 1)>;
std::array<DotsBuffer, ANIM_SLOTS> g_dots{};

const void* picture_content(std::uint16_t picture) {
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(picture));
}

void dots_show(std::uint8_t s) {
  const AnimSlot& a = Anim.slot[s];
  DotsBuffer& b = g_dots[s];
  b[0] = 4;
  b[1] = 0xFF;
  std::size_t n = 0;
  const auto* text = static_cast<const std::uint8_t*>(
      text_resolve(static_cast<const std::uint8_t*>(a.data), ui_word(UI_WORD_LANGUAGE), true));
  const std::size_t room = kDotsChars - AnimTypeTable[0].parameter;
  for (; text != nullptr && n < room; ++n) {
    std::uint16_t c;
    std::memcpy(&c, text + 2 * n, sizeof c);
    if (c == 0) break;
    std::memcpy(b.data() + 2 + 2 * n, &c, sizeof c);
  }
  for (std::uint16_t i = 0; i < a.frame; ++i, ++n) {
    const std::uint16_t dot = '.';
    std::memcpy(b.data() + 2 + 2 * n, &dot, sizeof dot);
  }
  const std::uint16_t end = 0;
  std::memcpy(b.data() + 2 + 2 * n, &end, sizeof end);
  win_show(a.window, b.data());
}

bool dots(std::uint8_t command, std::uint8_t s) {
  AnimSlot& a = Anim.slot[s];
  const std::uint8_t most = AnimTypeTable[a.type].parameter;
  if (command == ANIM_CMD_STOP) return false;
  if (command == ANIM_CMD_STEP) a.frame = static_cast<std::uint16_t>(a.frame >= most ? 0 : a.frame + 1);
  dots_show(s);
  return true;
}

bool counter(std::uint8_t command, std::uint8_t s) {
  AnimSlot& a = Anim.slot[s];
  std::array<std::uint8_t, 4>& r = Anim.counter_record;
  switch (command) {
    case ANIM_CMD_START: {
      const std::uint16_t value = AnimTypeTable[a.type].parameter;
      r = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8), 2, s};
      return true;
    }
    case ANIM_CMD_STEP:
      r[3] = static_cast<std::uint8_t>(a.frame++);
      win_show(a.window, r.data());
      return true;
    default:
      win_show(a.window, nullptr);
      return false;
  }
}

bool pictures(std::uint8_t command, std::uint8_t s) {
  AnimSlot& a = Anim.slot[s];
  const AnimType& t = AnimTypeTable[a.type];
  const AnimPictureSet& set = AnimPictureSets[t.parameter];
  const std::uint16_t count = static_cast<std::uint16_t>(set.bytes / 2);
  if (command == ANIM_CMD_STOP) {
    win_show(a.window, nullptr);
    return false;
  }
  if (command == ANIM_CMD_START) {
    a.frame = 0;
    a.backwards = false;
    // Without a delay the first picture is there at once.
    if (a.delay == 0) return pictures(ANIM_CMD_STEP, s);
    return true;
  }
  if (count == 0) return false;
  if (a.frame >= count) a.frame = static_cast<std::uint16_t>(count - 1);
  win_show(a.window, picture_content(set.pictures[a.frame]));
  // A set of a single picture shows it once.
  if (set.bytes < 4) return false;
  const std::uint16_t last = static_cast<std::uint16_t>(count - 1);
  switch (t.mode) {
    case ANIM_MODE_BOUNCE:
      if (a.frame == last) a.backwards = true;
      if (a.frame == 0) a.backwards = false;
      a.frame = static_cast<std::uint16_t>(a.backwards ? a.frame - 1 : a.frame + 1);
      return true;
    case ANIM_MODE_ONCE:
      if (a.frame == last) return false;  // stays on the last picture
      ++a.frame;
      return true;
    default:
      a.frame = static_cast<std::uint16_t>(a.frame == last ? 0 : a.frame + 1);
      return true;
  }
}

bool any_running() {
  for (const AnimSlot& a : Anim.slot)
    if (a.type != ANIM_NONE && (a.delay > 0 || a.going)) return true;
  return false;
}

// Shows the next frame and notes whether the animation goes on.
void step(std::uint8_t s) {
  AnimSlot& a = Anim.slot[s];
  a.counter = 0;
  a.going = AnimTypeTable[a.type].callback(ANIM_CMD_STEP, s);
}

}  // namespace

// Types 2 to 14 take picture sets 0-12 in this order.
#define PICTURES(delay, period, set, mode) {pictures, delay, period, set, mode}
const std::array<AnimType, ANIM_TYPES> AnimTypeTable = {{
    {dots, 0, 12, 3, ANIM_MODE_DRAWS_TEXT},
    {counter, 0, 12, 108, 0},
    PICTURES(0, 5, 0, ANIM_MODE_ONCE),
    PICTURES(0, 6, 1, ANIM_MODE_ONCE),
    PICTURES(0, 5, 2, ANIM_MODE_ONCE),
    PICTURES(0, 5, 3, ANIM_MODE_ONCE),
    PICTURES(0, 5, 4, ANIM_MODE_ONCE),
    PICTURES(0, 5, 5, ANIM_MODE_ONCE),
    PICTURES(0, 4, 6, ANIM_MODE_ONCE),
    PICTURES(0, 4, 7, ANIM_MODE_ONCE),
    PICTURES(0, 4, 8, ANIM_MODE_ONCE),
    PICTURES(0, 5, 11, ANIM_MODE_ONCE),
    PICTURES(0, 4, 9, ANIM_MODE_ONCE),
    PICTURES(0, 5, 12, ANIM_MODE_ONCE),
    PICTURES(0, 4, 10, ANIM_MODE_ONCE),
    PICTURES(0, 4, 13, ANIM_MODE_LOOP),
    PICTURES(0, 5, 14, ANIM_MODE_LOOP),
    PICTURES(0, 4, 15, ANIM_MODE_ONCE),
    PICTURES(0, 5, 16, ANIM_MODE_ONCE),
    PICTURES(24, 3, 17, ANIM_MODE_ONCE),
    PICTURES(24, 4, 18, ANIM_MODE_ONCE),
    PICTURES(18, 1, 19, ANIM_MODE_ONCE),
    PICTURES(24, 3, 20, ANIM_MODE_ONCE),
    PICTURES(36, 5, 21, ANIM_MODE_ONCE),
    PICTURES(30, 5, 22, ANIM_MODE_ONCE),
    PICTURES(24, 4, 23, ANIM_MODE_ONCE),
    PICTURES(24, 5, 24, ANIM_MODE_ONCE),
    PICTURES(24, 4, 25, ANIM_MODE_ONCE),
    PICTURES(24, 3, 26, ANIM_MODE_ONCE),
    PICTURES(24, 4, 27, ANIM_MODE_ONCE),
    PICTURES(1, 3, 28, ANIM_MODE_ONCE),
    PICTURES(1, 5, 29, ANIM_MODE_ONCE),
    PICTURES(1, 5, 30, ANIM_MODE_ONCE),
}};
#undef PICTURES

std::uint8_t anim_start(std::uint8_t type, const void* data, std::uint8_t window) {
  if (type >= ANIM_TYPES) return ANIM_NO_SLOT;
  for (std::uint8_t s = 0; s < ANIM_SLOTS; ++s) {
    AnimSlot& a = Anim.slot[s];
    if (a.type != ANIM_NONE) continue;
    a = AnimSlot{};
    a.data = data;
    a.window = window;
    a.type = type;
    a.delay = AnimTypeTable[type].delay;
    a.going = AnimTypeTable[type].callback(ANIM_CMD_START, s);
    os_timer_start(ANIM_TIMER, 1);
    return s;
  }
  return ANIM_NO_SLOT;
}

void anim_stop(std::uint8_t slot) {
  if (slot >= ANIM_SLOTS) return;
  os_timer_stop(ANIM_TIMER);
  AnimSlot& a = Anim.slot[slot];
  if (a.type != ANIM_NONE) AnimTypeTable[a.type].callback(ANIM_CMD_STOP, slot);
  a = AnimSlot{};
  if (any_running()) os_timer_start(ANIM_TIMER, 1);
}

// The delay counts the ticks to the first frame: it is drawn on the tick the delay runs
// out, and then one every period.
void anim_tick() {
  for (std::uint8_t s = 0; s < ANIM_SLOTS; ++s) {
    AnimSlot& a = Anim.slot[s];
    if (a.type == ANIM_NONE) continue;
    if (a.delay > 0) {
      if (--a.delay == 0) step(s);
      continue;
    }
    if (!a.going) continue;
    if (++a.counter >= AnimTypeTable[a.type].period) step(s);
  }
  if (any_running()) os_timer_start(ANIM_TIMER, 1);
}

void anim_window_set(std::uint8_t slot, std::uint8_t window) {
  if (slot < ANIM_SLOTS) Anim.slot[slot].window = window;
}

std::uint8_t anim_draws_text(std::uint8_t type) { return type < ANIM_TYPES ? AnimTypeTable[type].mode : 0; }

void anim_reset() {
  os_timer_stop(ANIM_TIMER);
  Anim = AnimState{};
}

std::size_t two_digit_text(unsigned n, char* out) {
  if (n < 100) {
    out[0] = static_cast<char>('0' + n / 10);
    out[1] = static_cast<char>('0' + n % 10);
  }
  return 2;
}
