// The user settings file as plain values, for code that runs without the Qt shell: the INI
// file the shell's settings live in ("Orvel" / "Z7K4 SDK" under the user's configuration
// folder), its [General] section read as name=value lines.
#pragma once

#include <map>
#include <string>
#include <vector>

class ShellProfile {
 public:
  // Reads the user's settings file; a missing file gives an empty profile.
  static ShellProfile load_user();
  static ShellProfile load_file(const std::string& path);
  static std::string user_file_path();

  int read_int(const std::string& name, int def) const;
  std::string read_string(const std::string& name, const std::string& def) const;

 private:
  std::map<std::string, std::string> values_;
};

// Names of the trace settings: the ring's name filter (names separated by ","), and the log
// switch (1 writes the trace lines to the log file).
constexpr const char* kProfileTraceFilter = "TraceFilter";
constexpr const char* kProfileTraceLog = "TraceLog";

std::vector<std::string> trace_filter_split(const std::string& text);
