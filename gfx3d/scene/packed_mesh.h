// The packed mesh block of a scene file's geometry record: triangle strips coded against a
// cache of recent vertices, and per-vertex attributes coded as deltas, read least significant
// bit first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gfx3d/scene/c3d.h"

inline constexpr int PACKED_CACHE_SLOTS = 32;

// Decodes the block into frame 0 of a new mesh with `frames` frames (0: a static mesh).
// Null when the block is malformed; only the mesh allocation can latch an error.
C3dMesh* packed_mesh_decode(const std::uint8_t* block, std::size_t length, std::uint32_t frames);
