// python3-gammu's reading of a picture message's SMS form given as hex, through
// picture_oracle.py: what a receiving phone reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace picture_test {

inline std::string oracle(const std::string& hex) {
  char path[] = "/tmp/picture_oracle_XXXXXX";
  const int fd = mkstemp(path);
  EXPECT_GE(fd, 0);
  if (fd < 0) return "";
  EXPECT_EQ(write(fd, hex.data(), hex.size()), static_cast<ssize_t>(hex.size()));
  close(fd);
  const std::string command = std::string(Z7K4_DEBIAN_PYTHON) + " " + Z7K4_PICTURE_ORACLE + " < " + path + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buf[4096];
  std::size_t n;
  while (pipe != nullptr && (n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  if (pipe != nullptr) {
    EXPECT_EQ(pclose(pipe), 0) << out;
  }
  std::remove(path);
  return out;
}

}  // namespace picture_test
