// The games' scene: a tree of layers, bitmaps, lines and boxes under one root layer that
// stands for the screen, taken from pools of fixed blocks and redrawn whole on the redraw
// request. Games hold plain pointers; every operation checks the handle first. UI task.
#pragma once
#include <cstddef>
#include <cstdint>

inline constexpr std::uint16_t GAME_OBJ_LAYER = 2;
inline constexpr std::uint16_t GAME_OBJ_BITMAP = 4;
inline constexpr std::uint16_t GAME_OBJ_SHAPE_TAKEN = 5;  // a shape slot before its creator sets the type
inline constexpr std::uint16_t GAME_OBJ_LINE = 6;
inline constexpr std::uint16_t GAME_OBJ_BOX = 7;
inline constexpr std::uint16_t GAME_OBJ_ROOT = 0xFFFF;

inline constexpr std::uint16_t GAME_MODE_HIDDEN = 0;
inline constexpr std::uint16_t GAME_MODE_DRAW = 16;

// One picture of a bitmap object, in the display's page format (constant data of the game).
struct GameFrame {
  std::uint16_t width;
  std::uint16_t height;
  std::uint32_t format;  // 1: one bit per pixel
  const std::uint8_t* bits;
  const std::uint8_t* mask;
  std::uint32_t reserved;
  std::uint32_t and_flag;
};

struct GameObject {
  std::uint16_t type = 0;
  std::uint16_t mode = 0;
  GameObject* parent = nullptr;
  GameObject* next = nullptr;
  GameObject* prev = nullptr;
  // Layers and the root.
  std::uint32_t child_count = 0;
  GameObject* first = nullptr;
  GameObject* last = nullptr;
  // Layers, bitmaps and boxes: the position; lines: the start point.
  std::int16_t x = 0, y = 0;
  std::int16_t width = 0, height = 0;  // layers and boxes
  // Bitmaps.
  const GameFrame* frames = nullptr;
  std::uint16_t frame_count = 0, frame = 0;
  // Lines and boxes.
  std::uint32_t style = 0;  // a line's style, a box's fill value; kept, not drawn
  std::uint32_t pattern_length = 0;
  std::int16_t x1 = 0, y1 = 0;  // a line's end point
  std::uint16_t thickness = 0;
  const std::uint8_t* pattern = nullptr;
};

// Positions travel as one word: x in the low 16 bits, y in the high 16 bits, both signed.
constexpr std::uint32_t game_pos(int x, int y) {
  return static_cast<std::uint16_t>(x) | static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16;
}
constexpr std::int16_t game_pos_x(std::uint32_t p) { return static_cast<std::int16_t>(p & 0xFFFF); }
constexpr std::int16_t game_pos_y(std::uint32_t p) { return static_cast<std::int16_t>(p >> 16); }

inline constexpr std::size_t GAME_POOL_BITMAP_SLOTS = 10;
inline constexpr std::size_t GAME_POOL_SHAPE_SLOTS = 10;
inline constexpr std::size_t GAME_POOL_LAYER_SLOTS = 3;
enum class GamePoolKind { kBitmaps, kShapes, kLayers };

// Engine side: the pools with one empty block each (false when memory fails), their release,
// and the number of blocks a pool holds.
bool games_pools_create();
void games_pools_release();
std::size_t games_pool_blocks(GamePoolKind pool);
// The root layer empty again, 96 by 65.
void games_scene_reset();
// Clears the screen, draws the tree and asks for a display update.
void games_scene_draw();

bool games_object_check(const GameObject* object, bool* is_container);
GameObject* game_root_layer();
GameObject* game_layer_create(GameObject* container, std::uint16_t mode, std::uint32_t pos, std::int16_t width,
                              std::int16_t height);
GameObject* game_bitmap_create(GameObject* container, std::uint16_t mode, std::uint32_t pos, const GameFrame* frames,
                               std::uint16_t count);
GameObject* game_line_create(GameObject* container, std::uint16_t mode, std::uint32_t start, std::uint32_t end,
                             std::uint32_t style, const std::uint8_t* pattern, std::uint32_t pattern_length,
                             std::uint16_t thickness);
GameObject* game_box_create(GameObject* container, std::uint16_t mode, std::uint32_t pos, std::int16_t width,
                            std::int16_t height, std::uint32_t fill, const std::uint8_t* pattern,
                            std::uint32_t pattern_length, std::uint16_t frame);
std::uint32_t game_object_delete(GameObject* object);
std::uint16_t game_object_mode_get(const GameObject* object);
std::uint32_t game_object_mode_set(GameObject* object, std::uint16_t mode);
std::uint32_t game_object_pos_get(const GameObject* object);
std::uint32_t game_object_pos_set(GameObject* object, std::uint32_t pos);
std::uint32_t game_object_move(GameObject* object, int dx, int dy);
std::uint32_t game_object_attach(GameObject* object, GameObject* container, GameObject* sibling);
GameObject* game_layer_last(GameObject* container);
std::uint32_t game_line_get(const GameObject* line, std::uint32_t* start, std::uint32_t* end);
std::uint32_t game_line_set(GameObject* line, std::uint32_t start, std::uint32_t end);
std::uint32_t game_bitmap_frame_get(const GameObject* bitmap, std::uint16_t* frame);
std::uint32_t game_bitmap_frame_set(GameObject* bitmap, std::uint16_t n);
std::uint32_t game_bitmap_frame_step(GameObject* bitmap, int forward);
std::uint32_t game_bitmap_frames_set(GameObject* bitmap, const GameFrame* frames, std::uint16_t count);
