// Datagrams through Debian's text2pcap and tshark, for the WAP layers' dissector tests: the
// bytes are wrapped as UDP from port 49998 to the given port and tshark's text comes back.
// Every tool call is bounded; a failure comes back as text the test shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tshark_test {

// dir: a scratch folder of the test's (tshark's profile lives there too).
inline std::string dissect(const std::string& dir, const std::vector<std::vector<std::uint8_t>>& datagrams,
                           int udp_port, const std::string& tshark_options) {
  const std::string hex = dir + "/in.txt", pcap = dir + "/out.pcap";
  {
    std::ofstream out(hex);
    for (const auto& d : datagrams) {
      for (std::size_t i = 0; i < d.size(); i += 16) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "%06zx ", i);
        out << offset;
        for (std::size_t k = i; k < d.size() && k < i + 16; ++k) {
          char cell[4];
          std::snprintf(cell, sizeof cell, " %02x", d[k]);
          out << cell;
        }
        out << "\n";
      }
      out << "\n";
    }
  }
  const std::string env = "HOME='" + dir + "' XDG_CONFIG_HOME='" + dir + "' ";
  const std::string wrap = env + "timeout 30 text2pcap -q -u 49998," + std::to_string(udp_port) + " '" + hex + "' '" +
                           pcap + "' >/dev/null 2>&1";
  if (std::system(wrap.c_str()) != 0) return "text2pcap failed (is it installed? scripts/install-deps.sh)";
  FILE* p = popen((env + "timeout 60 tshark -n -r '" + pcap + "' " + tshark_options).c_str(), "r");
  if (!p) return "tshark could not start";
  std::string text;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
  const int status = pclose(p);
  if (status != 0) text += "\ntshark exited with status " + std::to_string(status);
  return text;
}

}  // namespace tshark_test
