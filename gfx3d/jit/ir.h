// The pixel programs' register-machine language: one 32-bit word per instruction, opcode in
// bits 0-7 and operands A, B, C in the bytes above (register numbers, or label numbers for
// jumps and labels).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "gfx3d/gl/pixel_registers.h"

enum IrOp : std::uint8_t {
  IR_NOP = 0, IR_ADD, IR_ADDSBU, IR_ADDSDU, IR_ADDSWU, IR_AND, IR_ANSA, IR_ASL, IR_ASR, IR_BRA,
  IR_CB_A, IR_CB_EQ, IR_CB_GE_S, IR_CB_GE_U, IR_CB_GT_S, IR_CB_GT_U, IR_CB_LE_S, IR_CB_LE_U, IR_CB_LT_S,
  IR_CB_LT_U, IR_CB_NA, IR_CB_NE, IR_DBG, IR_EOP, IR_FILL_B, IR_FILL_D, IR_FILL_W, IR_LABEL, IR_L_B_S,
  IR_L_B_U, IR_L_D, IR_LS, IR_LSR, IR_L_W_S, IR_L_W_U, IR_MAX_S, IR_MAX_U, IR_MIN_S, IR_MIN_U, IR_MOV,
  IR_MUL_S, IR_MUL_U, IR_NOT, IR_OR, IR_S_B, IR_S_D, IR_SS, IR_SUB, IR_SUBS, IR_S_W, IR_XOR,
};
inline constexpr int kIrOpCount = 51;

enum IrLabel : std::uint8_t {
  L_PROGRAM_PROLOG = 0, L_SCANLINE_LOOP, L_PIXEL_LOOP, L_PIXEL_EPILOG, L_SCANLINE_EPILOG, L_STENCIL_PASS,
  L_STENCIL_ZPASS, L_PROGRAM_EPILOG, L_POINT_SAMPLING, L_TEXTURE_DONE,
};
inline constexpr int kIrLabelCount = 256;

// Operand flags of each opcode, for the analysis passes.
enum : std::uint16_t {
  IRF_A_WRITTEN = 0x01, IRF_A_READ = 0x02, IRF_B_READ = 0x04, IRF_C_READ = 0x08, IRF_COMMUTES = 0x10,
  IRF_A_LABEL = 0x20, IRF_LOAD = 0x40, IRF_STORE = 0x80,
  IRF_CLASS = 0x100, IRF_CLASS_A = 0x800, IRF_CLASS_B = 0x1000, IRF_CLASS_C = 0x2000,
};

struct IrOpInfo {
  const char* mnemonic;
  std::uint8_t operands;
  std::uint16_t flags;
};
extern const std::array<IrOpInfo, kIrOpCount> kIrOpInfo;

constexpr std::uint32_t ir(IrOp op, int a = 0, int b = 0, int c = 0) {
  return static_cast<std::uint32_t>(op) | static_cast<std::uint32_t>(a & 0xFF) << 8 |
         static_cast<std::uint32_t>(b & 0xFF) << 16 | static_cast<std::uint32_t>(c & 0xFF) << 24;
}
constexpr IrOp ir_op(std::uint32_t w) { return static_cast<IrOp>(w & 0xFF); }
constexpr int ir_a(std::uint32_t w) { return (w >> 8) & 0xFF; }
constexpr int ir_b(std::uint32_t w) { return (w >> 16) & 0xFF; }
constexpr int ir_c(std::uint32_t w) { return (w >> 24) & 0xFF; }

const char* ir_register_name(int r);
std::string ir_label_name(int l);
// One instruction as text, "CB.EQ @PROGRAM_EPILOG, scanline, scanlineStop".
std::string ir_format(std::uint32_t word);
