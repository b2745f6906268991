// The pixel programs' optimiser and local register allocator: simplification, basic blocks and
// their flow, scheduling inside blocks, allocation of the virtual registers onto R1 to R7 with
// explicit spill loads ("LS") and stores ("SS") to their home words, spill clean-up, and the
// registers each instruction leaves free for the code generator's scratch use.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "gfx3d/gl/gl_context.h"

inline constexpr int kMaxBlocks = 16;
inline constexpr int kAllocatorWords = 490;
inline constexpr int kFirstVirtual = 37;  // tmp0; below are constants and hard registers
inline constexpr int kHardR1 = 22, kHardR7 = 28;

using IrRegSet = std::bitset<128>;

struct BasicBlock {
  IrRegSet def, use, live_in, live_out;
  std::uint32_t hard_modified = 0;
  std::uint16_t pred = 0, succ = 0, dom = 0, all_succ = 0;
  std::uint16_t cost = 1;
  std::uint16_t start = 0, length = 0;
  std::array<std::uint8_t, 8> exit_holds{};   // virtual register held by R0..R7 at exit, 0 none
  std::array<std::uint8_t, 8> entry_holds{};  // the same at entry
};

struct CompileContext {
  std::array<std::uint32_t, kProgramWords> program{};
  int length = 0;
  std::array<std::uint16_t, kProgramWords> free_masks{};
  int block_count = 0;
  std::array<std::uint16_t, kPixelRegisterCount> reads{}, writes{};
  std::array<std::uint32_t, kPixelRegisterCount> weighted{};
  std::array<std::uint16_t, kPixelRegisterCount> allowed{};
  std::array<std::uint32_t, kAllocatorWords> allocated{};
  std::array<BasicBlock, kMaxBlocks> blocks{};
};

// Receives the annotated listing of a compiled program; null builds no listing.
using PixelListingHook = void (*)(const char* text);
void set_pixel_listing_hook(PixelListingHook hook);

// Runs every pass over program[0 .. length) in place and writes one free-register mask per
// instruction (bit k: hard register Rk is free). Returns the new length, or 0 when the program
// passes one of the structural limits (16 blocks, the program or allocator buffer); the caller
// then keeps the program as it was. Allocates nothing.
int compile_pixel_program(std::uint32_t* program, int length, std::uint16_t* free_masks);

// The passes, for tests; each works on the context.
bool analyse_flow(CompileContext& c);
bool simplify_program(CompileContext& c);
bool legalise_constant_operands(CompileContext& c);
void schedule_instructions(CompileContext& c);
bool allocate_registers(CompileContext& c);
bool propagate_register_contents(CompileContext& c);
bool hoist_spill_loads(CompileContext& c);
bool remove_redundant_spill_loads(CompileContext& c);
bool remove_dead_spill_stores(CompileContext& c);
void advance_spill_instructions(CompileContext& c);
void compute_free_registers(CompileContext& c);
void compact_program(CompileContext& c);
void print_program_listing(const CompileContext& c, PixelListingHook hook);
