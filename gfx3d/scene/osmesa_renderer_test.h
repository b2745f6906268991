// The frame tests' oracle: the scene commands drawn by OSMesa's software OpenGL instead of
// this engine, into a 96 x 64 frame of the red channel, row 0 at the top.
#pragma once

#include <array>
#include <cstdint>

inline constexpr int kSceneFrameWidth = 96, kSceneFrameHeight = 64;
using SceneFrame = std::array<std::uint8_t, kSceneFrameWidth * kSceneFrameHeight>;

// Makes the context current over its own buffer with the given clear colour; false without OSMesa.
bool osmesa_begin(std::uint8_t clear_r, std::uint8_t clear_g, std::uint8_t clear_b);
std::int32_t osmesa_renderer(std::int32_t command, std::int32_t arg, void* ptr);
// Copies the frame out and destroys the context.
void osmesa_end(SceneFrame& frame);
