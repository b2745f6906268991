#include "games/engine/games_appl.h"

#include <cstring>

#include "games/engine/games_api.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_menu.h"
#include "games/engine/games_texts.h"
#include "mmi/framework/input/query_editor.h"
#include "mmi/framework/menu/menu.h"
#include "mmi/framework/rules/router.h"
#include "mmi/framework/task/ui_event.h"
#include "mmi/framework/task/ui_words.h"
#include "mmi/framework/win/win_manager.h"
#include "platform/lib/ui_key_events.h"

GamesApplState GamesAppl;

namespace {

constexpr std::uint16_t kNoteShow = 550;
constexpr std::uint8_t kNoteConfirm = 3;
constexpr std::uint16_t kInterrupt = 554;
constexpr std::uint16_t kScreenClosed = 501, kPlayOpened = 7005;
constexpr std::uint16_t kToneChannelEnable = 403, kToneChannelDisable = 404;
constexpr std::uint16_t kKeyTone = 410, kErrorTone = 411;
constexpr std::uint16_t kTick = 1455, kVibraExpiry = 1457;
constexpr std::uint16_t kLightsTimer = 48;
constexpr std::uint8_t kToneChannelKeys = 1;
constexpr std::uint16_t kKeyModePlay = 2;
constexpr std::uint8_t kKindKeypad = 1;
constexpr std::uintptr_t kKeyBack = 26, kKeyPassOn = 13, kKeyGreen = 18, kKeySelect = 25;
constexpr std::uintptr_t kKeyPrev = 23, kKeyNext = 24;
// The entries of the games' lists and menus choose with "Select" and go back with "Back".
constexpr std::uint16_t kSelectSoftkeys = 74;

// Run-time lists.
constexpr std::uint8_t kListMain = 51, kListGame = 52, kListKind = 53;
constexpr std::array<std::uint8_t, 6> kChooserLists = {54, 56, 0, 55, 59, 60};  // states 161, 165-169

// Texts for the lists: inline references of UCS-2 copies, kept while a list shows them.
constexpr std::size_t kRefChars = 46;
constexpr std::size_t kRefSlots = 32;
struct InlineRef {
  alignas(2) std::array<std::uint8_t, 2 + 2 * (kRefChars + 1)> bytes{};
};
std::array<InlineRef, kRefSlots> g_refs{};
std::size_t g_next_ref = 0;

const std::uint8_t* ref_of(const Ucs2Char* text) {
  InlineRef& r = g_refs[g_next_ref++ % kRefSlots];
  r.bytes.fill(0);
  r.bytes[0] = kTextRefMark;
  r.bytes[1] = kTextRefInline;
  for (std::size_t i = 0; text != nullptr && i < kRefChars && text[i] != 0; ++i)
    std::memcpy(r.bytes.data() + 2 + 2 * i, &text[i], 2);
  return r.bytes.data();
}
const std::uint8_t* ref_of_id(std::uint32_t id) { return ref_of(games_mmi_text(id)); }

void raise0(std::uint16_t code) { ui_event_raise(ui_event_word(code, 0)); }
void raise1(std::uint16_t code, std::uintptr_t a) { ui_event_raise(ui_event_word(code, 1), a); }
void start(std::uint16_t state) { raise1(APPL_START, state); }
void back_raise() { raise0(APPL_BACK); }
void note(std::uint32_t text) { ui_event_raise(ui_event_word(kNoteShow, 2), kNoteConfirm, reinterpret_cast<std::uintptr_t>(ref_of_id(text))); }
void note_close() { raise0(552); }
std::uintptr_t arg1() { return UiEventArgs.arg[0]; }

void tick_stop() { games_hooks().timer_stop(GAMES_TICK_TIMER); }
void interrupted() {
  games_command(4, 0);
  GamesAppl.screen = false;
  tick_stop();
  games_hooks().timer_start(GAMES_INTERRUPT_TIMER, GAMES_INTERRUPT_TICKS);
}

bool list_add(std::uint8_t list, const std::uint8_t* text, std::uint16_t event, std::uintptr_t value = 0) {
  DynMenuItem item{text, nullptr, nullptr, value, MENU_NO_ICON, event, kSelectSoftkeys, 0, 0, 0};
  const DynMenuHeader* h = menu_dyn_header(list);
  return h != nullptr && menu_dyn_item_add(list, static_cast<std::uint8_t>(h->count + 1), item);
}
void list_new(std::uint8_t list, const std::uint8_t* title) {
  menu_dyn_delete(list);
  menu_dyn_create(list, MENU_A_LIST_VIEW, 0, 0, title);
}

const Ucs2Char* entry_text(std::size_t n) {
  const GamesMenuLevel* l = games_menu_current();
  return l != nullptr && n < l->entries.size() ? l->entries[n]->text.data() : nullptr;
}
const Ucs2Char* level_title() {
  const GamesMenuLevel* l = games_menu_current();
  return l != nullptr ? l->title.data() : nullptr;
}

// The menu model's fixed levels: the games menu, the game list and the settings.
constexpr std::int16_t kLevelGames = 0, kLevelGameList = 1, kLevelSettings = 2;

// Back in the model to the level a state shows, whatever the screens above it left open.
void menu_back_to(std::int16_t level) {
  for (std::size_t n = 0; n < GAMES_MENU_STACK && GamesMenu.current != level && GamesMenu.current != GAMES_MENU_CLOSED &&
                          GamesMenu.depth > 1;
       ++n)
    games_menu_select(0, 1);
}

// Events that close a game screen: calls, leaving, notes of the network and the like.
bool closing_event(std::uint16_t code) {
  return code == 1225 || code == APPL_LEAVE_REQ || code == 1730 || code == 1768 || code == 5000 ||
         (code == 1520 && (arg1() == 10 || arg1() == 29));
}

// ---- 153: the Games entry ----
std::uint16_t s153(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      GamesAppl.web = false;
      // The power-up round (1506) starts the engine; one it left idle starts now.
      if (games_state_get() == GAMES_IDLE) games_command(5, 0);
      games_menu_select(-1, 0);
      for (std::uint32_t n = 0; n < 3; ++n) {
        std::uint8_t v = 0;
        if (games_setting_get(n, &v)) games_setting_byte_set(n, v);
      }
      start(154);
      return APPL_HANDLED;
    case APPL_REENTER:
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      games_command(3, 0);
      games_menu_free();
      GamesAppl.screen = false;
      return APPL_LEAVE_OK;
    case 1506:
      games_command(5, 0);
      return code;
    case APPL_RESUME:
      if (arg1() == APPL_RESUME_EXIT) return APPL_LEAVE_OK;
      games_menu_select(0, 1);
      return APPL_CLOSE_BACKSTEP;
    case APPL_BACK:
      games_command(3, 0);
      games_menu_free();
      GamesAppl.screen = false;
      menu_activate();
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// ---- 154: the games menu ----
void list_main_open() {
  list_new(kListMain, ref_of_id(4034));
  list_add(kListMain, ref_of_id(4007), 4400);
  if (games_hooks_feature_network()) list_add(kListMain, ref_of_id(4008), 4422);
  list_add(kListMain, ref_of_id(4009), 4450);
  list_add(kListMain, ref_of_id(4043), 4485);
  menu_dyn_open(kListMain, 0);
}

std::uint16_t s154(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      list_main_open();
      return APPL_HANDLED;
    case 4400:
      games_menu_select(0, 0);
      start(155);
      return UI_EVENT_NONE;
    case 4422:
      back_raise();
      games_menu_select(1, 0);
      return UI_EVENT_NONE;
    case 4450:
      games_menu_select(2, 0);
      start(156);
      return UI_EVENT_NONE;
    case 1577:
      games_hooks().java_suite_folder_set(1);
      GamesAppl.java_opened = true;
      start(141);
      return UI_EVENT_NONE;
    case APPL_RESUME:
      if (arg1() == APPL_RESUME_EXIT) return APPL_CLOSE;
      if (GamesAppl.web) {
        menu_back_to(kLevelGames);
        return APPL_CLOSE;
      }
      GamesAppl.java_opened = false;
      menu_back_to(kLevelGames);
      menu_activate();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      games_command(3, 0);
      menu_dyn_delete(kListMain);
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// ---- 155: the game list ----
constexpr std::array<std::uint16_t, GAMES_COUNT> kGameEvents = {4410, 4411, 4414, 4412, 4417};
std::array<MenuEntry, GAMES_COUNT + 1> g_game_list{};
MenuDescriptor g_game_list_menu{};

void game_list_open(std::uint16_t wanted = 0) {
  g_game_list[0] = {ref_of(level_title()), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION};
  for (std::size_t i = 0; i < GAMES_COUNT; ++i)
    g_game_list[i + 1] = {ref_of(entry_text(i)), i, MENU_NO_ICON, kGameEvents[i], kSelectSoftkeys, 0, MENU_NO_ANIMATION};
  g_game_list_menu = {g_game_list.data(), static_cast<std::uint8_t>(GAMES_COUNT),
                      static_cast<std::uint8_t>(MENU_A_LIST_VIEW), 0, 0, nullptr};
  menu_open(&g_game_list_menu, wanted, 0xFFFF);
}

std::uint16_t s155(std::uint16_t code) {
  for (std::uint8_t p = 0; p < GAMES_COUNT; ++p) {
    if (code != kGameEvents[p]) continue;
    const Ucs2Char* t = entry_text(p);
    GamesAppl.title.fill(0);
    for (std::size_t i = 0; t != nullptr && i < GAMES_TITLE_CHARS && t[i] != 0; ++i) GamesAppl.title[i] = t[i];
    GamesAppl.kind = games_kind_of_position(p);
    // A game that ends at once (one not built yet shows its note) opens no title.
    if (games_menu_select(p, 0) == 2) {
      games_menu_select(0, 1);
      game_list_open(p);
      return UI_EVENT_NONE;
    }
    GamesAppl.screen = true;
    start(163);
    return UI_EVENT_NONE;
  }
  switch (code) {
    case APPL_ENTER:
      game_list_open();
      return APPL_HANDLED;
    case APPL_RESUME:
      if (arg1() == APPL_RESUME_EXIT) return APPL_CLOSE;
      menu_back_to(kLevelGameList);
      menu_activate();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// The end of a game screen that a key or the tick closed.
void screen_leave_to(std::uint16_t state) {
  GamesAppl.screen = false;
  tick_stop();
  start(state);
}

// ---- 163: the title screen ----
std::uint16_t s163(std::uint16_t code) {
  if (closing_event(code)) {
    if (code == APPL_LEAVE_REQ) {
      games_command(3, 0);
      return APPL_LEAVE_OK;
    }
    if (code != 5000) back_raise();
    games_command(4, 0);
    GamesAppl.screen = false;
    note_close();
    tick_stop();
    return code;
  }
  switch (code) {
    case APPL_ENTER:
      GamesAppl.screen = true;
      return APPL_HANDLED;
    case UI_KEY_DOWN:
      if (arg1() == kKeyPassOn) return code;
      games_command(1, 0);
      // The title is stopped too: a game left viewing would take no new game.
      games_command(4, 0);
      screen_leave_to(157);
      return UI_EVENT_NONE;
    case UI_KEY_UP:
      return UI_EVENT_NONE;
    case kTick:
      if (games_command(0, 0) == 2)
        screen_leave_to(157);
      else
        games_timer_start(-1);
      return UI_EVENT_NONE;
    case kInterrupt:
      interrupted();
      return code;
    case APPL_RESUME:
      // Back from the game menu: the title is not shown again.
      return APPL_CLOSE_BACKSTEP;
    default:
      return code;
  }
}

// ---- 157: the game menu ----
void game_menu_build() {
  list_new(kListGame, ref_of(GamesAppl.title.data()));
  if (!GamesMenu.continue_hidden) list_add(kListGame, ref_of(entry_text(0)), 4421);
  list_add(kListGame, ref_of(entry_text(1)), 4420);
  switch (GamesAppl.kind) {
    case 1:
      list_add(kListGame, ref_of(entry_text(2)), 4463);
      list_add(kListGame, ref_of_id(4042), 4461);
      break;
    case 3:
      list_add(kListGame, ref_of(entry_text(2)), 4460);
      list_add(kListGame, ref_of(entry_text(3)), 4405);
      break;
    case 4:
      list_add(kListGame, ref_of(entry_text(2)), 4465);
      list_add(kListGame, ref_of_id(4042), 4461);
      break;
    case 2:
      list_add(kListGame, ref_of(entry_text(2)), 4405);
      list_add(kListGame, ref_of(entry_text(2)), 4460);
      break;
    default:  // kind 5: its options go through the kind menu
      list_add(kListGame, ref_of(entry_text(2)), 4460);
      break;
  }
  list_add(kListGame, ref_of_id(4026), 4406);
  menu_dyn_open(kListGame, 0);
}

std::uint16_t s157(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      GamesAppl.action = 14;
      game_menu_build();
      return APPL_HANDLED;
    case 4421:
    case 4420:
      GamesAppl.action = code == 4421 ? 1 : 2;
      start(162);
      return UI_EVENT_NONE;
    case 4405:
      GamesAppl.action = 3;
      GamesAppl.screen = true;
      games_menu_select(3, 0);
      start(164);
      return UI_EVENT_NONE;
    case 4406:
      GamesAppl.action = 5;
      GamesAppl.page = 0;
      games_menu_select(GamesAppl.kind == 2 || GamesAppl.kind == 5 ? 3 : 4, 0);
      games_request(1, 0, nullptr);
      return UI_EVENT_NONE;
    case 4460:
      GamesAppl.action = 4;
      if (GamesAppl.kind == 2 || GamesAppl.kind == 3 || GamesAppl.kind == 5) games_menu_select(2, 0);
      start(158);
      return UI_EVENT_NONE;
    case 4461:
      GamesAppl.action = 8;
      games_menu_select(2, 0);
      start(159);
      return UI_EVENT_NONE;
    case 4463:
    case 4465:
      GamesAppl.action = code == 4463 ? 6 : 7;
      games_special_kind_set(GamesAppl.kind);
      games_menu_select(2, 0);
      start(code == 4463 ? 161 : 167);
      return UI_EVENT_NONE;
    case APPL_RESUME:
      if (arg1() == APPL_RESUME_EXIT) {
        games_vibra_off();
        return APPL_CLOSE;
      }
      if (GamesAppl.action == 1 || GamesAppl.action == 2) {
        games_menu_reopen();
        game_menu_build();
      } else {
        menu_activate();
      }
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      // Back out of the game: the menus go back to the game list.
      games_menu_select(0, 1);
      menu_dyn_delete(kListGame);
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// ---- 162: the play screen ----
std::uint16_t play_close() {
  ui_word(UI_WORD_MODE) = GamesAppl.key_mode;
  if (GamesAppl.kind == kKindKeypad) games_hooks().keypad_game_mode(false);
  raise0(kScreenClosed);
  raise1(kToneChannelEnable, kToneChannelKeys);
  GamesAppl.screen = false;
  tick_stop();
  games_vibra_off();
  games_command(4, 0);
  return APPL_CLOSE_BACKSTEP;
}

std::uint16_t s162(std::uint16_t code) {
  if (closing_event(code) || code == APPL_BACK) {
    note_close();
    games_command(code == APPL_LEAVE_REQ ? 3 : 4, 0);
    play_close();
    return code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : APPL_CLOSE_BACKSTEP;
  }
  switch (code) {
    case APPL_ENTER:
      if (GamesAppl.kind == kKindKeypad) games_hooks().keypad_game_mode(true);
      raise1(kToneChannelDisable, kToneChannelKeys);
      GamesAppl.key_mode = ui_word(UI_WORD_MODE);
      ui_word(UI_WORD_MODE) = kKeyModePlay;
      GamesAppl.screen = true;
      GamesAppl.key_ended = false;
      games_hooks().timer_stop(kLightsTimer);
      raise0(kPlayOpened);
      games_menu_select(GamesAppl.action == 1 ? 0 : 1, 0);
      return APPL_HANDLED;
    case UI_KEY_DOWN: {
      if (arg1() == kKeyBack || arg1() == kKeyGreen) return UI_EVENT_NONE;
      if (arg1() == kKeyPassOn) return code;
      const int k = games_key_index(arg1());
      if (k >= 0 && games_command(1, static_cast<std::uint32_t>(k)) == 2) GamesAppl.key_ended = true;
      return UI_EVENT_NONE;
    }
    case UI_KEY_UP: {
      if (arg1() == kKeyBack || arg1() == kKeyGreen) return UI_EVENT_NONE;
      const int k = games_key_index(arg1());
      if (k >= 0 && games_command(2, static_cast<std::uint32_t>(k)) == 2) GamesAppl.key_ended = true;
      return UI_EVENT_NONE;
    }
    case kTick:
      if (games_command(0, 0) == 2 || GamesAppl.key_ended) return play_close();
      games_timer_start(-1);
      return UI_EVENT_NONE;
    case kVibraExpiry:
      games_vibra_off();
      return UI_EVENT_NONE;
    case 890:
    case 1010:
      return play_close();
    case kInterrupt:
      games_command(4, 0);
      ui_word(UI_WORD_MODE) = GamesAppl.key_mode;
      raise0(kScreenClosed);
      GamesAppl.screen = false;
      tick_stop();
      games_hooks().timer_start(GAMES_INTERRUPT_TIMER, GAMES_INTERRUPT_TICKS);
      return code;
    default:
      return code;
  }
}

// ---- 164: the record screen ----
std::uint16_t s164(std::uint16_t code) {
  if (closing_event(code)) return s163(code);
  switch (code) {
    case APPL_ENTER:
      GamesAppl.screen = true;
      return APPL_HANDLED;
    case UI_KEY_DOWN:
      if (arg1() == kKeyPassOn || arg1() == kKeyBack) return code;
      GamesAppl.web = false;
      GamesAppl.screen = false;
      tick_stop();
      back_raise();
      if (arg1() == kKeySelect && GamesAppl.action == 3 && GamesAppl.kind != 2) games_command(1, 12);
      return UI_EVENT_NONE;
    case kTick:
      if (games_command(0, 0) == 2) {
        GamesAppl.screen = false;
        tick_stop();
        back_raise();
      } else {
        games_timer_start(-1);
      }
      return UI_EVENT_NONE;
    case kInterrupt:
      interrupted();
      return code;
    default:
      return code;
  }
}

// ---- 158: the kind menu ----
std::uint16_t s158(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      list_new(kListKind, ref_of(level_title()));
      if (GamesAppl.kind == 5) {
        list_add(kListKind, ref_of(games_mmi_text(4030)), 4461);
        list_add(kListKind, ref_of(entry_text(0)), 4510);
        list_add(kListKind, ref_of(entry_text(1)), 4514);
      } else {
        list_add(kListKind, ref_of(entry_text(0)), GamesAppl.kind == 2 ? 4462 : 4464);
        list_add(kListKind, ref_of_id(4042), 4461);
      }
      menu_dyn_open(kListKind, 0);
      return APPL_HANDLED;
    case 4461:
      games_menu_select(GamesAppl.kind == 5 ? 2 : 1, 0);
      start(159);
      return UI_EVENT_NONE;
    case 4462:
      games_special_kind_set(GamesAppl.kind);
      games_menu_select(0, 0);
      start(165);
      return UI_EVENT_NONE;
    case 4464:
      games_menu_select(0, 0);
      start(166);
      return UI_EVENT_NONE;
    case 4510:
      games_menu_select(0, 0);
      start(168);
      return UI_EVENT_NONE;
    case 4514:
      games_special_kind_set(GamesAppl.kind);
      games_menu_select(1, 0);
      start(169);
      return UI_EVENT_NONE;
    case APPL_RESUME:
      menu_activate();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      games_menu_select(0, 1);
      menu_dyn_delete(kListKind);
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// ---- 159: the level chooser ----
std::array<Ucs2Char, 8> g_level_text{};
void level_show() {
  g_level_text.fill(0);
  g_level_text[0] = static_cast<Ucs2Char>(u'0' + GamesAppl.level_shown);
  win_show(32, ref_of_id(4042));
  win_show(35, ref_of(g_level_text.data()));
  win_refresh();
}

std::uint16_t s159(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      GamesAppl.level_shown = GamesMenu.chooser_level;
      level_show();
      return APPL_HANDLED;
    case 870:
      if (GamesAppl.level_shown >= 2) {
        --GamesAppl.level_shown;
        raise0(kKeyTone);
      } else {
        raise0(kErrorTone);
      }
      level_show();
      return UI_EVENT_NONE;
    case 871:
      if (GamesAppl.level_shown < GamesMenu.chooser_count) {
        ++GamesAppl.level_shown;
        raise0(kKeyTone);
      } else {
        raise0(kErrorTone);
      }
      level_show();
      return UI_EVENT_NONE;
    case 840:
      if (GamesAppl.level_shown != GamesMenu.chooser_level) games_request(0, GamesAppl.level_shown, nullptr);
      return APPL_CLOSE_BACKSTEP;
    case UI_KEY_DOWN:
      GamesAppl.level_key_scroll = arg1() == kKeyPrev || arg1() == kKeyNext;
      return code;
    case 7001:
      return GamesAppl.level_key_scroll ? code : UI_EVENT_NONE;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// ---- 161, 165-169: the option value choosers ----
struct Chooser {
  std::uint16_t state;
  std::uint8_t list;
  std::array<std::uint16_t, 6> events;  // entry i raises events[i]; 0 ends
  std::uint8_t fixed;                   // entries before the downloaded ones
};
constexpr std::array<Chooser, 6> kChoosers = {{
    {161, 54, {4466, 4467, 0, 0, 0, 0}, 2},
    {165, 56, {4468, 4469, 4470, 4471, 4472, 4473}, 6},
    {167, 55, {4477, 4478, 4482, 0, 0, 0}, 3},
    {168, 59, {4511, 4512, 0, 0, 0, 0}, 2},
    {169, 60, {4518, 4515, 4519, 0, 0, 0}, 3},
    {166, 0, {4474, 4475, 4476, 0, 0, 0}, 3},
}};

template <std::size_t N>
std::uint16_t chooser(std::uint16_t code) {
  const Chooser& c = kChoosers[N];
  const std::uint8_t list = c.list != 0 ? c.list : 57;
  switch (code) {
    case APPL_ENTER: {
      GamesAppl.chosen = false;
      list_new(list, ref_of(level_title()));
      const GamesMenuLevel* l = games_menu_current();
      const std::size_t n = l != nullptr ? l->entries.size() : 0;
      for (std::size_t i = 0; i < c.events.size() && c.events[i] != 0 && i < n; ++i)
        list_add(list, ref_of(entry_text(i)), c.events[i], i);
      // Downloaded values beyond the fixed ones.
      if (N == 1)
        for (std::size_t k = 0; k < 3 && c.fixed + k < n; ++k) list_add(list, ref_of(entry_text(c.fixed + k)), static_cast<std::uint16_t>(4479 + k), c.fixed + k);
      // Entries carry their position as value: the current one comes highlighted.
      menu_dyn_open(list, l != nullptr ? l->selected : 0);
      return APPL_HANDLED;
    }
    case APPL_LEAVE_REQ:
      if (!GamesAppl.chosen) games_menu_select(0, 1);
      menu_dyn_delete(list);
      return APPL_LEAVE_OK;
    default:
      break;
  }
  for (std::size_t i = 0; i < c.events.size(); ++i)
    if (c.events[i] != 0 && code == c.events[i]) {
      GamesAppl.chosen = true;
      games_menu_select(static_cast<std::int32_t>(i), 0);
      note(4041);
      back_raise();
      return UI_EVENT_NONE;
    }
  if (N == 1 && code >= 4479 && code <= 4481) {
    GamesAppl.chosen = true;
    games_menu_select(static_cast<std::int32_t>(arg1()), 0);
    note(4041);
    back_raise();
    return UI_EVENT_NONE;
  }
  return code;
}

// ---- 160: instruction pages and demonstrations ----
constexpr std::array<std::array<std::uint16_t, 5>, 5> kPages = {{
    {1993, 1994, 1995, 1996, 0},
    {1974, 1975, 1976, 1977, 1978},
    {1989, 1990, 1991, 1992, 1984},
    {1979, 1980, 1981, 1982, 1983},
    {1985, 1986, 1987, 1988, 158},
}};
std::array<std::uint8_t, 2> g_page_buffer{};
constexpr QueryDescriptor kPageContinue = {QUERY_VIEW_PAGES, 20, 1411, 0, 0, QUERY_F8_VIEW_PROMPT, 0, nullptr, 17, 0, 0};
constexpr QueryDescriptor kPageFinal = {QUERY_VIEW_PAGES, 20, 1410, 0, 0, QUERY_F8_VIEW_PROMPT, 0, nullptr, 17, 0, 0};

bool page_is_continuing(std::uint8_t kind, std::uint8_t page) {
  if (kind == 2) return true;
  if (kind == 1 || kind == 5) return page <= 2;
  return page <= 3;
}

void page_show() {
  const std::uint8_t kind = GamesAppl.kind >= 1 && GamesAppl.kind <= 5 ? GamesAppl.kind : 5;
  const std::uint8_t n = GamesAppl.page < 5 ? GamesAppl.page : 4;
  const std::uint16_t id = kPages[kind - 1u][n];
  query_open(g_page_buffer.data(), page_is_continuing(kind, n) ? &kPageContinue : &kPageFinal);
  if (id != 0) win_show(20, text_ref(id));
  GamesAppl.page_shown = true;
  ++GamesAppl.page;
}

std::uint16_t demo_over_back() {
  tick_stop();
  win_refresh();
  back_raise();
  games_request(1, 0, nullptr);
  return UI_EVENT_NONE;
}

std::uint16_t s160(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      page_show();
      return APPL_HANDLED;
    case 1411:
    case 1410:
    case 202:
      if (GamesAppl.page_shown) {
        GamesAppl.screen = true;
        GamesAppl.page_shown = false;
        query_close();
        if (code != 1411) games_command(1, 0);
        games_request(1, 0, nullptr);
        return UI_EVENT_NONE;
      }
      tick_stop();
      win_refresh();
      if (code == 1411)
        back_raise();
      else
        games_vibra_off();
      games_command(1, 0);
      games_request(1, 0, nullptr);
      return code == 1411 ? UI_EVENT_NONE : APPL_CLOSE_BACKSTEP;
    case kTick:
      if (games_command(0, 0) == 2) return demo_over_back();
      games_timer_start(-1);
      return UI_EVENT_NONE;
    case 1010:
    case 1515:
      GamesAppl.screen = false;
      if (GamesAppl.page_shown) return APPL_CLOSE_BACKSTEP;
      tick_stop();
      win_refresh();
      back_raise();
      games_vibra_off();
      games_command(4, 0);
      return UI_EVENT_NONE;
    case APPL_BACK:
      games_command(4, 0);
      GamesAppl.screen = false;
      note_close();
      tick_stop();
      return APPL_CLOSE_BACKSTEP;
    case APPL_CONSUMED:
      back_raise();
      return UI_EVENT_NONE;
    case kVibraExpiry:
      games_vibra_off();
      return UI_EVENT_NONE;
    case kInterrupt:
      interrupted();
      return code;
    case 1435:
      note_close();
      return APPL_CLOSE_BACKSTEP;
    case APPL_LEAVE_REQ:
      games_command(4, 0);
      query_close();
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// ---- 156: the games settings ----
std::array<MenuEntry, 5> g_settings_items{};
MenuDescriptor g_settings_menu{};
std::array<MenuEntry, 3> g_on_off_items{};
MenuDescriptor g_on_off_menu{};

void settings_open() {
  g_settings_items[0] = {ref_of(level_title()), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION};
  const std::uint16_t events[3] = {4452, 4451, 4453};
  for (std::size_t i = 0; i < 3; ++i)
    g_settings_items[i + 1] = {ref_of(entry_text(i)), i, MENU_NO_ICON, events[i], kSelectSoftkeys, 0, MENU_NO_ANIMATION};
  std::uint8_t count = 3;
  if (games_hooks_feature_network()) {
    g_settings_items[4] = {ref_of(entry_text(3)), 3, MENU_NO_ICON, 4456, kSelectSoftkeys, 0, MENU_NO_ANIMATION};
    count = 4;
  }
  g_settings_menu = {g_settings_items.data(), count, static_cast<std::uint8_t>(MENU_A_LIST_VIEW),
                     MENU_B_REPORT_HIGHLIGHT, 0, nullptr};
  menu_open(&g_settings_menu, 0, 0xFFFF);
}

void on_off_open(std::size_t entry) {
  games_menu_select(static_cast<std::int32_t>(entry), 0);
  const GamesMenuLevel* l = games_menu_current();
  g_on_off_items[0] = {ref_of(level_title()), 0, MENU_NO_ICON, MENU_EVENT_NONE, 0, 0, MENU_NO_ANIMATION};
  for (std::size_t i = 0; i < 2; ++i)
    g_on_off_items[i + 1] = {ref_of(entry_text(i)), i, MENU_NO_ICON, 905, kSelectSoftkeys, MENU_ITEM_BACK_AFTER, MENU_NO_ANIMATION};
  g_on_off_menu = {g_on_off_items.data(), 2, static_cast<std::uint8_t>(MENU_A_LIST_VIEW | MENU_A_PUSH), 0, 0, nullptr};
  menu_open(&g_on_off_menu, l != nullptr ? l->selected : 0, 0xFFFF);
}

std::uint16_t s156(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      settings_open();
      return APPL_HANDLED;
    case 4452:
      menu_back_to(kLevelSettings);
      on_off_open(0);
      return UI_EVENT_NONE;
    case 4451:
      menu_back_to(kLevelSettings);
      on_off_open(1);
      return UI_EVENT_NONE;
    case 4453:
      menu_back_to(kLevelSettings);
      on_off_open(2);
      return UI_EVENT_NONE;
    case 905:
      games_menu_select(static_cast<std::int32_t>(arg1()), 0);
      return UI_EVENT_NONE;
    case 4456: {
      std::array<std::uint8_t, GAMES_SETTINGS_BYTES> s{};
      const bool loaded = games_dir_load();
      const bool set = games_settings_read(&s) && (s[4] | s[5]) != 0;
      if (loaded) games_dir_free();
      start(set ? 170 : 171);
      return UI_EVENT_NONE;
    }
    case APPL_RESUME:
      menu_activate();
      return APPL_HANDLED;
    case APPL_LEAVE_REQ:
      games_menu_select(0, 1);
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

// ---- 170 and 171: the service id ----
std::array<std::uint8_t, GAMES_SERVICE_ID_CHARS + 3> g_service_id{};
constexpr QueryDescriptor kServiceIdQuery = {12, 20, QUERY_EVENT_COMPLETE, 0, 0, 0, 0, nullptr, 17, 0, 0};

std::uint16_t s170(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER: {
      std::array<std::uint8_t, GAMES_SETTINGS_BYTES> s{};
      g_service_id.fill(0);
      const bool loaded = games_dir_load();
      if (games_settings_read(&s))
        for (std::size_t i = 0; i < GAMES_SERVICE_ID_CHARS; ++i) g_service_id[i] = s[4 + 2 * i];
      if (loaded) games_dir_free();
      query_open(g_service_id.data(), &kServiceIdQuery);
      return APPL_HANDLED;
    }
    case QUERY_EVENT_COMPLETE:
      start(171);
      return UI_EVENT_NONE;
    case 881:
    case APPL_LEAVE_REQ:
      query_close();
      return code == APPL_LEAVE_REQ ? APPL_LEAVE_OK : APPL_CLOSE_DONE;
    default:
      return code;
  }
}

std::uint16_t s171(std::uint16_t code) {
  switch (code) {
    case APPL_ENTER:
      g_service_id.fill(0);
      query_open(g_service_id.data(), &kServiceIdQuery);
      return APPL_HANDLED;
    case QUERY_EVENT_COMPLETE: {
      std::array<Ucs2Char, GAMES_SERVICE_ID_CHARS + 1> wide{};
      for (std::size_t i = 0; i < GAMES_SERVICE_ID_CHARS && g_service_id[i] != 0; ++i) wide[i] = g_service_id[i];
      games_request(3, 0, wide.data());
      note(4041);
      return APPL_CLOSE_DONE;
    }
    case 881:
    case QUERY_EVENT_CLOSED:
      return APPL_CLOSE_DONE;
    case APPL_LEAVE_REQ:
      return APPL_LEAVE_OK;
    default:
      return code;
  }
}

std::uint16_t unused(std::uint16_t code) { return appl_stand_in(code); }

const ApplGamesHandlers kHandlers = {
    s153, s154, s155, s156, s157, s158, s159, s160, chooser<0>,                  // 153-161
    s162, s163, s164, chooser<1>, chooser<5>, chooser<2>, chooser<3>, chooser<4>,  // 162-169
    s170, s171,                                                                    // 170-171
};

void list_text(const Ucs2Char*) { start(160); }

}  // namespace

const ApplGamesHandlers& games_appl_handlers() {
  GamesMenuHooks hooks;
  hooks.list_text = list_text;
  games_menu_hooks_set(hooks);
  (void)unused;
  return kHandlers;
}

std::uint8_t games_kind_of_position(std::uint8_t position) {
  constexpr std::array<std::uint8_t, GAMES_COUNT> kKinds = {3, 1, 4, 2, 5};
  return position < kKinds.size() ? kKinds[position] : 0;
}

int games_key_index(std::uintptr_t code) {
  if (code >= 1 && code <= 9) return static_cast<int>(code);
  switch (code) {
    case 10: return 0;
    case 11: return 11;
    case 12: return 10;
    case 23: return 13;
    case 24: return 14;
    default: return -1;
  }
}

void games_appl_reset() { GamesAppl = GamesApplState{}; }
