// The x86-64 instruction forms the pixel-program compiler uses, written into a bounded buffer.
#pragma once

#include <cstdint>

enum X86Reg : int { RAX = 0, RCX, RDX, RBX, RSP, RBP, RSI, RDI, R8, R9, R10, R11, R12, R13, R14, R15 };

// Condition codes, the low nibble of Jcc and CMOVcc.
enum X86Cond : int {
  CC_O = 0, CC_NO, CC_B, CC_AE, CC_E, CC_NE, CC_BE, CC_A, CC_S, CC_NS, CC_P, CC_NP, CC_L, CC_GE, CC_LE, CC_G,
};

struct X86Mem {
  int base;
  int index = -1;  // none
  int scale = 1;
  std::int32_t disp = 0;
};

// An r/m operand: a register or memory.
struct X86Rm {
  bool is_reg;
  int reg;
  X86Mem mem;
  static X86Rm r(int reg) { return {true, reg, {}}; }
  static X86Rm m(const X86Mem& mem) { return {false, 0, mem}; }
};

enum X86Width : int { W8, W16, W32, W64 };

class X86Encoder {
 public:
  X86Encoder(std::uint8_t* out, int capacity) : out_(out), capacity_(capacity) {}

  int size() const { return n_; }
  void reset() {
    n_ = 0;
    overflow_ = false;
  }
  // Set once a write went past the capacity; the code is then unusable.
  bool overflowed() const { return overflow_; }
  std::uint8_t* at(int offset) { return out_ + offset; }

  void byte(std::uint8_t b);
  void dword(std::uint32_t v);
  // opcode bytes (one or two, 0x0F first) with ModRM; `reg` is the register field (or the /n
  // extension). Width W16 adds the 0x66 prefix, W64 REX.W; W8 makes registers 4 to 7 the low
  // bytes of SPL to DIL (a REX prefix).
  void op(std::uint32_t opcode, int opcode_len, int reg, const X86Rm& rm, X86Width w);

  void mov(X86Width w, int dst, const X86Rm& src);        // 8B (loads, register moves)
  void store(X86Width w, const X86Mem& dst, int src);     // 88 / 89
  void store_imm(X86Width w, const X86Mem& dst, std::uint32_t imm);
  void mov_imm(int dst, std::uint32_t imm);               // B8+r, zero-extended
  void mov_imm64(int dst, std::uint64_t imm);
  // ALU with the /n extension: ADD 0, OR 1, AND 4, SUB 5, XOR 6, CMP 7.
  void alu(X86Width w, int ext, int dst, const X86Rm& src);
  void alu_imm(X86Width w, int ext, const X86Rm& dst, std::int32_t imm);
  void test(X86Width w, const X86Rm& a, int b);
  void test_imm(const X86Rm& a, std::uint32_t imm);
  void unary(int ext, int reg);                           // F7 /n: NOT 2, NEG 3
  void shift_imm(int ext, int reg, int count);            // C1 /n: SHL 4, SHR 5, SAR 7
  void shift_cl(int ext, int reg);                        // D3 /n
  void imul(int dst, const X86Rm& src);
  void imul_imm(int dst, const X86Rm& src, std::int32_t imm);
  void cmov(int cc, int dst, const X86Rm& src);
  void movzx(X86Width from, int dst, const X86Rm& src);
  void movsx(X86Width from, int dst, const X86Rm& src);   // W8, W16 to 32 bits, W32 to 64 bits
  void lea(int dst, const X86Mem& m);
  void push(int reg);
  void pop(int reg);
  void ret() { byte(0xC3); }
  void int3() { byte(0xCC); }
  void rep_stos(X86Width w);
  // Jumps with a 32-bit displacement; returns the displacement's offset for patching.
  int jmp32();
  int jcc32(int cc);
  int jcc8(int cc);
  int jmp8();
  void patch32(int at, int target);
  void patch8(int at, int target);

 private:
  std::uint8_t* out_;
  int capacity_;
  int n_ = 0;
  bool overflow_ = false;
};
