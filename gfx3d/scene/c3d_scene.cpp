// The player's state, its memory modes, the build protocol and the per-frame walk.
#include <cstdlib>
#include <cstring>

#include "gfx3d/scene/c3d.h"
#include "gfx3d/scene/c3d_state.h"

namespace {

C3dState g;

std::int32_t empty_renderer(std::int32_t, std::int32_t, void*) { return 0; }

std::uint64_t round_up(std::uint64_t n) { return (n + C3D_ALIGN - 1) & ~std::uint64_t{C3D_ALIGN - 1}; }

void release_memory() {
  switch (g.mode) {
    case C3D_MEM_POOL:
      break;
    case C3D_MEM_HEAP:
      while (g.blocks) {
        void* previous = *static_cast<void**>(g.blocks);
        std::free(g.blocks);
        g.blocks = previous;
      }
      break;
    case C3D_MEM_USER:
      if (g.user) g.user(1, 0);
      break;
    default:
      break;
  }
  g.used = 0;
}

bool install_mode(std::int32_t mode, std::intptr_t a, void* b) {
  g.mode = mode;
  g.used = 0;
  g.blocks = nullptr;
  g.pool = nullptr;
  g.user = nullptr;
  switch (mode) {
    case C3D_MEM_NONE:
      g.limit = 0;
      return true;
    case C3D_MEM_POOL: {
      if (a <= 0 || !b) break;
      // The pool starts at the first aligned byte and keeps only what lies inside the caller's block.
      const auto base = reinterpret_cast<std::uintptr_t>(b);
      const std::uintptr_t aligned = (base + C3D_ALIGN - 1) & ~std::uintptr_t{C3D_ALIGN - 1};
      const std::intptr_t size = a - static_cast<std::intptr_t>(aligned - base);
      if (size <= 0 || size > INT32_MAX) break;
      g.limit = static_cast<std::int32_t>(size & ~std::intptr_t{C3D_ALIGN - 1});
      g.pool = reinterpret_cast<std::uint8_t*>(aligned);
      return true;
    }
    case C3D_MEM_HEAP:
      if (a < 0 || a > INT32_MAX) break;
      g.limit = static_cast<std::int32_t>(a);
      return true;
    case C3D_MEM_USER:
      if (a < 0 || a > INT32_MAX || !b) break;
      g.limit = static_cast<std::int32_t>(a);
      g.user = reinterpret_cast<C3dUserAllocator>(b);
      return true;
    default:
      c3dSetError(C3D_ERR_BAD_MODE);
      g.mode = C3D_MEM_NONE;
      return false;
  }
  c3dSetError(C3D_ERR_BAD_ARGUMENT);
  g.mode = C3D_MEM_NONE;
  return false;
}

bool initialised() { return g.marker == C3D_MARKER; }

bool need_marker() {
  if (initialised()) return true;
  c3dSetError(C3D_ERR_STATE);
  return false;
}

// A node slot for an add, counted as a child of the innermost open group.
C3dNode* new_node(std::uint16_t kind, std::int32_t* index) {
  if (!need_marker()) return nullptr;
  if (!(g.flags & C3D_BUILDING)) {
    c3dSetError(C3D_ERR_STATE);
    return nullptr;
  }
  if (g.node_count >= g.node_capacity) {
    c3dSetError(C3D_ERR_RANGE);
    return nullptr;
  }
  *index = g.node_count++;
  C3dNode* n = &g.nodes[*index];
  n->kind = kind;
  n->scale = {1, 1, 1};
  ++g.levels[static_cast<std::size_t>(g.depth)].count;
  return n;
}

void send(std::int32_t command, std::int32_t arg, void* ptr) { g.renderer(command, arg, ptr); }

void node_transform(C3dNode& n) {
  if (n.transform & C3D_TF_ROTATION) {
    auto m = quat_matrix(n.rotation);
    if (n.transform & C3D_TF_TRANSLATION)
      for (int i = 0; i < 3; ++i) m[static_cast<std::size_t>(12 + i)] = n.translation[static_cast<std::size_t>(i)] * 65536;
    send(C3D_CMD_MULT_MATRIX, 0, m.data());
  } else if (n.transform & C3D_TF_TRANSLATION) {
    std::array<std::int32_t, 3> t = {n.translation[0] * 65536, n.translation[1] * 65536, n.translation[2] * 65536};
    send(C3D_CMD_TRANSLATE, 0, t.data());
  }
  if (n.transform & C3D_TF_SCALE) {
    std::array<float, 3> s = n.scale;
    if (n.transform & C3D_TF_UNIFORM) s = {n.scale[0], n.scale[0], n.scale[0]};
    send(C3D_CMD_SCALE, 0, s.data());
  }
}

std::int64_t camera_extent(std::int64_t side, std::int32_t zoom, std::int64_t ratio) {
  if (zoom == 32767) return side * ratio;
  return (((side * ratio) >> 15) & ~std::int64_t{1}) * zoom;
}

void camera_setup(C3dNode& cam) {
  c3d_advance(cam, g.elapsed);
  C3dProjection p{};
  p.near_plane = cam.near_plane * 65536;
  p.far_plane = cam.far_plane * 65536;
  std::int64_t w, h;
  if (g.aspect > cam.aspect) {
    h = cam.zoom == 32767 ? std::int64_t{cam.height} * 65536 : std::int64_t{cam.height} * cam.zoom * 2;
    w = camera_extent(cam.height, cam.zoom, g.aspect);
  } else {
    w = cam.zoom == 32767 ? std::int64_t{cam.width} * 65536 : std::int64_t{cam.width} * cam.zoom * 2;
    h = camera_extent(cam.width, cam.zoom, g.inverse_aspect);
  }
  p.width = static_cast<std::int32_t>(w);
  p.height = static_cast<std::int32_t>(h);
  send(C3D_CMD_PROJECTION, 0, &p);
  if (cam.transform & C3D_TF_SCALE) {
    std::array<float, 3> s = cam.scale;
    if (cam.transform & C3D_TF_UNIFORM) s = {cam.scale[0], cam.scale[0], cam.scale[0]};
    for (float& v : s) v = v != 0 ? 1 / v : 0;
    send(C3D_CMD_SCALE, 0, s.data());
  }
  if (cam.transform & C3D_TF_ROTATION) {
    auto m = quat_matrix(quat_conjugate(cam.rotation));
    send(C3D_CMD_MULT_MATRIX, 0, m.data());
  }
  if (cam.transform & C3D_TF_TRANSLATION) {
    std::array<std::int32_t, 3> t = {-cam.translation[0] * 65536, -cam.translation[1] * 65536, -cam.translation[2] * 65536};
    send(C3D_CMD_TRANSLATE, 0, t.data());
  }
}

void light_setup(C3dNode& light) {
  c3d_advance(light, g.elapsed);
  send(C3D_CMD_PUSH, 0, nullptr);
  node_transform(light);
  std::array<std::int32_t, 4> c = {light.colour[0] * static_cast<std::int32_t>(light.intensity),
                                   light.colour[1] * static_cast<std::int32_t>(light.intensity),
                                   light.colour[2] * static_cast<std::int32_t>(light.intensity), 65536};
  send(C3D_CMD_LIGHT, 0, c.data());
  send(C3D_CMD_POP, 0, nullptr);
}

}  // namespace

C3dState& c3d_state() { return g; }

void c3dSetError(std::int32_t code) {
  if (g.error == 0) g.error = code;
}

std::int32_t c3dGetError() {
  const std::int32_t e = g.error;
  g.error = 0;
  return e;
}

void c3dSetAspect(std::int32_t width, std::int32_t height, std::int32_t pixel_aspect) {
  if (!need_marker()) return;
  if (width < 0 || height < 0 || pixel_aspect <= 0 || height == 0) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return;
  }
  g.target_width = width;
  g.target_height = height;
  const float x = static_cast<float>(width * static_cast<std::int64_t>(pixel_aspect)) / (static_cast<float>(height) * 65536.0f);
  g.aspect = static_cast<std::int32_t>(x * 65536.0f);
  g.inverse_aspect = x > 0 ? static_cast<std::int32_t>(65536.0f / x) : 0;
}

bool c3dInit(std::int32_t mode, std::intptr_t a, void* b) {
  if (initialised()) {
    c3dSetError(C3D_ERR_STATE);
    return false;
  }
  g = C3dState{};
  g.marker = C3D_MARKER;
  g.renderer = empty_renderer;
  c3dSetAspect(C3D_TARGET_WIDTH, C3D_TARGET_HEIGHT, C3D_PIXEL_ASPECT);
  if (!install_mode(mode, a, b)) {
    g.marker = 0;
    return false;
  }
  return true;
}

void c3dExit() {
  if (g.nodes) c3dDeleteScene();
  if (g.used != 0) release_memory();
  g.marker = 0;
}

void c3dSetRenderer(C3dRenderer fn) {
  if (!need_marker()) return;
  send(C3D_CMD_RELEASE, 0, nullptr);
  if (!fn) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return;
  }
  g.renderer = fn;
  send(C3D_CMD_SETUP, 0, nullptr);
}

void* c3d_alloc(std::uint64_t size) {
  const std::uint64_t n = round_up(size == 0 ? 1 : size);
  void* p = nullptr;
  switch (g.mode) {
    case C3D_MEM_POOL:
      if (n <= static_cast<std::uint64_t>(g.limit - g.used)) {
        p = g.pool + g.used;
        g.used += static_cast<std::int32_t>(n);
      }
      break;
    case C3D_MEM_HEAP: {
      const std::uint64_t total = n + C3D_ALIGN;
      if (g.limit != 0 && static_cast<std::uint64_t>(g.used) + n > static_cast<std::uint64_t>(g.limit)) break;
      if (static_cast<std::uint64_t>(g.used) + total > INT32_MAX) break;
      void* block = std::malloc(total);
      if (!block) break;
      *static_cast<void**>(block) = g.blocks;
      g.blocks = block;
      g.used += static_cast<std::int32_t>(total);
      p = static_cast<std::uint8_t*>(block) + C3D_ALIGN;
      break;
    }
    case C3D_MEM_USER:
      if (g.limit != 0 && static_cast<std::uint64_t>(g.used) + n > static_cast<std::uint64_t>(g.limit)) break;
      if (static_cast<std::uint64_t>(g.used) + n > INT32_MAX || !g.user) break;
      p = g.user(0, static_cast<std::int32_t>(n));
      if (p) g.used += static_cast<std::int32_t>(n);
      break;
    default:
      break;
  }
  if (!p) {
    c3dSetError(C3D_ERR_NO_MEMORY);
    return nullptr;
  }
  std::memset(p, 0, n);
  return p;
}

void c3d_create_scene(std::int32_t capacity) {
  if (!need_marker()) return;
  if (g.nodes) {
    c3dSetError(C3D_ERR_STATE);
    return;
  }
  if (capacity <= 0) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return;
  }
  auto* nodes = static_cast<C3dNode*>(c3d_alloc(static_cast<std::uint64_t>(capacity) * sizeof(C3dNode)));
  if (!nodes) return;
  for (std::int32_t i = 0; i < capacity; ++i) new (&nodes[i]) C3dNode{};
  g.nodes = nodes;
  g.node_capacity = capacity;
}

void c3d_start_build() {
  if (!need_marker()) return;
  if (!g.nodes || (g.flags & C3D_BUILDING)) {
    c3dSetError(C3D_ERR_STATE);
    return;
  }
  g.flags |= C3D_BUILDING;
  g.depth = 0;
  g.levels = {};
  send(C3D_CMD_SETUP, 0, nullptr);
}

std::int32_t c3d_begin_group() {
  if (!need_marker()) return 0;
  if ((g.flags & C3D_BUILDING) && g.depth >= C3D_MAX_GROUP_DEPTH) {
    c3dSetError(C3D_ERR_RANGE);
    return 0;
  }
  std::int32_t index = 0;
  C3dNode* n = new_node(C3D_NODE_GROUP, &index);
  if (!n) return 0;
  ++g.depth;
  g.levels[static_cast<std::size_t>(g.depth)] = {index, 0};
  return index;
}

void c3d_end_group() {
  if (!need_marker()) return;
  if (!(g.flags & C3D_BUILDING)) {
    c3dSetError(C3D_ERR_STATE);
    return;
  }
  if (g.depth == 0) {
    c3dSetError(C3D_ERR_RANGE);
    return;
  }
  const auto& level = g.levels[static_cast<std::size_t>(g.depth)];
  if (level.count == 0 || level.count > 32767) {
    c3dSetError(C3D_ERR_STATE);
    return;
  }
  g.nodes[level.node].child_count = static_cast<std::int16_t>(level.count);
  --g.depth;
}

std::int32_t c3d_open_groups() { return g.depth; }

void c3d_finish_build() {
  if (!need_marker()) return;
  if (!(g.flags & C3D_BUILDING)) {
    c3dSetError(C3D_ERR_STATE);
    return;
  }
  if (g.depth != 0) {
    c3dSetError(C3D_ERR_RANGE);
    return;
  }
  const std::uint64_t largest = g.largest_mesh > 0 ? static_cast<std::uint64_t>(g.largest_mesh) : 1;
  g.vertex_scratch = static_cast<std::int16_t*>(c3d_alloc(largest * 6));
  if (!g.vertex_scratch) return;
  g.normal_scratch = static_cast<std::int8_t*>(c3d_alloc(largest * 3));
  if (!g.normal_scratch) return;
  if (g.mesh_count > 0) {
    g.deferred = static_cast<C3dDeferred*>(c3d_alloc(static_cast<std::uint64_t>(g.mesh_count) * sizeof(C3dDeferred)));
    if (!g.deferred) return;
  }
  g.flags = static_cast<std::uint8_t>((g.flags & ~C3D_BUILDING) | C3D_READY);
}

std::int32_t c3d_add_mesh_node(C3dMesh* mesh, C3dMaterial* material, bool mirrored) {
  std::int32_t index = 0;
  C3dNode* n = new_node(C3D_NODE_MESH, &index);
  if (!n) return 0;
  n->mesh = mesh;
  n->material = material;
  n->frame = mirrored ? C3D_FRAME_MIRRORED : 0;
  if (material && (material->flags & C3D_MAT_BLEND_MASK) != 0) n->transform |= C3D_TF_DEFERRED;
  if (mesh && mesh->vertex_count > g.largest_mesh) g.largest_mesh = mesh->vertex_count;
  ++g.mesh_count;
  return index;
}

std::int32_t c3d_add_camera(std::int32_t width, std::int32_t height, std::int32_t near_plane, std::int32_t far_plane) {
  if (!need_marker()) return 0;
  if (width <= 0 || height <= 0 || near_plane <= 0 || near_plane >= far_plane || width > 32767 || height > 32767 ||
      far_plane > 32767) {
    c3dSetError(C3D_ERR_BAD_ARGUMENT);
    return 0;
  }
  if ((g.flags & C3D_BUILDING) && (g.depth != 0 || g.camera)) {
    c3dSetError(C3D_ERR_STATE);
    return 0;
  }
  std::int32_t index = 0;
  C3dNode* n = new_node(C3D_NODE_CAMERA, &index);
  if (!n) return 0;
  n->width = static_cast<std::int16_t>(width);
  n->height = static_cast<std::int16_t>(height);
  n->near_plane = static_cast<std::int16_t>(near_plane);
  n->far_plane = static_cast<std::int16_t>(far_plane);
  n->zoom = 32767;
  n->aspect = static_cast<std::int32_t>(std::int64_t{width} * 65536 / height);
  g.camera = n;
  return index;
}

std::int32_t c3d_add_light(const C3dColour& colour, std::uint32_t intensity) {
  if (!need_marker()) return 0;
  if (g.flags & C3D_BUILDING) {
    if (g.light_count >= C3D_MAX_LIGHTS) {
      c3dSetError(C3D_ERR_RANGE);
      return 0;
    }
    if (g.depth != 0) {
      c3dSetError(C3D_ERR_STATE);
      return 0;
    }
  }
  std::int32_t index = 0;
  C3dNode* n = new_node(C3D_NODE_LIGHT, &index);
  if (!n) return 0;
  n->colour = colour;
  n->intensity = static_cast<std::uint16_t>(intensity);
  g.lights[static_cast<std::size_t>(g.light_count++)] = n;
  return index;
}

void c3d_set_transform(std::int32_t index, const std::array<std::int16_t, 3>* translation, const C3dQuat* rotation,
                       const std::array<float, 3>* scale) {
  if (!need_marker()) return;
  if (index < 0 || index >= g.node_count) {
    c3dSetError(C3D_ERR_RANGE);
    return;
  }
  C3dNode& n = g.nodes[index];
  if (translation) {
    n.translation = *translation;
    n.transform |= C3D_TF_TRANSLATION;
  }
  if (rotation) {
    n.rotation = *rotation;
    n.transform |= C3D_TF_ROTATION;
  }
  if (scale) {
    n.scale = *scale;
    n.transform |= C3D_TF_SCALE;
    if (n.scale[0] == n.scale[1] && n.scale[1] == n.scale[2]) n.transform |= C3D_TF_UNIFORM;
    else n.transform &= static_cast<std::uint8_t>(~C3D_TF_UNIFORM);
  }
}

void c3dDeleteScene() {
  if (!g.nodes) {
    c3dSetError(C3D_ERR_STATE);
    return;
  }
  send(C3D_CMD_RELEASE, 0, nullptr);
  if (g.mode != C3D_MEM_NONE) release_memory();
  g.used = 0;
  g.nodes = nullptr;
  g.camera = nullptr;
  g.lights = {};
  g.node_count = g.node_capacity = g.light_count = 0;
  g.last_time = 0;
  g.vertex_scratch = nullptr;
  g.normal_scratch = nullptr;
  g.deferred = nullptr;
  g.deferred_count = 0;
  g.largest_mesh = 0;
  g.mesh_count = 0;
  g.depth = 0;
  g.flags = 0;
}

void c3dDrawScene(std::uint32_t time) {
  if (!initialised() || !(g.flags & C3D_READY)) {
    c3dSetError(C3D_ERR_STATE);
    return;
  }
  g.elapsed = time >= g.last_time ? time - g.last_time : 0;
  send(C3D_CMD_BEGIN_FRAME, 0, nullptr);
  if (g.camera) camera_setup(*g.camera);
  for (std::int32_t i = 0; i < g.light_count; ++i) light_setup(*g.lights[static_cast<std::size_t>(i)]);
  g.deferred_count = 0;

  std::array<std::int32_t, C3D_LEVELS + 1> counter{};
  int level = 0;
  counter[0] = g.node_count;
  for (std::int32_t i = 0; i < g.node_count; ++i) {
    C3dNode& n = g.nodes[i];
    if ((n.kind == C3D_NODE_GROUP || n.kind == C3D_NODE_MESH) && n.animations) c3d_advance(n, g.elapsed);
    if (n.kind == C3D_NODE_GROUP && level < C3D_LEVELS) {
      ++level;
      counter[static_cast<std::size_t>(level)] = n.child_count;
      send(C3D_CMD_PUSH, 0, nullptr);
      node_transform(n);
    } else if (n.kind == C3D_NODE_MESH) {
      send(C3D_CMD_PUSH, 0, nullptr);
      node_transform(n);
      if ((n.transform & C3D_TF_DEFERRED) && g.deferred && g.deferred_count < g.mesh_count) {
        C3dDeferred& d = g.deferred[g.deferred_count++];
        d.node = &n;
        send(C3D_CMD_SAVE_MATRIX, 0, d.slot.bytes.data());
      } else {
        c3d_draw_mesh_node(n);
      }
      send(C3D_CMD_POP, 0, nullptr);
    }
    while (level > 0 && counter[static_cast<std::size_t>(level)] == 0) {
      send(C3D_CMD_POP, 0, nullptr);
      --level;
    }
    --counter[static_cast<std::size_t>(level)];
  }
  while (level > 0) {  // a scene whose counts run out early still leaves the stack as it found it
    send(C3D_CMD_POP, 0, nullptr);
    --level;
  }
  send(C3D_CMD_PUSH, 0, nullptr);
  for (std::int32_t i = 0; i < g.deferred_count; ++i) {
    C3dDeferred& d = g.deferred[i];
    send(C3D_CMD_LOAD_MATRIX, (d.node->frame & C3D_FRAME_MIRRORED) ? 1 : 0, d.slot.bytes.data());
    c3d_draw_mesh_node(*d.node);
  }
  send(C3D_CMD_POP, 0, nullptr);
  g.last_time = time;
}

bool c3d_scene_exists() { return g.nodes != nullptr; }
bool c3d_scene_ready() { return (g.flags & C3D_READY) != 0; }
std::int32_t c3d_node_count() { return g.node_count; }
C3dNode* c3d_node(std::int32_t index) { return index >= 0 && index < g.node_count ? &g.nodes[index] : nullptr; }
std::int32_t c3d_memory_used() { return g.used; }
std::int32_t c3d_aspect() { return g.aspect; }
std::int32_t c3d_inverse_aspect() { return g.inverse_aspect; }
