// The x86-64 code of small pixel programs, byte by byte and through objdump, and run.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "gfx3d/gl/gl_api.h"
#include "gfx3d/gl/gl_context.h"
#include "gfx3d/jit/ir.h"
#include "gfx3d/jit/ir_interpreter.h"
#include "gfx3d/jit/objdump_oracle.h"
#include "gfx3d/jit/pixel_compiler.h"
#include "gfx3d/jit/program_cache.h"

namespace {

class Emitter : public ::testing::Test {
 protected:
  void SetUp() override {
    glContextInit(memory_.data(), memory_.size());
    glTargetSize(GL_LUMINANCE8, 8, 8);
    ASSERT_TRUE(cache_.usable());
  }
  void TearDown() override { glContextRelease(); }

  std::vector<std::uint8_t> compile(const std::vector<std::uint32_t>& p) {
    std::array<std::uint8_t, kEncoderBytes> code{};
    const int n = compile_pixel_program(p.data(), static_cast<int>(p.size()), gl_context().regs, code.data(), kEncoderBytes, &info_);
    return {code.begin(), code.begin() + n};
  }
  // Runs the compiled program and the interpreter from the same registers; expects the same.
  ProgramRegisterFile run_both(const std::vector<std::uint32_t>& p, const ProgramRegisterFile& start) {
    std::vector<std::uint8_t> code = compile(p);
    EXPECT_FALSE(code.empty()) << (info_.refusal ? info_.refusal : "");
    ProgramRegisterFile want = start, got = start;
    EXPECT_EQ(run_pixel_program(p.data(), static_cast<int>(p.size()), want, 100000), IrRunStatus::kDone);
    if (code.empty()) return want;
    const std::uint8_t* entry = cache_.insert(++key_, 0, code.data(), static_cast<int>(code.size()));
    reinterpret_cast<CompiledPixelProgram>(reinterpret_cast<std::uintptr_t>(entry))(&got);
    for (int r = 0; r < kPixelRegisterCount; ++r) EXPECT_EQ(got.slot[r], want.slot[r]) << ir_register_name(r);
    return got;
  }

  alignas(8) std::array<std::uint8_t, kContextMemoryMinimum> memory_{};
  ProgramCache cache_;
  PixelCompileInfo info_;
  std::uint32_t key_ = 0;
};

TEST_F(Emitter, ALoneEndIsPrologueEpilogueAndATrap) {
  const std::vector<std::uint8_t> code = compile({ir(IR_EOP)});
  EXPECT_EQ(code, (std::vector<std::uint8_t>{0x53, 0x48, 0x8B, 0xDF, 0x5B, 0xC3, 0xCC}));
  const std::string text = disassemble(code.data(), static_cast<int>(code.size()));
  if (text.empty()) GTEST_SKIP() << "objdump is not installed";
  EXPECT_EQ(text, "push %rbx\nmov %rdi,%rbx\npop %rbx\nret\nint3\n");
}

TEST_F(Emitter, ZeroOperandsEmitNothingExceptForAnd) {
  const int base = static_cast<int>(compile({ir(IR_MOV, REG_TMP0, REG_TMP0), ir(IR_EOP)}).size());
  struct Case {
    IrOp op;
    bool kept;
  };
  for (Case k : {Case{IR_ADD, false}, Case{IR_OR, false}, Case{IR_SUB, false}, Case{IR_XOR, false}, Case{IR_AND, true}}) {
    SCOPED_TRACE(kIrOpInfo[k.op].mnemonic);
    const std::vector<std::uint32_t> p = {ir(k.op, REG_TMP0, REG_TMP0, REG_C_0), ir(IR_EOP)};
    const int n = static_cast<int>(compile(p).size());
    if (k.kept) EXPECT_GT(n, base);
    else EXPECT_EQ(n, base);
    ProgramRegisterFile start = gl_context().regs;
    start.set_word(REG_TMP0, 0x8001);
    EXPECT_EQ(run_both(p, start).word(REG_TMP0), k.kept ? 0u : 0x8001u);
  }
}

// A loop counting a register down; the branch tests the count the ADD or SUB just computed.
TEST_F(Emitter, BranchesReuseTheFlagsOfTheAddOrSubBeforeThemWhereTheyMeanTheSame) {
  struct Case {
    IrOp step;
    int operand;
    IrOp branch;
    bool compare;  // a CMP or TEST stays before the jump
    std::uint32_t start, end;
  };
  const Case cases[] = {
      {IR_ADD, REG_C_MINUS_ONE, IR_CB_NE, false, 5, 0},
      {IR_SUB, REG_C_1, IR_CB_NE, false, 7, 0},
      {IR_SUB, REG_C_1, IR_CB_GE_S, false, 3, 0xFFFFFFFF},
      {IR_ADD, REG_C_1, IR_CB_LT_S, false, 0xFFFFFFF0, 0},
      // Signed greater-than after an ADD would read the overflow flag: it keeps its compare.
      {IR_SUB, REG_C_1, IR_CB_GT_S, true, 4, 0},
      {IR_AND, REG_C_255, IR_CB_NE, true, 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(kIrOpInfo[k.step].mnemonic) + " then " + kIrOpInfo[k.branch].mnemonic);
    const std::vector<std::uint32_t> p = {ir(IR_LABEL, 10), ir(k.step, REG_TMP0, REG_TMP0, k.operand),
                                          ir(k.branch, 10, REG_TMP0, REG_C_0), ir(IR_EOP)};
    const std::vector<std::uint8_t> code = compile(p);
    ProgramRegisterFile start = gl_context().regs;
    start.set_word(REG_TMP0, k.start);
    EXPECT_EQ(run_both(p, start).word(REG_TMP0), k.end);
    const std::string text = disassemble(code.data(), static_cast<int>(code.size()));
    if (text.empty()) GTEST_SKIP() << "objdump is not installed";
    const bool compared = text.find("cmp") != std::string::npos || text.find("test") != std::string::npos;
    EXPECT_EQ(compared, k.compare) << text;
  }
}

// Every opcode against the interpreter over operands at the edges of their ranges, with the
// destination in a machine register and in its home, and equal to an operand.
TEST_F(Emitter, EveryArithmeticOpcodeAgreesWithTheInterpreter) {
  const IrOp ops[] = {IR_ADD, IR_ADDSBU, IR_ADDSDU, IR_ADDSWU, IR_AND, IR_ASL, IR_ASR, IR_LSR, IR_MAX_S, IR_MAX_U,
                      IR_MIN_S, IR_MIN_U, IR_MUL_S, IR_MUL_U, IR_NOT, IR_OR, IR_SUB, IR_SUBS, IR_XOR, IR_MOV};
  const std::uint32_t values[] = {0, 1, 31, 32, 33, 255, 256, 65535, 65536, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFF00};
  // Registers: tmp0 and tmp1 used often enough to get machine registers, fixreg left in its home
  // by a dozen busier ones.
  std::vector<std::uint32_t> filler;
  for (int r : {REG_TMP0, REG_TMP1, REG_TMP2})
    for (int k = 0; k < 10; ++k) filler.push_back(ir(IR_MOV, r, r));
  for (int r = REG_FRAGMENT; r < REG_FRAGMENT + kHardRegisters + 2; ++r)
    for (int k = 0; k < 4; ++k) filler.push_back(ir(IR_ADD, r, r, REG_C_1));
  const int home = REG_FIXREG;
  struct Shape {
    int a, b, c;
  };
  const Shape shapes[] = {{REG_TMP2, REG_TMP0, REG_TMP1}, {REG_TMP0, REG_TMP0, REG_TMP1}, {REG_TMP1, REG_TMP0, REG_TMP1},
                          {home, REG_TMP0, REG_TMP1},     {REG_TMP0, home, REG_TMP1},     {REG_TMP0, REG_TMP1, home},
                          {REG_TMP0, REG_TMP0, REG_C_16}, {home, REG_C_255, REG_TMP0},   {REG_TMP1, REG_TMP0, REG_TMP0},
                          {home, home, home},             {home, REG_TMP1, REG_C_255}};
  for (IrOp op : ops) {
    for (const Shape& s : shapes) {
      std::vector<std::uint32_t> p = filler;
      p.push_back(ir(op, s.a, s.b, s.c));
      p.push_back(ir(IR_EOP));
      for (std::uint32_t x : values) {
        for (std::uint32_t y : values) {
          SCOPED_TRACE(ir_format(p[p.size() - 2]) + " with " + std::to_string(x) + ", " + std::to_string(y));
          ProgramRegisterFile start = gl_context().regs;
          start.set_word(REG_TMP0, x);
          start.set_word(REG_TMP1, y);
          start.set_word(home, y ^ 0x5A5A5A5A);
          run_both(p, start);
          ASSERT_EQ(info_.hard_registers, kHardRegisters);
          if (HasFailure()) return;
        }
      }
    }
  }
}

// Loads, stores and fills through addresses held in registers, with indices that are negative,
// constant or in a register, and address arithmetic in both directions.
TEST_F(Emitter, MemoryAccessAndAddressArithmeticAgreeWithTheInterpreter) {
  std::array<std::uint8_t, 64> buffer{};
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>(0x81 + 37 * i);
  const std::vector<std::uint32_t> p = {
      ir(IR_ADD, REG_FB, REG_FRAMEBUFFER, REG_TMP0),    // fb = buffer + 32
      ir(IR_L_B_S, REG_TMP1, REG_FB, REG_C_MINUS_ONE),
      ir(IR_L_B_U, REG_TMP2, REG_FB, REG_TMP3),          // tmp3 = -5
      ir(IR_L_W_S, REG_TMP4, REG_FB, REG_TMP3),
      ir(IR_L_W_U, REG_TMP5, REG_FB, REG_C_2),
      ir(IR_L_D, REG_X, REG_FB, REG_TMP3),
      ir(IR_S_B, REG_FB, REG_C_4, REG_TMP1),
      ir(IR_S_W, REG_FB, REG_TMP3, REG_C_255),
      ir(IR_S_D, REG_FB, REG_C_4, REG_TMP5),
      ir(IR_FILL_W, REG_FB, REG_TMP2, REG_C_4),
      ir(IR_FILL_B, REG_FB, REG_TMP2, REG_TMP3),          // a negative count fills nothing
      ir(IR_SUB, REG_XEND, REG_FB, REG_FRAMEBUFFER),     // 32
      ir(IR_SUB, REG_DB, REG_FB, REG_C_8),
      ir(IR_ADD, REG_SB, REG_C_16, REG_DB),
      ir(IR_CB_EQ, 20, REG_SB, REG_FRAMEBUFFER),
      ir(IR_MOV, REG_STENCIL, REG_C_1),
      ir(IR_LABEL, 20),
      ir(IR_MOV, REG_DEPTHBUFFER, REG_SB),
      ir(IR_EOP),
  };
  ProgramRegisterFile start = gl_context().regs;
  start.set_ptr(REG_FRAMEBUFFER, buffer.data());
  start.set_word(REG_TMP0, 32);
  start.set_sword(REG_TMP3, -5);
  const std::array<std::uint8_t, 64> initial = buffer;
  ProgramRegisterFile want = start;
  ASSERT_EQ(run_pixel_program(p.data(), static_cast<int>(p.size()), want, 1000), IrRunStatus::kDone);
  const std::array<std::uint8_t, 64> expected = buffer;
  EXPECT_NE(expected, initial);
  buffer = initial;
  const std::vector<std::uint8_t> code = compile(p);
  ASSERT_FALSE(code.empty()) << info_.refusal;
  ProgramRegisterFile got = start;
  const std::uint8_t* entry = cache_.insert(1, 0, code.data(), static_cast<int>(code.size()));
  reinterpret_cast<CompiledPixelProgram>(reinterpret_cast<std::uintptr_t>(entry))(&got);
  EXPECT_EQ(buffer, expected);
  for (int r = 0; r < kPixelRegisterCount; ++r) EXPECT_EQ(got.slot[r], want.slot[r]) << ir_register_name(r);
  EXPECT_EQ(want.slot[REG_STENCIL], 1u);
}

TEST_F(Emitter, ProgramsTheInterpreterWouldStopOnAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> program;
  };
  const Case cases[] = {
      {"a trap", {ir(IR_ANSA), ir(IR_EOP)}},
      {"a jump to no label", {ir(IR_BRA, 40), ir(IR_EOP)}},
      {"no end", {ir(IR_MOV, REG_TMP0, REG_C_1)}},
      {"arithmetic on an address", {ir(IR_AND, REG_TMP0, REG_FB, REG_C_1), ir(IR_EOP)}},
      {"a load from a number", {ir(IR_L_B_U, REG_TMP0, REG_TMP1, REG_C_0), ir(IR_EOP)}},
      {"a type that depends on the path",
       {ir(IR_CB_EQ, 30, REG_TMP1, REG_C_0), ir(IR_MOV, REG_TMP0, REG_FB), ir(IR_LABEL, 30),
        ir(IR_ADD, REG_TMP2, REG_TMP0, REG_C_1), ir(IR_EOP)}},
      {"a write to a constant", {ir(IR_MOV, REG_C_1, REG_TMP0), ir(IR_EOP)}},
  };
  for (const Case& k : cases) {
    EXPECT_TRUE(compile(k.program).empty()) << k.name;
    EXPECT_NE(info_.refusal, nullptr) << k.name;
  }
  // Code that outgrows the buffer is refused, never written past it.
  std::array<std::uint8_t, 48> small{};
  small.fill(0xAB);
  std::vector<std::uint32_t> p;
  for (int k = 0; k < 20; ++k) p.push_back(ir(IR_ADD, REG_FRAGMENT + k % 8, REG_FRAGMENT + k % 8, REG_C_255));
  p.push_back(ir(IR_EOP));
  EXPECT_EQ(compile_pixel_program(p.data(), static_cast<int>(p.size()), gl_context().regs, small.data(), 40, &info_), 0);
  EXPECT_NE(info_.refusal, nullptr);
  EXPECT_EQ(small[40], 0xAB);
}

// Jumps take the 8-bit form when the target is near and the 32-bit form otherwise.
TEST_F(Emitter, JumpsTakeTheShortestFormThatReaches) {
  for (int filler : {0, 40}) {
    SCOPED_TRACE(filler);
    std::vector<std::uint32_t> p = {ir(IR_LABEL, 10), ir(IR_SUB, REG_TMP0, REG_TMP0, REG_C_1)};
    // Registers left in their homes make long code between the label and the jump.
    for (int k = 0; k < filler; ++k) p.push_back(ir(IR_ADD, REG_FRAGMENT + k % 16, REG_FRAGMENT + k % 16, REG_C_255));
    p.push_back(ir(IR_CB_NE, 10, REG_TMP0, REG_C_0));
    p.push_back(ir(IR_EOP));
    const std::vector<std::uint8_t> code = compile(p);
    ProgramRegisterFile start = gl_context().regs;
    start.set_word(REG_TMP0, 3);
    EXPECT_EQ(run_both(p, start).word(REG_TMP0), 0u);
    const std::string text = disassemble(code.data(), static_cast<int>(code.size()));
    if (text.empty()) GTEST_SKIP() << "objdump is not installed";
    // objdump names the form by its bytes: 75 rel8 or 0f 85 rel32.
    bool short_form = false, long_form = false;
    for (std::size_t k = 0; k + 1 < code.size(); ++k) {
      short_form |= code[k] == 0x75 && text.find("jne") != std::string::npos && k + 2 + static_cast<std::int8_t>(code[k + 1]) < code.size() &&
                    static_cast<std::int8_t>(code[k + 1]) < 0;
      long_form |= code[k] == 0x0F && code[k + 1] == 0x85;
    }
    EXPECT_EQ(short_form, filler == 0) << text;
    EXPECT_EQ(long_form, filler != 0) << text;
  }
}

// Immediates take the shortest form: 8 bits from -128 to 127, and 128 added as -128 subtracted.
TEST_F(Emitter, ImmediatesTakeTheShortestForm) {
  struct Case {
    IrOp op;
    int constant;
    int extra;  // bytes beyond the 8-bit form
  };
  const Case cases[] = {{IR_ADD, REG_C_7, 0}, {IR_ADD, REG_C_128, 0}, {IR_SUB, REG_C_128, 0}, {IR_AND, REG_C_128, 3},
                        {IR_ADD, REG_C_255, 3}, {IR_XOR, REG_C_MINUS_ONE, 0}};
  const int base = static_cast<int>(compile({ir(IR_ADD, REG_TMP0, REG_TMP0, REG_C_1), ir(IR_EOP)}).size());
  for (const Case& k : cases) {
    const std::vector<std::uint32_t> p = {ir(k.op, REG_TMP0, REG_TMP0, k.constant), ir(IR_EOP)};
    SCOPED_TRACE(ir_format(p[0]));
    EXPECT_EQ(static_cast<int>(compile(p).size()), base + k.extra);
    for (std::uint32_t v : {0u, 127u, 128u, 0x7FFFFF80u, 0xFFFFFF80u}) {
      ProgramRegisterFile start = gl_context().regs;
      start.set_word(REG_TMP0, v);
      run_both(p, start);
    }
  }
}

}  // namespace
