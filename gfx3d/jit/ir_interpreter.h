// Runs a pixel program over the register file: the reference that compiled programs must match.
#pragma once

#include <cstdint>

#include "gfx3d/gl/pixel_registers.h"

enum class IrRunStatus {
  kDone,          // reached EOP
  kBadProgram,    // unknown opcode, undefined label, a trap, or a pointer used as a number
  kOutOfSteps,    // the step budget ran out (only when a budget is given)
};

// Executes program[0 .. length) with regs as the registers' homes; the registers' final values
// are written back. Registers holding addresses on entry are the span-table cursors, the
// texture's level and palette and the buffer row addresses.
IrRunStatus run_pixel_program(const std::uint32_t* program, int length, ProgramRegisterFile& regs,
                              std::uint64_t step_budget = UINT64_MAX);
