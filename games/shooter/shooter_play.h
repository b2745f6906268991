// The shooter game's play: the object slots, the wave timeline, movement patterns, enemy
// fire, the boss, the terrain strip with its pixel collisions, the ship with its weapons,
// power-ups, score, lives and continues, and the 1448-byte state block that is the saved
// game. Screen coordinates in pixels, y downward. UI task.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "games/engine/games_scene.h"
#include "games/shooter/shooter_pack.h"

inline constexpr std::size_t SHOOTER_SLOTS = 60;
inline constexpr std::size_t SHOOTER_OBJECTS_MAX = 40;
inline constexpr std::size_t SHOOTER_SAVE_BYTES = 1448;
inline constexpr std::size_t SHOOTER_SCORE_RECORD_BYTES = 28;
inline constexpr std::uint8_t SHOOTER_NO_SLOT = 255;
inline constexpr std::uint8_t SHOOTER_LIVES_MAX = 5;
inline constexpr int SHOOTER_W = 96, SHOOTER_H = 65;

// Kinds.
inline constexpr std::uint8_t SK_SHIP = 0, SK_SHIELD = 1, SK_EXPLOSION = 2, SK_POWERUP = 3, SK_BULLET = 4,
                              SK_ENEMY_BULLET = 5, SK_BLAST = 6, SK_MISSILE = 7, SK_BEAM = 8;
// Phases.
inline constexpr std::uint8_t SHOOTER_PLAYING = 10, SHOOTER_CONTINUE = 20, SHOOTER_LEVEL_DONE = 30,
                              SHOOTER_ENDED = 50, SHOOTER_FINAL = 60;
// Boss states.
inline constexpr std::uint8_t SHOOTER_BOSS_NONE = 0, SHOOTER_BOSS_PRESENT = 1, SHOOTER_BOSS_DESTROYED = 127;

struct ShooterSlot {
  std::uint8_t frames = 0, frame = 0, kind = SHOOTER_KIND_FREE, hp = 0, pattern = 0, param = 0, fire = 0;
  GameObject* obj = nullptr;
  std::int16_t x = 0, y = 0;
  std::uint8_t no_score = 0, side = 0, boss = 0;
  std::uint8_t countdown = 0;  // pattern 20's fire countdown, the boss's minion countdown
  std::int8_t dir = 1;         // vertical patrol direction
  std::uint8_t contact = 0;    // ticks of terrain contact of a patrol
};

struct ShooterStrip {
  std::uint8_t per_row = 0, rows = 0;
  std::uint8_t position = 0;  // 0 bottom, 100 top
  std::vector<std::uint8_t> image;  // 96 x rows bytes, pages of 8 rows
  GameFrame frame{};
  GameObject* obj = nullptr;
  std::int16_t y = 0;
};

struct ShooterEvents {
  void (*tone)(std::uint32_t) = nullptr;
  void (*vibrate)() = nullptr;
  void (*life_lost)() = nullptr;  // the ship's explosion ended
  void (*hud)() = nullptr;        // score, lives or ammunition changed
};

struct ShooterState {
  const ShooterPack* pack = nullptr;
  std::vector<std::array<std::uint8_t, 20>> templates;  // 20 + K rows
  std::vector<const GameFrame*> pictures;               // per kind: its frames, or null
  std::array<ShooterSlot, SHOOTER_SLOTS> slots{};
  std::uint8_t in_use = 0;
  std::uint8_t level = 0;
  // The current level record.
  std::uint8_t wave_count = 0, restart = 0, waves_left = 0, delay = 0;
  std::uint16_t mode = 32;
  std::uint8_t boss_state = 0, boss_slot = SHOOTER_NO_SLOT, beam_x = 0;
  GameObject* beam_line = nullptr;
  std::uint8_t lower = 38, upper = 11;
  std::uint8_t phase = SHOOTER_PLAYING;
  std::uint16_t scroll = 0;
  std::int16_t countdown = 0;
  std::uint16_t score = 0;
  std::uint8_t exploding = 0, fire_delay = 0, shots = 0, special_latch = 0, lives = 3, bullet_kind = SK_BULLET,
               special = SK_BLAST, ammo = 3;
  std::uint8_t shield_slot = SHOOTER_NO_SLOT, homing_target = SHOOTER_NO_SLOT, continues = 4, move_counter = 0,
               ship_slot = SHOOTER_NO_SLOT;
  std::uint8_t invulnerable = 0, vibra = 0;
  bool fired_now = false;
  ShooterStrip strip;
  GameObject* layer = nullptr;  // the scene's container (the root layer in play)
  ShooterEvents events;
};

// Builds the kind templates and picture table for the pack.
void shooter_kinds_setup(ShooterState& s, const ShooterPack& pack, const GameFrame* const* builtin_pictures);
int shooter_spawn(ShooterState& s, std::uint8_t kind, std::uint16_t mode, int x, int y);
void shooter_free(ShooterState& s, std::size_t slot);
void shooter_explode(ShooterState& s, std::size_t slot);
int shooter_width(const ShooterState& s, std::size_t slot);
int shooter_height(const ShooterState& s, std::size_t slot);
void shooter_fire(ShooterState& s, std::size_t slot, std::uint8_t kind, std::uint16_t mode);
bool shooter_fire_chance(ShooterState& s, std::size_t slot);
void shooter_band_set(ShooterState& s);
bool terrain_top(const ShooterState& s);

void shooter_level_load(ShooterState& s, std::uint8_t level);
void shooter_waves_step(ShooterState& s);
void shooter_objects_step(ShooterState& s);

bool shooter_strip_create(ShooterState& s);
void shooter_strip_draw(ShooterState& s);
bool shooter_terrain_touch(const ShooterState& s, std::size_t slot);

// Ship control from the key states, and the collisions of one tick.
void shooter_ship_control(ShooterState& s, const std::array<bool, 21>& down);
void shooter_collisions(ShooterState& s);
void shooter_reward_powerup(ShooterState& s);
void shooter_points(ShooterState& s, std::uint32_t points);
void shooter_boss_explode(ShooterState& s, std::size_t slot);

// The state block: written with pointer fields as 0, and read back only when every phase,
// level, slot kind and coordinate fits the pack.
std::array<std::uint8_t, SHOOTER_SAVE_BYTES> shooter_state_store(const ShooterState& s);
bool shooter_state_check(const std::uint8_t* data, std::size_t size, const ShooterPack& pack);
void shooter_state_load(ShooterState& s, const std::uint8_t* data);
