#include "mmi/apps/content/content_store.h"

#include <cstdio>
#include <cstring>

#include "mmi/apps/content/msg_alert.h"
#include "mmi/apps/content/ota_picture.h"
#include "mmi/apps/content/vcalendar.h"
#include "mmi/framework/notes/softi.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_event_hooks.h"
#include "mmi/framework/task/ui_words.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/sms_codec.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

ContentStoreState ContentStore;

namespace {

ContentStoreHooks g_hooks;

// Texts.
constexpr std::uint16_t kTextToneReceived = 1151, kTextCardReceived = 493, kTextCardsReceived = 492,
                        kTextLogoReceived = 1144, kTextCalendarReceived = 318, kTextPictureReceived = 821,
                        kTextPicturesReceived = 814, kTextProfileReceived = 256, kTextBookmarkReceived = 1914,
                        kTextSettingsReceived = 1908;
constexpr std::uint16_t kTextFrom = 1437, kTextSent = 1374;
constexpr std::uint16_t kNoteInfo = 2;
constexpr std::uint16_t kEventNote = 550;
constexpr int kWordNotificationIndicator = 60;
constexpr std::uint8_t kSoftiNotification = 20;
constexpr std::uint8_t kReasonReplaced = 4;

struct KindNote {
  std::uint8_t kind;
  std::uint8_t softnote;
  std::uint16_t text;
  std::uint16_t text_count;  // 0: no count form
  std::uint8_t confirm;      // 0: none
  std::uint16_t confirm_text;
};
constexpr std::array<KindNote, 8> kNotes{{
    {CONTENT_RINGING_TONE, SOFTNOTE_TONE_RECEIVED, kTextToneReceived, 0, SOFTNOTE_TONE_DELETE, 259},
    {CONTENT_BUSINESS_CARD, SOFTNOTE_CARD_RECEIVED, kTextCardReceived, kTextCardsReceived, SOFTNOTE_CARD_DELETE, 38},
    {CONTENT_OPERATOR_LOGO, SOFTNOTE_LOGO_RECEIVED, kTextLogoReceived, 0, SOFTNOTE_LOGO_DELETE, 244},
    {CONTENT_CALENDAR_NOTE, SOFTNOTE_CALENDAR_RECEIVED, kTextCalendarReceived, 0, SOFTNOTE_CALENDAR_DELETE, 323},
    {CONTENT_PICTURE_MESSAGE, SOFTNOTE_PICTURE_RECEIVED, kTextPictureReceived, kTextPicturesReceived,
     SOFTNOTE_PICTURE_DELETE, 824},
    {CONTENT_PROFILE, SOFTNOTE_PROFILE_RECEIVED, kTextProfileReceived, 0, 0, 0},
    {CONTENT_BOOKMARK, SOFTNOTE_BOOKMARK_RECEIVED, kTextBookmarkReceived, 0, 0, 0},
    {CONTENT_SETTINGS, SOFTNOTE_SETTINGS_RECEIVED, kTextSettingsReceived, 0, 0, 0},
}};

const KindNote* note_of_kind(std::uint8_t kind) {
  for (const KindNote& n : kNotes)
    if (n.kind == kind) return &n;
  return nullptr;
}

// A soft note's data: a phone-heap copy of a text reference (the slot frees it).
void* kind_text(const KindNote& n, std::uint8_t count) {
  if (n.text_count != 0 && count > 1) return text_ref_copy(text_format(text_ref(n.text_count), {static_cast<int>(count)}));
  return text_ref_copy(text_ref(n.text));
}

void announce(std::uint8_t kind) {
  const KindNote* n = note_of_kind(kind);
  if (n == nullptr) return;
  if (kind == CONTENT_BOOKMARK || kind == CONTENT_SETTINGS) {
    softnote_set(n->softnote, kind_text(*n, 1));
    return;
  }
  softnote_clear(n->softnote, kReasonReplaced);
  softnote_set(n->softnote, kind_text(*n, content_message_count(kind)));
  if (n->confirm != 0 && Softnotes.shown == n->confirm) softnote_clear(n->confirm, kReasonReplaced);
}

// The notification record is shown at once and its texts kept; the record is released.
void notification_show(NotificationRecord* r) {
  static std::array<std::uint8_t, 2 + 2 * TEXT_FORMAT_CHARS> note_text{};
  auto& f = ContentStore.notification;
  f = {};
  ContentStore.notification_received = true;
  const char* fields[9] = {nullptr, r->field1, r->field2, r->field3, r->field4, nullptr, r->field6, r->field7, r->field8};
  for (int i = 1; i <= 8; ++i)
    if (fields[i] != nullptr) std::strncpy(f[static_cast<std::size_t>(i)].data(), fields[i], 10);
  const std::uint8_t* formatted = nullptr;
  switch (r->type) {
    case 1: formatted = text_format(text_ref(690), {r->field2}); break;
    case 2: formatted = text_format(text_ref(692), {r->field2}); break;
    case 3: formatted = text_format(text_ref(693), {}); break;
    case 4: formatted = text_format(text_ref(691), {r->field7}); break;
    default: break;
  }
  if (formatted != nullptr) {
    const std::size_t n = 2 + (ucs2_strlen(reinterpret_cast<const Ucs2Char*>(formatted + 2)) + 1u) * 2u;
    std::memcpy(note_text.data(), formatted, std::min(n, note_text.size()));
    ui_event_raise(ui_event_word(kEventNote, 2), kNoteInfo, reinterpret_cast<std::uintptr_t>(note_text.data()));
  }
  if (ui_word(kWordNotificationIndicator) == 1) {
    static std::array<char, 24> info{};
    std::snprintf(info.data(), info.size(), "%s %s", f[3].data(), f[2].data());
    const void* const texts[SOFTI_ICONS] = {info.data(), nullptr, nullptr, nullptr};
    softi_set(kSoftiNotification, texts);
  }
  os_mem_free(r);
}

bool known(const std::uint8_t* bytes, std::size_t n) {
  if (bytes == nullptr) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (bytes[i] != 0xFF) return true;
  return false;
}

void put_text(Ucs2Char* out, std::size_t& n, const Ucs2Char* s) {
  for (; s != nullptr && *s != 0 && n + 1 < CONTENT_DETAILS_CHARS; ++s) out[n++] = *s;
}
void put_ascii(Ucs2Char* out, std::size_t& n, const char* s) {
  for (; *s != 0 && n + 1 < CONTENT_DETAILS_CHARS; ++s) out[n++] = static_cast<std::uint8_t>(*s);
}

// The stamp's semi-octets, swapped: yy mm dd hh mm ss zone.
void plain_time_text(const std::uint8_t* stamp, Ucs2Char* text) {
  auto digit2 = [&](int i) { return (stamp[i] & 0x0F) * 10 + (stamp[i] >> 4); };
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%02d %02d:%02d", digit2(2) % 100, digit2(1) % 100, digit2(0) % 100,
                digit2(3) % 100, digit2(4) % 100);
  std::size_t i = 0;
  for (; buf[i] != 0; ++i) text[i] = static_cast<std::uint8_t>(buf[i]);
  text[i] = 0;
}

}  // namespace

void content_store_hooks_set(const ContentStoreHooks& hooks) { g_hooks = hooks; }

void content_record_free(std::uint8_t kind, void* record) {
  if (record == nullptr) return;
  if (kind == CONTENT_PICTURE_MESSAGE)
    picture_message_free(static_cast<PictureMessageRecord*>(record));
  else if (kind == CONTENT_PROFILE)
    profile_message_free(static_cast<ProfileMessageRecord*>(record));
  else
    os_mem_free(record);
}

void content_message_received(std::uint8_t kind, const std::uint8_t* sender, const std::uint8_t* stamp, void* record) {
  content_message_store(kind, sender, stamp, record, true, true);
}

void content_message_store(std::uint8_t kind, const std::uint8_t* sender, const std::uint8_t* stamp, void* record,
                           bool alert, bool announce_it) {
  if (record == nullptr) return;
  if (kind == CONTENT_NOTIFICATION) {
    if (alert) msg_alert_tone_play();
    notification_show(static_cast<NotificationRecord*>(record));
    return;
  }
  ContentSlot* free_slot = nullptr;
  for (ContentSlot& s : ContentStore.slot)
    if (s.kind == 0) {
      free_slot = &s;
      break;
    }
  if (free_slot == nullptr || kind == 0) {
    // A full table drops the newest.
    content_record_free(kind, record);
    return;
  }
  content_store_install();
  free_slot->kind = kind;
  free_slot->record = record;
  if (sender != nullptr)
    std::memcpy(free_slot->sender.data(), sender, CONTENT_SENDER_BYTES);
  else
    free_slot->sender.fill(0xFF);
  if (stamp != nullptr)
    std::memcpy(free_slot->stamp.data(), stamp, CONTENT_STAMP_BYTES);
  else
    free_slot->stamp.fill(0xFF);
  if (alert) msg_alert_tone_play();
  if (announce_it) announce(kind);
}

void* content_message_take(std::uint8_t kind, std::uint8_t* sender, std::uint8_t* stamp) {
  for (ContentSlot& s : ContentStore.slot) {
    if (s.kind != kind || kind == 0) continue;
    void* r = s.record;
    if (sender != nullptr) std::memcpy(sender, s.sender.data(), CONTENT_SENDER_BYTES);
    if (stamp != nullptr) std::memcpy(stamp, s.stamp.data(), CONTENT_STAMP_BYTES);
    s = ContentSlot{};
    return r;
  }
  return nullptr;
}

void content_announce(std::uint8_t kind) { announce(kind); }

void content_message_put_back(std::uint8_t kind, const std::uint8_t* sender, const std::uint8_t* stamp, void* record,
                              bool behind) {
  std::size_t last = CONTENT_SLOTS;
  for (std::size_t i = 0; behind && i < CONTENT_SLOTS; ++i)
    if (ContentStore.slot[i].kind == kind) last = i;
  if (last != CONTENT_SLOTS) {
    for (std::size_t i = last + 1; i < CONTENT_SLOTS; ++i) {
      ContentSlot& s = ContentStore.slot[i];
      if (s.kind != 0) continue;
      s.kind = kind;
      s.record = record;
      if (sender != nullptr) std::memcpy(s.sender.data(), sender, CONTENT_SENDER_BYTES); else s.sender.fill(0xFF);
      if (stamp != nullptr) std::memcpy(s.stamp.data(), stamp, CONTENT_STAMP_BYTES); else s.stamp.fill(0xFF);
      return;
    }
  }
  content_message_store(kind, sender, stamp, record, false, false);
}

std::uint8_t content_soft_note_of(std::uint8_t kind) {
  const KindNote* n = note_of_kind(kind);
  return n != nullptr ? n->softnote : 0;
}

std::uint8_t content_message_count(std::uint8_t kind) {
  std::uint8_t n = 0;
  for (const ContentSlot& s : ContentStore.slot)
    if (s.kind == kind && kind != 0) ++n;
  return n;
}

void content_soft_note_chosen(std::uint8_t type) {
  for (const KindNote& n : kNotes) {
    if (n.softnote != type || n.confirm == 0) continue;
    softnote_set(n.confirm, text_ref_copy(text_ref(n.confirm_text)));
    return;
  }
}

void content_soft_note_dropped(std::uint8_t type) {
  std::uint8_t kind = 0;
  for (const KindNote& n : kNotes)
    if (n.softnote == type || (n.confirm != 0 && n.confirm == type)) kind = n.kind;
  if (type == CONTENT_PICTURE_MESSAGE) kind = CONTENT_PICTURE_MESSAGE;
  if (type == CONTENT_PROFILE) kind = CONTENT_PROFILE;
  if (type == CONTENT_BOOKMARK) kind = CONTENT_BOOKMARK;
  if (type == CONTENT_SETTINGS) kind = CONTENT_SETTINGS;
  if (kind == 0) return;
  for (ContentSlot& s : ContentStore.slot) {
    if (s.kind != kind) continue;
    content_record_free(kind, s.record);
    s = ContentSlot{};
  }
}

std::size_t content_details_text(Ucs2Char* buffer, const std::uint8_t* sender, const std::uint8_t* stamp,
                                 bool leading_separator) {
  std::size_t n = 0;
  if (leading_separator) buffer[n++] = 12;
  if (known(sender, CONTENT_SENDER_BYTES)) {
    char number[SMS_ADDRESS_TEXT];
    sms_tp_address_to_text(sender, number);
    Ucs2Char* name = g_hooks.pb_name_by_number != nullptr ? g_hooks.pb_name_by_number(number) : nullptr;
    Ucs2Char line[CONTENT_DETAILS_CHARS] = {};
    std::size_t k = 0;
    if (name != nullptr) {
      put_text(line, k, name);
      line[k++] = 10;
      os_mem_free(name);
    }
    put_ascii(line, k, number);
    line[k] = 0;
    text_format(text_ref(kTextFrom), {static_cast<const Ucs2Char*>(line)});
    put_text(buffer, n, text_format_result());
    if (n + 1 < CONTENT_DETAILS_CHARS) buffer[n++] = 12;
  }
  if (known(stamp, CONTENT_STAMP_BYTES)) {
    Ucs2Char time[CONTENT_TIME_CHARS] = {};
    if (g_hooks.msg_time_text != nullptr)
      g_hooks.msg_time_text(stamp, time);
    else
      plain_time_text(stamp, time);
    text_format(text_ref(kTextSent), {static_cast<const Ucs2Char*>(time)});
    put_text(buffer, n, text_format_result());
  }
  buffer[n] = 0;
  return n;
}

std::uint16_t content_soft_note_cleared(std::uint16_t code) {
  const auto type = static_cast<std::uint8_t>(UiEventArgs.arg[0]);
  const auto reason = static_cast<std::uint8_t>(UiEventArgs.arg[1]);
  constexpr std::uint8_t kReasonChosen = 2, kReasonDropped = 5;
  const bool received = type == SOFTNOTE_PICTURE_RECEIVED || (type >= SOFTNOTE_TONE_RECEIVED && type <= SOFTNOTE_CALENDAR_RECEIVED);
  const bool confirm = type >= SOFTNOTE_TONE_DELETE && type <= SOFTNOTE_CALENDAR_DELETE;
  if (received && reason == kReasonChosen)
    content_soft_note_chosen(type);
  else if ((received && reason == kReasonDropped) || (confirm && reason == kReasonChosen))
    content_soft_note_dropped(type);
  return code;
}

void content_store_install() {
  // The UI task's start empties the hook list, so the hook goes in when content is stored.
  for (std::size_t i = 0; i < ui_event_hooks.count && i < ui_event_hooks.entries.size(); ++i)
    if (ui_event_hooks.entries[i].handler == content_soft_note_cleared) return;
  static const UiEventHookEntry hook[] = {{1522, UI_HOOK_BEFORE_ROUTERS, content_soft_note_cleared}};
  ui_event_hooks_add(hook, 1);
}

void content_store_reset() {
  for (ContentSlot& s : ContentStore.slot) content_record_free(s.kind, s.record);
  ContentStore = ContentStoreState{};
  g_hooks = ContentStoreHooks{};
}
