// The handset's buzzer as one sine-tone generator on the PC's wave output: the phone's audio
// server sets the tone, the kernel opens the output at power-on and closes it at shutdown,
// and the Sound menu switches it with the "SoundActive" setting. Z7K4_AUDIO picks the sink
// (device, "null" or "wav:FILE"); without a device the silent sink stands in, never a failure.
//
// Any thread: the fiber thread (audio server, kernel), the UI thread (menu, boxes), the
// simulation main thread. The sound thread keeps two buffers queued.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr int kTestsoundRate = 22050;
inline constexpr std::size_t kTestsoundBufferSamples = 1024;
inline constexpr std::size_t kTestsoundBuffers = 2;
inline constexpr int kTestsoundActiveOn = 2;  // "SoundActive": 0 off, 2 on (the default)

void testsound_active_set(int value);
int testsound_active();

// Opens the output and starts the sound thread (nothing while "SoundActive" is below 2).
void testsound_on();
// A sine of `frequency` Hz and amplitude 1000 x amplitude (at most the 16-bit range); (0, 0)
// is silence. Takes effect at the next buffer. Nothing while the output is closed.
void testsound_tone(int amplitude, int frequency);
// Stops the sound thread and closes the output.
void testsound_off();

bool testsound_is_open();
// Samples handed to the sink since the output opened (tests pace themselves by it).
std::uint64_t testsound_samples_written();
