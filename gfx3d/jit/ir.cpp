#include "gfx3d/jit/ir.h"

namespace {

constexpr std::uint16_t W = IRF_A_WRITTEN, RB = IRF_B_READ, RC = IRF_C_READ, RA = IRF_A_READ, CM = IRF_COMMUTES,
                        LB = IRF_A_LABEL, LD = IRF_LOAD, ST = IRF_STORE;
constexpr std::uint16_t kAlu = W | RB | RC;
constexpr std::uint16_t kBranch = LB | RB | RC;

constexpr std::array<const char*, kPixelRegisterCount> kRegisterNames = {
    "c_0", "c_1", "c_2", "c_4", "c_7", "c_8", "c_15", "c_16", "c_23", "c_24", "c_128", "c_255", "c_256",
    "c_minus_one", "c_bilinearmask", "c_bilinearmask2", "c_frameBufferStride", "c_depthBufferStride",
    "c_stencilBufferStride", "c_dstChannelMask", "c_last",
    "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15",
    "tmp0", "tmp1", "tmp2", "tmp3", "tmp4", "tmp5", "scanline", "scanlineStop",
    "z.ref", "fog.ref", "s.ref", "t.ref", "r.ref", "g.ref", "b.ref", "a.ref",
    "z.xAdd", "fog.xAdd", "s.xAdd", "t.xAdd", "r.xAdd", "g.xAdd", "b.xAdd", "a.xAdd",
    "z.yAdd", "fog.yAdd", "s.yAdd", "t.yAdd", "r.yAdd", "g.yAdd", "b.yAdd", "a.yAdd",
    "xRef", "textureMap", "palette", "bilinear", "sMask", "tMask", "tShift", "fb", "db", "sb",
    "frameBuffer", "depthBuffer", "stencilBuffer", "stencilTestMask", "stencilRef", "stencilMaskedRef",
    "stencilWriteMask", "alphaRef", "fogColor.r", "fogColor.g", "fogColor.b", "fogColor.a",
    "texEnvColor.r", "texEnvColor.g", "texEnvColor.b", "texEnvColor.a", "xEnd", "x", "stencil",
    "fragment.r", "fragment.g", "fragment.b", "fragment.a", "dstFragment.r", "dstFragment.g",
    "dstFragment.b", "dstFragment.a", "z.val", "fog.val", "s.val", "t.val", "r.val", "g.val", "b.val",
    "a.val", "fixreg", "scratch0", "scratch1", "scratch2", "scratch3", "scratch4", "scratch5",
};

constexpr const char* kLabelNames[] = {"@PROGRAM_PROLOG", "@SCANLINE_LOOP", "@PIXEL_LOOP", "@PIXEL_EPILOG",
                                       "@SCANLINE_EPILOG", "@STENCIL_PASS", "@STENCIL_ZPASS",
                                       "@PROGRAM_EPILOG", "@POINT_SAMPLING", "@TEXTURE_DONE"};

}  // namespace

const std::array<IrOpInfo, kIrOpCount> kIrOpInfo = {{
    {"NOP", 0, 0},
    {"ADD", 3, kAlu | CM},
    {"ADDSBU", 3, kAlu | CM},
    {"ADDSDU", 3, kAlu | CM},
    {"ADDSWU", 3, kAlu | CM},
    {"AND", 3, kAlu | CM},
    {"ANSA", 0, 0},
    {"ASL", 3, kAlu},
    {"ASR", 3, kAlu},
    {"BRA", 1, LB},
    {"CB.A", 3, kBranch | CM},
    {"CB.EQ", 3, kBranch | CM},
    {"CB.GE.S", 3, kBranch},
    {"CB.GE.U", 3, kBranch},
    {"CB.GT.S", 3, kBranch},
    {"CB.GT.U", 3, kBranch},
    {"CB.LE.S", 3, kBranch},
    {"CB.LE.U", 3, kBranch},
    {"CB.LT.S", 3, kBranch},
    {"CB.LT.U", 3, kBranch},
    {"CB.NA", 3, kBranch | CM},
    {"CB.NE", 3, kBranch | CM},
    {"DBG", 0, 0},
    {"EOP", 0, 0},
    {"FILL.B", 3, RA | RB | RC | ST},
    {"FILL.D", 3, RA | RB | RC | ST},
    {"FILL.W", 3, RA | RB | RC | ST},
    {"LABEL", 1, LB},
    {"L.B.S", 3, kAlu | LD},
    {"L.B.U", 3, kAlu | LD},
    {"L.D", 3, kAlu | LD},
    {"LS", 2, W},
    {"LSR", 3, kAlu},
    {"L.W.S", 3, kAlu | LD},
    {"L.W.U", 3, kAlu | LD},
    {"MAX.S", 3, kAlu | CM},
    {"MAX.U", 3, kAlu | CM},
    {"MIN.S", 3, kAlu | CM},
    {"MIN.U", 3, kAlu | CM},
    {"MOV", 2, W | RB},
    {"MUL.S", 3, kAlu | CM},
    {"MUL.U", 3, kAlu | CM},
    {"NOT", 2, W | RB},
    {"OR", 3, kAlu | CM},
    {"S.B", 3, RA | RB | RC | ST},
    {"S.D", 3, RA | RB | RC | ST},
    {"SS", 2, RB},
    {"SUB", 3, kAlu},
    {"SUBS", 3, kAlu},
    {"S.W", 3, RA | RB | RC | ST},
    {"XOR", 3, kAlu | CM},
}};

const char* ir_register_name(int r) { return r >= 0 && r < kPixelRegisterCount ? kRegisterNames[r] : "?"; }

std::string ir_label_name(int l) {
  if (l >= 0 && l < static_cast<int>(std::size(kLabelNames))) return kLabelNames[l];
  return "@L" + std::to_string(l);
}

std::string ir_format(std::uint32_t word) {
  IrOp op = ir_op(word);
  if (op >= kIrOpCount) return "?" + std::to_string(static_cast<int>(op));
  const IrOpInfo& info = kIrOpInfo[op];
  std::string s = info.mnemonic;
  int operands[3] = {ir_a(word), ir_b(word), ir_c(word)};
  for (int i = 0; i < info.operands; ++i) {
    s += i ? ", " : " ";
    s += (i == 0 && (info.flags & IRF_A_LABEL)) ? ir_label_name(operands[0]) : ir_register_name(operands[i]);
  }
  return s;
}
