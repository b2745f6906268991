// vmrun: runs a main class on the virtual machine, printing what the program prints.
//   vmrun [-cp <folders and JARs, ':'-separated>] [-heap <bytes, or with k or m>]
//         [-stack <bytes of each thread's stack, or with k or m>] [-debugger [-port <n>]]
//         <class> [args]
// With -debugger the debugger agent connects to the debug proxy on 127.0.0.1 first (port
// 2800 unless -port says otherwise) and the run starts suspended for it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "java/vm/debugger.h"
#include "java/vm/vm.h"

static bool parse_size(const char* s, uint32_t* out) {
  char* end = nullptr;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (end == s) return false;
  if (*end == 'k' || *end == 'K') v *= 1024, end++;
  else if (*end == 'm' || *end == 'M') v *= 1024 * 1024, end++;
  if (*end || v == 0 || v > (1ull << 30)) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

int main(int argc, char** argv) {
  jvm::VmConfig config;
  bool debugger = false;
  long port = jvm::kDebuggerDefaultPort;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; i++) {
    if (std::strcmp(argv[i], "-cp") == 0 && i + 1 < argc) {
      std::string p = argv[++i];
      std::size_t start = 0;
      while (start <= p.size()) {
        std::size_t k = p.find(':', start);
        if (k == std::string::npos) k = p.size();
        if (k > start) config.class_path.push_back(p.substr(start, k - start));
        start = k + 1;
      }
    } else if (std::strcmp(argv[i], "-heap") == 0 && i + 1 < argc) {
      if (!parse_size(argv[++i], &config.heap_size)) {
        std::fprintf(stderr, "vmrun: bad heap size %s\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "-stack") == 0 && i + 1 < argc) {
      uint32_t bytes = 0;
      if (!parse_size(argv[++i], &bytes) || bytes / jvm::kSlotBytes < 256) {
        std::fprintf(stderr, "vmrun: bad stack size %s (at least 2k)\n", argv[i]);
        return 2;
      }
      config.stack_slots = bytes / jvm::kSlotBytes;
    } else if (std::strcmp(argv[i], "-debugger") == 0) {
      debugger = true;
    } else if (std::strcmp(argv[i], "-port") == 0 && i + 1 < argc) {
      char* end = nullptr;
      port = std::strtol(argv[++i], &end, 10);
      if (end == argv[i] || *end || port < 1 || port > 65535) {
        std::fprintf(stderr, "vmrun: bad port %s\n", argv[i]);
        return 2;
      }
    } else {
      std::fprintf(stderr, "vmrun: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (i >= argc) {
    std::fprintf(stderr, "usage: vmrun [-cp path] [-heap size] [-stack size] [-debugger [-port n]] <class> [args]\n");
    return 2;
  }
  if (debugger && !jvm::vm_debugger_start(jvm::kDebuggerModeSuspend, static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "Debugging not responding on port %ld\n", port);
    return 22;
  }
  return jvm::vm_start(config, argc - i, argv + i);
}
