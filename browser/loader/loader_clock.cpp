/*
 * Shifts host time ahead, converts seconds to and from phone time, and keeps one process-wide
 * offset that it stores without applying it.
 */
#include "browser/loader/loader_clock.h"

#include <ctime>

namespace {
std::int32_t g_offset = 0;
}

std::int64_t loader_now() { return static_cast<std::int64_t>(std::time(nullptr)) + LOADER_CLOCK_SHIFT; }
std::int64_t time_to_phone(std::int64_t t) { return t + LOADER_PHONE_EPOCH_SHIFT; }
std::int64_t time_from_phone(std::int64_t t) { return t - LOADER_PHONE_EPOCH_SHIFT; }
void time_offset_set(std::int32_t offset) { g_offset = offset; }
std::int32_t time_offset_get() { return g_offset; }
