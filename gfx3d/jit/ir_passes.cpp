#include "gfx3d/jit/ir_passes.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "gfx3d/jit/ir.h"

namespace {

PixelListingHook g_listing_hook = nullptr;

constexpr std::uint8_t kTop = 0xFF;  // contents not known yet (optimistic start of the flow)

bool is_branch(IrOp op) { return op == IR_BRA || (op >= IR_CB_A && op <= IR_CB_NE); }
bool has_label(IrOp op) { return (kIrOpInfo[op].flags & IRF_A_LABEL) != 0; }
bool is_virtual(int r) { return r >= kFirstVirtual && r < kPixelRegisterCount; }
bool is_constant(int r) { return r < REG_C_LAST; }
bool is_hard(int r) { return r >= kHardR1 && r <= kHardR7; }
bool is_store(IrOp op) { return (kIrOpInfo[op].flags & IRF_STORE) != 0; }
bool is_load(IrOp op) { return (kIrOpInfo[op].flags & IRF_LOAD) != 0; }

// Registers an instruction reads (up to three) and the one it writes (-1 none).
struct Refs {
  int read[3];
  int reads = 0;
  int write = -1;
};

Refs refs(std::uint32_t w) {
  Refs r{};
  const IrOp op = ir_op(w);
  const std::uint16_t f = kIrOpInfo[op].flags;
  if (f & IRF_A_READ) r.read[r.reads++] = ir_a(w);
  if (f & IRF_B_READ) r.read[r.reads++] = ir_b(w);
  if (f & IRF_C_READ) r.read[r.reads++] = ir_c(w);
  if (f & IRF_A_WRITTEN) r.write = ir_a(w);
  return r;
}

bool reads_reg(std::uint32_t w, int reg) {
  const Refs r = refs(w);
  for (int k = 0; k < r.reads; ++k)
    if (r.read[k] == reg) return true;
  return false;
}

std::uint32_t with_operands(std::uint32_t w, int a, int b, int c) { return ir(ir_op(w), a, b, c); }

// Whether two instructions must keep their order.
bool dependent(std::uint32_t x, std::uint32_t y) {
  const IrOp ox = ir_op(x), oy = ir_op(y);
  auto barrier = [](IrOp op) { return has_label(op) || op == IR_EOP || op == IR_DBG || op == IR_NOP || op == IR_ANSA; };
  if (barrier(ox) || barrier(oy)) return true;
  // Stores may alias each other and any load.
  if ((is_store(ox) && (is_store(oy) || is_load(oy))) || (is_load(ox) && is_store(oy))) return true;
  // Spill traffic through the same home word.
  auto home_written = [](std::uint32_t w) { return ir_op(w) == IR_SS ? ir_a(w) : -1; };
  auto home_read = [](std::uint32_t w) { return ir_op(w) == IR_LS ? ir_b(w) : -1; };
  const int hwx = home_written(x), hwy = home_written(y), hrx = home_read(x), hry = home_read(y);
  if (hwx >= 0 && (hwx == hwy || hwx == hry)) return true;
  if (hwy >= 0 && hwy == hrx) return true;
  const Refs rx = refs(x), ry = refs(y);
  if (rx.write >= 0 && (rx.write == ry.write || reads_reg(y, rx.write))) return true;
  if (ry.write >= 0 && reads_reg(x, ry.write)) return true;
  return false;
}

int last_of(const BasicBlock& b) { return b.start + b.length - 1; }

// Hard registers R1 to R7 live at each block's entry and exit (bit k = Rk).
struct HardLive {
  std::array<std::uint8_t, kMaxBlocks> in{}, out{};
};

std::uint8_t hard_bit(int r) { return is_hard(r) ? static_cast<std::uint8_t>(1u << (r - REG_R0)) : 0; }

HardLive hard_liveness(const CompileContext& c) {
  HardLive h;
  std::array<std::uint8_t, kMaxBlocks> def{}, use{};
  for (int b = 0; b < c.block_count; ++b) {
    const BasicBlock& bb = c.blocks[b];
    for (int i = last_of(bb); i >= bb.start; --i) {
      const Refs r = refs(c.program[i]);
      if (r.write >= 0) {
        def[b] |= hard_bit(r.write);
        use[b] &= static_cast<std::uint8_t>(~hard_bit(r.write));
      }
      for (int k = 0; k < r.reads; ++k) use[b] |= hard_bit(r.read[k]);
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (int b = c.block_count - 1; b >= 0; --b) {
      std::uint8_t out = 0;
      for (int s = 0; s < c.block_count; ++s)
        if (c.blocks[b].succ & (1u << s)) out |= h.in[s];
      const auto in = static_cast<std::uint8_t>(use[b] | (out & ~def[b]));
      if (in != h.in[b] || out != h.out[b]) changed = true;
      h.in[b] = in;
      h.out[b] = out;
    }
  }
  return h;
}

// What R0..R7 hold after instruction w, given what they held before.
void contents_step(std::array<std::uint8_t, 8>& holds, std::uint32_t w) {
  const IrOp op = ir_op(w);
  if (op == IR_LS) {
    if (is_hard(ir_a(w))) holds[ir_a(w) - REG_R0] = static_cast<std::uint8_t>(ir_b(w));
    return;
  }
  if (op == IR_SS) {
    // The home word changed: only the register just stored still matches it.
    for (auto& h : holds)
      if (h == ir_a(w)) h = 0;
    if (is_hard(ir_b(w))) holds[ir_b(w) - REG_R0] = static_cast<std::uint8_t>(ir_a(w));
    return;
  }
  const Refs r = refs(w);
  if (r.write >= REG_R0 && r.write < REG_R0 + 8) holds[r.write - REG_R0] = 0;
}

void remove_at(CompileContext& c, int i) {
  std::copy(c.program.begin() + i + 1, c.program.begin() + c.length, c.program.begin() + i);
  --c.length;
}

void insert_at(CompileContext& c, int i, std::uint32_t w) {
  std::copy_backward(c.program.begin() + i, c.program.begin() + c.length, c.program.begin() + c.length + 1);
  c.program[i] = w;
  ++c.length;
}

}  // namespace

void set_pixel_listing_hook(PixelListingHook hook) { g_listing_hook = hook; }

bool analyse_flow(CompileContext& c) {
  c.block_count = 0;
  auto close = [&](int start, int end) {
    if (end <= start) return true;
    if (c.block_count >= kMaxBlocks) return false;
    BasicBlock& b = c.blocks[c.block_count++];
    const auto keep_exit = b.exit_holds, keep_entry = b.entry_holds;
    b = BasicBlock{};
    b.exit_holds = keep_exit;
    b.entry_holds = keep_entry;
    b.start = static_cast<std::uint16_t>(start);
    b.length = static_cast<std::uint16_t>(end - start);
    return true;
  };
  int start = 0;
  for (int i = 0; i < c.length; ++i) {
    const IrOp op = ir_op(c.program[i]);
    if (op == IR_LABEL && i > start) {
      if (!close(start, i)) return false;
      start = i;
    }
    if (is_branch(op) || op == IR_EOP) {
      if (!close(start, i + 1)) return false;
      start = i + 1;
    }
  }
  if (!close(start, c.length)) return false;
  const int n = c.block_count;
  std::array<int, kIrLabelCount> label_block;
  label_block.fill(-1);
  for (int b = 0; b < n; ++b) {
    const std::uint32_t first = c.program[c.blocks[b].start];
    if (ir_op(first) == IR_LABEL) label_block[ir_a(first)] = b;
  }
  for (int b = 0; b < n; ++b) {
    BasicBlock& bb = c.blocks[b];
    const std::uint32_t last = c.program[last_of(bb)];
    const IrOp op = ir_op(last);
    if (op != IR_BRA && op != IR_EOP && b + 1 < n) bb.succ |= static_cast<std::uint16_t>(1u << (b + 1));
    if (is_branch(op)) {
      const int t = label_block[ir_a(last)];
      if (t < 0) return false;
      bb.succ |= static_cast<std::uint16_t>(1u << t);
    }
  }
  for (int b = 0; b < n; ++b)
    for (int s = 0; s < n; ++s)
      if (c.blocks[b].succ & (1u << s)) c.blocks[s].pred |= static_cast<std::uint16_t>(1u << b);

  const auto all = static_cast<std::uint16_t>((1u << n) - 1);
  for (int b = 0; b < n; ++b)
    c.blocks[b].dom = (b == 0 || c.blocks[b].pred == 0) ? static_cast<std::uint16_t>(1u << b) : all;
  for (bool changed = true; changed;) {
    changed = false;
    for (int b = 1; b < n; ++b) {
      if (c.blocks[b].pred == 0) continue;
      std::uint16_t d = all;
      for (int p = 0; p < n; ++p)
        if (c.blocks[b].pred & (1u << p)) d &= c.blocks[p].dom;
      d |= static_cast<std::uint16_t>(1u << b);
      if (d != c.blocks[b].dom) c.blocks[b].dom = d, changed = true;
    }
  }
  for (int b = 0; b < n; ++b) c.blocks[b].all_succ = static_cast<std::uint16_t>(c.blocks[b].succ | (1u << b));
  for (bool changed = true; changed;) {
    changed = false;
    for (int b = 0; b < n; ++b) {
      std::uint16_t s = c.blocks[b].all_succ;
      for (int k = 0; k < n; ++k)
        if (s & (1u << k)) s |= c.blocks[k].all_succ;
      if (s != c.blocks[b].all_succ) c.blocks[b].all_succ = s, changed = true;
    }
  }

  for (int b = 0; b < n; ++b) {
    BasicBlock& bb = c.blocks[b];
    for (int i = last_of(bb); i >= bb.start; --i) {
      const Refs r = refs(c.program[i]);
      if (r.write >= 0 && is_virtual(r.write)) {
        bb.def.set(r.write);
        bb.use.reset(r.write);
      }
      for (int k = 0; k < r.reads; ++k)
        if (is_virtual(r.read[k])) bb.use.set(r.read[k]);
    }
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (int b = n - 1; b >= 0; --b) {
      BasicBlock& bb = c.blocks[b];
      IrRegSet out;
      for (int s = 0; s < n; ++s)
        if (bb.succ & (1u << s)) out |= c.blocks[s].live_in;
      const IrRegSet in = bb.use | (out & ~bb.def);
      if (in != bb.live_in || out != bb.live_out) changed = true;
      bb.live_in = in;
      bb.live_out = out;
    }
  }
  // A back edge b -> d (d dominates b) makes every block from d to b one loop level deeper.
  for (int b = 0; b < n; ++b)
    for (int d = 0; d <= b; ++d)
      if ((c.blocks[b].succ & (1u << d)) && (c.blocks[b].dom & (1u << d)))
        for (int k = d; k <= b; ++k)
          c.blocks[k].cost = static_cast<std::uint16_t>(std::min<int>(c.blocks[k].cost * 8, 0x8000));
  return true;
}

void compact_program(CompileContext& c) {
  int out = 0;
  for (int i = 0; i < c.length; ++i)
    if (ir_op(c.program[i]) != IR_NOP) c.program[out++] = c.program[i];
  c.length = out;
}

bool simplify_program(CompileContext& c) {
  bool any_store = false;
  for (int i = 0; i < c.length; ++i) any_store |= is_store(ir_op(c.program[i]));
  if (!any_store) {
    c.program[0] = ir(IR_EOP);
    c.length = 1;
    return analyse_flow(c);
  }
  for (bool changed = true; changed;) {
    changed = false;
    if (!analyse_flow(c)) return false;
    c.reads.fill(0);
    for (int i = 0; i < c.length; ++i) {
      const Refs r = refs(c.program[i]);
      for (int k = 0; k < r.reads; ++k) ++c.reads[r.read[k]];
    }
    for (int b = 0; b < c.block_count; ++b) {
      const BasicBlock& bb = c.blocks[b];
      const int end = bb.start + bb.length;
      for (int i = bb.start; i < end; ++i) {
        std::uint32_t& w = c.program[i];
        if (ir_op(w) == IR_ADD && (ir_b(w) == REG_C_0 || ir_c(w) == REG_C_0)) {
          w = ir(IR_MOV, ir_a(w), ir_b(w) == REG_C_0 ? ir_c(w) : ir_b(w));
          changed = true;
        }
        const Refs r = refs(w);
        if (r.write >= 0 && is_virtual(r.write)) {
          bool dead = c.reads[r.write] == 0;
          if (!dead && !bb.live_out.test(r.write)) {
            dead = true;
            for (int j = i + 1; j < end; ++j) {
              if (reads_reg(c.program[j], r.write)) {
                dead = false;
                break;
              }
              if (refs(c.program[j]).write == r.write) break;
            }
          }
          if (dead) {
            w = ir(IR_NOP);
            changed = true;
            continue;
          }
        }
        if (ir_op(w) != IR_MOV) continue;
        const int a = ir_a(w), src = ir_b(w);
        if (a == src) {
          w = ir(IR_NOP);
          changed = true;
          continue;
        }
        for (int j = i + 1; j < end; ++j) {
          std::uint32_t& u = c.program[j];
          const std::uint16_t f = kIrOpInfo[ir_op(u)].flags;
          int ua = ir_a(u), ub = ir_b(u), uc = ir_c(u);
          if ((f & IRF_A_READ) && ua == a) ua = src;
          if ((f & IRF_B_READ) && ub == a) ub = src;
          if ((f & IRF_C_READ) && uc == a) uc = src;
          const std::uint32_t nu = with_operands(u, ua, ub, uc);
          if (nu != u) u = nu, changed = true;
          const int wr = refs(u).write;
          if (wr == a || wr == src) break;
        }
      }
    }
    compact_program(c);
  }
  return analyse_flow(c);
}

bool legalise_constant_operands(CompileContext& c) {
  std::array<std::uint32_t, kProgramWords> out;
  int n = 0;
  for (int i = 0; i < c.length; ++i) {
    std::uint32_t w = c.program[i];
    const IrOp op = ir_op(w);
    const bool applies = (is_branch(op) && op != IR_BRA) || is_load(op) || is_store(op);
    if (applies) {
      int b = ir_b(w), cc = ir_c(w);
      const bool kb = is_constant(b), kc = is_constant(cc);
      if (kb || kc) {
        if (kb && kc && b != cc) return false;
        if (n >= kProgramWords) return false;
        out[n++] = ir(IR_MOV, REG_FIXREG, kb ? b : cc);
        if (kb) b = REG_FIXREG;
        if (kc) cc = REG_FIXREG;
        w = with_operands(w, ir_a(w), b, cc);
      }
    }
    if (n >= kProgramWords) return false;
    out[n++] = w;
  }
  std::copy(out.begin(), out.begin() + n, c.program.begin());
  c.length = n;
  return analyse_flow(c);
}

void schedule_instructions(CompileContext& c) {
  auto operand_set = [](std::uint32_t w, int* regs) {
    const IrOp op = ir_op(w);
    const int count = kIrOpInfo[op].operands;
    int n = 0;
    const int v[3] = {ir_a(w), ir_b(w), ir_c(w)};
    for (int k = has_label(op) ? 1 : 0; k < count; ++k) {
      // Constants, the hard registers and the scratch words all count as one reference.
      const int id = (v[k] < 29 || v[k] > 115) ? -1 : v[k];
      if (std::find(regs, regs + n, id) == regs + n) regs[n++] = id;
    }
    return n;
  };
  auto shared = [&](std::uint32_t x, std::uint32_t y) {
    int rx[3], ry[3];
    const int nx = operand_set(x, rx), ny = operand_set(y, ry);
    int s = 0;
    for (int k = 0; k < nx; ++k) s += std::find(ry, ry + ny, rx[k]) != ry + ny;
    return s;
  };
  for (int pass = 0; pass < 2; ++pass)
    for (int b = 0; b < c.block_count; ++b) {
      const BasicBlock& bb = c.blocks[b];
      const int end = bb.start + bb.length;
      for (int i = bb.start + 1; i < end; ++i) {
        const std::uint32_t w = c.program[i];
        const IrOp op = ir_op(w);
        if (has_label(op) || op == IR_EOP || op == IR_DBG || op == IR_NOP) continue;
        int target = i;
        for (int j = i - 1; j >= bb.start; --j) {
          if (shared(c.program[j], w) >= 2) {
            target = j + 1;
            break;
          }
          if (dependent(c.program[j], w)) break;
        }
        if (target < i) std::rotate(c.program.begin() + target, c.program.begin() + i, c.program.begin() + i + 1);
      }
    }
}

bool allocate_registers(CompileContext& c) {
  c.weighted.fill(0);
  c.reads.fill(0);
  c.writes.fill(0);
  c.allowed.fill(0xFFFF);
  for (int b = 0; b < c.block_count; ++b) {
    const BasicBlock& bb = c.blocks[b];
    for (int i = bb.start; i < bb.start + bb.length; ++i) {
      const std::uint32_t w = c.program[i];
      const IrOp op = ir_op(w);
      const std::uint16_t f = kIrOpInfo[op].flags;
      const int v[3] = {ir_a(w), ir_b(w), ir_c(w)};
      static constexpr std::uint16_t kClass[3] = {IRF_CLASS_A, IRF_CLASS_B, IRF_CLASS_C};
      for (int k = has_label(op) ? 1 : 0; k < kIrOpInfo[op].operands; ++k) {
        if (!is_virtual(v[k])) continue;
        c.weighted[v[k]] += bb.cost;
        if (!(f & kClass[k])) c.allowed[v[k]] &= 0x00FF;  // R0 to R7
      }
      const Refs r = refs(w);
      for (int k = 0; k < r.reads; ++k) ++c.reads[r.read[k]];
      if (r.write >= 0) ++c.writes[r.write];
    }
  }
  int n = 0;
  bool full = false;
  auto emit = [&](std::uint32_t w) {
    if (n >= kAllocatorWords) {
      full = true;
      return;
    }
    c.allocated[n++] = w;
  };
  std::array<std::uint8_t, 8> prefer{};
  std::array<bool, 8> ever_used{};
  for (int b = 0; b < c.block_count; ++b) {
    BasicBlock& bb = c.blocks[b];
    const int end = bb.start + bb.length;
    std::array<std::uint8_t, 8> holds{};
    std::array<bool, 8> modified{};
    std::array<std::int8_t, kPixelRegisterCount> where;
    where.fill(-1);
    auto read_later = [&](int v, int i) {
      for (int j = i + 1; j < end; ++j)
        if (reads_reg(c.program[j], v)) return true;
      return false;
    };
    auto store_modified = [&] {
      for (int r = 1; r < 8; ++r)
        if (holds[r] && modified[r]) {
          emit(ir(IR_SS, holds[r], REG_R0 + r));
          modified[r] = false;
        }
    };
    auto pick = [&](int v, unsigned taken) {
      int best = -1;
      long best_cost = 0;
      for (int r = 1; r < 8; ++r) {
        if ((taken & (1u << r)) || !(c.allowed[v] & (1u << r))) continue;
        long cost;
        if (holds[r]) cost = static_cast<long>(c.weighted[holds[r]]) * (modified[r] ? 2 : 1);
        else cost = ever_used[r] ? 0 : -5;
        if (r == 1 || r == 2) cost += (v >= REG_TMP0 && v <= REG_TMP0 + 3) || !bb.live_out.test(v) ? -20 : 20;
        if (prefer[r] == v) cost -= c.weighted[v];
        else if (prefer[r]) cost += c.weighted[prefer[r]];
        if (best < 0 || cost <= best_cost) best = r, best_cost = cost;
      }
      return best;
    };
    auto claim = [&](int v, int i, unsigned taken) {
      const int r = pick(v, taken);
      if (const int u = holds[r]) {
        if (modified[r] && (read_later(u, i - 1) || bb.live_out.test(u))) emit(ir(IR_SS, u, REG_R0 + r));
        where[u] = -1;
      }
      holds[r] = static_cast<std::uint8_t>(v);
      modified[r] = false;
      where[v] = static_cast<std::int8_t>(r);
      ever_used[r] = true;
      return r;
    };
    bool stored = false;
    for (int i = bb.start; i < end; ++i) {
      const std::uint32_t w = c.program[i];
      const IrOp op = ir_op(w);
      const std::uint16_t f = kIrOpInfo[op].flags;
      int a = ir_a(w), bo = ir_b(w), co = ir_c(w);
      unsigned taken = 0;
      auto read_operand = [&](int& x) {
        if (!is_virtual(x)) return;
        int r = where[x];
        if (r < 0) {
          r = claim(x, i, taken);
          emit(ir(IR_LS, REG_R0 + r, x));
        }
        taken |= 1u << r;
        x = REG_R0 + r;
      };
      const int va = a, vb = bo, vc = co;
      // Operands already in registers keep them for this instruction.
      for (int v : {va, vb, vc})
        if (is_virtual(v) && where[v] >= 0) taken |= 1u << where[v];
      if (f & IRF_A_READ) read_operand(a);
      if (f & IRF_B_READ) read_operand(bo);
      if (f & IRF_C_READ) read_operand(co);
      int written = -1;
      if ((f & IRF_A_WRITTEN) && is_virtual(a)) {
        int r = where[a];
        if (r < 0) r = claim(a, i, taken);
        written = r;
        a = REG_R0 + r;
      }
      if (i == end - 1 && (has_label(op) || op == IR_EOP)) {
        store_modified();
        stored = true;
      }
      if ((f & IRF_COMMUTES) && (f & IRF_A_WRITTEN) && a == co) std::swap(bo, co);
      emit(with_operands(w, a, bo, co));
      if (written >= 0) {
        modified[written] = true;
        bb.hard_modified |= 1u << written;
      }
      for (int v : {va, vb, vc})
        if (is_virtual(v) && where[v] >= 0 && !read_later(v, i) && !bb.live_out.test(v)) {
          holds[where[v]] = 0;
          modified[where[v]] = false;
          where[v] = -1;
        }
    }
    if (!stored) store_modified();
    bb.exit_holds = holds;
    prefer = holds;
  }
  if (full) return false;
  std::copy(c.allocated.begin(), c.allocated.begin() + n, c.program.begin());
  c.length = n;
  return analyse_flow(c);
}

bool propagate_register_contents(CompileContext& c) {
  bool any = false;
  for (int b = 0; b < c.block_count; ++b) {
    c.blocks[b].entry_holds.fill(kTop);
    c.blocks[b].exit_holds.fill(kTop);
  }
  for (bool changed = true; changed;) {
    changed = false;
    for (int b = 0; b < c.block_count; ++b) {
      BasicBlock& bb = c.blocks[b];
      std::array<std::uint8_t, 8> in;
      if (b == 0 || bb.pred == 0) {
        in.fill(0);
      } else {
        in.fill(kTop);
        for (int p = 0; p < c.block_count; ++p) {
          if (!(bb.pred & (1u << p))) continue;
          for (int r = 0; r < 8; ++r) {
            const std::uint8_t x = c.blocks[p].exit_holds[r];
            if (x == kTop) continue;
            in[r] = in[r] == kTop ? x : (in[r] == x ? x : 0);
          }
        }
      }
      std::array<std::uint8_t, 8> out = in;
      for (int i = bb.start; i < bb.start + bb.length; ++i) contents_step(out, c.program[i]);
      if (in != bb.entry_holds || out != bb.exit_holds) changed = true, any = true;
      bb.entry_holds = in;
      bb.exit_holds = out;
    }
  }
  // What is still unknown is in blocks nothing reaches.
  for (int b = 0; b < c.block_count; ++b)
    for (int r = 0; r < 8; ++r) {
      if (c.blocks[b].entry_holds[r] == kTop) c.blocks[b].entry_holds[r] = 0;
      if (c.blocks[b].exit_holds[r] == kTop) c.blocks[b].exit_holds[r] = 0;
    }
  return any;
}

bool remove_redundant_spill_loads(CompileContext& c) {
  bool changed = false;
  for (int b = 0; b < c.block_count; ++b) {
    const BasicBlock& bb = c.blocks[b];
    std::array<std::uint8_t, 8> holds = bb.entry_holds;
    for (int i = bb.start; i < bb.start + bb.length; ++i) {
      const std::uint32_t w = c.program[i];
      if (ir_op(w) == IR_LS && is_hard(ir_a(w)) && holds[ir_a(w) - REG_R0] == ir_b(w)) {
        c.program[i] = ir(IR_NOP);
        changed = true;
        continue;
      }
      contents_step(holds, w);
    }
  }
  return changed;
}

bool hoist_spill_loads(CompileContext& c) {
  const HardLive live = hard_liveness(c);
  for (int b = 0; b < c.block_count; ++b) {
    const BasicBlock& bb = c.blocks[b];
    const int preds = __builtin_popcount(bb.pred);
    if (preds < 1 || preds > 2) continue;
    bool cheap = true;
    for (int p = 0; p < c.block_count; ++p)
      if ((bb.pred & (1u << p)) && c.blocks[p].cost > bb.cost) cheap = false;
    if (!cheap) continue;
    unsigned used = 0;   // hard registers touched so far in the block
    IrRegSet stored;     // homes stored so far
    for (int i = bb.start; i < bb.start + bb.length; ++i) {
      const std::uint32_t w = c.program[i];
      if (ir_op(w) == IR_LS && is_hard(ir_a(w)) && !(used & (1u << (ir_a(w) - REG_R0))) && !stored.test(ir_b(w))) {
        const int r = ir_a(w) - REG_R0, v = ir_b(w);
        int lacking = -1, count = 0;
        for (int p = 0; p < c.block_count; ++p)
          if ((bb.pred & (1u << p)) && c.blocks[p].exit_holds[r] != v) lacking = p, ++count;
        if (count == 1 && lacking != b) {
          const BasicBlock& pb = c.blocks[lacking];
          const int last = last_of(pb);
          const std::uint32_t tail = c.program[last];
          bool safe = !reads_reg(tail, ir_a(w));
          for (int s = 0; s < c.block_count; ++s)
            if (s != b && (pb.succ & (1u << s)) && (live.in[s] & (1u << r))) safe = false;
          if (safe) {
            const int at = has_label(ir_op(tail)) && ir_op(tail) != IR_LABEL ? last : last + 1;
            remove_at(c, i);
            insert_at(c, at > i ? at - 1 : at, w);
            analyse_flow(c);
            return true;
          }
        }
      }
      const Refs rf = refs(w);
      for (int k = 0; k < rf.reads; ++k) used |= hard_bit(rf.read[k]);
      if (rf.write >= 0) used |= hard_bit(rf.write);
      if (ir_op(w) == IR_SS) stored.set(ir_a(w));
    }
  }
  return false;
}

bool remove_dead_spill_stores(CompileContext& c) {
  std::array<IrRegSet, kMaxBlocks> loaded;
  for (int b = 0; b < c.block_count; ++b)
    for (int i = c.blocks[b].start; i < c.blocks[b].start + c.blocks[b].length; ++i)
      if (ir_op(c.program[i]) == IR_LS) loaded[b].set(ir_b(c.program[i]));
  bool changed = false;
  for (int b = 0; b < c.block_count; ++b) {
    IrRegSet later;
    for (int s = 0; s < c.block_count; ++s)
      if (c.blocks[b].all_succ & (1u << s)) later |= loaded[s];
    for (int i = c.blocks[b].start; i < c.blocks[b].start + c.blocks[b].length; ++i)
      if (ir_op(c.program[i]) == IR_SS && !later.test(ir_a(c.program[i]))) {
        c.program[i] = ir(IR_NOP);
        changed = true;
      }
  }
  return changed;
}

void advance_spill_instructions(CompileContext& c) {
  for (int b = 0; b < c.block_count; ++b) {
    const BasicBlock& bb = c.blocks[b];
    for (int i = bb.start + 1; i < bb.start + bb.length; ++i) {
      const std::uint32_t w = c.program[i];
      if (ir_op(w) != IR_LS && ir_op(w) != IR_SS) continue;
      int j = i;
      while (j > bb.start && !dependent(c.program[j - 1], w)) --j;
      if (j < i) std::rotate(c.program.begin() + j, c.program.begin() + i, c.program.begin() + i + 1);
    }
  }
}

void compute_free_registers(CompileContext& c) {
  const HardLive live = hard_liveness(c);
  for (int b = 0; b < c.block_count; ++b) {
    const BasicBlock& bb = c.blocks[b];
    unsigned now = live.out[b];
    for (int r = 1; r < 8; ++r)
      if (bb.exit_holds[r]) now |= 1u << r;
    for (int i = last_of(bb); i >= bb.start; --i) {
      c.free_masks[i] = static_cast<std::uint16_t>(~now & 0xFE);
      const Refs rf = refs(c.program[i]);
      if (rf.write >= 0 && !reads_reg(c.program[i], rf.write)) now &= ~static_cast<unsigned>(hard_bit(rf.write));
      for (int k = 0; k < rf.reads; ++k) now |= hard_bit(rf.read[k]);
    }
  }
}

void print_program_listing(const CompileContext& c, PixelListingHook hook) {
  if (!hook) return;
  std::string s;
  char line[160];
  auto list = [&](std::uint16_t mask) {
    for (int k = 0; k < c.block_count; ++k)
      if (mask & (1u << k)) std::snprintf(line, sizeof line, "%d, ", k), s += line;
  };
  auto regs = [&](const IrRegSet& set) {
    for (int r = 0; r < kPixelRegisterCount; ++r)
      if (set.test(r)) s += std::string(ir_register_name(r)) + ", ";
  };
  auto operand = [&](int r) {
    if (r < REG_C_LAST) std::snprintf(line, sizeof line, "#%d", r), s += line;
    else if (r < kPixelRegisterCount) s += ir_register_name(r);
    else s += "INVALID REGISTER!";
  };
  int loads = 0, stores = 0, load_cost = 0, store_cost = 0;
  unsigned used = 0;
  for (int b = 0; b < c.block_count; ++b) {
    const BasicBlock& bb = c.blocks[b];
    s += std::string(61, '-') + "\n";
    std::snprintf(line, sizeof line, "; block #%d, cost = %d, start = %d, length = %d, ", b, bb.cost, bb.start, bb.length);
    s += line;
    if (bb.pred) s += "pred = ", list(bb.pred);
    else s += "no predecessors, ";
    if (bb.succ) s += " imm succ = ", list(bb.succ);
    else s += "no successors, ";
    s += " all succ = ", list(bb.all_succ);
    if (bb.dom) s += " dom = ", list(bb.dom);
    else s += "no dominators? WAS?";
    s += "\n; in:   ", regs(bb.live_in), s += "\n; out:  ", regs(bb.live_out);
    s += "\n; hard regs in: ";
    for (int r = 1; r < 8; ++r)
      if (bb.entry_holds[r]) s += std::string(ir_register_name(REG_R0 + r)) + " = " + ir_register_name(bb.entry_holds[r]) + ", ";
    s += "\n; hard regs out: ";
    for (int r = 1; r < 8; ++r)
      if (bb.exit_holds[r]) s += std::string(ir_register_name(REG_R0 + r)) + " = " + ir_register_name(bb.exit_holds[r]) + ", ";
    s += "\n; hard regs mod: ";
    for (int r = 1; r < 8; ++r)
      if (bb.hard_modified & (1u << r)) s += std::string(ir_register_name(REG_R0 + r)) + " ";
    s += "\n";
    for (int i = bb.start; i < bb.start + bb.length; ++i) {
      const std::uint32_t w = c.program[i];
      const IrOp op = ir_op(w);
      if (op >= kIrOpCount) {
        s += "INVALID INSTRUCTION \n";
        continue;
      }
      std::snprintf(line, sizeof line, "%03d:    %-11s ", i, kIrOpInfo[op].mnemonic);
      s += line;
      const int a = ir_a(w), bo = ir_b(w), co = ir_c(w);
      const char* width = (op == IR_L_B_S || op == IR_L_B_U || op == IR_S_B) ? "BYTE PTR ["
                          : (op == IR_L_W_S || op == IR_L_W_U || op == IR_S_W) ? "WORD PTR [" : "DWORD PTR [";
      const char* scale = (op == IR_L_W_S || op == IR_L_W_U || op == IR_S_W) ? "*2"
                          : (op == IR_L_D || op == IR_S_D) ? "*4" : "";
      if (has_label(op)) {
        s += ir_label_name(a);
        if (kIrOpInfo[op].operands == 3) s += ", ", operand(bo), s += ", ", operand(co);
      } else if (is_load(op)) {
        operand(a), s += ", ", s += width, operand(bo), s += " + ", operand(co), s += scale, s += "]";
      } else if (is_store(op) && op != IR_FILL_B && op != IR_FILL_D && op != IR_FILL_W) {
        s += width, operand(a), s += " + ", operand(bo), s += scale, s += "], ", operand(co);
      } else {
        for (int k = 0; k < kIrOpInfo[op].operands; ++k) {
          if (k) s += ", ";
          operand(k == 0 ? a : k == 1 ? bo : co);
        }
      }
      s += "\n";
      if (op == IR_LS) ++loads, load_cost += bb.cost;
      if (op == IR_SS) ++stores, store_cost += bb.cost;
      const Refs rf = refs(w);
      for (int k = 0; k < rf.reads; ++k) used |= hard_bit(rf.read[k]);
      if (rf.write >= 0) used |= hard_bit(rf.write);
    }
  }
  std::snprintf(line, sizeof line, "load spills    = %2d (cost = %d)\n", loads, load_cost);
  s += line;
  std::snprintf(line, sizeof line, "store spills   = %2d (cost = %d)\n", stores, store_cost);
  s += line;
  s += "hard regs used = ";
  for (int r = 1; r < 8; ++r)
    if (used & (1u << r)) s += std::string(ir_register_name(REG_R0 + r)) + " ";
  s += "\n";
  hook(s.c_str());
}

int compile_pixel_program(std::uint32_t* program, int length, std::uint16_t* free_masks) {
  if (length <= 0 || length > kProgramWords) return 0;
  // One compilation at a time, on the GL context's thread; the context is too large for a stack.
  static CompileContext c;
  c = CompileContext{};
  std::copy(program, program + length, c.program.begin());
  c.length = length;
  if (!simplify_program(c) || !legalise_constant_operands(c)) return 0;
  schedule_instructions(c);
  if (!analyse_flow(c) || !allocate_registers(c)) return 0;
  for (int guard = 0; guard < 4 * kAllocatorWords; ++guard) {
    if (!analyse_flow(c)) return 0;
    propagate_register_contents(c);
    if (hoist_spill_loads(c)) continue;
    const bool loads = remove_redundant_spill_loads(c);
    const bool stores = remove_dead_spill_stores(c);
    if (!loads && !stores) break;
    compact_program(c);
  }
  advance_spill_instructions(c);
  compact_program(c);
  if (!analyse_flow(c)) return 0;
  propagate_register_contents(c);
  compute_free_registers(c);
  print_program_listing(c, g_listing_hook);
  std::copy(c.program.begin(), c.program.begin() + c.length, program);
  std::copy(c.free_masks.begin(), c.free_masks.begin() + c.length, free_masks);
  return c.length;
}
