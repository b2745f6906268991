// Turns a pixel program into x86-64 machine code: a function of the System V convention that
// takes the register file's address. Programs the compiler cannot prove it runs exactly as the
// interpreter would are refused, and the caller interprets them instead.
#pragma once

#include <cstdint>

#include "gfx3d/gl/pixel_registers.h"

// Number of IR registers kept in machine registers for a whole program.
inline constexpr int kHardRegisters = 10;

struct PixelCompileInfo {
  const char* refusal = nullptr;  // why the program was refused
  int hard_registers = 0;         // IR registers kept in machine registers
};

// Compiles program[0 .. length) into code (capacity bytes); returns the code length, or 0 when
// the program is refused or the code does not fit. The values of c_0 to c_bilinearmask2 are read
// from regs and built into the code. Runs on the GL context's thread; allocates nothing.
int compile_pixel_program(const std::uint32_t* program, int length, const ProgramRegisterFile& regs, std::uint8_t* code,
                          int capacity, PixelCompileInfo* info = nullptr);
