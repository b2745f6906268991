// Wave output: a queue of 16-bit mono PCM samples and the sinks that play it.
//
// Sinks: the audio device (SDL2), a silent sink that drops what it is given, and a WAV file.
// The silent and file sinks drain their queue in real time, as a device would, so a writer
// that keeps a few buffers queued is paced the same whatever the sink.
//
// Calls on one sink are not synchronised: one thread at a time (the sound thread, or its
// owner while the sound thread is stopped).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace port {

class WaveOut {
 public:
  enum class Kind { kDevice, kSilent, kWavFile };
  static constexpr int kSampleRate = 22050;

  virtual ~WaveOut() = default;
  virtual Kind kind() const = 0;

  // Opens for 16-bit mono samples at sample_rate; closes first when open.
  bool open(int sample_rate, std::string* err);
  bool is_open() const { return open_; }
  int sample_rate() const { return rate_; }
  // Queues the samples behind those already queued; false when closed or the sink failed.
  bool write(const std::int16_t* samples, std::size_t count);
  // Samples queued and not yet played.
  std::size_t queued_samples() const;
  // Samples accepted since open().
  std::uint64_t written_samples() const { return written_; }
  // Drops what is still queued and closes. Safe when closed.
  void close();

 protected:
  virtual bool do_open(int sample_rate, std::string* err) = 0;
  virtual bool do_write(const std::int16_t* samples, std::size_t count) = 0;
  virtual std::size_t do_queued() const = 0;
  virtual void do_close() = 0;

 private:
  bool open_ = false;
  int rate_ = 0;
  std::uint64_t written_ = 0;
};

// The default audio output device through SDL2; only SDL's audio subsystem is started.
class DeviceWaveOut final : public WaveOut {
 public:
  ~DeviceWaveOut() override;
  Kind kind() const override { return Kind::kDevice; }

 protected:
  bool do_open(int sample_rate, std::string* err) override;
  bool do_write(const std::int16_t* samples, std::size_t count) override;
  std::size_t do_queued() const override;
  void do_close() override;

 private:
  std::uint32_t device_ = 0;
};

// Plays samples in real time into nowhere: what stands in when there is no device.
class SilentWaveOut final : public WaveOut {
 public:
  ~SilentWaveOut() override;
  Kind kind() const override { return Kind::kSilent; }

 protected:
  bool do_open(int sample_rate, std::string* err) override;
  bool do_write(const std::int16_t* samples, std::size_t count) override;
  std::size_t do_queued() const override;
  void do_close() override {}

 private:
  std::chrono::steady_clock::time_point drained_at_{};  // when the queue runs empty
};

// Writes a RIFF/WAVE file of PCM samples; the header's sizes are right once closed.
class WavFileWaveOut final : public WaveOut {
 public:
  explicit WavFileWaveOut(std::string path);
  ~WavFileWaveOut() override;
  Kind kind() const override { return Kind::kWavFile; }

  // Sample bytes a RIFF file can hold: its sizes are 32-bit.
  static constexpr std::uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

 protected:
  bool do_open(int sample_rate, std::string* err) override;
  bool do_write(const std::int16_t* samples, std::size_t count) override;
  std::size_t do_queued() const override;
  void do_close() override;

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
  std::uint64_t data_bytes_ = 0;
  std::chrono::steady_clock::time_point drained_at_{};
};

// The environment's choice of sink, opened: Z7K4_AUDIO "null" the silent sink, "wav:FILE" a
// WAV file, unset or empty the device. Never fails: when the chosen sink cannot open, the
// silent sink stands in, and *note (if given) says why.
std::unique_ptr<WaveOut> make_wave_out(int sample_rate = WaveOut::kSampleRate, std::string* note = nullptr);

}  // namespace port
