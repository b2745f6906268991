#include "port/wave_out.h"

#include <SDL.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace port {

namespace {

using Clock = std::chrono::steady_clock;

// Real-time draining of a queue that has no device behind it: *drained_at is when the last
// queued sample has played.
void pace_add(Clock::time_point* drained_at, std::size_t count, int rate) {
  const auto now = Clock::now();
  if (*drained_at < now) *drained_at = now;
  *drained_at += std::chrono::nanoseconds(static_cast<std::int64_t>(count) * 1'000'000'000 / rate);
}

std::size_t pace_queued(Clock::time_point drained_at, int rate) {
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(drained_at - Clock::now());
  if (left.count() <= 0) return 0;
  return static_cast<std::size_t>(left.count() * rate / 1'000'000'000);
}

void put_le16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

void put_le32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::size_t kWavHeaderBytes = 44;

std::array<std::uint8_t, kWavHeaderBytes> wav_header(int rate, std::uint32_t data_bytes) {
  std::array<std::uint8_t, kWavHeaderBytes> h{};
  std::memcpy(&h[0], "RIFF", 4);
  put_le32(&h[4], 36 + data_bytes);  // the rest of the file after this field
  std::memcpy(&h[8], "WAVE", 4);
  std::memcpy(&h[12], "fmt ", 4);
  put_le32(&h[16], 16);              // fmt chunk size
  put_le16(&h[20], 1);               // PCM
  put_le16(&h[22], 1);               // channels
  put_le32(&h[24], static_cast<std::uint32_t>(rate));
  put_le32(&h[28], static_cast<std::uint32_t>(rate) * 2);  // bytes per second
  put_le16(&h[32], 2);               // block alignment
  put_le16(&h[34], 16);              // bits per sample
  std::memcpy(&h[36], "data", 4);
  put_le32(&h[40], data_bytes);
  return h;
}

}  // namespace

// ---- WaveOut

bool WaveOut::open(int sample_rate, std::string* err) {
  close();
  if (sample_rate <= 0) {
    if (err) *err = "bad sample rate " + std::to_string(sample_rate);
    return false;
  }
  if (!do_open(sample_rate, err)) return false;
  open_ = true;
  rate_ = sample_rate;
  written_ = 0;
  return true;
}

bool WaveOut::write(const std::int16_t* samples, std::size_t count) {
  if (!open_) return false;
  if (count == 0) return true;
  if (!samples || !do_write(samples, count)) return false;
  written_ += count;
  return true;
}

std::size_t WaveOut::queued_samples() const { return open_ ? do_queued() : 0; }

void WaveOut::close() {
  if (!open_) return;
  do_close();
  open_ = false;
}

// ---- DeviceWaveOut

DeviceWaveOut::~DeviceWaveOut() { close(); }

bool DeviceWaveOut::do_open(int sample_rate, std::string* err) {
  // The shell owns the process's signals, not SDL.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (err) *err = std::string("no audio device: ") + SDL_GetError();
    return false;
  }
  SDL_AudioSpec want{};
  want.freq = sample_rate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = 1024;
  want.callback = nullptr;  // queued, not pulled
  SDL_AudioSpec have{};
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);  // SDL converts if it must
  if (device_ == 0) {
    if (err) *err = std::string("audio device cannot open: ") + SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
  }
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

bool DeviceWaveOut::do_write(const std::int16_t* samples, std::size_t count) {
  const std::size_t bytes = count * sizeof(std::int16_t);
  if (bytes > 0xFFFFFFFFu) return false;
  return SDL_QueueAudio(device_, samples, static_cast<Uint32>(bytes)) == 0;
}

std::size_t DeviceWaveOut::do_queued() const {
  return SDL_GetQueuedAudioSize(device_) / sizeof(std::int16_t);
}

void DeviceWaveOut::do_close() {
  SDL_ClearQueuedAudio(device_);
  SDL_CloseAudioDevice(device_);
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// ---- SilentWaveOut

SilentWaveOut::~SilentWaveOut() { close(); }

bool SilentWaveOut::do_open(int, std::string*) {
  drained_at_ = {};
  return true;
}

bool SilentWaveOut::do_write(const std::int16_t*, std::size_t count) {
  pace_add(&drained_at_, count, sample_rate());
  return true;
}

std::size_t SilentWaveOut::do_queued() const { return pace_queued(drained_at_, sample_rate()); }

// ---- WavFileWaveOut

WavFileWaveOut::WavFileWaveOut(std::string path) : path_(std::move(path)) {}

WavFileWaveOut::~WavFileWaveOut() { close(); }

bool WavFileWaveOut::do_open(int sample_rate, std::string* err) {
  file_ = std::fopen(path_.c_str(), "wb");
  if (!file_) {
    if (err) *err = path_ + ": " + std::strerror(errno);
    return false;
  }
  // A valid empty file from the start: an unclosed run still leaves a readable header.
  const auto h = wav_header(sample_rate, 0);
  if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
    if (err) *err = path_ + ": cannot write the header";
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  data_bytes_ = 0;
  drained_at_ = {};
  return true;
}

bool WavFileWaveOut::do_write(const std::int16_t* samples, std::size_t count) {
  if (!file_ || data_bytes_ + 2ull * count > kMaxDataBytes) return false;
  std::vector<std::uint8_t> bytes(count * 2);
  for (std::size_t i = 0; i < count; ++i) put_le16(&bytes[2 * i], static_cast<std::uint16_t>(samples[i]));
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) return false;
  data_bytes_ += bytes.size();
  pace_add(&drained_at_, count, sample_rate());
  return true;
}

std::size_t WavFileWaveOut::do_queued() const { return pace_queued(drained_at_, sample_rate()); }

void WavFileWaveOut::do_close() {
  if (!file_) return;
  const auto h = wav_header(sample_rate(), static_cast<std::uint32_t>(data_bytes_));
  // Patch the two sizes in place: the RIFF size at 4 and the data size at 40.
  if (std::fseek(file_, 4, SEEK_SET) == 0) std::fwrite(&h[4], 1, 4, file_);
  if (std::fseek(file_, 40, SEEK_SET) == 0) std::fwrite(&h[40], 1, 4, file_);
  std::fclose(file_);
  file_ = nullptr;
}

// ---- the factory

std::unique_ptr<WaveOut> make_wave_out(int sample_rate, std::string* note) {
  const char* env = std::getenv("Z7K4_AUDIO");
  const std::string_view choice = env ? env : "";
  std::unique_ptr<WaveOut> sink;
  if (choice.empty()) {
    sink = std::make_unique<DeviceWaveOut>();
  } else if (choice.starts_with("wav:") && choice.size() > 4) {
    sink = std::make_unique<WavFileWaveOut>(std::string(choice.substr(4)));
  } else if (choice != "null") {
    if (note) *note = "unknown Z7K4_AUDIO value \"" + std::string(choice) + "\": no sound";
  }
  std::string err;
  if (sink && sink->open(sample_rate, &err)) return sink;
  if (sink && note) *note = err;
  auto silent = std::make_unique<SilentWaveOut>();
  silent->open(sample_rate, nullptr);
  return silent;
}

}  // namespace port
