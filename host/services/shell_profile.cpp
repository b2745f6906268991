#include "host/services/shell_profile.h"

#include <cstdlib>
#include <fstream>

namespace {
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}
}  // namespace

std::string ShellProfile::user_file_path() {
  std::string base;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x)
    base = x;
  else if (const char* h = std::getenv("HOME"); h && *h)
    base = std::string(h) + "/.config";
  else
    return std::string();
  return base + "/Orvel/Z7K4 SDK.ini";
}

ShellProfile ShellProfile::load_user() {
  const std::string path = user_file_path();
  return path.empty() ? ShellProfile() : load_file(path);
}

ShellProfile ShellProfile::load_file(const std::string& path) {
  ShellProfile p;
  std::ifstream in(path);
  std::string line;
  bool general = false;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line[0] == '[') {
      general = line == "[General]";
      continue;
    }
    const auto eq = line.find('=');
    if (!general || eq == std::string::npos) continue;
    std::string value = trim(line.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    p.values_[trim(line.substr(0, eq))] = value;
  }
  return p;
}

int ShellProfile::read_int(const std::string& name, int def) const {
  const auto it = values_.find(name);
  if (it == values_.end()) return def;
  char* end = nullptr;
  const long v = std::strtol(it->second.c_str(), &end, 10);
  return end == it->second.c_str() ? def : static_cast<int>(v);
}

std::string ShellProfile::read_string(const std::string& name, const std::string& def) const {
  const auto it = values_.find(name);
  return it == values_.end() ? def : it->second;
}

std::vector<std::string> trace_filter_split(const std::string& text) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t comma = text.find(',', start);
    const std::string name = trim(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (!name.empty()) names.push_back(name);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return names;
}
