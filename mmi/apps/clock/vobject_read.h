// Test helper: Debian's python3-vobject reads the vCalendar text a sent reminder carries, as
// "summary|start" and "|alarm" when it has one, or python's complaint.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string vobject_read(const std::string& vcal) {
  char path[] = "/tmp/z7k4_vcal_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "mkstemp failed";
  const bool written = write(fd, vcal.data(), vcal.size()) == static_cast<ssize_t>(vcal.size());
  close(fd);
  if (!written) return "write failed";
  const std::string cmd = std::string(Z7K4_DEBIAN_PYTHON) +
                          " -c \"import sys, vobject\n"
                          "c = vobject.readOne(open(sys.argv[1], encoding='utf-8').read())\n"
                          "e = c.vevent\n"
                          "print(e.summary.value + '|' + e.dtstart.value.strftime('%Y-%m-%d %H:%M:%S'), end='')\n"
                          "if hasattr(e, 'dalarm'): print('|' + e.dalarm.value, end='')\" " +
                          path + " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  std::string out;
  if (pipe != nullptr) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  unlink(path);
  return out;
}

