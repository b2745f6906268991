// The notes of a tune as the emulator's WAV output holds them, and the notes of the package
// tune "Rising" (data/tones.txt) they are measured against.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace tune_notes {

struct Piece {
  double hz;
  double ms;
};

// Runs of 10 ms windows whose pitch stays within 2.5 % (the closest notes here are a semitone,
// 6 %, apart): one run of three windows or more a note
// (the windows across a change of note belong to neither). The pitch of a window is taken
// from the spacing of its first and last zero crossings.
inline std::vector<Piece> notes_of(const std::vector<std::int16_t>& pcm, int rate) {
  const std::size_t window = static_cast<std::size_t>(rate / 100);
  std::vector<Piece> runs;
  for (std::size_t i = 0; i + window <= pcm.size(); i += window) {
    int peak = 0;
    double first = -1, last = -1;
    int crossings = 0;
    for (std::size_t k = i; k < i + window; ++k) {
      peak = std::max(peak, std::abs(int(pcm[k])));
      if (k > i && (pcm[k - 1] < 0) != (pcm[k] < 0)) {
        const double a = pcm[k - 1], b = pcm[k];
        const double at = static_cast<double>(k - 1) + (a == b ? 0 : a / (a - b));
        if (first < 0) first = at;
        last = at;
        ++crossings;
      }
    }
    if (peak < 500 || crossings < 3) continue;
    const double hz = (crossings - 1) / 2.0 * rate / (last - first);
    if (!runs.empty() && std::abs(runs.back().hz - hz) < 0.025 * hz)
      runs.back().ms += 10;
    else
      runs.push_back({hz, 10});
  }
  std::vector<Piece> out;
  for (const Piece& r : runs)
    if (r.ms >= 30) out.push_back(r);
  return out;
}

// The second package tone, "Rising": sixteenth notes c1 d1 e1 f1 g1 a1 b1 c2 ... b2, then an
// eighth c3, at tempo code 14 (a quarter of 480 ms); a1 is 880 Hz.
inline std::vector<double> rising_hz() {
  const int semitones_from_a1[] = {-9, -7, -5, -4, -2, 0, 2, 3, 5, 7, 8, 10, 12, 14, 15};
  std::vector<double> out;
  for (int s : semitones_from_a1) out.push_back(880.0 * std::pow(2.0, s / 12.0));
  return out;
}

// The 16-bit samples of a WAV file written by Z7K4_AUDIO=wav:FILE (a 44-byte header).
inline std::vector<std::int16_t> wav_samples(const std::filesystem::path& wav) {
  std::ifstream f(wav, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> out(bytes.size() > 44 ? (bytes.size() - 44) / 2 : 0);
  for (std::size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::uint8_t(bytes[44 + 2 * i]) | std::uint8_t(bytes[45 + 2 * i]) << 8);
  return out;
}

}  // namespace tune_notes
