// The SMS files a run's handset writes to its SMS folder, read back as the handset's submit
// records, and the fields python3-gammu and tshark find in them (tests/wap/sms_submit_decode.py).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace sent_sms {

using Bytes = std::vector<std::uint8_t>;

inline std::string hex(const Bytes& b) {
  std::string s;
  char c[3];
  for (std::uint8_t x : b) {
    std::snprintf(c, sizeof c, "%02x", x);
    s += c;
  }
  return s;
}

inline Bytes unhex(const std::string& s) {
  Bytes b;
  for (std::size_t i = 0; i + 1 < s.size(); i += 2)
    b.push_back(static_cast<std::uint8_t>(std::stoi(s.substr(i, 2), nullptr, 16)));
  return b;
}

// A "name=value" field of a decoder line; "?" when the line has none.
inline std::string field(const std::string& line, const std::string& name) {
  const std::string spaced = " " + line;
  const std::size_t at = spaced.find(" " + name + "=");
  if (at == std::string::npos) return "?";
  const std::size_t from = at + name.size() + 2;
  return spaced.substr(from, spaced.find(' ', from) - from);
}

// The SMS files in the folder, in the order of their numbers.
inline std::vector<std::filesystem::path> files(const std::filesystem::path& dir) {
  std::vector<std::pair<int, std::filesystem::path>> found;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() > 7 && name.rfind("sms", 0) == 0 && name.ends_with(".sms"))
      found.push_back({std::atoi(name.c_str() + 3), e.path()});
  }
  std::sort(found.begin(), found.end());
  std::vector<std::filesystem::path> out;
  for (auto& f : found) out.push_back(f.second);
  return out;
}

// A sent file's record (behind the 9-byte signature, the received-side layout with the
// destination where the originator stands) as the handset's 252-byte submit record.
inline Bytes submit_of(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  const Bytes f{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (f.size() != 263) return {};
  const std::uint8_t* r = f.data() + 9;
  Bytes s(252, 0);
  s[0] = 2;
  std::copy(r + 3, r + 15, s.begin() + 1);  // centre
  s[13] = r[15];                            // first octet
  s[15] = r[16];                            // protocol identifier
  s[16] = r[17];                            // coding
  s[17] = r[18];                            // user-data length
  std::copy(r + 19, r + 31, s.begin() + 18);  // destination
  s[30] = 167;                                // the file keeps no validity period
  std::copy(r + 38, r + 38 + 140, s.begin() + 37);
  return s;
}

// gammu's and tshark's fields of each record, one line each.
inline std::vector<std::string> decode(const std::vector<Bytes>& records) {
  char dir[] = "/tmp/z7k4_sent_sms_XXXXXX";
  if (!mkdtemp(dir)) return {"mkdtemp failed"};
  const std::string in = std::string(dir) + "/records.txt", out = std::string(dir) + "/fields.txt";
  {
    std::ofstream f(in);
    for (const Bytes& r : records) f << hex(r) << "\n";
  }
  const std::string cmd = "timeout 120 " Z7K4_DEBIAN_PYTHON " '" Z7K4_SMS_SUBMIT_DECODE "' '" + std::string(dir) +
                          "' < '" + in + "' > '" + out + "' 2>&1";
  const int status = std::system(cmd.c_str());
  std::vector<std::string> lines;
  std::ifstream f(out);
  for (std::string line; std::getline(f, line);) lines.push_back(line);
  if (status != 0) lines.insert(lines.begin(), "decoder failed");
  std::filesystem::remove_all(dir);
  return lines;
}

}  // namespace sent_sms
