// The scene layer: one process-wide scene player. It loads a scene file, animates its nodes
// and draws them through a renderer callback. UI task only; no locks. Errors are latched
// (the first one wins) and read with c3dGetError; nothing aborts or traces.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gfx3d/scene/c3d_math.h"

enum C3dError : std::int32_t {
  C3D_ERR_NONE = 0,
  C3D_ERR_NO_MEMORY = 1,
  C3D_ERR_RANGE = 2,
  C3D_ERR_BAD_MODE = 3,
  C3D_ERR_BAD_ARGUMENT = 4,
  C3D_ERR_WRONG_KIND = 5,
  C3D_ERR_STATE = 6,
};

enum C3dMemMode : std::int32_t { C3D_MEM_NONE = 0, C3D_MEM_POOL = 1, C3D_MEM_HEAP = 2, C3D_MEM_USER = 3 };

enum C3dCommand : std::int32_t {
  C3D_CMD_SETUP = 0,
  C3D_CMD_RELEASE = 1,
  C3D_CMD_TEXTURE = 2,
  C3D_CMD_BEGIN_FRAME = 3,
  C3D_CMD_PROJECTION = 4,
  C3D_CMD_MATERIAL = 5,
  C3D_CMD_MULT_MATRIX = 6,
  C3D_CMD_ROTATE = 7,
  C3D_CMD_SCALE = 8,
  C3D_CMD_TRANSLATE = 9,
  C3D_CMD_SAVE_MATRIX = 10,
  C3D_CMD_LOAD_MATRIX = 11,
  C3D_CMD_PUSH = 12,
  C3D_CMD_POP = 13,
  C3D_CMD_LIGHT = 14,
  C3D_CMD_ARRAYS = 15,
  C3D_CMD_DRAW_STRIP = 16,
  C3D_CMD_DRAW_TRIANGLES = 17,
};

using C3dRenderer = std::int32_t (*)(std::int32_t command, std::int32_t arg, void* ptr);
// Mode 3's allocator: (0, n) gives a block of n bytes or null; (1, 0) releases every block.
using C3dUserAllocator = void* (*)(std::int32_t operation, std::int32_t size);

// Limits of the scene layer.
inline constexpr int C3D_MAX_GROUP_DEPTH = 15;  // groups open at once during a build
inline constexpr int C3D_LEVELS = C3D_MAX_GROUP_DEPTH + 1;
inline constexpr int C3D_MAX_LIGHTS = 4;
inline constexpr int C3D_MAX_FRAME = 0x7FF;  // 11 bits of a frame word
inline constexpr std::uint32_t C3D_MARKER = 0xAE35DA7E;
inline constexpr std::int32_t C3D_TARGET_WIDTH = 96, C3D_TARGET_HEIGHT = 65, C3D_PIXEL_ASPECT = 61420;
// Every block the memory modes hand out is rounded to this, so pointers inside stay aligned.
inline constexpr std::int32_t C3D_ALIGN = 8;

enum C3dNodeKind : std::uint16_t { C3D_NODE_GROUP = 1, C3D_NODE_MESH = 2, C3D_NODE_CAMERA = 0x4001, C3D_NODE_LIGHT = 0x4002 };
enum : std::uint8_t {
  C3D_TF_TRANSLATION = 0x01, C3D_TF_ROTATION = 0x02, C3D_TF_SCALE = 0x04, C3D_TF_UNIFORM = 0x08, C3D_TF_DEFERRED = 0x20,
};
// Frame word of a mesh node.
inline constexpr std::uint32_t C3D_FRAME_MIRRORED = 1u << 30;

// Attribute flags of a mesh.
enum : std::uint16_t { C3D_MESH_NORMALS = 0x0001, C3D_MESH_TEXCOORDS = 0x0010, C3D_MESH_COLOURS = 0x1000 };
enum : std::uint32_t { C3D_MESH_STATIC = 0, C3D_MESH_MORPH = 1 };

enum : std::int32_t {
  C3D_PROP_ROTATION = 0, C3D_PROP_UNIFORM_SCALE = 1, C3D_PROP_TRANSLATION = 2, C3D_PROP_MORPH_FRAME = 3,
  C3D_PROP_LIGHT_INTENSITY = 4, C3D_PROP_CAMERA_ZOOM = 5, C3D_PROP_SCALE = 7,
};

struct C3dMesh {
  std::uint32_t flags;  // low 7 bits: kind
  float scale;
  std::uint16_t vertex_count;
  std::uint32_t index_slots;
  std::uint32_t index_count;
  std::uint16_t strip_count;
  std::uint16_t frame_count;
  std::uint16_t attributes;
  std::uint8_t colour_components;
  std::uint16_t* indices;
  std::uint16_t* strips;  // start, length per strip
  std::int16_t* positions;  // 3 per vertex per frame
  std::uint8_t* colours;    // 1 per vertex
  std::int8_t* normals;     // 3 per vertex per frame, or null
  std::int16_t* texcoords;  // 2 per vertex, 8.8
};

struct C3dTexture {
  std::int32_t level_count;
  std::uint8_t* texels;
  std::uint32_t handle;  // the renderer's texture number; 0 until uploaded
  std::uint16_t width, height;
  std::uint16_t kind;  // 1 luminance, 2 luminance 4 + alpha 4
};

enum : std::uint32_t {
  C3D_MAT_BLEND_MASK = 0x0003, C3D_MAT_ENV_SHIFT = 4, C3D_MAT_FLAT = 0x0100, C3D_MAT_NO_DEPTH = 0x0200,
  C3D_MAT_ALPHA_TEST = 0x0400, C3D_MAT_TWO_SIDED = 0x0800,
};

using C3dColour = std::array<std::uint8_t, 4>;  // r, g, b, a

struct C3dMaterial {
  C3dColour diffuse, specular, ambient, emission;
  std::int32_t shininess;
  std::uint32_t handle;  // the texture's renderer number, copied when first drawn
  std::uint32_t flags;
  C3dTexture* texture;
};

struct C3dKey {
  std::uint32_t duration;
  std::array<std::int16_t, 4> i;
  std::array<float, 3> f;
};

struct C3dTrack {
  std::int32_t property;
  std::int32_t key_count;
  C3dKey* keys;
};

struct C3dAnimation {
  C3dTrack* track;
  std::int32_t key;
  std::uint32_t time;
  std::int32_t kind;
  C3dAnimation* next;
  std::int32_t cached_key;  // -1: no cache
  C3dQuat cache, control_a, control_b;
};

struct C3dNode {
  std::uint16_t kind;
  std::uint8_t transform;
  C3dAnimation* animations;
  C3dQuat rotation;
  std::array<std::int16_t, 3> translation;
  std::array<float, 3> scale;
  // group
  std::int16_t child_count;
  // mesh node
  C3dMesh* mesh;
  C3dMaterial* material;
  std::uint32_t frame;
  // camera
  std::int16_t near_plane, far_plane, width, height, zoom;
  std::int32_t aspect;
  // light
  C3dColour colour;
  std::uint16_t intensity;
};

struct C3dSceneInfo {
  std::uint32_t background_mode;
  C3dColour background;
  C3dColour second;
  std::uint8_t flag;
};

// Records the layer hands to the renderer.
struct C3dTextureUpload {
  std::int32_t level_count;
  const std::uint8_t* const* levels;
  std::int16_t width, height;
  std::uint32_t* handle;
  std::int16_t kind;
};
struct C3dArrays {
  const std::int16_t* positions;
  const std::int8_t* normals;
  const std::uint8_t* colours;
  std::int32_t colour_components;
  const std::int16_t* texcoords;
};
struct C3dProjection {
  std::int32_t near_plane, far_plane, width, height;
};
struct C3dMatrixSlot {
  alignas(8) std::array<std::uint8_t, 64> bytes;
};

// Life cycle.
bool c3dInit(std::int32_t mode, std::intptr_t a, void* b);
void c3dExit();
void c3dSetRenderer(C3dRenderer fn);
void c3dSetError(std::int32_t code);
std::int32_t c3dGetError();
void c3dLoadScene(const std::uint8_t* data, std::int32_t length, C3dSceneInfo* info);
void c3dDeleteScene();
void c3dDrawScene(std::uint32_t time);
void c3dSetAspect(std::int32_t width, std::int32_t height, std::int32_t pixel_aspect);

// What the tests and the loader read of the state.
bool c3d_scene_exists();
bool c3d_scene_ready();
std::int32_t c3d_node_count();
C3dNode* c3d_node(std::int32_t index);
std::int32_t c3d_memory_used();
std::int32_t c3d_aspect();
std::int32_t c3d_inverse_aspect();

// Memory of the current mode; sizes in 64 bits so no product from a file wraps. Latches 1.
void* c3d_alloc(std::uint64_t size);

// Build protocol (the loader's).
void c3d_create_scene(std::int32_t capacity);
void c3d_start_build();
std::int32_t c3d_begin_group();
void c3d_end_group();
std::int32_t c3d_open_groups();
void c3d_finish_build();
std::int32_t c3d_add_mesh_node(C3dMesh* mesh, C3dMaterial* material, bool mirrored);
std::int32_t c3d_add_camera(std::int32_t width, std::int32_t height, std::int32_t near_plane, std::int32_t far_plane);
std::int32_t c3d_add_light(const C3dColour& colour, std::uint32_t intensity);
void c3d_set_transform(std::int32_t index, const std::array<std::int16_t, 3>* translation, const C3dQuat* rotation,
                       const std::array<float, 3>* scale);

// Objects.
C3dTrack* c3d_create_track(std::int32_t property, std::int32_t key_count);
// value: 4 int16 (rotation), 3 int16 (translation), 1 int16 (frame, intensity, zoom) or floats.
void c3d_set_key(C3dTrack* track, std::int32_t index, std::uint32_t duration, const std::int16_t* ivalue, const float* fvalue);
void c3d_bind(std::int32_t node, C3dTrack* track, std::int32_t mode);
C3dMesh* c3d_create_mesh(std::uint32_t vertices, std::uint64_t index_slots, std::uint32_t strips, std::uint32_t frames,
                         std::uint16_t attributes);
std::int16_t* c3d_mesh_positions(C3dMesh* mesh, std::int32_t frame);
std::int8_t* c3d_mesh_normals(C3dMesh* mesh, std::int32_t frame);
void c3d_mesh_set_strip(C3dMesh* mesh, std::int32_t i, std::uint32_t start, std::uint32_t length);
void c3d_mesh_set_scale(C3dMesh* mesh, float value);
C3dMesh* c3d_box(std::int16_t x, std::int16_t y, std::int16_t z);
C3dMesh* c3d_pyramid(std::int16_t x, std::int16_t z, std::int16_t h);
C3dMesh* c3d_sphere(std::int16_t r, std::int32_t segments, std::int32_t rings);
C3dMesh* c3d_cylinder(std::int16_t h, std::int16_t r, std::int32_t segments);
C3dTexture* c3d_create_texture(std::int32_t width, std::int32_t height, std::int32_t kind, bool mipmapped);
std::uint8_t* c3d_texture_level(C3dTexture* texture, std::int32_t level, std::int32_t* bytes);
void c3d_build_mipmaps(C3dTexture* texture);
C3dMaterial* c3d_create_material(const C3dColour& diffuse, const C3dColour& specular, const C3dColour& ambient,
                                 const C3dColour& emission, std::int32_t shininess, C3dTexture* texture, std::uint32_t flags);

// Animation and drawing (the player's).
void c3d_advance(C3dNode& node, std::uint32_t elapsed);
void c3d_draw_mesh_node(C3dNode& node);
