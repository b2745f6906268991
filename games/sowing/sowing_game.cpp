/*
 * Runs a two-row sowing game as a state machine behind one command callback. The game's state sits
 * in one object, s: commands and keys set its phase, and each tick advances whatever that phase
 * calls for. A chosen pit is emptied into the hand, ticks drop its seeds one by one, and the last
 * seed decides between another turn, a capture, the end or the other side's turn. The computer's
 * turn runs a search in slices until it yields a pit. Pictures must be loaded by the register
 * command before anything is drawn.
 */
#include "games/sowing/sowing_game.h"

#include <algorithm>
#include <array>
#include <string>

#include "games/engine/games_api.h"
#include "games/engine/games_draw.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_scene.h"
#include "games/engine/games_texts.h"
#include "port/byte_order.h"

namespace {

constexpr std::uint32_t kItemKey = 1;
constexpr std::uint32_t kOptionLevel = 2, kOptionSeeds = 4;
constexpr std::uint32_t kTextName = 4070, kTextSeeds = 4071;
// The entries that start with 1 carry the numbers 1 to 5, the same range demo_start accepts.
constexpr GameListEntry kList[] = {{0, 4072}, {1, 1}, {0, 4073}, {1, 2}, {0, 4074},
                                   {1, 3},    {0, 4075}, {1, 4}, {0, 4076}, {1, 5}};
constexpr GameModeDesc kMode = {16, kList, 10, 0, 1, 5};
// new_game takes only 3 to 5 seeds a pit, and sowing_save_check accepts only the totals these give
// over twelve pits (36, 48 and 60), so a new value here needs both changed.
constexpr GameOptionValue kSeedValues[] = {{4077, 3}, {4078, 4}, {4079, 5}};

// Caps the search work of one tick, so a deep search spreads over many ticks instead of holding up
// one.
constexpr int kSearchStepsPerTick = 100;
// Also the highest countdown a saved game may hold. It is saved in one byte, so it must not exceed
// 255.
constexpr int kOverTicks = 40;
constexpr int kTitleSteps = 7;
constexpr std::uint32_t kPeriod = 100;

// Where each pit's count, the marker and the hand go.
constexpr std::array<std::array<int, 2>, SOWING_PITS> kPitAt = {{{9, 44}, {23, 44}, {37, 44}, {51, 44}, {65, 44},
                                                                   {79, 44}, {74, 22}, {80, 7}, {66, 7}, {52, 7},
                                                                   {37, 7}, {23, 7}, {9, 7}, {5, 22}}};

// Pictures with several frames are copied into arrays because a bitmap object takes a run of
// adjacent frames and is switched by index. Single ones stay as the pointers games_picture
// returned.
struct Pictures {
  const GameFrame* board;
  std::array<GameFrame, 10> digits;
  std::array<GameFrame, 2> hand;  // empty, with seeds
  const GameFrame* marker;
  const GameFrame* mark;
  std::array<GameFrame, 8> think;
  const GameFrame* intro;
  const GameFrame* title;
  const GameFrame* keypad;
  const GameFrame* key_marker;
};
Pictures g_pic{};

// Stops at the first missing picture, so true means that each pointer and array slot is filled.
// The drawing code relies on that and uses g_pic without null checks.
bool load_pictures() {
  auto one = [](const char* n, const GameFrame** f) { return (*f = games_picture(n)) != nullptr; };
  auto into = [](const std::string& n, GameFrame* f) {
    const GameFrame* p = games_picture(n.c_str());
    if (p != nullptr) *f = *p;
    return p != nullptr;
  };
  bool ok = one("sowing_board", &g_pic.board) && one("sowing_marker", &g_pic.marker) &&
            one("sowing_mark", &g_pic.mark) && one("sowing_intro", &g_pic.intro) && one("sowing_title", &g_pic.title) &&
            one("sowing_keypad", &g_pic.keypad) && one("sowing_key_marker", &g_pic.key_marker) &&
            into("sowing_hand_empty", &g_pic.hand[0]) && into("sowing_hand_seeds", &g_pic.hand[1]);
  for (std::size_t i = 0; i < 10 && ok; ++i) ok = into("sowing_digit_" + std::to_string(i), &g_pic.digits[i]);
  for (std::size_t i = 0; i < 8 && ok; ++i) ok = into("sowing_think_" + std::to_string(i), &g_pic.think[i]);
  return ok;
}

// Pits 0 to 5 are the player's row, 6 the player's store, 7 to 12 the computer's row and 13 its
// store. Pits plus in_hand keep the same total throughout a game. The object pointers are null
// after clear_objects, which is why the drawing helpers test them.
struct State {
  SowingBoard pits{};
  int selected = 0;
  int computer_pit = 0;
  int hand_pit = 0;
  std::uint32_t phase = SOWING_INTRO;
  int countdown = 0;
  int level = 1;
  int sow_pos = 0;
  int in_hand = 0;
  int think_frame = 0, think_delay = 0;
  std::uint32_t stage = 0;
  int capture_store = 0;
  bool suspended = false;
  int demo = 0;
  int demo_tick = 0;
  bool title = false;
  int title_step = 0;
  bool first_move = true;
  int intro_step = 0, intro_pos = 0;
  bool intro_blink = false;
  std::uint32_t hand_kind = 0;
  int slide = 0;
  SowingSearch search{};
  // Scene objects.
  GameObject* layer = nullptr;
  GameObject* board = nullptr;
  std::array<std::array<GameObject*, 2>, SOWING_PITS> counts{};
  GameObject* hand = nullptr;
  GameObject* marker = nullptr;
  GameObject* mark = nullptr;
  GameObject* think = nullptr;
  GameObject* picture = nullptr;  // intro or title
  GameObject* keypad = nullptr;
  GameObject* key_marker = nullptr;
};
State s;

// Tells the side only while seeds are being sown; in other phases it answers player.
std::uint8_t mover() { return s.phase == SOWING_COMPUTER_SOWS ? SOWING_COMPUTER : SOWING_PLAYER; }

void forget_objects() {
  s.layer = s.board = s.hand = s.marker = s.mark = s.think = s.picture = s.keypad = s.key_marker = nullptr;
  for (auto& c : s.counts) c = {nullptr, nullptr};
}

// Deletes through the root layer and drops the pointers in the same step, so that no later tick
// touches a deleted object. Pits and phase stay, so the board can still be drawn again or read.
void clear_objects() {
  game_object_delete(game_root_layer());
  forget_objects();
}

// Offsets count from the pit's digit position: pit 6 is at (74, 22), so offsets of -3 and 10 put
// the winner's mark at (71, 32).
std::uint32_t pit_pos(int pit, int dx, int dy) {
  const auto& at = kPitAt[static_cast<std::size_t>(pit)];
  return game_pos(at[0] + dx, at[1] + dy);
}

// Seed counts: one digit centred, or two side by side.
void show_counts() {
  for (std::size_t p = 0; p < SOWING_PITS; ++p) {
    auto& c = s.counts[p];
    if (c[0] == nullptr || c[1] == nullptr) continue;
    // The remainder keeps both digits within the ten frames. 12 seeds give frames 1 and 2 with the
    // second digit moved 4 to the right; 7 seeds hide the first digit and move the second by 2.
    const int n = s.pits[p] % 100;
    const bool two = n >= 10;
    game_bitmap_frame_set(c[0], static_cast<std::uint16_t>(n / 10));
    game_bitmap_frame_set(c[1], static_cast<std::uint16_t>(n % 10));
    game_object_mode_set(c[0], two ? GAME_MODE_DRAW : GAME_MODE_HIDDEN);
    game_object_pos_set(c[1], pit_pos(static_cast<int>(p), two ? 4 : 2, 0));
  }
}

// Works out visibility from the phase alone, so code that changes the phase needs no drawing of
// its own: the next call shows the right pictures.
void show_hand_and_marker() {
  const bool sowing = s.phase == SOWING_PLAYER_SOWS || s.phase == SOWING_COMPUTER_SOWS;
  if (s.hand != nullptr) {
    game_object_mode_set(s.hand, sowing ? GAME_MODE_DRAW : GAME_MODE_HIDDEN);
    game_object_pos_set(s.hand, pit_pos(s.hand_pit, 0, -7));
    game_bitmap_frame_set(s.hand, static_cast<std::uint16_t>(s.hand_kind));
  }
  if (s.marker != nullptr) {
    game_object_mode_set(s.marker, s.phase == SOWING_PLAYER_TURN ? GAME_MODE_DRAW : GAME_MODE_HIDDEN);
    game_object_pos_set(s.marker, pit_pos(s.selected, -1, 6));
  }
  if (s.think != nullptr) {
    const bool thinking = s.phase == SOWING_COMPUTER_TURN || s.phase == SOWING_HINT;
    game_object_mode_set(s.think, thinking ? GAME_MODE_DRAW : GAME_MODE_HIDDEN);
    game_bitmap_frame_set(s.think, static_cast<std::uint16_t>(s.think_frame));
  }
}

// The board with every count, the hand, the marker and the thinking picture.
bool draw_board() {
  // Starting from an empty root also removes the intro picture and an old winner's mark, so a mark
  // has to be created after this call.
  clear_objects();
  GameObject* root = game_root_layer();
  s.layer = game_layer_create(root, GAME_MODE_DRAW, 0, GAME_SCREEN_WIDTH, GAME_SCREEN_HEIGHT);
  if (s.layer == nullptr) return false;
  s.board = game_bitmap_create(s.layer, GAME_MODE_DRAW, 0, g_pic.board, 1);
  if (s.board == nullptr) return false;
  for (std::size_t p = 0; p < SOWING_PITS; ++p)
    for (std::size_t d = 0; d < 2; ++d) {
      s.counts[p][d] = game_bitmap_create(s.layer, GAME_MODE_DRAW, pit_pos(static_cast<int>(p), 0, 0),
                                          g_pic.digits.data(), 10);
      if (s.counts[p][d] == nullptr) return false;
    }
  s.think = game_bitmap_create(s.layer, GAME_MODE_HIDDEN, game_pos(34, 16), g_pic.think.data(), 8);
  s.marker = game_bitmap_create(s.layer, GAME_MODE_HIDDEN, 0, g_pic.marker, 1);
  s.hand = game_bitmap_create(s.layer, GAME_MODE_HIDDEN, 0, g_pic.hand.data(), 2);
  if (s.think == nullptr || s.marker == nullptr || s.hand == nullptr) return false;
  // The hand, marker and thinking picture were created hidden. These calls place them for the
  // current phase, so callers set the phase first.
  show_counts();
  show_hand_and_marker();
  game_redraw_request();
  return true;
}

// Only prepares the search; tick_search runs it. A hint searches for the player at the fixed hint
// depth of level 1, the computer's move at the depth of the chosen level.
void start_search(std::uint32_t phase) {
  s.phase = phase;
  s.think_frame = 0;
  s.think_delay = 0;
  if (phase == SOWING_HINT) {
    sowing_search_start(&s.search, s.pits, SOWING_PLAYER, sowing_depth(1, true));
  } else {
    sowing_search_start(&s.search, s.pits, SOWING_COMPUTER, sowing_depth(s.level, false));
  }
}

// The pit must hold seeds, which both callers check. sow_pos stays on the emptied pit because
// tick_sowing steps on before it drops a seed. Stage 1 belongs to both sowing phases:
// sowing_save_check refuses a sowing save without it.
void start_sowing(int pit, std::uint32_t phase) {
  s.phase = phase;
  s.in_hand = s.pits[static_cast<std::size_t>(pit)];
  s.pits[static_cast<std::size_t>(pit)] = 0;
  s.sow_pos = pit;
  s.hand_pit = pit;
  s.hand_kind = 1;
  s.stage = 1;
}

// The turn after a move by side: another for the same side, or the other side's.
void next_turn(std::uint8_t side, bool again) {
  const std::uint8_t to_move = again ? side : sowing_other(side);
  if (to_move == SOWING_PLAYER) {
    s.phase = SOWING_PLAYER_TURN;
  } else if (s.demo != 0) {
    // A demonstration ends here instead of searching. clear_objects nulls s.layer, so the
    // tick_game call still running skips its drawing, and setting demo to 0 stops the scripted
    // keys.
    s.phase = SOWING_COMPUTER_TURN;
    clear_objects();
    game_end_request();
    s.demo = 0;
  } else {
    start_search(SOWING_COMPUTER_TURN);
  }
}

// The last seed has landed.
void finish_move() {
  // Read first, because the steps below change the phase that mover() depends on.
  const std::uint8_t side = mover();
  const int last = s.sow_pos;
  s.stage = 0;
  s.hand_kind = 0;
  bool again = false;
  if (last == sowing_store(side)) {
    again = true;
  } else if (sowing_own_pit(side, last) && s.pits[static_cast<std::size_t>(last)] == 1) {
    // A count of exactly 1 means the pit was empty before this seed landed. In demonstration 5 two
    // seeds from pit 2 end in the empty pit 4: that seed and the three in pit 8 go to the store,
    // which rises from 20 to 24.
    s.capture_store = sowing_store(side);
    sowing_capture(s.pits, last, side);
  }
  // Tested after the capture, which can empty a row, and before next_turn, so an extra turn just
  // earned lapses when the game is over. The sweep comes before the comparison because the seeds
  // left in the rows count for the result.
  if (sowing_over(s.pits)) {
    sowing_sweep(s.pits);
    s.phase = SOWING_OVER;
    s.countdown = kOverTicks;
    const int player = s.pits[SOWING_PLAYER_STORE], computer = s.pits[SOWING_COMPUTER_STORE];
    // A draw gets no mark; otherwise it goes by the fuller store.
    if (player != computer && s.layer != nullptr) {
      s.mark = game_bitmap_create(s.layer, GAME_MODE_DRAW, pit_pos(player > computer ? 6 : 13, -3, 10), g_pic.mark, 1);
    }
    return;
  }
  next_turn(side, again);
}

// Drops one seed per tick and finishes in the same tick as the last one, so four seeds take four
// ticks. sowing_next needs the moving side because the opponent's store is passed over: twelve
// seeds from pit 2 go to pits 3 to 12, then 0 and 1, and none to 13.
bool tick_sowing() {
  if (s.in_hand > 0) {
    s.sow_pos = sowing_next(s.sow_pos, mover());
    ++s.pits[static_cast<std::size_t>(s.sow_pos)];
    --s.in_hand;
    s.hand_pit = s.sow_pos;
    game_tone_play(4009);
  }
  if (s.in_hand == 0) finish_move();
  return true;
}

bool tick_search() {
  if (++s.think_delay >= 2) {
    s.think_delay = 0;
    s.think_frame = (s.think_frame + 1) % 8;
  }
  // While the search is unfinished the phase stays, and the next tick continues from the same
  // s.search.
  if (!sowing_search_run(&s.search, kSearchStepsPerTick)) return true;
  const int best = s.search.best;
  if (s.phase == SOWING_HINT) {
    // A hint only moves the selection; the player still has to sow. A result outside 0 to 5 leaves
    // the selection as it was.
    if (best >= 0 && best < 6) s.selected = best;
    s.phase = SOWING_PLAYER_TURN;
    return true;
  }
  // The computer may sow only a filled pit of its own row. Anything else fails the tick, and
  // sowing_callback then clears the screen and returns 0.
  if (best < 7 || best > 12 || s.pits[static_cast<std::size_t>(best)] == 0) return false;
  s.computer_pit = best;
  start_sowing(best, SOWING_COMPUTER_SOWS);
  return true;
}

bool tick_over() {
  const bool ahead = s.pits[SOWING_PLAYER_STORE] > s.pits[SOWING_COMPUTER_STORE];
  game_tone_play(ahead ? 4004 : 4002);
  // Toggles at countdowns 36, 30, 24, 18, 12 and 6, an even number of times, so the mark ends
  // visible as it began. It blinks only when the player has won.
  if (ahead && s.mark != nullptr && s.countdown % 6 == 0)
    game_object_mode_set(s.mark, game_object_mode_get(s.mark) == GAME_MODE_HIDDEN ? GAME_MODE_DRAW : GAME_MODE_HIDDEN);
  if (--s.countdown > 0) return true;
  // The digits go before the board slides away. Each pointer must be nulled too, because
  // show_counts still runs in this same tick and skips a pit whose digits are null.
  for (auto& c : s.counts)
    for (GameObject*& d : c) {
      game_object_delete(d);
      d = nullptr;
    }
  s.phase = SOWING_END;
  s.slide = 0;
  return true;
}

// Moves the layer down by 8 a tick until it has travelled the screen height. Then the save is
// dropped, so a finished game cannot be continued, and the engine is asked to end the game.
bool tick_end() {
  s.slide += 8;
  if (s.layer != nullptr) game_object_move(s.layer, 0, 8);
  if (s.slide < GAME_SCREEN_HEIGHT) return true;
  clear_objects();
  game_save_discard();
  game_end_request();
  return true;
}

// new_game sets three steps, so the third tick replaces the picture with the board. The phase
// changes first so that draw_board already shows the marker.
bool tick_intro() {
  if (--s.intro_step > 0) return true;
  s.phase = SOWING_PLAYER_TURN;
  return draw_board();
}

bool tick_game() {
  if (s.suspended) return true;
  bool ok = true;
  switch (s.phase) {
    case SOWING_INTRO: return tick_intro();
    case SOWING_PLAYER_SOWS:
    case SOWING_COMPUTER_SOWS: ok = tick_sowing(); break;
    case SOWING_COMPUTER_TURN:
    case SOWING_HINT: ok = tick_search(); break;
    case SOWING_OVER: ok = tick_over(); break;
    case SOWING_END: return tick_end();
    // The player's turn advances nothing by itself; it waits for key_down.
    default: break;
  }
  if (!ok) return false;
  if (s.layer != nullptr) {
    show_counts();
    show_hand_and_marker();
  }
  game_redraw_request();
  return true;
}

bool key_down(std::uint32_t key) {
  // Keys in other phases are swallowed with true, since false would make sowing_callback clear the
  // screen.
  if (s.suspended || s.phase != SOWING_PLAYER_TURN) return true;
  switch (key) {
    case 0:
    case 5:
      // An empty pit is ignored and costs no turn; start_sowing relies on this test.
      if (s.pits[static_cast<std::size_t>(s.selected)] == 0) return true;
      s.first_move = false;
      start_sowing(s.selected, SOWING_PLAYER_SOWS);
      game_timer_period_set(kPeriod);
      break;
    // The limits here and for key 6 keep the selection within 0 to 5, where it can index the
    // player's row and pass the save check.
    case 4: s.selected = std::max(0, s.selected - 1); break;
    case 6: s.selected = std::min(5, s.selected + 1); break;
    case 10:
      if (s.level != 1) return true;
      start_search(SOWING_HINT);
      break;
    case 11:
      // Hands the opening move to the computer, once and only before the player has sown.
      if (!s.first_move) return true;
      s.first_move = false;
      next_turn(SOWING_PLAYER, false);
      break;
    default: return true;
  }
  if (s.layer != nullptr) {
    show_counts();
    show_hand_and_marker();
  }
  game_redraw_request();
  return true;
}

void fill(int seeds) {
  for (std::size_t i = 0; i < SOWING_PITS; ++i)
    s.pits[i] = static_cast<std::uint8_t>(i == SOWING_PLAYER_STORE || i == SOWING_COMPUTER_STORE ? 0 : seeds);
}

// Leaves pits, phase, level, title_step and the object pointers alone. Callers set those they
// need, and deal with the pointers through clear_objects or draw_board.
void reset_state() {
  const SowingSearch keep{};
  s.selected = 0;
  s.computer_pit = 0;
  s.hand_pit = 0;
  s.countdown = 0;
  s.sow_pos = 0;
  s.in_hand = 0;
  s.think_frame = s.think_delay = 0;
  s.stage = 0;
  s.capture_store = 0;
  s.suspended = false;
  s.demo = 0;
  s.demo_tick = 0;
  s.title = false;
  s.first_move = true;
  s.intro_step = 0;
  s.intro_pos = 0;
  s.intro_blink = false;
  s.hand_kind = 0;
  s.slide = 0;
  s.search = keep;
}

bool new_game() {
  std::uint32_t level = 0, seeds = 4;
  // A missing level stops the new game, while a missing or unsupported seed count falls back to 4.
  // Both are read before any state changes.
  if (!game_option_get(kOptionLevel, &level)) return false;
  if (!game_option_get(kOptionSeeds, &seeds) || seeds < 3 || seeds > 5) seeds = 4;
  reset_state();
  clear_objects();
  s.level = static_cast<int>(std::clamp<std::uint32_t>(level, 1, 5));
  fill(static_cast<int>(seeds));
  s.phase = SOWING_INTRO;
  s.intro_step = 3;
  game_timer_period_set(kPeriod);
  s.picture = game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, 0, g_pic.intro, 1);
  if (s.picture == nullptr) return false;
  game_redraw_request();
  return true;
}

// ---- saved games ----
void save() {
  // The offsets are the save format, shared with continue_game and sowing_save_check, so the three
  // must change together. Bytes not set here stay zero.
  std::array<std::uint8_t, SOWING_SAVE_BYTES> out{};
  std::copy(s.pits.begin(), s.pits.end(), out.begin());
  out[14] = static_cast<std::uint8_t>(s.selected);
  out[15] = static_cast<std::uint8_t>(s.computer_pit);
  out[16] = static_cast<std::uint8_t>(s.hand_pit);
  store_le32(out.data() + 20, s.phase);
  out[24] = static_cast<std::uint8_t>(s.countdown);
  out[25] = static_cast<std::uint8_t>(s.level);
  out[26] = static_cast<std::uint8_t>(s.sow_pos);
  out[27] = static_cast<std::uint8_t>(s.in_hand);
  out[28] = static_cast<std::uint8_t>(s.think_frame);
  out[29] = static_cast<std::uint8_t>(s.think_delay);
  store_le32(out.data() + 32, s.stage);
  out[36] = static_cast<std::uint8_t>(s.capture_store);
  out[37] = s.suspended ? 1 : 0;
  out[40] = static_cast<std::uint8_t>(s.demo);
  store_le16(out.data() + 42, static_cast<std::uint16_t>(s.demo_tick));
  out[44] = s.title ? 1 : 0;
  out[45] = s.first_move ? 1 : 0;
  out[60] = static_cast<std::uint8_t>(s.intro_step);
  out[61] = static_cast<std::uint8_t>(s.intro_pos);
  out[62] = s.intro_blink ? 1 : 0;
  store_le32(out.data() + 64, s.hand_kind);
  game_save(SOWING_SAVE_BYTES, out.data());
}

bool continue_game(const std::uint8_t* d, std::uint32_t size) {
  // Must pass before s is touched, because the loaded values later serve as indexes without
  // another test.
  if (!sowing_save_check(d, size)) return false;
  reset_state();
  clear_objects();
  std::copy(d, d + SOWING_PITS, s.pits.begin());
  s.selected = d[14];
  s.computer_pit = d[15];
  s.hand_pit = d[16];
  s.phase = load_le32(d + 20);
  s.countdown = d[24];
  s.level = d[25];
  s.sow_pos = d[26];
  s.in_hand = d[27];
  s.think_frame = d[28];
  s.think_delay = d[29];
  s.stage = load_le32(d + 32);
  s.capture_store = d[36];
  s.suspended = d[37] == 1;
  s.first_move = d[45] == 1;
  s.hand_kind = load_le32(d + 64);
  // The intro picture is not restored, so a game saved during the intro opens on the player's
  // turn.
  if (s.phase == SOWING_INTRO) s.phase = SOWING_PLAYER_TURN;
  game_timer_period_set(kPeriod);
  if (!draw_board()) return false;
  // A search is not saved: it starts again.
  if (s.phase == SOWING_COMPUTER_TURN || s.phase == SOWING_HINT) start_search(s.phase);
  if (s.phase == SOWING_OVER && s.pits[SOWING_PLAYER_STORE] != s.pits[SOWING_COMPUTER_STORE]) {
    const bool player = s.pits[SOWING_PLAYER_STORE] > s.pits[SOWING_COMPUTER_STORE];
    s.mark = game_bitmap_create(s.layer, GAME_MODE_DRAW, pit_pos(player ? 6 : 13, -3, 10), g_pic.mark, 1);
  }
  return true;
}

// ---- demonstrations and title ----
bool demo_start(std::uint32_t n) {
  // Other numbers count as success but start nothing.
  if (n < 1 || n > 5) return true;
  reset_state();
  s.level = 1;
  fill(4);
  if (n == 4) {
    // Also writes pit 6, which gets its final value below. With twelve seeds in pit 2 and 7 in
    // each store the total is 48, as in a game of four seeds a pit.
    for (std::size_t i = 0; i <= 12; ++i) s.pits[i] = 2;
    s.pits[2] = 12;
    s.pits[SOWING_PLAYER_STORE] = 7;
    s.pits[SOWING_COMPUTER_STORE] = 7;
  } else if (n == 5) {
    s.pits.fill(0);
    s.pits[1] = 1;
    s.pits[2] = 2;
    s.pits[7] = 2;
    s.pits[8] = 3;
    s.pits[SOWING_PLAYER_STORE] = 20;
    s.pits[SOWING_COMPUTER_STORE] = 20;
  }
  s.phase = SOWING_PLAYER_TURN;
  s.demo = static_cast<int>(n);
  game_timer_period_set(kPeriod);
  if (!draw_board()) return false;
  if (n == 2) {
    // Created after draw_board, which would otherwise delete it with the rest of the root layer.
    s.keypad = game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, game_pos(60, 0), g_pic.keypad, 1);
    s.key_marker = game_bitmap_create(game_root_layer(), GAME_MODE_HIDDEN, game_pos(74, 7), g_pic.key_marker, 1);
    if (s.keypad == nullptr || s.key_marker == nullptr) return false;
  }
  return true;
}

// Plays scripted keys through key_down at fixed tick counts, then runs the normal tick, so the
// first seed falls in the same tick as the key that sows it.
bool demo_tick() {
  const int t = ++s.demo_tick;
  auto marker_at = [](int x) {
    if (s.key_marker == nullptr) return;
    game_object_pos_set(s.key_marker, game_pos(x, 7));
    game_object_mode_set(s.key_marker, GAME_MODE_DRAW);
  };
  if (s.demo == 1) {
    if (s.phase == SOWING_PLAYER_TURN && !key_down(5)) return false;
  } else if (s.demo == 2) {
    switch (t) {
      case 4: marker_at(74); break;
      case 6: if (!key_down(6)) return false; break;
      case 18: marker_at(62); break;
      case 20: if (!key_down(4)) return false; break;
      case 32: marker_at(68); break;
      case 34: if (!key_down(5)) return false; break;
      case 46: if (s.key_marker != nullptr) game_object_mode_set(s.key_marker, GAME_MODE_HIDDEN); break;
      default: break;
    }
  } else {
    // Demonstrations 3 to 5 share these keys: two steps right select pit 2, sown at tick 30. Only
    // in 3 does its last seed reach the store and earn another turn, used for pit 1 at ticks 70
    // and 80; the other two are over by then.
    if ((t == 7 || t == 20) && !key_down(6)) return false;
    if ((t == 30 || t == 80) && !key_down(5)) return false;
    if (t == 70 && !key_down(4)) return false;
  }
  if (s.demo == 0) return true;
  return tick_game();
}

bool title_start() {
  reset_state();
  clear_objects();
  s.title = true;
  s.title_step = 0;
  game_timer_period_set(300);
  s.picture = game_bitmap_create(game_root_layer(), GAME_MODE_DRAW, game_pos(0, -GAME_SCREEN_HEIGHT), g_pic.title, 1);
  if (s.picture == nullptr) return false;
  game_redraw_request();
  return true;
}

void title_end() {
  clear_objects();
  s.title = false;
  game_end_request();
}

bool title_tick() {
  ++s.title_step;
  if (s.title_step > kTitleSteps) {
    title_end();
    return true;
  }
  // Starts one screen height above the top. Multiplying before dividing makes step 7 land exactly
  // at 0, and the step after it ends the title.
  game_object_pos_set(s.picture, game_pos(0, -GAME_SCREEN_HEIGHT + GAME_SCREEN_HEIGHT * s.title_step / kTitleSteps));
  game_timer_period_set(s.title_step == 3 ? 200 : 300);
  game_redraw_request();
  return true;
}

std::uint32_t register_game() {
  if (!load_pictures()) return 0;
  const bool ok = game_register(SOWING_GAME_ID, kTextName, 0, SOWING_SAVE_BYTES, 0) &&
                  game_menu_item_add(kTextName, kItemKey, 1) && game_menu_mode_set(kItemKey, &kMode) &&
                  game_menu_option_add(kItemKey, kTextSeeds, 0, kOptionSeeds, kSeedValues, 3) &&
                  game_save_check_register(sowing_save_check);
  return ok ? 1 : 0;
}

// Only a real, unfinished game is saved. The title and the demonstrations leave an earlier save as
// it is, and a finished game discards it.
std::uint32_t stop() {
  if (s.title) {
    s.title = false;
  } else if (s.demo == 0) {
    if (s.phase == SOWING_OVER || s.phase == SOWING_END) {
      game_save_discard();
    } else {
      s.search = SowingSearch{};
      save();
    }
  }
  s.demo = 0;
  clear_objects();
  return 1;
}

// Answers 1 for success and 0 for a failure or an unknown command. arg changes meaning with the
// command: byte count for continue, demonstration number for a list entry, key code for a key.
std::uint32_t dispatch(std::uint32_t command, std::uint32_t arg, void* data) {
  switch (command) {
    case GAME_CMD_REGISTER: return register_game();
    case GAME_CMD_NEW: return new_game() ? 1 : 0;
    case GAME_CMD_CONTINUE: return continue_game(static_cast<const std::uint8_t*>(data), arg) ? 1 : 0;
    case GAME_CMD_TITLE: return title_start() ? 1 : 0;
    case GAME_CMD_LIST_ENTRY: return demo_start(arg) ? 1 : 0;
    case GAME_CMD_TICK:
      if (s.title) return title_tick() ? 1 : 0;
      if (s.demo != 0) return demo_tick() ? 1 : 0;
      return tick_game() ? 1 : 0;
    case GAME_CMD_KEY_DOWN:
      if (s.title) {
        title_end();
        return 1;
      }
      if (s.demo != 0) return 1;
      return key_down(arg) ? 1 : 0;
    case GAME_CMD_STOP: return stop();
    case GAME_CMD_PLAY:
      game_timer_period_set(kPeriod);
      return 1;
    // Accepted without doing anything, because 0 would count as a failure and clear the screen.
    case GAME_CMD_KEY_UP:
    case GAME_CMD_RECORD:
    case 16: case 19: case GAME_CMD_LAST_STEP: case 22: case 23: case 24:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

// The length is tested before any field is read. Seeds in hand count towards the total, which must
// be twelve times 3, 4 or 5. Values used as indexes are held within their arrays, and a hand with
// seeds is accepted only in a sowing phase.
bool sowing_save_check(const std::uint8_t* d, std::size_t size) {
  if (d == nullptr || size != SOWING_SAVE_BYTES) return false;
  int total = d[27];
  for (std::size_t i = 0; i < SOWING_PITS; ++i) total += d[i];
  const std::uint32_t phase = load_le32(d + 20), stage = load_le32(d + 32), hand = load_le32(d + 64);
  const bool sowing = phase == SOWING_PLAYER_SOWS || phase == SOWING_COMPUTER_SOWS;
  return (total == 36 || total == 48 || total == 60) && d[14] <= 5 && d[15] < SOWING_PITS && d[16] < SOWING_PITS &&
         phase <= SOWING_HINT && d[25] >= 1 && d[25] <= 5 && d[26] < SOWING_PITS && d[28] < 8 && stage <= 3 &&
         d[37] <= 1 && hand <= 1 && d[45] <= 1 && d[24] <= kOverTicks && (sowing || d[27] == 0) &&
         (!sowing || stage == 1);
}

// pits points at the live board and follows later moves; the other fields are copies from the
// moment of the call.
SowingView sowing_view() {
  return {&s.pits, s.phase, s.selected, s.level, s.in_hand, s.demo, s.computer_pit};
}

// Failures on the way down need no clean-up of their own: a half-built screen is removed here.
// Registration is the exception and leaves the screen alone.
std::uint32_t sowing_callback(std::uint32_t command, std::uint32_t arg, void* data) {
  const std::uint32_t r = dispatch(command, arg, data);
  if (r == 0 && command != GAME_CMD_REGISTER) clear_objects();
  return r;
}
