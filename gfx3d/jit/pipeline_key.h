// The fragment state reduced to the interpolant mask and a key of two words, and the program
// for the state in force. Until programs are cached and compiled, the program is rebuilt
// whenever the state changes and run by the interpreter.
#pragma once

// Computes the interpolant mask, both key words, the destination channel mask and the
// fragment-test registers from the context.
void derive_pipeline_key();
// Makes the context's program the one for the state in force; clears the pipeline-changed flag.
void fetch_pipeline_program();
