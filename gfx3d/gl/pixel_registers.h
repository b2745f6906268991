// The pixel programs' register file: one home slot per IR register, written by the triangle
// set-up and the state setters, read and written by the programs.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

// Register numbers; the number is also the slot index.
enum : int {
  REG_C_0 = 0, REG_C_1, REG_C_2, REG_C_4, REG_C_7, REG_C_8, REG_C_15, REG_C_16, REG_C_23, REG_C_24,
  REG_C_128, REG_C_255, REG_C_256, REG_C_MINUS_ONE, REG_C_BILINEARMASK, REG_C_BILINEARMASK2,
  REG_C_FRAMEBUFFERSTRIDE, REG_C_DEPTHBUFFERSTRIDE, REG_C_STENCILBUFFERSTRIDE, REG_C_DSTCHANNELMASK,
  REG_C_LAST = 20,
  REG_R0 = 21,
  REG_TMP0 = 37, REG_TMP1, REG_TMP2, REG_TMP3, REG_TMP4, REG_TMP5,
  REG_SCANLINE = 43, REG_SCANLINESTOP,
  REG_REF = 45,    // z, fog, s, t, r, g, b, a
  REG_XADD = 53,
  REG_YADD = 61,
  REG_XREF = 69,
  REG_TEXTUREMAP = 70, REG_PALETTE, REG_BILINEAR, REG_SMASK, REG_TMASK, REG_TSHIFT,
  REG_FB = 76, REG_DB, REG_SB,
  REG_FRAMEBUFFER = 79, REG_DEPTHBUFFER, REG_STENCILBUFFER,
  REG_STENCILTESTMASK = 82, REG_STENCILREF, REG_STENCILMASKEDREF, REG_STENCILWRITEMASK, REG_ALPHAREF,
  REG_FOGCOLOR = 87,       // r, g, b, a
  REG_TEXENVCOLOR = 91,    // r, g, b, a
  REG_XEND = 95, REG_X,
  REG_STENCIL = 97,
  REG_FRAGMENT = 98,       // r, g, b, a
  REG_DSTFRAGMENT = 102,   // r, g, b, a
  REG_VAL = 106,           // z, fog, s, t, r, g, b, a
  REG_FIXREG = 114,
  REG_SCRATCH0 = 115,
};

inline constexpr int kPixelRegisterCount = 121;
static_assert(REG_SCRATCH0 + 6 == kPixelRegisterCount);

// Interpolants in their order; the index is also the bit of the interpolant mask.
inline constexpr int INTERP_Z = 0, INTERP_FOG = 1, INTERP_S = 2, INTERP_T = 3, INTERP_R = 4, INTERP_G = 5, INTERP_B = 6,
                     INTERP_A = 7;
inline constexpr int kInterpolantCount = 8;

// Every register has an 8-byte home: a 32-bit word in its low half, or a full pointer.
struct ProgramRegisterFile {
  std::array<std::uint64_t, kPixelRegisterCount> slot;

  std::uint32_t word(int r) const { return static_cast<std::uint32_t>(slot[r]); }
  std::int32_t sword(int r) const { return static_cast<std::int32_t>(word(r)); }
  void set_word(int r, std::uint32_t v) { slot[r] = v; }
  void set_sword(int r, std::int32_t v) { slot[r] = static_cast<std::uint32_t>(v); }
  std::uint8_t* ptr(int r) const { return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(slot[r])); }
  void set_ptr(int r, const void* p) { slot[r] = reinterpret_cast<std::uintptr_t>(p); }
};
static_assert(sizeof(std::uintptr_t) <= sizeof(std::uint64_t), "a home slot holds a pointer");
static_assert(sizeof(ProgramRegisterFile) == kPixelRegisterCount * 8, "one 8-byte home slot per register");
