// Mutated class files: each is refused with a Java error or runs; none may hurt the process
// (AddressSanitizer and UndefinedBehaviorSanitizer watch every run).
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "java/vm/class_walk_testutil.h"
#include "java/vm/vm.h"

namespace jvm {
namespace {

namespace fs = std::filesystem;
const std::string kData = Z7K4_VM_TESTDATA;
constexpr int kMutants = 2000;

struct Clock {
  int64_t now = 0;
};

enum Kind { kFlipBits, kRandomBytes, kTruncate, kRetag, kCodeByte, kBranch, kStackSizes, kNumber, kNumber2, kKinds };

// A count, length or index set to a value at an edge: the frame sizes, the code length, the
// handler table, the attribute lengths and every constant-pool index of the file.
void mutate_number(std::vector<uint8_t>& d, const testutil::ClassMap& map, std::mt19937& rng) {
  const testutil::ClassMap::Number& n = map.numbers[rng() % map.numbers.size()];
  uint32_t old = n.width == 2 ? static_cast<uint32_t>((d[n.at] << 8) | d[n.at + 1])
                              : (static_cast<uint32_t>(d[n.at]) << 24) | (d[n.at + 1] << 16) | (d[n.at + 2] << 8) | d[n.at + 3];
  static const uint32_t kEdges[] = {0, 1, 2, 3, 0x7f, 0x80, 0xff, 0x100, 0x3fff, 0x4000, 0x7fff, 0x8000, 0xfffe, 0xffff,
                                    0x10000, 0x7fffffff, 0x80000000u, 0xffffffffu};
  uint32_t v;
  switch (rng() % 4) {
    case 0: v = old + 1; break;
    case 1: v = old - 1; break;
    case 2: v = static_cast<uint32_t>(rng()); break;
    default: v = kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])]; break;
  }
  if (n.width == 2) {
    d[n.at] = static_cast<uint8_t>(v >> 8);
    d[n.at + 1] = static_cast<uint8_t>(v);
  } else {
    for (int i = 0; i < 4; i++) d[n.at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
}

std::vector<uint8_t> mutate(const std::vector<uint8_t>& good, const testutil::ClassMap& map,
                            std::mt19937& rng, Kind kind) {
  std::vector<uint8_t> d = good;
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const testutil::ClassMap::Method* m = nullptr;
  std::vector<const testutil::ClassMap::Method*> with_code;
  for (auto& me : map.methods)
    if (me.code) with_code.push_back(&me);
  m = with_code[pick(with_code.size())];
  switch (kind) {
    case kFlipBits:
      for (int i = 0, n = 1 + static_cast<int>(pick(4)); i < n; i++) d[pick(d.size())] ^= static_cast<uint8_t>(1 << pick(8));
      break;
    case kRandomBytes:
      for (int i = 0, n = 1 + static_cast<int>(pick(3)); i < n; i++) d[pick(d.size())] = static_cast<uint8_t>(rng());
      break;
    case kTruncate:
      d.resize(pick(d.size()));
      break;
    case kRetag: {  // a constant of the wrong kind
      static const uint8_t kTags[] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
      std::size_t i = 1 + pick(map.cp_offset.size() - 1);
      if (map.cp_offset[i]) d[map.cp_offset[i]] = kTags[pick(sizeof kTags)];
      break;
    }
    case kCodeByte:
      for (int i = 0, n = 1 + static_cast<int>(pick(3)); i < n; i++) d[m->code + pick(m->code_len)] = static_cast<uint8_t>(rng());
      break;
    case kBranch: {  // a branch or switch target moved anywhere
      std::vector<std::size_t> at;
      for (std::size_t i = 0; i < m->code_len; i++) {
        uint8_t op = d[m->code + i];
        if ((op >= 0x99 && op <= 0xa8) || op == 0xc6 || op == 0xc7) at.push_back(m->code + i + 1);
      }
      if (at.empty()) return mutate(good, map, rng, kCodeByte);
      std::size_t k = at[pick(at.size())];
      int16_t off = static_cast<int16_t>(static_cast<int>(pick(64)) - 32);
      if (pick(2)) off = static_cast<int16_t>(rng());
      d[k] = static_cast<uint8_t>(off >> 8);
      d[k + 1] = static_cast<uint8_t>(off);
      break;
    }
    case kStackSizes: {  // operand stack and locals too small or far too large
      std::size_t k = m->max_stack + (pick(2) ? 0 : 2);
      d[k] = pick(4) ? 0 : 0xff;
      d[k + 1] = pick(4) ? static_cast<uint8_t>(pick(3)) : 0xff;
      break;
    }
    case kNumber: case kNumber2:
      mutate_number(d, map, rng);
      if (pick(3) == 0) mutate_number(d, map, rng);
      break;
    default:
      break;
  }
  return d;
}

TEST(VmFuzz, MutatedClassFilesNeverHurtTheProcess) {
  // The target the driver loads, and the driver itself: its main is the first frame a run
  // pushes.
  const std::vector<uint8_t> good = testutil::read_file(kData + "/FuzzTarget.class");
  const std::vector<uint8_t> driver = testutil::read_file(kData + "/FuzzDriver.class");
  const testutil::ClassMap map = testutil::walk(good), driver_map = testutil::walk(driver);
  ASSERT_TRUE(map.ok && driver_map.ok);
  fs::path dir = fs::temp_directory_path() / ("z7k4_vm_fuzz_" + std::to_string(::getpid()));
  fs::create_directories(dir);

  Clock clock;
  VmConfig cfg;
  cfg.class_path = {dir.string()};
  cfg.heap_size = 256 * 1024;
  cfg.max_frames = 200;
  cfg.stack_slots = 4096;
  cfg.max_slices = 2000;  // mutants that loop for ever end here
  cfg.port.ctx = &clock;
  // Time runs fast, so sleeps and timed waits end at once.
  cfg.port.clock_ms = [](void* c) { return static_cast<Clock*>(c)->now += 50; };
  cfg.port.handle_events = [](void*, int64_t) { return 0; };
  cfg.port.alert = [](void*, const char*) {};

  std::mt19937 rng(20261221);
  int ran = 0, refused = 0, limited = 0, start_failed = 0;
  for (int i = 0; i < kMutants; i++) {
    Kind kind = static_cast<Kind>(i % kKinds);
    // Every fifth mutant damages the driver, the target stays whole.
    bool damage_driver = i % 5 == 4;
    testutil::write_file((dir / "FuzzTarget.class").string(), damage_driver ? good : mutate(good, map, rng, kind));
    testutil::write_file((dir / "FuzzDriver.class").string(),
                         damage_driver ? mutate(driver, driver_map, rng, kind) : driver);
    const char* argv[] = {"FuzzDriver"};
    testing::internal::CaptureStdout();
    int rc = vm_start(cfg, 1, argv);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(rc == kExitOk || rc == kExitUncaught || rc == kExitLimit || rc == kExitDeadlock ||
                (damage_driver && rc == kExitStartFailed))
        << "mutant " << i << " rc " << rc;
    if (rc == kExitLimit) limited++;
    else if (rc == kExitStartFailed) start_failed++;
    else if (out.rfind("ran", 0) == 0) ran++;
    else refused++;
  }
  fs::remove_all(dir);
  // The mix shows the mutants reach the interpreter as well as the loader.
  EXPECT_GT(ran, kMutants / 20);
  EXPECT_GT(refused, kMutants / 4);
  EXPECT_GT(start_failed, kMutants / 50);
  std::printf("fuzz: %d ran, %d refused, %d failed to start, %d hit the slice limit\n", ran, refused,
              start_failed, limited);
}

}  // namespace
}  // namespace jvm
