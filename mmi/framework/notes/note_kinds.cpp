// The note kinds. Kinds no application has a use for yet look like kind 0, so that no note
// ever shows blank.
#include "mmi/framework/anim/anim.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/win/win_defs.h"

namespace {

constexpr std::uint8_t kSoftkeysEmpty = 1;
constexpr std::uint8_t kSoftkeysWait = 3;

constexpr NoteKindRow kInfo = {165, 6, 125, kSoftkeysEmpty, WIN_NOTE, 0, WIN_NOTE_ICON, ANIM_NONE, NOTE_NO_RELATION,
                               NOTE_NO_WINDOW};

constexpr NoteKindRow text_only(std::uint8_t window, std::uint16_t timeout, std::uint8_t flags) {
  return {NOTE_NO_PICTURE, NOTE_NO_TONE, timeout, kSoftkeysEmpty, window, flags, NOTE_NO_WINDOW, ANIM_NONE,
          NOTE_NO_RELATION, NOTE_NO_WINDOW};
}

constexpr std::array<NoteKindRow, NOTE_KINDS> make() {
  std::array<NoteKindRow, NOTE_KINDS> t{};
  for (NoteKindRow& r : t) r = kInfo;
  // The wait note: its hourglass turns beside the text until it is closed.
  t[4] = {118, NOTE_NO_TONE, 0, kSoftkeysWait, WIN_NOTE_WAIT, NOTE_MODAL | NOTE_ON_TOP, WIN_NOTE_WAIT_ICON, 15, 2,
          WIN_NOTE_ANIM};
  // The volume note: its text, then the bar and the bar's unlit rest as parts.
  t[8] = text_only(WIN_NOTE_VOLUME_TEXT, 83, 0);
  t[9] = text_only(WIN_NOTE_VOLUME_BAR, 83, NOTE_PART);
  t[10] = text_only(WIN_NOTE_VOLUME_BAR_OFF, 83, NOTE_PART);
  t[11] = text_only(WIN_NOTE_MENU_SHORTCUT, 83, 0);
  t[39].tone = 13;
  t[39].timeout = 1250;
  // The incoming-call alerts with the call picture: the caller's name (42, 43 while guarded
  // drawing is on) or the number (44, 45).
  for (std::uint8_t k = 42; k <= 45; ++k) {
    t[k] = text_only(k <= 43 ? WIN_NOTE_ALERT_NAME : WIN_NOTE_ALERT_NUMBER, 0, NOTE_PART);
    t[k].picture = 76;
    t[k].picture_window = WIN_INCOMING_CALL_ICON;
  }
  return t;
}

}  // namespace

const std::array<NoteKindRow, NOTE_KINDS> NoteKindTable = make();
