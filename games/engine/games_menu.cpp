/*
 * Turns the registered games into a tree of menu levels and moves through it as entries are
 * chosen. games_menu_select opens the tree, goes back, or hands an entry to activate, which
 * applies its effect to the shared Games and GamesMenu state and then follows its flags. Both
 * current and the stack name levels by their position in GamesMenu.levels, so games_menu_rebuild
 * can replace the tree under an open menu. While current is GAMES_MENU_CLOSED, selections are
 * refused. Game, item and mode must be set before a level opens, since open_level asks whether a
 * saved game fits them.
 */
#include "games/engine/games_menu.h"

#include <algorithm>

#include "games/engine/games_api.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_texts.h"

GamesMenuModel GamesMenu;

namespace {

GamesMenuHooks g_hooks;

// Entry types.
enum : std::uint32_t {
  // Types 2, 3 and 22 are given to entries as plain numbers below, and 8 is kMode1 + 1. Types 0,
  // 2, 3 and 22 have no case in activate, so there only the entry's flags act.
  kNone = 0, kNew = 1, kContinue = 4, kGame = 5, kItem = 6, kMode1 = 7, kMode3 = 9, kLevel = 10,
  kInstructions = 11, kRecord = 12, kSetting1 = 13, kSetting0 = 14, kSetting2 = 15, kOn = 16, kOff = 17,
  kValue = 18, kOption = 19, kChallengePage = 20, kServiceId = 21,
};

std::vector<Ucs2Char> text_of(const GameRecord* game, std::uint32_t ref) {
  const Ucs2Char* t = games_text_resolve(game, ref);
  std::vector<Ucs2Char> v;
  for (; t != nullptr && *t != 0; ++t) v.push_back(*t);
  v.push_back(0);
  return v;
}

GamesMenuLevel* new_level(const GameRecord* game, std::uint32_t title, std::uint32_t type) {
  auto l = std::make_unique<GamesMenuLevel>();
  // Taken before the push, so index equals the level's place in the vector. The levels sit behind
  // unique_ptr, so the returned pointer survives later growth of the vector and ends with the next
  // clear.
  l->index = static_cast<std::uint16_t>(GamesMenu.levels.size());
  l->title = text_of(game, title);
  l->type = type;
  GamesMenu.levels.push_back(std::move(l));
  return GamesMenu.levels.back().get();
}

GamesMenuEntry* add(GamesMenuLevel* level, const GameRecord* game, std::uint32_t text, GamesMenuLevel* sub,
                    std::uint32_t flags, std::uint32_t type) {
  auto e = std::make_unique<GamesMenuEntry>();
  e->text = text_of(game, text);
  e->sub = sub;
  e->flags = flags;
  e->type = type;
  level->entries.push_back(std::move(e));
  return level->entries.back().get();
}

void add_options(GamesMenuLevel* at, const GameRecord* g, const GameMenuItem& item, const GameModeDesc& d) {
  // One choice alone goes straight into the item's level; two or more get a level of their own.
  // One option plus the level entry makes n 2, so both land in the new level, the option at entry
  // 0.
  const std::size_t n = item.options.size() + (d.level_flag ? 1 : 0);
  if (n == 0) return;
  GamesMenuLevel* target = at;
  if (n > 1) {
    target = new_level(g, 4036, 11);
    add(at, g, 4029, target, GAMES_ENTRY_OPENS, kNone);
  }
  // Options go in before the level entry so that in a shared level an entry's position is also its
  // option's index, which kOption in activate relies on.
  for (const GameOption& o : item.options) {
    GamesMenuLevel* values = new_level(g, o.text, 12);
    for (std::size_t v = 0; v < o.total(); ++v) add(values, g, o.at(v).text, nullptr, GAMES_ENTRY_BACK, kValue);
    add(target, g, o.text, values, GAMES_ENTRY_OPENS, kOption);
  }
  if (d.level_flag) add(target, g, 4030, nullptr, 0, kLevel);
}

void item_level_fill(GamesMenuLevel* l, const GameRecord* g, const GameMenuItem& item, const GameModeDesc& d,
                     std::uint32_t mode) {
  add(l, g, 4020, nullptr, GAMES_ENTRY_HIDDEN, kContinue);
  if (mode == 1) {
    add(l, g, 4021, nullptr, 0, kNew);
  } else {
    add(l, g, 4027, nullptr, 0, 2);
    add(l, g, 4028, nullptr, 0, 3);
  }
  add_options(l, g, item, d);
  if (d.record_size != 0) add(l, g, 4022, nullptr, 0, kRecord);
  add(l, g, 4026, nullptr, 0, kInstructions);
}

GamesMenuLevel* item_level(const GameRecord* g, const GameMenuItem& item, std::uint32_t title) {
  const GameModeDesc* d = item.mode[0];
  // Mode 1 alone needs no mode level. If only mode 2 or 3 exists, the item still gets one, so that
  // choosing the mode changes Games.mode, which kGame left at 1.
  const bool several = item.mode[1] != nullptr || item.mode[2] != nullptr;
  GamesMenuLevel* l = new_level(g, title, several ? 7 : 8);
  if (!several) {
    if (d != nullptr) item_level_fill(l, g, item, *d, 1);
    return l;
  }
  for (std::uint32_t m = 0; m < 3; ++m) {
    if (item.mode[m] == nullptr) continue;
    GamesMenuLevel* ml = new_level(g, 4023 + m, 8 + m);
    item_level_fill(ml, g, item, *item.mode[m], m + 1);
    // For m = 2 this gives text 4025 and type 9, which activate turns back into mode 3.
    add(l, g, 4023 + m, ml, GAMES_ENTRY_OPENS, kMode1 + m);
  }
  return l;
}

void build() {
  // Frees every level and entry, so pointers into the old tree must not be used afterwards.
  // Positions stay usable as long as the registered games, items and options are the same, because
  // the levels are made in a fixed order.
  GamesMenu.levels.clear();
  GamesMenuLevel* top = new_level(nullptr, 4034, 0);
  GamesMenuLevel* list = new_level(nullptr, 4034, 1);
  GamesMenuLevel* settings = new_level(nullptr, 4035, 3);
  add(top, nullptr, 4007, list, GAMES_ENTRY_OPENS, kNone);
  if (game_network_available()) add(top, nullptr, 4008, nullptr, 0, kChallengePage);
  add(top, nullptr, 4009, settings, GAMES_ENTRY_OPENS, 22);
  const std::uint32_t setting_levels[3][4] = {{4010, kSetting0, 4037, 5}, {4011, kSetting1, 4038, 4}, {4012, kSetting2, 4039, 6}};
  const std::uint32_t on_off[3][2] = {{4014, 4015}, {4016, 4017}, {4018, 4019}};
  for (std::size_t s = 0; s < 3; ++s) {
    GamesMenuLevel* l = new_level(nullptr, setting_levels[s][2], setting_levels[s][3]);
    add(l, nullptr, on_off[s][0], nullptr, GAMES_ENTRY_BACK, kOn);
    add(l, nullptr, on_off[s][1], nullptr, GAMES_ENTRY_BACK, kOff);
    add(settings, nullptr, setting_levels[s][0], l, GAMES_ENTRY_OPENS, setting_levels[s][1]);
  }
  if (games_hooks_feature_network()) add(settings, nullptr, 4013, nullptr, 0, kServiceId);
  // Entries follow the order of Games.games and g->items because activate stores the entry number
  // as game_index or item_index.
  for (const auto& gp : Games.games) {
    const GameRecord* g = gp.get();
    GamesMenuLevel* gl;
    if (g->items.size() > 1) {
      gl = new_level(g, g->name_text, 2);
      for (const GameMenuItem& item : g->items) add(gl, g, item.text, item_level(g, item, item.text), GAMES_ENTRY_OPENS, kItem);
    } else if (!g->items.empty()) {
      gl = item_level(g, g->items[0], g->name_text);
    } else {
      gl = new_level(g, g->name_text, 8);
    }
    add(list, g, g->name_text, gl, GAMES_ENTRY_OPENS, kGame);
  }
}

GamesMenuLevel* level_at(std::int16_t i) {
  return i >= 0 && static_cast<std::size_t>(i) < GamesMenu.levels.size() ? GamesMenu.levels[static_cast<std::size_t>(i)].get() : nullptr;
}

void chooser_copy(std::size_t slot, const GamesMenuLevel& l, std::size_t entry) {
  auto& c = GamesMenu.chooser[slot];
  c.fill(0);
  // A text of 20 characters keeps its first 15; c has 16 places, so the last one remains the
  // terminating zero.
  for (std::size_t i = 0; i < GAMES_CHOOSER_CHARS && l.entries[entry]->text[i] != 0; ++i) c[i] = l.entries[entry]->text[i];
}

void open_level(GamesMenuLevel* l) {
  GamesMenu.current = static_cast<std::int16_t>(l->index);
  // Continue entries lose their hidden flag at each opening; whether a saved game fits is then
  // kept in continue_hidden.
  for (auto& e : l->entries)
    if (e->type == kContinue) e->flags &= ~GAMES_ENTRY_HIDDEN;
  GamesMenu.continue_hidden = !games_continue_available();
  const std::uint8_t kind = GamesMenu.special_kind;
  // The kind serves one opening: it is cleared once seen, even if the level had too few entries to
  // copy. Row 0 stays empty, as copies start at row 1.
  if (kind != 0) {
    for (auto& c : GamesMenu.chooser) c.fill(0);
    const std::size_t n = l->entries.size();
    if (kind == 1 && n >= 2) chooser_copy(1, *l, 1);
    if (kind == 3 && n >= 7)
      for (std::size_t k = 0; k < 3; ++k) chooser_copy(1 + k, *l, 6 + k);
    if ((kind == 4 || kind == 5) && n >= 3) chooser_copy(1, *l, 2);
    GamesMenu.special_kind = 0;
  }
}

bool push(std::int16_t level, std::uint8_t selected) {
  // The closed marker takes one of the ten places, which leaves nine for levels; the current level
  // itself is not on the stack.
  if (GamesMenu.depth >= GAMES_MENU_STACK) return false;
  GamesMenu.stack[GamesMenu.depth++] = {level, selected};
  return true;
}

void back() {
  if (GamesMenu.depth == 0) return;
  const GamesMenuStackEntry top = GamesMenu.stack[--GamesMenu.depth];
  // The level being left forgets its selection; the one returned to keeps the entry that activate
  // marked.
  if (GamesMenuLevel* cur = level_at(GamesMenu.current)) cur->selected = 0;
  if (top.level == GAMES_MENU_CLOSED) {
    games_engine_leave();
    return;
  }
  if (GamesMenuLevel* l = level_at(top.level)) open_level(l);
}

const GameOption* current_option(std::size_t i) {
  const GameRecord* g = games_current();
  if (g == nullptr || Games.item_index >= g->items.size()) return nullptr;
  const auto& opts = g->items[Games.item_index].options;
  // A single option may sit among the other entries of the item level, for example at position 2
  // after Continue and new game, so its position says nothing and index 0 is used.
  if (opts.size() == 1) i = 0;
  return i < opts.size() ? &opts[i] : nullptr;
}

std::uint32_t activate(std::uint32_t i) {
  GamesMenuLevel* l = level_at(GamesMenu.current);
  if (l == nullptr) return 0;
  // Bit 15 stands for no selection: -2 arrives as 0xFFFFFFFE, stores 255, and the bounds test
  // below ends the call.
  l->selected = (i & 0x8000) ? 255 : static_cast<std::uint8_t>(i);
  if (i >= l->entries.size()) return 0;
  GamesMenuEntry& e = *l->entries[i];
  std::uint32_t result = 1;
  const GameRecord* g = games_current();
  switch (e.type) {
    case kNew:
      Games.command_arg = Games.mode;
      result = games_command(10, 0);
      break;
    case kContinue: {
      std::vector<std::uint8_t> save;
      // True only if this call loaded the directory. It must then be stored before it is freed,
      // because reading a save that fails its checks zeroes the save's size in the directory.
      const bool loaded = games_dir_load();
      const bool ok = games_saved_game_read(&save) && !save.empty();
      if (loaded) {
        games_dir_store();
        games_dir_free();
      }
      if (!ok) return 0;
      Games.command_arg = static_cast<std::uint32_t>(save.size());
      Games.command_data = std::move(save);
      Games.has_command_data = true;
      result = games_command(13, 0);
      break;
    }
    case kGame:
      Games.game_index = static_cast<std::uint8_t>(i);
      Games.item_index = 0;
      Games.game_id = i < Games.games.size() ? Games.games[i]->id : 0;
      Games.mode = 1;
      result = games_command(14, 0);
      break;
    case kItem:
      Games.item_index = static_cast<std::uint8_t>(i);
      // Key 3 of the option table holds the item key; the same key also finds the item, so it is
      // passed twice.
      if (g != nullptr && i < g->items.size()) game_option_set(g->id, 3, Games.mode, g->items[i].key, g->items[i].key);
      break;
    case kMode1:
    case kMode1 + 1:
    case kMode3:
      Games.mode = static_cast<std::uint8_t>(e.type - kMode1 + 1);
      if (g != nullptr && Games.item_index < g->items.size())
        game_option_set(g->id, 1, Games.mode, g->items[Games.item_index].key, Games.mode);
      break;
    case kLevel: {
      std::uint32_t level = 1;
      if (!game_option_get(2, &level)) level = 1;
      std::uint8_t count = 9;
      if (g != nullptr && Games.item_index < g->items.size()) {
        const GameModeDesc* d = g->items[Games.item_index].mode[Games.mode - 1];
        if (d != nullptr) count = std::min<std::uint8_t>(d->level_count, 9);
      }
      games_level_chooser_set(static_cast<std::uint8_t>(level), count);
      break;
    }
    case kInstructions:
      GamesMenu.list_counter = 0;
      break;
    case kRecord: {
      std::uint32_t size = 0;
      std::vector<std::uint8_t> data;
      if (!game_mode_record_read(&size, &data)) return 0;
      Games.command_arg = size;
      Games.command_data = std::move(data);
      Games.has_command_data = true;
      result = games_command(11, 0);
      break;
    }
    case kSetting1:
    case kSetting0:
    case kSetting2: {
      GamesMenu.setting = e.type == kSetting1 ? 1 : e.type == kSetting0 ? 0 : 2;
      std::uint8_t v = 0;
      games_setting_get(GamesMenu.setting, &v);
      // Entry 0 is On and entry 1 is Off; a failed read leaves v at 0 and so selects Off.
      if (e.sub != nullptr) e.sub->selected = v == 1 ? 0 : 1;
      break;
    }
    case kOn:
    case kOff:
      games_setting_set(GamesMenu.setting, e.type == kOn ? 1 : 0);
      break;
    case kValue: {
      const GameOption* o = current_option(GamesMenu.option_index);
      if (o == nullptr || i >= o->total() || g == nullptr || Games.item_index >= g->items.size()) return 0;
      game_option_set(g->id, o->key, Games.mode, g->items[Games.item_index].key, o->at(i).value);
      break;
    }
    case kOption: {
      GamesMenu.option_index = static_cast<std::uint16_t>(i);
      const GameOption* o = current_option(i);
      std::uint32_t v = 0;
      if (o != nullptr && e.sub != nullptr && game_option_get(o->key, &v))
        for (std::size_t k = 0; k < o->total(); ++k)
          if (o->at(k).value == v) {
            e.sub->selected = static_cast<std::uint8_t>(k);
            break;
          }
      break;
    }
    case kChallengePage:
      if (g_hooks.challenge_page) g_hooks.challenge_page();
      break;
    case kServiceId:
      if (g_hooks.service_id_show) g_hooks.service_id_show();
      break;
    default:
      break;
  }
  // Not reached when a case returned early, so a missing save or record keeps the menu where it
  // is. Navigation comes last so that open_level sees the game, item and mode just set.
  if ((e.flags & GAMES_ENTRY_OPENS) && e.sub != nullptr) {
    if (!push(GamesMenu.current, static_cast<std::uint8_t>(i))) return 0;
    const std::uint8_t keep = e.sub->selected;
    open_level(e.sub);
    e.sub->selected = keep;
  } else if (e.flags & GAMES_ENTRY_BACK) {
    back();
  }
  return result;
}

}  // namespace

void games_menu_hooks_set(const GamesMenuHooks& hooks) { g_hooks = hooks; }

GamesMenuLevel* games_menu_current() { return level_at(GamesMenu.current); }

std::uint32_t games_menu_select(std::int32_t action, std::uint32_t item) {
  if (item == 0 && action == -1) {
    // False means that the directory is already held, and the menus are then left as they are.
    // After a successful load the directory stays loaded on return, and while it does, the loads
    // made by later selections neither store nor free it.
    if (!games_dir_load()) return 1;
    games_menu_reset();
    build();
    // Going back from the top level pops this marker, which makes back leave the engine.
    push(GAMES_MENU_CLOSED, 0);
    open_level(GamesMenu.levels[0].get());
    return 1;
  }
  if (GamesMenu.current == GAMES_MENU_CLOSED) return 0;
  if (item == 1) {
    back();
    return 1;
  }
  return activate(static_cast<std::uint32_t>(action));
}

std::uint32_t games_setting_get(std::uint32_t n, std::uint8_t* out) {
  std::array<std::uint8_t, GAMES_SETTINGS_BYTES> s{};
  const bool loaded = games_dir_load();
  const bool ok = n < 3 && games_settings_read(&s);
  if (ok) *out = s[n];
  if (loaded) games_dir_free();
  return ok ? 1 : 0;
}

std::uint32_t games_setting_set(std::uint32_t n, std::uint8_t value) {
  std::array<std::uint8_t, GAMES_SETTINGS_BYTES> s{};
  const bool loaded = games_dir_load();
  // The whole record is read and written back so that the service id in it survives. A value above
  // 1 would make games_settings_read refuse the record.
  bool ok = n < 3 && value <= 1 && games_settings_read(&s);
  if (ok) {
    s[n] = value;
    ok = games_settings_write(s);
    // The byte in memory follows only after the write succeeded, so it does not run ahead of the
    // stored record.
    if (ok) games_setting_byte_set(n, value);
  }
  if (loaded) {
    games_dir_store();
    games_dir_free();
  }
  return ok ? 1 : 0;
}

void games_menu_free() { GamesMenu.levels.clear(); }

void games_menu_reset() {
  GamesMenu.current = GAMES_MENU_CLOSED;
  Games.mode = 1;
  Games.game_index = 0;
  Games.item_index = 0;
  Games.game_id = 0;
  GamesMenu.depth = 0;
}

void games_menu_reopen() {
  if (GamesMenuLevel* l = level_at(GamesMenu.current)) open_level(l);
}

void games_menu_rebuild() {
  if (GamesMenu.levels.empty()) return;
  // Both loops walk the stack the same way and skip the closed marker: a stack of -1, 0, 1 saves
  // two selections and hands them back to levels 0 and 1. Levels that are neither on the stack nor
  // current start at selection 0 again.
  std::vector<std::uint8_t> selected;
  for (std::uint8_t k = 0; k < GamesMenu.depth; ++k)
    if (GamesMenuLevel* l = level_at(GamesMenu.stack[k].level)) selected.push_back(l->selected);
  const std::uint8_t current_sel = level_at(GamesMenu.current) ? level_at(GamesMenu.current)->selected : 0;
  build();
  std::size_t s = 0;
  for (std::uint8_t k = 0; k < GamesMenu.depth; ++k)
    if (GamesMenuLevel* l = level_at(GamesMenu.stack[k].level)) l->selected = selected[s++];
  if (GamesMenuLevel* l = level_at(GamesMenu.current)) l->selected = current_sel;
}

void games_special_kind_set(std::uint8_t kind) { GamesMenu.special_kind = kind; }

void games_level_chooser_set(std::uint8_t level, std::uint8_t count) {
  GamesMenu.chooser_level = level;
  GamesMenu.chooser_count = count;
}

std::uint32_t games_menu_next_list_entry(std::uint32_t arg) {
  // A nonzero low byte of arg goes on only from the start of the list; later entries need it to be
  // 0.
  if (GamesMenu.list_counter != 0 && (arg & 0xFF) != 0) return 1;
  const GameRecord* g = games_current();
  if (g == nullptr || Games.item_index >= g->items.size() || Games.mode < 1 || Games.mode > 3) return 1;
  const GameModeDesc* d = g->items[Games.item_index].mode[Games.mode - 1];
  if (d == nullptr || d->list == nullptr || GamesMenu.list_counter >= d->list_count) return 1;
  const GameListEntry& e = d->list[GamesMenu.list_counter];
  ++GamesMenu.list_counter;
  if (e.command_flag != 0) {
    Games.command_arg = e.value;
    return games_command(9, 0);
  }
  if (const Ucs2Char* t = games_text_resolve(g, e.value); t != nullptr && g_hooks.list_text) g_hooks.list_text(t);
  return 1;
}
