// The note stack: drawing a note's parts, pushing and closing levels. UI task.
#include "mmi/framework/notes/note.h"

#include "mmi/framework/anim/anim.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_timer.h"

NoteStack Notes;

namespace {

constexpr std::uint16_t kEventNoteShowing = 554;
constexpr std::uint16_t kEventRefresh = 501;
constexpr std::uint16_t kEventToneLatch = 7001;
constexpr std::uint16_t kEventTonePlay = 400;
constexpr std::uint16_t kEventToneStop = 401;
constexpr std::uint16_t kEventLightsOff = 7005;
constexpr std::uint8_t kToneVolume = 241;
constexpr std::uint8_t kKindLightsOff = 17;
constexpr std::uint8_t kAlertPictureWindow = 81;  // WIN_INCOMING_CALL_ICON
constexpr std::uint16_t kModeLeftPicture = 0x28;   // display modes that put the animation on the left
constexpr std::uint16_t kLanguageKeepsRight = 25;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}

NoteLevel& top() { return Notes.level[Notes.levels - 1]; }

const void* picture_content(std::uint16_t picture) {
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(picture));
}

// The right-to-left display modes put a note's picture and animation on the left.
bool picture_on_left() {
  return (ui_word(UI_WORD_DISPLAY_MODE) & kModeLeftPicture) != 0 && ui_word(UI_WORD_LANGUAGE) != kLanguageKeepsRight;
}

// Shows one part; answers its animation slot.
std::uint8_t note_draw(std::uint8_t kind, const void* data) {
  const NoteKindRow& r = NoteKindTable[kind];
  const bool animated = r.animation != ANIM_NONE;
  const bool text = r.text_window != NOTE_NO_WINDOW && !(animated && anim_draws_text(r.animation) == ANIM_MODE_DRAWS_TEXT);
  if (text) win_show(r.text_window, data);
  const bool picture = r.picture != NOTE_NO_PICTURE && r.picture_window != NOTE_NO_WINDOW;
  if (picture) {
    win_show(r.picture_window, picture_content(r.picture));
    if (r.picture_window == kAlertPictureWindow && text && data != nullptr && !animated)
      win_attach(r.text_window, 0, r.picture_window, 0, WIN_RELATE_LEFT, 0);
    // The information note's picture shares the full area with its text: as the text's
    // neighbour it ends the text's lines before the picture instead of under it.
    else if (r.picture_window == WIN_NOTE_ICON && text && data != nullptr && !animated)
      win_attach(r.text_window, 0, r.picture_window, 0, picture_on_left() ? WIN_RELATE_LEFT : WIN_RELATE_RIGHT, 0);
  }
  std::uint8_t slot = ANIM_NO_SLOT;
  if (animated) {
    slot = anim_start(r.animation, data, r.anim_window);
    if (slot != ANIM_NO_SLOT && r.relation != NOTE_NO_RELATION) {
      const std::uint8_t base = picture ? r.picture_window : r.text_window;
      win_attach(base, 0, r.anim_window, 0, picture_on_left() ? WIN_RELATE_LEFT : WIN_RELATE_RIGHT, 0);
    }
  }
  if (r.tone != NOTE_NO_TONE) {
    raise(kEventToneLatch, 2, 0, 255);
    raise(kEventTonePlay, 2, r.tone, kToneVolume);
  }
  if (r.timeout != 0 && (r.flags & (NOTE_MODAL | NOTE_PART)) == 0) os_timer_start(NOTE_TIMER, r.timeout);
  return slot;
}

void level_draw(NoteLevel& l) {
  for (std::uint8_t i = 0; i < l.parts; ++i) l.part[i].anim_slot = note_draw(l.part[i].kind, l.part[i].data);
}

// Takes a level off the screen: its windows, animations and tones.
void level_undraw(NoteLevel& l) {
  os_timer_stop(NOTE_TIMER);
  for (std::uint8_t i = 0; i < l.parts; ++i) {
    NotePart& p = l.part[i];
    const NoteKindRow& r = NoteKindTable[p.kind];
    if (p.anim_slot != ANIM_NO_SLOT) anim_stop(p.anim_slot);
    p.anim_slot = ANIM_NO_SLOT;
    if (r.text_window != NOTE_NO_WINDOW) win_show(r.text_window, nullptr);
    if (r.picture_window != NOTE_NO_WINDOW) win_show(r.picture_window, nullptr);
    if (r.anim_window != NOTE_NO_WINDOW) win_show(r.anim_window, nullptr);
    if (r.tone != NOTE_NO_TONE) raise(kEventToneStop, 1, r.tone);
  }
}

bool level_has(const NoteLevel& l, std::uint8_t kind) {
  for (std::uint8_t i = 0; i < l.parts; ++i)
    if (l.part[i].kind == kind) return true;
  return false;
}

}  // namespace

void note_show(std::uint8_t kind, const void* data) {
  if (kind >= NOTE_KINDS) return;
  raise(kEventNoteShowing);
  const NoteKindRow& r = NoteKindTable[kind];
  if ((r.flags & NOTE_PART) != 0 && Notes.levels > 0) {
    NoteLevel& l = top();
    if (l.parts >= NOTE_PARTS) return;  // a fourth part is ignored
    l.part[l.parts++] = {kind, data, note_draw(kind, data)};
  } else {
    if (Notes.levels == NOTE_LEVELS) {
      // The top note gives way unless its kind keeps its place; never a third level.
      if (NoteKindTable[top().part[0].kind].flags & NOTE_ON_TOP) return;
      level_undraw(top());
    } else if (Notes.levels > 0) {
      level_undraw(top());
      ++Notes.levels;
    } else {
      Notes.levels = 1;
    }
    NoteLevel& l = top();
    l = NoteLevel{};
    l.part[0] = {kind, data, note_draw(kind, data)};
    l.parts = 1;
  }
  Notes.last_kind = kind;
  raise(kEventRefresh);
}

void note_close() {
  if (Notes.levels == 0) return;
  NoteLevel& l = top();
  level_undraw(l);
  if (level_has(l, kKindLightsOff)) raise(kEventLightsOff);
  l = NoteLevel{};
  if (--Notes.levels > 0) level_draw(top());
}

std::uint16_t note_state() {
  if (Notes.levels == 0) return 0;
  return (NoteKindTable[top().part[0].kind].flags & NOTE_MODAL) ? 2 : 1;
}

std::uint8_t note_softkeys() { return Notes.levels == 0 ? NOTE_NO_SOFTKEYS : NoteKindTable[top().part[0].kind].softkeys; }

std::uint8_t note_find(std::uint8_t kind) {
  if (Notes.levels == 0) return 0;
  if (level_has(top(), kind)) return 1;
  if (Notes.levels == 2 && level_has(Notes.level[0], kind)) return 2;
  return 0;
}

void note_remove(std::uint8_t kind) {
  switch (note_find(kind)) {
    case 1:
      note_close();
      break;
    case 2:
      // The level underneath is not on the screen: it only leaves the stack.
      Notes.level[0] = Notes.level[1];
      Notes.level[1] = NoteLevel{};
      Notes.levels = 1;
      break;
    default:
      break;
  }
}

void note_reset() {
  while (Notes.levels > 0) {
    level_undraw(top());
    top() = NoteLevel{};
    --Notes.levels;
  }
  Notes = NoteStack{};
}
