// The encoder's forms against objdump's reading of their bytes, for the registers and
// addressing modes with special encodings (r12 and rsp as a base, rbp and r13 with no
// displacement, REX for the byte registers SIL and DIL, the 16-bit prefix).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "gfx3d/jit/objdump_oracle.h"
#include "gfx3d/jit/x86_encoder.h"

namespace {

struct Form {
  std::function<void(X86Encoder&)> emit;
  const char* text;  // objdump's AT&T reading
};

TEST(X86Encoder, FormsReadBackAsObjdumpDisassemblesThem) {
  const Form forms[] = {
      {[](X86Encoder& x) { x.mov(W64, R12, X86Rm::m({R13})); }, "mov 0x0(%r13),%r12"},
      {[](X86Encoder& x) { x.mov(W32, RAX, X86Rm::m({R12, -1, 1, 8})); }, "mov 0x8(%r12),%eax"},
      {[](X86Encoder& x) { x.mov(W32, RSI, X86Rm::m({RBX, -1, 1, 960})); }, "mov 0x3c0(%rbx),%esi"},
      {[](X86Encoder& x) { x.store(W8, {RAX, RCX, 1, 0}, RSI); }, "mov %sil,(%rax,%rcx,1)"},
      {[](X86Encoder& x) { x.store(W16, {R12, RCX, 2, -6}, R9); }, "mov %r9w,-0x6(%r12,%rcx,2)"},
      {[](X86Encoder& x) { x.store(W64, {RBX, -1, 1, 8 * 37}, R15); }, "mov %r15,0x128(%rbx)"},
      {[](X86Encoder& x) { x.store_imm(W16, {RBP, RCX, 2, 0}, 0xFF); }, "movw $0xff,0x0(%rbp,%rcx,2)"},
      {[](X86Encoder& x) { x.movzx(W8, R10, X86Rm::m({R13, RCX, 1, 0})); }, "movzbl 0x0(%r13,%rcx,1),%r10d"},
      {[](X86Encoder& x) { x.movsx(W16, RBP, X86Rm::m({RAX, RCX, 2, 2})); }, "movswl 0x2(%rax,%rcx,2),%ebp"},
      {[](X86Encoder& x) { x.movsx(W32, RCX, X86Rm::r(R11)); }, "movslq %r11d,%rcx"},
      {[](X86Encoder& x) { x.alu_imm(W32, 5, X86Rm::r(R8), -128); }, "sub $0xffffff80,%r8d"},
      {[](X86Encoder& x) { x.alu_imm(W64, 0, X86Rm::r(R14), 4096); }, "add $0x1000,%r14"},
      {[](X86Encoder& x) { x.alu(W32, 7, RSI, X86Rm::m({RBX, -1, 1, 16})); }, "cmp 0x10(%rbx),%esi"},
      {[](X86Encoder& x) { x.op(0x39, 1, R9, X86Rm::m({RBX, -1, 1, 8}), W64); }, "cmp %r9,0x8(%rbx)"},
      {[](X86Encoder& x) { x.test_imm(X86Rm::r(RDI), 0x80); }, "test $0x80,%edi"},
      {[](X86Encoder& x) { x.cmov(CC_G, R12, X86Rm::r(RCX)); }, "cmovg %ecx,%r12d"},
      {[](X86Encoder& x) { x.imul_imm(RAX, X86Rm::r(R13), 300); }, "imul $0x12c,%r13d,%eax"},
      {[](X86Encoder& x) { x.shift_imm(7, R15, 16); }, "sar $0x10,%r15d"},
      {[](X86Encoder& x) { x.shift_cl(4, RSI); }, "shl %cl,%esi"},
      {[](X86Encoder& x) { x.mov_imm(R11, 0xFFFFFFFF); }, "mov $0xffffffff,%r11d"},
      {[](X86Encoder& x) { x.push(R13); }, "push %r13"},
      {[](X86Encoder& x) { x.rep_stos(W16); }, "rep stos %ax,%es:(%rdi)"},
      {[](X86Encoder& x) { x.lea(RAX, {RSP, RCX, 4, 0}); }, "lea (%rsp,%rcx,4),%rax"},
  };
  for (const Form& f : forms) {
    std::array<std::uint8_t, 32> code{};
    X86Encoder x(code.data(), static_cast<int>(code.size()));
    f.emit(x);
    ASSERT_FALSE(x.overflowed());
    const std::string text = disassemble(code.data(), x.size());
    if (text.empty()) GTEST_SKIP() << "objdump is not installed";
    EXPECT_EQ(text, std::string(f.text) + "\n");
  }
}

TEST(X86Encoder, WritesPastTheCapacityAreCaughtNotMade) {
  std::array<std::uint8_t, 8> code{};
  code.fill(0xAB);
  X86Encoder x(code.data(), 4);
  x.mov_imm64(RAX, 1);
  EXPECT_TRUE(x.overflowed());
  EXPECT_EQ(x.size(), 4);
  EXPECT_EQ(code[4], 0xAB);
}

}  // namespace
