// The games engine: one record per game, registered at start-up through the game's callback,
// the command state machine that turns the Games application's commands into callback calls,
// and the three requests a game raises (end, redraw, re-arm the tick) serviced after each
// command. No threads: everything runs inside games_command on the UI task.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/lib/ucs2.h"

// A game's one entry point: (command, argument, data) -> 1 done, 0 failure, else passed back.
using GameCallback = std::uint32_t (*)(std::uint32_t command, std::uint32_t arg, void* data);

inline constexpr std::size_t GAMES_COUNT = 5;  // crawler, shooter, pinball, sowing, Link5
using GameTableArray = std::array<GameCallback, GAMES_COUNT>;
// The game ids in game-table order.
inline constexpr std::array<std::uint32_t, GAMES_COUNT> GAME_IDS = {20, 2, 48, 1, 61};

// Engine states.
inline constexpr std::uint32_t GAMES_IDLE = 0;
inline constexpr std::uint32_t GAMES_MENU = 1;
inline constexpr std::uint32_t GAMES_REGISTERING = 2;
inline constexpr std::uint32_t GAMES_CHALLENGE = 3;
inline constexpr std::uint32_t GAMES_VIEWING = 4;
inline constexpr std::uint32_t GAMES_STARTING = 5;
inline constexpr std::uint32_t GAMES_PLAYING = 7;

// Engine flags.
inline constexpr std::uint16_t GAMES_FLAG_VALUES = 1 << 0;   // option reads and writes go to the value table
inline constexpr std::uint16_t GAMES_FLAG_KEYS = 1 << 1;     // keys and ticks reach the game
inline constexpr std::uint16_t GAMES_FLAG_NO_KEY = 1 << 2;   // no key since the continue
inline constexpr std::uint16_t GAMES_FLAG_COMMAND = 1 << 3;  // a game command ran: service requests

// Pending requests.
inline constexpr std::uint32_t GAMES_REQ_END = 1 << 0;
inline constexpr std::uint32_t GAMES_REQ_REDRAW = 1 << 1;
inline constexpr std::uint32_t GAMES_REQ_TIMER = 1 << 2;

// Callback commands.
inline constexpr std::uint32_t GAME_CMD_TICK = 0;
inline constexpr std::uint32_t GAME_CMD_KEY_DOWN = 1;
inline constexpr std::uint32_t GAME_CMD_KEY_UP = 2;
inline constexpr std::uint32_t GAME_CMD_STOP = 3;
inline constexpr std::uint32_t GAME_CMD_REGISTER = 7;
inline constexpr std::uint32_t GAME_CMD_LIST_ENTRY = 9;
inline constexpr std::uint32_t GAME_CMD_NEW = 10;
inline constexpr std::uint32_t GAME_CMD_RECORD = 11;
inline constexpr std::uint32_t GAME_CMD_PLAY = 12;
inline constexpr std::uint32_t GAME_CMD_CONTINUE = 13;
inline constexpr std::uint32_t GAME_CMD_TITLE = 14;
inline constexpr std::uint32_t GAME_CMD_CHALLENGE = 17;
inline constexpr std::uint32_t GAME_CMD_STORED_CHALLENGE = 18;
inline constexpr std::uint32_t GAME_CMD_LAST_STEP = 20;
inline constexpr std::uint32_t GAME_CMD_STARTING = 26;

inline constexpr std::size_t GAME_KEYS = 21;
inline constexpr std::uint8_t GAME_KEY_DOWN_BIT = 1 << 1;
inline constexpr std::uint8_t GAME_KEY_RELEASED_BIT = 1 << 0;
inline constexpr std::uint8_t GAME_KEY_CHANGED_BIT = 1 << 2;

inline constexpr std::uint16_t GAME_TEXTS_MAX = 4000;  // static plus dynamic; also the first MMI text id
inline constexpr std::uint32_t GAME_TIMER_DEFAULT_MS = 100;
inline constexpr std::uint16_t GAMES_TICK_TIMER = 55;
inline constexpr std::uint16_t GAMES_VIBRA_TIMER = 57;
inline constexpr std::uint16_t GAMES_VIBRA_TICKS = 20;

// Registration data (the constant parts are the game's own).
struct GameListEntry {
  std::uint32_t command_flag;  // nonzero: a command entry
  std::uint32_t value;         // command 9's argument, or a text reference
};
struct GameModeDesc {
  std::uint32_t word;
  const GameListEntry* list;
  std::uint32_t list_count;
  std::uint16_t record_size;
  std::uint8_t level_flag;
  std::uint8_t level_count;
};
struct GameOptionValue {
  std::uint32_t text;
  std::uint32_t value;
};
struct GameOption {
  std::uint32_t key = 0;
  std::uint32_t text = 0;
  std::uint32_t value = 0;
  std::vector<GameOptionValue> static_values;
  std::vector<GameOptionValue> dynamic_values;
  std::vector<std::uint8_t> dynamic_tags;
  std::size_t total() const { return static_values.size() + dynamic_values.size(); }
  const GameOptionValue& at(std::size_t i) const {
    return i < static_values.size() ? static_values[i] : dynamic_values[i - static_values.size()];
  }
};
struct GameMenuItem {
  std::uint32_t key = 0;
  std::uint32_t text = 0;
  std::array<const GameModeDesc*, 3> mode{};
  std::vector<GameOption> options;
  std::uint32_t value = 0;
};
// A game's check of a saved game read back from persistent memory; false discards it.
using GameSaveCheck = bool (*)(const std::uint8_t* data, std::size_t size);

struct GameRecord {
  std::uint32_t id = 0;
  GameCallback callback = nullptr;
  std::uint32_t name_text = 0;
  std::uint32_t icon = 0;
  std::vector<GameMenuItem> items;
  std::vector<const Ucs2Char*> static_texts;
  std::vector<std::vector<Ucs2Char>> dynamic_texts;  // each ended by a zero character
  struct ChallengeType {
    std::uint16_t type;
    std::uint16_t max_size;
  };
  std::vector<ChallengeType> challenge_types;
  std::vector<std::uint8_t> dynamic_tags;
  std::uint16_t static_count = 0;
  std::uint16_t total_count = 0;
  std::uint16_t save_size = 0;
  std::uint8_t flags = 0;
  GameSaveCheck save_check = nullptr;
};

struct GamesEngine {
  std::vector<std::unique_ptr<GameRecord>> games;
  std::uint32_t period = GAME_TIMER_DEFAULT_MS;  // the game's wanted tick period
  std::uint32_t state = GAMES_IDLE;
  std::uint16_t flags = 0;
  std::uint32_t command_arg = 0;
  std::vector<std::uint8_t> command_data;
  bool has_command_data = false;
  std::uint8_t game_index = 0;
  std::uint8_t item_index = 0;
  std::uint8_t mode = 1;
  std::uint32_t game_id = 0;
  std::uint32_t pending = 0;
  std::array<std::uint8_t, GAME_KEYS> keys{};
  std::array<std::uint8_t, 3> settings{1, 1, 0};
  std::uint32_t timer_period = 0;  // kept period, 0 = no timer
  std::uint16_t timer_ticks = 0;   // the last tick count timer 55 started with
  std::uint32_t last_command = 0;
  bool vibra_used = false;
};
extern GamesEngine Games;

// The callbacks of the game table (start-up; a null entry registers nothing and fails).
void games_table_set(const GameTableArray& table);

// Command 5: the whole initialization (pools, registration, directory set-up). True when
// every game registered.
bool games_engine_init();
std::uint32_t games_engine_dispatch(std::uint32_t command, std::uint32_t arg, void* data);
std::uint32_t games_callback_call(std::uint32_t command, std::uint32_t arg, void* data);
void games_state_set(std::uint32_t state);
std::uint32_t games_state_get();
void games_game_stop(std::uint32_t command);
void games_engine_leave();
// Releases every game record and the pools; the engine is idle again (tests, failed start).
void games_engine_release();

// The Games application's entries (UI task).
std::uint32_t games_command(std::uint32_t command, std::uint32_t key);
std::uint32_t games_request(std::uint32_t request, std::uint32_t arg, const void* data);

void games_timer_arm(std::uint32_t period);
void games_timer_restart();
void games_timer_clear();
void games_timer_start(std::int32_t period);
// Ticks of timer 55 for a period in ms (the kernel tick is 24 ms of phone time).
std::uint16_t games_period_ticks(std::uint32_t period);

// For the games.
void game_timer_period_set(std::uint32_t ms);
std::uint32_t game_timer_period_get();
std::uint8_t game_key_state(std::uint32_t key);
void game_end_request();
void game_redraw_request();
std::uint8_t games_setting_byte(std::uint32_t n);
void games_setting_byte_set(std::uint32_t n, std::uint8_t value);
void game_tone_play(std::uint32_t n);
void game_tone_stop();
void game_vibrate(std::uint32_t on);
// Timer 57's expiry: the vibra off and the games' mark cleared.
void games_vibra_off();

// The current game's record (null when the index is beyond the table).
GameRecord* games_current();
GameRecord* games_find(std::uint32_t id);
