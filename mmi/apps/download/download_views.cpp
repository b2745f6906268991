/*
 * Runs one downloaded item at a time from its announcement to the hand-back of its record. The
 * view entry points pass their event to view_event with a Spec, a table row that says how one kind
 * of content is read, shown, ended and saved. What is held lives in g, whose state decides which
 * events count. enter() must come first, since events for a view that g does not name are passed
 * on untouched. Work in other applications comes back as APPL_RESUME, and finish() leaves through
 * a note whose closing raises APPL_BACK, which ends in leave().
 */
#include "mmi/apps/download/download_views.h"

#include <array>
#include <cstring>
#include <utility>

#include "gfx3d/effects/ss3d.h"
#include "mmi/apps/content/ota_picture.h"
#include "mmi/apps/download/download_screen.h"
#include "mmi/apps/download/picture_crop.h"
#include "mmi/apps/download/picture_preview.h"
#include "mmi/apps/network/operator_logo.h"
#include "mmi/apps/network/plmn.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/apps/pictures/picture_screens.h"
#include "mmi/apps/pictures/picture_slots.h"
#include "mmi/apps/profiles/profiles.h"
#include "mmi/apps/standby/saver3d_store.h"
#include "mmi/apps/tones/ringtone_notes.h"
#include "mmi/apps/tones/tone_apps.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/status/softkey.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/pmm/pmm_record.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventNoteClosed = 552, kEventNoteTimeout = 1433, kEventToneStop = 401, kEventTune = 412,
                        kEventKeySample = 7001, kEventToneReport = 1350, kEventLeaveAll = 5000,
                        kEventSlotChosen = 1984, kEventBack = 1515, kEventAccept = 840;
constexpr std::uint8_t kToneEndMarker = 14, kToneStopId = 42;
constexpr std::uint8_t kTuneChannel = 3, kTuneFlags = 12, kTuneVolume = 242, kTuneNoId = 64;
constexpr std::uint8_t kNoteKindError = 0, kNoteKindDone = 3, kNoteKindRefused = 7, kNoteKindDiscarded = 70,
                       kNoteKindTune = 84;
constexpr std::uint16_t kTextNoContent = 994;
constexpr std::uint16_t kTextBeforeGallery = 440, kTextSaverTooLarge = 1016, kTextSaverSaved = 1014,
                        kTextSaverSet = 1015, kTextTune = 1150, kTextGameSaved = 1010, kTextGameRefused = 1009,
                        kTextSlotsFull = 440;
constexpr std::uint16_t kApplGallery = 220, kApplPreview = 49, kApplMessagePreview = 205, kApplSaver3dPreview = 197,
                        kApplSaver3dSave = 198;
// The order counts: tone_save() copies these by index into the request's texts, so entry 0 here
// becomes texts[0] there.
constexpr std::array<std::uint16_t, 4> kToneTexts = {1024, 1025, 1155, 1152};
constexpr std::uint8_t kSoftkeysList = 94, kSoftkeysQuery = 74, kSoftkeysLogo = 115;
constexpr std::uint8_t kUiWordSaverOn = 176, kUiWordSaverPicture = 180;

struct Spec;
// The content pointers from save to item are owned here and released by view_free(). The record is
// not among them: it leaves with MCD_EVENT_DONE, or is freed when another takes its place or on a
// reset.
struct View {
  const Spec* spec = nullptr;
  DownloadRecord* record = nullptr;
  // Gates the events: showing starts from IDLE, saving from IDLE or SHOWING, and once FINISHED a
  // further show, save or discard does nothing.
  std::uint8_t state = MCD_VIEW_IDLE;
  // Set for a record shown without prompt or options list. There is no list to go back to then, so
  // options_back() does nothing and a re-entry raises APPL_BACK.
  bool at_once = false;
  bool saved = false;
  // Kept from picture_save() because the storing may happen several events later, after the crop
  // or the gallery has answered.
  bool set_as = false;
  // True from the start of the crop until its resume. It keeps that resume away from the shared
  // handling, and a slot choice arriving meanwhile is ignored.
  bool crop_asked = false;
  std::uint16_t waiting = 0;  // the application started from the view and still open
  ToneSaveRequest* save = nullptr;
  PictureMessageRecord* message = nullptr;
  std::uint8_t* logo = nullptr;  // the 136-byte logo record
  MonoBitmap* logo_shown = nullptr;
  Saver3dItem* item = nullptr;  // the previewed 3D scene
};
View g;
McdViewHooks g_hooks;

// What differs between the views.
struct Spec {
  std::uint16_t appl;
  std::uint16_t header, title, discarded;  // texts: the options' header, the prompt, the discard note
  std::uint8_t second;                     // MCD_OPT_ flags
  bool (*take)();                          // reads the record; false: not usable
  void (*show)();
  // May be null, as for pictures and picture messages: another application does the showing there,
  // and its close ends it through APPL_RESUME. When set, it is called from the SHOWING state on
  // back, discard and leaving.
  void (*show_end)();
  void (*save)(bool set_as);
  // The view's own events; false passes the event to the shared handling.
  bool (*own)(std::uint16_t code, std::uint16_t* answer);
};

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}
// Records the application before raising APPL_START, so the APPL_RESUME that follows can be told
// from one for an application this view did not start: waiting is 0 then.
void start(std::uint16_t appl, std::uintptr_t first, std::uintptr_t second) {
  g.waiting = appl;
  raise(APPL_START, 3, appl, first, second);
}
// Does not leave by itself. The note's closing event finds the FINISHED state and raises
// APPL_BACK, which then leaves without the discard question. A success recorded earlier is kept
// when a later step fails.
void finish(std::uint8_t kind, std::uint16_t text, bool saved) {
  note(kind, text);
  g.saved = g.saved || saved;
  g.state = MCD_VIEW_FINISHED;
}

DynMenuItem item(std::uint16_t text, std::uint16_t event) {
  DynMenuItem i{};
  i.data = text_ref(text);
  i.icon = MENU_NO_ICON;
  i.event = event;
  i.softkeys = kSoftkeysList;
  return i;
}

// ---- the discard query ----

QueryDescriptor g_discard = [] {
  QueryDescriptor d{};
  d.window = WIN_CONFIRMATION_QUERY;
  d.accept_event = kEventAccept;
  d.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  d.flags8 = QUERY_F8_VIEW_PROMPT;
  d.softkeys_empty = kSoftkeysQuery;
  d.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  return d;
}();
std::array<std::uint8_t, 1> g_query_buffer{};

// Callers end a running show first, because the state is overwritten here: once it is DISCARD,
// view_free() no longer calls show_end, and a window or tune would be left behind.
void discard_query_open() {
  menu_deactivate();
  g_discard.prompt = text_ref(MCD_TEXT_DISCARD_QUERY);
  g_query_buffer.fill(0);
  query_open(g_query_buffer.data(), &g_discard);
  g.state = MCD_VIEW_DISCARD;
}

// Reopens the list that enter() built; it stays in place until leave() deletes it.
void options_back() {
  if (!g.at_once && !g.saved) raise(MENU_EVENT_LIST, 1, MCD_OPTIONS_LIST);
}

// ---- the ringing tone (38) ----

void tune_stop() {
  if (g.state != MCD_VIEW_SHOWING || !g.spec || g.spec->appl != APPL_TONE_VIEW) return;
  raise(kEventToneStop, 1, kToneStopId);
  g.state = MCD_VIEW_IDLE;
}

bool tone_take() { return g.record->length <= MCD_TONE_MAX; }

// The state becomes SHOWING as the last step, so when the notes cannot be made or memory runs out
// the view stays IDLE and its options still work.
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

// The tune ends first, as the state moves on to SAVING and tune_stop() acts in SHOWING alone. A
// request left from an earlier attempt is freed before a new one is made. It points at the
// record's data, not at a copy, so both must stay until the save application has closed.
void tone_save(bool set_as) {
  tune_stop();
  if (g.save) os_mem_free(std::exchange(g.save, nullptr));
  g.save = static_cast<ToneSaveRequest*>(os_mem_alloc(sizeof(ToneSaveRequest)));
  if (!g.save) return;
  *g.save = ToneSaveRequest{g.record->data, g.record->length, g.record->view_flags, 0, {}, static_cast<std::uint8_t>(set_as)};
  for (std::size_t i = 0; i < kToneTexts.size(); ++i) g.save->texts[i] = text_ref(kToneTexts[i]);
  start(APPL_TONE_SAVE, reinterpret_cast<std::uintptr_t>(g.save), 0);
  g.state = MCD_VIEW_SAVING;
}

// Stops the tune on the player's end marker or on the leave-all event, then answers with the same
// code, so the event still travels on. Returning true merely keeps it out of the shared switch.
bool tone_own(std::uint16_t code, std::uint16_t* answer) {
  if (code == kEventToneReport) {
    if (UiEventArgs.arg[1] == kToneEndMarker) tune_stop();
  } else if (code == kEventLeaveAll) {
    tune_stop();
  } else {
    return false;
  }
  *answer = code;
  return true;
}

// ---- the picture message (41) ----

bool message_take() {
  std::uint8_t kind = 0;
  void* read = picture_message_read(nullptr, g.record->data, g.record->length, &kind);
  // The reader hands back two kinds of record through one untyped pointer, so the kind must be
  // looked at before the cast. A profile has its own free function and is refused here.
  if (kind == PICTURE_KIND_PROFILE) {
    profile_message_free(static_cast<ProfileMessageRecord*>(read));
    return false;
  }
  g.message = static_cast<PictureMessageRecord*>(read);
  return g.message && g.message->picture;
}

void message_show() {
  start(kApplMessagePreview, 0, reinterpret_cast<std::uintptr_t>(g.message));
  g.state = MCD_VIEW_SHOWING;
}

void message_save(bool) {
  // The count doubles as the number of the slot to write: with three stored, slot 3 is taken.
  const std::uint8_t free_slot = picture_count();
  if (free_slot >= PICTURE_STORE_COUNT) {
    // Every slot holds a picture: the user chooses the one to replace.
    note(kNoteKindRefused, kTextSlotsFull);
    // The chooser gets the message by address, so g.message has to stay until its APPL_RESUME,
    // where APPL_RESUME_DONE counts as stored.
    start(APPL_PICTURE_SLOT_8, 0, reinterpret_cast<std::uintptr_t>(g.message));
    g.state = MCD_VIEW_SAVING;
    return;
  }
  if (picture_write(free_slot, g.message))
    finish(kNoteKindDone, TEXT_PICTURE_SAVED_SLOT, true);
  else
    finish(kNoteKindError, kTextNoContent, false);
}

// ---- game data (45) ----

bool game_take() { return true; }

void game_save(bool) {
  // The hook answers within the call, so the view goes straight to FINISHED without a SAVING
  // phase.
  const bool ok = g_hooks.games_data_handover && g_hooks.games_data_handover(g.record->data, g.record->length) != 0;
  if (ok)
    finish(kNoteKindDone, kTextGameSaved, true);
  else
    finish(kNoteKindError, kTextGameRefused, false);
}

// ---- the operator logo (47) ----

bool logo_take() {
  g.logo = operator_logo_read(g.record->data, g.record->length);
  if (!g.logo) return false;
  // The logo is meant for the network the handset is in.
  if (plmn_complete(Plmn.serving.data())) std::memcpy(g.logo + LOGO_NETWORK_OFFSET, Plmn.serving.data(), 3);
  return true;
}

void logo_show() {
  const OtaPicture ota{g.logo + LOGO_PIXELS_OFFSET, OPERATOR_LOGO_PICTURE_BYTES, LOGO_WIDTH, LOGO_HEIGHT};
  if (!g.logo_shown && !mono_bitmap_from_ota(ota, &g.logo_shown)) return;
  win_show(WIN_OPERATOR_LOGO, g.logo_shown);
  softkey_set_show(kSoftkeysLogo);
  g.state = MCD_VIEW_SHOWING;
}

// The window goes before the bitmap it was given is freed. The state is left for the caller to
// change.
void logo_show_end() {
  win_destroy(WIN_OPERATOR_LOGO, 0);
  mono_bitmap_free(std::exchange(g.logo_shown, nullptr));
  appl_softkeys_restore();
}

void logo_save(bool) {
  // The window has to go now: finish() moves the state out of SHOWING, after which view_free()
  // would free the bitmap but leave the window up.
  if (g.state == MCD_VIEW_SHOWING) logo_show_end();
  store_le16(g.logo + OPERATOR_LOGO_VALUE_AT, g.record->view_flags);
  operator_logo_store(g.logo);
  finish(kNoteKindDone, MCD_TEXT_LOGO_SAVED, true);
}

// ---- the picture or screen saver (48) ----

bool picture_take() {
  McdPicture p{};
  return picture_header_read(g.record->data, g.record->length, &p);
}

void picture_show() {
  start(kApplPreview, reinterpret_cast<std::uintptr_t>(g.record), 0);
  g.state = MCD_VIEW_SHOWING;
}

void saver_store(int kind) {
  // Refuses a choice that comes at the wrong time: the kind must be 20 to 25 and the view still
  // SAVING with a record. The slot is the kind minus 20, so kind 22 is record 2 of the group.
  if (kind < MCD_SAVER_KIND_FIRST || kind > MCD_SAVER_KIND_LAST || !g.record || g.state != MCD_VIEW_SAVING) return;
  // A slot record is the value, two reserved bytes and the picture, as the saver and the
  // gallery read it.
  const std::size_t size = PICTURE_SLOT_RECORD_HEADER + g.record->length;
  auto* rec = static_cast<std::uint8_t*>(os_mem_alloc(size));
  if (!rec) {
    finish(kNoteKindError, kTextNoContent, false);
    return;
  }
  store_le16(rec, PICTURE_SLOT_VALUE);
  rec[2] = rec[3] = 0;
  std::memcpy(rec + PICTURE_SLOT_RECORD_HEADER, g.record->data, g.record->length);
  if (pmm_record_write(MCD_SAVER_GROUP, static_cast<std::uint16_t>(kind - MCD_SAVER_KIND_FIRST), rec,
                       static_cast<std::uint32_t>(size), nullptr) != PMM_OK) {
    finish(kNoteKindError, kTextNoContent, false);
    return;
  }
  // The setting is touched after the record has been written, so a failed write leaves the current
  // saver as it was. The word holds the kind, such as 22, not slot number 2.
  if (g.set_as) {
    ui_word(kUiWordSaverPicture) = static_cast<std::uint16_t>(kind);
    ui_word(kUiWordSaverOn) = 1;
    profile_store_edited();
  }
  finish(kNoteKindDone, g.set_as ? kTextSaverSet : kTextSaverSaved, true);
}

// The kind of the first slot without a record, 0 when all six hold one. A record the
// saver cannot show is kept all the same: it may be a picture larger than it reads.
int saver_free_kind() {
  // Kinds begin at 20, which leaves 0 free to mean none. A size query that fails counts as an
  // empty slot.
  for (int kind = MCD_SAVER_KIND_FIRST; kind <= MCD_SAVER_KIND_LAST; ++kind) {
    std::uint32_t size = 0;
    if (pmm_record_size(MCD_SAVER_GROUP, static_cast<std::uint16_t>(kind - MCD_SAVER_KIND_FIRST), &size) != PMM_OK)
      return kind;
  }
  return 0;
}

// May run twice for one save: a picture that needs cutting goes to the preview first, and
// picture_cut_taken() calls in again with the cut one and the remembered set_as. A path either
// ends in finish() or waits in SAVING for another application.
void picture_save(bool set_as) {
  g.set_as = set_as;
  switch (picture_saver_check(g.record->data, g.record->length)) {
    case MCD_SAVER_CROP_FIRST:
      // The preview in crop mode cuts it to the screen first.
      g.crop_asked = true;
      start(kApplPreview, reinterpret_cast<std::uintptr_t>(g.record), 1);
      g.state = MCD_VIEW_SAVING;
      break;
    case MCD_SAVER_TOO_LARGE:
      finish(kNoteKindRefused, kTextSaverTooLarge, false);
      break;
    case MCD_SAVER_CHOOSE_SLOT: {
      // Set before saver_store(), which ignores calls in another state.
      g.state = MCD_VIEW_SAVING;
      // A free slot takes it; the gallery only chooses the one to replace, since it shows
      // no empty slot to choose.
      if (const int kind = saver_free_kind(); kind != 0) {
        saver_store(kind);
        break;
      }
      note(kNoteKindRefused, kTextBeforeGallery);
      // Raised by hand, as start() would send three arguments and this takes two. waiting is set
      // all the same, so that picture_own() recognises the gallery's resume.
      g.waiting = kApplGallery;
      raise(APPL_START, 2, kApplGallery, static_cast<std::uintptr_t>(-1));
      break;
    }
    case MCD_SAVER_BAD:
      finish(kNoteKindError, kTextNoContent, false);
      break;
  }
}

// The crop's answer: the cut picture replaces the record's and is saved.
void picture_cut_taken() {
  auto& arg = UiEventArgs.arg;
  g.crop_asked = false;
  auto* cut = reinterpret_cast<std::uint8_t*>(arg[1]);
  McdPicture p{};
  // Without APPL_RESUME_DONE or a block there is nothing to save: the view returns to its options
  // with the original picture untouched.
  if (arg[0] != APPL_RESUME_DONE || !cut) {
    g.state = MCD_VIEW_IDLE;
    options_back();
    return;
  }
  // The record's length has 16 bits, so a cut of 65536 bytes or more would lose its upper bits in
  // the cast below. Both checks come before the old picture is freed, and a refused cut is freed
  // here.
  if (arg[2] > 0xFFFF || !picture_header_read(cut, arg[2], &p)) {
    os_mem_free(cut);
    finish(kNoteKindError, kTextNoContent, false);
    return;
  }
  os_mem_free(g.record->data);
  g.record->data = cut;
  g.record->length = static_cast<std::uint16_t>(arg[2]);
  picture_save(g.set_as);
}

// Sees events before the shared switch, which would misread two of them: in SAVING it takes a done
// resume for stored and another for cancelled. Neither fits the gallery, whose choice is still to
// come, nor the crop, which has cut the picture but not stored it.
bool picture_own(std::uint16_t code, std::uint16_t* answer) {
  if (code == kEventSlotChosen) {
    // The gallery posts its choice as it closes: a kind, or -1 when left without one.
    if (g.state == MCD_VIEW_SAVING && !g.crop_asked) {
      const auto kind = static_cast<std::intptr_t>(UiEventArgs.arg[0]);
      if (kind >= MCD_SAVER_KIND_FIRST && kind <= MCD_SAVER_KIND_LAST) {
        saver_store(static_cast<int>(kind));
      } else {
        g.state = MCD_VIEW_IDLE;
        options_back();
      }
    }
    *answer = UI_EVENT_NONE;
    return true;
  }
  if (code == APPL_RESUME && g.waiting == kApplGallery) {
    // Its choice follows as event 1984.
    g.waiting = 0;
    *answer = APPL_HANDLED;
    return true;
  }
  if (code == APPL_RESUME && g.crop_asked && g.waiting == kApplPreview) {
    g.waiting = 0;
    picture_cut_taken();
    *answer = APPL_HANDLED;
    return true;
  }
  return false;
}

// ---- the 3D screen saver (52) ----

bool saver3d_take() { return g.record->length <= SAVER_3D_MAX; }

// Copies the scene so that the item and the record can be freed apart. When either block cannot be
// had, the other is given back and the result is null.
Saver3dItem* saver3d_item_new() {
  auto* it = static_cast<Saver3dItem*>(os_mem_alloc(sizeof(Saver3dItem)));
  auto* data = static_cast<std::uint8_t*>(os_mem_alloc(g.record->length));
  if (!it || !data) {
    os_mem_free(it);
    os_mem_free(data);
    return nullptr;
  }
  std::memcpy(data, g.record->data, g.record->length);
  *it = Saver3dItem{{}, g.record->length, data};
  return it;
}

void saver3d_show() {
  // The item of an earlier preview is released here. If no new one can be made, g.item is null and
  // the view stays IDLE.
  saver3d_engine_item_free(std::exchange(g.item, saver3d_item_new()));
  if (!g.item) return;
  start(kApplSaver3dPreview, 0, reinterpret_cast<std::uintptr_t>(g.item));
  g.state = MCD_VIEW_SHOWING;
}

void saver3d_show_end() { saver3d_engine_item_free(std::exchange(g.item, nullptr)); }

void saver3d_save(bool set_as) {
  // The saving application owns the copy from here on.
  Saver3dItem* it = saver3d_item_new();
  if (!it) return;
  start(kApplSaver3dSave, reinterpret_cast<std::uintptr_t>(it), set_as ? 1 : 0);
  g.state = MCD_VIEW_SAVING;
}

const Spec kTone = {APPL_TONE_VIEW, 1022, 1002, 1023, MCD_OPT_SHOW | MCD_OPT_SET_AS | MCD_OPT_TONE,
                    tone_take, tone_play, tune_stop, tone_save, tone_own};
const Spec kMessage = {APPL_PICTURE_MESSAGE_VIEW, 1021, 999, 1020, MCD_OPT_SHOW,
                       message_take, message_show, nullptr, message_save, nullptr};
const Spec kGame = {APPL_GAME_DATA_VIEW, 1008, 996, 1007, 0, game_take, nullptr, nullptr, game_save, nullptr};
const Spec kLogo = {APPL_LOGO_VIEW, 1019, 998, 1018, MCD_OPT_SHOW, logo_take, logo_show, logo_show_end, logo_save,
                    nullptr};
const Spec kPicture = {APPL_PICTURE_VIEW, 1012, 997, 1011, MCD_OPT_SHOW | MCD_OPT_SET_AS,
                       picture_take, picture_show, nullptr, picture_save, picture_own};
const Spec kSaver3d = {APPL_SAVER_3D_VIEW, 984, 991, 983, MCD_OPT_SHOW | MCD_OPT_SET_AS,
                       saver3d_take, saver3d_show, saver3d_show_end, saver3d_save, nullptr};

// ---- shared ----

void view_free() {
  // Must run while spec and state still describe the old view, before g is reset. Pointers are
  // cleared as they are freed, so those that show_end released are null by the time the lines
  // below reach them.
  if (g.spec && g.spec->show_end && g.state == MCD_VIEW_SHOWING) g.spec->show_end();
  if (g.save) os_mem_free(std::exchange(g.save, nullptr));
  picture_message_free(std::exchange(g.message, nullptr));
  if (g.logo) os_mem_free(std::exchange(g.logo, nullptr));
  mono_bitmap_free(std::exchange(g.logo_shown, nullptr));
  saver3d_engine_item_free(std::exchange(g.item, nullptr));
}

// Passes the ownership of the record to the receiver of MCD_EVENT_DONE, so g.record is cleared in
// the same step. The last argument is 0 after a back step and 1 after a leave request.
std::uint16_t leave(std::uint16_t answer, bool not_back) {
  tune_stop();
  if (query_is_open() && g.state == MCD_VIEW_DISCARD) query_close();
  view_free();
  menu_dyn_delete(MCD_OPTIONS_LIST);
  raise(MCD_EVENT_DONE, 3, reinterpret_cast<std::uintptr_t>(std::exchange(g.record, nullptr)), 1, not_back ? 1 : 0);
  g = View{};
  return answer;
}

std::uint16_t enter(const Spec& s) {
  const auto& arg = UiEventArgs.arg;
  // A record is accepted with at least three arguments and 2 as the second. Entering the same view
  // again without one keeps what it holds.
  auto* given = UiEventArgs.count >= 3 && arg[1] == 2 ? reinterpret_cast<DownloadRecord*>(arg[2]) : nullptr;
  if (given || g.spec != &s) {
    // A new record, or another view: what was held of the last one goes.
    view_free();
    // The same record may be handed in again; freeing it then would leave the view reading freed
    // memory.
    if (g.record && g.record != given) download_record_free(&g.record);
    g = View{};
    g.record = given;
  }
  g.spec = &s;
  // Checked before the at-once flag, so unreadable content gives the error note whichever way it
  // was to be shown.
  if (!g.record || !g.record->data || !g.record->length || !s.take()) {
    finish(kNoteKindError, kTextNoContent, false);
    return APPL_HANDLED;
  }
  if (g.record->view_flags & MCD_FLAG_SHOW_AT_ONCE) {
    g.at_once = true;
    if (s.show) raise(MCD_EVENT_SHOW);
    return APPL_HANDLED;
  }
  // Built here but not opened: APPL_REENTER opens it once the prompt has been accepted.
  if (!content_options_build(MCD_OPTIONS_LIST, g.record->view_flags, s.second, text_ref(s.header))) {
    finish(kNoteKindError, kTextNoContent, false);
    return APPL_HANDLED;
  }
  start(APPL_CONTENT_PROMPT, 0, reinterpret_cast<std::uintptr_t>(text_ref(s.title)));
  return APPL_HANDLED;
}

std::uint16_t view_event(const Spec& s, std::uint16_t code) {
  if (code == APPL_ENTER) return enter(s);
  if (g.spec != &s) return code;
  std::uint16_t answer = code;
  if (s.own && s.own(code, &answer)) return answer;
  switch (code) {
    case APPL_REENTER:
      // Back from the prompt.
      if (g.at_once)
        raise(APPL_BACK);
      else if (g.state != MCD_VIEW_FINISHED)
        raise(MENU_EVENT_LIST, 1, MCD_OPTIONS_LIST);
      return APPL_HANDLED;
    case MCD_EVENT_SHOW:
      if (g.state == MCD_VIEW_IDLE && s.show) s.show();
      return UI_EVENT_NONE;
    case MCD_EVENT_SAVE:
    case MCD_EVENT_SAVE_AND_SET:
      if (g.state == MCD_VIEW_IDLE || g.state == MCD_VIEW_SHOWING) s.save(code == MCD_EVENT_SAVE_AND_SET);
      return UI_EVENT_NONE;
    case MCD_EVENT_DISCARD:
      if (g.state == MCD_VIEW_SHOWING && s.show_end) s.show_end();
      if (g.state != MCD_VIEW_FINISHED) discard_query_open();
      return UI_EVENT_NONE;
    case kEventBack:
      if (g.state == MCD_VIEW_DISCARD) {
        query_close();
        g.state = MCD_VIEW_IDLE;
        options_back();
        return UI_EVENT_NONE;
      }
      if (g.state == MCD_VIEW_SHOWING && s.show_end) {
        s.show_end();
        g.state = MCD_VIEW_IDLE;
        options_back();
        return UI_EVENT_NONE;
      }
      return code;
    case QUERY_EVENT_COMPLETE:
      if (g.state != MCD_VIEW_DISCARD) return code;
      finish(kNoteKindDiscarded, s.discarded, false);
      return UI_EVENT_NONE;
    // Notes shown along the way, such as the one for a playing tune, close in another state and
    // change nothing here.
    case kEventNoteClosed:
    case kEventNoteTimeout:
      // A note ends on a key (552) or on its time-out, which closes it without a 552.
      if (g.state == MCD_VIEW_FINISHED) raise(APPL_BACK);
      return code;
    case APPL_RESUME: {
      // Cleared at once, so one start answers for one resume. The prompt needs nothing more, as it
      // has queued APPL_REENTER or MCD_EVENT_DISCARD itself.
      const std::uint16_t from = std::exchange(g.waiting, 0);
      if (from == APPL_CONTENT_PROMPT) return APPL_HANDLED;
      if (g.state == MCD_VIEW_SAVING) {
        // The storing application's own note told the result.
        if (UiEventArgs.arg[0] == APPL_RESUME_DONE) {
          g.saved = true;
          g.state = MCD_VIEW_FINISHED;
          raise(APPL_BACK);
        } else {
          g.state = MCD_VIEW_IDLE;
          options_back();
        }
      } else if (g.state == MCD_VIEW_SHOWING && from != 0) {
        if (s.show_end) s.show_end();
        g.state = MCD_VIEW_IDLE;
        options_back();
      }
      return APPL_HANDLED;
    }
    case APPL_BACK:
    case APPL_LEAVE_REQ:
      // Content neither saved nor discarded is not dropped without asking.
      if (!g.saved && g.record && g.state != MCD_VIEW_FINISHED) {
        // With the question already open a further request is swallowed, so the query is not
        // opened twice.
        if (g.state != MCD_VIEW_DISCARD) {
          if (g.state == MCD_VIEW_SHOWING && s.show_end) s.show_end();
          tune_stop();
          discard_query_open();
        }
        return APPL_HANDLED;
      }
      return code == APPL_BACK ? leave(APPL_CLOSE_BACKSTEP, false) : leave(APPL_LEAVE_OK, true);
    default:
      return code;
  }
}

}  // namespace

bool content_options_build(std::uint8_t list, std::uint16_t flags, std::uint8_t second, const std::uint8_t* title) {
  menu_dyn_delete(list);
  if (!menu_dyn_create(list, 0, 0, 0, title)) return false;
  const bool tone = second & MCD_OPT_TONE;
  // Once one item cannot be added the rest are skipped, and the half-built list is deleted below.
  bool ok = true;
  if ((flags & MCD_FLAG_MORE) && (second & MCD_OPT_SHOW))
    ok = ok && menu_dyn_item_add(list, 0, item(tone ? MCD_TEXT_PLAY : MCD_TEXT_SHOW, MCD_EVENT_SHOW));
  if (flags & (MCD_FLAG_MORE | MCD_FLAG_SAVE)) ok = ok && menu_dyn_item_add(list, 0, item(MCD_TEXT_SAVE, MCD_EVENT_SAVE));
  if ((flags & MCD_FLAG_SHOW_AT_ONCE) && (second & MCD_OPT_SET_AS))
    ok = ok && menu_dyn_item_add(list, 0, item(tone ? MCD_TEXT_SET_TONE : MCD_TEXT_SET_SAVER, MCD_EVENT_SAVE_AND_SET));
  ok = ok && menu_dyn_item_add(list, 0, item(MCD_TEXT_DISCARD, MCD_EVENT_DISCARD));
  if (!ok) {
    menu_dyn_delete(list);
    return false;
  }
  if (second & MCD_OPT_OPEN) raise(MENU_EVENT_LIST, 1, list);
  return true;
}

McdViewInfo mcd_view_info() { return {g.state, g.crop_asked, g.saved}; }

void mcd_view_hooks_set(const McdViewHooks& hooks) { g_hooks = hooks; }

std::uint16_t mcd_tone_view(std::uint16_t code) { return view_event(kTone, code); }
std::uint16_t mcd_picture_message_view(std::uint16_t code) { return view_event(kMessage, code); }
std::uint16_t mcd_game_data_view(std::uint16_t code) { return view_event(kGame, code); }
std::uint16_t mcd_logo_view(std::uint16_t code) { return view_event(kLogo, code); }
std::uint16_t mcd_picture_view(std::uint16_t code) { return view_event(kPicture, code); }
std::uint16_t mcd_saver_3d_view(std::uint16_t code) { return view_event(kSaver3d, code); }

// ---- the prompt (50) ----

namespace {

QueryDescriptor g_prompt{};
std::array<std::uint8_t, 1> g_prompt_buffer{};

}  // namespace

std::uint16_t mcd_prompt_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      const auto* text = UiEventArgs.count >= 3 ? reinterpret_cast<const std::uint8_t*>(UiEventArgs.arg[2]) : nullptr;
      g_prompt = g_discard;
      g_prompt.prompt = text ? text : text_ref(MCD_TEXT_PROMPT_DEFAULT);
      g_prompt_buffer.fill(0);
      query_open(g_prompt_buffer.data(), &g_prompt);
      return APPL_HANDLED;
    }
    case QUERY_EVENT_COMPLETE:
      // The order matters: APPL_BACK closes the prompt first, so that the next event in the queue
      // reaches the view beneath. The back event below works the same way with MCD_EVENT_DISCARD.
      raise(APPL_BACK);
      raise(APPL_REENTER);
      return UI_EVENT_NONE;
    case kEventBack:
      raise(APPL_BACK);
      raise(MCD_EVENT_DISCARD);
      return UI_EVENT_NONE;
    case APPL_BACK:
      query_close();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      query_close();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

void download_views_install() {
  appl_handler_set(APPL_TONE_VIEW, mcd_tone_view);
  appl_handler_set(APPL_PICTURE_MESSAGE_VIEW, mcd_picture_message_view);
  appl_handler_set(APPL_GAME_DATA_VIEW, mcd_game_data_view);
  appl_handler_set(APPL_LOGO_VIEW, mcd_logo_view);
  appl_handler_set(APPL_PICTURE_VIEW, mcd_picture_view);
  appl_handler_set(APPL_SAVER_3D_VIEW, mcd_saver_3d_view);
  appl_handler_set(APPL_CONTENT_PROMPT, mcd_prompt_appl);
  picture_preview_install();
}

void download_views_reset() {
  view_free();
  // No MCD_EVENT_DONE goes out here, so the record is freed instead of handed back.
  if (g.record) download_record_free(&g.record);
  g = View{};
  g_hooks = {};
  picture_preview_reset();
}
