#include "gfx3d/jit/pixel_compiler.h"

#include <algorithm>
#include <array>
#include <utility>

#include "gfx3d/gl/gl_context.h"
#include "gfx3d/jit/ir.h"
#include "gfx3d/jit/x86_encoder.h"

namespace {

// c_0 to c_bilinearmask2 are set when the context is made and never change, so the code holds
// them as immediates; the buffer strides and the channel mask stay in the register file.
constexpr int kFixedConstants = 16;
// Caller-saved registers first: they cost no save and restore.
constexpr std::array<int, kHardRegisters> kAllocatable = {RSI, R8, R9, R10, R11, RBP, R12, R13, R14, R15};
constexpr int kBase = RBX;  // holds the register file's address for the whole program
constexpr int kMaxJumps = kProgramWords;

// Register types of the interpreter's tags: a 32-bit word or a full address.
enum : std::uint8_t { T_WORD = 1, T_PTR = 2 };

bool holds_address_on_entry(int r) {
  switch (r) {
    case REG_SCANLINE: case REG_SCANLINESTOP: case REG_TEXTUREMAP: case REG_PALETTE: case REG_FB: case REG_DB:
    case REG_SB: case REG_FRAMEBUFFER: case REG_DEPTHBUFFER: case REG_STENCILBUFFER:
      return true;
    default:
      return false;
  }
}

bool is_branch(IrOp op) { return op == IR_BRA || (op >= IR_CB_A && op <= IR_CB_NE); }
bool writes_a(IrOp op) { return (kIrOpInfo[op].flags & IRF_A_WRITTEN) != 0; }

using Types = std::array<std::uint8_t, kPixelRegisterCount>;

// The compiler's working storage: compilation happens while drawing, which allocates nothing,
// and the engine compiles on one thread.
struct Work {
  std::array<Types, kProgramWords> in;  // possible types of every register before each instruction
  std::array<bool, kProgramWords> reached;
  std::array<int, kIrLabelCount> label_at;
  std::array<int, kIrLabelCount> label_offset;
  struct Jump {
    int at;     // offset of the displacement
    int label;
    bool short_form;
  };
  std::array<Jump, kMaxJumps> jumps;
  // Jumps are encoded twice: the first pass places every label with 32-bit jumps, the second
  // takes the 8-bit form wherever the first pass's distance (which can only shrink) allows.
  std::array<int, kProgramWords> jump_start;
  std::array<bool, kProgramWords> short_jump;
  std::array<std::uint32_t, kPixelRegisterCount> weight;
  std::array<int, kProgramWords> depth;
};
Work g_work;

class Compiler {
 public:
  Compiler(const std::uint32_t* p, int n, const ProgramRegisterFile& regs, X86Encoder& x) : p_(p), n_(n), regs_(regs), x_(x) {}

  const char* analyse();
  void allocate();
  bool emit();
  bool emit_pass(int pass);
  int hard_count() const { return hard_used_; }

 private:
  std::uint8_t type(int i, int r) const { return w_.in[static_cast<std::size_t>(i)][static_cast<std::size_t>(r)]; }
  bool ptr(int i, int r) const { return type(i, r) == T_PTR; }
  std::uint8_t result_type(int i) const;

  bool imm(int r) const { return r < kFixedConstants; }
  std::uint32_t value(int r) const { return regs_.word(r); }
  X86Mem home(int r) const { return {kBase, -1, 1, 8 * r}; }
  X86Rm rm(int r) const { return hard_[static_cast<std::size_t>(r)] >= 0 ? X86Rm::r(hard_[static_cast<std::size_t>(r)]) : X86Rm::m(home(r)); }
  int hard(int r) const { return hard_[static_cast<std::size_t>(r)]; }
  int dest(int a) const { return hard(a) >= 0 ? hard(a) : RAX; }
  // Puts register r's value into machine register d (nothing when it is there already).
  void load_into(int d, int r, bool is_ptr);
  // A machine register holding r: its own, or d after loading it there.
  int reg_of(int r, int d, bool is_ptr) {
    if (!imm(r) && hard(r) >= 0) return hard(r);
    load_into(d, r, is_ptr);
    return d;
  }
  void put(int a, int d);
  void prologue();
  void epilogue();
  void emit_alu(int i, IrOp op, int a, int b, int c);
  void emit_pointer_arith(int i, IrOp op, int a, int b, int c);
  void emit_branch(int i, IrOp op, int label, int b, int c);
  void emit_load(IrOp op, int a, int b, int c);
  void emit_store(IrOp op, int a, int b, int c);
  bool index_operand(int r, int size, X86Mem& m);
  void jump(int i, int cc, int label);

  const std::uint32_t* p_;
  int n_;
  const ProgramRegisterFile& regs_;
  X86Encoder& x_;
  Work& w_ = g_work;
  std::array<int, kPixelRegisterCount> hard_{};
  std::array<bool, kPixelRegisterCount> written_{};
  int hard_used_ = 0;
  int jumps_ = 0;
  bool overflow_ = false;
  int flags_for_ = -1;  // the IR register whose 32-bit value the flags were last set from
  int pass_ = 0;
};

std::uint8_t Compiler::result_type(int i) const {
  const std::uint32_t w = p_[i];
  const int b = ir_b(w), c = ir_c(w);
  switch (ir_op(w)) {
    case IR_MOV: case IR_LS: return type(i, b);
    case IR_ADD: return (ptr(i, b) || ptr(i, c)) ? T_PTR : T_WORD;
    case IR_SUB: return (ptr(i, b) && !ptr(i, c)) ? T_PTR : T_WORD;
    default: return T_WORD;
  }
}

// Types every register at every instruction by following the flow, and refuses whatever the
// interpreter would stop on, or would run with a register whose type depends on the path.
const char* Compiler::analyse() {
  if (n_ <= 0 || n_ > kProgramWords) return "program length";
  w_.label_at.fill(-1);
  for (int i = 0; i < n_; ++i) {
    const std::uint32_t w = p_[i];
    const IrOp op = ir_op(w);
    if (op >= kIrOpCount) return "unknown opcode";
    const IrOpInfo& info = kIrOpInfo[op];
    if (!(info.flags & IRF_A_LABEL) && info.operands > 0 &&
        (ir_a(w) >= kPixelRegisterCount || ir_b(w) >= kPixelRegisterCount || ir_c(w) >= kPixelRegisterCount))
      return "register number";
    if (op == IR_ANSA) return "trap instruction";
    if (op == IR_SS && ir_a(w) <= REG_C_LAST) return "write to a constant";
    if (writes_a(op) && ir_a(w) < kFixedConstants) return "write to a constant";
    if (op == IR_LABEL) {
      if (w_.label_at[static_cast<std::size_t>(ir_a(w))] >= 0) return "label defined twice";
      w_.label_at[static_cast<std::size_t>(ir_a(w))] = i;
    }
  }
  for (int i = 0; i < n_; ++i)
    if (is_branch(ir_op(p_[i])) && w_.label_at[static_cast<std::size_t>(ir_a(p_[i]))] < 0) return "undefined label";
  const IrOp last = ir_op(p_[n_ - 1]);
  if (last != IR_EOP && last != IR_BRA) return "program runs off its end";

  for (int i = 0; i < n_; ++i) {
    w_.in[static_cast<std::size_t>(i)].fill(0);
    w_.reached[static_cast<std::size_t>(i)] = false;
  }
  for (int r = 0; r < kPixelRegisterCount; ++r) w_.in[0][static_cast<std::size_t>(r)] = holds_address_on_entry(r) ? T_PTR : T_WORD;
  w_.reached[0] = true;
  auto merge = [&](int to, const Types& t) {
    bool changed = !w_.reached[static_cast<std::size_t>(to)];
    w_.reached[static_cast<std::size_t>(to)] = true;
    Types& d = w_.in[static_cast<std::size_t>(to)];
    for (int r = 0; r < kPixelRegisterCount; ++r) {
      auto v = static_cast<std::uint8_t>(d[static_cast<std::size_t>(r)] | t[static_cast<std::size_t>(r)]);
      if (v != d[static_cast<std::size_t>(r)]) d[static_cast<std::size_t>(r)] = v, changed = true;
    }
    return changed;
  };
  for (bool changed = true; changed;) {
    changed = false;
    for (int i = 0; i < n_; ++i) {
      if (!w_.reached[static_cast<std::size_t>(i)]) continue;
      const std::uint32_t w = p_[i];
      const IrOp op = ir_op(w);
      if (op == IR_EOP) continue;
      Types out = w_.in[static_cast<std::size_t>(i)];
      if (writes_a(op)) out[static_cast<std::size_t>(ir_a(w))] = result_type(i);
      // A home word takes the type of what is stored in it.
      if (op == IR_SS) out[static_cast<std::size_t>(ir_a(w))] = type(i, ir_b(w));
      if (is_branch(op)) changed |= merge(w_.label_at[static_cast<std::size_t>(ir_a(w))], out);
      if (op != IR_BRA && i + 1 < n_) changed |= merge(i + 1, out);
    }
  }

  for (int i = 0; i < n_; ++i) {
    if (!w_.reached[static_cast<std::size_t>(i)]) continue;
    const std::uint32_t w = p_[i];
    const IrOp op = ir_op(w);
    const int a = ir_a(w), b = ir_b(w), c = ir_c(w);
    const IrOpInfo& info = kIrOpInfo[op];
    auto single = [&](int r) { return type(i, r) == T_WORD || type(i, r) == T_PTR; };
    if (info.operands >= 2 && !(info.flags & IRF_A_LABEL) && !single(b)) return "register type depends on the path";
    if ((info.operands >= 3 || is_branch(op)) && op != IR_BRA && (!single(b) || !single(c)))
      return "register type depends on the path";
    if ((info.flags & IRF_A_READ) && !single(a)) return "register type depends on the path";
    const bool pb = ptr(i, b), pc = ptr(i, c);
    switch (op) {
      case IR_NOP: case IR_DBG: case IR_LABEL: case IR_EOP: case IR_BRA: case IR_MOV: case IR_LS: case IR_SS:
      case IR_CB_EQ: case IR_CB_NE:
        break;
      case IR_ADD:
        if (pb && pc) return "sum of two addresses";
        break;
      case IR_SUB:
        if (pc && !pb) return "address subtracted from a number";
        break;
      case IR_L_B_S: case IR_L_B_U: case IR_L_W_S: case IR_L_W_U: case IR_L_D:
        if (!pb || pc) return "load without an address";
        break;
      case IR_S_B: case IR_S_W: case IR_S_D: case IR_FILL_B: case IR_FILL_W: case IR_FILL_D:
        if (!ptr(i, a) || pb || pc) return "store without an address";
        break;
      default:
        if (pb || pc) return "arithmetic on an address";
        break;
    }
  }
  return nullptr;
}

// Keeps the most used registers, weighted by loop nesting, in machine registers for the whole
// program; the rest live in their home slots.
void Compiler::allocate() {
  w_.depth.fill(0);
  for (int j = 0; j < n_; ++j) {
    if (!is_branch(ir_op(p_[j]))) continue;
    const int l = w_.label_at[static_cast<std::size_t>(ir_a(p_[j]))];
    if (l <= j)
      for (int k = l; k <= j; ++k) ++w_.depth[static_cast<std::size_t>(k)];
  }
  w_.weight.fill(0);
  written_.fill(false);
  for (int i = 0; i < n_; ++i) {
    if (!w_.reached[static_cast<std::size_t>(i)]) continue;
    const std::uint32_t w = p_[i];
    const IrOp op = ir_op(w);
    const IrOpInfo& info = kIrOpInfo[op];
    if ((info.flags & IRF_A_LABEL) && op != IR_BRA && !is_branch(op)) continue;
    const std::uint32_t cost = 1u << (3 * std::min(w_.depth[static_cast<std::size_t>(i)], 4));
    if (info.flags & (IRF_A_READ | IRF_A_WRITTEN)) w_.weight[static_cast<std::size_t>(ir_a(w))] += cost;
    if (info.flags & IRF_B_READ) w_.weight[static_cast<std::size_t>(ir_b(w))] += cost;
    if (info.flags & IRF_C_READ) w_.weight[static_cast<std::size_t>(ir_c(w))] += cost;
    if ((info.flags & IRF_A_WRITTEN) || op == IR_SS) written_[static_cast<std::size_t>(ir_a(w))] = true;
  }
  hard_.fill(-1);
  hard_used_ = 0;
  for (int k = 0; k < kHardRegisters; ++k) {
    int best = -1;
    for (int r = kFixedConstants; r < kPixelRegisterCount; ++r)
      if (hard_[static_cast<std::size_t>(r)] < 0 && w_.weight[static_cast<std::size_t>(r)] > 0 &&
          (best < 0 || w_.weight[static_cast<std::size_t>(r)] > w_.weight[static_cast<std::size_t>(best)]))
        best = r;
    if (best < 0) break;
    hard_[static_cast<std::size_t>(best)] = kAllocatable[static_cast<std::size_t>(k)];
    ++hard_used_;
  }
}

void Compiler::load_into(int d, int r, bool is_ptr) {
  if (imm(r)) return x_.mov_imm(d, value(r));
  if (hard(r) == d) return;
  // A number is zero-extended into the full register, as the interpreter holds it.
  x_.mov(is_ptr ? W64 : W32, d, rm(r));
}

void Compiler::put(int a, int d) {
  if (hard(a) >= 0) {
    if (hard(a) != d) x_.mov(W64, hard(a), X86Rm::r(d));
  } else {
    x_.store(W64, home(a), d);
  }
}

bool callee_saved(int r) { return r == RBP || r >= R12; }

void Compiler::prologue() {
  x_.push(kBase);
  for (int k = 0; k < hard_used_; ++k)
    if (callee_saved(kAllocatable[static_cast<std::size_t>(k)])) x_.push(kAllocatable[static_cast<std::size_t>(k)]);
  x_.mov(W64, kBase, X86Rm::r(RDI));
  for (int r = 0; r < kPixelRegisterCount; ++r)
    if (hard(r) >= 0) x_.mov(holds_address_on_entry(r) ? W64 : W32, hard(r), X86Rm::m(home(r)));
}

void Compiler::epilogue() {
  for (int r = 0; r < kPixelRegisterCount; ++r)
    if (hard(r) >= 0 && written_[static_cast<std::size_t>(r)]) x_.store(W64, home(r), hard(r));
  for (int k = hard_used_ - 1; k >= 0; --k)
    if (callee_saved(kAllocatable[static_cast<std::size_t>(k)])) x_.pop(kAllocatable[static_cast<std::size_t>(k)]);
  x_.pop(kBase);
  x_.ret();
}

// A jump (cc < 0) or conditional jump of instruction i to label.
void Compiler::jump(int i, int cc, int label) {
  if (jumps_ >= kMaxJumps) {
    overflow_ = true;
    return;
  }
  w_.jump_start[static_cast<std::size_t>(i)] = x_.size();
  const bool short_form = pass_ == 1 && w_.short_jump[static_cast<std::size_t>(i)];
  int at;
  if (short_form) at = cc < 0 ? x_.jmp8() : x_.jcc8(cc);
  else at = cc < 0 ? x_.jmp32() : x_.jcc32(cc);
  w_.jumps[static_cast<std::size_t>(jumps_++)] = {at, label, short_form};
}

// The ALU extension numbers of the 83 and 81 forms.
int alu_ext(IrOp op) {
  switch (op) {
    case IR_ADD: return 0;
    case IR_OR: return 1;
    case IR_AND: return 4;
    case IR_SUB: return 5;
    default: return 6;  // XOR
  }
}

void Compiler::emit_alu(int i, IrOp op, int a, int b, int c) {
  const bool commutes = kIrOpInfo[op].flags & IRF_COMMUTES;
  int d = dest(a);
  if (!imm(c) && hard(c) == d && b != c) {
    if (commutes) {
      std::swap(b, c);
    } else if (op == IR_SUB) {
      // A = B - A: negate, then add B.
      x_.unary(3, d);
      if (imm(b)) x_.alu_imm(W32, 0, X86Rm::r(d), static_cast<std::int32_t>(value(b)));
      else x_.alu(W32, 0, d, rm(b));
      put(a, d);
      flags_for_ = a;
      return;
    } else {
      d = RAX;
    }
  }
  const int ext = alu_ext(op);
  switch (op) {
    case IR_ADD: case IR_SUB: case IR_AND: case IR_OR: case IR_XOR: {
      if (op == IR_ADD && b == c && imm(b)) {
        x_.mov_imm(d, value(b) + value(b));
        put(a, d);
        return;
      }
      if (imm(b) && !imm(c) && commutes) std::swap(b, c);
      load_into(d, b, false);
      if (imm(c)) {
        // Adding, or-ing, subtracting or xor-ing 0 changes nothing; and-ing with 0 does.
        if (value(c) == 0 && op != IR_AND) {
          put(a, d);
          return;
        }
        // Adding 128 is subtracting -128, which has an 8-bit immediate (and the other way round);
        // equal and sign come out the same, which is all a branch after it reads.
        if ((op == IR_ADD || op == IR_SUB) && value(c) == 128) x_.alu_imm(W32, op == IR_ADD ? 5 : 0, X86Rm::r(d), -128);
        else x_.alu_imm(W32, ext, X86Rm::r(d), static_cast<std::int32_t>(value(c)));
      } else {
        x_.alu(W32, ext, d, rm(c));
      }
      put(a, d);
      if (op == IR_ADD || op == IR_SUB) flags_for_ = a;
      return;
    }
    case IR_NOT:
      load_into(d, b, false);
      x_.unary(2, d);
      break;
    case IR_ASL: case IR_ASR: case IR_LSR: {
      const int sh = op == IR_ASL ? 4 : op == IR_LSR ? 5 : 7;
      if (imm(c)) {
        load_into(d, b, false);
        if (value(c) & 31) x_.shift_imm(sh, d, static_cast<int>(value(c) & 31));
      } else {
        x_.mov(W32, RCX, rm(c));
        load_into(d, b, false);
        x_.shift_cl(sh, d);
      }
      break;
    }
    case IR_MUL_S: case IR_MUL_U:
      if (imm(c) || imm(b)) {
        if (imm(c) && imm(b)) {
          x_.mov_imm(d, value(b) * value(c));
        } else {
          const int r = imm(c) ? b : c, k = imm(c) ? c : b;
          x_.imul_imm(d, rm(r), static_cast<std::int32_t>(value(k)));
        }
      } else {
        load_into(d, b, false);
        x_.imul(d, rm(c));
      }
      break;
    case IR_ADDSBU: case IR_ADDSWU: case IR_ADDSDU: case IR_SUBS: {
      load_into(d, b, false);
      const int e = op == IR_SUBS ? 5 : 0;
      if (imm(c)) x_.alu_imm(W32, e, X86Rm::r(d), static_cast<std::int32_t>(value(c)));
      else x_.alu(W32, e, d, rm(c));
      if (op == IR_ADDSBU || op == IR_ADDSWU) {
        x_.mov_imm(RCX, op == IR_ADDSBU ? 255 : 65535);
        x_.alu(W32, 7, d, X86Rm::r(RCX));
        x_.cmov(CC_G, d, X86Rm::r(RCX));
      } else {
        x_.op(0x1B, 1, RCX, X86Rm::r(RCX), W32);  // SBB ECX, ECX: all ones on a carry
        if (op == IR_ADDSDU) {
          x_.alu(W32, 1, d, X86Rm::r(RCX));
        } else {
          x_.unary(2, RCX);
          x_.alu(W32, 4, d, X86Rm::r(RCX));
        }
      }
      break;
    }
    case IR_MAX_S: case IR_MAX_U: case IR_MIN_S: case IR_MIN_U: {
      if (imm(b) && !imm(c)) std::swap(b, c);
      const int creg = reg_of(c, RCX, false);
      load_into(d, b, false);
      x_.alu(W32, 7, d, X86Rm::r(creg));
      const int cc = op == IR_MAX_S ? CC_L : op == IR_MAX_U ? CC_B : op == IR_MIN_S ? CC_G : CC_A;
      x_.cmov(cc, d, X86Rm::r(creg));
      break;
    }
    default:
      break;
  }
  (void)i;
  put(a, d);
}

void Compiler::emit_pointer_arith(int i, IrOp op, int a, int b, int c) {
  const int d = dest(a);
  if (op == IR_SUB && ptr(i, b) && ptr(i, c)) {
    const int creg = reg_of(c, RCX, true);
    if (creg == d) {
      x_.mov(W64, RCX, X86Rm::r(creg));
      load_into(d, b, true);
      x_.alu(W64, 5, d, X86Rm::r(RCX));
    } else {
      load_into(d, b, true);
      x_.alu(W64, 5, d, X86Rm::r(creg));
    }
    x_.mov(W32, d, X86Rm::r(d));  // the difference is a 32-bit number
    put(a, d);
    return;
  }
  // address + or - a sign-extended 32-bit number
  int p = b, n = c;
  if (op == IR_ADD && ptr(i, c)) std::swap(p, n);
  if (imm(n)) {
    load_into(d, p, true);
    const auto v = static_cast<std::int32_t>(value(n));
    if (v != 0) x_.alu_imm(W64, op == IR_ADD ? 0 : 5, X86Rm::r(d), v);
  } else {
    x_.movsx(W32, RCX, rm(n));
    load_into(d, p, true);
    x_.alu(W64, op == IR_ADD ? 0 : 5, d, X86Rm::r(RCX));
  }
  put(a, d);
}

void Compiler::emit_branch(int i, IrOp op, int label, int b, int c) {
  static constexpr int kCond[] = {CC_NE, CC_E, CC_GE, CC_AE, CC_G, CC_A, CC_LE, CC_BE, CC_L, CC_B, CC_E, CC_NE};
  int cc = kCond[op - IR_CB_A];
  // Right after the ADD or SUB that computed B the flags already tell equal and sign.
  const bool reuse = flags_for_ == b && imm(c) && value(c) == 0 &&
                     (op == IR_CB_EQ || op == IR_CB_NE || op == IR_CB_LT_S || op == IR_CB_GE_S);
  if (reuse) {
    if (op == IR_CB_LT_S) cc = CC_S;
    if (op == IR_CB_GE_S) cc = CC_NS;
  } else {
    const bool wide = ptr(i, b) || ptr(i, c);
    const X86Width w = wide ? W64 : W32;
    const bool test = op == IR_CB_A || op == IR_CB_NA;
    X86Rm left = imm(b) ? X86Rm::r(RAX) : rm(b);
    if (imm(b)) x_.mov_imm(RAX, value(b));
    if (imm(c) && wide) {
      // An address against a number zero-extends the number, which no 32-bit immediate does.
      x_.mov_imm(RCX, value(c));
      x_.op(0x39, 1, RCX, left, w);
    } else if (imm(c)) {
      if (test) x_.test_imm(left, value(c));
      else x_.alu_imm(w, 7, left, static_cast<std::int32_t>(value(c)));
    } else if (!left.is_reg && hard(c) < 0) {
      x_.mov(w, RAX, left);
      if (test) x_.test(w, rm(c), RAX);
      else x_.alu(w, 7, RAX, rm(c));
    } else if (left.is_reg) {
      if (test) x_.test(w, rm(c), left.reg);
      else x_.alu(w, 7, left.reg, rm(c));
    } else {
      // CMP r/m, r: memory B against C in a register
      if (test) x_.test(w, left, hard(c));
      else x_.op(0x39, 1, hard(c), left, w);
    }
  }
  jump(i, cc, label);
}

bool Compiler::index_operand(int r, int size, X86Mem& m) {
  if (imm(r)) {
    const std::int64_t disp = static_cast<std::int64_t>(static_cast<std::int32_t>(value(r))) * size;
    if (disp < INT32_MIN || disp > INT32_MAX) return false;
    m.disp = static_cast<std::int32_t>(disp);
    return true;
  }
  x_.movsx(W32, RCX, rm(r));
  m.index = RCX;
  m.scale = size;
  return true;
}

int access_size(IrOp op) {
  switch (op) {
    case IR_L_B_S: case IR_L_B_U: case IR_S_B: case IR_FILL_B: return 1;
    case IR_L_W_S: case IR_L_W_U: case IR_S_W: case IR_FILL_W: return 2;
    default: return 4;
  }
}

void Compiler::emit_load(IrOp op, int a, int b, int c) {
  const int size = access_size(op);
  X86Mem m{reg_of(b, RAX, true)};
  if (!index_operand(c, size, m)) {
    overflow_ = true;
    return;
  }
  const int d = dest(a);
  switch (op) {
    case IR_L_B_U: x_.movzx(W8, d, X86Rm::m(m)); break;
    case IR_L_B_S: x_.movsx(W8, d, X86Rm::m(m)); break;
    case IR_L_W_U: x_.movzx(W16, d, X86Rm::m(m)); break;
    case IR_L_W_S: x_.movsx(W16, d, X86Rm::m(m)); break;
    default: x_.mov(W32, d, X86Rm::m(m)); break;
  }
  put(a, d);
}

void Compiler::emit_store(IrOp op, int a, int b, int c) {
  const int size = access_size(op);
  const X86Width w = size == 1 ? W8 : size == 2 ? W16 : W32;
  if (op == IR_FILL_B || op == IR_FILL_W || op == IR_FILL_D) {
    load_into(RCX, c, false);
    x_.test(W32, X86Rm::r(RCX), RCX);
    const int skip = x_.jcc8(CC_LE);
    load_into(RDI, a, true);
    load_into(RAX, b, false);
    x_.rep_stos(w);
    x_.patch8(skip, x_.size());
    return;
  }
  X86Mem m{reg_of(a, RAX, true)};
  if (!index_operand(b, size, m)) {
    overflow_ = true;
    return;
  }
  if (imm(c)) return x_.store_imm(w, m, value(c));
  x_.store(w, m, reg_of(c, RDX, false));
}

bool Compiler::emit_pass(int pass) {
  pass_ = pass;
  x_.reset();
  flags_for_ = -1;
  prologue();
  w_.label_offset.fill(-1);
  jumps_ = 0;
  for (int i = 0; i < n_; ++i) {
    const std::uint32_t word = p_[i];
    const IrOp op = ir_op(word);
    const int a = ir_a(word), b = ir_b(word), c = ir_c(word);
    if (op == IR_LABEL) {
      w_.label_offset[static_cast<std::size_t>(a)] = x_.size();
      flags_for_ = -1;
      continue;
    }
    if (!w_.reached[static_cast<std::size_t>(i)] || op == IR_NOP || op == IR_DBG) continue;
    const int flags_before = flags_for_;
    flags_for_ = -1;
    switch (op) {
      case IR_EOP: epilogue(); break;
      case IR_BRA: jump(i, -1, a); break;
      case IR_MOV: case IR_LS: case IR_SS:
        if (imm(b)) {
          if (hard(a) >= 0) {
            x_.mov_imm(hard(a), value(b));
          } else {
            x_.mov_imm(RAX, value(b));
            put(a, RAX);
          }
        } else if (a != b) {
          put(a, reg_of(b, RAX, ptr(i, b)));
        }
        break;
      case IR_ADD: case IR_SUB:
        if (ptr(i, b) || ptr(i, c)) emit_pointer_arith(i, op, a, b, c);
        else emit_alu(i, op, a, b, c);
        break;
      case IR_L_B_S: case IR_L_B_U: case IR_L_W_S: case IR_L_W_U: case IR_L_D: emit_load(op, a, b, c); break;
      case IR_S_B: case IR_S_W: case IR_S_D: case IR_FILL_B: case IR_FILL_W: case IR_FILL_D: emit_store(op, a, b, c); break;
      default:
        if (is_branch(op)) {
          flags_for_ = flags_before;
          emit_branch(i, op, a, b, c);
          flags_for_ = -1;
        } else {
          emit_alu(i, op, a, b, c);
        }
        break;
    }
  }
  x_.int3();
  if (overflow_ || x_.overflowed()) return false;
  return true;
}

bool Compiler::emit() {
  if (!emit_pass(0)) return false;
  for (int i = 0; i < n_; ++i) {
    w_.short_jump[static_cast<std::size_t>(i)] = false;
    if (!w_.reached[static_cast<std::size_t>(i)] || !is_branch(ir_op(p_[i]))) continue;
    const int from = w_.jump_start[static_cast<std::size_t>(i)];
    const int to = w_.label_offset[static_cast<std::size_t>(ir_a(p_[i]))];
    // The short jump is 2 bytes; everything between may still shrink, never grow.
    w_.short_jump[static_cast<std::size_t>(i)] = to <= from ? from - to + 2 <= 128 : to - from - 2 <= 127;
  }
  if (!emit_pass(1)) return false;
  for (int k = 0; k < jumps_; ++k) {
    const Work::Jump& j = w_.jumps[static_cast<std::size_t>(k)];
    const int target = w_.label_offset[static_cast<std::size_t>(j.label)];
    if (j.short_form) {
      const int disp = target - (j.at + 1);
      if (disp < -128 || disp > 127) return false;
      x_.patch8(j.at, target);
    } else {
      x_.patch32(j.at, target);
    }
  }
  return true;
}

}  // namespace

int compile_pixel_program(const std::uint32_t* program, int length, const ProgramRegisterFile& regs, std::uint8_t* code,
                          int capacity, PixelCompileInfo* info) {
  X86Encoder x(code, capacity);
  Compiler compiler(program, length, regs, x);
  const char* refusal = compiler.analyse();
  if (!refusal) {
    compiler.allocate();
    if (!compiler.emit()) refusal = "code larger than the buffer";
  }
  if (info) {
    info->refusal = refusal;
    info->hard_registers = refusal ? 0 : compiler.hard_count();
  }
  return refusal ? 0 : x.size();
}
