/*
 * Runs the shooter inside the games engine, which reaches it through shooter_callback: dispatch
 * turns commands into registration, a new or continued game, the title, the score screen, a demo
 * page or a tick. One global Game holds the state, and play_step moves it from phase to phase
 * while the shooter_ functions it calls do the movement and collisions. Those functions call back
 * through the events wired in state_reset, so a lost life can replace the whole scene in the
 * middle of a tick. Pictures must be loaded and a pack parsed before a level starts.
 */
#include "games/shooter/shooter_game.h"

#include <algorithm>
#include <array>
#include <string>

#include "games/engine/games_api.h"
#include "games/engine/games_draw.h"
#include "games/engine/games_engine.h"
#include "games/engine/games_hooks.h"
#include "games/engine/games_scene.h"
#include "games/engine/games_texts.h"
#include "port/byte_order.h"

namespace {

// Holds a literal as an array of Ucs2Char, the type the text list points to. N counts the closing
// zero, so the copy is terminated.
template <std::size_t N>
struct Text {
  std::array<Ucs2Char, N> c{};
  constexpr Text(const char16_t (&s)[N]) {
    for (std::size_t i = 0; i < N; ++i) c[i] = s[i];
  }
};
// The game's own texts (static refs 0 to 6): the MMI ids the shooter was numbered with are
// taken by the engine's texts here.
constexpr Text kName(u"Shooter");
constexpr Text kPage1(u"Move the ship up, down, left and right with the navigation keys.");
constexpr Text kPage2(u"Keys 1 and 3 fire three shots per press. Keys 4 and 6 fire the special weapon.");
constexpr Text kPage3(u"Power-ups give lives, missiles, blasts and the beam.");
constexpr Text kPage4(u"Each level ends with a boss.");
constexpr Text kPackText(u"Level pack");
constexpr Text kBuiltinName(u"Standard");
// Order matters: these texts are referred to by position, as in kPacks, where 6 is "Standard". A
// text inserted in the middle shifts the numbers after it.
const std::array<const Ucs2Char*, 7> kTexts = {kName.c.data(),  kPage1.c.data(),    kPage2.c.data(),
                                               kPage3.c.data(), kPage4.c.data(),    kPackText.c.data(),
                                               kBuiltinName.c.data()};
constexpr std::uint32_t kItemKey = 1;
constexpr GameListEntry kList[] = {{0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}, {0, 4}};
// Both modes share kList, with a count of 7 here and 6 in kModeLocal, so the last entry, {0, 4},
// is left out when no network is available. It has to stay last.
constexpr GameModeDesc kModeFull = {16, kList, 7, SHOOTER_SCORE_RECORD_BYTES, 0, 0};
constexpr GameModeDesc kModeLocal = {16, kList, 6, SHOOTER_SCORE_RECORD_BYTES, 0, 0};
constexpr GameOptionValue kPacks[] = {{6, SHOOTER_BUILTIN_PACK_ID}};
constexpr std::uint16_t kChallengeTypes[] = {SHOOTER_CHALLENGE_TYPE};
constexpr std::uint16_t kChallengeMax[] = {SHOOTER_CHALLENGE_MAX};
constexpr std::uint32_t kPeriod = 100;
constexpr int kDemoKeypadX = 60, kDemoKeypadY = 21;

// Pictures: per kind its frames (one picture repeated when the art has one).
struct Pictures {
  std::array<std::array<GameFrame, 7>, SHOOTER_FIRST_ENEMY + SHOOTER_BUILTIN_KINDS> kinds{};
  // Points into kinds of this same object, so a copied Pictures would still refer to the frames of
  // the first one.
  std::array<const GameFrame*, SHOOTER_FIRST_ENEMY + SHOOTER_BUILTIN_KINDS> table{};
  const GameFrame *hud_top, *hud_bottom, *life, *title_a, *title_b, *star, *jet, *small, *target, *keypad, *key_marker;
  std::array<GameFrame, 10> digits;
  std::array<GameFrame, 3> weapons;  // kinds 6, 7, 8
};
Pictures g_pic{};
bool g_pictures = false;

// The flag is set once all pictures were found; after a failed attempt the next call loads them
// again from the start.
bool load_pictures() {
  if (g_pictures) return true;
  bool ok = true;
  auto one = [&ok](const std::string& n) {
    const GameFrame* f = games_picture(n.c_str());
    if (f == nullptr) ok = false;
    return f;
  };
  // Fills all seven frames, so a frame number up to 6 has a picture for any loaded kind. Frames
  // past the art fall back to frame 0: the two-frame shield gets 0, 1, 0, 0, 0, 0, 0.
  auto kind = [&](std::size_t k, const std::string& base, int frames) {
    for (int f = 0; f < 7; ++f) {
      const GameFrame* p = frames > 1 ? games_picture((base + "_" + std::to_string(f < frames ? f : 0)).c_str())
                                      : games_picture(base.c_str());
      if (p == nullptr) {
        ok = false;
        return;
      }
      g_pic.kinds[k][static_cast<std::size_t>(f)] = *p;
    }
    g_pic.table[k] = g_pic.kinds[k].data();
  };
  kind(SK_SHIP, "shooter_ship", 1);
  kind(SK_SHIELD, "shooter_shield", 2);
  kind(SK_EXPLOSION, "shooter_explosion", 5);
  kind(SK_POWERUP, "shooter_powerup", 2);
  kind(SK_BULLET, "shooter_bullet", 1);
  kind(SK_ENEMY_BULLET, "shooter_enemy_bullet", 1);
  kind(SK_BLAST, "shooter_blast", 7);
  kind(SK_MISSILE, "shooter_missile", 1);
  for (std::size_t i = 0; i < SHOOTER_BUILTIN_KINDS; ++i)
    kind(SHOOTER_FIRST_ENEMY + i, "shooter_kind_" + std::to_string(SHOOTER_FIRST_ENEMY + i), 1);
  g_pic.hud_top = one("shooter_hud_top");
  g_pic.hud_bottom = one("shooter_hud_bottom");
  g_pic.life = one("shooter_life");
  g_pic.title_a = one("shooter_title_a");
  g_pic.title_b = one("shooter_title_b");
  g_pic.star = one("shooter_star");
  g_pic.jet = one("shooter_jet");
  g_pic.small = one("shooter_small");
  g_pic.target = one("shooter_target");
  g_pic.keypad = one("shooter_keypad");
  g_pic.key_marker = one("shooter_key_marker");
  for (std::size_t d = 0; d < 10 && ok; ++d) g_pic.digits[d] = *one("shooter_digit_" + std::to_string(d));
  for (std::size_t w = 0; w < 3 && ok; ++w) g_pic.weapons[w] = *one("shooter_weapon_" + std::to_string(6 + w));
  g_pictures = ok;
  return ok;
}

struct Game {
  ShooterState s;
  ShooterPack pack;
  bool pack_loaded = false;
  // Little-endian words, word n at byte 4 * n: 0 is the best on the built-in pack, 1 the best on a
  // downloaded pack, 2 the pack id compared before word 1 is used, 3 the last score, 4 a random
  // number, 5 the last score's pack and 6 its pack byte.
  std::array<std::uint8_t, SHOOTER_SCORE_RECORD_BYTES> record{};
  std::uint32_t pack_id = SHOOTER_BUILTIN_PACK_ID;
  bool title = false, score_screen = false, score_flag = false;
  int title_step = 0;
  // Demo page 1 to 3, or 0 in a real game. While it is set, the built-in pack is used and neither
  // record nor save is written.
  std::uint32_t demo = 0;
  int demo_tick = 0;
  std::array<bool, 21> down{};
  // Scene objects of the head-up display.
  std::array<GameObject*, 5> score_digits{}, lives{};
  std::array<GameObject*, 2> ammo_digits{}, count_digits{};
  GameObject *weapon = nullptr, *dark = nullptr, *title_a = nullptr, *title_b = nullptr;
  std::array<GameObject*, 4> movers{};
  ShooterLevel demo_level;
  // The score screen's little fight.
  GameObject* key_marker = nullptr;  // demo page 2
  GameObject *score_ship = nullptr, *score_bullet = nullptr, *score_target = nullptr, *score_blast = nullptr;
  int score_step = 0;
  bool score_wiggle = false, bullet_shown = false;
};
Game g;

// Deletes the scene from the root down and then forgets the pointers into it, because the null
// tests in hud_draw and play_step are what keep them off deleted objects. An object pointer added
// to Game must be cleared here too.
void scene_clear() {
  game_object_delete(game_root_layer());
  for (auto& sl : g.s.slots) sl.obj = nullptr;
  g.s.strip.obj = nullptr;
  g.s.beam_line = nullptr;
  g.score_digits = {};
  g.lives = {};
  g.ammo_digits = {};
  g.count_digits = {};
  g.weapon = g.dark = g.title_a = g.title_b = nullptr;
  g.movers = {};
  g.score_ship = g.score_bullet = g.score_target = g.score_blast = nullptr;
  g.key_marker = nullptr;
}

// Splits the score from the right: 1234 gives frames 4, 3, 2, 1, 0 for digits 4 down to 0. Five
// digits are shown, so 100000 reads 00000.
void hud_draw() {
  std::uint32_t v = g.s.score;
  for (int k = 4; k >= 0; --k) {
    if (g.score_digits[static_cast<std::size_t>(k)] != nullptr)
      game_bitmap_frame_set(g.score_digits[static_cast<std::size_t>(k)], static_cast<std::uint16_t>(v % 10));
    v /= 10;
  }
  for (std::size_t i = 0; i < 5; ++i)
    if (g.lives[i] != nullptr) game_object_mode_set(g.lives[i], i < g.s.lives ? GAME_MODE_DRAW : GAME_MODE_HIDDEN);
  if (g.ammo_digits[0] != nullptr) game_bitmap_frame_set(g.ammo_digits[0], static_cast<std::uint16_t>(g.s.ammo / 10 % 10));
  if (g.ammo_digits[1] != nullptr) game_bitmap_frame_set(g.ammo_digits[1], static_cast<std::uint16_t>(g.s.ammo % 10));
  // The weapon frames follow the kind numbers, so special must lie from SK_BLAST to SK_BLAST + 2.
  if (g.weapon != nullptr) game_bitmap_frame_set(g.weapon, static_cast<std::uint16_t>(g.s.special - SK_BLAST));
}

bool scene_build() {
  scene_clear();
  GameObject* root = game_root_layer();
  g.s.layer = root;
  if (g.s.mode == 18) {
    g.dark = game_box_create(root, GAME_MODE_DRAW, 0, SHOOTER_W, SHOOTER_H, 1, nullptr, 0, 0);
    if (g.dark == nullptr) return false;
  }
  if (!game_bitmap_create(root, GAME_MODE_DRAW, 0, g_pic.hud_top, 1) ||
      !game_bitmap_create(root, GAME_MODE_DRAW, game_pos(0, 54), g_pic.hud_bottom, 1))
    return false;
  for (std::size_t i = 0; i < 5; ++i) {
    g.lives[i] = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(16 + 6 * static_cast<int>(i), 3), g_pic.life, 1);
    g.score_digits[i] = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(56 + 4 * static_cast<int>(i), 2),
                                           g_pic.digits.data(), 10);
    if (g.lives[i] == nullptr || g.score_digits[i] == nullptr) return false;
  }
  g.weapon = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(40, 58), g_pic.weapons.data(), 3);
  g.ammo_digits[0] = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(51, 58), g_pic.digits.data(), 10);
  g.ammo_digits[1] = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(55, 58), g_pic.digits.data(), 10);
  if (g.weapon == nullptr || g.ammo_digits[0] == nullptr || g.ammo_digits[1] == nullptr) return false;
  if (!shooter_strip_create(g.s)) return false;
  hud_draw();
  return true;
}

// 30 stars at random places. The column is drawn before the row, each in its own statement:
// the order of a call's arguments is the compiler's, and a fixed seed must give the same sky.
void stars_add(GameObject* root) {
  for (int i = 0; i < 30; ++i) {
    const int x = static_cast<int>(random_int() % SHOOTER_W);
    const int y = static_cast<int>(random_int() % SHOOTER_H);
    game_bitmap_create(root, 18, game_pos(x, y), g_pic.star, 1);
  }
}

void tone(std::uint32_t t) { game_tone_play(t); }
void vibrate() {
  // A running vibration is not started again. play_step takes the 3 down tick by tick and ends the
  // vibration at 0.
  if (g.s.vibra > 0) return;
  game_vibrate(1);
  g.s.vibra = 3;
}

// Puts a ship into play at a level start or after a lost life. The old ship is freed in the second
// case alone, because level_start has already emptied the slots. A shield still in its slot is
// kept, and the period is set again since the continue screen slows it to 800.
void ship_start(bool level_start) {
  ShooterState& s = g.s;
  int x = 5, y = terrain_top(s) ? 30 : 26;
  if (!level_start) {
    if (s.ship_slot != SHOOTER_NO_SLOT) shooter_free(s, s.ship_slot);
    x = 2;
    y = terrain_top(s) ? 35 : 12;
  }
  s.ship_slot = SHOOTER_NO_SLOT;
  const int k = shooter_spawn(s, SK_SHIP, s.mode, x, y);
  if (k >= 0) s.ship_slot = static_cast<std::uint8_t>(k);
  s.exploding = 0;
  if (s.shield_slot == SHOOTER_NO_SLOT) {
    const int sh = shooter_spawn(s, SK_SHIELD, s.mode == 18 ? 18 : 48, x - 2, y - 2);
    if (sh >= 0) s.shield_slot = static_cast<std::uint8_t>(sh);
  }
  // play_step counts this down and drops the shield on the tick that finds 2, the 29th from here.
  s.invulnerable = 30;
  game_timer_period_set(kPeriod);
  hud_draw();
}

// Resets what belongs to one level. It reads s.pack, so shooter_kinds_setup must have run, and it
// leaves no ship, so callers follow it with ship_start(true).
bool level_start(std::uint8_t n) {
  ShooterState& s = g.s;
  shooter_level_load(s, n);
  // Slots are freed before scene_build deletes the layer their pictures hang on.
  for (std::size_t i = 0; i < SHOOTER_SLOTS; ++i) shooter_free(s, i);
  s.in_use = 0;
  s.shield_slot = s.ship_slot = s.homing_target = s.boss_slot = SHOOTER_NO_SLOT;
  s.beam_x = 0;
  s.scroll = 0;
  s.boss_state = SHOOTER_BOSS_NONE;
  s.phase = SHOOTER_PLAYING;
  // Bit n of top_bits belongs to level n: with top_bits 5, levels 0 and 2 start the strip at 100
  // and level 1 at 0.
  s.strip.position = (s.pack->top_bits >> n) & 1 ? 100 : 0;
  return scene_build();
}

void record_write() {
  ShooterState& s = g.s;
  std::uint32_t p = g.pack_id;
  auto at = [](int k) { return &g.record[static_cast<std::size_t>(4 * k)]; };
  store_le32(at(3), s.score);
  store_le32(at(5), p);
  store_le32(at(6), g.pack.pack_byte);
  if (p == SHOOTER_BUILTIN_PACK_ID) {
    if (s.score > load_le32(at(0))) {
      store_le32(at(0), s.score);
      store_le32(at(2), 1);
    }
  } else if (load_le32(at(2)) != p || s.score > load_le32(at(1))) {
    store_le32(at(1), s.score);
    store_le32(at(2), p);
  }
  // scores_key passes this number on when the score is submitted.
  store_le32(at(4), random_int());
  if (g.demo == 0) {
    game_mode_record_write(SHOOTER_SCORE_RECORD_BYTES, g.record.data());
    game_save_discard();
  }
}

void final_start() {
  ShooterState& s = g.s;
  s.phase = SHOOTER_FINAL;
  s.countdown = 30;
  // The old best is read before record_write can raise it; afterwards a new best would be compared
  // with itself.
  const std::uint32_t best_before =
      g.pack_id == SHOOTER_BUILTIN_PACK_ID ? load_le32(&g.record[0]) : load_le32(&g.record[4]);
  const bool best = s.score > best_before || (g.pack_id != SHOOTER_BUILTIN_PACK_ID && load_le32(&g.record[8]) != g.pack_id);
  record_write();
  scene_clear();
  GameObject* root = game_root_layer();
  game_box_create(root, GAME_MODE_DRAW, 0, SHOOTER_W, SHOOTER_H, 1, nullptr, 0, 0);
  stars_add(root);
  game_box_create(root, GAME_MODE_DRAW, game_pos(SHOOTER_W / 2 - 25, SHOOTER_H / 2 - 6), 50, 20, 1, nullptr, 0, 0);
  game_panel_draw(5, SHOOTER_W / 2 - 25, SHOOTER_H / 2 - 6, s.score, 0, best ? 22 : 18);
  g.title_a = game_bitmap_create(root, GAME_MODE_DRAW, game_pos((SHOOTER_W - 80) / 2, 11), g_pic.title_a, 1);
  g.title_b = game_bitmap_create(root, GAME_MODE_DRAW, game_pos((SHOOTER_W - 89) / 2, SHOOTER_H - 25), g_pic.title_b, 1);
  game_tone_play(best ? 4004 : 4002);
  game_redraw_request();
}

// Shows the continues left and a count from 5. At the slower period play_step shows 4, 3, 2, 1 and
// 0 on the next five ticks and goes to final_start on the sixth.
void continue_screen() {
  ShooterState& s = g.s;
  s.phase = SHOOTER_CONTINUE;
  s.countdown = 5;
  scene_clear();
  GameObject* root = game_root_layer();
  if (s.mode == 18) game_box_create(root, GAME_MODE_DRAW, 0, SHOOTER_W, SHOOTER_H, 1, nullptr, 0, 0);
  for (int i = 0; i < 4; ++i) {
    GameObject* icon = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(6 * i, 0), g_pic.life, 1);
    if (icon != nullptr && i >= s.continues) game_object_mode_set(icon, GAME_MODE_HIDDEN);
  }
  for (int k = 0; k < 2; ++k)
    g.count_digits[static_cast<std::size_t>(k)] =
        game_bitmap_create(root, GAME_MODE_DRAW, game_pos(SHOOTER_W / 2 - 4 + 4 * k, SHOOTER_H / 2 - 2), g_pic.digits.data(), 10);
  if (g.count_digits[1] != nullptr) game_bitmap_frame_set(g.count_digits[1], 5);
  game_timer_period_set(800);
  game_redraw_request();
}

// Reached as an event from inside the shooter functions. A game starts with 4 continues and the
// last one is not spent, so the lives can run out three times with a continue screen, showing 3, 2
// and 1 icons, and the fourth time the game is over.
void life_lost() {
  ShooterState& s = g.s;
  if (s.lives > 0) --s.lives;
  if (s.lives > 0) {
    ship_start(false);
  } else if (s.continues > 1) {
    --s.continues;
    continue_screen();
  } else {
    final_start();
  }
}

// Leaves pack_loaded false on any failure, which keeps dispatch from calling play_step. A demo
// gets the built-in pack whatever id is asked for. The id inside a stored pack must match the id
// it was read by.
bool load_pack(std::uint32_t id) {
  g.pack_loaded = false;
  if (id == SHOOTER_BUILTIN_PACK_ID || g.demo != 0) {
    g.pack_id = SHOOTER_BUILTIN_PACK_ID;
    g.pack_loaded = shooter_pack_parse(shooter_builtin_pack(), SHOOTER_BUILTIN_PACK_BYTES, &g.pack);
  } else {
    std::vector<std::uint8_t> data;
    g.pack_id = id;
    g.pack_loaded = game_challenge_read(id, SHOOTER_CHALLENGE_TYPE, &data) &&
                    shooter_pack_parse(data.data(), data.size(), &g.pack) && g.pack.id == id;
  }
  return g.pack_loaded;
}

std::uint32_t chosen_pack() {
  std::uint32_t id = SHOOTER_BUILTIN_PACK_ID;
  if (!game_option_get(SHOOTER_OPTION_PACK, &id)) id = SHOOTER_BUILTIN_PACK_ID;
  return id;
}

// Wipes the play state, so the events have to be wired again at once. The pack, the demo page and
// the record survive.
void state_reset() {
  g.s = ShooterState{};
  g.s.events = {tone, vibrate, life_lost, hud_draw};
  g.title = g.score_screen = false;
  g.down = {};
}

// The order of steps matters: the pack is parsed before shooter_kinds_setup takes it, that call
// comes before level_start uses s.pack, and the ship comes last because level_start empties the
// slots.
bool new_game() {
  state_reset();
  g.record.fill(0);
  g.s.countdown = 5;
  if (g.demo == 0) {
    std::uint32_t size = 0;
    std::vector<std::uint8_t> rec;
    // A record of another size is ignored and the zeros stand.
    if (game_mode_record_read(&size, &rec) && rec.size() == SHOOTER_SCORE_RECORD_BYTES)
      std::copy(rec.begin(), rec.end(), g.record.begin());
  }
  if (!load_pictures() || !load_pack(g.demo != 0 ? SHOOTER_BUILTIN_PACK_ID : chosen_pack())) return false;
  shooter_kinds_setup(g.s, g.pack, g_pic.table.data());
  g.s.score = 0;
  g.s.lives = 3;
  g.s.bullet_kind = SK_BULLET;
  g.s.special = SK_BLAST;
  g.s.ammo = 3;
  g.s.continues = 4;
  if (!level_start(0)) return false;
  ship_start(true);
  game_redraw_request();
  return true;
}

void end_game() {
  scene_clear();
  g.pack_loaded = false;
  g.demo = 0;
  game_end_request();
}

// Key events change state and return; the game advances on ticks. Within a tick the shared
// counters run first, then the branch for the phase, and the lines after the switch are reached in
// SHOOTER_PLAYING alone.
void play_step(std::uint32_t command, std::uint32_t key) {
  ShooterState& s = g.s;
  if (command == GAME_CMD_KEY_DOWN || command == GAME_CMD_KEY_UP) {
    if (key < g.down.size()) g.down[key] = command == GAME_CMD_KEY_DOWN;
    if (command == GAME_CMD_KEY_UP) {
      if (key == 1 || key == 3) s.shots = 0;
      // The latch waits until both keys are up, so changing from 4 to 6 without letting go of both
      // leaves it set.
      if ((key == 4 || key == 6) && !g.down[4] && !g.down[6]) s.special_latch = 0;
      if (key == 0 || key == 8 || key == 10 || key == 11) s.move_counter = 0;
    }
    if (s.phase == SHOOTER_CONTINUE && command == GAME_CMD_KEY_DOWN && (key == 1 || key == 3)) {
      s.shots = 0;
      s.fire_delay = 0;
      s.lives = 3;
      s.bullet_kind = SK_BULLET;
      s.special = SK_BLAST;
      s.ammo = 3;
      // Copied first because level_start loads the level afresh. When it lies from 1 to
      // wave_count, play resumes with that many waves left; otherwise the level starts with what
      // was loaded.
      const std::uint8_t restart = s.restart;
      level_start(s.level);
      if (restart > 0 && restart <= s.wave_count) s.waves_left = restart;
      ship_start(true);
    }
    if (s.phase == SHOOTER_ENDED) {
      game_save_discard();
      end_game();
    }
    return;
  }
  if (s.phase == SHOOTER_ENDED) {
    game_save_discard();
    end_game();
    return;
  }
  if (s.invulnerable > 0) {
    // The tick that finds 2 removes the shield and, once the boss is destroyed, ends the level.
    // The level end therefore depends on invulnerable being at least 2 after the boss falls.
    if (s.invulnerable == 2) {
      if (s.shield_slot != SHOOTER_NO_SLOT) shooter_free(s, s.shield_slot);
      if (s.boss_state == SHOOTER_BOSS_DESTROYED && s.phase == SHOOTER_PLAYING) {
        s.phase = SHOOTER_LEVEL_DONE;
        if (s.strip.obj != nullptr) game_object_mode_set(s.strip.obj, GAME_MODE_HIDDEN);
        // The result of the last level is recorded here, before the ship has flown out, because
        // stop does not save a game in that state.
        if (s.level + 1u == g.pack.levels.size()) record_write();
      }
    }
    --s.invulnerable;
  }
  if (s.vibra > 0 && --s.vibra == 0) game_vibrate(0);
  switch (s.phase) {
    case SHOOTER_CONTINUE:
      if (--s.countdown < 0) {
        final_start();
      } else if (g.count_digits[1] != nullptr) {
        game_bitmap_frame_set(g.count_digits[1], static_cast<std::uint16_t>(s.countdown % 10));
        game_redraw_request();
      }
      return;
    case SHOOTER_LEVEL_DONE:
      if (s.ship_slot != SHOOTER_NO_SLOT) {
        ShooterSlot& ship = s.slots[s.ship_slot];
        // The ship speeds up as it leaves: from x = 5 it goes to 7, 9, 11, 14, 17. The + 1 keeps
        // it moving while x / 5 is 0.
        ship.x = static_cast<std::int16_t>(ship.x + ship.x / 5 + 1);
        if (ship.obj != nullptr) game_object_pos_set(ship.obj, game_pos(ship.x, ship.y));
        if (ship.x > SHOOTER_W + 20) {
          if (s.level + 1u < g.pack.levels.size()) {
            level_start(static_cast<std::uint8_t>(s.level + 1));
            ship_start(true);
          } else {
            final_start();
          }
        }
      }
      game_redraw_request();
      return;
    case SHOOTER_FINAL:
      // Counting from 30, the titles move apart for eight ticks, at 30 down to 23, then stand
      // still. Reaching 0 sets SHOOTER_ENDED, and the next tick or key closes the game.
      if (s.countdown > 22) {
        if (g.title_a != nullptr) game_object_move(g.title_a, 0, -1);
        if (g.title_b != nullptr) game_object_move(g.title_b, 0, 1);
      }
      if (--s.countdown <= 0) s.phase = SHOOTER_ENDED;
      game_redraw_request();
      return;
    case SHOOTER_PLAYING: break;
    default: return;
  }
  shooter_strip_draw(s);
  // Scrolls while a delay runs and waves remain. It wraps at per_row * 32, so with per_row 10 it
  // runs from 0 to 319; per_row must not be 0.
  if (s.delay > 0 && s.waves_left > 0) s.scroll = static_cast<std::uint16_t>((s.scroll + 1) % (s.strip.per_row * 32));
  s.fired_now = false;
  shooter_ship_control(s, g.down);
  shooter_waves_step(s);
  shooter_objects_step(s);
  // A life lost during the steps above may have run continue_screen or final_start, which delete
  // the play scene, so there is nothing left to collide or reorder.
  if (s.phase == SHOOTER_CONTINUE || s.phase == SHOOTER_FINAL) return;
  shooter_collisions(s);
  // The fire delay runs 1, 2, 0 over the ticks after a shot.
  if (!s.fired_now) s.fire_delay = s.fire_delay == 1 ? 2 : 0;
  // The back of the scene is the start of the drawing order: the dark box first, the boss
  // just over it, everything else in front.
  if (g.dark != nullptr) game_object_attach(g.dark, game_root_layer(), nullptr);
  if (s.boss_slot != SHOOTER_NO_SLOT && s.slots[s.boss_slot].obj != nullptr)
    game_object_attach(s.slots[s.boss_slot].obj, game_root_layer(), g.dark);
  if (s.shield_slot != SHOOTER_NO_SLOT && s.ship_slot != SHOOTER_NO_SLOT) {
    // The same offset of 2 as in ship_start, applied after the ship has moved so the shield does
    // not trail it by a tick.
    ShooterSlot& sh = s.slots[s.shield_slot];
    sh.x = static_cast<std::int16_t>(s.slots[s.ship_slot].x - 2);
    sh.y = static_cast<std::int16_t>(s.slots[s.ship_slot].y - 2);
    if (sh.obj != nullptr) game_object_pos_set(sh.obj, game_pos(sh.x, sh.y));
  }
  game_redraw_request();
}

// ---- screens ----

bool title_start() {
  state_reset();
  if (!load_pictures()) return false;
  scene_clear();
  g.title = true;
  g.title_step = 0;
  GameObject* root = game_root_layer();
  game_box_create(root, GAME_MODE_DRAW, 0, SHOOTER_W, SHOOTER_H, 1, nullptr, 0, 0);
  stars_add(root);
  // The titles start apart and close in for nine ticks of 3: this one goes from y = -10 to 17, the
  // other from 60 to 33.
  g.title_a = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(9, -10), g_pic.title_a, 1);
  g.title_b = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(4, 60), g_pic.title_b, 1);
  g.movers[0] = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(-52, 27), g_pic.jet, 1);
  g.movers[1] = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(27, 25), g_pic.small, 1);
  g.movers[2] = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(0, 29), g_pic.small, 1);
  g.movers[3] = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(-12, 26), g_pic.small, 1);
  game_timer_period_set(210);
  game_redraw_request();
  return g.title_a != nullptr && g.title_b != nullptr;
}

void title_end() {
  g.title = false;
  scene_clear();
  game_end_request();
}

// Nine moving ticks, one that lengthens the period to 700 to hold the finished picture, and an
// eleventh that closes the title.
void title_tick() {
  ++g.title_step;
  if (g.title_step <= 9) {
    game_object_move(g.title_a, 0, 3);
    game_object_move(g.title_b, 0, -3);
    for (auto* m : g.movers) game_object_move(m, 12, 0);
  } else if (g.title_step == 10) {
    game_timer_period_set(700);
  } else {
    title_end();
  }
  game_redraw_request();
}

// Data, when given, must hold a full record of SHOOTER_SCORE_RECORD_BYTES. With null the record
// stays zero, so no last score is shown and the best reads 0.
bool scores_start(const void* data) {
  state_reset();
  if (!load_pictures()) return false;
  scene_clear();
  g.score_screen = true;
  g.record.fill(0);
  if (data != nullptr) std::copy_n(static_cast<const std::uint8_t*>(data), SHOOTER_SCORE_RECORD_BYTES, g.record.begin());
  const std::uint32_t p = chosen_pack();
  // The last score is shown, and can be submitted, when it was made on the pack now chosen.
  g.score_flag = data != nullptr && load_le32(&g.record[20]) == p;
  if (g.score_flag) game_score_panel(5, 0, load_le32(&g.record[12]), 0);
  const std::uint32_t best = p == SHOOTER_BUILTIN_PACK_ID ? load_le32(&g.record[0])
                             : load_le32(&g.record[8]) == p ? load_le32(&g.record[4])
                                                            : 0;
  game_score_panel(5, 1, best, 0);
  GameObject* root = game_root_layer();
  const int tx = SHOOTER_W / 3 * 2, ty = SHOOTER_H / 5 * 2;
  g.score_ship = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(0, SHOOTER_H / 4), g_pic.table[SK_SHIP], 1);
  g.score_bullet = game_bitmap_create(root, GAME_MODE_HIDDEN, game_pos(10, SHOOTER_H / 4 + 3), g_pic.table[SK_BULLET], 1);
  g.score_target = game_bitmap_create(root, GAME_MODE_DRAW, game_pos(tx, ty), g_pic.target, 1);
  g.score_blast = game_bitmap_create(root, GAME_MODE_HIDDEN, game_pos(tx, ty), g_pic.table[SK_EXPLOSION], 5);
  g.score_step = 0;
  g.score_wiggle = false;
  g.bullet_shown = false;
  game_timer_period_set(kPeriod);
  game_redraw_request();
  return g.score_ship != nullptr && g.score_bullet != nullptr && g.score_target != nullptr && g.score_blast != nullptr;
}

// The ship closes in on the target and shoots it; the explosion runs its frames.
void scores_tick() {
  const auto x_of = [](GameObject* o) { return game_pos_x(game_object_pos_get(o)); };
  const auto y_of = [](GameObject* o) { return game_pos_y(game_object_pos_get(o)); };
  // Step 0 is the approach. The hidden bullet moves 2 a tick with the ship; once the ship is low
  // enough it is shown and moves 4, so it draws ahead. Coming within 4 of the target starts the
  // explosion at step 1.
  if (g.score_step == 0) {
    game_object_move(g.score_target, 0, g.score_wiggle ? -1 : 1);
    g.score_wiggle = !g.score_wiggle;
    game_object_move(g.score_ship, 2, 0);
    if (y_of(g.score_ship) < y_of(g.score_target) - 2) {
      game_object_move(g.score_ship, 0, 3);
    } else if (!g.bullet_shown) {
      g.bullet_shown = true;
      game_object_mode_set(g.score_bullet, GAME_MODE_DRAW);
    }
    game_object_pos_set(g.score_bullet, game_pos(x_of(g.score_bullet) + (g.bullet_shown ? 4 : 2), y_of(g.score_ship) + 3));
    if (x_of(g.score_bullet) > x_of(g.score_target) - 4) {
      g.score_step = 1;
      game_object_mode_set(g.score_bullet, GAME_MODE_HIDDEN);
      game_object_mode_set(g.score_target, GAME_MODE_HIDDEN);
      game_object_mode_set(g.score_blast, GAME_MODE_DRAW);
    }
  } else {
    if (x_of(g.score_ship) < SHOOTER_W) game_object_move(g.score_ship, 3, 0);
    // Steps 2 to 5 set frames 1 to 4, and step 6 hides the explosion and stops the count.
    if (g.score_step < 6) {
      ++g.score_step;
      if (g.score_step <= 5) game_bitmap_frame_set(g.score_blast, static_cast<std::uint16_t>(g.score_step - 1));
      else game_object_mode_set(g.score_blast, GAME_MODE_HIDDEN);
    }
  }
  game_redraw_request();
}

// Key 12 first submits the last score if score_flag allows it; any key then leaves the screen.
void scores_key(std::uint32_t key) {
  if (key == 12 && g.score_flag)
    game_score_submit(SHOOTER_GAME_ID, load_le32(&g.record[20]), static_cast<std::uint8_t>(load_le32(&g.record[24])), 0,
                      load_le32(&g.record[16]), load_le32(&g.record[12]));
  g.score_screen = false;
  scene_clear();
  game_end_request();
}

bool demo_start(std::uint32_t page) {
  if (page < 1 || page > 3) return false;
  // Set before new_game, which reads it to pick the built-in pack and to leave the stored record
  // unread.
  g.demo = page;
  if (!new_game()) return false;
  g.demo = page;
  g.demo_tick = 0;
  // Page 3 swaps level 0 for two power-up waves in the parsed copy of the pack; the next load_pack
  // parses it afresh. The reload is needed because new_game has already loaded the old level.
  if (page == 3) {
    g.demo_level.wave_count = 2;
    g.demo_level.mode = 18;
    g.demo_level.waves = {{1, SK_POWERUP, 1, 2, 6, 150, 20, 127, 1}, {1, SK_POWERUP, 1, 1, 6, 100, 24, 127, 1}};
    g.pack.levels[0] = g.demo_level;
    shooter_level_load(g.s, 0);
  }
  if (page == 2) {
    GameObject* root = game_root_layer();
    if (game_bitmap_create(root, GAME_MODE_DRAW, game_pos(kDemoKeypadX, kDemoKeypadY), g_pic.keypad, 1) == nullptr)
      return false;
    g.key_marker = game_bitmap_create(root, GAME_MODE_HIDDEN, 0, g_pic.key_marker, 1);
    if (g.key_marker == nullptr) return false;
  }
  return true;
}

// Demo page 2's marker: over the key the next scripted presses use.
void demo_marker(int tick) {
  // Pairs of tick and key. The marker moves ahead of the presses: key 0 is marked at tick 9 and
  // first pressed at tick 12. Keep the list in step with case 2 of demo_tick.
  constexpr std::array<std::pair<int, int>, 8> kMarks = {
      {{0, 8}, {9, 0}, {19, 11}, {34, 10}, {49, 1}, {64, 1}, {79, 4}, {99, 4}}};
  for (const auto& [at, key] : kMarks) {
    if (at != tick || g.key_marker == nullptr) continue;
    // 1-9 in three columns, then '*' (10), 0 and '#' (11).
    const int cell = key == 0 ? 10 : key == 10 ? 9 : key == 11 ? 11 : key - 1;
    // Key 8 is cell 7, column 1 and row 2, so the marker goes to x = 60 + 7 + 1 = 68 and y = 21 +
    // 12 + 1 = 34.
    game_object_pos_set(g.key_marker, game_pos(kDemoKeypadX + 7 * (cell % 3) + 1, kDemoKeypadY + 6 * (cell / 3) + 1));
    game_object_mode_set(g.key_marker, GAME_MODE_DRAW);
  }
}

// A whole press inside one timer tick: the key is held for one play step and released, so the next
// call counts as a new press.
void demo_key(std::uint32_t k) {
  play_step(GAME_CMD_KEY_DOWN, k);
  play_step(GAME_CMD_TICK, 0);
  play_step(GAME_CMD_KEY_UP, k);
}

void demo_tick() {
  const int t = g.demo_tick++;
  bool ended = false;
  switch (g.demo) {
    case 1:
      // Key 8 at ticks 20, 23, 26, 29, 32 and 35 wins over key 1, which takes the other multiples
      // of 5 up to 95.
      if (t >= 20 && t <= 36 && (t - 20) % 3 == 0) demo_key(8);
      else if (t <= 98 && t % 5 == 0) demo_key(1);
      else play_step(GAME_CMD_TICK, 0);
      ended = t >= 99;
      break;
    case 2:
      demo_marker(t);
      // Further down, key 1 comes at every third tick from 51 to 75, and key 4 at ticks 85 and
      // 100, where t % 15 is 10.
      if (t <= 11) demo_key(8);
      else if (t <= 19) demo_key(0);
      else if (t <= 34) demo_key(11);
      else if (t <= 49) demo_key(10);
      else if (t <= 75 && t % 3 == 0) demo_key(1);
      else if (t >= 85 && t <= 109 && t % 15 == 10) demo_key(4);
      else play_step(GAME_CMD_TICK, 0);
      ended = t >= 120;
      break;
    default:
      if (t >= 31 && t <= 49) demo_key(11);
      else play_step(GAME_CMD_TICK, 0);
      ended = t >= 60;
      break;
  }
  if (ended) end_game();
}

// ---- saved games and packs ----

bool continue_game(const std::uint8_t* data, std::size_t size) {
  state_reset();
  g.demo = 0;
  if (!load_pictures() || !load_pack(chosen_pack())) return false;
  // The check must come before the loading: shooter_state_load and the read of data[8] are given
  // no size.
  if (!shooter_state_check(data, size, g.pack)) return false;
  shooter_kinds_setup(g.s, g.pack, g_pic.table.data());
  ShooterState& s = g.s;
  shooter_state_load(s, data);
  s.strip.position = data[8];
  s.vibra = 0;
  s.invulnerable = 10;
  {
    std::uint32_t size_r = 0;
    std::vector<std::uint8_t> rec;
    if (game_mode_record_read(&size_r, &rec) && rec.size() == SHOOTER_SCORE_RECORD_BYTES)
      std::copy(rec.begin(), rec.end(), g.record.begin());
  }
  game_timer_period_set(kPeriod);
  if (s.phase == SHOOTER_CONTINUE) {
    continue_screen();
    return true;
  }
  if (!scene_build()) return false;
  // scene_build has just cleared the slots' objects, so used slots get their pictures here. A boss
  // is drawn in GAME_MODE_DRAW whatever the level's mode, and a beam also needs its line, from
  // s.upper to the bottom row.
  for (std::size_t i = 0; i < SHOOTER_SLOTS; ++i) {
    ShooterSlot& sl = s.slots[i];
    if (sl.kind == SHOOTER_KIND_FREE) continue;
    const GameFrame* f = sl.kind < s.pictures.size() ? s.pictures[sl.kind] : nullptr;
    if (f != nullptr)
      sl.obj = game_bitmap_create(s.layer, sl.boss ? GAME_MODE_DRAW : s.mode, game_pos(sl.x, sl.y), f, sl.frames);
    if (sl.kind == SK_BEAM && s.beam_x > 0)
      s.beam_line = game_line_create(s.layer, GAME_MODE_DRAW, game_pos(s.beam_x, s.upper),
                                     game_pos(s.beam_x, SHOOTER_H - 1), 0, nullptr, 0, 1);
  }
  // A restored shield lasts longer than the 10 set above: it goes on the tick that finds 2, the
  // 91st.
  if (s.shield_slot != SHOOTER_NO_SLOT) s.invulnerable = 92;
  if (s.phase == SHOOTER_LEVEL_DONE && s.strip.obj != nullptr) game_object_mode_set(s.strip.obj, GAME_MODE_HIDDEN);
  hud_draw();
  game_redraw_request();
  return true;
}

// A real game is saved unless it has ended or its last level is won, since record_write has then
// stored the score and discarded the save. The answer is 0 when the save fails.
std::uint32_t stop() {
  if (g.title) {
    title_end();
    return 1;
  }
  if (g.score_screen) {
    g.score_screen = false;
    scene_clear();
    game_end_request();
    return 1;
  }
  ShooterState& s = g.s;
  const bool last_done = s.phase == SHOOTER_LEVEL_DONE && g.pack_loaded && s.level + 1u == g.pack.levels.size();
  std::uint32_t ok = 1;
  if (g.demo == 0 && g.pack_loaded && s.phase != SHOOTER_ENDED && !last_done) {
    const auto block = shooter_state_store(s);
    ok = game_save(SHOOTER_SAVE_BYTES, block.data()) ? 1 : 0;
  }
  scene_clear();
  g.pack_loaded = false;
  g.demo = 0;
  game_end_request();
  return ok;
}

std::uint32_t list_pack(const Ucs2Char* name, std::uint32_t id) {
  const std::uint32_t text = game_text_add(SHOOTER_GAME_ID, name);
  if (text >= GAME_TEXTS_MAX) return 0;
  return game_option_value_add(SHOOTER_GAME_ID, kItemKey, SHOOTER_OPTION_PACK, text, id);
}

// Parsing comes before storing, so a body that shooter_pack_parse refuses is not stored. The
// answer 0 means missing data, or that storing, listing or choosing the pack failed.
std::uint32_t pack_arrived(const GameChallengeRecord* r) {
  if (r == nullptr || r->data == nullptr) return 0;
  ShooterPack temp;
  if (!shooter_pack_parse(r->data, r->length, &temp)) return 1;  // ignored
  if (!game_challenge_store(r->game_id, r->type, r->length, r->data)) return 0;
  if (!list_pack(temp.name.data(), temp.id)) return 0;
  std::uint32_t current = 0;
  if (game_value_get(SHOOTER_GAME_ID, SHOOTER_OPTION_PACK, &current) && current != 1) game_save_discard();
  return game_option_set(SHOOTER_GAME_ID, SHOOTER_OPTION_PACK, 1, kItemKey, temp.id);
}

// A stored pack listed at start-up: its name from the stored copy.
// (A pack carries its pack byte where other challenges have their type: the slot's type counts.)
std::uint32_t stored_listed(const ChallengeStart* c, std::uint32_t slot_type) {
  if (c == nullptr || slot_type != SHOOTER_CHALLENGE_TYPE) return 0;
  std::vector<std::uint8_t> data;
  ShooterPack temp;
  if (!game_challenge_read(c->challenge_id, SHOOTER_CHALLENGE_TYPE, &data) ||
      !shooter_pack_parse(data.data(), data.size(), &temp))
    return 0;
  std::uint32_t current = 0;
  if (game_value_get(SHOOTER_GAME_ID, SHOOTER_OPTION_PACK, &current) && current != temp.id) game_save_discard();
  return list_pack(temp.name.data(), temp.id);
}

// The chain stops at the first refusal, and the answer is then 0. Texts go first because the
// option's values refer to them by number.
std::uint32_t register_game() {
  if (!load_pictures()) return 0;
  const bool ok = game_texts_register(kTexts.data(), static_cast<std::uint16_t>(kTexts.size())) &&
                  game_register(SHOOTER_GAME_ID, 0, 0, SHOOTER_SAVE_BYTES, 0) && game_menu_item_add(0, kItemKey, 1) &&
                  game_menu_mode_set(kItemKey, game_network_available() ? &kModeFull : &kModeLocal) &&
                  game_menu_option_add(kItemKey, 5, 0, SHOOTER_OPTION_PACK, kPacks, 1) &&
                  game_challenge_types_register(kChallengeTypes, kChallengeMax, 1) &&
                  game_save_check_register(shooter_save_check);
  return ok ? 1 : 0;
}

std::uint32_t dispatch(std::uint32_t command, std::uint32_t arg, void* data) {
  switch (command) {
    case GAME_CMD_TICK:
    case GAME_CMD_KEY_DOWN:
    case GAME_CMD_KEY_UP:
      // The order settles who gets the event: score screen, demo, title, then the game. A demo
      // takes ticks alone, so real keys cannot disturb its script; demo_key calls play_step
      // directly.
      if (g.score_screen) {
        if (command == GAME_CMD_KEY_DOWN) scores_key(arg);
        else if (command == GAME_CMD_TICK) scores_tick();
      } else if (g.demo != 0 && g.pack_loaded) {
        if (command == GAME_CMD_TICK) demo_tick();
      } else if (g.title) {
        if (command == GAME_CMD_TICK) title_tick();
        else if (command == GAME_CMD_KEY_DOWN) title_end();
      } else if (g.pack_loaded) {
        play_step(command, arg);
      }
      return 1;
    case GAME_CMD_STOP: return stop();
    case GAME_CMD_REGISTER: return register_game();
    case GAME_CMD_LIST_ENTRY: return demo_start(arg) ? 1 : 0;
    // The page is zeroed first, or new_game would take the built-in pack and skip the stored
    // record.
    case GAME_CMD_NEW: g.demo = 0; return new_game() ? 1 : 0;
    case GAME_CMD_RECORD: return scores_start(data) ? 1 : 0;
    case GAME_CMD_PLAY:
    case GAME_CMD_LAST_STEP:
    case GAME_CMD_STARTING: return 1;
    case GAME_CMD_CONTINUE: return continue_game(static_cast<const std::uint8_t*>(data), arg) ? 1 : 0;
    case GAME_CMD_TITLE: return title_start() ? 1 : 0;
    case GAME_CMD_CHALLENGE: return pack_arrived(static_cast<const GameChallengeRecord*>(data));
    case GAME_CMD_STORED_CHALLENGE: return stored_listed(static_cast<const ChallengeStart*>(data), arg);
    case 16:  // 16, 19 and 22 to 24 are the engine's own steps
    case 19: case 22: case 23: case 24:
      return 1;
    default:
      state_reset();
      game_end_request();
      return 1;
  }
}

}  // namespace

// Parses the chosen pack into a local copy, so the check does not disturb the g.pack of a game in
// play.
bool shooter_save_check(const std::uint8_t* data, std::size_t size) {
  ShooterPack pack;
  std::uint32_t id = SHOOTER_BUILTIN_PACK_ID;
  if (!game_option_get(SHOOTER_OPTION_PACK, &id)) id = SHOOTER_BUILTIN_PACK_ID;
  if (id == SHOOTER_BUILTIN_PACK_ID) {
    if (!shooter_pack_parse(shooter_builtin_pack(), SHOOTER_BUILTIN_PACK_BYTES, &pack)) return false;
  } else {
    std::vector<std::uint8_t> raw;
    if (!game_challenge_read(id, SHOOTER_CHALLENGE_TYPE, &raw) || !shooter_pack_parse(raw.data(), raw.size(), &pack))
      return false;
  }
  return shooter_state_check(data, size, pack);
}

// A live reference: what a test changes here is what the next tick works with.
ShooterState& shooter_state_for_test() { return g.s; }

// A failed start or continue may leave half a scene, so an answer of 0 clears it and the flags
// that let ticks through. Registration and the two pack commands are excepted, so their failure
// leaves a running game as it was.
std::uint32_t shooter_callback(std::uint32_t command, std::uint32_t arg, void* data) {
  const std::uint32_t r = dispatch(command, arg, data);
  if (r == 0 && command != GAME_CMD_REGISTER && command != GAME_CMD_CHALLENGE &&
      command != GAME_CMD_STORED_CHALLENGE) {
    scene_clear();
    g.pack_loaded = false;
    g.demo = 0;
  }
  return r;
}
