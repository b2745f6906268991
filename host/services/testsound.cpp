#include "host/services/testsound.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>

#include "host/services/esim_trace.h"
#include "port/wave_out.h"

namespace {

constexpr int kStopRunning = 0;
constexpr int kStopStopping = 1;
constexpr int kStopEnd = 2;
constexpr double kAmplitudeUnit = 1000.0;
constexpr auto kIdleWaitMax = std::chrono::milliseconds(20);

std::atomic<int> g_active{kTestsoundActiveOn};

// On and off against each other.
std::mutex g_control;
bool g_open = false;
std::unique_ptr<port::WaveOut> g_out;
std::thread g_thread;
std::atomic<int> g_stop{kStopEnd};
std::mutex g_wake_mutex;
std::condition_variable g_wake;
std::atomic<std::uint64_t> g_written{0};

// The tone's parameters, handed to the sound thread whole.
struct ToneSetting {
  int amplitude = 0;
  int frequency = 0;
  bool changed = true;
};
std::mutex g_tone_mutex;
ToneSetting g_tone;

// The generator: y = k y1 - y2, a resonator started so that it rings at the tone's
// frequency and amplitude. Sound thread (or its owner while it is stopped).
struct Generator {
  double k = 2.0;
  double newer = 0.0;
  double older = 0.0;

  void set(int amplitude, int frequency) {
    const double w = 2.0 * std::numbers::pi * frequency / kTestsoundRate;
    const double a = std::min(kAmplitudeUnit * amplitude, 32767.0);
    k = 2.0 * std::cos(w);
    older = 0.0;
    newer = -a * std::sin(w);
  }
  void fill(std::int16_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const double y = k * newer - older;
      older = newer;
      newer = y;
      // Clamped, never wrapped: a rounding step past full scale stays at full scale.
      out[i] = static_cast<std::int16_t>(std::clamp(y, -32768.0, 32767.0));
    }
  }
};
Generator g_generator;

void fill_and_queue() {
  {
    std::lock_guard<std::mutex> lock(g_tone_mutex);
    if (g_tone.changed) {
      g_generator.set(g_tone.amplitude, g_tone.frequency);
      g_tone.changed = false;
    }
  }
  std::array<std::int16_t, kTestsoundBufferSamples> buffer;
  g_generator.fill(buffer.data(), buffer.size());
  if (g_stop.load() != kStopRunning) return;
  if (g_out->write(buffer.data(), buffer.size())) g_written += buffer.size();
}

void sound_thread() {
  EsimTraceSetThreadName("TestSound");
  while (g_stop.load() != kStopEnd) {
    // One buffer plays while the other waits its turn.
    while (g_stop.load() == kStopRunning && g_out->queued_samples() < kTestsoundBufferSamples) fill_and_queue();
    const std::size_t queued = g_out->queued_samples();
    const auto until_due = std::chrono::microseconds(
        static_cast<std::int64_t>(queued > kTestsoundBufferSamples ? queued - kTestsoundBufferSamples : 0) * 1'000'000 /
        kTestsoundRate);
    std::unique_lock<std::mutex> lock(g_wake_mutex);
    g_wake.wait_for(lock, std::min<std::chrono::microseconds>(until_due + std::chrono::milliseconds(1), kIdleWaitMax),
                    [] { return g_stop.load() == kStopEnd; });
  }
}

}  // namespace

void testsound_active_set(int value) { g_active = value; }
int testsound_active() { return g_active.load(); }

void testsound_on() {
  if (g_active.load() < kTestsoundActiveOn) return;
  std::lock_guard<std::mutex> control(g_control);
  if (g_open) return;
  std::string note;
  g_out = port::make_wave_out(kTestsoundRate, &note);
  if (!note.empty()) EsimTrace("TESTSOUND:%s\n", note.c_str());
  g_stop = kStopRunning;
  g_written = 0;
  {
    std::lock_guard<std::mutex> lock(g_tone_mutex);
    g_tone = ToneSetting{};
  }
  for (std::size_t i = 0; i < kTestsoundBuffers; ++i) fill_and_queue();
  g_open = true;
  g_thread = std::thread(sound_thread);
}

void testsound_tone(int amplitude, int frequency) {
  if (g_active.load() < kTestsoundActiveOn) return;
  std::lock_guard<std::mutex> lock(g_tone_mutex);
  g_tone = ToneSetting{amplitude, frequency, true};
}

void testsound_off() {
  const int active = g_active.load();
  if (active == 1) EsimTrace("testsound(off)\n");
  std::lock_guard<std::mutex> control(g_control);
  if (!g_open) return;
  g_stop = kStopStopping;
  {
    std::lock_guard<std::mutex> lock(g_wake_mutex);
    g_stop = kStopEnd;
  }
  g_wake.notify_all();
  if (g_thread.joinable()) g_thread.join();
  g_out->close();
  g_out.reset();
  g_open = false;
}

bool testsound_is_open() {
  std::lock_guard<std::mutex> control(g_control);
  return g_open;
}

std::uint64_t testsound_samples_written() { return g_written.load(); }
