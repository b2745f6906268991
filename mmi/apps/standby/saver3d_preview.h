// Application 197: the full-screen preview of a 3D gallery item or of a downloaded scene,
// one frame a tick on timer 119 until a scroll key or the back softkey. UI task only.
#pragma once
#include <cstdint>

#include "gfx3d/effects/ss3d.h"

inline constexpr std::uint16_t APPL_SAVER3D_PREVIEW = 197;

// The 3D engine (ss3d_start, ss3d_start_content, ss3d_next_frame, ss3d_stop); unset entries
// take the engine's own calls.
struct Saver3dEngine {
  bool (*start)(int n) = nullptr;
  bool (*start_content)(const Saver3dItem& item) = nullptr;
  Ss3dImage (*next_frame)() = nullptr;
  void (*stop)() = nullptr;
};
void saver3d_engine_set(const Saver3dEngine& engine);

std::uint16_t saver3d_preview_handler(std::uint16_t code);
void saver3d_preview_install();
