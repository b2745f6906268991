// The WTLS layer's random generator: RC5-based, of the ANSI X9.17 kind, seeded from the
// operating system at start-up and moved on by the timing of the layer's events. One
// generator for the layer; UI task.
#pragma once

#include <cstddef>
#include <cstdint>

void wtls_random_reset();
// Mixes the bytes into the existing state.
void wtls_random_seed(const void* bytes, std::size_t length);
void wtls_random_bytes(std::uint8_t* buffer, std::size_t count);

// Start-up of the WTLS layer: reset, then seed with the operating system's randomness, the
// phone clock and the addresses at which the record store maps records of groups 79, 82, 81
// and 10.
void wtls_random_start();
// Every handle request, grant, commit, unit-data request and arriving datagram: the timer
// counter, high byte first.
void wtls_random_event();
// When the retransmission setting arrives: reading 2 and the timer counter.
void wtls_random_event_reading();

// What the generator reads of the platform; filled in at start-up. The defaults: the clock
// not set (0x7FFFFFFF), a microsecond counter of the monotonic clock, and no readings.
struct WtlsRandomSources {
  std::int32_t (*rtc_time_get)();
  std::uint16_t (*timer_counter)();
  std::uint16_t (*platform_reading_get)(std::uint16_t key);
};
WtlsRandomSources wtls_random_sources_default();
WtlsRandomSources& wtls_random_sources();

// How many 4-byte values the start-up collects from persistent memory.
inline constexpr std::size_t WTLS_RANDOM_RECORD_VALUES = 15;
inline constexpr std::size_t WTLS_RANDOM_OS_BYTES = 32;
