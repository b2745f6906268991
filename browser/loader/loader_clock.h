// The loaders' clock: host time in seconds, two hours ahead, and the server time offset learnt
// from replies. Phone time counts from the handset's own epoch.
#pragma once

#include <cstdint>

inline constexpr std::int64_t LOADER_CLOCK_SHIFT = 7200;
inline constexpr std::int64_t LOADER_PHONE_EPOCH_SHIFT = 1770359296;

std::int64_t loader_now();
std::int64_t time_to_phone(std::int64_t t);
std::int64_t time_from_phone(std::int64_t t);
// The server time offset, 0 until learnt. UI task only.
void time_offset_set(std::int32_t offset);
std::int32_t time_offset_get();
