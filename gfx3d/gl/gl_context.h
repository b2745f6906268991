// The engine's one GL-like context: the state block inside the engine and the regions it
// keeps in the caller's context memory. Used only from the UI task; not thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gfx3d/gl/gl_enums.h"
#include "gfx3d/gl/matrix.h"
#include "gfx3d/gl/pixel_registers.h"
#include "gfx3d/gl/raster_vertex.h"

// The caller's block must hold at least this many bytes.
inline constexpr std::size_t kContextMemoryMinimum = 8192;
// The largest render target side; viewports are clamped to it.
inline constexpr int kMaxTargetSide = 1024;
inline constexpr int kMaxLights = 8;
// Pushes each stack takes; it holds one matrix more than that (the seventeenth modelview
// push is the one that overflows).
inline constexpr int kModelviewDepth = 16;
inline constexpr int kProjectionDepth = 2;
inline constexpr int kTextureStackDepth = 2;
inline constexpr int kMaxTextureLevels = 9;
inline constexpr int kMaxTextureLog2 = 8;  // 256 texels a side

// Capability slots of glEnable, glDisable and the client states.
enum CapSlot : int {
  CAP_ALPHA_TEST = 1, CAP_BLEND, CAP_COLOR_LOGIC_OP, CAP_CULL_FACE, CAP_DEPTH_TEST, CAP_DITHER, CAP_FOG,
  CAP_LIGHT0 = 8,
  CAP_LIGHTING = 16, CAP_NORMALIZE, CAP_RESCALE_NORMAL, CAP_POLYGON_OFFSET_POINT, CAP_POLYGON_OFFSET_LINE,
  CAP_POLYGON_OFFSET_FILL, CAP_SCISSOR_TEST, CAP_STENCIL_TEST, CAP_TEXTURE_2D, CAP_COLOR_MATERIAL,
  CAP_COLOR_ARRAY, CAP_NORMAL_ARRAY, CAP_TEXTURE_COORD_ARRAY, CAP_VERTEX_ARRAY,
};
inline constexpr int kCapSlots = 30;

// Stencil operations as the context keeps them (KEEP is 1, the initial value of all three).
enum StencilOp : std::uint8_t { SOP_ZERO = 0, SOP_KEEP, SOP_REPLACE, SOP_INCR, SOP_DECR, SOP_INVERT };
// Logic operations in the standard's order.
enum LogicOp : std::uint8_t {
  LOP_CLEAR = 0, LOP_AND, LOP_AND_REVERSE, LOP_COPY, LOP_AND_INVERTED, LOP_NOOP, LOP_XOR, LOP_OR, LOP_NOR,
  LOP_EQUIV, LOP_INVERT, LOP_OR_REVERSE, LOP_COPY_INVERTED, LOP_OR_INVERTED, LOP_NAND, LOP_SET,
};
// Blend factor indices.
enum BlendFactor : std::uint8_t {
  BF_ZERO = 0, BF_ONE, BF_SRC_COLOR, BF_ONE_MINUS_SRC_COLOR, BF_SRC_ALPHA, BF_ONE_MINUS_SRC_ALPHA, BF_DST_ALPHA,
  BF_ONE_MINUS_DST_ALPHA, BF_DST_COLOR, BF_ONE_MINUS_DST_COLOR, BF_SRC_ALPHA_SATURATE,
};
enum TexEnv : std::uint8_t { TENV_MODULATE = 0, TENV_DECAL, TENV_BLEND, TENV_REPLACE };

// Pixel format indices.
enum PixelFormat : std::uint8_t {
  PF_LUMINANCE8 = 0, PF_ALPHA8, PF_INTENSITY8, PF_LUMINANCE4_ALPHA4,
  PF_3, PF_4, PF_5, PF_6, PF_7, PF_8,  // the plain values 3 to 8
  PF_RGBA8 = 10, PF_INVALID = 11,
};
inline constexpr PixelFormat PF_PALETTE = PF_8;  // value 8: one-byte palette indices
PixelFormat pixel_format_index(GLenum format);
int pixel_format_bytes(PixelFormat f);

enum BufferKind : int { BUF_COLOUR = 0, BUF_DEPTH, BUF_STENCIL, BUF_ACCUM };
struct BufferBinding {
  PixelFormat format;
  std::uint8_t* memory;
  std::int32_t stride;  // bytes per row
};

// Texture object flags.
enum : std::uint8_t {
  TEX_MIN_LINEAR = 0x01, TEX_MAG_LINEAR = 0x02, TEX_MIPMAP = 0x04, TEX_CLAMP_S = 0x08, TEX_CLAMP_T = 0x10,
  TEX_SQUARE = 0x20, TEX_CREATED = 0x40,
};

// In the caller's memory; the texels stay the caller's and are never copied.
struct TextureObject {
  std::uint8_t flags;
  std::uint8_t log2_width, log2_height;
  PixelFormat format;
  std::uint8_t level_count;
  const std::uint8_t* palette;
  std::array<const std::uint8_t*, kMaxTextureLevels> levels;
};

struct LightRecord {
  std::array<std::int32_t, 4> position;
  std::array<std::int32_t, 4> ambient, diffuse, specular;
  std::array<std::int32_t, 3> attenuation;  // constant, linear, quadratic
  std::array<std::int32_t, 3> spot_direction;
  std::int32_t spot_exponent;
  std::int32_t spot_cutoff;  // 16.16 degrees
  std::int32_t spot_cos;     // 16.16
  std::uint32_t flags;       // bits 0-5 term mask, bit 15 changed
  std::array<Single, 3> eye_position;
  // Eye-space data of the lighting code: position or unit direction (16.16 / 2.14), spot direction (2.14).
  std::array<std::int32_t, 3> eye_fixed;
  std::array<std::int32_t, 3> eye_spot;
};

enum : std::uint32_t {
  LIGHT_TERM_AMBIENT = 0x01, LIGHT_TERM_ATTENUATION = 0x02, LIGHT_TERM_DIFFUSE = 0x04, LIGHT_TERM_SPECULAR = 0x08,
  LIGHT_TERM_SPOT = 0x10, LIGHT_TERM_ALWAYS = 0x20, LIGHT_CHANGED = 0x8000,
};

struct MaterialRecord {
  std::array<std::int32_t, 4> ambient, diffuse, specular, emission;
  std::array<std::int32_t, 3> base;  // accumulators, derived
  std::int32_t shininess;
  std::uint16_t flags;               // bits 0-5 term mask, bit 15 changed
  std::uint8_t diffuse_alpha;
};

struct VertexArray {
  GLint size;
  GLsizei stride;
  const std::uint8_t* pointer;
  GLenum type;
};

struct MatrixStack {
  Matrix* first;
  Matrix* last;
  Matrix* top;
};

struct Rect {
  std::int32_t x0, y0, x1, y1;
};

// Counters of the draw path, incremented and never read by the engine.
struct RasterStats {
  std::uint32_t primitives, vertices, degenerate, trivially_rejected, clip_culled, clipped_away, clip_passes;
  std::uint32_t fan_triangles, splits;
  std::uint32_t triangles, empty_boxes, clipped_boxes, area_culled, empty_spans, drawn, rows, pixels;
  std::uint32_t quotients, table_quotients, as_lines, as_points, flat_gradients, clip_interpolations, clip_copies;
  std::uint32_t attribute_computations, program_builds, program_lookups;
};

inline constexpr int kSpanRows = kMaxTargetSide + 1;
struct SpanEntry {
  std::int16_t first;
  std::int16_t count;
};

// The regions of the context memory, in order.
struct ContextRegions {
  VertexCache vertex_cache;
  std::array<LightRecord, kMaxLights> lights;
  std::array<Matrix, kModelviewDepth + 1> modelview;
  std::array<Matrix, kProjectionDepth + 1> projection;
  std::array<Matrix, kTextureStackDepth + 1> texture;
};
inline constexpr std::size_t kContextAlignment = alignof(ContextRegions);
static_assert(sizeof(ContextRegions) + kContextAlignment - 1 <= kContextMemoryMinimum,
              "the context regions must fit the smallest context memory");

// Room for the pixel program of the state in force (the builder never needs more).
inline constexpr int kProgramWords = 736;

struct GlContext {
  ContextRegions* memory;
  std::array<std::uint8_t, kCapSlots> cap;
  std::uint8_t local_viewer, two_sided;
  std::array<std::uint8_t, 3> matrix_changed;
  std::uint8_t lights_changed;
  std::uint8_t depth_write_mask;
  std::uint8_t target_size_set;
  std::uint8_t pipeline_changed;
  std::uint8_t validation_needed;
  std::uint8_t draw_rejected;
  std::uint8_t derived_valid;
  std::uint8_t alpha_function;
  std::uint8_t alpha_ref;
  std::uint8_t colour_write_mask;
  std::uint8_t effective_colour_mask;
  std::uint8_t cull_sign;
  std::uint8_t depth_function;
  std::uint8_t blend_dst;
  std::uint8_t front_face;
  std::uint8_t lit_sides;
  std::uint8_t lights_to_recompute;
  std::uint8_t logic_op;
  std::uint8_t matrix_mode;
  std::uint8_t active_light_count;
  std::uint8_t perspective_nicest;
  std::array<std::uint8_t, 2> polygon_mode;
  std::uint8_t shade_model;
  std::uint8_t blend_src;
  std::uint8_t stencil_fail, stencil_function, stencil_zfail, stencil_zpass;
  std::uint8_t stencil_ref, stencil_test_mask, stencil_write_mask;
  std::uint8_t tex_env;
  std::int32_t cull_face_mode;
  std::int32_t colour_material_sides;
  std::int32_t target_height, target_width;
  std::array<std::uint8_t, 4> clear_colour;
  std::int32_t depth_clear;
  std::int32_t stencil_clear;
  std::array<std::uint8_t, 4> current_colour;
  GLenum error;
  std::int32_t line_width;
  std::int32_t colour_material_count;
  std::int32_t point_size;
  std::int32_t polygon_offset_factor, polygon_offset_units;
  TextureObject* texture;
  SpanEntry* span_table;
  RasterVertex* clip_scratch;
  Rect clear_rect, clip_rect, scissor;
  Rect viewport_box;
  std::int32_t viewport_scale_x, viewport_scale_y, depth_scale;
  std::int32_t viewport_centre_x, viewport_centre_y, depth_centre;
  std::array<BufferBinding, 4> buffer;
  std::array<std::int16_t, 4> accum_clear;
  std::array<std::int32_t*, 4> colour_material_target;
  std::array<std::int32_t, 3> current_normal;
  std::array<std::int32_t, 3> current_texcoord;
  GLenum fog_mode;
  std::int32_t fog_density, fog_start, fog_end, fog_scale;
  std::array<std::int32_t, 4> light_model_ambient;
  std::array<MaterialRecord, 2> material;  // front, back
  TextureObject default_texture;
  std::array<std::uint8_t, 4> fog_colour;
  std::array<std::uint8_t, 4> tex_env_colour;
  std::array<MatrixStack, 3> stack;

  // Vertex arrays: position, normal, colour, texture coordinates.
  VertexArray vertex_array, normal_array, colour_array, texcoord_array;

  // Derived data of the draw path.
  CommonExponentMatrix projection_fixed;
  CommonExponentMatrix texture_fixed;
  FixedTransform combined;
  std::array<std::uint8_t, kMaxLights> active_lights;
  std::uint8_t enabled_light_bits;
  std::uint8_t previous_light_bits;
  // The fixed-point modelview of the lighting code, its normal matrix and eye-space scale.
  std::array<std::int32_t, 12> modelview_fixed;
  std::array<std::int32_t, 9> normal_matrix;
  std::int32_t eye_scale_mantissa;
  std::int32_t eye_scale_exponent;
  std::uint8_t lighting_transforms_valid;

  // Last rotation built by glRotatef.
  std::array<Single, 4> last_rotation_args;
  Matrix last_rotation;

  // Pixel pipeline: key, interpolant mask, the program for the state in force, the register file.
  std::uint8_t interpolant_mask;
  std::uint32_t key1, key2;
  std::array<std::uint32_t, kProgramWords> program;
  int program_length;
  // Machine code of the program for the state in force, or null to interpret `program`.
  const std::uint8_t* compiled_program;
  // Set when cached programs no longer fit the buffers (a format or stride changed).
  std::uint8_t program_cache_stale;
  ProgramRegisterFile regs;
  RasterStats stats;
};

// The process-wide context.
GlContext& gl_context();
// Latches err unless an earlier error is still unread.
void gl_set_error(GLenum err);
Matrix& gl_current_matrix();
// Re-derive after buffer, mask or target changes.
void gl_update_effective_colour_mask();
void gl_update_clip_rect();
void gl_update_cull_sign();
// Forget the compiled programs and mark the pipeline changed.
void gl_reset_pipeline_caches();
