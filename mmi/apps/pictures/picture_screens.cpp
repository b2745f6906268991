/*
 * Lets the user choose where a received picture message is stored, through two event handlers that
 * return events they do not know unchanged. One offers a list of the templates already stored, the
 * other steps through the slots 0-7 and shows each in a window. On APPL_ENTER each handler keeps
 * the message's address in its own static state, and the choice event later passes it to
 * picture_write. Since only the address is kept, the message must stay alive until then.
 */
#include "mmi/apps/pictures/picture_screens.h"

#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/text_id.h"

namespace {

constexpr std::uint16_t kEventNote = 550;
constexpr std::uint8_t kNoteDone = 3, kNoteSlotSaved = 7;
constexpr std::uint8_t kSlots = PICTURE_FIRST_TEMPLATE;  // 0-7

struct Chooser {
  const PictureMessageRecord* record = nullptr;  // the caller's
  std::uint8_t slot = 0;
  bool saved = false;
};
Chooser g_template, g_slot8;

void note(std::uint8_t kind, std::uint16_t text) {
  ui_event_raise(ui_event_word(kEventNote, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

// The slot's picture in the picture window (an empty slot shows nothing). A window, not
// pixels put on the screen: the redraw after the full-store note would paint over those.
MonoBitmap* g_slot8_shown = nullptr;
void show_slot(std::uint8_t slot) {
  MonoBitmap* shown = nullptr;
  PictureMessageRecord* r = picture_read(slot);
  // OtaPicture holds the sizes in 8 bits, so a width of 256 would turn into 0. Larger pictures are
  // shown as an empty slot.
  if (r != nullptr && r->picture != nullptr && r->picture->width <= 255 && r->picture->height <= 255) {
    const PictureMessageBitmap* p = r->picture;
    const OtaPicture ota{p->pixels, picture_record_pixel_bytes(p->width, p->height),
                         static_cast<std::uint8_t>(p->width), static_cast<std::uint8_t>(p->height)};
    if (!mono_bitmap_from_ota(ota, &shown)) shown = nullptr;
  }
  picture_record_free(&r);
  // The window gets the new bitmap before the old one is freed, as it refers to its content by
  // pointer.
  win_show(WIN_GMS_LOGO, shown);
  mono_bitmap_free(g_slot8_shown);
  g_slot8_shown = shown;
}
void slot_hide() {
  win_show(WIN_GMS_LOGO, nullptr);
  mono_bitmap_free(g_slot8_shown);
  g_slot8_shown = nullptr;
}

}  // namespace

std::uint16_t picture_template_slot_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      g_template = {};
      g_template.record = reinterpret_cast<const PictureMessageRecord*>(arg[2]);
      // Set before the list is built, since picture_list_build picks the range of pictures by this
      // word.
      ui_word(UI_WORD_APPLICATION) = APPL_PICTURE_TEMPLATE_SLOT;
      if (g_template.record == nullptr || !picture_list_build(PICTURE_CHOOSER_LIST, PICTURE_FIRST_TEMPLATE))
        return APPL_CLOSE_BACKSTEP;
      return APPL_HANDLED;
    case EV_PICTURE_SLOT_CHOSEN: {
      const auto index = static_cast<std::uint8_t>(arg[0]);
      // A refused index or a failed write leaves the list open, so the user can choose again.
      if (index < PICTURE_FIRST_TEMPLATE || index >= PICTURE_STORE_COUNT || !picture_write(index, g_template.record))
        return APPL_HANDLED;
      note(kNoteDone, TEXT_TEMPLATE_SAVED);
      menu_hide();
      menu_dyn_delete_free(PICTURE_CHOOSER_LIST, 1);
      return APPL_CLOSE_DONE;
    }
    case APPL_BACK:
    case APPL_LEAVE_REQ:
      menu_hide();
      menu_dyn_delete_free(PICTURE_CHOOSER_LIST, 1);
      return code == APPL_BACK ? APPL_CLOSE_BACKSTEP : APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t picture_slot8_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER:
      g_slot8 = {};
      g_slot8.record = reinterpret_cast<const PictureMessageRecord*>(arg[2]);
      if (g_slot8.record == nullptr) return APPL_CLOSE_BACKSTEP;
      show_slot(0);
      return APPL_HANDLED;
    case EV_PICTURE_SCROLL_UP:
    case EV_PICTURE_SCROLL_DOWN:
      // Up adds 7 instead of subtracting 1, which keeps the sum from going below zero: slot 0 goes
      // to (0 + 7) % 8 = 7, and down from 7 goes to 8 % 8 = 0.
      g_slot8.slot = static_cast<std::uint8_t>((g_slot8.slot + (code == EV_PICTURE_SCROLL_DOWN ? 1 : kSlots - 1)) % kSlots);
      show_slot(g_slot8.slot);
      return APPL_HANDLED;
    case EV_PICTURE_SLOT_CHOSEN:
      // `saved` lets one start write only once, and makes a later APPL_BACK report the chooser as
      // done.
      if (!g_slot8.saved && picture_write(g_slot8.slot, g_slot8.record)) {
        g_slot8.saved = true;
        note(kNoteSlotSaved, TEXT_PICTURE_SAVED_SLOT);
        slot_hide();
        return APPL_CLOSE_DONE;
      }
      return APPL_HANDLED;
    case APPL_BACK:
      slot_hide();
      return g_slot8.saved ? APPL_CLOSE_DONE : APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      slot_hide();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint8_t picture_slot8_shown() { return g_slot8.slot; }
