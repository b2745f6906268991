// Tests' oracle for machine code: binutils' objdump disassembles raw x86-64 bytes.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

// The instructions of code, one "mnemonic operands" line each (AT&T syntax); empty when objdump
// cannot be run.
inline std::string disassemble(const std::uint8_t* code, int length) {
  char path[] = "/tmp/z7k4_codeXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return {};
  const bool written = write(fd, code, static_cast<std::size_t>(length)) == length;
  close(fd);
  std::string text;
  if (written) {
    const std::string command = std::string("objdump -D -b binary -m i386:x86-64 ") + path + " 2>/dev/null";
    if (FILE* p = popen(command.c_str(), "r")) {
      char line[512];
      bool body = false;
      while (std::fgets(line, sizeof line, p)) {
        std::string s(line);
        if (s.find("<.data>:") != std::string::npos) {
          body = true;
          continue;
        }
        // "   0:\t53                   \tpush   %rbx"
        const auto tab = s.find('\t');
        const auto tab2 = tab == std::string::npos ? tab : s.find('\t', tab + 1);
        if (!body || tab2 == std::string::npos) continue;
        std::string insn = s.substr(tab2 + 1);
        while (!insn.empty() && (insn.back() == '\n' || insn.back() == ' ')) insn.pop_back();
        std::string squeezed;
        for (char ch : insn)
          if (!(ch == ' ' && !squeezed.empty() && squeezed.back() == ' ')) squeezed += ch;
        text += squeezed + "\n";
      }
      pclose(p);
    }
  }
  unlink(path);
  return text;
}
