// The drawing under the scene: a game picture, line or box turned into the MMI's drawing on
// the screen bitmap, or pixel by pixel into a game's own off-screen buffer. UI task.
#pragma once
#include <cstdint>

#include "games/engine/games_scene.h"

inline constexpr int GAME_SCREEN_WIDTH = 96;
inline constexpr int GAME_SCREEN_HEIGHT = 65;
inline constexpr int GAME_BUFFER_WIDTH = 96;
inline constexpr int GAME_BUFFER_ROWS = 144;

// A game's off-screen picture: 96 columns in pages of 8 rows.
struct GameBuffer {
  std::uint8_t* bits;
  int width;
  int height;
};
// Part of a 1-bit page-format picture for the pixel blit.
struct GameBlitSource {
  const std::uint8_t* bits;
  int picture_width;
  int picture_height;
  int dst_x, dst_y;
  int src_x, src_y;
  int width, height;
  std::uint16_t op;
};

int game_screen_width();
int game_screen_height();
std::uint16_t games_raster_of_mode(std::uint16_t mode);
std::uint32_t games_pixel_op(int x, int y, std::uint16_t op, GameBuffer* buffer);
void games_pixel_blit(const GameBlitSource& source, GameBuffer* buffer);
void games_bitmap_draw(GameBuffer* buffer, const GameFrame* frame, int x, int y, std::uint16_t mode);
void games_line_draw(const GameObject* line, int ox, int oy);
void games_box_draw(const GameObject* box, int ox, int oy);
// Corner, width and height of the overlap of two rectangles; width and height 0 when apart.
void games_rect_intersect(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh, int* x, int* y, int* w,
                          int* h);
