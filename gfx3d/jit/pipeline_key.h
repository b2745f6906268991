// The fragment state reduced to the interpolant mask and a key of two words, and the program
// for the state in force: compiled machine code from the program cache, or the interpreter for
// states the compiler refuses, when no executable memory can be had, or when it is forced.
#pragma once

// Computes the interpolant mask, both key words, the destination channel mask and the
// fragment-test registers from the context.
void derive_pipeline_key();
// Makes the context's program the one for the state in force; clears the pipeline-changed flag.
void fetch_pipeline_program();
// Runs the program for the state in force over the context's register file.
void run_pipeline_program();
