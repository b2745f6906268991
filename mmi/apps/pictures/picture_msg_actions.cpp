/*
 * Saving and sending of picture messages, tied together by a marker text that tells a template
 * from an ordinary message. Saving either writes the record to the store or starts a chooser
 * application with the record's pointer, so the record must outlive that chooser's use of it.
 * Sending refuses while the SMS client is busy, puts the marker before a template's text in a
 * temporary copy, encodes the result and passes it to the message sender. The user learns the
 * outcome through raised note events.
 */
#include "mmi/apps/pictures/picture_msg_actions.h"

#include <cstring>

#include "mmi/apps/messages/msg_sender.h"
#include "mmi/apps/pictures/picture_msg_store.h"
#include "mmi/framework/task/ui_event.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "platform/servers/sms/sms_server.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventStart = 1504;
// Subtracts the terminating zero: 40 bytes / 2 - 1 = 19 characters, the trailing space included.
constexpr std::size_t kMarkChars = sizeof(PICTURE_CLIP_ART_MARK) / sizeof(char16_t) - 1;

void note(std::uint8_t kind, std::uint16_t text) {
  ui_event_raise(ui_event_word(kEventNote, 2), kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

void start(std::uint16_t application, std::uintptr_t a, std::uintptr_t b) {
  ui_event_raise(ui_event_word(kEventStart, 3), application, a, b);
}

}  // namespace

bool picture_is_clip_art(const PictureMessageRecord* r) {
  if (r == nullptr || r->text == nullptr) return false;
  for (std::size_t i = 0; i < kMarkChars; ++i)
    if (r->text[i] != PICTURE_CLIP_ART_MARK[i]) return false;  // the text's end stops it too
  return true;
}

// The move takes the terminator along and the ranges may overlap, hence memmove. With "Stars"
// behind the marker n is 24, so 24 - 19 + 1 = 6 units move.
void picture_clip_art_strip(PictureMessageRecord* r) {
  if (!picture_is_clip_art(r)) return;
  const std::size_t n = ucs2_strlen(r->text);
  std::memmove(r->text, r->text + kMarkChars, (n - kMarkChars + 1) * sizeof(Ucs2Char));
}

PictureSave picture_message_save(PictureMessageRecord* record, std::uint8_t* index) {
  if (record == nullptr) return PictureSave::FAILED;
  // Tested before the store's fill level, so a marked record goes to its chooser even when slots
  // are free.
  if (picture_is_clip_art(record)) {
    start(APPL_PICTURE_TEMPLATE_CHOOSER, 0, reinterpret_cast<std::uintptr_t>(record));
    return PictureSave::TEMPLATE_CHOOSER;
  }
  // The count doubles as the index to write, which relies on used slots being contiguous from 0.
  const std::uint8_t free = picture_count();
  if (free >= PICTURE_STORE_COUNT) {
    note(PICTURE_NOTE_ERROR, TEXT_PICTURE_STORE_FULL);
    start(APPL_PICTURE_SLOT_CHOOSER, 0, reinterpret_cast<std::uintptr_t>(record));
    return PictureSave::SLOT_CHOOSER;
  }
  if (!picture_write(free, record)) return PictureSave::FAILED;
  if (index != nullptr) *index = free;
  note(PICTURE_NOTE_DONE, TEXT_PICTURE_SAVED);
  return PictureSave::SAVED;
}

bool picture_message_send(const PictureMessageRecord* record, std::uint8_t index) {
  if (record == nullptr) return false;
  if (sms_busy()) {
    note(PICTURE_NOTE_INFO, TEXT_MESSAGES_BUSY);
    return false;
  }
  // A shallow copy: only its text pointer is swapped, so the caller's record stays unchanged.
  PictureMessageRecord sent = *record;
  Ucs2String marked = nullptr;
  // Text already marked is left alone, so the marker never goes out twice.
  if (index >= PICTURE_FIRST_TEMPLATE && index < PICTURE_STORE_COUNT && !picture_is_clip_art(record)) {
    const std::size_t n = record->text != nullptr ? ucs2_strlen(record->text) : 0;
    marked = static_cast<Ucs2String>(os_mem_alloc((kMarkChars + n + 1) * sizeof(Ucs2Char)));
    if (marked == nullptr) return false;
    for (std::size_t i = 0; i < kMarkChars; ++i) marked[i] = PICTURE_CLIP_ART_MARK[i];
    for (std::size_t i = 0; i < n; ++i) marked[kMarkChars + i] = record->text[i];
    marked[kMarkChars + n] = 0;
    sent.text = marked;
  }
  std::uint8_t* sms = nullptr;
  const std::size_t length = picture_sms_encode(&sent, &sms);
  if (marked != nullptr) os_mem_free(marked);
  // The length must fit the 16-bit fields filled below.
  if (length == 0 || length > 0xFFFF) {
    os_mem_free(sms);
    return false;
  }
  auto* request = static_cast<SmsSendRequest*>(os_mem_alloc(sizeof(SmsSendRequest)));
  auto* content = static_cast<MsgContentRecord*>(os_mem_alloc(sizeof(MsgContentRecord)));
  if (request == nullptr || content == nullptr) {
    os_mem_free(request);
    os_mem_free(content);
    os_mem_free(sms);
    return false;
  }
  *content = {};
  content->text = sms;  // the sender owns it from here
  content->sending = text_ref(TEXT_PICTURE_SENDING);
  content->sent = text_ref(TEXT_PICTURE_SENT);
  content->failed = text_ref(TEXT_PICTURE_NOT_SENT);
  content->destination_port = PICTURE_PORT;
  content->source_port = 0;
  content->length = static_cast<std::uint16_t>(length);
  content->ports = 1;
  *request = {static_cast<std::uint16_t>(length), content, MSG_SEND_CONTENT, SMS_CODING_8BIT};
  return msg_send_start(nullptr, request);
}
