#include "gfx3d/jit/ir_interpreter.h"

#include <array>
#include <cstring>

#include "gfx3d/jit/ir.h"

namespace {

bool holds_address_on_entry(int r) {
  switch (r) {
    case REG_SCANLINE: case REG_SCANLINESTOP: case REG_TEXTUREMAP: case REG_PALETTE: case REG_FB: case REG_DB:
    case REG_SB: case REG_FRAMEBUFFER: case REG_DEPTHBUFFER: case REG_STENCILBUFFER:
      return true;
    default:
      return false;
  }
}

// A register is a 32-bit word or a full address; the tag follows the value through MOV, ADD and SUB.
struct Value {
  std::uint64_t v;
  bool address;
};

std::int64_t sext(std::uint64_t w) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(w)); }

}  // namespace

IrRunStatus run_pixel_program(const std::uint32_t* program, int length, ProgramRegisterFile& regs,
                              std::uint64_t step_budget) {
  std::array<int, kIrLabelCount> label_at;
  label_at.fill(-1);
  for (int i = 0; i < length; ++i)
    if (ir_op(program[i]) == IR_LABEL) label_at[ir_a(program[i])] = i;

  std::array<Value, kPixelRegisterCount> r;
  std::array<bool, kPixelRegisterCount> home_address;
  for (int i = 0; i < kPixelRegisterCount; ++i) {
    home_address[i] = holds_address_on_entry(i);
    r[i] = {home_address[i] ? regs.slot[i] : static_cast<std::uint32_t>(regs.slot[i]), home_address[i]};
  }
  auto write_back = [&] {
    for (int i = 0; i < kPixelRegisterCount; ++i) regs.slot[i] = r[i].v;
  };

  int pc = 0;
  std::uint64_t steps = 0;
  while (pc < length) {
    if (++steps > step_budget) {
      write_back();
      return IrRunStatus::kOutOfSteps;
    }
    const std::uint32_t w = program[pc++];
    const IrOp op = ir_op(w);
    const int a = ir_a(w), b = ir_b(w), c = ir_c(w);
    if (op >= kIrOpCount || (!(kIrOpInfo[op].flags & IRF_A_LABEL) && kIrOpInfo[op].operands > 0 &&
                             (a >= kPixelRegisterCount || b >= kPixelRegisterCount || c >= kPixelRegisterCount)))
      return IrRunStatus::kBadProgram;
    const Value B = r[b], C = r[c];
    const auto bw = static_cast<std::uint32_t>(B.v), cw = static_cast<std::uint32_t>(C.v);
    const bool numbers = !B.address && !C.address;
    auto set = [&](std::uint32_t v) { r[a] = {v, false}; };
    auto jump = [&](bool taken) -> bool {
      if (!taken) return true;
      if (label_at[a] < 0) return false;
      pc = label_at[a];
      return true;
    };
    // Address of element `index` of `size` bytes from the address in `base`.
    auto at = [&](const Value& base, const Value& index, int size) -> std::uint8_t* {
      return reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(base.v + static_cast<std::uint64_t>(sext(index.v) * size)));
    };
    auto load = [&](const std::uint8_t* p, int size) {
      std::uint32_t v = 0;
      std::memcpy(&v, p, size);
      return v;
    };
    auto store = [&](std::uint8_t* p, std::uint32_t v, int size) { std::memcpy(p, &v, size); };

    switch (op) {
      case IR_NOP: case IR_DBG: case IR_LABEL: break;
      case IR_EOP: write_back(); return IrRunStatus::kDone;
      case IR_ANSA: return IrRunStatus::kBadProgram;
      case IR_ADD:
        if (B.address && C.address) return IrRunStatus::kBadProgram;
        if (B.address) r[a] = {B.v + static_cast<std::uint64_t>(sext(C.v)), true};
        else if (C.address) r[a] = {C.v + static_cast<std::uint64_t>(sext(B.v)), true};
        else set(bw + cw);
        break;
      case IR_SUB:
        if (B.address && C.address) set(static_cast<std::uint32_t>(B.v - C.v));
        else if (B.address) r[a] = {B.v - static_cast<std::uint64_t>(sext(C.v)), true};
        else if (C.address) return IrRunStatus::kBadProgram;
        else set(bw - cw);
        break;
      case IR_MOV: r[a] = B; break;
      case IR_BRA:
        if (!jump(true)) return IrRunStatus::kBadProgram;
        break;
      case IR_CB_EQ:
      case IR_CB_NE: {
        bool equal = (B.address || C.address) ? B.v == C.v : bw == cw;
        if (!jump(op == IR_CB_EQ ? equal : !equal)) return IrRunStatus::kBadProgram;
        break;
      }
      case IR_L_B_S: case IR_L_B_U: case IR_L_W_S: case IR_L_W_U: case IR_L_D: {
        if (!B.address || C.address) return IrRunStatus::kBadProgram;
        int size = (op == IR_L_D) ? 4 : (op == IR_L_W_S || op == IR_L_W_U) ? 2 : 1;
        std::uint32_t v = load(at(B, C, size), size);
        if (op == IR_L_B_S) v = static_cast<std::uint32_t>(static_cast<std::int8_t>(v));
        if (op == IR_L_W_S) v = static_cast<std::uint32_t>(static_cast<std::int16_t>(v));
        set(v);
        break;
      }
      case IR_S_B: case IR_S_W: case IR_S_D: {
        const Value& base = r[a];
        if (!base.address || B.address || C.address) return IrRunStatus::kBadProgram;
        int size = op == IR_S_D ? 4 : op == IR_S_W ? 2 : 1;
        store(at(base, B, size), cw, size);
        break;
      }
      case IR_FILL_B: case IR_FILL_W: case IR_FILL_D: {
        const Value& base = r[a];
        if (!base.address || B.address || C.address) return IrRunStatus::kBadProgram;
        int size = op == IR_FILL_D ? 4 : op == IR_FILL_W ? 2 : 1;
        auto count = static_cast<std::int32_t>(cw);
        auto* p = reinterpret_cast<std::uint8_t*>(static_cast<std::uintptr_t>(base.v));
        for (std::int32_t i = 0; i < count; ++i) store(p + i * size, bw, size);
        break;
      }
      case IR_LS: r[a] = {home_address[b] ? regs.slot[b] : static_cast<std::uint32_t>(regs.slot[b]), home_address[b]}; break;
      case IR_SS:
        regs.slot[a] = B.v;
        home_address[a] = B.address;
        break;
      default: {
        if (!numbers) return IrRunStatus::kBadProgram;
        const auto bs = static_cast<std::int32_t>(bw), cs = static_cast<std::int32_t>(cw);
        const int sh = static_cast<int>(cw & 31);
        switch (op) {
          case IR_ADDSBU: { std::int32_t v = static_cast<std::int32_t>(bw + cw); set(v > 255 ? 255 : static_cast<std::uint32_t>(v)); break; }
          case IR_ADDSWU: { std::int32_t v = static_cast<std::int32_t>(bw + cw); set(v > 65535 ? 65535 : static_cast<std::uint32_t>(v)); break; }
          case IR_ADDSDU: { std::uint32_t v = bw + cw; set(v < bw ? 0xFFFFFFFF : v); break; }
          case IR_SUBS: set(bw < cw ? 0 : bw - cw); break;
          case IR_AND: set(bw & cw); break;
          case IR_OR: set(bw | cw); break;
          case IR_XOR: set(bw ^ cw); break;
          case IR_NOT: set(~bw); break;
          case IR_ASL: set(bw << sh); break;
          case IR_ASR: set(static_cast<std::uint32_t>(bs >> sh)); break;
          case IR_LSR: set(bw >> sh); break;
          case IR_MAX_S: set(static_cast<std::uint32_t>(bs > cs ? bs : cs)); break;
          case IR_MAX_U: set(bw > cw ? bw : cw); break;
          case IR_MIN_S: set(static_cast<std::uint32_t>(bs < cs ? bs : cs)); break;
          case IR_MIN_U: set(bw < cw ? bw : cw); break;
          case IR_MUL_S: case IR_MUL_U: set(bw * cw); break;
          case IR_CB_A: case IR_CB_NA: case IR_CB_GE_S: case IR_CB_GE_U: case IR_CB_GT_S: case IR_CB_GT_U:
          case IR_CB_LE_S: case IR_CB_LE_U: case IR_CB_LT_S: case IR_CB_LT_U: {
            bool t = false;
            switch (op) {
              case IR_CB_A: t = (bw & cw) != 0; break;
              case IR_CB_NA: t = (bw & cw) == 0; break;
              case IR_CB_GE_S: t = bs >= cs; break;
              case IR_CB_GE_U: t = bw >= cw; break;
              case IR_CB_GT_S: t = bs > cs; break;
              case IR_CB_GT_U: t = bw > cw; break;
              case IR_CB_LE_S: t = bs <= cs; break;
              case IR_CB_LE_U: t = bw <= cw; break;
              case IR_CB_LT_S: t = bs < cs; break;
              default: t = bw < cw; break;
            }
            if (!jump(t)) return IrRunStatus::kBadProgram;
            break;
          }
          default: return IrRunStatus::kBadProgram;
        }
        break;
      }
    }
  }
  write_back();
  return IrRunStatus::kBadProgram;  // ran off the end without EOP
}
