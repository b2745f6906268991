// A fresh context over its own memory for each test, with a small luminance target.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "gfx3d/gl/gl_api.h"

class GlContextTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 16, kHeight = 8;
  void SetUp() override {
    glContextInit(memory_.data(), memory_.size());
    glGetError();
    glTargetSize(GL_LUMINANCE8, kWidth, kHeight);
  }
  void TearDown() override { glContextRelease(); }
  alignas(8) std::array<std::uint8_t, kContextMemoryMinimum> memory_{};
};
