// EsimTrace, the one trace function of the whole program, and the ring behind it: a text
// passes the name filter into a ring of the newest entries and goes on to the log. With the
// start switches off (the shipped state) a trace is formatted and dropped. Any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t kTraceTextBytes = 16384;   // one trace's formatting buffer
constexpr std::size_t kTraceRingEntries = 500;
constexpr std::size_t kTraceFilterNames = 50;
constexpr std::size_t kTraceFilterNameChars = 19;  // a name's characters (20 with the end)

// Formats at most 16383 characters (longer texts are cut); returns the format's length.
int EsimTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The name filter: a text passes when one of the names occurs in it, or when a name is "ALL"
// (any letter case). Longer names are cut, names beyond the table's limit dropped.
void trace_filter_set(const std::vector<std::string>& names);
void trace_ring_put(const char* text);

// How the calling thread appears in thread-tagged lines: the simulation's tasks give their
// task names, RefreshTasksThread its own; other threads are the default thread.
void EsimTraceSetThreadName(const char* name, bool simulation_task = false);

// What the ring holds, oldest first (tests and the trace window).
std::vector<std::string> trace_ring_snapshot();
// Tests: an empty ring and filter.
void trace_ring_reset();

// Trace-only calls of the window manager's tracing; each answers 0.
int EsimObjectAddEvent(const char* name);
int EsimObjectCreate(const char* name);
int EsimObjectCreateSubtype(const char* name, const char* type_name);
int EsimObjectSendActionReport();
