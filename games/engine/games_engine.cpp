/*
 * Turns the Games application's commands into callbacks to the chosen game and carries out what
 * the game asks for in return. games_command maps a command to one or more calls of
 * games_engine_dispatch, where Games.state decides whether the game's callback runs and which
 * state follows. Callbacks and dispatch raise bits in Games.pending, and service acts on them once
 * the command is through. All of this shares the global Games. Command 5 has to succeed first,
 * after games_table_set has filled the table, because an idle engine answers other commands with 1
 * and does nothing.
 */
#include "games/engine/games_engine.h"

#include "games/engine/games_api.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_menu.h"
#include "games/engine/games_scene.h"
#include "host/services/esim_trace.h"
#include "mmi/framework/task/ui_event.h"

GamesEngine Games;

namespace {

GameTableArray g_table{};

constexpr std::uint16_t kToneStopEvent = 401;
constexpr std::uint32_t kToneStopArg = 42;
// Game tones 4000-4008 are these built-in tones; 4009-4015 are tone 0.
constexpr std::array<std::uint8_t, 9> kGameTones = {34, 35, 36, 37, 38, 23, 24, 22, 25};

// Initialization step 2.2: a clean scene, keys and ticks on.
void scene_reset() {
  // Dropping GAMES_FLAG_COMMAND also stops service and games_timer_arm from acting until
  // mark_command sets it again.
  Games.flags = static_cast<std::uint16_t>((Games.flags & ~(GAMES_FLAG_VALUES | GAMES_FLAG_NO_KEY | GAMES_FLAG_COMMAND)) |
                                           GAMES_FLAG_KEYS);
  // Cleared before game_timer_period_set, which raises GAMES_REQ_TIMER itself; that one request is
  // meant to outlive the reset.
  Games.pending = 0;
  games_scene_reset();
  Games.keys.fill(0);
  game_timer_period_set(GAME_TIMER_DEFAULT_MS);
}

// The flag stays up until scene_reset, so the ticks and keys that follow a marked command are
// serviced too.
void mark_command(std::uint32_t command) {
  Games.flags |= GAMES_FLAG_COMMAND;
  Games.last_command = command;
}

std::uint32_t call(std::uint32_t command, std::uint32_t arg, void* data) { return games_callback_call(command, arg, data); }

void* command_data() { return Games.has_command_data ? Games.command_data.data() : nullptr; }
void command_data_free() {
  Games.command_data.clear();
  Games.has_command_data = false;
}

// What the engine does after a command, while a game command ran.
bool service(std::uint32_t command) {
  if ((Games.flags & GAMES_FLAG_COMMAND) == 0) return false;
  bool ended = false;
  // The end comes first: games_game_stop leaves only the timer request pending, so an ended game
  // is not redrawn. Its reset has also dropped GAMES_FLAG_COMMAND, so the arming below merely
  // keeps the default period of 100 and starts no timer.
  if (Games.pending & GAMES_REQ_END) {
    games_game_stop(command);
    ended = true;
  }
  if (Games.pending & GAMES_REQ_REDRAW) {
    games_scene_draw();
    Games.pending &= ~GAMES_REQ_REDRAW;
  }
  if (Games.pending & GAMES_REQ_TIMER) {
    games_timer_arm(Games.period);
    Games.pending &= ~GAMES_REQ_TIMER;
  }
  return ended;
}

}  // namespace

// Copies the table; it is read at the next initialization from idle.
void games_table_set(const GameTableArray& table) { g_table = table; }

GameRecord* games_current() {
  return Games.game_index < Games.games.size() ? Games.games[Games.game_index].get() : nullptr;
}

GameRecord* games_find(std::uint32_t id) {
  for (auto& g : Games.games)
    if (g->id == id) return g.get();
  return nullptr;
}

void games_engine_release() {
  Games.games.clear();
  games_pools_release();
  Games.state = GAMES_IDLE;
}

bool games_engine_init() {
  // These resets run even when the engine is already up; in that case the records and the state
  // are left alone and the call reports success.
  Games.timer_period = 0;
  Games.vibra_used = false;
  games_menu_reset();
  GamesMenu.list_counter = 0;
  if (Games.state != GAMES_IDLE) return true;
  if (!games_pools_create()) {
    games_engine_release();
    return false;
  }
  Games.games.clear();
  Games.period = GAME_TIMER_DEFAULT_MS;
  scene_reset();
  Games.state = GAMES_REGISTERING;
  bool ok = true;
  for (GameCallback cb : g_table) {
    if (cb == nullptr) {
      ok = false;
      break;
    }
    auto record = std::make_unique<GameRecord>();
    // The record is in the list and current before its callback runs, so games_current() gives a
    // registering game its own record.
    record->callback = cb;
    Games.games.push_back(std::move(record));
    Games.game_index = static_cast<std::uint8_t>(Games.games.size() - 1);
    // One refusal fails the whole start: the loop ends and the games registered before it are
    // released as well.
    if (cb(GAME_CMD_REGISTER, 0, nullptr) != 1) {
      EsimTrace("GAMES: game %zu refused its registration", Games.games.size() - 1);
      ok = false;
      break;
    }
  }
  Games.game_index = 0;
  if (!ok) {
    games_engine_release();
    return false;
  }
  Games.state = GAMES_MENU;
  // A directory that does not load here does not fail the start; only its set-up and storing are
  // skipped.
  if (!games_dir_load()) return true;
  games_dir_setup();
  games_dir_store();
  games_dir_free();
  return true;
}

std::uint32_t games_callback_call(std::uint32_t command, std::uint32_t arg, void* data) {
  GameRecord* g = games_current();
  // With no current game the answer is 0, which dispatch treats like a failure reported by the
  // game.
  return g != nullptr && g->callback != nullptr ? g->callback(command, arg, data) : 0;
}

void games_state_set(std::uint32_t state) { Games.state = state; }
std::uint32_t games_state_get() { return Games.state; }

std::uint32_t games_engine_dispatch(std::uint32_t command, std::uint32_t arg, void* data) {
  // A command that the current state does not take counts as done, so it cannot end a running
  // game.
  std::uint32_t status = 1;
  switch (Games.state) {
    case GAMES_IDLE:
      if (command == 5) status = games_engine_init() ? 1 : 0;
      return status;
    case GAMES_REGISTERING:
    // Refuses commands sent from inside a callback. Returning here skips the check at the bottom,
    // so the refusal does not raise an end request.
    case GAMES_CHALLENGE:
      return 0;
    case GAMES_MENU:
      switch (command) {
        case GAME_CMD_LIST_ENTRY:
        case GAME_CMD_RECORD:
        case GAME_CMD_TITLE:
          status = call(command, arg, data);
          games_timer_restart();
          // The state moves on even when the callback failed; the end request raised at the bottom
          // then brings it back to the menu through games_game_stop.
          Games.state = GAMES_VIEWING;
          break;
        case GAME_CMD_CHALLENGE:
          Games.state = GAMES_CHALLENGE;
          status = call(command, arg, data);
          Games.state = GAMES_MENU;
          break;
        case GAME_CMD_STORED_CHALLENGE:
          status = call(command, arg, data);
          break;
        case GAME_CMD_STARTING:
          Games.state = GAMES_STARTING;
          break;
        default:
          break;
      }
      break;
    case GAMES_VIEWING:
      switch (command) {
        case GAME_CMD_TICK:
          status = call(command, arg, data);
          game_redraw_request();
          break;
        case GAME_CMD_KEY_DOWN:
          if (arg == 12) status = call(command, 12, nullptr);
          break;
        case GAME_CMD_STOP:
          status = call(command, 0, nullptr);
          // The state stays as it is here; games_game_stop sets it to the menu when service
          // handles the request.
          game_end_request();
          break;
        default:
          break;
      }
      break;
    case GAMES_STARTING:
      switch (command) {
        case GAME_CMD_STOP:
          // Nothing is playing yet, so the state goes straight back without an end request, unless
          // the callback itself returns 0.
          if (Games.flags & GAMES_FLAG_COMMAND) status = call(command, 0, nullptr);
          Games.state = GAMES_MENU;
          break;
        case GAME_CMD_NEW:
          status = call(command, arg, data);
          game_redraw_request();
          break;
        case GAME_CMD_CONTINUE:
        case GAME_CMD_LAST_STEP:
          status = call(command, arg, data);
          break;
        case GAME_CMD_PLAY:
          status = call(command, 0, nullptr);
          games_timer_restart();
          Games.state = GAMES_PLAYING;
          break;
        default:
          break;
      }
      break;
    case GAMES_PLAYING:
      switch (command) {
        case GAME_CMD_TICK:
          // After a continue the game stands still until a key arrives, but the scene is still
          // redrawn on each tick.
          if ((Games.flags & GAMES_FLAG_KEYS) && !(Games.flags & GAMES_FLAG_NO_KEY)) {
            status = call(command, arg, data);
            // A change is shown to one delivered tick. Ticks that are held back leave the bit set,
            // so the change is not lost.
            for (auto& k : Games.keys) k = static_cast<std::uint8_t>(k & ~GAME_KEY_CHANGED_BIT);
          }
          game_redraw_request();
          break;
        case GAME_CMD_KEY_DOWN:
        case GAME_CMD_KEY_UP:
          if (Games.flags & GAMES_FLAG_KEYS) {
            // Key numbers from 21 up have no stored state but are still passed to the game.
            if (arg < GAME_KEYS) {
              std::uint8_t& k = Games.keys[arg];
              // A press gives 2 | 4 = 6 and the next delivered tick leaves 2; a release gives 1 |
              // 4 = 5, then 1. A press and release between two ticks ends as 5, so the game can
              // still see that something happened.
              k = command == GAME_CMD_KEY_DOWN
                      ? static_cast<std::uint8_t>((k & ~GAME_KEY_RELEASED_BIT) | GAME_KEY_DOWN_BIT | GAME_KEY_CHANGED_BIT)
                      : static_cast<std::uint8_t>((k & ~GAME_KEY_DOWN_BIT) | GAME_KEY_RELEASED_BIT | GAME_KEY_CHANGED_BIT);
            }
            status = call(command, arg, nullptr);
          }
          break;
        case GAME_CMD_STOP:
          status = call(command, 0, nullptr);
          game_end_request();
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
  // A failure from a callback ends the game, but only once a marked command has run.
  if ((Games.flags & GAMES_FLAG_COMMAND) && status == 0) game_end_request();
  return status;
}

void games_game_stop(std::uint32_t command) {
  Games.state = GAMES_MENU;
  // Command 3 closes the menu right after this in games_engine_leave, so reopening it is left to
  // the other ways of ending, command 4 among them.
  if (command != GAME_CMD_STOP) games_menu_reopen();
  games_dir_store();
  game_object_delete(game_root_layer());
  game_tone_stop();
  scene_reset();
}

void games_engine_leave() {
  if (GamesMenu.current == GAMES_MENU_CLOSED) return;
  games_dir_store();
  games_dir_free();
  games_menu_free();
  games_menu_reset();
}

// Returns 2 when the command ended the game, otherwise the status of the last dispatch.
std::uint32_t games_command(std::uint32_t command, std::uint32_t key) {
  std::uint32_t status = 1;
  bool ended = false;
  switch (command) {
    case 0:
      status = games_engine_dispatch(GAME_CMD_TICK, 0, nullptr);
      break;
    case 1:
    case 2:
      // The first press or release after a continue lets ticks through again.
      Games.flags = static_cast<std::uint16_t>(Games.flags & ~GAMES_FLAG_NO_KEY);
      status = games_engine_dispatch(command, key, nullptr);
      break;
    case 3:
      status = games_engine_dispatch(GAME_CMD_STOP, 0, nullptr);
      // Has to run before games_engine_leave: stopping the game stores the directory, which
      // leaving then frees.
      ended = service(command);
      games_engine_leave();
      return ended ? 2 : status;
    case 4:
      status = games_engine_dispatch(GAME_CMD_STOP, 0, nullptr);
      break;
    case 5:
      status = games_engine_dispatch(5, 0, nullptr);
      break;
    case 9:
      mark_command(command);
      status = games_engine_dispatch(GAME_CMD_LIST_ENTRY, Games.command_arg, command_data());
      break;
    case 10:
      mark_command(command);
      // In another mode nothing is dispatched and the status stays 1.
      if (Games.mode == 1)
        for (std::uint32_t c : {GAME_CMD_STARTING, GAME_CMD_NEW, GAME_CMD_LAST_STEP, GAME_CMD_PLAY}) {
          // Only the new-game step takes the stored argument. A step that does not return 1 stops
          // the sequence, so the game does not reach GAMES_PLAYING after a failed start.
          status = games_engine_dispatch(c, c == GAME_CMD_NEW ? Games.command_arg : 0, nullptr);
          if (status != 1) break;
        }
      break;
    case 11:
      mark_command(command);
      status = games_engine_dispatch(GAME_CMD_RECORD, Games.command_arg, command_data());
      command_data_free();
      break;
    case 13: {
      Games.flags |= GAMES_FLAG_VALUES | GAMES_FLAG_NO_KEY;
      mark_command(command);
      std::uint32_t mode = 1;
      status = games_engine_dispatch(GAME_CMD_STARTING, 0, nullptr);
      if (status == 1) {
        const GameRecord* g = games_current();
        // Without a stored value the game is started in mode 1.
        if (g == nullptr || !game_value_get(g->id, 1, &mode)) mode = 1;
        status = games_engine_dispatch(GAME_CMD_NEW, mode, nullptr);
      }
      if (status == 1) status = games_engine_dispatch(GAME_CMD_CONTINUE, Games.command_arg, command_data());
      if (status == 1) status = games_engine_dispatch(GAME_CMD_LAST_STEP, 0, nullptr);
      if (status == 1) status = games_engine_dispatch(GAME_CMD_PLAY, 0, nullptr);
      // Freed after a failed step too, so the data cannot reach a later command.
      command_data_free();
      break;
    }
    case 14:
      mark_command(command);
      status = games_engine_dispatch(GAME_CMD_TITLE, 0, nullptr);
      break;
    case 16:
      // Returns before service, so pending requests wait for the next command.
      return 1;
    default:
      status = games_engine_dispatch(command, key, nullptr);
      break;
  }
  ended = service(command);
  return ended ? 2 : status;
}

std::uint32_t games_request(std::uint32_t request, std::uint32_t arg, const void* data) {
  switch (request) {
    case 0: {
      const GameRecord* g = games_current();
      if (g == nullptr || Games.item_index >= g->items.size()) return 0;
      return game_option_set(g->id, 2, Games.mode, g->items[Games.item_index].key, arg & 0xFF);
    }
    case 1:
      return games_menu_next_list_entry(arg);
    case 3: {
      std::array<std::uint8_t, GAMES_SETTINGS_BYTES> s{};
      // True means this call loaded the directory, and only then does it store and free it below.
      const bool loaded = games_dir_load();
      bool ok = games_settings_read(&s);
      if (ok) {
        const auto* text = static_cast<const Ucs2Char*>(data);
        std::size_t i = 0;
        for (; text != nullptr && i < GAMES_SERVICE_ID_CHARS && text[i] != 0; ++i) {
          // Characters go in low byte first from offset 4: 0x0041 puts 0x41 in s[4] and 0 in s[5].
          s[4 + 2 * i] = static_cast<std::uint8_t>(text[i]);
          s[5 + 2 * i] = static_cast<std::uint8_t>(text[i] >> 8);
        }
        // Clears the rest of the field, including one character past the longest text, so a
        // terminator is always there. A null text clears the whole field. The array must hold at
        // least 6 + 2 * GAMES_SERVICE_ID_CHARS bytes.
        for (; i <= GAMES_SERVICE_ID_CHARS; ++i) s[4 + 2 * i] = s[5 + 2 * i] = 0;
        ok = games_settings_write(s);
      }
      if (loaded) {
        games_dir_store();
        games_dir_free();
      }
      return ok ? 1 : 0;
    }
    case 6:
      Games.flags = static_cast<std::uint16_t>((Games.flags & ~GAMES_FLAG_KEYS) | ((arg & 1) ? GAMES_FLAG_KEYS : 0));
      return 1;
    default:
      return 1;
  }
}

std::uint16_t games_period_ticks(std::uint32_t period) {
  // Keeps the unsigned subtraction from wrapping. A period of 100 gives 85 / 24 = 3 ticks;
  // anything up to 38 gives 0.
  if (period <= 15) return 0;
  return static_cast<std::uint16_t>((period - 15) / 24);
}

void games_timer_arm(std::uint32_t period) {
  // Kept even when no timer starts, so that games_timer_restart can use it later.
  Games.timer_period = period;
  if (Games.flags & GAMES_FLAG_COMMAND) games_timer_start(static_cast<std::int32_t>(period));
}

void games_timer_restart() { games_timer_start(static_cast<std::int32_t>(Games.timer_period)); }
void games_timer_clear() { Games.timer_period = 0; }

void games_timer_start(std::int32_t period) {
  if (period == 0) return;
  // A negative period skips this and starts the timer with the previous tick count; zero starts
  // nothing.
  if (period > 0) Games.timer_ticks = games_period_ticks(static_cast<std::uint32_t>(period));
  games_hooks().timer_start(GAMES_TICK_TIMER, Games.timer_ticks);
}

void game_timer_period_set(std::uint32_t ms) {
  // Only notes the wish; service arms the timer after the command, so several changes in one
  // callback start it once.
  Games.pending |= GAMES_REQ_TIMER;
  Games.period = ms;
}
std::uint32_t game_timer_period_get() { return Games.period; }

std::uint8_t game_key_state(std::uint32_t key) { return key < GAME_KEYS ? Games.keys[key] : 0; }
void game_end_request() { Games.pending |= GAMES_REQ_END; }
void game_redraw_request() { Games.pending |= GAMES_REQ_REDRAW; }

std::uint8_t games_setting_byte(std::uint32_t n) { return n < Games.settings.size() ? Games.settings[n] : 0; }
void games_setting_byte_set(std::uint32_t n, std::uint8_t value) {
  if (n < Games.settings.size()) Games.settings[n] = value;
}

void game_tone_play(std::uint32_t n) {
  // Numbers outside 4000 to 4015 are dropped, as is everything while setting 0 is not 1.
  if (Games.settings[0] != 1 || n < 4000 || n > 4015) return;
  games_hooks().tone_play(n - 4000 < kGameTones.size() ? kGameTones[n - 4000] : 0);
}

void game_tone_stop() {
  if (Games.settings[0] == 1) ui_event_raise(ui_event_word(kToneStopEvent, 1), kToneStopArg);
}

void game_vibrate(std::uint32_t on) {
  // Any value but 1 is ignored, so a game cannot switch the vibra off here; that is left to
  // games_vibra_off when the timer runs out.
  if (Games.settings[2] != 1 || on != 1) return;
  GamesHooks& h = games_hooks();
  if (h.acc_kind() == 2 || h.vibra_busy() != 0) return;
  h.vibra_on();
  Games.vibra_used = true;
  h.timer_start(GAMES_VIBRA_TIMER, GAMES_VIBRA_TICKS);
}

void games_vibra_off() {
  GamesHooks& h = games_hooks();
  h.vibra_off();
  // Stopped as well, so a call made before the expiry leaves no timer behind.
  h.timer_stop(GAMES_VIBRA_TIMER);
  Games.vibra_used = false;
}
