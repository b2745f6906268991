// The player's one state record, shared by the files of the scene layer.
#pragma once

#include "gfx3d/scene/c3d.h"

enum : std::uint8_t { C3D_BUILDING = 0x01, C3D_READY = 0x02 };

struct C3dDeferred {
  C3dMatrixSlot slot;
  C3dNode* node;
};

struct C3dLevel {
  std::int32_t node;
  std::int32_t count;
};

struct C3dState {
  std::int32_t mode = C3D_MEM_NONE;
  std::int32_t limit = 0;
  std::int32_t used = 0;
  void* blocks = nullptr;
  std::uint8_t* pool = nullptr;
  C3dUserAllocator user = nullptr;
  C3dNode* nodes = nullptr;
  C3dNode* camera = nullptr;
  std::array<C3dNode*, C3D_MAX_LIGHTS> lights{};
  std::int32_t node_count = 0;
  std::int32_t node_capacity = 0;
  std::int32_t light_count = 0;
  std::uint32_t last_time = 0;
  std::uint32_t elapsed = 0;
  std::int16_t* vertex_scratch = nullptr;
  std::int8_t* normal_scratch = nullptr;
  std::int32_t error = 0;
  C3dRenderer renderer = nullptr;
  std::uint32_t marker = 0;
  std::uint8_t flags = 0;
  std::int32_t target_width = 0, target_height = 0;
  std::int32_t aspect = 0, inverse_aspect = 0;
  std::int16_t depth = 0;
  std::array<C3dLevel, C3D_LEVELS> levels{};
  std::int32_t largest_mesh = 0;
  std::int32_t mesh_count = 0;
  C3dDeferred* deferred = nullptr;
  std::int32_t deferred_count = 0;
};

C3dState& c3d_state();
