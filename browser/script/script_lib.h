// The standard libraries of compiled scripts (Lang, Float, String, URL, WMLBrowser and
// Dialogs, indexes 0-5): each function pops its arguments from the machine's operand stack
// (the last first) and pushes one result; the asynchronous ones ask the machine's host and
// leave the result to its reply. WMLScript task only.
#pragma once

#include <cstdint>

inline constexpr std::uint32_t SCRIPT_LIBRARIES = 6;

// Calls function f of library lib. Out of range: error 2 and no call. *asynchronous tells
// whether the function waits for a reply (meaningful only when it succeeded).
bool ScriptLib_Call(std::uint32_t lib, std::uint32_t f, bool* asynchronous);
// Functions of a library (0 for an unknown one).
std::uint32_t ScriptLib_FunctionCount(std::uint32_t lib);
// Lang.seed's generator, for tests that need a known sequence.
void script_random_seed(std::uint32_t seed);
