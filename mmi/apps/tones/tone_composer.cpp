#include "mmi/apps/tones/tone_composer.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/apps/tones/personal_tones.h"
#include "mmi/apps/tones/ringtone_notes.h"
#include "mmi/apps/tones/tone_apps.h"
#include "mmi/apps/tones/tone_settings.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/drivers/tone_task.h"
#include "platform/kernel/os_mem.h"
#include "platform/lib/text_id.h"
#include "port/byte_order.h"

namespace {

// Sub-states in UI word 63.
constexpr std::uint16_t kTitle = 9, kComposing = 10, kOptions = 11, kPlaying = 12, kSaving = 13, kDiscard = 14;
constexpr int kWordState = 63, kWordCall = 66;

constexpr std::uint16_t kEventChosen = 450, kEventOpen = 312, kEventStop = 314, kEventOptions = 2450,
                        kEventPlay = 310, kEventNew = 311, kEventSave = 313, kEventSend = 315,
                        kEventTitleSave = 316, kEventTitleSend = 317, kEventMenuClosed = 904, kEventKey = 200,
                        kEventKeySample = 7001, kEventToneReport = 1350, kEventRedraw = 1404, kEventUnchanged = 882,
                        kEventPrepare = 1506, kEventCancel = 1515, kEventQueryDone = 1400, kEventCallStart = 2624,
                        kEventCallEnd = 2760, kEventTune = 412, kEventToneStop = 401, kEventStatusLayout = 1303;
// The left softkey of the note query (set 94) and of the title editor (set 74).
constexpr std::uint16_t kEventOk = 840;
constexpr std::uint16_t kTextOptions = 81, kTextPlay = 661, kTextSave = 662, kText664 = 664, kTextSend = 663,
                        kTextNew = 641, kTextExit = 642, kTextTitlePrompt = 1063;
constexpr std::uint16_t kFlagsDollar = 1 << 3;
constexpr std::uint8_t kEndKey = 15;

const std::array<std::uint8_t, RINGTONE_SMS_HEADER_BYTES> kSmsHeader = {0x06, 0x05, 0x04, 0x15, 0x81, 0x00, 0x00};

struct State {
  ComposerAppHooks hooks;
  std::array<char, COMPOSER_TEXT_BYTES> text{};
  std::array<char, COMPOSER_TITLE_CHARS + 1> title{};
  std::array<Ucs2Char, COMPOSER_TITLE_CHARS + 1> title_edit{};
  std::uint16_t flags = PERSONAL_TONE_FLAGS_NEW;
  std::uint8_t slot = 0;
  std::uint16_t tempo_at_start = 0;
  bool unchanged = true;
  bool typed = false;
  bool from_menu = false;
  bool saved = false;
  std::uint16_t leave_event = APPL_BACK;
  std::uint16_t cursor = 0;
  ToneSaveRequest* save = nullptr;
  std::uint8_t* save_tune = nullptr;
  std::array<MenuEntry, 7> items{};
  MenuDescriptor menu{};
  std::uint16_t menu_mask = 0xFFFF;
  QueryDescriptor query{};
  EditorDescriptor title_editor{};
  std::array<const std::uint8_t*, 3> save_texts_a{}, save_texts_c{}, save_texts_d{};
  std::uint8_t* numbered = nullptr;
};
State g;

std::uint16_t& sub() { return ui_word(kWordState); }
void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
std::uintptr_t arg(int i) { return UiEventArgs.arg[static_cast<std::size_t>(i)]; }

std::size_t notes() { return composer_note_count(g.text.data()); }

void tune_stop() {
  raise(kEventToneStop, 1, TONE_PLAY_NONE);
  composer_vibra_restore();
}

void free_save() {
  if (g.save != nullptr) os_mem_free(g.save);
  if (g.save_tune != nullptr) os_mem_free(g.save_tune);
  g.save = nullptr;
  g.save_tune = nullptr;
}

void drop_list() {
  menu_dyn_delete(TONE_LIST);
  tone_names_free();
  if (g.numbered != nullptr) os_mem_free(g.numbered);
  g.numbered = nullptr;
}

// The stream of the note text into a new block; its length, 0 when there are no notes.
std::uint8_t* encode(std::size_t* length) {
  *length = 0;
  const std::size_t n = notes();
  const ComposerEncoder enc = composer_encoder();
  if (n == 0 || enc == nullptr) return nullptr;
  const std::size_t size = 26 + (17 * n + 8) / 8;
  auto* out = static_cast<std::uint8_t*>(os_mem_alloc(size));
  if (out == nullptr) return nullptr;
  std::memset(out, 0, size);
  const auto instructions = static_cast<unsigned>(5 + 2 * (n - 1));
  if (!enc(g.text.data(), instructions, ui_word(UI_WORD_COMPOSER_TEMPO) & 0xFF, out, size, length, g.title.data()) ||
      *length == 0 || *length > size) {
    os_mem_free(out);
    *length = 0;
    return nullptr;
  }
  return out;
}

void compose_open() {
  raise(kEventStatusLayout, 2, 4, 0);
  raise(APPL_MODE_OFF_EVENT);
  g.query = QueryDescriptor{};
  g.query.max_length = COMPOSER_TEXT_BYTES - 1;
  g.query.window = WIN_QUERY_NAME;
  // Ok ends the query, which then completes with "query done".
  g.query.accept_event = kEventOk;
  g.query.flags6 = QUERY_F6_COMPOSER;
  g.query.softkeys_empty = 94;
  query_open_ex(reinterpret_cast<std::uint8_t*>(g.text.data()), &g.query, kEventQueryDone);
  query_cursor_set(g.cursor);
}

void title_open(std::uint16_t completion) {
  for (std::size_t i = 0; i < g.title_edit.size(); ++i)
    g.title_edit[i] = static_cast<std::uint8_t>(i < COMPOSER_TITLE_CHARS ? g.title[i] : 0);
  g.title_editor = EditorDescriptor{};
  g.title_editor.max_length = COMPOSER_TITLE_CHARS;
  g.title_editor.window = WIN_QUERY_NAME;
  g.title_editor.accept_event = kEventOk;
  g.title_editor.prompt = text_ref(kTextTitlePrompt);
  g.title_editor.softkeys_empty = 74;
  raise(kEventStatusLayout, 2, 2, 0);
  editor_open_ex(g.title_edit.data(), &g.title_editor, completion);
  raise(APPL_MODE_ON_EVENT);
  sub() = kTitle;
}

// The edited title in 8 bits (characters beyond the code page's first 256 become '?').
void title_take() {
  g.title.fill(0);
  for (std::size_t i = 0; i < COMPOSER_TITLE_CHARS && g.title_edit[i] != 0; ++i)
    g.title[i] = static_cast<char>(g.title_edit[i] < 256 ? g.title_edit[i] : '?');
  if (g.title[0] == '$') g.flags |= kFlagsDollar;
}

void options_open() {
  g.cursor = query_cursor_get();
  query_close();
  tune_stop();
  g.menu_mask = static_cast<std::uint16_t>((g.flags & kFlagsDollar) ? 0xFFFF : ~(1u << 2));
  menu_open(&g.menu, 1, g.menu_mask);
  sub() = kOptions;
}

void reset_tune() {
  g.text.fill(0);
  g.title.fill(0);
  g.flags = PERSONAL_TONE_FLAGS_NEW;
  g.cursor = 0;
  ui_word(UI_WORD_COMPOSER_NOTES) = 0;
}

void open_slot(std::uint8_t slot) {
  reset_tune();
  g.slot = slot;
  std::uint8_t* rec = personal_tone_read(slot);
  const std::uint16_t length = rec != nullptr ? load_le16(rec + PERSONAL_TONE_LENGTH_AT) : 0;
  std::uint16_t tempo = 0;
  std::array<char, 16> title{};
  if (length != 0 && g.hooks.ota_to_text != nullptr &&
      g.hooks.ota_to_text(rec + PERSONAL_TONE_TUNE_AT, length, g.text.data(), &tempo, title.data())) {
    g.text.back() = 0;
    ui_word(UI_WORD_COMPOSER_TEMPO) = tempo;
    g.flags = load_le16(rec);
    std::memcpy(g.title.data(), title.data(), COMPOSER_TITLE_CHARS);
    if (g.title[0] == '$') g.flags |= kFlagsDollar;
    g.cursor = static_cast<std::uint16_t>(std::strlen(g.text.data()));
  } else {
    g.text.fill(0);
  }
  ui_word(UI_WORD_COMPOSER_NOTES) = static_cast<std::uint16_t>(notes());
  g.tempo_at_start = ui_word(UI_WORD_COMPOSER_TEMPO);
  if (rec != nullptr) os_mem_free(rec);
}

void start_composing() {
  raise(kEventOpen);
  sub() = kComposing;
}

void play() {
  raise(kEventKeySample, 2, 0, 255);
  raise(kEventMenuClosed);
  raise(kEventOpen);
  sub() = kComposing;
  std::size_t length = 0;
  std::uint8_t* stream = encode(&length);
  if (stream == nullptr) return;
  std::uint8_t* list = ringtone_to_notes(stream, length, RINGTONE_LIST_SHORT);
  os_mem_free(stream);
  if (list == nullptr) return;
  auto* record = static_cast<ToneRecord*>(os_mem_alloc(sizeof(ToneRecord)));
  auto* sequence = static_cast<std::uint8_t*>(os_mem_alloc(RINGTONE_LIST_SHORT));
  if (record == nullptr || sequence == nullptr) {
    os_mem_free(record);
    os_mem_free(sequence);
    os_mem_free(list);
    return;
  }
  std::memcpy(sequence, list + RINGTONE_HEADER_BYTES, RINGTONE_LIST_SHORT);
  os_mem_free(list);
  *record = ToneRecord{sequence, TONE_TUNE_CHANNEL, TONE_TUNE_FLAGS, static_cast<std::uint16_t>(RINGTONE_LIST_SHORT)};
  const std::uint8_t volume = ui_word(UI_WORD_ALERT) == 6 ? TONE_VOL_SETTING : TONE_VOL_RINGING;
  composer_vibra_silence();
  raise(kEventTune, 3, reinterpret_cast<std::uintptr_t>(record), volume, TONE_PLAY_NONE);
  sub() = kPlaying;
}

bool save_start() {
  std::size_t length = 0;
  std::uint8_t* stream = encode(&length);
  if (stream == nullptr) return false;
  free_save();
  g.save = static_cast<ToneSaveRequest*>(os_mem_alloc(sizeof(ToneSaveRequest)));
  if (g.save == nullptr) {
    os_mem_free(stream);
    return false;
  }
  *g.save = ToneSaveRequest{};
  g.save_tune = stream;
  g.save->tune = stream;
  g.save->length = static_cast<std::uint16_t>(length);
  g.save->flags = g.flags;
  g.save->slot = g.slot;
  g.save->texts[0] = g.save_texts_a[0];
  g.save->texts[1] = g.save_texts_c[0];
  g.save->texts[2] = g.save_texts_d[0];
  g.save->texts[3] = g.save_texts_d[1];
  raise(APPL_START, 2, APPL_TONE_SAVE, reinterpret_cast<std::uintptr_t>(g.save));
  sub() = kSaving;
  return true;
}

void send() {
  std::size_t length = 0;
  std::uint8_t* stream = encode(&length);
  if (stream == nullptr) return;
  auto* message = static_cast<std::uint8_t*>(os_mem_alloc(length + RINGTONE_SMS_HEADER_BYTES));
  if (message != nullptr) {
    std::memcpy(message, kSmsHeader.data(), kSmsHeader.size());
    std::memcpy(message + kSmsHeader.size(), stream, length);
    if (g.hooks.sms_raw_send != nullptr) g.hooks.sms_raw_send(message, length + RINGTONE_SMS_HEADER_BYTES);
    os_mem_free(message);
  }
  os_mem_free(stream);
}

// 1502 and 1512: leave now, or ask first when typed changes would be lost.
std::uint16_t leave(std::uint16_t code) {
  tune_stop();
  menu_hide();
  query_close();
  editor_close(0);
  composer_vibra_restore();
  drop_list();
  const bool nothing_lost = g.unchanged || (!g.typed && ui_word(UI_WORD_COMPOSER_TEMPO) == g.tempo_at_start) ||
                            notes() == 0 || (code == APPL_LEAVE_REQ && sub() == kDiscard) ||
                            (code == APPL_BACK && sub() == kTitle);
  if (nothing_lost) {
    free_save();
    return code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : APPL_CLOSE_BACKSTEP;
  }
  g.leave_event = code;
  sub() = kDiscard;
  // The discard question: the unchanged mark (882) leaves, a cancel goes back to composing.
  raise(MENU_EVENT_NOTE, 2, 2, reinterpret_cast<std::uintptr_t>(text_ref(kTextExit)));
  return UI_EVENT_NONE;
}

}  // namespace

void composer_app_hooks_set(const ComposerAppHooks& hooks) { g.hooks = hooks; }
const char* composer_text() { return g.text.data(); }
const char* composer_title() { return g.title.data(); }
std::uint16_t composer_substate() { return sub(); }

std::uint16_t tone_composer_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      const ComposerAppHooks hooks = g.hooks;
      const auto items = g.items;
      const auto menu = g.menu;
      const auto a = g.save_texts_a, c = g.save_texts_c, d = g.save_texts_d;
      drop_list();
      free_save();
      g = State{};
      g.hooks = hooks;
      g.items = items;
      g.menu = menu;
      g.save_texts_a = a;
      g.save_texts_c = c;
      g.save_texts_d = d;
      sub() = 0;
      reset_tune();
      g.tempo_at_start = ui_word(UI_WORD_COMPOSER_TEMPO);
      g.numbered = tone_list_build(TONE_LIST_PERSONAL, 0, kEventChosen);
      const DynMenuHeader* h = menu_dyn_header(TONE_LIST);
      if (h == nullptr || h->count == 0) {
        drop_list();
        start_composing();
      } else {
        raise(MENU_EVENT_LIST, 1, TONE_LIST);
      }
      return APPL_HANDLED;
    }
    case kEventChosen:
      open_slot(static_cast<std::uint8_t>(std::min<std::uintptr_t>(arg(0) - PERSONAL_TONE_VALUE_FIRST, PERSONAL_TONE_SLOTS - 1)));
      g.unchanged = true;
      start_composing();
      drop_list();
      return UI_EVENT_NONE;
    case kEventOpen:
      compose_open();
      return UI_EVENT_NONE;
    case kEventStop:
      tune_stop();
      raise(kEventOpen);
      sub() = kComposing;
      return UI_EVENT_NONE;
    case kEventOptions:
      if (sub() != kComposing && sub() != kPlaying) return code;
      options_open();
      return UI_EVENT_NONE;
    case kEventKey:
      if (sub() == kOptions && arg(0) == kEndKey) {
        menu_hide();
        raise(kEventOpen);
        sub() = kComposing;
        return UI_EVENT_NONE;
      }
      if ((sub() == kComposing || sub() == kPlaying) && ((arg(0) >= 1 && arg(0) <= 12) || arg(0) == 18)) {
        g.unchanged = false;
        g.typed = true;
      }
      return code;
    case kEventKeySample:
      return (sub() == kComposing || sub() == kPlaying) && arg(0) == 0 ? UI_EVENT_NONE : code;
    case kEventToneReport:
      if (arg(1) == 14 && ui_word(kWordCall) != 1) {
        tune_stop();
        raise(kEventRedraw);
        if (sub() == kPlaying) sub() = kComposing;
      }
      return code;
    case kEventPlay:
      if (sub() != kOptions) return code;
      menu_hide();
      play();
      return UI_EVENT_NONE;
    case kEventNew:
      if (sub() != kOptions) return code;
      reset_tune();
      menu_hide();
      raise(kEventOpen);
      sub() = kComposing;
      return UI_EVENT_NONE;
    case kEventSave:
    case kEventSend:
      if (sub() != kOptions) return code;
      menu_hide();
      g.from_menu = true;
      if (code == kEventSave) g.saved = true;
      title_open(code == kEventSave ? kEventTitleSave : kEventTitleSend);
      return UI_EVENT_NONE;
    case kEventMenuClosed:
      if (sub() != kOptions) return code;
      raise(kEventOpen);
      sub() = kComposing;
      return UI_EVENT_NONE;
    case kEventTitleSave:
      if (sub() != kTitle) return code;
      editor_close(0);
      title_take();
      if (!save_start()) {
        // Nothing to save: back to the menu.
        menu_open(&g.menu, 1, g.menu_mask);
        sub() = kOptions;
      }
      return UI_EVENT_NONE;
    case kEventTitleSend:
      if (sub() != kTitle) return code;
      editor_close(0);
      title_take();
      raise(kEventOpen);
      sub() = kComposing;
      send();
      return UI_EVENT_NONE;
    case kEventCancel:
      if (sub() == kTitle) {
        editor_close(0);
        if (g.from_menu) {
          menu_open(&g.menu, 1, g.menu_mask);
          sub() = kOptions;
        } else {
          raise(kEventOpen);
          sub() = kComposing;
        }
        return UI_EVENT_NONE;
      }
      if (sub() == kDiscard) {
        raise(kEventOpen);
        sub() = kComposing;
        return UI_EVENT_NONE;
      }
      return code;
    case kEventQueryDone:
      if (sub() != kComposing && sub() != kPlaying) return code;
      g.cursor = query_cursor_get();
      g.from_menu = false;
      title_open(kEventTitleSave);
      return UI_EVENT_NONE;
    case kEventUnchanged:
      g.unchanged = true;
      raise(g.leave_event);
      return UI_EVENT_NONE;
    case QUERY_EVENT_CLOSED:
      g.unchanged = true;
      raise(g.leave_event);
      return code;
    case kEventPrepare:
      g.text.fill(0);
      ui_word(UI_WORD_COMPOSER_TEMPO) = 13;
      return code;
    case APPL_RESUME:
      if (arg(0) == APPL_RESUME_EXIT) return leave(APPL_BACK);
      if (sub() == kSaving) {
        free_save();
        if (arg(1) != 255 && arg(1) < PERSONAL_TONE_SLOTS) {
          g.slot = static_cast<std::uint8_t>(arg(1));
          g.unchanged = true;
          g.typed = false;
        }
        menu_open(&g.menu, 1, g.menu_mask);
        sub() = kOptions;
        return APPL_HANDLED;
      }
      raise(kEventOpen);
      sub() = kComposing;
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
    case APPL_BACK:
      return leave(code);
    case kEventCallStart:
      // The call must vibrate as its profile says.
      tune_stop();
      return code;
    case kEventCallEnd:
      return code;
    default:
      return code;
  }
}

void tone_composer_reset() {
  drop_list();
  free_save();
  const ComposerAppHooks hooks = g.hooks;
  g = State{};
  g.hooks = hooks;
  tone_composer_install();
}

void tone_composer_install() {
  auto entry = [](std::uint16_t text, std::uint16_t event) {
    return MenuEntry{text_ref(text), 0, MENU_NO_ICON, event, 0, 0, MENU_NO_ANIMATION};
  };
  g.items = {entry(kTextOptions, MENU_EVENT_NONE), entry(kTextPlay, kEventPlay), entry(kTextSave, kEventSave),
             entry(kText664, MENU_EVENT_SUBMENU), entry(kTextSend, kEventSend), entry(kTextNew, kEventNew),
             entry(kTextExit, APPL_BACK)};
  g.menu = {g.items.data(), 6, MENU_A_LIST_VIEW, 0, 0, nullptr};
  static const std::array<std::uint16_t, 3> a = {643, 644, 645}, c = {1155, 1156, 1157}, d = {1152, 1153, 1154};
  for (std::size_t i = 0; i < 3; ++i) {
    g.save_texts_a[i] = text_ref(a[i]);
    g.save_texts_c[i] = text_ref(c[i]);
    g.save_texts_d[i] = text_ref(d[i]);
  }
  appl_handler_set(APPL_TONE_COMPOSER, tone_composer_handler);
}
