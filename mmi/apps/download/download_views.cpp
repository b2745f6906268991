#include "mmi/apps/download/download_views.h"

#include <cstring>
#include <utility>

#include "mmi/apps/download/download_screen.h"
#include "mmi/apps/download/picture_crop.h"
#include "mmi/apps/tones/ringtone_notes.h"
#include "mmi/apps/tones/tone_apps.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/pmm_record.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventNoteClosed = 552, kEventToneStop = 401, kEventTune = 412,
                        kEventKeySample = 7001, kEventToneReport = 1350, kEventLeaveAll = 5000,
                        kEventSlotChosen = 1984, kEventQueryDone = 1400;
constexpr std::uint8_t kToneEndMarker = 14, kToneStopId = 42;
constexpr std::uint8_t kTuneChannel = 3, kTuneFlags = 12, kTuneVolume = 242, kTuneNoId = 64;
constexpr std::uint8_t kNoteKindError = 0, kNoteKindDone = 3, kNoteKindRefused = 7, kNoteKindTune = 84;
constexpr std::uint16_t kTextNoContent = 994;
constexpr std::uint16_t kTextBeforeGallery = 440, kTextSaverTooLarge = 1016, kTextSaverSaved = 1014,
                        kTextSaverSet = 1015, kTextTune = 1150;
constexpr std::uint16_t kApplGallery = 220, kApplPreview = 49;
constexpr std::uint16_t kToneTexts[4] = {1024, 1025, 1155, 1152};

struct View {
  DownloadRecord* record = nullptr;
  std::uint8_t state = MCD_VIEW_IDLE;
  bool saved = false;
  bool set_as = false;
  bool crop_asked = false;
  ToneRecord* tune = nullptr;
  ToneSaveRequest* save = nullptr;
};
View g;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

void tune_stop() {
  if (g.state != MCD_VIEW_SHOWING) return;
  raise(kEventToneStop, 1, kToneStopId);
  g.state = MCD_VIEW_IDLE;
}

void view_free() {
  if (g.save) os_mem_free(std::exchange(g.save, nullptr));
}

// The record taken at the start; without a usable one a note and the finished state.
bool take_record(bool usable) {
  auto& arg = UiEventArgs.arg;
  if (UiEventArgs.count >= 3 && arg[1] == 2) g.record = reinterpret_cast<DownloadRecord*>(arg[2]);
  if (g.record && g.record->data && g.record->length && usable) return true;
  note(kNoteKindError, kTextNoContent);
  g.state = MCD_VIEW_FINISHED;
  return false;
}

std::uint16_t leave(std::uint16_t answer, bool not_back) {
  tune_stop();
  view_free();
  raise(MCD_EVENT_DONE, 3, reinterpret_cast<std::uintptr_t>(std::exchange(g.record, nullptr)), 1, not_back ? 1 : 0);
  g = View{};
  return answer;
}

// ---- the ringing tone (38) ----

void tone_play() {
  raise(kEventKeySample, 2, 0, 255);
  std::uint8_t* list = ringtone_to_notes(g.record->data, g.record->length, RINGTONE_LIST_SHORT);
  if (!list) return;
  // The player keeps the record and its notes until the tune ends; both are its to free.
  auto* sequence = static_cast<std::uint8_t*>(os_mem_alloc(RINGTONE_LIST_SHORT));
  auto* tune = static_cast<ToneRecord*>(os_mem_alloc(sizeof(ToneRecord)));
  if (!sequence || !tune) {
    os_mem_free(sequence);
    os_mem_free(tune);
    os_mem_free(list);
    return;
  }
  std::memcpy(sequence, list + RINGTONE_HEADER_BYTES, RINGTONE_LIST_SHORT);
  os_mem_free(list);
  *tune = ToneRecord{sequence, kTuneChannel, kTuneFlags, static_cast<std::uint16_t>(RINGTONE_LIST_SHORT)};
  raise(kEventTune, 3, reinterpret_cast<std::uintptr_t>(tune), kTuneVolume, kTuneNoId);
  note(kNoteKindTune, kTextTune);
  g.state = MCD_VIEW_SHOWING;
}

void tone_save(bool set_as) {
  view_free();
  g.save = static_cast<ToneSaveRequest*>(os_mem_alloc(sizeof(ToneSaveRequest)));
  if (!g.save) return;
  *g.save = ToneSaveRequest{g.record->data, g.record->length, g.record->store_kind, 0, {}, static_cast<std::uint8_t>(set_as)};
  for (int i = 0; i < 4; ++i) g.save->texts[i] = text_ref(kToneTexts[i]);
  raise(APPL_START, 2, APPL_TONE_SAVE, reinterpret_cast<std::uintptr_t>(g.save));
  g.saved = true;
}

// ---- the picture or screen saver (48) ----

void saver_store(int kind) {
  if (kind < MCD_SAVER_KIND_FIRST || kind > MCD_SAVER_KIND_LAST || !g.record) return;
  void* copy = os_mem_alloc(g.record->length);
  if (!copy) return;
  std::memcpy(copy, g.record->data, g.record->length);
  if (pmm_record_write(MCD_SAVER_GROUP, static_cast<std::uint16_t>(kind - MCD_SAVER_KIND_FIRST), copy,
                       g.record->length, nullptr) != PMM_OK) {
    note(kNoteKindError, kTextNoContent);
    return;
  }
  note(kNoteKindDone, g.set_as ? kTextSaverSet : kTextSaverSaved);
  g.saved = true;
}

void picture_save(bool set_as) {
  g.set_as = set_as;
  switch (picture_saver_check(g.record->data, g.record->length)) {
    case MCD_SAVER_CROP_FIRST:
      // The preview in crop mode cuts it to the screen first.
      g.crop_asked = true;
      raise(APPL_START, 3, kApplPreview, reinterpret_cast<std::uintptr_t>(g.record), 1);
      break;
    case MCD_SAVER_TOO_LARGE:
      note(kNoteKindRefused, kTextSaverTooLarge);
      break;
    case MCD_SAVER_CHOOSE_SLOT:
      note(kNoteKindRefused, kTextBeforeGallery);
      raise(APPL_START, 2, kApplGallery, static_cast<std::uintptr_t>(-1));
      break;
    case MCD_SAVER_BAD:
      note(kNoteKindError, kTextNoContent);
      g.state = MCD_VIEW_FINISHED;
      break;
  }
}

// The shared events of both views; 0 when the view's own handler decides.
std::uint16_t common(std::uint16_t code, bool* handled) {
  *handled = true;
  switch (code) {
    case MCD_EVENT_DISCARD:
      g.state = MCD_VIEW_DISCARD;
      raise(APPL_BACK);
      return UI_EVENT_NONE;
    case kEventQueryDone:
      if (g.state != MCD_VIEW_DISCARD) break;
      g.state = MCD_VIEW_FINISHED;
      return UI_EVENT_NONE;
    case kEventNoteClosed:
      if (g.state == MCD_VIEW_FINISHED) raise(APPL_BACK);
      return code;
    case APPL_LEAVE_REQ:
      return leave(APPL_LEAVE_OK, true);
    case APPL_BACK:
      return leave(APPL_CLOSE_BACKSTEP, false);
    default:
      break;
  }
  *handled = false;
  return code;
}

}  // namespace

McdViewInfo mcd_view_info() { return {g.state, g.crop_asked}; }

std::uint16_t mcd_tone_view(std::uint16_t code) {
  bool handled = false;
  switch (code) {
    case APPL_ENTER:
      g = View{};
      // The player's note list takes at most 300 bytes of tune: a longer one is refused.
      if (!take_record(UiEventArgs.count >= 3 && UiEventArgs.arg[2] &&
                       reinterpret_cast<DownloadRecord*>(UiEventArgs.arg[2])->length <= MCD_TONE_MAX))
        return APPL_HANDLED;
      if (g.record->store_kind & MCD_FLAG_SHOW_AT_ONCE) raise(MCD_EVENT_SHOW);
      return APPL_HANDLED;
    case MCD_EVENT_SHOW:
      if (g.record && g.state != MCD_VIEW_FINISHED) tone_play();
      return UI_EVENT_NONE;
    case MCD_EVENT_SAVE:
    case MCD_EVENT_SAVE_AND_SET:
      tune_stop();
      if (g.record && g.state != MCD_VIEW_FINISHED) tone_save(code == MCD_EVENT_SAVE_AND_SET);
      return UI_EVENT_NONE;
    case kEventToneReport:
      if (UiEventArgs.arg[1] == kToneEndMarker) tune_stop();
      return code;
    case kEventLeaveAll:
      tune_stop();
      return code;
    case APPL_RESUME:
      return APPL_HANDLED;
    default: {
      const std::uint16_t r = common(code, &handled);
      return handled ? r : code;
    }
  }
}

std::uint16_t mcd_picture_view(std::uint16_t code) {
  bool handled = false;
  switch (code) {
    case APPL_ENTER: {
      g = View{};
      DownloadRecord* r = UiEventArgs.count >= 3 ? reinterpret_cast<DownloadRecord*>(UiEventArgs.arg[2]) : nullptr;
      McdPicture p{};
      if (!take_record(r && picture_header_read(r->data, r->length, &p))) return APPL_HANDLED;
      if (g.record->store_kind & MCD_FLAG_SHOW_AT_ONCE) raise(MCD_EVENT_SHOW);
      return APPL_HANDLED;
    }
    case MCD_EVENT_SHOW:
      if (g.record && g.state != MCD_VIEW_FINISHED) {
        raise(APPL_START, 2, kApplPreview, reinterpret_cast<std::uintptr_t>(g.record));
        g.state = MCD_VIEW_SHOWING;
      }
      return UI_EVENT_NONE;
    case MCD_EVENT_SAVE:
    case MCD_EVENT_SAVE_AND_SET:
      if (g.record && g.state != MCD_VIEW_FINISHED) picture_save(code == MCD_EVENT_SAVE_AND_SET);
      return UI_EVENT_NONE;
    case kEventSlotChosen:
      saver_store(static_cast<int>(UiEventArgs.arg[0]));
      return UI_EVENT_NONE;
    case APPL_CLOSE_DONE:
    case APPL_RESUME:
      // The preview in crop mode returns the cut picture in the first argument slot.
      if (g.crop_asked && UiEventArgs.arg[0] == APPL_RESUME_DONE && UiEventArgs.arg[2]) {
        g.crop_asked = false;
        auto* cut = reinterpret_cast<std::uint8_t*>(UiEventArgs.arg[2]);
        McdPicture p{};
        if (picture_header_read(cut, UiEventArgs.arg[1], &p)) {
          os_mem_free(g.record->data);
          g.record->data = cut;
          g.record->length = static_cast<std::uint16_t>(UiEventArgs.arg[1]);
          picture_save(g.set_as);
        } else {
          os_mem_free(cut);
        }
      }
      if (g.state == MCD_VIEW_SHOWING) g.state = MCD_VIEW_IDLE;
      return APPL_HANDLED;
    default: {
      const std::uint16_t r = common(code, &handled);
      return handled ? r : code;
    }
  }
}

void download_views_install() {
  appl_handler_set(APPL_TONE_VIEW, mcd_tone_view);
  appl_handler_set(APPL_PICTURE_VIEW, mcd_picture_view);
}

void download_views_reset() {
  view_free();
  if (g.record) download_record_free(&g.record);
  g = View{};
}
