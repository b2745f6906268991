#include "mmi/apps/tones/tone_apps.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mmi/apps/tones/personal_tones.h"
#include "mmi/apps/tones/tone_settings.h"
#include "mmi/framework/input/text_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/appl_manager.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_defs.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/kernel/os_mem.h"
#include "platform/kernel/os_timer.h"
#include "platform/lib/text_format.h"
#include "platform/lib/text_id.h"

namespace {

// Words: the active ones (setting n is UI word n - 9) and the edited profile's.
constexpr int kActiveKeypad = 0 - 9, kActiveAlert = 1 - 9, kActiveVolume = 3 - 9, kActiveVibra = 5 - 9;
constexpr int kEditAlert = 166, kEditTone = 168, kEditKeypad = 169, kEditVolume = 171, kEditVibra = 172,
              kEditMsgKind = 173, kEditMsgTone = 174, kEditSaveSlot = 167;
constexpr int kWordCall = 66, kWordConfirm = 63, kWordPreview = 141;
constexpr int kWordFocus = 191, kWordActive = 27;
constexpr std::uint8_t kChannelKeypad = 1, kChannelRinging = 3;

constexpr std::uint16_t kEventNote = 550, kEventNoteClose = 552, kEventStop = 401, kEventRefresh = 409,
                        kEventKeypadApply = 424, kEventKeySample = 7001, kEventToneChosen = 450,
                        kEventVolumeChosen = 432, kEventKeypadChosen = 423, kEventAlertChosen = 460,
                        kEventMsgChosen = 3160, kEventMsgToneList = 3163, kEventVolumeApply = 439,
                        kEventYes = 840, kEventNo = 1515, kEventToneReport = 1350, kEventLeaveAll = 5000,
                        kEventListRestore = 1517, kEventNoteTimeout = 1433;
constexpr std::uint16_t kTextKeypadTitle = 880, kTextKeypadOff = 953, kTextLevel = 952, kTextVolumeTitle = 1239,
                        kTextVolume = 1240, kTextVolumeConfirm = 1230, kTextDone = 740, kTextAlertTitle = 905,
                        kTextMsgTitle = 916, kTextEmpty = 80;
constexpr std::array<std::uint16_t, 5> kMsgTexts = {1464, 1466, 1465, 1462, 1463};
constexpr std::array<std::uint16_t, 4> kAlertValues = {1, 6, 5, 2};
constexpr std::array<std::uint16_t, 4> kAlertTexts = {1973, 1974, 1976, 1977};
constexpr std::uint8_t kNoteInfo = 3, kNotePrompt = 2;
constexpr std::uint8_t kListKeypad = 30, kListVolume = 29;
constexpr std::uint8_t kListAttrA = 64, kListAttrB = MENU_B_REPORT_HIGHLIGHT | MENU_B_START_FROM_SETTING | MENU_B_SETTING_IS_WORD;
constexpr std::uint8_t kVolumeLoudest = 10;

using Ref = std::array<Ucs2Char, 24>;

struct Preview {
  bool first = true;
  bool muted = false;
  std::uint16_t vibra = 0;
  std::uint16_t entry = 0;
  std::uint16_t highlighted = 0;
};

struct State {
  ToneAppHooks hooks;
  Preview p;
  std::array<Ref, 6> refs{};  // the formatted item texts of the static lists
  std::uint8_t* numbered = nullptr;
  // Application 174.
  const ToneSaveRequest* save = nullptr;
  std::uint8_t save_result = 255;
  bool confirming = false;
  bool saved = false;
  std::array<Ucs2Char, 64> confirm_text{};
  EditorDescriptor confirm{};
  // Application 98's static menu.
  std::array<MenuEntry, 5> alert_items{};
  MenuDescriptor alert_menu{};
  std::array<MenuEntry, 6> msg_items{};
  MenuDescriptor msg_menu{};
};
State g;

void raise(std::uint16_t code, unsigned count = 0, std::uintptr_t a = 0, std::uintptr_t b = 0) {
  ui_event_raise(ui_event_word(code, count), a, b);
}
void note(std::uint8_t kind, const std::uint8_t* text) { raise(kEventNote, 2, kind, reinterpret_cast<std::uintptr_t>(text)); }
// Any call, not only one ringing: a preview must not sound into a conversation either.
bool in_call() { return ui_word(kWordCall) != 0; }
void stop_preview_tone() { raise(kEventStop, 1, TONE_PREVIEW_STOP_ID); }
void channel_volume(std::uint8_t n, std::uint16_t v) { router_call("tone_channel_volume", n, v); }
std::uintptr_t arg(int i) { return UiEventArgs.arg[static_cast<std::size_t>(i)]; }

const std::uint8_t* formatted(Ref* ref, std::uint16_t id, std::uint32_t number) {
  text_format(text_ref(id), {number});
  const Ucs2Char* t = text_format_result();
  ref->fill(0);
  auto* b = reinterpret_cast<std::uint8_t*>(ref->data());
  b[0] = kTextRefMark;
  b[1] = kTextRefInline;
  for (std::size_t i = 0; i + 2 < ref->size() && t[i] != 0; ++i) (*ref)[i + 1] = t[i];
  return reinterpret_cast<const std::uint8_t*>(ref->data());
}

void store_edited() {
  if (g.hooks.profile_store_edited != nullptr) g.hooks.profile_store_edited();
}

void preview_enter() {
  g.p = Preview{};
  channel_volume(kChannelRinging, ui_word(kEditVolume));
  g.p.vibra = ui_word(kActiveVibra);
  if (g.p.vibra != 0) ui_word(kActiveVibra) = 1;
}

// 908: the first highlight after entering only arms the next ones.
void preview_highlight() {
  if (g.p.first) {
    g.p.first = false;
    return;
  }
  g.p.highlighted = static_cast<std::uint16_t>(arg(0));
  if (in_call() || g.p.muted) return;
  stop_preview_tone();
  os_timer_start(TONE_PREVIEW_TIMER, TONE_PREVIEW_TICKS);
}

void lists_free() {
  menu_dyn_delete(TONE_LIST);
  tone_names_free();
  if (g.numbered != nullptr) os_mem_free(g.numbered);
  g.numbered = nullptr;
}

void preview_leave() {
  os_timer_stop(TONE_PREVIEW_TIMER);
  stop_preview_tone();
  ui_word(UI_WORD_ALERT) = ui_word(kActiveAlert);
  ui_word(kActiveVibra) = g.p.vibra;
  channel_volume(kChannelRinging, ui_word(kActiveVolume));
  lists_free();
}

bool alert_sounds(std::uint16_t a) { return a == 1 || a == 5 || a == 6 || a == 7; }

// 1350 of the tone player: the preview's end.
void preview_report() {
  if (arg(1) == 14 && !in_call()) stop_preview_tone();
}

}  // namespace

void tone_app_hooks_set(const ToneAppHooks& hooks) { g.hooks = hooks; }

std::uint16_t keypad_tones_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      menu_dyn_delete(kListKeypad);
      if (!menu_dyn_create(kListKeypad, kListAttrA, kListAttrB, kEditKeypad + 9, text_ref(kTextKeypadTitle)))
        return APPL_CLOSE_BACKSTEP;
      menu_dyn_item_add(kListKeypad, 0, menu_dyn_entry(text_ref(kTextKeypadOff), 255, kEventKeypadChosen));
      for (std::uint32_t k = 0; k < 3; ++k)
        menu_dyn_item_add(kListKeypad, 0,
            menu_dyn_entry(formatted(&g.refs[k], kTextLevel, k + 1), k, kEventKeypadChosen));
      g.p.entry = ui_word(kEditKeypad);
      raise(MENU_EVENT_LIST, 1, kListKeypad);
      return APPL_HANDLED;
    }
    case MENU_EVENT_HIGHLIGHT:
      channel_volume(kChannelKeypad, static_cast<std::uint16_t>(arg(0)));
      router_call(arg(0) == 255 ? "tone_channel_disable" : "tone_channel_enable", kChannelKeypad);
      raise(kEventKeySample, 2, 0, 2);
      return UI_EVENT_NONE;
    case kEventKeypadChosen:
      ui_word(kEditKeypad) = static_cast<std::uint16_t>(arg(0));
      store_edited();
      return UI_EVENT_NONE;
    case MENU_EVENT_SELECTED:
    case APPL_LEAVE_REQ:
      if (code == APPL_LEAVE_REQ || ui_word(kWordFocus) != ui_word(kWordActive)) raise(kEventKeypadApply);
      menu_dyn_delete(kListKeypad);
      raise(kEventRefresh);
      return code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : APPL_CLOSE_BACKSTEP;
    case APPL_QUERY: {
      const std::uint16_t v = ui_word(kEditKeypad);
      const std::uint8_t* t = v == 255 ? text_ref(kTextKeypadOff) : formatted(&g.refs[5], kTextLevel, v == 1 ? 2 : v == 2 ? 3 : 1);
      win_show(WIN_MENU_CURRENT_TEXT, t);
      return APPL_HANDLED;
    }
    default:
      return code;
  }
}

std::uint16_t ringing_volume_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      preview_enter();
      g.p.entry = ui_word(kEditVolume);
      ui_word(UI_WORD_ALERT) = ui_word(kEditAlert);
      ui_word(kWordConfirm) = 0;
      menu_dyn_delete(kListVolume);
      if (!menu_dyn_create(kListVolume, kListAttrA, kListAttrB, kEditVolume + 9, text_ref(kTextVolumeTitle)))
        return APPL_CLOSE_BACKSTEP;
      for (std::uint32_t v = 6; v <= kVolumeLoudest; ++v)
        menu_dyn_item_add(kListVolume, 0,
                          menu_dyn_entry(formatted(&g.refs[v - 6], kTextVolume, v - 5), v,
                                         v == kVolumeLoudest ? UI_EVENT_NONE : kEventVolumeChosen));
      raise(MENU_EVENT_LIST, 1, kListVolume);
      return APPL_HANDLED;
    }
    case MENU_EVENT_HIGHLIGHT:
      preview_highlight();
      return UI_EVENT_NONE;
    case TONE_PREVIEW_EVENT:
      if (in_call()) return UI_EVENT_NONE;
      ui_word(kWordPreview) = 0;
      if (alert_sounds(ui_word(UI_WORD_ALERT))) {
        channel_volume(kChannelRinging, g.p.highlighted);
        tone_play_by_number(tone_play_number(static_cast<std::uint8_t>(ui_word(kEditTone))), TONE_VOL_RINGING);
      }
      raise(kEventKeySample, 2, 0, 255);
      return UI_EVENT_NONE;
    case MENU_EVENT_SELECTED:
      if (arg(0) == kVolumeLoudest) {
        // The loudest level is asked for first.
        ui_word(kWordConfirm) = 1;
        note(kNotePrompt, text_ref(kTextVolumeConfirm));
        return UI_EVENT_NONE;
      }
      ui_word(kEditVolume) = static_cast<std::uint16_t>(arg(0));
      store_edited();
      preview_leave();
      menu_dyn_delete(kListVolume);
      if (arg(1) != 255) note(kNoteInfo, text_ref(kTextDone));
      return APPL_CLOSE_BACKSTEP;
    case kEventYes:
      if (ui_word(kWordConfirm) != 1) return code;
      raise(kEventVolumeApply);
      return UI_EVENT_NONE;
    case kEventVolumeApply:
      ui_word(kWordConfirm) = 0;
      ui_word(kEditVolume) = kVolumeLoudest;
      store_edited();
      preview_leave();
      menu_dyn_delete(kListVolume);
      raise(kEventVolumeChosen);
      note(kNoteInfo, text_ref(kTextDone));
      return APPL_CLOSE_BACKSTEP;
    case kEventNo:
      if (ui_word(kWordConfirm) != 1) return code;
      ui_word(kWordConfirm) = 0;
      raise(kEventNoteClose);
      menu_activate();
      return UI_EVENT_NONE;
    case kEventToneReport:
      preview_report();
      return code;
    // A call coming in (5000) ends the list and steps back: its run-time list is freed, and a
    // list left current would come back empty once the call screen goes.
    case APPL_LEAVE_REQ:
    case kEventLeaveAll:
      ui_word(kEditVolume) = g.p.entry;
      preview_leave();
      menu_dyn_delete(kListVolume);
      return code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : APPL_CLOSE_BACKSTEP;
    case APPL_QUERY: {
      const std::uint16_t v = ui_word(kEditVolume);
      win_show(WIN_MENU_CURRENT_TEXT, formatted(&g.refs[5], kTextVolume, v >= 7 && v <= 10 ? v - 5u : 1u));
      return APPL_HANDLED;
    }
    default:
      return code;
  }
}

std::uint16_t ringing_tone_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      preview_enter();
      g.p.entry = ui_word(kEditTone);
      ui_word(UI_WORD_ALERT) = ui_word(kEditAlert);
      g.numbered = tone_list_build(TONE_LIST_OPEN | TONE_LIST_ATTR_B, kEditTone + 9, kEventToneChosen);
      return APPL_HANDLED;
    case MENU_EVENT_HIGHLIGHT:
      preview_highlight();
      return UI_EVENT_NONE;
    case TONE_PREVIEW_EVENT:
      if (in_call()) return UI_EVENT_NONE;
      ui_word(kWordPreview) = 0;
      if (alert_sounds(ui_word(UI_WORD_ALERT)))
        tone_play_by_number(tone_play_number(static_cast<std::uint8_t>(g.p.highlighted)), TONE_VOL_SETTING);
      return UI_EVENT_NONE;
    case kEventToneChosen:
      ui_word(kEditTone) = static_cast<std::uint16_t>(arg(0));
      store_edited();
      preview_leave();
      return APPL_CLOSE_BACKSTEP;
    case MENU_EVENT_HIGHLIGHT_NONE:
      os_timer_stop(TONE_PREVIEW_TIMER);
      [[fallthrough]];
    case kEventYes:
    case 860:
      stop_preview_tone();
      ui_word(kActiveVibra) = g.p.vibra;
      return code;
    case kEventListRestore:
      ui_word(UI_WORD_ALERT) = ui_word(kEditAlert);
      ui_word(kActiveVibra) = ui_word(kEditVibra) != 0 ? 1 : 0;
      channel_volume(kChannelRinging, ui_word(kEditVolume));
      return code;
    case kEventToneReport:
      preview_report();
      return code;
    case APPL_LEAVE_REQ:
    case kEventLeaveAll:
      preview_leave();
      return code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : APPL_CLOSE_BACKSTEP;
    case APPL_QUERY:
      win_show(WIN_MENU_CURRENT_TEXT, tone_name_get(static_cast<std::uint8_t>(ui_word(kEditTone))));
      return APPL_HANDLED;
    default:
      return code;
  }
}

std::uint16_t call_alert_handler(std::uint16_t code) {
  const bool focused_active = ui_word(kWordFocus) == ui_word(kWordActive);
  switch (code) {
    case APPL_ENTER:
    case APPL_REENTER: {
      g.p.entry = ui_word(kEditAlert);
      ui_word(kWordConfirm) = 0;
      std::uint16_t at = 1;
      for (std::size_t i = 0; i < kAlertValues.size(); ++i)
        if (kAlertValues[i] == g.p.entry) at = static_cast<std::uint16_t>(i + 1);
      menu_open(&g.alert_menu, at, 0xFFFF);
      return APPL_HANDLED;
    }
    case kEventAlertChosen:
      ui_word(kEditAlert) = static_cast<std::uint16_t>(arg(0));
      ui_word(kWordConfirm) = 1;
      return UI_EVENT_NONE;
    case MENU_EVENT_SELECTED:
      if (ui_word(kWordConfirm) == 1) {
        store_edited();
        if (focused_active) {
          ui_word(kActiveAlert) = ui_word(kEditAlert);
          ui_alert_setting_refresh();
        }
      }
      return arg(1) == 255 ? APPL_LEAVE_OK : APPL_CLOSE_DONE;
    case APPL_RESUME:
      if (arg(0) == APPL_RESUME_DONE) {
        ui_alert_setting_refresh();
        return APPL_CLOSE_DONE;
      }
      if (arg(0) == APPL_RESUME_BACKSTEP) {
        ui_word(kEditAlert) = g.p.entry;
        raise(APPL_REENTER);
        return APPL_HANDLED;
      }
      [[fallthrough]];
    case APPL_LEAVE_REQ:
      ui_word(kEditAlert) = g.p.entry;
      if (focused_active) ui_word(kActiveAlert) = g.p.entry;
      ui_alert_setting_refresh();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t message_tone_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      preview_enter();
      g.p.entry = ui_word(kEditMsgKind);
      menu_open(&g.msg_menu, static_cast<std::uint16_t>(std::min<std::uint16_t>(g.p.entry, 4) + 1), 0xFFFF);
      return APPL_HANDLED;
    case MENU_EVENT_HIGHLIGHT:
      preview_highlight();
      return UI_EVENT_NONE;
    case TONE_PREVIEW_EVENT: {
      if (in_call()) return UI_EVENT_NONE;
      ui_word(kWordPreview) = 0;
      const std::uint16_t v = g.p.highlighted;
      if (v >= 1 && v <= 4)
        tone_play_by_number(static_cast<std::uint8_t>(59 + v), TONE_VOL_SETTING);
      else if (v >= 6 && v != TONE_VALUE_SPECIAL_B)
        tone_play_by_number(tone_play_number(static_cast<std::uint8_t>(v)), TONE_VOL_RINGING);
      return UI_EVENT_NONE;
    }
    case kEventMsgToneList:
      raise(kEventNoteClose);
      os_timer_stop(TONE_PREVIEW_TIMER);
      if (ui_word(kEditMsgTone) == 0) ui_word(kEditMsgTone) = TONE_VALUE_PACKAGE_FIRST;
      g.numbered = tone_list_build(TONE_LIST_OPEN | TONE_LIST_ATTR_B, kEditMsgTone + 9, kEventMsgChosen);
      return UI_EVENT_NONE;
    case kEventMsgChosen:
      if (menu_dyn_header(TONE_LIST) != nullptr)
        ui_word(kEditMsgTone) = static_cast<std::uint16_t>(arg(0));
      else
        ui_word(kEditMsgKind) = static_cast<std::uint16_t>(arg(0));
      store_edited();
      stop_preview_tone();
      preview_leave();
      raise(kEventRefresh);
      return APPL_CLOSE_BACKSTEP;
    case kEventToneReport:
      preview_report();
      return code;
    case APPL_LEAVE_REQ:
    case kEventLeaveAll:
      preview_leave();
      return code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : APPL_CLOSE_BACKSTEP;
    case APPL_QUERY: {
      const std::uint16_t kind = ui_word(kEditMsgKind);
      win_show(WIN_MENU_CURRENT_TEXT, kind > 4 ? tone_name_get(static_cast<std::uint8_t>(ui_word(kEditMsgTone)))
                                               : text_ref(kMsgTexts[kind]));
      return APPL_HANDLED;
    }
    default:
      return code;
  }
}

std::uint16_t tone_save_handler(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      g.save = UiEventArgs.count >= 2 ? reinterpret_cast<const ToneSaveRequest*>(arg(1)) : nullptr;
      if (g.save == nullptr) return APPL_CLOSE_BACKSTEP;
      g.save_result = 255;
      g.saved = false;
      g.confirming = false;
      ui_word(kEditSaveSlot) = static_cast<std::uint16_t>(std::min<std::uint32_t>(g.save->slot, 6) + PERSONAL_TONE_VALUE_FIRST);
      g.numbered = tone_list_build(TONE_LIST_OPEN | TONE_LIST_ATTR_B | TONE_LIST_PERSONAL, kEditSaveSlot + 9, kEventToneChosen);
      if (g.save->texts[0] != nullptr) note(kNotePrompt, g.save->texts[0]);
      return APPL_HANDLED;
    }
    case kEventToneChosen: {
      if (g.save == nullptr) return UI_EVENT_NONE;
      ui_word(kEditSaveSlot) = static_cast<std::uint16_t>(arg(0));
      const std::uint8_t* name = tone_name_get(static_cast<std::uint8_t>(arg(0)));
      // The name resolves into the shared text buffer, which resolving the format text reuses:
      // it is copied first.
      std::array<Ucs2Char, TEXT_WIDE_CHARS> shown{};
      const auto* resolved = static_cast<const Ucs2Char*>(text_resolve(name != nullptr ? name : text_ref(kTextEmpty), text_language(), true));
      for (std::size_t i = 0; resolved && i + 1 < shown.size() && resolved[i] != 0; ++i) shown[i] = resolved[i];
      text_format(g.save->texts[1] != nullptr ? g.save->texts[1] : text_ref(kTextEmpty), {shown.data()});
      g.confirm_text.fill(0);
      const Ucs2Char* t = text_format_result();
      for (std::size_t i = 0; i + 1 < g.confirm_text.size() && t[i] != 0; ++i) g.confirm_text[i] = t[i];
      g.confirm = EditorDescriptor{};
      g.confirm.max_length = EDITOR_VIEW_LINES;
      g.confirm.window = WIN_MENU_CURRENT_TEXT;
      g.confirm.accept_event = kEventYes;  // the left softkey; the editor then completes with 1400
      g.confirm.softkeys_empty = 74;
      g.confirming = true;
      editor_open(g.confirm_text.data(), &g.confirm);
      return UI_EVENT_NONE;
    }
    case 1400: {
      if (!g.confirming || g.save == nullptr) return code;
      g.confirming = false;
      editor_close(0);
      const auto slot = static_cast<std::uint8_t>(ui_word(kEditSaveSlot) - PERSONAL_TONE_VALUE_FIRST);
      const bool ok = personal_tone_write(slot, g.save->tune, g.save->length, g.save->flags);
      if (ok) {
        g.save_result = slot;
        g.saved = true;
        if (g.save->set_ringing) {
          ui_word(kEditTone) = static_cast<std::uint16_t>(slot + PERSONAL_TONE_VALUE_FIRST);
          store_edited();
        }
      }
      const std::uint8_t* result = g.save->texts[ok ? 2 : 3];
      if (result != nullptr) note(kNoteInfo, result);
      lists_free();
      if (!ok) raise(APPL_BACK);
      return UI_EVENT_NONE;
    }
    case kEventNoteClose:
    case kEventNoteTimeout:
      // The result note's end, by a key (552) or on its own (1433, which closes it without a
      // 552): left waiting, the store would stay on the closed question's screen for good.
      if (g.saved) raise(APPL_BACK);
      return code;
    case kEventNo:
      if (!g.confirming) return code;
      g.confirming = false;
      editor_close(0);
      menu_activate();
      return UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
    case APPL_BACK: {
      if (g.confirming) editor_close(0);
      g.confirming = false;
      lists_free();
      UiEventArgs.arg[2] = g.save_result;
      const bool saved = g.saved;
      g.save = nullptr;
      if (code == APPL_LEAVE_REQ) return APPL_LEAVE_OK;
      return saved ? APPL_CLOSE_DONE : APPL_CLOSE_BACKSTEP;
    }
    default:
      return code;
  }
}

std::uint8_t tone_save_result() { return g.save_result; }

void tone_apps_reset() {
  lists_free();
  const ToneAppHooks hooks = g.hooks;
  g = State{};
  g.hooks = hooks;
}

void tone_apps_install() {
  g.alert_items[0] = {text_ref(kTextAlertTitle), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION};
  for (std::size_t i = 0; i < kAlertValues.size(); ++i)
    g.alert_items[i + 1] = {text_ref(kAlertTexts[i]), kAlertValues[i], MENU_NO_ICON, kEventAlertChosen, 0, 0, MENU_NO_ANIMATION};
  g.alert_menu = {g.alert_items.data(), 4, MENU_A_LIST_VIEW, 0, 0, nullptr};
  g.msg_items[0] = {text_ref(kTextMsgTitle), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION};
  for (std::size_t i = 0; i < kMsgTexts.size(); ++i)
    g.msg_items[i + 1] = {text_ref(kMsgTexts[i]), i, MENU_NO_ICON, kEventMsgChosen, 0, 0, MENU_NO_ANIMATION};
  g.msg_menu = {g.msg_items.data(), 5, MENU_A_LIST_VIEW, MENU_B_REPORT_HIGHLIGHT, 0, nullptr};
  appl_handler_set(APPL_KEYPAD_TONES, keypad_tones_handler);
  appl_handler_set(APPL_RINGING_VOLUME, ringing_volume_handler);
  appl_handler_set(APPL_RINGING_TONE, ringing_tone_handler);
  appl_handler_set(APPL_CALL_ALERT, call_alert_handler);
  appl_handler_set(APPL_MESSAGE_TONE, message_tone_handler);
  appl_handler_set(APPL_TONE_SAVE, tone_save_handler);
}
