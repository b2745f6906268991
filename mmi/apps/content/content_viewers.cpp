#include "mmi/apps/content/content_viewers.h"

#include <array>
#include <cstring>

#include "mmi/apps/content/content_store.h"
#include "mmi/apps/content/content_tone.h"
#include "mmi/apps/content/ota_picture.h"
#include "mmi/apps/tones/tone_apps.h"
#include "mmi/framework/gfx/bitmap_ops.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/status/softkey.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/codepage.h"
#include "platform/lib/text_id.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventNoteEnded = 552, kEventNoteTimeout = 1433, kEventStepBack = 1515,
                        kEventToneEnded = 1350, kEventHide = 5000;
constexpr std::uintptr_t kToneEndedArg = 14;
constexpr std::uint16_t kQuerySelect = 840;  // the left softkey of set 74
constexpr std::uint32_t kQuerySoftkeys = 74;
constexpr std::uint8_t kSoftkeysShown = 115;
constexpr std::uint32_t kOptionSoftkeys = 74;  // Select, Back
constexpr std::uint8_t kNoteInfo = 2, kNoteDone = 3;
constexpr std::uint16_t kApplPhonebookAdd = 117, kApplReminderList = 178;
constexpr std::uint16_t kTextShow = 986, kTextPlay = 985, kTextSave = 1417, kTextDiscard = 993, kTextDetails = 1409;
constexpr std::uint16_t kTextNoDetails = 816, kTextLogoSaved = 1139, kTextReminderSaved = 300;
constexpr std::uint16_t kTextReminderFull = 722;
// The tone store's texts (as the download view's): the slot prompt, the replace question,
// saved and not saved; the slot it proposes.
constexpr std::uint16_t kTextToneSlot = 1024, kTextToneReplace = 1025, kTextToneSaved = 1155,
                        kTextToneNotSaved = 1152;
constexpr std::uint32_t kToneSlot = 22;
constexpr std::uint16_t kLogoValue = 30;
constexpr std::size_t kLogoPictureBytes = 126;

struct KindRow {
  std::uint16_t application;
  std::uint8_t kind;
  std::uint16_t ask;        // the discard question
  std::uint16_t discarded;  // the note after discarding
};
constexpr std::array<KindRow, 4> kKinds{{
    {APPL_CONTENT_CARD, CONTENT_BUSINESS_CARD, 38, 491},
    {APPL_CONTENT_TONE, CONTENT_RINGING_TONE, 259, 1148},
    {APPL_CONTENT_LOGO, CONTENT_OPERATOR_LOGO, 244, 1137},
    {APPL_CONTENT_CALENDAR, CONTENT_CALENDAR_NOTE, 323, 298},
}};

const KindRow* row_of(std::uint16_t application) {
  for (const KindRow& r : kKinds)
    if (r.application == application) return &r;
  return nullptr;
}

enum class Stage : std::uint8_t { OPTIONS, SHOWN, ASKING, SAVING, DISCARDED, FULL_ASKING };

struct Viewer {
  const KindRow* row = nullptr;
  void* record = nullptr;  // ours until saved, discarded or put back
  std::array<std::uint8_t, CONTENT_SENDER_BYTES> sender{};
  std::array<std::uint8_t, CONTENT_STAMP_BYTES> stamp{};
  Stage stage = Stage::OPTIONS;
  bool options_open = false, playing = false;
  MonoBitmap* logo = nullptr;
  // Inline text references of the shown card's name and number.
  std::array<Ucs2Char, 2 + CARD_NAME_CHARS> name_ref{};
  std::array<Ucs2Char, 2 + CARD_NUMBER_CHARS> number_ref{};
  ToneSaveRequest save{};
  QueryDescriptor query{};
  std::array<std::uint8_t, 1> query_buffer{};
  bool query_open = false;
};
Viewer g;
ContentViewerHooks g_hooks;

void raise(std::uint16_t code, unsigned count, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
void note(std::uint8_t kind, const std::uint8_t* text) { raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text)); }

// A yes/no or viewing query on a prompt; the softkeys' Select completes it with `completion`.
void query_show(QueryDescriptor& d, std::uint8_t* buffer, const std::uint8_t* prompt, std::uint16_t completion) {
  d = {};
  d.window = WIN_CONFIRMATION_QUERY;
  d.accept_event = kQuerySelect;
  d.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  d.flags8 = QUERY_F8_VIEW_PROMPT;
  d.softkeys_empty = kQuerySoftkeys;
  d.prompt = prompt;
  d.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  buffer[0] = 0;
  query_open_ex(buffer, &d, completion);
}

void options_close() {
  if (!g.options_open) return;
  // Put aside, not only hidden: an active menu would take the next question's Select (840).
  menu_deactivate();
  menu_hide();
  menu_dyn_delete(CONTENT_OPTIONS_LIST);
  g.options_open = false;
}

void options_open() {
  options_close();
  g.stage = Stage::OPTIONS;
  if (!menu_dyn_create(CONTENT_OPTIONS_LIST, 64, 0, 0, nullptr)) return;
  const std::array<std::array<std::uint16_t, 2>, 4> items{{
      {g.row->kind == CONTENT_RINGING_TONE ? kTextPlay : kTextShow, EV_CONTENT_SHOW},
      {kTextSave, EV_CONTENT_SAVE},
      {kTextDiscard, EV_CONTENT_DISCARD},
      {kTextDetails, EV_CONTENT_DETAILS},
  }};
  for (const auto& it : items) {
    DynMenuItem m{};
    m.data = text_ref(it[0]);
    m.icon = MENU_NO_ICON;
    m.event = it[1];
    m.softkeys = kOptionSoftkeys;
    menu_dyn_item_add(CONTENT_OPTIONS_LIST, 0, m);
  }
  menu_dyn_open(CONTENT_OPTIONS_LIST, 1);
  g.options_open = true;
}

void query_drop() {
  if (g.query_open && query_is_open()) query_close();
  g.query_open = false;
}

void tone_stop() {
  if (!g.playing) return;
  g.playing = false;
  content_tone_stop(CONTENT_NOTE_TONE);
}

// Whatever is on the screen of the item goes; the record stays.
void shown_end() {
  tone_stop();
  if (g.stage != Stage::SHOWN) return;
  win_destroy(WIN_PHONEBOOK_NAME_IN_NN, 0);
  win_destroy(WIN_PHONEBOOK_NUMBER_IN_NN, 0);
  win_destroy(WIN_OPERATOR_LOGO, 0);
  if (g.row != nullptr && g.row->kind == CONTENT_CALENDAR_NOTE && g_hooks.reminder_show != nullptr &&
      g_hooks.reminder_hide != nullptr)
    g_hooks.reminder_hide();
  mono_bitmap_free(g.logo);
  g.logo = nullptr;
  appl_softkeys_restore();
}

void inline_ref_set(Ucs2Char* ref, std::size_t room, const Ucs2Char* wide, const char* narrow) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(ref);
  bytes[0] = 4;
  bytes[1] = 255;
  std::size_t i = 0;
  for (; i + 2 < room && wide != nullptr && wide[i] != 0; ++i) ref[1 + i] = wide[i];
  for (; i + 2 < room && narrow != nullptr && narrow[i] != 0; ++i)
    ref[1 + i] = local_char_to_ucs2(static_cast<std::uint8_t>(narrow[i]));
  ref[1 + i] = 0;
}

void show() {
  options_close();
  g.stage = Stage::SHOWN;
  switch (g.row->kind) {
    case CONTENT_BUSINESS_CARD: {
      const auto* card = static_cast<const BusinessCardRecord*>(g.record);
      inline_ref_set(g.name_ref.data(), g.name_ref.size(), card->name, nullptr);
      inline_ref_set(g.number_ref.data(), g.number_ref.size(), nullptr, card->number);
      win_show(WIN_PHONEBOOK_NAME_IN_NN, g.name_ref.data());
      win_show(WIN_PHONEBOOK_NUMBER_IN_NN, g.number_ref.data());
      softkey_set_show(kSoftkeysShown);
      return;
    }
    case CONTENT_RINGING_TONE:
      // Back (the softkeys of a shown item) stops it and goes back to the options.
      g.playing = content_tone_play(static_cast<const std::uint8_t*>(g.record), CONTENT_NOTE_TONE);
      softkey_set_show(kSoftkeysShown);
      return;
    case CONTENT_OPERATOR_LOGO: {
      const OtaPicture ota{static_cast<const std::uint8_t*>(g.record) + LOGO_PIXELS_OFFSET, kLogoPictureBytes, 72, 14};
      if (mono_bitmap_from_ota(ota, &g.logo)) win_show(WIN_OPERATOR_LOGO, g.logo);
      softkey_set_show(kSoftkeysShown);
      return;
    }
    case CONTENT_CALENDAR_NOTE: {
      const auto* cal = static_cast<const CalendarNoteRecord*>(g.record);
      if (g_hooks.reminder_show != nullptr) {
        g_hooks.reminder_show(cal);
        softkey_set_show(kSoftkeysShown);
        return;
      }
      static std::array<Ucs2Char, 2 + VCAL_TEXT_BYTES> text{};
      inline_ref_set(text.data(), text.size(), nullptr, cal->text);
      query_show(g.query, g.query_buffer.data(), reinterpret_cast<const std::uint8_t*>(text.data()), kEventStepBack);
      g.query_open = true;
      return;
    }
    default: return;
  }
}

// The viewer takes the next stored item of its kind, or ends when none is left.
std::uint16_t next() {
  shown_end();
  query_drop();
  options_close();
  g.record = content_message_take(g.row->kind, g.sender.data(), g.stamp.data());
  if (g.record == nullptr) {
    softnote_clear(content_soft_note_of(g.row->kind), 0);
    g.row = nullptr;
    return APPL_CLOSE_DONE;
  }
  options_open();
  return APPL_HANDLED;
}

void release() {
  content_record_free(g.row->kind, g.record);
  g.record = nullptr;
}

std::uint16_t save() {
  options_close();
  shown_end();
  switch (g.row->kind) {
    case CONTENT_BUSINESS_CARD:
      g.stage = Stage::SAVING;
      raise(APPL_START, 2, kApplPhonebookAdd, 0);
      return APPL_HANDLED;
    case CONTENT_RINGING_TONE: {
      const auto* r = static_cast<const std::uint8_t*>(g.record);
      g.save = ToneSaveRequest{};
      g.save.tune = r + 4;
      g.save.length = static_cast<std::uint16_t>(std::min<std::size_t>(load_le16(r + 2), CONTENT_TONE_DATA));
      g.save.slot = kToneSlot;
      g.save.texts[0] = text_ref(kTextToneSlot);
      g.save.texts[1] = text_ref(kTextToneReplace);
      g.save.texts[2] = text_ref(kTextToneSaved);
      g.save.texts[3] = text_ref(kTextToneNotSaved);
      g.stage = Stage::SAVING;
      raise(APPL_START, 2, APPL_TONE_SAVE, reinterpret_cast<std::uintptr_t>(&g.save));
      return APPL_HANDLED;
    }
    case CONTENT_OPERATOR_LOGO: {
      if (g_hooks.operator_logo_store == nullptr) {
        options_open();
        return APPL_HANDLED;
      }
      auto* r = static_cast<std::uint8_t*>(g.record);
      store_le16(r, kLogoValue);
      g_hooks.operator_logo_store(r);
      release();
      note(kNoteDone, text_ref(kTextLogoSaved));
      return next();
    }
    case CONTENT_CALENDAR_NOTE: {
      const int result = g_hooks.reminder_add != nullptr
                             ? g_hooks.reminder_add(static_cast<const CalendarNoteRecord*>(g.record))
                             : 2;
      if (result == 0) {
        release();
        note(kNoteDone, text_ref(kTextReminderSaved));
        return next();
      }
      if (result == 1) {
        g.stage = Stage::FULL_ASKING;
        query_show(g.query, g.query_buffer.data(), text_ref(kTextReminderFull), QUERY_EVENT_COMPLETE);
        g.query_open = true;
        return APPL_HANDLED;
      }
      options_open();
      return APPL_HANDLED;
    }
    default: return APPL_HANDLED;
  }
}

void discard_ask() {
  options_close();
  shown_end();
  g.stage = Stage::ASKING;
  query_show(g.query, g.query_buffer.data(), text_ref(g.row->ask), QUERY_EVENT_COMPLETE);
  g.query_open = true;
}

// An item not saved or discarded goes back to the table quietly; the soft note follows what
// is left.
void put_back(bool for_good) {
  shown_end();
  query_drop();
  options_close();
  if (g.row == nullptr) return;
  if (g.record != nullptr) {
    content_message_put_back(g.row->kind, g.sender.data(), g.stamp.data(), g.record, !for_good);
    g.record = nullptr;
  }
  if (content_message_count(g.row->kind) == 0)
    softnote_clear(content_soft_note_of(g.row->kind), 0);
  else if (for_good)
    content_announce(g.row->kind);
}

// The details application's prompt: an inline reference of the details text.
std::array<Ucs2Char, 1 + CONTENT_DETAILS_CHARS> g_details{};
QueryDescriptor g_details_query{};
std::array<std::uint8_t, 1> g_details_buffer{};

}  // namespace

void content_viewer_hooks_set(const ContentViewerHooks& hooks) { g_hooks = hooks; }

std::uint16_t content_viewer_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  if (code == APPL_ENTER) {
    content_viewers_reset();
    g.row = row_of(static_cast<std::uint16_t>(arg[0]));
    if (g.row == nullptr) return APPL_CLOSE_BACKSTEP;
    if (arg[1] != 0) {
      g.record = reinterpret_cast<void*>(arg[1]);
      g.sender.fill(0xFF);
      g.stamp.fill(0xFF);
    } else {
      g.record = content_message_take(g.row->kind, g.sender.data(), g.stamp.data());
    }
    if (g.record == nullptr) {
      g.row = nullptr;
      return APPL_CLOSE_BACKSTEP;
    }
    softnote_clear(content_soft_note_of(g.row->kind), 0);
    options_open();
    return APPL_HANDLED;
  }
  if (g.row == nullptr) return code;
  switch (code) {
    case EV_CONTENT_SHOW:
      if (g.stage != Stage::OPTIONS) return code;
      show();
      return APPL_HANDLED;
    case EV_CONTENT_SAVE:
      if (g.stage != Stage::OPTIONS) return code;
      return save();
    case EV_CONTENT_DISCARD:
      // Also while the item shows (a tone playing is stopped first).
      if (g.stage != Stage::OPTIONS && g.stage != Stage::SHOWN) return code;
      discard_ask();
      return APPL_HANDLED;
    case EV_CONTENT_DETAILS:
      if (g.stage != Stage::OPTIONS) return code;
      options_close();
      raise(APPL_START, 3, APPL_CONTENT_DETAILS, reinterpret_cast<std::uintptr_t>(g.sender.data()),
            reinterpret_cast<std::uintptr_t>(g.stamp.data()));
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE:
      if (g.stage == Stage::ASKING) {
        g.query_open = false;
        tone_stop();
        release();
        g.stage = Stage::DISCARDED;
        note(CONTENT_NOTE_DISCARDED, text_ref(g.row->discarded));
        return APPL_HANDLED;
      }
      if (g.stage == Stage::FULL_ASKING) {
        g.query_open = false;
        g.stage = Stage::SAVING;
        raise(APPL_START, 3, kApplReminderList, 1, 1);
        return APPL_HANDLED;
      }
      return code;
    case kEventNoteTimeout:
      // A note that ends on its own closes without a 552: the discarded note's end is
      // raised as one, and the time-out goes on to close the note.
      if (g.stage == Stage::DISCARDED) raise(kEventNoteEnded, 0);
      if (g.stage == Stage::SHOWN) softkey_set_show(kSoftkeysShown);
      return code;
    case kEventNoteEnded:
      // A note over the shown item took the softkeys with it.
      if (g.stage == Stage::SHOWN) softkey_set_show(kSoftkeysShown);
      if (g.stage != Stage::DISCARDED) return code;
      return next();
    case kEventToneEnded:
      if (!g.playing || arg[1] != kToneEndedArg) return code;
      tone_stop();
      return APPL_HANDLED;
    case kEventHide:
      if (!g.playing) return code;
      tone_stop();
      return APPL_HANDLED;
    case kEventStepBack:
      if (g.stage == Stage::SHOWN || g.stage == Stage::ASKING || g.stage == Stage::FULL_ASKING) {
        shown_end();
        query_drop();
        options_open();
        return APPL_HANDLED;
      }
      if (g.stage == Stage::OPTIONS) {
        discard_ask();
        return APPL_HANDLED;
      }
      return code;
    case APPL_RESUME:
      if (arg[0] == APPL_RESUME_DONE && g.stage == Stage::SAVING) {
        release();
        return next();
      }
      if (g.record != nullptr) options_open();
      return APPL_HANDLED;
    case APPL_BACK: {
      const std::uint8_t kind = g.row->kind;
      const std::uint16_t application = g.row->application;
      put_back(false);
      g.row = nullptr;
      // The next item of the kind opens at once.
      if (content_message_count(kind) != 0) raise(APPL_START, 1, application);
      return APPL_CLOSE_BACKSTEP;
    }
    case APPL_LEAVE_REQ:
      put_back(true);
      g.row = nullptr;
      return APPL_LEAVE_OK;
    default: return code;
  }
}

std::uint16_t content_details_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  switch (code) {
    case APPL_ENTER: {
      const auto* sender = reinterpret_cast<const std::uint8_t*>(arg[1]);
      const auto* stamp = reinterpret_cast<const std::uint8_t*>(arg[2]);
      Ucs2Char* text = g_details.data() + 1;
      const std::size_t n = content_details_text(text, sender, stamp, false);
      if (n == 0) {
        note(kNoteInfo, text_ref(kTextNoDetails));
        return APPL_CLOSE_BACKSTEP;
      }
      auto* bytes = reinterpret_cast<std::uint8_t*>(g_details.data());
      bytes[0] = 4;
      bytes[1] = 255;
      query_show(g_details_query, g_details_buffer.data(), bytes, QUERY_EVENT_COMPLETE);
      return APPL_HANDLED;
    }
    case QUERY_EVENT_COMPLETE:
    case QUERY_EVENT_CLOSED:
      return APPL_CLOSE_BACKSTEP;
    case APPL_BACK:
    case kEventStepBack:
      if (query_is_open()) query_close();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      if (query_is_open()) query_close();
      return APPL_LEAVE_OK;
    default: return code;
  }
}

ContentViewerState content_viewer_state() {
  return {g.row != nullptr ? g.row->application : std::uint16_t{0}, g.record, g.stage == Stage::SHOWN,
          g.stage == Stage::ASKING && g.query_open, g.playing};
}

void content_viewers_install() {
  for (std::uint16_t n = APPL_CONTENT_CARD; n <= APPL_CONTENT_CALENDAR; ++n) appl_handler_set(n, content_viewer_appl);
  appl_handler_set(APPL_CONTENT_DETAILS, content_details_appl);
}

void content_viewers_reset() {
  shown_end();
  query_drop();
  options_close();
  if (g.row != nullptr && g.record != nullptr) content_record_free(g.row->kind, g.record);
  g = Viewer{};
}
