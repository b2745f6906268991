// The games menus: a tree of levels and entries built at run time from every game's
// registration, walked with games_menu_select, with a stack of at most 10 levels. UI task.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/lib/ucs2.h"

// Entry flags.
inline constexpr std::uint32_t GAMES_ENTRY_HIDDEN = 1 << 0;
inline constexpr std::uint32_t GAMES_ENTRY_OPENS = 1 << 1;
inline constexpr std::uint32_t GAMES_ENTRY_BACK = 1 << 2;

inline constexpr std::size_t GAMES_MENU_STACK = 10;
inline constexpr std::int16_t GAMES_MENU_CLOSED = -1;
inline constexpr std::size_t GAMES_CHOOSER_TEXTS = 3;
inline constexpr std::size_t GAMES_CHOOSER_CHARS = 15;

struct GamesMenuLevel;
struct GamesMenuEntry {
  std::vector<Ucs2Char> text;  // resolved when the model is built, ended by a zero
  GamesMenuLevel* sub = nullptr;
  std::uint32_t flags = 0;
  std::uint32_t type = 0;
};
struct GamesMenuLevel {
  std::vector<std::unique_ptr<GamesMenuEntry>> entries;
  std::uint16_t index = 0;
  std::vector<Ucs2Char> title;
  std::uint32_t type = 0;
  std::uint8_t selected = 0;
};
struct GamesMenuStackEntry {
  std::int16_t level;
  std::uint8_t selected;
};

struct GamesMenuModel {
  std::vector<std::unique_ptr<GamesMenuLevel>> levels;
  std::int16_t current = GAMES_MENU_CLOSED;
  std::array<GamesMenuStackEntry, GAMES_MENU_STACK> stack{};
  std::uint8_t depth = 0;
  std::uint16_t option_index = 0;
  std::uint8_t setting = 0;  // the game setting being changed
  std::uint8_t list_counter = 0;
  std::uint8_t special_kind = 0;
  bool continue_hidden = true;
  std::array<std::array<Ucs2Char, GAMES_CHOOSER_CHARS + 1>, GAMES_CHOOSER_TEXTS + 1> chooser{};
  std::uint8_t chooser_level = 1, chooser_count = 9;  // the level chooser's level and count
};
extern GamesMenuModel GamesMenu;

// item 0: action -1 opens the menus, n >= 0 activates entry n; item 1 goes back a level.
std::uint32_t games_menu_select(std::int32_t action, std::uint32_t item);
std::uint32_t games_setting_get(std::uint32_t n, std::uint8_t* out);
std::uint32_t games_setting_set(std::uint32_t n, std::uint8_t value);
void games_menu_free();
void games_menu_reset();
void games_menu_reopen();
void games_menu_rebuild();
void games_special_kind_set(std::uint8_t kind);
void games_level_chooser_set(std::uint8_t level, std::uint8_t count);
GamesMenuLevel* games_menu_current();
// Request 1: the next entry of the current item's list.
std::uint32_t games_menu_next_list_entry(std::uint32_t arg);
// The Games application hears of a text entry of the list (APPL_START 160) and of the
// challenge page and service id entries through these; unset, nothing happens.
struct GamesMenuHooks {
  void (*list_text)(const Ucs2Char* text) = nullptr;
  void (*challenge_page)() = nullptr;
  void (*service_id_show)() = nullptr;
};
void games_menu_hooks_set(const GamesMenuHooks& hooks);
