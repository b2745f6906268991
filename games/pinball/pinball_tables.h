// Pinball tables: the element types with their polygons, the two built-in table definitions
// and tables, and the parser of downloaded tables (challenge type 1). A parsed table owns
// every picture and list it refers to; a body that breaks any rule is refused whole. UI task.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "games/engine/games_scene.h"

inline constexpr std::uint16_t PINBALL_CHALLENGE_TYPE = 1;
inline constexpr std::uint16_t PINBALL_CHALLENGE_MAX = 2800;
inline constexpr std::size_t PINBALL_TYPE_COUNT = 13;
inline constexpr std::size_t PINBALL_FLIPPER_FRAMES = 5;
inline constexpr std::uint8_t PINBALL_BODY_FORMAT_LAST = 5;
inline constexpr std::size_t PINBALL_GROUPS = 15;
inline constexpr std::size_t PINBALL_SAVE_MAX = 250;
inline constexpr std::size_t PINBALL_SAVE_FIXED = 138;
inline constexpr std::uint8_t PINBALL_NO_SPRITE = 0x80;

// Element types.
inline constexpr std::uint8_t PB_BUMPER = 0, PB_FLIPPER = 1, PB_LIGHT = 2, PB_DROP = 3, PB_STANDUP = 4,
                              PB_SAUCER = 5, PB_SMALL_BUMPER = 6, PB_SLINGSHOT = 7, PB_GATE = 8, PB_KICKER = 9,
                              PB_POST = 10, PB_HOLE = 11, PB_KICKBACK = 12, PB_RAMP = 13, PB_WALLS = 20;

struct PinballPoint {
  std::int16_t x, y;
  std::uint8_t flags;
};

struct PinballElementType {
  std::uint32_t segments;
  const PinballPoint* polygon;
  std::uint16_t width, height;
  std::uint8_t bounce;
};
const PinballElementType& pinball_type(std::uint8_t type);
// Polygon of a flipper frame (0 to 4) and the second saucer polygon.
const PinballPoint* pinball_flipper_polygon(std::uint32_t frame);
const PinballPoint* pinball_saucer_polygon_side2();

// Element code: type, x, y, group (bits 24-27), side (bits 28-31).
constexpr std::uint32_t pinball_code(std::uint8_t type, std::uint8_t x, std::uint8_t y, std::uint8_t group = 0,
                                     std::uint8_t side = 0) {
  return type | static_cast<std::uint32_t>(x) << 8 | static_cast<std::uint32_t>(y) << 16 |
         static_cast<std::uint32_t>(group & 15) << 24 | static_cast<std::uint32_t>(side & 15) << 28;
}

struct PinballSprite {
  const GameFrame* picture;
  std::int8_t dx, dy;
};
struct PinballEntry {
  const PinballSprite* sprite;  // null when none
  std::uint32_t code;
};

struct PinballPathPoint {
  std::int16_t x, y;
};
struct PinballRamp {
  std::vector<PinballPathPoint> path;
  std::vector<PinballPoint> collision;  // segment count = points - 1
  const GameFrame* picture;
  std::int16_t origin_x, origin_y;
  std::uint8_t deceleration, acceleration, crest, entry_segment;
};

struct PinballTableDef {
  const PinballRamp* ramp = nullptr;
  std::vector<PinballPoint> walls;  // segment count = points - 1
  std::vector<PinballEntry> standard;  // the flippers first
  const GameFrame* picture = nullptr;
  std::int16_t entry_x = 0, entry_y = 0;
  std::uint8_t flipper_count = 0;
};

// A table ready to build: its definition, extra elements and what it owns.
struct PinballTable {
  const PinballTableDef* def = nullptr;
  std::vector<PinballEntry> extra;
  int builtin_row = -1;  // 0 or 1 for the built-in tables
  std::uint32_t id = 0;
  // Owned by a downloaded table.
  std::unique_ptr<PinballTableDef> own_def;
  std::unique_ptr<PinballRamp> own_ramp;
  std::vector<std::unique_ptr<GameFrame>> frames;
  std::vector<std::vector<std::uint8_t>> bytes;
  std::vector<std::unique_ptr<PinballSprite>> sprites;
};

struct PinballBuiltin {
  std::uint32_t id;
  std::uint32_t option_text;
  std::vector<PinballEntry> extra;
  std::array<PinballSprite, 2> decorations;  // picture null when absent
};

// The pictures the tables use; false when one is missing from the games' data.
bool pinball_table_pictures_load();
const PinballTableDef& pinball_builtin_def(std::size_t index);
const PinballBuiltin* pinball_builtin_find(std::uint32_t id, int* row);

// A stored challenge of type 1 (name, id, type, format, body) into a table; false when any
// count, index or length does not fit the data or a rule of the tables is broken.
bool pinball_table_parse(const std::uint8_t* data, std::size_t size, PinballTable* out);
// The checks every table passes before play (built-in ones too): element types known, the
// flippers first, no zero-length segment, a ramp whose entry segment has a slope, a save
// record within its size.
bool pinball_table_check(const PinballTable& table);
std::size_t pinball_table_element_count(const PinballTable& table);
