#include "mmi/apps/profiles/profile_received.h"

#include <array>

#include "mmi/apps/content/content_store.h"
#include "mmi/apps/content/content_tone.h"
#include "mmi/apps/content/content_viewers.h"
#include "mmi/apps/profiles/profiles.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/notes/softnote.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/win/win_defs.h"
#include "platform/lib/text_id.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint16_t kEventNote = 550, kEventStepBack = 1515, kEventToneEnded = 1350, kEventHide = 5000,
                        kEventChosen = 560, kEventDiscardKey = 567;
constexpr std::uintptr_t kToneEndedArg = 14;
constexpr std::uint16_t kApplOtaView = 219;
constexpr std::uint16_t kQuerySelect = 840;
constexpr std::uint32_t kQuerySoftkeys = 74;
constexpr std::uint8_t kNoteInfo = 2, kNoteDone = 3;
constexpr std::uint16_t kTextTone = 906, kTextPicture = 1771, kTextSave = 1417, kTextDiscard = 993,
                        kTextDetails = 1409, kTextAsk = 982, kTextChoose = 249, kTextSaved = 247,
                        kTextDiscarded = 245;

struct State {
  ProfileMessageRecord* record = nullptr;
  std::array<std::uint8_t, CONTENT_SENDER_BYTES> sender{};
  std::array<std::uint8_t, CONTENT_STAMP_BYTES> stamp{};
  bool options_open = false, choosing = false, asking = false, playing = false;
  QueryDescriptor query{};
  std::array<std::uint8_t, 1> query_buffer{};
};
State g;

void raise(std::uint16_t code, unsigned count, std::uintptr_t a = 0, std::uintptr_t b = 0, std::uintptr_t c = 0) {
  ui_event_raise(ui_event_word(code, count), a, b, c);
}
void note(std::uint8_t kind, std::uint16_t text) {
  raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text_ref(text)));
}

bool has_tone(const ProfileMessageRecord* r) {
  return r->tone != nullptr && load_le16(r->tone) == PROFILE_TONE_MARK;
}

void menus_close() {
  if (g.options_open) {
    // Put aside, not only hidden: an active menu would take the question's Select (840).
    menu_deactivate();
    menu_hide();
    menu_dyn_delete(CONTENT_OPTIONS_LIST);
    g.options_open = false;
  }
  if (g.choosing) {
    menu_deactivate();
    menu_hide();
    profile_list_free(PROFILE_LIST);
    g.choosing = false;
  }
}

void tone_stop() {
  if (!g.playing) return;
  g.playing = false;
  content_tone_stop(CONTENT_NOTE_PROFILE_TONE);
}

void query_drop() {
  if (g.asking && query_is_open()) query_close();
  g.asking = false;
}

// The profile's own items first (those it has), then the static ones.
void options_open() {
  menus_close();
  if (!menu_dyn_create(CONTENT_OPTIONS_LIST, 64, 0, 0, nullptr)) return;
  auto add = [](std::uint16_t text, std::uint16_t event, std::uintptr_t value) {
    DynMenuItem m{};
    m.data = text_ref(text);
    m.icon = MENU_NO_ICON;
    m.event = event;
    m.value = value;
    m.softkeys = kQuerySoftkeys;  // Select, Back
    menu_dyn_item_add(CONTENT_OPTIONS_LIST, 0, m);
  };
  if (has_tone(g.record)) add(kTextTone, EV_PROFILE_ITEM, PROFILE_ITEM_TONE);
  if (g.record->screen_saver != nullptr) add(kTextPicture, EV_PROFILE_ITEM, PROFILE_ITEM_PICTURE);
  add(kTextSave, EV_CONTENT_SAVE, 0);
  add(kTextDiscard, EV_CONTENT_DISCARD, 0);
  add(kTextDetails, EV_CONTENT_DETAILS, 0);
  menu_dyn_open(CONTENT_OPTIONS_LIST, 1);
  g.options_open = true;
}

void discard_ask() {
  menus_close();
  tone_stop();
  g.query = {};
  g.query.window = WIN_CONFIRMATION_QUERY;
  g.query.accept_event = kQuerySelect;
  g.query.flags7 = QUERY_F7_EMPTY_ON_OPEN | QUERY_F7_CLOSE_WINDOW;
  g.query.flags8 = QUERY_F8_VIEW_PROMPT;
  g.query.softkeys_empty = kQuerySoftkeys;
  g.query.prompt = text_ref(kTextAsk);
  g.query.prompt_window = WIN_CONFIRMATION_QUERY_PROMPT;
  g.query_buffer[0] = 0;
  query_open_ex(g.query_buffer.data(), &g.query, EV_PROFILE_DISCARDED);
  g.asking = true;
}

void release() {
  content_record_free(CONTENT_PROFILE, g.record);
  g.record = nullptr;
}

// The next received profile, or the end when none is left.
std::uint16_t next() {
  menus_close();
  tone_stop();
  query_drop();
  g.record = static_cast<ProfileMessageRecord*>(content_message_take(CONTENT_PROFILE, g.sender.data(), g.stamp.data()));
  if (g.record == nullptr) {
    softnote_clear(SOFTNOTE_PROFILE_RECEIVED, 0);
    return APPL_CLOSE_DONE;
  }
  options_open();
  return APPL_HANDLED;
}

void put_back(bool for_good) {
  menus_close();
  tone_stop();
  query_drop();
  if (g.record != nullptr) {
    content_message_put_back(CONTENT_PROFILE, g.sender.data(), g.stamp.data(), g.record, !for_good);
    g.record = nullptr;
  }
  if (content_message_count(CONTENT_PROFILE) == 0)
    softnote_clear(SOFTNOTE_PROFILE_RECEIVED, 0);
  else if (for_good)
    content_announce(CONTENT_PROFILE);
}

}  // namespace

std::uint16_t profile_received_appl(std::uint16_t code) {
  const auto& arg = UiEventArgs.arg;
  if (code == APPL_ENTER) {
    profile_received_reset();
    g.sender.fill(0xFF);
    g.stamp.fill(0xFF);
    g.record = arg[1] != 0 ? reinterpret_cast<ProfileMessageRecord*>(arg[1])
                           : static_cast<ProfileMessageRecord*>(
                                 content_message_take(CONTENT_PROFILE, g.sender.data(), g.stamp.data()));
    if (g.record == nullptr && arg[0] != APPL_PROFILE_RECEIVED_DISCARD) return APPL_CLOSE_BACKSTEP;
    softnote_clear(SOFTNOTE_PROFILE_RECEIVED, 0);
    // 218 asks at once; with nothing taken, its answer drops every stored profile.
    if (arg[0] == APPL_PROFILE_RECEIVED_DISCARD)
      discard_ask();
    else
      options_open();
    return APPL_HANDLED;
  }
  switch (code) {
    case EV_PROFILE_ITEM:
      if (g.record == nullptr || !g.options_open) return code;
      if (arg[0] == PROFILE_ITEM_TONE && has_tone(g.record)) {
        tone_stop();
        g.playing = content_tone_play(g.record->tone, CONTENT_NOTE_PROFILE_TONE);
      } else if (arg[0] == PROFILE_ITEM_PICTURE && g.record->screen_saver != nullptr) {
        menus_close();
        raise(APPL_START, 3, kApplOtaView, 0, reinterpret_cast<std::uintptr_t>(g.record->screen_saver));
      }
      return APPL_HANDLED;
    case EV_CONTENT_SAVE:
      if (g.record == nullptr || !g.options_open) return code;
      menus_close();
      tone_stop();
      profile_replaceable_list_build();
      note(kNoteInfo, kTextChoose);
      menu_dyn_open(PROFILE_LIST, 1);
      g.choosing = true;
      return APPL_HANDLED;
    case kEventChosen: {
      if (!g.choosing || g.record == nullptr) return code;
      const auto n = static_cast<std::uint8_t>(arg[0]);
      menus_close();
      if (!profile_import_message(n, g.record)) {
        options_open();
        return APPL_HANDLED;
      }
      release();
      note(kNoteDone, kTextSaved);
      return next();
    }
    case EV_CONTENT_DISCARD:
    case kEventDiscardKey:
      if (g.asking) return code;
      discard_ask();
      return APPL_HANDLED;
    case EV_PROFILE_DISCARDED:
      if (!g.asking) return code;
      g.asking = false;
      if (g.record != nullptr)
        release();
      else
        content_soft_note_dropped(SOFTNOTE_PROFILE_RECEIVED);
      note(kNoteDone, kTextDiscarded);
      put_back(false);
      return APPL_CLOSE_BACKSTEP;
    case EV_CONTENT_DETAILS:
      if (!g.options_open) return code;
      menus_close();
      raise(APPL_START, 3, APPL_CONTENT_DETAILS, reinterpret_cast<std::uintptr_t>(g.sender.data()),
            reinterpret_cast<std::uintptr_t>(g.stamp.data()));
      return APPL_HANDLED;
    case kEventToneEnded:
      if (!g.playing || arg[1] != kToneEndedArg) return code;
      tone_stop();
      return APPL_HANDLED;
    case kEventHide:
      if (!g.playing) return code;
      tone_stop();
      return APPL_HANDLED;
    case kEventStepBack:
      if (g.playing) {
        tone_stop();
        return APPL_HANDLED;
      }
      if (g.asking || g.choosing) {
        query_drop();
        if (g.record == nullptr) {
          put_back(false);
          return APPL_CLOSE_BACKSTEP;
        }
        options_open();
        return APPL_HANDLED;
      }
      return code;
    case APPL_RESUME:
      if (g.record != nullptr) options_open();
      return APPL_HANDLED;
    case APPL_BACK:
      put_back(false);
      if (content_message_count(CONTENT_PROFILE) != 0) raise(APPL_START, 1, APPL_PROFILE_RECEIVED);
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      put_back(true);
      return APPL_LEAVE_OK;
    default: return code;
  }
}

ProfileReceivedState profile_received_state() { return {g.record, g.choosing, g.asking, g.playing}; }

void profile_received_install() {
  appl_handler_set(APPL_PROFILE_RECEIVED, profile_received_appl);
  appl_handler_set(APPL_PROFILE_RECEIVED_DISCARD, profile_received_appl);
}

void profile_received_reset() {
  menus_close();
  tone_stop();
  query_drop();
  if (g.record != nullptr) release();
  g = State{};
}
