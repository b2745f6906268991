// Pixel programs built for many fragment states and run by the interpreter, against a small
// per-pixel model of the fragment operations.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <set>
#include <tuple>
#include <random>
#include <string>
#include <vector>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/jit/ir.h"
#include "gfx3d/jit/ir_interpreter.h"
#include "gfx3d/jit/ir_passes.h"
#include "gfx3d/jit/objdump_oracle.h"
#include "gfx3d/jit/pipeline_key.h"
#include "gfx3d/jit/pixel_compiler.h"
#include "gfx3d/jit/pixel_program_builder.h"
#include "gfx3d/jit/program_cache.h"

namespace {

constexpr int kW = 16, kH = 4;

std::string listing(const std::uint32_t* p, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += ir_format(p[i]) + "\n";
  return s;
}

class PixelPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    glContextInit(memory_.data(), memory_.size());
    glTargetSize(GL_LUMINANCE8, kW, kH);
  }
  void TearDown() override { glContextRelease(); }
  alignas(8) std::array<std::uint8_t, kContextMemoryMinimum> memory_{};
};

TEST_F(PixelPrograms, TheDepthTestedLuminanceFillIsTheWorkedExample) {
  std::array<std::uint8_t, kW * kH> colour{};
  std::array<std::uint16_t, kW * kH> depth{};
  glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_LUMINANCE8, colour.data(), kW);
  glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 4, depth.data(), 2 * kW);
  glEnable(GL_DEPTH_TEST);
  derive_pipeline_key();
  EXPECT_EQ(gl_context().interpolant_mask, 0x11);
  std::array<std::uint32_t, kProgramWords> p;
  int n = build_pixel_program(p.data());
  const char* want =
      "LABEL @PROGRAM_PROLOG\nLABEL @SCANLINE_LOOP\nCB.EQ @PROGRAM_EPILOG, scanline, scanlineStop\n"
      "L.W.U tmp0, scanline, c_0\nL.W.S x, scanline, c_1\nADD scanline, scanline, c_4\nADD xEnd, x, tmp0\n"
      "SUB tmp0, tmp0, xRef\nSUB x, c_0, x\nADD fb, frameBuffer, xEnd\nADD frameBuffer, frameBuffer, c_frameBufferStride\n"
      "ADD xEnd, xEnd, xEnd\nADD db, depthBuffer, xEnd\nADD depthBuffer, depthBuffer, c_depthBufferStride\n"
      "MUL.S z.val, tmp0, z.xAdd\nADD z.val, z.val, z.ref\nADD z.ref, z.ref, z.yAdd\nMUL.S r.val, tmp0, r.xAdd\n"
      "ADD r.val, r.val, r.ref\nADD r.ref, r.ref, r.yAdd\nCB.GE.S @SCANLINE_EPILOG, x, c_0\nDBG\nLABEL @PIXEL_LOOP\n"
      "L.W.U tmp0, db, x\nLSR tmp1, z.val, c_15\nCB.GE.U @PIXEL_EPILOG, tmp1, tmp0\nS.W db, x, tmp1\n"
      "LSR fragment.r, r.val, c_16\nS.B fb, x, fragment.r\nLABEL @PIXEL_EPILOG\nADD z.val, z.val, z.xAdd\n"
      "ADD r.val, r.val, r.xAdd\nADD x, x, c_1\nCB.LT.S @PIXEL_LOOP, x, c_0\nLABEL @SCANLINE_EPILOG\n"
      "BRA @SCANLINE_LOOP\nLABEL @PROGRAM_EPILOG\nEOP\n";
  EXPECT_EQ(n, 38);
  EXPECT_EQ(listing(p.data(), n), want);
}

TEST_F(PixelPrograms, NeverStillEmitsItsUnreachableStore) {
  std::array<std::uint8_t, kW * kH> colour{}, depth{};
  glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_LUMINANCE8, colour.data(), kW);
  glSetBufferMemory(GL_DEPTH_BUFFER_BIT, 3, depth.data(), kW);
  glEnable(GL_DEPTH_TEST);
  gl_context().depth_function = 0;
  derive_pipeline_key();
  std::array<std::uint32_t, kProgramWords> p;
  int n = build_pixel_program(p.data());
  std::string text = listing(p.data(), n);
  EXPECT_NE(text.find("BRA @PIXEL_EPILOG\nS.B db, x, tmp1\n"), std::string::npos) << text;
}

// ---- the model ----

struct Texel {
  std::int32_t r, g, b, a;
};

bool compare(int function, std::uint32_t n, std::uint32_t r) {
  switch (function) {
    case 0: return false;
    case 1: return n < r;
    case 2: return n == r;
    case 3: return n <= r;
    case 4: return n > r;
    case 5: return n != r;
    case 6: return n >= r;
    default: return true;
  }
}

std::uint8_t stencil_op(int op, std::uint8_t v, std::uint8_t ref) {
  switch (op) {
    case SOP_ZERO: return 0;
    case SOP_REPLACE: return ref;
    case SOP_INCR: return v == 255 ? 255 : v + 1;
    case SOP_DECR: return v == 0 ? 0 : v - 1;
    case SOP_INVERT: return static_cast<std::uint8_t>(~v);
    default: return v;
  }
}

struct Scene {
  std::array<SpanEntry, kH> spans;
  std::array<std::uint32_t, kW * kH> rgba;
  std::array<std::uint8_t, kW * kH> lum;
  std::array<std::uint32_t, kW * kH> depth32;  // viewed as 1, 2 or 4 byte elements
  std::array<std::uint8_t, kW * kH> stencil;
  std::array<std::uint32_t, 64> texels;        // up to 8 x 8, as bytes or words
  std::array<std::uint32_t, 256> palette;
};

// The fragment's texel from the bound texture, as the filter and wrap modes say.
Texel fetch(const GlContext& c, const Scene& sc, std::int32_t s, std::int32_t t, bool bilinear) {
  const TextureObject& tex = *c.texture;
  int lw = tex.log2_width, lh = tex.log2_height;
  int smask = (1 << lw) - 1, tmask = (tex.flags & TEX_SQUARE) ? smask : (1 << lh) - 1;
  auto limit = [](int v, int mask, bool clamp) { return clamp ? std::min(std::max(v, 0), mask) : (v & mask); };
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(sc.texels.data());
  auto raw = [&](int si, int ti) -> std::uint32_t {
    si = limit(si, smask, tex.flags & TEX_CLAMP_S);
    ti = limit(ti, tmask, tex.flags & TEX_CLAMP_T);
    int index = (ti << lw) + si;
    if (tex.format == PF_RGBA8) return sc.texels[index];
    if (tex.format == PF_PALETTE) return sc.palette[bytes[index]];
    return bytes[index];
  };
  auto split = [&](std::uint32_t v) -> Texel {
    if (tex.format == PF_RGBA8 || tex.format == PF_PALETTE)
      return {static_cast<int>(v & 255), static_cast<int>(v >> 8 & 255), static_cast<int>(v >> 16 & 255), static_cast<int>(v >> 24)};
    if (tex.format == PF_LUMINANCE4_ALPHA4) {
      int l = (v >> 4) * 17, a = (v & 15) * 17;
      return {l, l, l, a};
    }
    int x = static_cast<int>(v);
    return {x, x, x, x};
  };
  int si = s >> 16, ti = t >> 16;
  if (!bilinear) return split(raw(si, ti));
  int fs = (s >> 8) & 255, ft = (t >> 8) & 255;
  std::uint32_t t00 = raw(si, ti), t10 = raw(si + 1, ti), t01 = raw(si, ti + 1), t11 = raw(si + 1, ti + 1);
  if (tex.format == PF_RGBA8 || tex.format == PF_PALETTE) {
    int w11 = (fs * ft) >> 8, w01 = ((255 - fs) * ft) >> 8, w10 = (fs * (255 - ft)) >> 8, w00 = 256 - w11 - w01 - w10;
    Texel out{};
    std::uint32_t sum = 0;
    for (auto [tv, w] : {std::pair{t00, w00}, {t10, w10}, {t01, w01}, {t11, w11}}) {
      std::uint32_t lo = (((tv & 0x00FF00FF) * w) >> 8) & 0x00FF00FF;
      std::uint32_t hi = (((tv >> 8) & 0x00FF00FF) * w) & 0xFF00FF00;
      sum += lo | hi;
    }
    out = {static_cast<int>(sum & 255), static_cast<int>(sum >> 8 & 255), static_cast<int>(sum >> 16 & 255), static_cast<int>(sum >> 24)};
    return out;
  }
  auto lerp = [&](int a00, int a10, int a01, int a11) {
    int top = a00 * 256 + (a10 - a00) * fs, bottom = a01 * 256 + (a11 - a01) * fs;
    return (bottom - top) * ft + top * 256;
  };
  if (tex.format == PF_LUMINANCE4_ALPHA4) {
    auto hi = [](std::uint32_t v) { return static_cast<int>(v >> 4); };
    auto lo = [](std::uint32_t v) { return static_cast<int>(v & 15); };
    int l = static_cast<int>((static_cast<std::uint32_t>(lerp(hi(t00), hi(t10), hi(t01), hi(t11))) * 17) >> 16);
    int a = static_cast<int>((static_cast<std::uint32_t>(lerp(lo(t00), lo(t10), lo(t01), lo(t11))) * 17) >> 16);
    return {l, l, l, a};
  }
  int v = static_cast<int>(static_cast<std::uint32_t>(lerp(t00, t10, t01, t11)) >> 16);
  return {v, v, v, v};
}

// The texture environment: C channels are 16.16 colours, T the texel.
std::array<std::int32_t, 4> environment(const GlContext& c, const std::array<std::uint32_t, 4>& C, Texel T) {
  auto mod = [&](int ch, int t) { return static_cast<std::int32_t>((C[ch] * static_cast<std::uint32_t>(t)) >> 24); };
  auto plain = [&](int ch) { return static_cast<std::int32_t>(C[ch] >> 16); };
  auto blend = [&](int ch, int t) {
    std::uint32_t v = ((C[ch] * static_cast<std::uint32_t>(255 - t)) >> 16) + static_cast<std::uint32_t>(t) * c.tex_env_colour[ch];
    return static_cast<std::int32_t>(v >> 8);
  };
  const int env = c.tex_env;
  const int t[4] = {T.r, T.g, T.b, T.a};
  std::array<std::int32_t, 4> out{};
  switch (c.texture->format) {
    case PF_LUMINANCE8:
      for (int ch = 0; ch < 3; ++ch) out[ch] = env == TENV_MODULATE ? mod(ch, t[ch]) : env == TENV_BLEND ? blend(ch, t[ch]) : t[ch];
      out[3] = plain(3);
      break;
    case PF_ALPHA8:
      for (int ch = 0; ch < 3; ++ch) out[ch] = plain(ch);
      out[3] = env == TENV_REPLACE ? t[3] : mod(3, t[3]);
      break;
    case PF_INTENSITY8:
      for (int ch = 0; ch < 4; ++ch) out[ch] = env == TENV_MODULATE ? mod(ch, t[ch]) : env == TENV_BLEND ? blend(ch, t[ch]) : t[ch];
      break;
    case PF_LUMINANCE4_ALPHA4:
      for (int ch = 0; ch < 3; ++ch) out[ch] = env == TENV_MODULATE ? mod(ch, t[ch]) : env == TENV_BLEND ? blend(ch, t[ch]) : t[ch];
      out[3] = env == TENV_REPLACE ? t[3] : mod(3, t[3]);
      break;
    default:
      for (int ch = 0; ch < 3; ++ch) {
        if (env == TENV_MODULATE) out[ch] = mod(ch, t[ch]);
        else if (env == TENV_DECAL)
          out[ch] = static_cast<std::int32_t>((static_cast<std::uint32_t>(t[ch] * t[3]) + ((C[ch] * static_cast<std::uint32_t>(255 - t[3])) >> 16)) >> 8);
        else if (env == TENV_BLEND) out[ch] = blend(ch, t[ch]);
        else out[ch] = t[ch];
      }
      out[3] = env == TENV_DECAL ? plain(3) : env == TENV_REPLACE ? t[3] : mod(3, t[3]);
      break;
  }
  return out;
}

int factor(int f, int ch, const std::array<std::int32_t, 4>& src, int dst_c, int dst_a) {
  switch (f) {
    case BF_ZERO: return 0;
    case BF_ONE: return 256;  // marks "the value itself"
    case BF_SRC_COLOR: return src[ch];
    case BF_ONE_MINUS_SRC_COLOR: return src[ch] ^ 255;
    case BF_SRC_ALPHA: return src[3];
    case BF_ONE_MINUS_SRC_ALPHA: return src[3] ^ 255;
    case BF_DST_ALPHA: return dst_a;
    case BF_ONE_MINUS_DST_ALPHA: return dst_a ^ 255;
    case BF_DST_COLOR: return dst_c;
    case BF_ONE_MINUS_DST_COLOR: return dst_c ^ 255;
    default: return ch == 3 ? 256 : std::min(255 - dst_a, src[3]);
  }
}

std::uint32_t logic(int op, std::uint32_t s, std::uint32_t d) {
  switch (op) {
    case LOP_CLEAR: return 0;
    case LOP_AND: return s & d;
    case LOP_AND_REVERSE: return s & ~d;
    case LOP_COPY: return s;
    case LOP_AND_INVERTED: return ~s & d;
    case LOP_NOOP: return d;
    case LOP_XOR: return s ^ d;
    case LOP_OR: return s | d;
    case LOP_NOR: return ~(s | d);
    case LOP_EQUIV: return ~(s ^ d);
    case LOP_INVERT: return ~d;
    case LOP_OR_REVERSE: return s | ~d;
    case LOP_COPY_INVERTED: return ~s;
    case LOP_OR_INVERTED: return ~s | d;
    case LOP_NAND: return ~(s & d);
    default: return 0xFFFFFFFF;
  }
}

// Runs every pixel of the span table through the fragment operations, in the standard's order.
void model(const GlContext& c, const ProgramRegisterFile& regs, Scene& sc) {
  const bool rgba = c.buffer[BUF_COLOUR].format == PF_RGBA8;
  const bool colour_buffer = c.buffer[BUF_COLOUR].memory;
  const int written = colour_buffer ? (rgba ? c.effective_colour_mask : c.effective_colour_mask & 1) : 0;
  const bool logic_on = c.cap[CAP_COLOR_LOGIC_OP];
  const bool blend_on = c.cap[CAP_BLEND] && !logic_on;
  const int depth_bytes = pixel_format_bytes(c.buffer[BUF_DEPTH].format);
  const bool depth_on = c.cap[CAP_DEPTH_TEST] && c.buffer[BUF_DEPTH].memory &&
                        (c.depth_write_mask || (c.depth_function != 0 && c.depth_function != 7));
  const bool alpha_on = c.cap[CAP_ALPHA_TEST] && c.alpha_function != 7;
  const int sfail = c.stencil_function == 7 ? int{SOP_KEEP} : c.stencil_fail;
  const int szfail = c.cap[CAP_DEPTH_TEST] ? c.stencil_zfail : int{SOP_KEEP};
  const bool stencil_on = c.cap[CAP_STENCIL_TEST] && c.buffer[BUF_STENCIL].memory &&
                          (c.stencil_function != 7 || sfail != SOP_KEEP || szfail != SOP_KEEP || c.stencil_zpass != SOP_KEEP);
  const bool colour_format = c.texture->format == PF_RGBA8 || c.texture->format == PF_PALETTE;
  const bool texture_on = c.cap[CAP_TEXTURE_2D] && !(c.tex_env == TENV_DECAL && !colour_format);
  const bool fog_on = c.cap[CAP_FOG] && written;
  const bool flat = c.shade_model == 0;
  const int xref = regs.sword(REG_XREF);
  auto* depth_bytes_ptr = reinterpret_cast<std::uint8_t*>(sc.depth32.data());

  for (int row = 0; row < kH; ++row) {
    const SpanEntry& sp = sc.spans[row];
    for (int col = sp.first; col < sp.first + sp.count; ++col) {
      const int i = row * kW + col;
      std::array<std::uint32_t, 8> val;
      for (int q = 0; q < 8; ++q)
        val[q] = regs.word(REG_REF + q) + static_cast<std::uint32_t>(row) * regs.word(REG_YADD + q) +
                 static_cast<std::uint32_t>(col - xref) * regs.word(REG_XADD + q);
      std::array<std::uint32_t, 4> C;
      for (int ch = 0; ch < 4; ++ch) C[ch] = flat ? regs.word(REG_VAL + INTERP_R + ch) : val[INTERP_R + ch];
      std::array<std::int32_t, 4> frag;
      if (texture_on) {
        bool bilinear = (c.texture->flags & (TEX_MIN_LINEAR | TEX_MAG_LINEAR)) && regs.word(REG_BILINEAR);
        frag = environment(c, C, fetch(c, sc, static_cast<std::int32_t>(val[INTERP_S]), static_cast<std::int32_t>(val[INTERP_T]), bilinear));
      } else {
        for (int ch = 0; ch < 4; ++ch) frag[ch] = static_cast<std::int32_t>(C[ch] >> 16);
      }
      if (alpha_on && !compare(c.alpha_function, static_cast<std::uint32_t>(frag[3]), c.alpha_ref)) continue;
      const std::uint32_t z = val[INTERP_Z];
      const std::uint32_t zn = depth_bytes == 1 ? z >> 23 : depth_bytes == 2 ? z >> 15 : z << 1;
      auto zstored = [&]() -> std::uint32_t {
        if (depth_bytes == 1) return depth_bytes_ptr[i];
        if (depth_bytes == 2) return reinterpret_cast<std::uint16_t*>(depth_bytes_ptr)[i];
        return sc.depth32[i];
      };
      auto zwrite = [&] {
        if (!c.depth_write_mask) return;
        if (depth_bytes == 1) depth_bytes_ptr[i] = static_cast<std::uint8_t>(zn);
        else if (depth_bytes == 2) reinterpret_cast<std::uint16_t*>(depth_bytes_ptr)[i] = static_cast<std::uint16_t>(zn);
        else sc.depth32[i] = zn;
      };
      if (stencil_on) {
        std::uint8_t sv = sc.stencil[i];
        auto apply = [&](int op) {
          std::uint8_t v = stencil_op(op, sv, c.stencil_ref);
          sc.stencil[i] = static_cast<std::uint8_t>((v & c.stencil_write_mask) | (sv & ~c.stencil_write_mask));
        };
        if (!compare(c.stencil_function, c.stencil_ref & c.stencil_test_mask, sv & c.stencil_test_mask)) {
          apply(sfail);
          continue;
        }
        if (depth_on) {
          if (!compare(c.depth_function, zn, zstored())) {
            apply(szfail);
            continue;
          }
          zwrite();
        }
        apply(c.stencil_zpass);
      } else if (depth_on) {
        if (!compare(c.depth_function, zn, zstored())) continue;
        zwrite();
      }
      if (!written || (logic_on && c.logic_op == LOP_NOOP) || (blend_on && c.blend_src == BF_ZERO && c.blend_dst == BF_ONE)) continue;
      if (fog_on) {
        int f = static_cast<int>(val[INTERP_FOG] >> 16);
        for (int ch = 0; ch < 3; ++ch) frag[ch] += ((c.fog_colour[ch] - frag[ch]) * f) >> 8;
      }
      std::uint32_t dst = rgba ? sc.rgba[i] : sc.lum[i];
      if (logic_on) {
        std::uint32_t s = 0;
        for (int ch = 0; ch < 4; ++ch)
          if (written & (1 << ch)) s += static_cast<std::uint32_t>(frag[ch]) << (8 * ch);
        std::uint32_t v = logic(c.logic_op, s, dst);
        frag = {static_cast<std::int32_t>(v & 255), static_cast<std::int32_t>(v >> 8 & 255), static_cast<std::int32_t>(v >> 16 & 255),
                static_cast<std::int32_t>(v >> 24)};
      } else if (blend_on) {
        int sf = c.blend_src, df = c.blend_dst;
        if (!rgba) {
          auto sub = [](int f) { return f == BF_DST_ALPHA ? BF_ZERO : f == BF_ONE_MINUS_DST_ALPHA ? BF_ONE : f; };
          sf = sub(sf);
          df = sub(df);
        }
        int dst_a = rgba ? static_cast<int>(dst >> 24) : 0;
        bool plain_add = sf == BF_ZERO || (sf == BF_SRC_ALPHA && df == BF_ONE_MINUS_SRC_ALPHA) ||
                         (sf == BF_ONE_MINUS_SRC_ALPHA && df == BF_SRC_ALPHA) ||
                         (sf == BF_DST_ALPHA && df == BF_ONE_MINUS_DST_ALPHA) ||
                         (sf == BF_ONE_MINUS_DST_ALPHA && df == BF_DST_ALPHA);
        auto src = frag;
        for (int ch = 0; ch < 4; ++ch) {
          if (!(written & (1 << ch))) continue;
          int dc = rgba ? static_cast<int>(dst >> (8 * ch) & 255) : static_cast<int>(dst);
          auto term = [](int v, int f) { return f == 256 ? v : static_cast<int>(static_cast<std::uint32_t>(v * f) >> 8); };
          int st = term(src[ch], factor(sf, ch, src, dc, dst_a));
          if (df == BF_ZERO) {
            frag[ch] = st;
            continue;
          }
          int dt = term(dc, factor(df, ch, src, dc, dst_a));
          frag[ch] = plain_add ? st + dt : std::min(st + dt, 255);
        }
      }
      if (rgba) {
        std::uint32_t v = 0, keep = 0;
        for (int ch = 0; ch < 4; ++ch) {
          if (written & (1 << ch)) v |= (static_cast<std::uint32_t>(frag[ch]) & 255) << (8 * ch);
          else keep |= 0xFFu << (8 * ch);
        }
        sc.rgba[i] = v | (dst & keep);
      } else {
        sc.lum[i] = static_cast<std::uint8_t>(frag[0]);
      }
    }
  }
}

// ---- the generated states ----

struct StateChoice {
  std::string text;
};

// Sets a random fragment state and random buffers; returns a description for failures.
std::string random_state(std::mt19937& rng, Scene& sc, TextureObject& tex) {
  GlContext& c = gl_context();
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
  std::string d;
  const bool rgba = pick(2);
  for (auto& v : sc.rgba) v = static_cast<std::uint32_t>(rng());
  for (auto& v : sc.lum) v = static_cast<std::uint8_t>(rng());
  for (auto& v : sc.depth32) v = static_cast<std::uint32_t>(rng());
  for (auto& v : sc.stencil) v = static_cast<std::uint8_t>(pick(4) == 0 ? rng() : pick(3));
  for (auto& v : sc.texels) v = static_cast<std::uint32_t>(rng());
  for (auto& v : sc.palette) v = static_cast<std::uint32_t>(rng());
  if (pick(8)) {
    if (rgba) glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_RGBA8, sc.rgba.data(), 4 * kW);
    else glSetBufferMemory(GL_COLOR_BUFFER_BIT, GL_LUMINANCE8, sc.lum.data(), kW);
  }
  const int depth_format = 3 + pick(3);
  const int depth_bytes = depth_format == 3 ? 1 : depth_format == 4 ? 2 : 4;
  if (pick(4)) glSetBufferMemory(GL_DEPTH_BUFFER_BIT, depth_format, sc.depth32.data(), depth_bytes * kW);
  if (pick(2)) glSetBufferMemory(GL_STENCIL_BUFFER_BIT, GL_LUMINANCE8, sc.stencil.data(), kW);
  c.colour_write_mask = static_cast<std::uint8_t>(pick(3) ? 15 : pick(16));
  gl_update_effective_colour_mask();
  if (pick(2)) glEnable(GL_DEPTH_TEST);
  c.depth_function = static_cast<std::uint8_t>(pick(8));
  c.depth_write_mask = static_cast<std::uint8_t>(pick(4) != 0);
  if (pick(3) == 0) glEnable(GL_ALPHA_TEST);
  glAlphaFunc(GL_NEVER + pick(8), static_cast<GLubyte>(rng()));
  if (pick(3) == 0) glEnable(GL_STENCIL_TEST);
  c.stencil_function = static_cast<std::uint8_t>(pick(8));
  c.stencil_fail = static_cast<std::uint8_t>(pick(6));
  c.stencil_zfail = static_cast<std::uint8_t>(pick(6));
  c.stencil_zpass = static_cast<std::uint8_t>(pick(6));
  c.stencil_ref = static_cast<std::uint8_t>(pick(4));
  c.stencil_test_mask = static_cast<std::uint8_t>(pick(2) ? 0xFF : rng());
  c.stencil_write_mask = static_cast<std::uint8_t>(pick(2) ? 0xFF : rng());
  if (pick(3) == 0) glEnable(GL_FOG);
  c.fog_colour = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
  c.tex_env_colour = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng())};
  if (pick(3) == 0) glEnable(GL_BLEND);
  static constexpr GLenum kSrc[] = {GL_ZERO, GL_ONE, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA,
                                    GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE};
  static constexpr GLenum kDst[] = {GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                                    GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA};
  glBlendFunc(kSrc[pick(9)], kDst[pick(8)]);
  if (pick(5) == 0) glEnable(GL_COLOR_LOGIC_OP);
  c.logic_op = static_cast<std::uint8_t>(pick(16));
  glShadeModel(pick(3) ? GL_SMOOTH : GL_FLAT);
  if (pick(2)) {
    glEnable(GL_TEXTURE_2D);
    TextureObject* list[] = {&tex};
    glGenTextures(1, list);
    glBindTexture(GL_TEXTURE_2D, &tex);
    static constexpr GLenum kFormats[] = {GL_LUMINANCE8, GL_ALPHA8, GL_INTENSITY8, GL_LUMINANCE4_ALPHA4, 8, GL_RGBA8};
    const void* levels[] = {sc.texels.data()};
    int lw = pick(4), lh = pick(2) ? lw : pick(4);
    glTexImageLevels(GL_TEXTURE_2D, 1, kFormats[pick(6)], 1 << lw, 1 << lh, levels, sc.palette.data());
    GLfixed filter = pick(2) ? GL_LINEAR : GL_NEAREST, wrap_s = pick(2) ? GL_CLAMP : GL_REPEAT, wrap_t = pick(2) ? GL_CLAMP : GL_REPEAT;
    glTexParameterx(GL_TEXTURE_2D, pick(2) ? GL_TEXTURE_MAG_FILTER : GL_TEXTURE_MIN_FILTER, &filter);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glTexParameterx(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    static constexpr GLenum kEnv[] = {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE};
    glTexEnvx(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, kEnv[pick(4)]);
  }
  EXPECT_EQ(glGetError(), GL_NO_ERROR);

  // Spans, a reference column and interpolants that stay in range over the 16 x 4 block.
  for (auto& s : sc.spans) {
    int first = pick(kW);
    s.first = static_cast<std::int16_t>(first);
    s.count = static_cast<std::int16_t>(pick(6) == 0 ? -pick(3) : pick(kW - first + 1));
  }
  ProgramRegisterFile& r = c.regs;
  r.set_ptr(REG_SCANLINE, sc.spans.data());
  r.set_ptr(REG_SCANLINESTOP, sc.spans.data() + kH);
  r.set_sword(REG_XREF, pick(kW));
  r.set_ptr(REG_FRAMEBUFFER, c.buffer[BUF_COLOUR].memory);
  r.set_ptr(REG_DEPTHBUFFER, c.buffer[BUF_DEPTH].memory);
  r.set_ptr(REG_STENCILBUFFER, c.buffer[BUF_STENCIL].memory);
  auto in = [&](std::int32_t lo, std::int32_t hi) { return std::uniform_int_distribution<std::int32_t>(lo, hi)(rng); };
  for (int q = 0; q < 8; ++q) {
    std::int32_t ref, step;
    if (q == INTERP_Z) ref = in(1 << 26, 0x7FFFFFFF - (1 << 26)), step = in(-(1 << 22), 1 << 22);
    else if (q == INTERP_S || q == INTERP_T) ref = in(-20 << 16, 20 << 16), step = in(-(3 << 16), 3 << 16);
    else ref = in(40 << 16, (215 << 16)), step = in(-(2 << 16), 2 << 16);
    r.set_sword(REG_REF + q, ref);
    r.set_sword(REG_XADD + q, step);
    r.set_sword(REG_YADD + q, in(-(1 << 16), 1 << 16) * (q == INTERP_Z ? 64 : 1));
  }
  for (int ch = 0; ch < 4; ++ch) r.set_word(REG_VAL + INTERP_R + ch, static_cast<std::uint32_t>(pick(256)) << 16);
  const TextureObject& t = *c.texture;
  r.set_ptr(REG_TEXTUREMAP, t.levels[0]);
  r.set_ptr(REG_PALETTE, t.palette);
  r.set_word(REG_SMASK, (1u << t.log2_width) - 1);
  r.set_word(REG_TMASK, (1u << t.log2_height) - 1);
  r.set_word(REG_TSHIFT, t.log2_width);
  r.set_word(REG_BILINEAR, static_cast<std::uint32_t>(pick(2)));
  d = "mask " + std::to_string(c.interpolant_mask);
  return d;
}

TEST_F(PixelPrograms, EveryBuiltProgramMatchesTheModel) {
  std::mt19937 rng(2027);
  static TextureObject tex;
  int fills = 0, textured = 0, stencilled = 0, blended = 0;
  for (int round = 0; round < 4000; ++round) {
    SetUp();
    Scene sc{};
    random_state(rng, sc, tex);
    derive_pipeline_key();
    fetch_pipeline_program();
    const GlContext& c = gl_context();
    Scene want = sc;
    ProgramRegisterFile before = c.regs;
    model(c, before, want);
    ProgramRegisterFile regs = c.regs;
    IrRunStatus st = run_pixel_program(c.program.data(), c.program_length, regs, 1'000'000);
    std::string text = "key " + std::to_string(c.key1) + "/" + std::to_string(c.key2) + "\n" +
                       listing(c.program.data(), c.program_length);
    ASSERT_EQ(st, IrRunStatus::kDone) << text;
    ASSERT_EQ(sc.rgba, want.rgba) << text;
    ASSERT_EQ(sc.lum, want.lum) << text;
    ASSERT_EQ(sc.depth32, want.depth32) << text;
    ASSERT_EQ(sc.stencil, want.stencil) << text;
    fills += ir_op(c.program[1]) == IR_CB_EQ;
    textured += (c.interpolant_mask & 4) != 0;
    stencilled += c.key2 & 1;
    blended += (c.key2 >> 19) & 1;
  }
  // The table reaches every family of programs.
  EXPECT_GT(fills, 20);
  EXPECT_GT(textured, 500);
  EXPECT_GT(stencilled, 200);
  EXPECT_GT(blended, 200);
}

// The compiled code against the interpreter, over the same table of fragment states: colour,
// depth and stencil buffers and the whole register file must come out bit-identical. Programs
// that keep some registers in their home slots are among them. States with equal keys must also
// draw the same, since they share one cached program.
TEST_F(PixelPrograms, CompiledProgramsMatchTheInterpreter) {
  std::mt19937 rng(4099);
  static TextureObject tex;
  ProgramCache cache;
  ASSERT_TRUE(cache.usable());
  // A change of buffer format empties the cache, so the formats are part of what must match.
  std::map<std::tuple<std::uint32_t, std::uint32_t, int, int>, std::vector<std::uint32_t>> by_key;
  int compiled = 0, in_memory = 0, shared = 0, largest = 0;
  std::map<std::string, int> refusals;
  static std::array<std::uint8_t, kEncoderBytes> code;
  std::vector<std::vector<std::uint8_t>> samples;  // programs of distinct lengths, for objdump
  std::set<int> sampled_lengths;
  for (int round = 0; round < 3000; ++round) {
    SetUp();
    Scene sc{};
    random_state(rng, sc, tex);
    derive_pipeline_key();
    const GlContext& c = gl_context();
    std::array<std::uint32_t, kProgramWords> p{};
    const int n = build_pixel_program(p.data());
    const std::string text = "key " + std::to_string(c.key1) + "/" + std::to_string(c.key2) + "\n" + listing(p.data(), n);
    const Scene start = sc;
    const ProgramRegisterFile regs = c.regs;

    ProgramRegisterFile want_regs = regs;
    ASSERT_EQ(run_pixel_program(p.data(), n, want_regs, 1'000'000), IrRunStatus::kDone) << text;
    const Scene want = sc;

    const auto key = std::make_tuple(c.key1, c.key2, static_cast<int>(c.buffer[BUF_COLOUR].format), static_cast<int>(c.buffer[BUF_DEPTH].format));
    auto seen = by_key.find(key);
    if (seen != by_key.end()) {
      sc = start;
      ProgramRegisterFile other = regs;
      ASSERT_EQ(run_pixel_program(seen->second.data(), static_cast<int>(seen->second.size()), other, 1'000'000), IrRunStatus::kDone);
      ASSERT_EQ(sc.rgba, want.rgba) << text << "shares its key with\n" << listing(seen->second.data(), static_cast<int>(seen->second.size()));
      ASSERT_EQ(sc.lum, want.lum) << text;
      ASSERT_EQ(sc.depth32, want.depth32) << text;
      ASSERT_EQ(sc.stencil, want.stencil) << text;
      ++shared;
    } else {
      by_key.emplace(key, std::vector<std::uint32_t>(p.begin(), p.begin() + n));
    }

    PixelCompileInfo info;
    const int length = compile_pixel_program(p.data(), n, regs, code.data(), kEncoderBytes, &info);
    if (length == 0) {
      ++refusals[info.refusal ? info.refusal : "?"];
      continue;
    }
    largest = std::max(largest, length);
    if (samples.size() < 120 && sampled_lengths.insert(length).second) samples.emplace_back(code.begin(), code.begin() + length);
    const std::uint8_t* entry = cache.insert(static_cast<std::uint32_t>(round), 0, code.data(), length);
    ASSERT_NE(entry, nullptr);
    sc = start;
    ProgramRegisterFile got_regs = regs;
    reinterpret_cast<CompiledPixelProgram>(reinterpret_cast<std::uintptr_t>(entry))(&got_regs);
    ASSERT_EQ(sc.rgba, want.rgba) << text;
    ASSERT_EQ(sc.lum, want.lum) << text;
    ASSERT_EQ(sc.depth32, want.depth32) << text;
    ASSERT_EQ(sc.stencil, want.stencil) << text;
    for (int r = 0; r < kPixelRegisterCount; ++r)
      ASSERT_EQ(got_regs.slot[r], want_regs.slot[r]) << ir_register_name(r) << "\n" << text;
    ++compiled;
    in_memory += info.hard_registers == kHardRegisters;
  }
  std::string why;
  for (auto& [reason, count] : refusals) why += reason + ": " + std::to_string(count) + "\n";
  EXPECT_TRUE(refusals.empty()) << why;
  EXPECT_GT(compiled, 2500);
  EXPECT_GT(in_memory, 1000);
  EXPECT_GT(shared, 200);
  // objdump knows every instruction of them.
  for (const auto& sample : samples) {
    const std::string text = disassemble(sample.data(), static_cast<int>(sample.size()));
    if (text.empty()) GTEST_SKIP() << "objdump is not installed";
    EXPECT_EQ(text.find("(bad)"), std::string::npos) << text;
    EXPECT_EQ(text.find(".byte"), std::string::npos) << text;
  }
  EXPECT_GT(samples.size(), 60u);
  std::printf("compiled %d, largest %d bytes, registers in memory in %d, shared keys %d\n", compiled, largest, in_memory, shared);
}

// The optimised and register-allocated programs, run by the interpreter, against the programs
// as built: colour, depth and stencil buffers must come out bit-identical. A second run writes
// garbage into every register the free masks call free right after each instruction, so a mask
// that frees a register still needed shows.
TEST_F(PixelPrograms, AllocatedProgramsDrawAsBuilt) {
  std::mt19937 rng(7211);
  static TextureObject tex;
  int allocated = 0, refused = 0, spills = 0, machine_refused = 0;
  std::string why;
  ProgramCache cache;
  ASSERT_TRUE(cache.usable());
  static std::array<std::uint8_t, kEncoderBytes> code;
  for (int round = 0; round < 3000; ++round) {
    SetUp();
    Scene sc{};
    random_state(rng, sc, tex);
    derive_pipeline_key();
    std::array<std::uint32_t, kProgramWords> p{};
    const int n = build_pixel_program(p.data());
    const std::string text = listing(p.data(), n);
    const Scene start = sc;
    const ProgramRegisterFile regs = gl_context().regs;
    ProgramRegisterFile want_regs = regs;
    ASSERT_EQ(run_pixel_program(p.data(), n, want_regs, 1'000'000), IrRunStatus::kDone) << text;
    const Scene want = sc;

    std::array<std::uint32_t, kProgramWords> q = p;
    std::array<std::uint16_t, kProgramWords> masks{};
    const int m = compile_pixel_program(q.data(), n, masks.data());
    if (m == 0) {
      ++refused;
      continue;
    }
    const std::string out = listing(q.data(), m);
    for (int i = 0; i < m; ++i) {
      const std::uint32_t w = q[i];
      if (ir_op(w) == IR_LS || ir_op(w) == IR_SS) {
        ++spills;
        continue;
      }
      const IrOpInfo& info = kIrOpInfo[ir_op(w)];
      const int ops[3] = {ir_a(w), ir_b(w), ir_c(w)};
      for (int k = (info.flags & IRF_A_LABEL) ? 1 : 0; k < info.operands; ++k)
        ASSERT_TRUE(ops[k] < REG_C_LAST || (ops[k] >= kHardR1 && ops[k] <= kHardR7)) << i << "\n" << out;
    }
    sc = start;
    ProgramRegisterFile got = regs;
    ASSERT_EQ(run_pixel_program(q.data(), m, got, 1'000'000), IrRunStatus::kDone) << text << "----\n" << out;
    ASSERT_EQ(sc.rgba, want.rgba) << text << "----\n" << out;
    ASSERT_EQ(sc.lum, want.lum) << text << "----\n" << out;
    ASSERT_EQ(sc.depth32, want.depth32) << text << "----\n" << out;
    ASSERT_EQ(sc.stencil, want.stencil) << text << "----\n" << out;

    std::vector<std::uint32_t> clobbered;
    for (int i = 0; i < m; ++i) {
      const IrOp op = ir_op(q[i]);
      const bool ends_block = (kIrOpInfo[op].flags & IRF_A_LABEL) && op != IR_LABEL;
      if (ends_block || op == IR_EOP) {
        // Garbage before the branch into what neither it nor anything after needs.
        for (int r = 1; r < 8; ++r)
          if ((masks[i] & (1u << r)) && !(ir_b(q[i]) == REG_R0 + r || ir_c(q[i]) == REG_R0 + r))
            clobbered.push_back(ir(IR_MOV, REG_R0 + r, REG_C_BILINEARMASK));
        clobbered.push_back(q[i]);
        continue;
      }
      clobbered.push_back(q[i]);
      for (int r = 1; r < 8; ++r)
        if (masks[i] & (1u << r)) clobbered.push_back(ir(IR_MOV, REG_R0 + r, REG_C_BILINEARMASK));
    }
    sc = start;
    got = regs;
    ASSERT_EQ(run_pixel_program(clobbered.data(), static_cast<int>(clobbered.size()), got, 1'000'000), IrRunStatus::kDone);
    ASSERT_EQ(sc.rgba, want.rgba) << "free masks\n" << out;
    ASSERT_EQ(sc.lum, want.lum) << "free masks\n" << out;
    ASSERT_EQ(sc.depth32, want.depth32) << "free masks\n" << out;
    ASSERT_EQ(sc.stencil, want.stencil) << "free masks\n" << out;

    // The machine code of the allocated program draws the same.
    PixelCompileInfo info;
    const int length = compile_pixel_program(q.data(), m, regs, code.data(), kEncoderBytes, &info);
    if (length == 0) {
      // Spill code can outgrow the encoder buffer; the cache then compiles the program as built.
      ++machine_refused;
      if (std::string(info.refusal ? info.refusal : "?") != "code larger than the buffer") why += info.refusal ? info.refusal : "?";
    } else {
      cache.clear();
      const std::uint8_t* entry = cache.insert(1, 0, code.data(), length);
      ASSERT_NE(entry, nullptr);
      sc = start;
      got = regs;
      reinterpret_cast<CompiledPixelProgram>(reinterpret_cast<std::uintptr_t>(entry))(&got);
      ASSERT_EQ(sc.rgba, want.rgba) << "machine code\n" << out;
      ASSERT_EQ(sc.lum, want.lum) << "machine code\n" << out;
      ASSERT_EQ(sc.depth32, want.depth32) << "machine code\n" << out;
      ASSERT_EQ(sc.stencil, want.stencil) << "machine code\n" << out;
    }
    ++allocated;
  }
  EXPECT_EQ(why, "");
  EXPECT_LT(machine_refused, 30);
  EXPECT_GT(allocated, 2500);
  EXPECT_GT(spills, 1000);
  std::printf("allocated %d, over the limits %d, spill instructions %d\n", allocated, refused, spills);
}

}  // namespace
