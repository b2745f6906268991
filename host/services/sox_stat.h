// Test helper: what Debian's sox measures of a WAV file (or a window of it), as numbers by
// the labels of `sox FILE -n trim START LENGTH stat`.
#pragma once

#include <cstdio>
#include <map>
#include <sstream>
#include <string>

inline std::map<std::string, double> sox_stat(const std::string& path, double start = 0, double length = 0) {
  std::ostringstream cmd;
  cmd << "sox '" << path << "' -n";
  if (length > 0) cmd << " trim " << start << " " << length;
  cmd << " stat 2>&1";
  std::map<std::string, double> out;
  FILE* p = popen(cmd.str().c_str(), "r");
  if (!p) return out;
  char line[256];
  while (std::fgets(line, sizeof line, p)) {
    std::string s(line);
    const auto colon = s.find(':');
    if (colon == std::string::npos) continue;
    std::string key = s.substr(0, colon);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    try {
      out[key] = std::stod(s.substr(colon + 1));
    } catch (...) {
    }
  }
  pclose(p);
  return out;
}

// A reference sine made by sox itself: 16-bit mono at `rate`, `amplitude` of full scale 32768.
inline bool sox_sine(const std::string& path, int rate, double seconds, int frequency, double amplitude) {
  std::ostringstream cmd;
  cmd << "sox -n -r " << rate << " -b 16 -c 1 '" << path << "' synth " << seconds << " sine " << frequency
      << " vol " << amplitude / 32768.0 << " 2>/dev/null";
  return std::system(cmd.str().c_str()) == 0;
}
