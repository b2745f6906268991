/*
 * Four menu applications through which the user sets up the screen saver: the main settings, the
 * time-out, the picture source and the list of 3D items. Each handler builds its list on entry and
 * deletes it when it leaves or goes back. They start one another by raising APPL_START, and those
 * that start others take the outcome in APPL_RESUME. Choices made here go into shared UI words
 * first and are then saved with profile_store_edited, so a word must be set before that call. The
 * 3D list saves nothing itself and passes the chosen item on.
 */
#include "mmi/apps/standby/saver_settings.h"

#include <array>

#include "mmi/apps/profiles/profiles.h"
#include "mmi/apps/standby/gallery_steps.h"
#include "mmi/apps/standby/picture_gallery.h"
#include "mmi/apps/standby/saver3d_apps.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteDone = 37, kNoteEmpty = 7;
constexpr std::uint16_t EV_ON = 6551, EV_OFF = 6552, EV_TIMEOUT = 6548, EV_FURTHER = 6111, EV_PICTURE = 6880,
                        EV_TIMEOUT_CHOSEN = 6549, EV_GALLERY = 6550, EV_3D = 6881, EV_3D_CHOSEN = 6882;
constexpr std::uint16_t APPL_FURTHER = 42;
constexpr std::uint16_t kTextOn = 1182, kTextOff = 1181, kTextDone = 740, kTextTimeoutSet = 340, kText3dEmpty = 345,
                        kTextShownOff = 1284, kTextShownOn = 349, kTextGallery3d = 342;
constexpr std::uint16_t kTextSaver = 1771, kTextTimeout = 1772, kTextSeconds = 1773, kTextSaverPicture = 1774,
                        kTextPictures = 1886, kTextFurther = 1889;
constexpr std::uint8_t kListFlagsA = 96, kListFlagsB = 37, kListSetting = 0;
// What each time-out lasts, in seconds (the idle screen's periods of 24 ms ticks).
constexpr std::array<std::uint16_t, SAVER_TIMEOUTS> kTimeoutSeconds = {5, 20, 60, 120, 300, 600};

// Until the hooks are set the function pointer may be null, and feature_offered then leaves the
// picture entry out.
SaverSettingsHooks g_hooks;

// The count travels in the event word beside the code, so it has to match the arguments actually
// given: 1 for an application alone, 2 when a value follows.
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}
// Returns a reference, so assigning to the result changes the shared word itself.
std::uint16_t& w(int n) { return ui_word(n); }

// Hides the menu before its list is deleted. A nonzero free_texts also releases the entry texts:
// the time-out list passes 1 because its texts are heap copies, while the settings and picture
// lists pass 0 because theirs are plain text references.
void list_close(std::uint8_t list, std::uint8_t free_texts) {
  menu_hide();
  if (free_texts != 0)
    menu_dyn_delete_free(list, free_texts);
  else
    menu_dyn_delete(list);
}

// The chosen picture becomes the edited profile's saver, shown instead of any 3D one.
void picture_take(std::uintptr_t kind) {
  // -1 is a gallery left without a choice; kinds 8-13 are never savers.
  const bool saver_kind = kind <= GALLERY_STORED_LAST || (kind >= GALLERY_BUILTIN_FIRST && kind <= GALLERY_LAST);
  // As an unsigned value, -1 is far above both upper limits, so leaving the gallery without a
  // choice changes nothing and shows no note.
  if (!saver_kind) return;
  w(UI_WORD_SAVER_KIND) = static_cast<std::uint16_t>(kind);
  w(UI_WORD_SAVER_3D) = SAVER_3D_OFF;
  // Picking a picture also turns the saver on, even if it was off before. All three words are set
  // before the single save.
  w(UI_WORD_SAVER_ON) = 1;
  profile_store_edited();
  note(kNoteDone, kTextDone);
}

// A missing hook, a space, the character 0 and a zero byte all mean not offered; any other value,
// such as the character 1, offers the entry.
bool feature_offered() {
  if (g_hooks.phone_feature_33 == nullptr) return false;
  const std::uint8_t f = g_hooks.phone_feature_33();
  return f != ' ' && f != '0' && f != 0;
}

void settings_build() {
  // Removes a list left from an earlier entry before the same number is created again.
  menu_dyn_delete(SAVER_SETTINGS_LIST);
  if (!menu_dyn_create(SAVER_SETTINGS_LIST, kListFlagsA, kListFlagsB, kListSetting, text_ref(kTextSaver))) return;
  menu_dyn_item_add(SAVER_SETTINGS_LIST, 0, menu_dyn_entry(text_ref(kTextOn), 1, EV_ON));
  menu_dyn_item_add(SAVER_SETTINGS_LIST, 0, menu_dyn_entry(text_ref(kTextOff), 0, EV_OFF));
  menu_dyn_item_add(SAVER_SETTINGS_LIST, 0, menu_dyn_entry(text_ref(kTextTimeout), 0, EV_TIMEOUT));
  menu_dyn_item_add(SAVER_SETTINGS_LIST, 0, menu_dyn_entry(text_ref(kTextFurther), 0, EV_FURTHER));
  if (feature_offered()) menu_dyn_item_add(SAVER_SETTINGS_LIST, 0,
      menu_dyn_entry(text_ref(kTextSaverPicture), 0, EV_PICTURE));
}

}  // namespace

void saver_settings_hooks_set(const SaverSettingsHooks& hooks) { g_hooks = hooks; }

std::uint16_t saver_settings_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      settings_build();
      // Positions count from 1 in the order the entries were added, so On is 1 and Off is 2, and
      // the list opens at the current setting.
      menu_dyn_open(SAVER_SETTINGS_LIST, w(UI_WORD_SAVER_ON) != 0 ? 1 : 2);
      return APPL_HANDLED;
    case EV_ON:
    case EV_OFF:
      w(UI_WORD_SAVER_ON) = code == EV_ON ? 1 : 0;
      profile_store_edited();
      list_close(SAVER_SETTINGS_LIST, 0);
      return APPL_CLOSE_DONE;
    case EV_TIMEOUT:
      // The list is not deleted here, because APPL_RESUME activates it again when the started
      // application returns.
      raise(APPL_START, 1, APPL_SAVER_TIMEOUT);
      return UI_EVENT_NONE;
    case EV_FURTHER:
      raise(APPL_START, 1, APPL_FURTHER);
      return UI_EVENT_NONE;
    case EV_PICTURE:
      raise(APPL_START, 1, APPL_SAVER_PICTURE);
      return UI_EVENT_NONE;
    case APPL_RESUME:
      // The picture kind is the second argument, so it is read only when the count says there is
      // one.
      if (UiEventArgs.arg[0] == APPL_RESUME_DONE && UiEventArgs.count >= 2) picture_take(UiEventArgs.arg[1]);
      // An exit is passed along: this application closes too instead of showing its list again.
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) {
        list_close(SAVER_SETTINGS_LIST, 0);
        return APPL_LEAVE_OK;
      }
      menu_activate();
      return APPL_HANDLED;
    case APPL_QUERY:
      // Answers with the text for the current state, without building or opening a list.
      win_show(WIN_MENU_CURRENT_TEXT, text_ref(w(UI_WORD_SAVER_ON) != 0 ? kTextShownOn : kTextShownOff));
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      list_close(SAVER_SETTINGS_LIST, 0);
      return APPL_LEAVE_OK;
    case APPL_BACK:
      list_close(SAVER_SETTINGS_LIST, 0);
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t saver_timeout_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      // The variant that frees texts is needed because a leftover list would still own its copied
      // strings.
      menu_dyn_delete_free(SAVER_TIMEOUT_LIST, 1);
      if (!menu_dyn_create(SAVER_TIMEOUT_LIST, kListFlagsA, kListFlagsB, kListSetting, text_ref(kTextTimeout)))
        return APPL_CLOSE_BACKSTEP;
      for (std::uint8_t i = 0; i < SAVER_TIMEOUTS; ++i) {
        // Each entry gets its own heap copy, which list_close later frees with the list. If the
        // entry cannot be added, no list owns the copy and it is freed at once.
        std::uint8_t* text = text_ref_copy(text_format(text_ref(kTextSeconds), {static_cast<int>(kTimeoutSeconds[i])}));
        if (text != nullptr && !menu_dyn_item_add(SAVER_TIMEOUT_LIST, 0,
            menu_dyn_entry(text, i, EV_TIMEOUT_CHOSEN))) os_mem_free(text);
      }
      const std::uint16_t t = w(UI_WORD_SAVER_TIMEOUT);
      // The word counts from 0 and the list from 1: a stored 2, which is 60 seconds, opens at
      // position 3. A value out of range opens at the first entry.
      menu_dyn_open(SAVER_TIMEOUT_LIST, static_cast<std::uint16_t>(t < SAVER_TIMEOUTS ? t + 1 : 1));
      return APPL_HANDLED;
    }
    case EV_TIMEOUT_CHOSEN:
      // The argument is the index given to the entry when the list was built. One out of range
      // saves nothing and shows no note, but the list still closes.
      if (UiEventArgs.arg[0] < SAVER_TIMEOUTS) {
        w(UI_WORD_SAVER_TIMEOUT) = static_cast<std::uint16_t>(UiEventArgs.arg[0]);
        profile_store_edited();
        note(kNoteDone, kTextTimeoutSet);
      }
      // Closing is left to the APPL_BACK case, so the list and its texts are released there.
      raise(APPL_BACK);
      return UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
      list_close(SAVER_TIMEOUT_LIST, 1);
      return APPL_LEAVE_OK;
    case APPL_BACK:
      list_close(SAVER_TIMEOUT_LIST, 1);
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t saver_picture_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      menu_dyn_delete(SAVER_PICTURE_LIST);
      if (!menu_dyn_create(SAVER_PICTURE_LIST, kListFlagsA, kListFlagsB, kListSetting, text_ref(kTextSaverPicture)))
        return APPL_CLOSE_BACKSTEP;
      menu_dyn_item_add(SAVER_PICTURE_LIST, 0, menu_dyn_entry(text_ref(kTextPictures), 1, EV_GALLERY));
      menu_dyn_item_add(SAVER_PICTURE_LIST, 0, menu_dyn_entry(text_ref(kTextGallery3d), 2, EV_3D));
      // Replaces a zero with the explicit off value in the shared word only; the profile is not
      // saved at this point.
      if (w(UI_WORD_SAVER_3D) == 0) w(UI_WORD_SAVER_3D) = SAVER_3D_OFF;
      // Position 2 is the 3D gallery, chosen when a 3D saver is in use; otherwise the list opens
      // at the pictures.
      menu_dyn_open(SAVER_PICTURE_LIST, w(UI_WORD_SAVER_3D) == SAVER_3D_SELECTED ? 2 : 1);
      return APPL_HANDLED;
    case EV_GALLERY:
      // Hidden but not deleted, since the resume case needs the list again. The gallery is given
      // the current picture kind as its second argument.
      menu_hide();
      raise(APPL_START, 2, APPL_GALLERY_SAVER, w(UI_WORD_SAVER_KIND));
      return UI_EVENT_NONE;
    case EV_3D:
      raise(APPL_START, 1, APPL_SAVER_3D_LIST);
      return UI_EVENT_NONE;
    case APPL_RESUME:
      // Takes the picture just as the settings list does, so a gallery started from here saves its
      // choice without going through that list.
      if (UiEventArgs.arg[0] == APPL_RESUME_DONE && UiEventArgs.count >= 2) picture_take(UiEventArgs.arg[1]);
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) {
        list_close(SAVER_PICTURE_LIST, 0);
        return APPL_LEAVE_OK;
      }
      menu_activate();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      list_close(SAVER_PICTURE_LIST, 0);
      return APPL_LEAVE_OK;
    case APPL_BACK:
      list_close(SAVER_PICTURE_LIST, 0);
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

std::uint16_t saver_3d_list_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (!saver3d_list_build(SAVER3D_LIST, w(UI_WORD_SAVER_3D_ITEM), SAVER3D_LIST_ALL)) {
        // A list that cannot be built is reported as an empty gallery, and the application closes
        // at once.
        note(kNoteEmpty, kText3dEmpty);
        return APPL_CLOSE_BACKSTEP;
      }
      return APPL_HANDLED;
    case EV_3D_CHOSEN:
      // Choosing an item changes no setting here; its number goes to the options application as
      // the second argument.
      raise(APPL_START, 2, APPL_SAVER3D_OPTIONS, UiEventArgs.arg[0]);
      return UI_EVENT_NONE;
    case APPL_RESUME: {
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) {
        list_close(SAVER3D_LIST, 1);
        return APPL_LEAVE_OK;
      }
      // The item's options may have deleted or renamed it: the list is made again, at it.
      const std::uintptr_t at = UiEventArgs.count >= 2 ? UiEventArgs.arg[1] : w(UI_WORD_SAVER_3D_ITEM);
      // The old menu is hidden before the list under the same number is rebuilt. The position is
      // the item the options handed back, or the saver's own item when the resume carries no
      // second argument.
      menu_hide();
      if (!saver3d_list_build(SAVER3D_LIST, static_cast<int>(at), SAVER3D_LIST_ALL)) {
        note(kNoteEmpty, kText3dEmpty);
        return APPL_CLOSE_BACKSTEP;
      }
      return APPL_HANDLED;
    }
    case APPL_LEAVE_REQ:
      list_close(SAVER3D_LIST, 1);
      return APPL_LEAVE_OK;
    case APPL_BACK:
      list_close(SAVER3D_LIST, 1);
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// Only registers the handlers. The hooks may be set before or after this, as they are read when
// the settings list is built.
void saver_settings_install() {
  appl_handler_set(APPL_SAVER_SETTINGS, saver_settings_handler);
  appl_handler_set(APPL_SAVER_TIMEOUT, saver_timeout_handler);
  appl_handler_set(APPL_SAVER_PICTURE, saver_picture_handler);
  appl_handler_set(APPL_SAVER_3D_LIST, saver_3d_list_handler);
}
