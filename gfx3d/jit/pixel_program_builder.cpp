#include "gfx3d/jit/pixel_program_builder.h"

#include <array>
#include <cstdlib>

#include "gfx3d/gl/gl_context.h"
#include "gfx3d/jit/ir.h"

namespace {

constexpr int V(int q) { return REG_VAL + q; }
constexpr int REF(int q) { return REG_REF + q; }
constexpr int XADD(int q) { return REG_XADD + q; }
constexpr int YADD(int q) { return REG_YADD + q; }
constexpr int FRAG(int c) { return REG_FRAGMENT + c; }
constexpr int DST(int c) { return REG_DSTFRAGMENT + c; }
constexpr int COLOUR_VAL(int c) { return REG_VAL + static_cast<int>(INTERP_R) + c; }

// The state the builder decides from, read once.
struct Switches {
  std::uint8_t mask;      // interpolant mask M
  std::uint8_t stepped;   // D
  std::uint8_t written;   // effective colour write mask
  bool rgba;
  bool flat;
  bool texture;
  bool alpha_test;
  bool depth;
  bool blend;
  bool logic;
  bool stencil;
  bool colour;
  int depth_bytes;
  std::uint8_t depth_function, alpha_function;
  bool depth_writes;
  std::uint8_t stencil_function, stencil_fail, stencil_zfail, stencil_zpass;
  bool stencil_full_mask;
  std::uint8_t logic_op, blend_src, blend_dst;
  const TextureObject* tex;
  std::uint8_t tex_env;
};

class Emitter {
 public:
  explicit Emitter(std::uint32_t* out) : out_(out) {}
  void operator()(IrOp op, int a = 0, int b = 0, int c = 0) {
    if (n_ >= kProgramWords) std::abort();  // the builder's programs are far below the limit
    out_[n_++] = ir(op, a, b, c);
  }
  int size() const { return n_; }

 private:
  std::uint32_t* out_;
  int n_ = 0;
};

bool channel_written(const Switches& s, int c) { return s.written & (1 << c); }

// Jump to `label` when the comparison of n with r fails (depth and alpha tests).
void emit_failure_jump(Emitter& e, std::uint8_t function, int n, int r, int label) {
  static constexpr IrOp kFail[8] = {IR_BRA, IR_CB_GE_U, IR_CB_NE, IR_CB_GT_U, IR_CB_LE_U, IR_CB_EQ, IR_CB_LT_U, IR_NOP};
  if (function == 7) return;
  if (function == 0) return e(IR_BRA, label);
  e(kFail[function], label, n, r);
}

// Jump to `label` when the comparison holds (stencil, and depth inside the stencil test).
void emit_pass_jump(Emitter& e, std::uint8_t function, int n, int r, int label) {
  static constexpr IrOp kPass[8] = {IR_NOP, IR_CB_LT_U, IR_CB_EQ, IR_CB_LE_U, IR_CB_GT_U, IR_CB_NE, IR_CB_GE_U, IR_BRA};
  if (function == 0) return e(IR_NOP);
  if (function == 7) return e(IR_BRA, label);
  e(kPass[function], label, n, r);
}

void emit_depth_load_and_value(Emitter& e, const Switches& s) {
  if (s.depth_function != 7) {
    IrOp load = s.depth_bytes == 1 ? IR_L_B_U : s.depth_bytes == 2 ? IR_L_W_U : IR_L_D;
    e(load, REG_TMP0, REG_DB, REG_X);
  }
  if (s.depth_bytes == 1) e(IR_LSR, REG_TMP1, V(INTERP_Z), REG_C_23);
  else if (s.depth_bytes == 2) e(IR_LSR, REG_TMP1, V(INTERP_Z), REG_C_15);
  else e(IR_ASL, REG_TMP1, V(INTERP_Z), REG_C_1);
}

void emit_depth_store(Emitter& e, const Switches& s) {
  if (!s.depth_writes) return;
  IrOp store = s.depth_bytes == 1 ? IR_S_B : s.depth_bytes == 2 ? IR_S_W : IR_S_D;
  e(store, REG_DB, REG_X, REG_TMP1);
}

void emit_depth_test(Emitter& e, const Switches& s) {
  emit_depth_load_and_value(e, s);
  emit_failure_jump(e, s.depth_function, REG_TMP1, REG_TMP0, L_PIXEL_EPILOG);
  // After NEVER's unconditional jump this store cannot run; it is emitted all the same.
  emit_depth_store(e, s);
}

void emit_row_pointers(Emitter& e, const Switches& s) {
  int colour_bytes = s.rgba ? 4 : 1;
  struct Use {
    bool on;
    int bytes;
    int row, base, stride;
  } uses[3] = {
      {s.colour, colour_bytes, REG_FB, REG_FRAMEBUFFER, REG_C_FRAMEBUFFERSTRIDE},
      {s.depth, s.depth_bytes, REG_DB, REG_DEPTHBUFFER, REG_C_DEPTHBUFFERSTRIDE},
      {s.stencil, 1, REG_SB, REG_STENCILBUFFER, REG_C_STENCILBUFFERSTRIDE},
  };
  int largest = 0;
  for (const Use& u : uses)
    if (u.on) largest = std::max(largest, u.bytes);
  for (int size : {1, 2, 4}) {
    for (const Use& u : uses) {
      if (!u.on || u.bytes != size) continue;
      e(IR_ADD, u.row, u.base, REG_XEND);
      e(IR_ADD, u.base, u.base, u.stride);
    }
    if (size < 4 && largest > size) e(IR_ADD, REG_XEND, REG_XEND, REG_XEND);
  }
}

void emit_row_interpolants(Emitter& e, const Switches& s) {
  for (int q = 0; q < kInterpolantCount; ++q) {
    if (!(s.stepped & (1 << q))) continue;
    e(IR_MUL_S, V(q), REG_TMP0, XADD(q));
    e(IR_ADD, V(q), V(q), REF(q));
    e(IR_ADD, REF(q), REF(q), YADD(q));
  }
}

void emit_pixel_steps(Emitter& e, const Switches& s) {
  for (int q = 0; q < kInterpolantCount; ++q)
    if (s.stepped & (1 << q)) e(IR_ADD, V(q), V(q), XADD(q));
}

void emit_colour_from_interpolants(Emitter& e, const Switches& s) {
  for (int c = 0; c < 4; ++c) {
    if (!(s.mask & (0x10 << c))) continue;
    if (s.flat) e(IR_MOV, FRAG(c), COLOUR_VAL(c));
    else e(IR_LSR, FRAG(c), COLOUR_VAL(c), REG_C_16);
  }
}

void emit_limit(Emitter& e, int reg, bool clamp, int mask_reg) {
  if (clamp) {
    e(IR_MAX_S, reg, reg, REG_C_0);
    e(IR_MIN_S, reg, reg, mask_reg);
  } else {
    e(IR_AND, reg, reg, mask_reg);
  }
}


// Point sampling: tmp0 = texel index.
void emit_texel_address(Emitter& e, const Switches& s) {
  int t_mask = (s.tex->flags & TEX_SQUARE) ? REG_SMASK : REG_TMASK;
  e(IR_ASR, REG_TMP1, V(INTERP_T), REG_C_16);
  emit_limit(e, REG_TMP1, s.tex->flags & TEX_CLAMP_T, t_mask);
  e(IR_ASR, REG_TMP0, V(INTERP_S), REG_C_16);
  emit_limit(e, REG_TMP0, s.tex->flags & TEX_CLAMP_S, REG_SMASK);
  e(IR_ASL, REG_TMP1, REG_TMP1, REG_TSHIFT);
  e(IR_ADD, REG_TMP0, REG_TMP0, REG_TMP1);
}

void emit_unpack(Emitter& e, int word) {
  e(IR_AND, FRAG(0), word, REG_C_255);
  e(IR_LSR, FRAG(1), word, REG_C_8);
  e(IR_AND, FRAG(1), FRAG(1), REG_C_255);
  e(IR_LSR, FRAG(2), word, REG_C_16);
  e(IR_AND, FRAG(2), FRAG(2), REG_C_255);
  e(IR_LSR, FRAG(3), word, REG_C_24);
}

// Nibble n (in place) expanded to 0..255 by 17.
void emit_expand_nibble(Emitter& e, int reg, int scratch) {
  e(IR_ASL, scratch, reg, REG_C_4);
  e(IR_ADD, reg, reg, scratch);
}

// Texel channels after a fetch: one-channel formats in tmp0; luminance-alpha L in tmp1, A in
// tmp0; word formats in fragment.r .. fragment.a.
void emit_texel_fetch(Emitter& e, const Switches& s) {
  PixelFormat f = s.tex->format;
  if (f == PF_RGBA8) {
    e(IR_L_D, FRAG(3), REG_TEXTUREMAP, REG_TMP0);
    emit_unpack(e, FRAG(3));
  } else if (f == PF_PALETTE) {
    e(IR_L_B_U, REG_TMP0, REG_TEXTUREMAP, REG_TMP0);
    e(IR_L_D, FRAG(3), REG_PALETTE, REG_TMP0);
    emit_unpack(e, FRAG(3));
  } else {
    e(IR_L_B_U, REG_TMP0, REG_TEXTUREMAP, REG_TMP0);
    if (f == PF_LUMINANCE4_ALPHA4) {
      e(IR_LSR, REG_TMP1, REG_TMP0, REG_C_4);
      e(IR_AND, REG_TMP0, REG_TMP0, REG_C_15);
      emit_expand_nibble(e, REG_TMP1, REG_TMP2);
      emit_expand_nibble(e, REG_TMP0, REG_TMP2);
    }
  }
}

// Bilinear addresses: tmp1 -> texel (s0, t0), tmp0 -> (s0, t1), tmp2 the column step.
void emit_bilinear_address(Emitter& e, const Switches& s) {
  int t_mask = (s.tex->flags & TEX_SQUARE) ? REG_SMASK : REG_TMASK;
  bool clamp_t = s.tex->flags & TEX_CLAMP_T, clamp_s = s.tex->flags & TEX_CLAMP_S;
  e(IR_ASR, REG_TMP1, V(INTERP_T), REG_C_16);
  e(IR_ADD, REG_TMP3, REG_TMP1, REG_C_1);
  emit_limit(e, REG_TMP1, clamp_t, t_mask);
  emit_limit(e, REG_TMP3, clamp_t, t_mask);
  e(IR_ASR, REG_TMP0, V(INTERP_S), REG_C_16);
  e(IR_ADD, REG_TMP2, REG_TMP0, REG_C_1);
  emit_limit(e, REG_TMP0, clamp_s, REG_SMASK);
  emit_limit(e, REG_TMP2, clamp_s, REG_SMASK);
  e(IR_ASL, REG_TMP1, REG_TMP1, REG_TSHIFT);
  e(IR_ASL, REG_TMP3, REG_TMP3, REG_TSHIFT);
  e(IR_SUB, REG_TMP2, REG_TMP2, REG_TMP0);
  if (s.tex->format == PF_RGBA8) {
    e(IR_ASL, REG_TMP0, REG_TMP0, REG_C_2);
    e(IR_ASL, REG_TMP1, REG_TMP1, REG_C_2);
    e(IR_ASL, REG_TMP3, REG_TMP3, REG_C_2);
  }
  e(IR_ADD, REG_TMP0, REG_TMP0, REG_TEXTUREMAP);
  e(IR_ADD, REG_TMP1, REG_TMP1, REG_TMP0);
  e(IR_ADD, REG_TMP0, REG_TMP0, REG_TMP3);
}

// The four texels T00, T10, T01, T11 into dstFragment.r .. a.
void emit_bilinear_loads(Emitter& e, const Switches& s, IrOp load) {
  e(load, DST(0), REG_TMP1, REG_C_0);
  e(load, DST(1), REG_TMP1, REG_TMP2);
  e(load, DST(2), REG_TMP0, REG_C_0);
  e(load, DST(3), REG_TMP0, REG_TMP2);
}

// ((bottom - top) * ft + top * 256) with top and bottom lerped by fs along s; result >> 16 in `out`.
void emit_bilinear_lerp(Emitter& e, int out) {
  e(IR_SUB, DST(1), DST(1), DST(0));
  e(IR_MUL_S, DST(1), DST(1), REG_TMP4);
  e(IR_ASL, DST(0), DST(0), REG_C_8);
  e(IR_ADD, DST(0), DST(0), DST(1));  // top
  e(IR_SUB, DST(3), DST(3), DST(2));
  e(IR_MUL_S, DST(3), DST(3), REG_TMP4);
  e(IR_ASL, DST(2), DST(2), REG_C_8);
  e(IR_ADD, DST(2), DST(2), DST(3));  // bottom
  e(IR_SUB, DST(2), DST(2), DST(0));
  e(IR_MUL_S, DST(2), DST(2), REG_TMP5);
  e(IR_ASL, DST(0), DST(0), REG_C_8);
  e(IR_ADD, out, DST(0), DST(2));
}

void emit_bilinear_fetch(Emitter& e, const Switches& s) {
  e(IR_ASL, REG_TMP4, V(INTERP_S), REG_C_16);
  e(IR_LSR, REG_TMP4, REG_TMP4, REG_C_24);
  e(IR_ASL, REG_TMP5, V(INTERP_T), REG_C_16);
  e(IR_LSR, REG_TMP5, REG_TMP5, REG_C_24);
  PixelFormat f = s.tex->format;
  if (f == PF_LUMINANCE4_ALPHA4) {
    // Luminance (high nibbles) into tmp3, then alpha (low nibbles) into tmp0; each v * 17 >> 16.
    for (int pass = 0; pass < 2; ++pass) {
      emit_bilinear_loads(e, s, IR_L_B_U);
      for (int k = 0; k < 4; ++k) {
        if (pass == 0) e(IR_LSR, DST(k), DST(k), REG_C_4);
        else e(IR_AND, DST(k), DST(k), REG_C_15);
      }
      int out = pass == 0 ? REG_TMP3 : REG_TMP0;
      emit_bilinear_lerp(e, out);
      e(IR_ASL, DST(1), out, REG_C_4);
      e(IR_ADD, out, out, DST(1));
      e(IR_LSR, out, out, REG_C_16);
    }
    e(IR_MOV, REG_TMP1, REG_TMP3);
    return;
  }
  if (f != PF_RGBA8 && f != PF_PALETTE) {
    emit_bilinear_loads(e, s, IR_L_B_U);
    emit_bilinear_lerp(e, REG_TMP0);
    e(IR_LSR, REG_TMP0, REG_TMP0, REG_C_16);
    return;
  }
  if (f == PF_RGBA8) {
    emit_bilinear_loads(e, s, IR_L_D);
  } else {
    emit_bilinear_loads(e, s, IR_L_B_U);
    for (int k = 0; k < 4; ++k) e(IR_L_D, DST(k), REG_PALETTE, DST(k));
  }
  // Weights w11 tmp0, w01 tmp1, w10 tmp2, w00 tmp3.
  e(IR_MUL_S, REG_TMP0, REG_TMP4, REG_TMP5);
  e(IR_ASR, REG_TMP0, REG_TMP0, REG_C_8);
  e(IR_XOR, REG_TMP1, REG_TMP4, REG_C_255);
  e(IR_MUL_S, REG_TMP1, REG_TMP1, REG_TMP5);
  e(IR_ASR, REG_TMP1, REG_TMP1, REG_C_8);
  e(IR_XOR, REG_TMP2, REG_TMP5, REG_C_255);
  e(IR_MUL_S, REG_TMP2, REG_TMP2, REG_TMP4);
  e(IR_ASR, REG_TMP2, REG_TMP2, REG_C_8);
  e(IR_SUB, REG_TMP3, REG_C_256, REG_TMP0);
  e(IR_SUB, REG_TMP3, REG_TMP3, REG_TMP1);
  e(IR_SUB, REG_TMP3, REG_TMP3, REG_TMP2);
  const int weight_of[4] = {REG_TMP3, REG_TMP2, REG_TMP1, REG_TMP0};  // T00, T10, T01, T11
  for (int k = 0; k < 4; ++k) {
    int t = DST(k), w = weight_of[k];
    e(IR_AND, REG_TMP4, t, REG_C_BILINEARMASK);
    e(IR_MUL_U, REG_TMP4, REG_TMP4, w);
    e(IR_LSR, REG_TMP4, REG_TMP4, REG_C_8);
    e(IR_AND, REG_TMP4, REG_TMP4, REG_C_BILINEARMASK);
    e(IR_LSR, REG_TMP5, t, REG_C_8);
    e(IR_AND, REG_TMP5, REG_TMP5, REG_C_BILINEARMASK);
    e(IR_MUL_U, REG_TMP5, REG_TMP5, w);
    e(IR_AND, REG_TMP5, REG_TMP5, REG_C_BILINEARMASK2);
    e(IR_OR, t, REG_TMP4, REG_TMP5);
  }
  e(IR_ADD, DST(0), DST(0), DST(1));
  e(IR_ADD, DST(0), DST(0), DST(2));
  e(IR_ADD, DST(0), DST(0), DST(3));
  emit_unpack(e, DST(0));
}

// (C.val * T) >> 24 into out.
void emit_modulate(Emitter& e, int out, int c, int t) {
  e(IR_MUL_U, out, COLOUR_VAL(c), t);
  e(IR_LSR, out, out, REG_C_24);
}
void emit_interpolated(Emitter& e, int out, int c) { e(IR_LSR, out, COLOUR_VAL(c), REG_C_16); }
// ((C.val * (255 - T)) >> 16 + T * E) >> 8 into out (out may be t).
void emit_env_blend(Emitter& e, int out, int c, int t) {
  e(IR_XOR, REG_TMP4, t, REG_C_255);
  e(IR_MUL_U, REG_TMP4, COLOUR_VAL(c), REG_TMP4);
  e(IR_LSR, REG_TMP4, REG_TMP4, REG_C_16);
  e(IR_MUL_U, REG_TMP5, t, REG_TEXENVCOLOR + c);
  e(IR_ADD, REG_TMP4, REG_TMP4, REG_TMP5);
  e(IR_LSR, out, REG_TMP4, REG_C_8);
}

void emit_texture_env(Emitter& e, const Switches& s) {
  const bool alpha = s.mask & 0x80;
  PixelFormat f = s.tex->format;
  std::uint8_t env = s.tex_env;
  auto rgb = [&](auto&& fn) {
    for (int c = 0; c < 3; ++c)
      if (channel_written(s, c)) fn(c);
  };
  if (f == PF_RGBA8 || f == PF_PALETTE) {
    switch (env) {
      case TENV_MODULATE:
        rgb([&](int c) { emit_modulate(e, FRAG(c), c, FRAG(c)); });
        if (alpha) emit_modulate(e, FRAG(3), 3, FRAG(3));
        break;
      case TENV_DECAL:
        rgb([&](int c) {
          e(IR_MUL_U, REG_TMP4, FRAG(c), FRAG(3));
          e(IR_XOR, REG_TMP5, FRAG(3), REG_C_255);
          e(IR_MUL_U, REG_TMP5, COLOUR_VAL(c), REG_TMP5);
          e(IR_LSR, REG_TMP5, REG_TMP5, REG_C_16);
          e(IR_ADD, REG_TMP4, REG_TMP4, REG_TMP5);
          e(IR_LSR, FRAG(c), REG_TMP4, REG_C_8);
        });
        if (alpha) emit_interpolated(e, FRAG(3), 3);
        break;
      case TENV_BLEND:
        rgb([&](int c) { emit_env_blend(e, FRAG(c), c, FRAG(c)); });
        if (alpha) emit_modulate(e, FRAG(3), 3, FRAG(3));
        break;
      default:
        break;  // REPLACE: the texel as it is
    }
    return;
  }
  // One-byte formats: T (or L) in tmp0, or L in tmp1 and A in tmp0 for luminance-alpha.
  const int lum = f == PF_LUMINANCE4_ALPHA4 ? REG_TMP1 : REG_TMP0;
  const int alp = REG_TMP0;
  switch (f) {
    case PF_LUMINANCE8:
    case PF_LUMINANCE4_ALPHA4:
      rgb([&](int c) {
        if (env == TENV_MODULATE) emit_modulate(e, FRAG(c), c, lum);
        else if (env == TENV_BLEND) emit_env_blend(e, FRAG(c), c, lum);
        else e(IR_MOV, FRAG(c), lum);
      });
      if (alpha) {
        if (f == PF_LUMINANCE8) emit_interpolated(e, FRAG(3), 3);
        else if (env == TENV_REPLACE) e(IR_MOV, FRAG(3), alp);
        else emit_modulate(e, FRAG(3), 3, alp);
      }
      break;
    case PF_ALPHA8:
      rgb([&](int c) { emit_interpolated(e, FRAG(c), c); });
      if (alpha) {
        if (env == TENV_REPLACE) e(IR_MOV, FRAG(3), alp);
        else emit_modulate(e, FRAG(3), 3, alp);
      }
      break;
    default:  // intensity
      for (int c = 0; c < 4; ++c) {
        if (c < 3 ? !channel_written(s, c) : !alpha) continue;
        if (env == TENV_MODULATE) emit_modulate(e, FRAG(c), c, REG_TMP0);
        else if (env == TENV_BLEND) emit_env_blend(e, FRAG(c), c, REG_TMP0);
        else e(IR_MOV, FRAG(c), REG_TMP0);
      }
      break;
  }
}

void emit_texture_stage(Emitter& e, const Switches& s) {
  bool linear = s.tex->flags & (TEX_MIN_LINEAR | TEX_MAG_LINEAR);
  if (linear) {
    e(IR_CB_EQ, L_POINT_SAMPLING, REG_BILINEAR, REG_C_0);
    emit_bilinear_address(e, s);
    emit_bilinear_fetch(e, s);
    e(IR_BRA, L_TEXTURE_DONE);
    e(IR_LABEL, L_POINT_SAMPLING);
  }
  emit_texel_address(e, s);
  emit_texel_fetch(e, s);
  if (linear) e(IR_LABEL, L_TEXTURE_DONE);
  emit_texture_env(e, s);
}

void emit_stencil_op(Emitter& e, const Switches& s, std::uint8_t op) {
  switch (op) {
    case SOP_KEEP: return;
    case SOP_ZERO: e(IR_MOV, REG_TMP0, REG_C_0); break;
    case SOP_REPLACE: e(IR_MOV, REG_TMP0, REG_STENCILREF); break;
    case SOP_INCR: e(IR_ADDSBU, REG_TMP0, REG_STENCIL, REG_C_1); break;
    case SOP_DECR: e(IR_SUBS, REG_TMP0, REG_STENCIL, REG_C_1); break;
    default: e(IR_NOT, REG_TMP0, REG_STENCIL); break;
  }
  if (!s.stencil_full_mask) {
    e(IR_MOV, REG_TMP1, REG_STENCILWRITEMASK);
    e(IR_AND, REG_TMP0, REG_TMP0, REG_TMP1);
    e(IR_NOT, REG_TMP1, REG_TMP1);
    e(IR_AND, REG_STENCIL, REG_STENCIL, REG_TMP1);
    e(IR_OR, REG_TMP0, REG_TMP0, REG_STENCIL);
  }
  e(IR_S_B, REG_SB, REG_X, REG_TMP0);
}

void emit_stencil(Emitter& e, const Switches& s, bool depth_inside) {
  e(IR_L_B_U, REG_STENCIL, REG_SB, REG_X);
  e(IR_AND, REG_TMP0, REG_STENCIL, REG_STENCILTESTMASK);
  if (s.stencil_function != 7) {
    emit_pass_jump(e, s.stencil_function, REG_STENCILMASKEDREF, REG_TMP0, L_STENCIL_PASS);
    emit_stencil_op(e, s, s.stencil_fail);
    e(IR_BRA, L_PIXEL_EPILOG);
    e(IR_LABEL, L_STENCIL_PASS);
  }
  if (depth_inside) {
    emit_depth_load_and_value(e, s);
    emit_pass_jump(e, s.depth_function, REG_TMP1, REG_TMP0, L_STENCIL_ZPASS);
    emit_stencil_op(e, s, s.stencil_zfail);
    e(IR_BRA, L_PIXEL_EPILOG);
    e(IR_LABEL, L_STENCIL_ZPASS);
    emit_depth_store(e, s);
  }
  emit_stencil_op(e, s, s.stencil_zpass);
}

void emit_fog(Emitter& e, const Switches& s) {
  e(IR_LSR, REG_TMP0, V(INTERP_FOG), REG_C_16);
  for (int c = 0; c < 3; ++c) {
    if (!channel_written(s, c)) continue;
    e(IR_SUB, REG_TMP1, REG_FOGCOLOR + c, FRAG(c));
    e(IR_MUL_S, REG_TMP1, REG_TMP1, REG_TMP0);
    e(IR_ASR, REG_TMP1, REG_TMP1, REG_C_8);
    e(IR_ADD, FRAG(c), FRAG(c), REG_TMP1);
  }
}

bool uses_dst_alpha(std::uint8_t f) { return f == BF_DST_ALPHA || f == BF_ONE_MINUS_DST_ALPHA || f == BF_SRC_ALPHA_SATURATE; }

// Without destination alpha, DST_ALPHA acts as ZERO and ONE_MINUS_DST_ALPHA as ONE.
std::uint8_t effective_factor(const Switches& s, std::uint8_t f) {
  if (s.rgba) return f;
  if (f == BF_DST_ALPHA) return BF_ZERO;
  if (f == BF_ONE_MINUS_DST_ALPHA) return BF_ONE;
  return f;
}

bool blend_reads_destination(const Switches& s) {
  std::uint8_t src = effective_factor(s, s.blend_src), dst = effective_factor(s, s.blend_dst);
  if (src == BF_ONE && dst == BF_ZERO) return false;
  return dst != BF_ZERO || src == BF_DST_ALPHA || src == BF_ONE_MINUS_DST_ALPHA || src == BF_DST_COLOR ||
         src == BF_ONE_MINUS_DST_COLOR || src == BF_SRC_ALPHA_SATURATE;
}

bool logic_reads_destination(std::uint8_t op) {
  return op != LOP_CLEAR && op != LOP_COPY && op != LOP_COPY_INVERTED && op != LOP_SET;
}

void emit_destination_read(Emitter& e, const Switches& s) {
  e(s.rgba ? IR_L_D : IR_L_B_U, REG_TMP1, REG_FB, REG_X);
  if (!s.blend) return;
  std::uint8_t src = effective_factor(s, s.blend_src), dst = effective_factor(s, s.blend_dst);
  if (!(uses_dst_alpha(src) || uses_dst_alpha(dst))) return;
  int dst_alpha = REG_C_0;  // a buffer without alpha reads it as 0
  if (s.rgba) {
    e(IR_LSR, REG_TMP2, REG_TMP1, REG_C_24);
    dst_alpha = REG_TMP2;
  }
  if (src == BF_SRC_ALPHA_SATURATE) {
    e(IR_SUB, REG_TMP3, REG_C_255, dst_alpha);
    e(IR_MIN_S, REG_TMP3, REG_TMP3, FRAG(3));
  }
}

// Register holding the factor's value for channel c, after computing it into `scratch` when needed;
// -1 for ZERO, -2 for ONE.
int emit_factor(Emitter& e, const Switches& s, std::uint8_t f, int c, int scratch) {
  const int dst_alpha = s.rgba ? REG_TMP2 : REG_C_0;
  switch (f) {
    case BF_ZERO: return -1;
    case BF_ONE: return -2;
    case BF_SRC_COLOR: return FRAG(c);
    case BF_ONE_MINUS_SRC_COLOR: e(IR_XOR, scratch, FRAG(c), REG_C_255); return scratch;
    case BF_SRC_ALPHA: return FRAG(3);
    case BF_ONE_MINUS_SRC_ALPHA: e(IR_XOR, scratch, FRAG(3), REG_C_255); return scratch;
    case BF_DST_ALPHA: return dst_alpha;
    case BF_ONE_MINUS_DST_ALPHA: e(IR_XOR, scratch, dst_alpha, REG_C_255); return scratch;
    case BF_DST_COLOR: return DST(c);
    case BF_ONE_MINUS_DST_COLOR: e(IR_XOR, scratch, DST(c), REG_C_255); return scratch;
    default: return c == 3 ? -2 : REG_TMP3;  // SRC_ALPHA_SATURATE; ONE for alpha
  }
}

// term = value * factor >> 8 into `out`; false when the term is 0.
bool emit_term(Emitter& e, int value, int factor, int out) {
  if (factor == -1) return false;
  if (factor == -2) {
    e(IR_MOV, out, value);
    return true;
  }
  e(IR_MUL_S, out, value, factor);
  e(IR_LSR, out, out, REG_C_8);
  return true;
}

void emit_blend(Emitter& e, const Switches& s) {
  std::uint8_t src = effective_factor(s, s.blend_src), dst = effective_factor(s, s.blend_dst);
  if (src == BF_ONE && dst == BF_ZERO) return;
  bool plain_add = src == BF_ZERO || (src == BF_SRC_ALPHA && dst == BF_ONE_MINUS_SRC_ALPHA) ||
                   (src == BF_ONE_MINUS_SRC_ALPHA && dst == BF_SRC_ALPHA) ||
                   (src == BF_DST_ALPHA && dst == BF_ONE_MINUS_DST_ALPHA) ||
                   (src == BF_ONE_MINUS_DST_ALPHA && dst == BF_DST_ALPHA);
  for (int c = 0; c < 4; ++c) {
    if (!channel_written(s, c)) continue;
    if (dst != BF_ZERO || src == BF_DST_COLOR || src == BF_ONE_MINUS_DST_COLOR) {
      if (s.rgba) {
        static constexpr int kShift[4] = {REG_C_0, REG_C_8, REG_C_16, REG_C_24};
        e(IR_LSR, DST(c), REG_TMP1, kShift[c]);
        e(IR_AND, DST(c), DST(c), REG_C_255);
      } else {
        e(IR_MOV, DST(c), REG_TMP1);
      }
    }
    int sf = emit_factor(e, s, src, c, REG_TMP4);
    bool has_src = emit_term(e, FRAG(c), sf, REG_TMP4);
    if (dst == BF_ZERO) {
      if (has_src) e(IR_MOV, FRAG(c), REG_TMP4);
      else e(IR_MOV, FRAG(c), REG_C_0);
      continue;
    }
    int df = emit_factor(e, s, dst, c, REG_TMP5);
    bool has_dst = emit_term(e, DST(c), df, REG_TMP5);
    int a = has_src ? REG_TMP4 : REG_C_0, b = has_dst ? REG_TMP5 : REG_C_0;
    e(plain_add ? IR_ADD : IR_ADDSBU, FRAG(c), a, b);
  }
}

void emit_pack(Emitter& e, const Switches& s) {
  if (!s.rgba) return;
  if (!channel_written(s, 0)) e(IR_MOV, FRAG(0), REG_C_0);
  static constexpr int kShift[4] = {0, REG_C_8, REG_C_16, REG_C_24};
  for (int c = 1; c < 4; ++c) {
    if (!channel_written(s, c)) continue;
    e(IR_ASL, FRAG(c), FRAG(c), kShift[c]);
    e(IR_ADD, FRAG(0), FRAG(0), FRAG(c));
  }
}

void emit_logic_op(Emitter& e, const Switches& s) {
  const int S = FRAG(0), D = REG_TMP1;
  switch (s.logic_op) {
    case LOP_CLEAR: e(IR_MOV, S, REG_C_0); break;
    case LOP_AND: e(IR_AND, S, S, D); break;
    case LOP_AND_REVERSE: e(IR_NOT, REG_TMP2, D); e(IR_AND, S, S, REG_TMP2); break;
    case LOP_COPY: break;
    case LOP_AND_INVERTED: e(IR_NOT, S, S); e(IR_AND, S, S, D); break;
    case LOP_XOR: e(IR_XOR, S, S, D); break;
    case LOP_OR: e(IR_OR, S, S, D); break;
    case LOP_NOR: e(IR_OR, S, S, D); e(IR_NOT, S, S); break;
    case LOP_EQUIV: e(IR_XOR, S, S, D); e(IR_NOT, S, S); break;
    case LOP_INVERT: e(IR_NOT, S, D); break;
    case LOP_OR_REVERSE: e(IR_NOT, REG_TMP2, D); e(IR_OR, S, S, REG_TMP2); break;
    case LOP_COPY_INVERTED: e(IR_NOT, S, S); break;
    case LOP_OR_INVERTED: e(IR_NOT, S, S); e(IR_OR, S, S, D); break;
    case LOP_NAND: e(IR_AND, S, S, D); e(IR_NOT, S, S); break;
    case LOP_SET: e(IR_MOV, S, REG_C_MINUS_ONE); break;
    default: break;  // NOOP never gets here: colour is off
  }
  // The op may set bits of channels that are not written; they must not reach the merge.
  if (s.rgba && s.written != 15) {
    e(IR_XOR, REG_TMP2, REG_C_DSTCHANNELMASK, REG_C_MINUS_ONE);
    e(IR_AND, S, S, REG_TMP2);
  }
}

void emit_colour_write(Emitter& e, const Switches& s) {
  if (s.rgba) {
    if (s.written != 15) {
      e(IR_L_D, REG_TMP0, REG_FB, REG_X);
      e(IR_AND, REG_TMP0, REG_TMP0, REG_C_DSTCHANNELMASK);
      e(IR_OR, FRAG(0), FRAG(0), REG_TMP0);
    }
    e(IR_S_D, REG_FB, REG_X, FRAG(0));
  } else if (channel_written(s, 0)) {
    e(IR_S_B, REG_FB, REG_X, FRAG(0));
  }
}

int emit_fill_program(Emitter& e, const Switches& s) {
  e(IR_LABEL, L_PROGRAM_PROLOG);
  e(IR_CB_EQ, L_PROGRAM_EPILOG, REG_SCANLINE, REG_SCANLINESTOP);
  for (int c = 0; c < 4; ++c)
    if (channel_written(s, c)) e(IR_LSR, FRAG(c), COLOUR_VAL(c), REG_C_16);
  emit_pack(e, s);
  e(IR_LABEL, L_SCANLINE_LOOP);
  e(IR_L_W_S, REG_TMP0, REG_SCANLINE, REG_C_1);
  e(IR_CB_LE_S, L_SCANLINE_EPILOG, REG_TMP0, REG_C_0);
  e(IR_L_W_U, REG_TMP1, REG_SCANLINE, REG_C_0);
  if (s.rgba) {
    e(IR_ASL, REG_TMP1, REG_TMP1, REG_C_2);
    e(IR_ADD, REG_TMP1, REG_TMP1, REG_FRAMEBUFFER);
    e(IR_FILL_D, REG_TMP1, FRAG(0), REG_TMP0);
  } else {
    e(IR_ADD, REG_TMP1, REG_TMP1, REG_FRAMEBUFFER);
    e(IR_FILL_B, REG_TMP1, FRAG(0), REG_TMP0);
  }
  e(IR_LABEL, L_SCANLINE_EPILOG);
  e(IR_ADD, REG_FRAMEBUFFER, REG_FRAMEBUFFER, REG_C_FRAMEBUFFERSTRIDE);
  e(IR_ADD, REG_SCANLINE, REG_SCANLINE, REG_C_4);
  e(IR_CB_NE, L_SCANLINE_LOOP, REG_SCANLINE, REG_SCANLINESTOP);
  e(IR_LABEL, L_PROGRAM_EPILOG);
  e(IR_EOP);
  return e.size();
}

Switches read_state() {
  const GlContext& c = gl_context();
  Switches s{};
  s.mask = c.interpolant_mask;
  s.flat = c.shade_model == 0;
  s.stepped = s.flat ? (s.mask & 0x0F) : s.mask;
  s.rgba = c.buffer[BUF_COLOUR].format == PF_RGBA8;
  // A one-byte buffer has only its red channel to write.
  s.written = s.rgba ? c.effective_colour_mask : (c.effective_colour_mask & 1);
  s.texture = s.mask & 0x04;
  s.tex = c.texture;
  s.tex_env = c.tex_env;
  s.alpha_function = c.alpha_function;
  s.alpha_test = c.cap[CAP_ALPHA_TEST] && c.alpha_function != 7;
  s.depth = (s.mask & 1) && c.buffer[BUF_DEPTH].memory;
  s.depth_bytes = pixel_format_bytes(c.buffer[BUF_DEPTH].format);
  s.depth_function = c.depth_function;
  s.depth_writes = c.depth_write_mask;
  s.blend = c.cap[CAP_BLEND] && !c.cap[CAP_COLOR_LOGIC_OP];
  s.logic = c.cap[CAP_COLOR_LOGIC_OP];
  s.logic_op = c.logic_op;
  s.blend_src = c.blend_src;
  s.blend_dst = c.blend_dst;
  s.stencil_function = c.stencil_function;
  s.stencil_fail = c.stencil_function == 7 ? std::uint8_t{SOP_KEEP} : c.stencil_fail;
  s.stencil_zfail = c.cap[CAP_DEPTH_TEST] ? c.stencil_zfail : std::uint8_t{SOP_KEEP};
  s.stencil_zpass = c.stencil_zpass;
  s.stencil_full_mask = c.stencil_write_mask == 0xFF;
  bool any_op = s.stencil_fail != SOP_KEEP || s.stencil_zfail != SOP_KEEP || s.stencil_zpass != SOP_KEEP;
  s.stencil = c.cap[CAP_STENCIL_TEST] && c.buffer[BUF_STENCIL].memory && (any_op || s.stencil_function != 7);
  s.colour = s.written && c.buffer[BUF_COLOUR].memory && !(s.logic && s.logic_op == LOP_NOOP) &&
             !(s.blend && s.blend_src == BF_ZERO && s.blend_dst == BF_ONE);
  return s;
}

}  // namespace

int build_pixel_program(std::uint32_t* out) {
  const GlContext& c = gl_context();
  Switches s = read_state();
  Emitter e(out);
  if (s.stepped == 0 && !s.alpha_test && !s.stencil && !c.cap[CAP_BLEND] && !s.logic && s.colour &&
      !(s.rgba && s.written != 15))
    return emit_fill_program(e, s);

  e(IR_LABEL, L_PROGRAM_PROLOG);
  if (s.flat && !s.texture)
    for (int ch = 0; ch < 4; ++ch)
      if (s.mask & (0x10 << ch)) e(IR_LSR, COLOUR_VAL(ch), COLOUR_VAL(ch), REG_C_16);
  e(IR_LABEL, L_SCANLINE_LOOP);
  e(IR_CB_EQ, L_PROGRAM_EPILOG, REG_SCANLINE, REG_SCANLINESTOP);
  e(IR_L_W_U, REG_TMP0, REG_SCANLINE, REG_C_0);
  e(IR_L_W_S, REG_X, REG_SCANLINE, REG_C_1);
  e(IR_ADD, REG_SCANLINE, REG_SCANLINE, REG_C_4);
  e(IR_ADD, REG_XEND, REG_X, REG_TMP0);
  e(IR_SUB, REG_TMP0, REG_TMP0, REG_XREF);
  e(IR_SUB, REG_X, REG_C_0, REG_X);
  emit_row_pointers(e, s);
  emit_row_interpolants(e, s);
  e(IR_CB_GE_S, L_SCANLINE_EPILOG, REG_X, REG_C_0);
  e(IR_DBG);
  e(IR_LABEL, L_PIXEL_LOOP);

  // With the stencil test active the depth test runs inside it, after the stencil test passed, so
  // a pixel the stencil test rejects never writes depth.
  bool early = s.depth && !s.stencil && !s.alpha_test;
  bool late = s.depth && s.alpha_test && !s.stencil;
  if (early) emit_depth_test(e, s);
  if (s.texture) emit_texture_stage(e, s);
  else emit_colour_from_interpolants(e, s);
  if (s.alpha_test) emit_failure_jump(e, s.alpha_function, FRAG(3), REG_ALPHAREF, L_PIXEL_EPILOG);
  if (late) emit_depth_test(e, s);
  if (s.stencil) emit_stencil(e, s, s.depth && !early && !late);
  if (s.colour) {
    if (s.mask & 0x02) emit_fog(e, s);
    bool reads = s.logic ? logic_reads_destination(s.logic_op) : (s.blend && blend_reads_destination(s));
    if (reads) emit_destination_read(e, s);
    if (s.logic) {
      emit_pack(e, s);
      emit_logic_op(e, s);
    } else {
      if (s.blend) emit_blend(e, s);
      emit_pack(e, s);
    }
    emit_colour_write(e, s);
  }
  e(IR_LABEL, L_PIXEL_EPILOG);
  emit_pixel_steps(e, s);
  e(IR_ADD, REG_X, REG_X, REG_C_1);
  e(IR_CB_LT_S, L_PIXEL_LOOP, REG_X, REG_C_0);
  e(IR_LABEL, L_SCANLINE_EPILOG);
  e(IR_BRA, L_SCANLINE_LOOP);
  e(IR_LABEL, L_PROGRAM_EPILOG);
  e(IR_EOP);
  return prune_labels(out, e.size());
}

int prune_labels(std::uint32_t* program, int length) {
  std::array<bool, kIrLabelCount> named{};
  for (int i = 0; i < length; ++i) {
    IrOp op = ir_op(program[i]);
    if (op != IR_LABEL && op < kIrOpCount && (kIrOpInfo[op].flags & IRF_A_LABEL)) named[ir_a(program[i])] = true;
  }
  named[L_PROGRAM_PROLOG] = named[L_PROGRAM_EPILOG] = true;
  int n = 0;
  for (int i = 0; i < length; ++i) {
    if (ir_op(program[i]) == IR_LABEL && !named[ir_a(program[i])]) continue;
    program[n++] = program[i];
  }
  return n;
}
