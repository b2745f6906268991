// The trace settings of the user's profile, which the shell hands to the simulation's start.
#pragma once

#include <string>
#include <vector>

// Names of the trace settings: the ring's name filter (names separated by ","), and the log
// switch (1 writes the trace lines to the log file).
constexpr const char* kProfileTraceFilter = "TraceFilter";
constexpr const char* kProfileTraceLog = "TraceLog";

std::vector<std::string> trace_filter_split(const std::string& text);
