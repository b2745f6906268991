/*
 * Turns what the SMS server reports into tones, soft notes, the message icon and the screen of a
 * class 0 message. An arriving record goes one of two ways: a class 0 message that was not stored
 * is kept in the single slot g_flash, anything else is announced with the help of the server's
 * index table. The flash application later shows, saves or reuses what the slot holds, and a new
 * flash message replaces the one before it. Saving is asynchronous: a request goes out, and the
 * slot is emptied only when the server confirms it or the application is left.
 */
#include "mmi/apps/messages/msg_arrival.h"

#include <cstring>

#include "mmi/apps/messages/msg_common.h"
#include "mmi/apps/messages/msg_lists.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/note.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/status/status_area.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sms/sms_server.h"

namespace {

constexpr std::uint16_t kTextFlash = 1447, kTextCannotShow = 1469, kTextReceived = 1395, kTextReceivedMany = 1397,
                        kTextNotReceived = 1055, kTextSaved = 1446, kTextMemoryFull = 1054;
constexpr std::uint16_t EV_SAVE = 3126, EV_USE_NUMBER = 3124, EV_OPTIONS = 880, EV_OPTIONS_KEY = 2450,
                        EV_REREAD = 3192, EV_FLASH_RELEASE = 3212;
constexpr std::uint8_t kMenuFlashOptions = 18;

// Holds one flash message in two forms: record is the parsed message used for display and for the
// sender's number, received is the raw copy from which a storable slot is rebuilt on saving.
// Releasing resets only present and record, so old bytes stay in received and text.
struct Flash {
  bool present = false;
  MessageRecord record;
  std::array<std::uint8_t, SMS_RECORD_SIZE> received{};  // the record as it arrived
  std::array<Ucs2Char, MSG_DISPLAY_CHARS + 1> text{};
};
Flash g_flash;

// A soft note's text: an inline reference in a block the soft note owns.
void softnote_text(std::uint8_t type, const Ucs2Char* text) {
  // The block needs two bytes for the reference mark and two for each character including the
  // final zero: 5 characters take 2 + 2 * 6 = 14 bytes.
  const std::size_t n = ucs2_strlen(text);
  auto* b = static_cast<std::uint8_t*>(os_mem_alloc(2 + 2 * (n + 1)));
  // Leaving before softnote_clear means that a failed allocation keeps the soft note already
  // there.
  if (b == nullptr) return;
  msg_inline_ref(b, 2 + 2 * (n + 1), text);
  softnote_clear(type, 0);
  softnote_set(type, b);
}

void alert() {
  if (msg_hooks().alert_tone != nullptr) msg_hooks().alert_tone();
}

// The received record as the 255-byte slot the stored form and the record builder read.
void slot_of_received(const std::uint8_t* r, std::uint8_t status, std::uint8_t* slot) {
  // The slot puts a status byte in front and moves type, memory and location, so everything from
  // byte 3 of the received record lands one byte later: the 12 address bytes go from 3 to 4, the
  // rest from 15 to 16. With 254 bytes received the last copy is 239 long and ends exactly at byte
  // 255.
  std::memset(slot, 0, SMS_SLOT_RECORD);
  slot[0] = status;
  slot[1] = r[2];
  slot[2] = r[0];
  slot[3] = r[1];
  std::memcpy(slot + 4, r + 3, 12);
  std::memcpy(slot + 16, r + 15, SMS_RECORD_SIZE - 15);
}

void flash_arrived(const std::uint8_t* r) {
  // Resetting first gives the record builder a default record with nothing left of an earlier
  // flash message.
  msg_flash_release();
  g_flash.present = true;
  std::memcpy(g_flash.received.data(), r, SMS_RECORD_SIZE);
  std::array<std::uint8_t, SMS_SLOT_RECORD> slot{};
  slot_of_received(r, MSG_STATUS_UNREAD, slot.data());
  SmsReassembly parts;
  // The parts list carries the slot's address as an integer. The slot is a local array, so the
  // record must be built before this function returns.
  parts.slot[0] = reinterpret_cast<std::intptr_t>(slot.data());
  parts.slot[1] = -1;
  msg_record_from_parts(g_flash.record, parts);
  g_flash.record.reserved = 0xFF;
  g_flash.record.part_location[0] = r[1];
  g_flash.record.part_memory[0] = r[0];
  // A flash message keeps its centre as text.
  char centre[SMS_ADDRESS_TEXT] = {};
  sms_sc_address_to_text(r + 3, centre);
  g_flash.record.sc_address.fill(0);
  // The field was just zeroed and one byte less than its size is copied at most, so the text stays
  // terminated.
  std::memcpy(g_flash.record.sc_address.data(), centre, std::min<std::size_t>(std::strlen(centre), MSG_SC_ADDRESS - 1));
  alert();
  std::array<Ucs2Char, MSG_BODY_CHARS + 1> body{};
  // An 8-bit body has no text to decode, so a fixed sentence takes its place in the note.
  if (msg_scheme_8bit(g_flash.record.dcs))
    ucs2_strcpy(body.data(), static_cast<const Ucs2Char*>(text_resolve(text_ref(kTextCannotShow), text_language(), true)));
  else
    msg_body_text(body.data(), g_flash.record, MSG_FORM_DISPLAY);
  text_format(text_ref(kTextFlash), {body.data()});
  std::array<Ucs2Char, TEXT_FORMAT_CHARS> shown{};
  // One local copy of the formatted text feeds both the note and the soft note; the length limit
  // leaves the last element zero.
  ucs2_strncpy(shown.data(), text_format_result(), static_cast<std::uint16_t>(shown.size() - 1));
  msg_note_text(NOTE_WARNING, shown.data());
  softnote_text(SOFTNOTE_SMS_CLASS0, shown.data());
}

// Builds a new slot from the raw copy on each call, so a retry can simply call it again. The block
// is handed to msg_store_request and not freed here; the outcome comes back to msg_flash_appl as
// EV_SMS_STORED or EV_SMS_STORE_FAILED.
void flash_store() {
  auto* s = static_cast<std::uint8_t*>(os_mem_alloc(SMS_SLOT_RECORD));
  if (s == nullptr) return;
  slot_of_received(g_flash.received.data(), MSG_STATUS_READ, s);
  s[1] = 0;
  s[3] = 0;  // the server's free location
  msg_store_request(s);
}

}  // namespace

// Takes over the record: apart from null, each path frees it, so the caller must not touch it
// afterwards.
void msg_arrival_announce(std::uint8_t* r) {
  if (r == nullptr) return;
  const std::uint8_t type = r[2], dcs = r[17];
  if (type == 0 && msg_class0(dcs)) {
    flash_arrived(r);
    os_mem_free(r);
    return;
  }
  const std::uint8_t location = r[1];
  const auto& index = sms_index_table_get();
  // Locations count from 1 while the table counts from 0, so 0 or a number past the last entry
  // would read outside it. Such a message is still announced, as a single one, but the list is not
  // told.
  const bool in_range = location >= 1 && location <= SMS_INDEX_ENTRIES;
  const std::uint8_t concat = in_range ? index[location - 1][35] : SMS_NO_CONCAT;
  if (!in_range || concat == SMS_NO_CONCAT || msg_concat_complete(location)) {
    alert();
    const std::uint8_t unread = sms_unread_count();
    std::array<Ucs2Char, TEXT_FORMAT_CHARS> text{};
    // A count of 0 or 1 gives the singular text; a count of 3 is formatted into the plural one.
    if (unread <= 1) {
      ucs2_strcpy(text.data(), static_cast<const Ucs2Char*>(text_resolve(text_ref(kTextReceived), text_language(), true)));
    } else {
      text_format(text_ref(kTextReceivedMany), {static_cast<std::uint32_t>(unread)});
      ucs2_strncpy(text.data(), text_format_result(), static_cast<std::uint16_t>(text.size() - 1));
    }
    if (in_range) msg_list_arrival(location);
    softnote_text(SOFTNOTE_SMS_RECEIVED, text.data());
  } else {
    // A concatenated message with parts still to come only sounds the alert. No soft note is set;
    // the part is marked unread and EV_REREAD carries its memory and location.
    alert();
    sms_status_set(location, MSG_STATUS_UNREAD);
    msg_raise(EV_REREAD, 2, r[0], location);
  }
  os_mem_free(r);
}

void msg_not_received_note() {
  if (msg_unavailable()) return;
  if (msg_hooks().tone_request != nullptr) msg_hooks().tone_request(13, 241);
  softnote_text(SOFTNOTE_SMS_NOT_RECEIVED,
                static_cast<const Ucs2Char*>(text_resolve(text_ref(kTextNotReceived), text_language(), true)));
}

// Full means used has reached capacity, so 10 of 10 shows the icon with its flag at 1, while 9 of
// 10 shows it only if something is unread. A capacity of 0 does not count as full. When full, the
// return comes before the "not received" soft note is cleared, so that note stays until there is
// room again.
void msg_memory_status_show(const std::uint8_t* m) {
  if (m == nullptr) return;
  // The store is the SIM's only: its locations, those in use, those unread.
  const unsigned capacity = m[2], used = m[5], unread = m[6];
  if (unread == 0) softnote_clear(SOFTNOTE_SMS_RECEIVED, 0);
  if (capacity > 0 && capacity <= used) {
    status_item_set(STATUS_ITEM_MESSAGE, ICON_MESSAGE);
    status_item_flag_set(STATUS_ITEM_MESSAGE, 1);
    return;
  }
  softnote_clear(SOFTNOTE_SMS_NOT_RECEIVED, 0);
  if (unread != 0) {
    status_item_set(STATUS_ITEM_MESSAGE, ICON_MESSAGE);
    status_item_flag_set(STATUS_ITEM_MESSAGE, 0);
  } else {
    status_item_clear(STATUS_ITEM_MESSAGE);
  }
}

// Leaves the soft note alone; callers that end the message clear it themselves.
void msg_flash_release() {
  g_flash.present = false;
  g_flash.record = MessageRecord{};
}

const MessageRecord* msg_flash_record() { return g_flash.present ? &g_flash.record : nullptr; }

std::uint16_t msg_flash_appl(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      if (msg_unavailable() || !g_flash.present) {
        msg_note(NOTE_ERROR, TEXT_MSG_UNAVAILABLE);
        return APPL_CLOSE_BACKSTEP;
      }
      // Entering again starts from an empty list instead of adding the two items a second time.
      menu_dyn_delete(kMenuFlashOptions);
      menu_dyn_create(kMenuFlashOptions, MENU_A_LIST_VIEW, 0, 0, text_ref(1394));
      menu_dyn_item_add(kMenuFlashOptions, 0, msg_menu_item(text_ref(1417), 0, EV_SAVE));
      menu_dyn_item_add(kMenuFlashOptions, 0, msg_menu_item(text_ref(1408), 0, EV_USE_NUMBER));
      // The display text is kept in g_flash so that later events can reopen the viewer without
      // decoding again.
      msg_display_text(g_flash.text.data(), g_flash.record);
      msg_viewer_open(g_flash.text.data());
      return APPL_HANDLED;
    case 1410:
    case 1411:
      msg_viewer_open(g_flash.text.data());
      return APPL_HANDLED;
    case EV_OPTIONS:
    case EV_OPTIONS_KEY:
      msg_viewer_close();
      menu_dyn_open(kMenuFlashOptions, 1);
      return APPL_HANDLED;
    case EV_USE_NUMBER: {
      auto* body = static_cast<Ucs2Char*>(os_mem_alloc(2 * (MSG_BODY_CHARS + 1)));
      auto* number = static_cast<char*>(os_mem_alloc(MSG_ADDRESS_TEXT));
      // Both blocks go to the started application together, so if one allocation fails the other
      // is given back and nothing starts.
      if (body == nullptr || number == nullptr) {
        os_mem_free(body);
        os_mem_free(number);
        return APPL_HANDLED;
      }
      msg_body_text(body, g_flash.record, MSG_FORM_EDIT);
      std::memcpy(number, g_flash.record.address.data(), MSG_ADDRESS_TEXT);
      msg_start(APPL_MSG_USE_NUMBER, reinterpret_cast<std::uintptr_t>(body), reinterpret_cast<std::uintptr_t>(number));
      return APPL_HANDLED;
    }
    case EV_SAVE:
      flash_store();
      return APPL_HANDLED;
    case EV_SMS_STORED:
      msg_free(msg_arg_ptr(0));
      msg_free(msg_arg_ptr(1));
      msg_note(NOTE_INFO, kTextSaved);
      msg_flash_release();
      softnote_clear(SOFTNOTE_SMS_CLASS0, 4);
      return APPL_CLOSE_DONE;
    case EV_SMS_STORE_FAILED:
      // The server answers 0 busy, 2 invalid, 3 SIM error, 4 storage full: only busy is retried.
      if (UiEventArgs.arg[0] == 0)
        msg_retry_arm(APPL_MSG_FLASH, 1);
      else if (UiEventArgs.arg[0] == 4)
        msg_note(NOTE_WARNING, kTextMemoryFull);
      else
        msg_note(NOTE_ERROR, 1113);
      return APPL_HANDLED;
    case EV_MSG_RETRY:
      // The 1 matches the value armed after a busy answer; another value means no retry of this
      // save is due.
      if (msg_retry_take(APPL_MSG_FLASH) == 1) flash_store();
      return APPL_HANDLED;
    case APPL_RESUME:
      if (UiEventArgs.arg[0] == APPL_RESUME_EXIT) return APPL_LEAVE_OK;
      msg_viewer_open(g_flash.text.data());
      return APPL_HANDLED;
    case EV_FLASH_RELEASE:
    case APPL_LEAVE_REQ:
      msg_viewer_close();
      // Dropping the retry first keeps a late EV_MSG_RETRY from storing after the message has been
      // released.
      msg_retry_drop(APPL_MSG_FLASH);
      menu_dyn_delete(kMenuFlashOptions);
      // After a successful save the slot and the soft note are already cleared, so this is
      // skipped.
      if (g_flash.present) {
        msg_flash_release();
        softnote_clear(SOFTNOTE_SMS_CLASS0, 4);
      }
      return code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : APPL_CLOSE_DONE;
    case APPL_BACK:
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}
