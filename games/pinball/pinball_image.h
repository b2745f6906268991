// The pinball game's off-screen images (playfield and status bar) and what composes them: a
// picture copied in whole or in part, scaled and mirrored on request, and lines. UI task.
#pragma once
#include <cstddef>
#include <cstdint>

#include "games/engine/games_scene.h"

// A target image: the layout of a GameFrame whose planes the game writes. Its rows are
// 96 columns wide in pages of 8 rows, as the engine's off-screen drawing expects.
struct PinballImage {
  std::uint16_t width;
  std::uint16_t height;
  std::uint32_t format;
  std::uint8_t* bits;
  std::uint8_t* mask;
  std::uint32_t reserved;
  std::uint32_t and_flag;
};

inline constexpr std::uint32_t PINBALL_MIRROR_X = 1;
inline constexpr std::uint32_t PINBALL_MIRROR_Y = 2;

std::uint32_t pinball_image_blit(PinballImage* target, const GameFrame* source, std::uint16_t mode, std::uint32_t pos,
                                 int width, int height, std::uint32_t src_offset, int src_width, int src_height,
                                 std::uint32_t value, std::uint32_t flags);
std::uint32_t pinball_image_line(PinballImage* target, std::uint16_t mode, std::uint32_t start, std::uint32_t end,
                                 std::uint32_t value, const std::uint8_t* pattern, std::uint32_t pattern_length,
                                 std::uint16_t thickness);
// A width x height part of a 1-bit picture from (x, y) of the offset; out holds
// width * ((height - 1) / 8 + 1) bytes.
void pinball_image_cut(std::uint8_t* out, const GameFrame* source, std::uint32_t offset, int height, int width);
void pinball_scale_1bit(const std::uint8_t* src, std::uint8_t* dst, int a, int b, int w, int h, std::uint32_t flags);
void pinball_scale_2bit(const std::uint8_t* src, std::uint8_t* dst, int a, int b, int w, int h, std::uint32_t flags);
// How many temporary buffers blits have made so far (a direct draw makes none).
std::size_t pinball_image_temporaries();
