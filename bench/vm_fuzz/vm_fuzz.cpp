// Coverage-guided fuzzing of the class loader and the interpreter (libFuzzer): each input
// is one class file. It is stored under the name its this_class gives and run: its own
// main when it has one, else (a FuzzTarget) through FuzzDriver, which loads it and calls
// run(). The fixtures' folders follow it on the class path, so the classes a seed uses
// are there. Every run is bounded by a scheduler-pass budget and a fast clock, so loops
// and sleeps end quickly; the sanitizers report what hurts the process.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "java/vm/vm.h"

namespace fs = std::filesystem;

namespace jvm {
// The system classes come from the JAR named at build time, read once at start.
const uint8_t* vm_builtin_image(std::size_t* size) {
  *size = 0;
  return nullptr;
}
}  // namespace jvm

namespace {

// Scheduler passes of one run: about a million backward branches or calls.
constexpr uint64_t kMaxSlices = 2000;
constexpr uint32_t kHeapBytes = 256 * 1024;

struct Clock {
  int64_t now = 0;
};

std::vector<uint8_t> g_image;
fs::path g_dir;
std::vector<std::string> g_fixture_path;

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The class's own name from its constant pool, when it is a plain top-level name.
std::string class_name(const uint8_t* d, std::size_t n) {
  std::size_t p = 8;
  auto u2 = [&](std::size_t at) -> uint32_t { return at + 2 <= n ? (d[at] << 8) | d[at + 1] : 0; };
  if (n < 10) return {};
  uint32_t count = u2(p);
  p += 2;
  std::vector<std::size_t> at(count, 0);
  std::vector<uint8_t> tag(count, 0);
  for (uint32_t i = 1; i < count; i++) {
    if (p >= n) return {};
    tag[i] = d[p];
    at[i] = p;
    switch (d[p]) {
      case 1: p += 3 + u2(p + 1); break;
      case 3: case 4: p += 5; break;
      case 5: case 6: p += 9; i++; break;
      case 7: case 8: p += 3; break;
      case 9: case 10: case 11: case 12: p += 5; break;
      default: return {};
    }
  }
  uint32_t self = u2(p + 2);
  if (self == 0 || self >= count || tag[self] != 7) return {};
  uint32_t nm = u2(at[self] + 1);
  if (nm == 0 || nm >= count || tag[nm] != 1) return {};
  uint32_t len = u2(at[nm] + 1);
  if (at[nm] + 3 + len > n || len == 0 || len > 64) return {};
  std::string s(reinterpret_cast<const char*>(d + at[nm] + 3), len);
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'))
      return {};
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_image = read_all(Z7K4_FUZZ_CLDC_JAR);
  if (g_image.empty()) {
    std::fprintf(stderr, "vm_fuzz: cannot read the class library %s\n", Z7K4_FUZZ_CLDC_JAR);
    std::exit(2);
  }
  g_dir = fs::temp_directory_path() / ("z7k4_vm_fuzz_" + std::to_string(::getpid()));
  fs::create_directories(g_dir);
  std::string fixtures = Z7K4_FUZZ_FIXTURES;
  for (std::size_t start = 0; start <= fixtures.size();) {
    std::size_t k = fixtures.find(':', start);
    if (k == std::string::npos) k = fixtures.size();
    if (k > start) g_fixture_path.push_back(fixtures.substr(start, k - start));
    start = k + 1;
  }
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::string name = class_name(data, size);
  if (name.empty()) name = "FuzzTarget";
  fs::path file = g_dir / (name + ".class");
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  Clock clock;
  jvm::VmConfig cfg;
  cfg.system_image = g_image.data();
  cfg.system_image_size = g_image.size();
  cfg.class_path = {g_dir.string()};
  cfg.class_path.insert(cfg.class_path.end(), g_fixture_path.begin(), g_fixture_path.end());
  cfg.heap_size = kHeapBytes;
  cfg.max_frames = 200;
  cfg.stack_slots = 4096;
  cfg.max_slices = kMaxSlices;
  cfg.port.ctx = &clock;
  // Time runs fast, so sleeps and timed waits end at once.
  cfg.port.clock_ms = [](void* c) { return static_cast<Clock*>(c)->now += 50; };
  cfg.port.handle_events = [](void*, int64_t) { return 0; };
  cfg.port.alert = [](void*, const char*) {};
  const char* argv[] = {name == "FuzzTarget" ? "FuzzDriver" : name.c_str(), "v"};
  jvm::vm_start(cfg, 2, argv);
  std::error_code ec;
  fs::remove(file, ec);
  return 0;
}
