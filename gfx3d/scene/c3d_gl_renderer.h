// The engine's renderer callback: scene commands onto the GL-like interface, which draws into
// the buffers the caller has bound. UI task only.
#pragma once

#include <cstdint>

#include "gfx3d/scene/c3d.h"

// Lights the renderer enables in one frame; a fifth is ignored.
inline constexpr int C3D_GL_MAX_LIGHTS = 4;

std::int32_t c3dGLRenderer(std::int32_t command, std::int32_t arg, void* ptr);
// Texture records the renderer holds (tests).
std::size_t c3d_gl_texture_count();
