#include "gfx3d/jit/x86_encoder.h"

#include <cstring>

namespace {

bool fits8(std::int64_t v) { return v >= -128 && v <= 127; }

}  // namespace

void X86Encoder::byte(std::uint8_t b) {
  if (n_ >= capacity_) {
    overflow_ = true;
    return;
  }
  out_[n_++] = b;
}

void X86Encoder::dword(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) byte(static_cast<std::uint8_t>(v >> (8 * i)));
}

void X86Encoder::op(std::uint32_t opcode, int opcode_len, int reg, const X86Rm& rm, X86Width w) {
  if (w == W16) byte(0x66);
  int rex = 0;
  if (w == W64) rex |= 0x48;
  if (reg >= 8) rex |= 0x44;
  if (rm.is_reg) {
    if (rm.reg >= 8) rex |= 0x41;
    if (w == W8 && rm.reg >= 4 && rm.reg < 8) rex |= 0x40;
  } else {
    if (rm.mem.base >= 8) rex |= 0x41;
    if (rm.mem.index >= 8) rex |= 0x42;
  }
  if (w == W8 && reg >= 4 && reg < 8) rex |= 0x40;
  if (rex) byte(static_cast<std::uint8_t>(rex | 0x40));
  if (opcode_len == 2) byte(static_cast<std::uint8_t>(opcode >> 8));
  byte(static_cast<std::uint8_t>(opcode));
  const int r = (reg & 7) << 3;
  if (rm.is_reg) {
    byte(static_cast<std::uint8_t>(0xC0 | r | (rm.reg & 7)));
    return;
  }
  const X86Mem& m = rm.mem;
  // rbp and r13 as a base always take a displacement; rsp and r12 always take a SIB byte.
  const int mod = (m.disp == 0 && (m.base & 7) != 5) ? 0 : fits8(m.disp) ? 1 : 2;
  if (m.index < 0 && (m.base & 7) != 4) {
    byte(static_cast<std::uint8_t>(mod << 6 | r | (m.base & 7)));
  } else {
    byte(static_cast<std::uint8_t>(mod << 6 | r | 4));
    const int ss = m.scale == 8 ? 3 : m.scale == 4 ? 2 : m.scale == 2 ? 1 : 0;
    const int index = m.index < 0 ? 4 : (m.index & 7);
    byte(static_cast<std::uint8_t>(ss << 6 | index << 3 | (m.base & 7)));
  }
  if (mod == 1) byte(static_cast<std::uint8_t>(m.disp));
  if (mod == 2) dword(static_cast<std::uint32_t>(m.disp));
}

void X86Encoder::mov(X86Width w, int dst, const X86Rm& src) { op(w == W8 ? 0x8A : 0x8B, 1, dst, src, w); }

void X86Encoder::store(X86Width w, const X86Mem& dst, int src) { op(w == W8 ? 0x88 : 0x89, 1, src, X86Rm::m(dst), w); }

void X86Encoder::store_imm(X86Width w, const X86Mem& dst, std::uint32_t imm) {
  op(w == W8 ? 0xC6 : 0xC7, 1, 0, X86Rm::m(dst), w);
  if (w == W8) byte(static_cast<std::uint8_t>(imm));
  else if (w == W16) byte(static_cast<std::uint8_t>(imm)), byte(static_cast<std::uint8_t>(imm >> 8));
  else dword(imm);
}

void X86Encoder::mov_imm(int dst, std::uint32_t imm) {
  if (dst >= 8) byte(0x41);
  byte(static_cast<std::uint8_t>(0xB8 + (dst & 7)));
  dword(imm);
}

void X86Encoder::mov_imm64(int dst, std::uint64_t imm) {
  byte(static_cast<std::uint8_t>(dst >= 8 ? 0x49 : 0x48));
  byte(static_cast<std::uint8_t>(0xB8 + (dst & 7)));
  dword(static_cast<std::uint32_t>(imm));
  dword(static_cast<std::uint32_t>(imm >> 32));
}

void X86Encoder::alu(X86Width w, int ext, int dst, const X86Rm& src) {
  op(static_cast<std::uint32_t>(ext << 3 | 3), 1, dst, src, w);
}

void X86Encoder::alu_imm(X86Width w, int ext, const X86Rm& dst, std::int32_t imm) {
  if (fits8(imm)) {
    op(0x83, 1, ext, dst, w);
    byte(static_cast<std::uint8_t>(imm));
  } else {
    op(0x81, 1, ext, dst, w);
    dword(static_cast<std::uint32_t>(imm));
  }
}

void X86Encoder::test(X86Width w, const X86Rm& a, int b) { op(0x85, 1, b, a, w); }

void X86Encoder::test_imm(const X86Rm& a, std::uint32_t imm) {
  op(0xF7, 1, 0, a, W32);
  dword(imm);
}

void X86Encoder::unary(int ext, int reg) { op(0xF7, 1, ext, X86Rm::r(reg), W32); }

void X86Encoder::shift_imm(int ext, int reg, int count) {
  op(0xC1, 1, ext, X86Rm::r(reg), W32);
  byte(static_cast<std::uint8_t>(count));
}

void X86Encoder::shift_cl(int ext, int reg) { op(0xD3, 1, ext, X86Rm::r(reg), W32); }

void X86Encoder::imul(int dst, const X86Rm& src) { op(0x0FAF, 2, dst, src, W32); }

void X86Encoder::imul_imm(int dst, const X86Rm& src, std::int32_t imm) {
  if (fits8(imm)) {
    op(0x6B, 1, dst, src, W32);
    byte(static_cast<std::uint8_t>(imm));
  } else {
    op(0x69, 1, dst, src, W32);
    dword(static_cast<std::uint32_t>(imm));
  }
}

void X86Encoder::cmov(int cc, int dst, const X86Rm& src) { op(0x0F40u + static_cast<std::uint32_t>(cc), 2, dst, src, W32); }

void X86Encoder::movzx(X86Width from, int dst, const X86Rm& src) {
  // From an 8-bit register the W8 form adds the REX prefix that selects SPL..DIL.
  op(from == W8 ? 0x0FB6 : 0x0FB7, 2, dst, src, from == W8 && src.is_reg ? W8 : W32);
}

void X86Encoder::movsx(X86Width from, int dst, const X86Rm& src) {
  if (from == W32) return op(0x63, 1, dst, src, W64);
  op(from == W8 ? 0x0FBE : 0x0FBF, 2, dst, src, from == W8 && src.is_reg ? W8 : W32);
}

void X86Encoder::lea(int dst, const X86Mem& m) { op(0x8D, 1, dst, X86Rm::m(m), W64); }

void X86Encoder::push(int reg) {
  if (reg >= 8) byte(0x41);
  byte(static_cast<std::uint8_t>(0x50 + (reg & 7)));
}

void X86Encoder::pop(int reg) {
  if (reg >= 8) byte(0x41);
  byte(static_cast<std::uint8_t>(0x58 + (reg & 7)));
}

void X86Encoder::rep_stos(X86Width w) {
  if (w == W16) byte(0x66);
  byte(0xF3);
  byte(w == W8 ? 0xAA : 0xAB);
}

int X86Encoder::jmp32() {
  byte(0xE9);
  int at = n_;
  dword(0);
  return at;
}

int X86Encoder::jcc32(int cc) {
  byte(0x0F);
  byte(static_cast<std::uint8_t>(0x80 + cc));
  int at = n_;
  dword(0);
  return at;
}

int X86Encoder::jcc8(int cc) {
  byte(static_cast<std::uint8_t>(0x70 + cc));
  int at = n_;
  byte(0);
  return at;
}

int X86Encoder::jmp8() {
  byte(0xEB);
  int at = n_;
  byte(0);
  return at;
}

void X86Encoder::patch32(int at, int target) {
  if (overflow_ || at + 4 > n_) return;
  auto rel = static_cast<std::uint32_t>(target - (at + 4));
  for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<std::uint8_t>(rel >> (8 * i));
}

void X86Encoder::patch8(int at, int target) {
  if (overflow_ || at + 1 > n_) return;
  out_[at] = static_cast<std::uint8_t>(target - (at + 1));
}
