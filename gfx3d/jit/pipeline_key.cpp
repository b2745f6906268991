#include "gfx3d/jit/pipeline_key.h"

#include <algorithm>
#include <array>

#include "gfx3d/gl/gl_context.h"
#include "gfx3d/jit/ir_interpreter.h"
#include "gfx3d/jit/ir_passes.h"
#include "gfx3d/jit/pixel_compiler.h"
#include "gfx3d/jit/pixel_program_builder.h"
#include "gfx3d/jit/program_cache.h"

void derive_pipeline_key() {
  GlContext& c = gl_context();
  const bool colour_buffer = c.buffer[BUF_COLOUR].memory != nullptr;
  const bool rgba = c.buffer[BUF_COLOUR].format == PF_RGBA8;
  const std::uint8_t M = colour_buffer ? c.effective_colour_mask : 0;
  const bool logic = c.cap[CAP_COLOR_LOGIC_OP] != 0;
  const bool blending = c.cap[CAP_BLEND] && M && !logic;
  const bool dst_alpha = rgba && (M & 8);
  const TextureObject& tex = *c.texture;

  std::uint8_t mask = 0;
  bool colour_needed = true;
  if (c.cap[CAP_TEXTURE_2D]) {
    bool colour_format = tex.format == PF_PALETTE || tex.format == PF_RGBA8;
    if (!(c.tex_env == TENV_DECAL && !colour_format)) mask = 0x0C;
    if (c.tex_env == TENV_REPLACE && tex.format != PF_ALPHA8) colour_needed = false;
  }
  if (c.cap[CAP_FOG] && M) mask += 2;
  if (dst_alpha) mask |= 0x80;
  if (c.cap[CAP_ALPHA_TEST] && c.alpha_function != 7) {
    mask |= 0x80;
  } else if (blending && (c.blend_dst == BF_SRC_ALPHA || c.blend_dst == BF_ONE_MINUS_SRC_ALPHA || c.blend_src == BF_SRC_ALPHA ||
                          c.blend_src == BF_ONE_MINUS_SRC_ALPHA || c.blend_src == BF_SRC_ALPHA_SATURATE)) {
    mask |= 0x80;
  }
  const bool depth_buffer = c.buffer[BUF_DEPTH].memory != nullptr;
  if (c.cap[CAP_DEPTH_TEST] && depth_buffer && (c.depth_write_mask || (c.depth_function != 0 && c.depth_function != 7)))
    mask += 1;
  if (colour_needed && M) mask |= (M & 7) << 4;

  std::uint32_t channel_mask = 0;
  for (int i = 0; i < 4; ++i)
    if (M & (1 << i)) channel_mask |= 0xFFu << (8 * i);
  c.regs.set_word(REG_C_DSTCHANNELMASK, ~channel_mask);

  std::uint32_t w1 = mask;
  if (mask & 1) {
    bool offset = c.cap[CAP_POLYGON_OFFSET_POINT] || c.cap[CAP_POLYGON_OFFSET_LINE] || c.cap[CAP_POLYGON_OFFSET_FILL];
    w1 |= static_cast<std::uint32_t>(c.depth_function) << 11 | static_cast<std::uint32_t>(c.depth_write_mask != 0) << 14 |
          static_cast<std::uint32_t>(offset) << 15;
  }
  if (mask & 4) {
    w1 |= static_cast<std::uint32_t>((tex.flags & (TEX_MIN_LINEAR | TEX_MAG_LINEAR)) != 0) << 16;
    w1 |= static_cast<std::uint32_t>((tex.flags & TEX_SQUARE) != 0) << 18 |
          static_cast<std::uint32_t>((tex.flags & TEX_CLAMP_S) != 0) << 19 |
          static_cast<std::uint32_t>((tex.flags & TEX_CLAMP_T) != 0) << 20;
    w1 |= static_cast<std::uint32_t>(tex.format & 15) << 21 | static_cast<std::uint32_t>(c.tex_env & 3) << 25;
  }
  if (c.cap[CAP_ALPHA_TEST] && c.alpha_function != 7) w1 |= 1u << 27 | static_cast<std::uint32_t>(c.alpha_function) << 28;
  if (c.shade_model) w1 |= 1u << 31;

  std::uint32_t w2 = 0;
  if (c.buffer[BUF_STENCIL].memory && c.cap[CAP_STENCIL_TEST]) {
    std::uint32_t fail = c.stencil_function == 7 ? std::uint8_t{SOP_KEEP} : c.stencil_fail;
    std::uint32_t zfail = c.cap[CAP_DEPTH_TEST] ? c.stencil_zfail : std::uint8_t{SOP_KEEP};
    std::uint32_t zpass = c.stencil_zpass;
    if (!(c.stencil_function == 7 && fail == SOP_KEEP && zfail == SOP_KEEP && zpass == SOP_KEEP)) {
      std::uint32_t full = c.stencil_write_mask == 0xFF;
      w2 = (((((full << 3 | zpass) << 3 | zfail) << 3 | fail) << 3 | c.stencil_function) << 1) | 1;
    }
  }
  if (M) {
    if (logic && c.logic_op != LOP_COPY) {
      w2 += 0x4000;
      w2 |= static_cast<std::uint32_t>(c.logic_op) << 15;
    } else if (blending && !(c.blend_src == BF_ONE && c.blend_dst == BF_ZERO)) {
      // An enabled logic op, COPY included, replaces blending: keying the factors then would
      // give a logic COPY state the key, and so the program, of a blending one.
      w2 += 0x80000;
      w2 |= static_cast<std::uint32_t>(c.blend_dst << 4 | c.blend_src) << 20;
    }
    w2 |= static_cast<std::uint32_t>(M) << 28;
  }

  c.interpolant_mask = mask;
  c.key1 = w1;
  c.key2 = w2;

  c.regs.set_word(REG_STENCILTESTMASK, c.stencil_test_mask);
  c.regs.set_word(REG_STENCILREF, c.stencil_ref);
  c.regs.set_word(REG_STENCILMASKEDREF, c.stencil_ref & c.stencil_test_mask);
  c.regs.set_word(REG_STENCILWRITEMASK, c.stencil_write_mask);
  c.regs.set_word(REG_ALPHAREF, c.alpha_ref);
  for (int i = 0; i < 4; ++i) {
    c.regs.set_word(REG_FOGCOLOR + i, c.fog_colour[i]);
    c.regs.set_word(REG_TEXENVCOLOR + i, c.tex_env_colour[i]);
  }
}

void fetch_pipeline_program() {
  GlContext& c = gl_context();
  ProgramCache& cache = program_cache();
  ++c.stats.program_lookups;
  c.pipeline_changed = 0;
  c.compiled_program = nullptr;
  if (c.program_cache_stale) {
    cache.clear();
    c.program_cache_stale = 0;
  }
  const bool compile = !pixel_interpreter_forced() && cache.usable();
  if (compile) {
    c.compiled_program = cache.lookup(c.key1, c.key2);
    if (c.compiled_program) return;
  }
  c.program_length = build_pixel_program(c.program.data());
  ++c.stats.program_builds;
  if (!compile) return;
  // One encoder buffer: programs are compiled on the context's thread only.
  static std::array<std::uint8_t, kEncoderBytes> code;
  // The optimised, register-allocated form when the passes take the program, else as built.
  static std::array<std::uint32_t, kProgramWords> optimised;
  static std::array<std::uint16_t, kProgramWords> free_masks;
  std::copy(c.program.begin(), c.program.begin() + c.program_length, optimised.begin());
  const int m = compile_pixel_program(optimised.data(), c.program_length, free_masks.data());
  int n = m > 0 ? compile_pixel_program(optimised.data(), m, c.regs, code.data(), kEncoderBytes) : 0;
  if (n == 0) n = compile_pixel_program(c.program.data(), c.program_length, c.regs, code.data(), kEncoderBytes);
  // A refused program, or one the cache cannot take, runs in the interpreter.
  if (n > 0) c.compiled_program = cache.insert(c.key1, c.key2, code.data(), n);
}

void run_pipeline_program() {
  GlContext& c = gl_context();
  if (c.compiled_program) {
    // The cache area holds code; calling it through a function pointer keeps the ABI's rules.
    auto program = reinterpret_cast<CompiledPixelProgram>(reinterpret_cast<std::uintptr_t>(c.compiled_program));
    program(&c.regs);
  } else {
    run_pixel_program(c.program.data(), c.program_length, c.regs);
  }
}
