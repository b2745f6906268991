// A context with a 32 x 16 luminance target and 16-bit depth, drawing short positions given in
// eighths of a pixel from the window's top left corner through an orthographic projection.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/raster/gl_draw.h"

class RasterTest : public ::testing::Test {
 public:
  static constexpr int kW = 32, kH = 16;

 protected:
  void SetUp() override {
    glContextInit(memory_.data(), memory_.size());
    glTargetSize(GL_LUMINANCE8, kW, kH);
    glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_LUMINANCE8, frame_.data(), kW);
    glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, depth_.data(), 2 * kW);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // x 0..256 eighths to the window's width, y 0..128 eighths from the top row down.
    const float ortho[16] = {2.0f / (8 * kW), 0, 0, 0, 0, -2.0f / (8 * kH), 0, 0, 0, 0, -0.01f, 0, -1, 1, 0, 1};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(ortho);
    glMatrixMode(GL_MODELVIEW);
    glEnableClientState(GL_VERTEX_ARRAY);
  }
  void TearDown() override { glContextRelease(); }
  void positions(const std::vector<std::int16_t>& p) {
    positions_ = p;
    glVertexPointer(3, GL_SHORT, 0, positions_.data());
  }
  void draw(GLenum mode, const std::vector<std::uint8_t>& idx) {
    indices_ = idx;
    glDrawElements(mode, static_cast<GLsizei>(indices_.size()), GL_UNSIGNED_BYTE, indices_.data());
  }
  int covered() const {
    int n = 0;
    for (auto b : frame_) n += b != 0;
    return n;
  }
  std::string picture() const {
    std::string s;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) s += frame_[y * kW + x] ? '#' : '.';
      s += '\n';
    }
    return s;
  }
  alignas(8) std::array<std::uint8_t, kContextMemoryMinimum> memory_{};
  std::array<std::uint8_t, kW * kH> frame_{};
  std::array<std::uint16_t, kW * kH> depth_{};
  std::vector<std::int16_t> positions_;
  std::vector<std::uint8_t> indices_;
};
