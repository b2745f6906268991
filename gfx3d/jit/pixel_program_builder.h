// Builds the straight-line pixel program for the fragment state in force: one call draws a
// whole triangle's span table.
#pragma once

#include <cstdint>

// Writes the program into out (room for kProgramWords words) and returns its length. Reads the
// interpolant mask (derive_pipeline_key) and the context's state.
int build_pixel_program(std::uint32_t* out);
// Drops every label no jump names, except the prologue's and the epilogue's.
int prune_labels(std::uint32_t* program, int length);
