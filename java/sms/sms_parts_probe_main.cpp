// Reads lines "<type> <payload as hex>" and prints the parts count of each, for
// the python3-gammu cross-check.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "host/services/phone_heap.h"
#include "java/sms/java_sms.h"

int main() {
  if (PhoneHeapCreate() != 1) return 2;
  std::string line;
  while (std::getline(std::cin, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos)
      continue;
    const int type = std::stoi(line.substr(0, space));
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = space + 1; i + 1 < line.size(); i += 2)
      bytes.push_back(
          static_cast<std::uint8_t>(std::stoi(line.substr(i, 2), nullptr, 16)));
    std::printf("%d\n", static_cast<int>(
                            sms_parts_count(bytes.data(), bytes.size(), type)));
  }
  return 0;
}
