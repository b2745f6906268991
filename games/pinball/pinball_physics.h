// The ball on the table: gravity and the ramp ride, the crossing of the path with the
// elements' segments, each element's answer, the flippers' strike, and the choice among
// several hits. Units are 1/16 pixel, x to the right, y upward (table row r at y = -16r).
// One step per play tick. UI task.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "games/engine/games_scene.h"
#include "games/pinball/pinball_tables.h"

inline constexpr std::size_t PINBALL_HITS_MAX = 10;
inline constexpr std::size_t PINBALL_SAUCER_CANDIDATES = 32;
inline constexpr std::int32_t PINBALL_SPEED_MAX = 128;
inline constexpr std::int32_t PINBALL_GRAVITY = 3;
inline constexpr std::uint8_t PINBALL_NO_SEGMENT = 128;
inline constexpr std::uint8_t PINBALL_WALL_BOUNCE = 50;

struct PinballElement {
  std::int16_t x = 0, y = 0;
  GameObject* sprite = nullptr;
  std::uint8_t fired = 0;
  std::uint8_t type = 0, side = 0, group = 0, lit = 0, counted = 0;
  std::uint16_t frame = 0;  // flippers: 0 at rest to 4 raised
};

// Flipper states.
inline constexpr std::uint8_t PINBALL_FLIPPER_REST = 0, PINBALL_FLIPPER_RAISING = 1, PINBALL_FLIPPER_LOWERING = 2;

struct PinballHitList {
  std::array<std::array<std::int32_t, 2>, PINBALL_HITS_MAX> pos{};
  std::array<std::array<std::int32_t, 2>, PINBALL_HITS_MAX> vel{};
  std::uint8_t count = 0;
  std::array<std::uint8_t, PINBALL_HITS_MAX> segment{};
  std::array<std::uint8_t, PINBALL_HITS_MAX> element{};
  std::array<std::uint8_t, PINBALL_HITS_MAX> moving{};  // a moving flipper took the hit
  std::array<std::uint8_t, PINBALL_HITS_MAX> frame{};
  std::array<std::uint8_t, PINBALL_HITS_MAX> swept{};   // this hit came from the sweep
  std::uint8_t struck = 0;  // the flipper's sweep produced a hit
  std::uint32_t dropped = 0;  // hits beyond the list, ignored
};

struct PinballPlay;
// What the ball's answers ask of the game; each may be null.
struct PinballEvents {
  void (*element_draw)(PinballPlay&, std::size_t index) = nullptr;
  void (*score)(PinballPlay&, std::size_t index) = nullptr;
  void (*tone)(std::uint32_t tone) = nullptr;
  void (*vibrate)(bool short_one) = nullptr;
  void (*ball_hide)(PinballPlay&) = nullptr;
};

struct PinballPlay {
  const PinballTableDef* def = nullptr;
  std::vector<PinballElement> elements;
  std::vector<std::uint8_t> flipper_state;
  std::uint8_t flipper_count = 0;
  std::int32_t x = 0, y = 0, nx = 0, ny = 0, vx = 0, vy = 0;
  std::uint8_t rail = 0;
  std::int16_t rail_pos = 0;
  std::uint8_t captured = 0;
  std::uint16_t capture_ms = 0;
  std::uint8_t kickbacks = 1;
  std::array<std::uint8_t, PINBALL_GROUPS> relight_pending{};
  PinballEvents events;
  // The last position the resolution moved the ball to (the game's ball move follows).
  std::int32_t moved_x = 0, moved_y = 0;
  bool moved = false;
};

struct PinballSegment {
  std::int32_t x1, y1, x2, y2;  // pixels, table coordinates (y downward)
  std::uint8_t flags;
};

std::int32_t pinball_clamp_speed(std::int32_t v);
std::uint32_t pinball_segment_count(const PinballPlay& p, const PinballElement& e);
// Segment i of element e at its current frame, or at `frame` when moving is set.
PinballSegment pinball_segment_get(const PinballPlay& p, const PinballElement& e, std::uint32_t i, bool moving,
                                   std::uint32_t frame);
bool pinball_box_overlap(const PinballPlay& p, const PinballElement& e);
bool pinball_segment_cross(const PinballPlay& p, const PinballSegment& s);

void pinball_physics_step(PinballPlay& p);
bool pinball_elements_test(PinballPlay& p, PinballHitList* hits);
bool pinball_flippers_test(PinballPlay& p, PinballHitList* hits);
// Resolves the list, moves the ball (moved_x, moved_y) and sets the velocity.
void pinball_hits_resolve(PinballPlay& p, PinballHitList* hits);
