// The soft-note slots, their showing in idle and the idle tests. UI task.
#include "mmi/framework/notes/softnote.h"

#include "mmi/framework/anim/anim.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/status/softkey.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"

SoftnoteState Softnotes;

namespace {

constexpr int kWordEnabled = 145;
constexpr int kWordShown = 59;
constexpr int kWordKeypadLock = 66;
constexpr int kWordSuppressed = 39;
constexpr int kWordNoteSoftkeys = 61;  // 3: notes keep the application's softkeys
constexpr int kWordBusy = 151;         // 3: clearing does not pause the soft notes
constexpr int kWordHashRecall = 121;
constexpr std::uint16_t kApplIdle = 1;
constexpr std::uint16_t kEventSet = 1523;
constexpr std::uint16_t kEventRefresh = 501;
constexpr std::uint16_t kEventCleared = 1522;
constexpr std::uint16_t kEventRedraw = 1404;
constexpr std::uint16_t kEventShown = 1461;
constexpr std::uint16_t kEventTonePlay = 400;
constexpr std::uint16_t kEventToneStop = 401;
constexpr std::uint8_t kToneVolume = 241;
constexpr std::uint8_t kTagPlain = 0x50;
constexpr std::uint8_t kTagLayout1 = 0x51;

SoftnoteHooks g_hooks;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

bool idle_current() { return ui_word(UI_WORD_APPLICATION) == kApplIdle; }

bool digits_typed() {
  const std::uint8_t* d = g_hooks.idle_digits ? g_hooks.idle_digits() : nullptr;
  return d != nullptr && d[0] != 0;
}

void tone_stop() {
  if (Softnotes.tone != SOFTNOTE_NO_TONE) raise(kEventToneStop, 1, Softnotes.tone);
  Softnotes.tone = SOFTNOTE_NO_TONE;
}

void anim_end() {
  if (Softnotes.anim_type != SOFTNOTE_NONE) anim_stop(Softnotes.anim_slot);
  Softnotes.anim_slot = ANIM_NO_SLOT;
  Softnotes.anim_type = SOFTNOTE_NONE;
}

void slot_free(std::uint8_t type) {
  SoftnoteSlot& s = Softnotes.slot[type];
  if (s.data != nullptr) os_mem_free(s.data);
  s = SoftnoteSlot{};
}

constexpr SoftnoteType sk(std::uint32_t softkeys, std::uint8_t layout = 0) {
  return {softkeys, SOFTNOTE_NO_PICTURE, SOFTNOTE_NO_TONE, WIN_SOFTNOTE_ANIM, ANIM_NONE, layout};
}
constexpr SoftnoteType pic(std::uint32_t softkeys, std::uint16_t picture) {
  return {softkeys, picture, SOFTNOTE_NO_TONE, WIN_SOFTNOTE_ANIM, ANIM_NONE, 0};
}

}  // namespace

const std::array<SoftnoteType, SOFTNOTE_TYPES> SoftnoteTypeTable = {{
    sk(1),
    {89, SOFTNOTE_NO_PICTURE, SOFTNOTE_NO_TONE, WIN_SOFTNOTE_ANIM, 16, 1},  // the alarm rings with its bell
    sk(90, 1), pic(122, 102), pic(122, 104), pic(122, 105), pic(122, 106), sk(91), sk(54), sk(35),  // 2-9
    sk(29), sk(36), sk(37), sk(38), sk(86), sk(86), sk(31), sk(30), sk(188), sk(185),                // 10-19
    sk(186), sk(187), sk(184), sk(41, 1), sk(42, 1), sk(17, 1), sk(150), sk(151), sk(144), sk(64, 2),  // 20-29
    sk(61), sk(125), sk(124), sk(126), sk(127), sk(171), sk(169), sk(125), sk(124), sk(126),          // 30-39
    sk(127), sk(208),                                                                                  // 40-41
}};

void softnote_hooks_set(const SoftnoteHooks& hooks) { g_hooks = hooks; }

void softnote_reset() {
  for (std::uint8_t t = 0; t < SOFTNOTE_TYPES; ++t) slot_free(t);
  anim_end();
  Softnotes = SoftnoteState{};
  ui_word(kWordEnabled) = 0;
  ui_word(kWordShown) = 0;
}

void softnote_set(std::uint8_t type, void* data) {
  if (type >= SOFTNOTE_TYPES) {
    if (data != nullptr) os_mem_free(data);
    return;
  }
  SoftnoteSlot& s = Softnotes.slot[type];
  if (s.data != nullptr && s.data != data) os_mem_free(s.data);
  s.data = data;
  s.state = ui_word(kWordKeypadLock) != 0 ? SOFTNOTE_PENDING_LOCKED : SOFTNOTE_PENDING;
  raise(kEventSet);
  raise(kEventRefresh);
}

void softnote_clear(std::uint8_t type, std::uint8_t reason) {
  if (type > SOFTNOTE_NONE) return;
  auto clear = [reason](std::uint8_t t) {
    slot_free(t);
    raise(kEventCleared, 2, t, reason);
  };
  if (type == SOFTNOTE_NONE) {
    for (std::uint8_t t = 0; t < SOFTNOTE_TYPES; ++t)
      if (Softnotes.slot[t].state != SOFTNOTE_EMPTY) clear(t);
  } else if (type == 0) {
    if (Softnotes.shown == SOFTNOTE_NONE || ui_word(kWordSuppressed) == 1) return;
    clear(Softnotes.shown);
  } else {
    if (Softnotes.slot[type].state == SOFTNOTE_EMPTY) return;
    clear(type);
  }
  if ((reason == 1 || reason == 2) && ui_word(kWordBusy) != 3) {
    ui_word(kWordEnabled) = 0;
    os_timer_start(SOFTNOTE_TIMER, SOFTNOTE_TIMER_TICKS);
  }
  raise(kEventSet);
}

std::uint8_t softnote_pending() {
  if (!idle_current() || ui_word(kWordEnabled) != 1 || ui_word(kWordSuppressed) == 1 || digits_typed())
    return SOFTNOTE_NONE;
  const bool unlocked = ui_word(kWordKeypadLock) == 0;
  for (std::uint8_t t = 0; t < SOFTNOTE_TYPES; ++t) {
    const std::uint8_t s = Softnotes.slot[t].state;
    if (s == SOFTNOTE_PENDING_LOCKED || (s == SOFTNOTE_PENDING && unlocked)) return t;
  }
  return SOFTNOTE_NONE;
}

std::uint16_t softnote_current() { return softnote_pending(); }

std::uint16_t softnote_current_or_none() {
  const std::uint8_t t = softnote_pending();
  return t == SOFTNOTE_NONE ? 0 : t;
}

void softnote_show() {
  const std::uint8_t t = softnote_pending();
  if (t == SOFTNOTE_NONE) {
    if (Softnotes.shown != SOFTNOTE_NONE) {
      win_show(WIN_SOFTNOTE, nullptr);
      tone_stop();
      win_show(WIN_SOFTNOTE_ICON, nullptr);
      anim_end();
      raise(kEventRedraw);
      Softnotes.shown = SOFTNOTE_NONE;
      ui_word(kWordShown) = 0;
    }
  } else {
    const SoftnoteType& r = SoftnoteTypeTable[t];
    win_show(WIN_SOFTNOTE, Softnotes.slot[t].data);
    win_tag_set(WIN_SOFTNOTE, 0, r.layout == 1 ? kTagLayout1 : kTagPlain);
    if (idle_current() && ui_word(kWordNoteSoftkeys) != 3) softkey_set_show(static_cast<std::uint8_t>(r.softkeys));
    if (Softnotes.tone != r.tone) {
      tone_stop();
      if (r.tone != SOFTNOTE_NO_TONE) {
        raise(kEventTonePlay, 2, r.tone, kToneVolume);
        Softnotes.tone = r.tone;
      }
    }
    if (r.picture != SOFTNOTE_NO_PICTURE) {
      win_show(WIN_SOFTNOTE_ICON, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(r.picture)));
      win_attach(WIN_SOFTNOTE, 0, WIN_SOFTNOTE_ICON, 0, WIN_RELATE_LEFT, 0);
    } else {
      win_show(WIN_SOFTNOTE_ICON, nullptr);
    }
    if (Softnotes.anim_type != SOFTNOTE_NONE && Softnotes.anim_type != t) anim_end();
    if (r.animation != ANIM_NONE && Softnotes.anim_type != t) {
      Softnotes.anim_slot = anim_start(r.animation, Softnotes.slot[t].data, r.anim_window);
      if (Softnotes.anim_slot != ANIM_NO_SLOT) Softnotes.anim_type = t;
    }
    Softnotes.shown = t;
    ui_word(kWordShown) = 1;
  }
  if (idle_current()) raise(kEventShown);
}

void softnote_unlock() {
  if (ui_word(kWordKeypadLock) != 0 || Softnotes.shown == SOFTNOTE_NONE) return;
  for (SoftnoteSlot& s : Softnotes.slot)
    if (s.state == SOFTNOTE_PENDING_LOCKED) s.state = SOFTNOTE_PENDING;
}

std::uint16_t idle_hash_only() {
  const std::uint8_t* d = g_hooks.idle_digits ? g_hooks.idle_digits() : nullptr;
  return d != nullptr && d[0] == '#' && d[1] == 0 && ui_word(kWordHashRecall) == 1;
}

std::uint16_t key_is_dial_key() {
  switch (static_cast<std::uint8_t>(UiEventArgs.arg[0])) {
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10:
    case 13: case 15: case 18: case 25: case 26:
      return 1;
    default:
      return 0;
  }
}

std::uint16_t query_text_is_0_or_1() {
  if (!query_is_open()) return 0;
  const std::uint8_t* t = query_text_get();
  if (t == nullptr || t[0] == 0 || t[1] != 0) return 0;
  return t[0] == '1' ? 2 : t[0] == '0' ? 4 : 0;
}
