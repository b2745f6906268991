// The OS simulation's trace line output, which the object world reports through ("unknown
// receiver", refused registrations). Until the shell's trace ring exists, lines go to a sink
// the shell or a test sets; none set: dropped.
#pragma once

using ObjTraceSink = void (*)(const char* line);
// Any thread; set before the phone side runs.
void obj_trace_sink_set(ObjTraceSink sink);
// printf-style; lines longer than the trace ring's entries are cut.
void obj_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
