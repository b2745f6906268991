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
constexpr int kMutants = 2500;

struct Clock {
  int64_t now = 0;
};

enum Kind { kFlipBits, kRandomBytes, kTruncate, kRetag, kCodeByte, kBranch, kStackSizes, kKinds };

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
    case kStackSizes: {  // operand stack and locals too small (or large)
      std::size_t k = m->max_stack + (pick(2) ? 0 : 2);
      d[k] = 0;
      d[k + 1] = static_cast<uint8_t>(pick(3));
      break;
    }
    default:
      break;
  }
  return d;
}

TEST(VmFuzz, MutatedClassFilesNeverHurtTheProcess) {
  const std::vector<uint8_t> good = testutil::read_file(kData + "/FuzzTarget.class");
  const testutil::ClassMap map = testutil::walk(good);
  ASSERT_TRUE(map.ok);
  fs::path dir = fs::temp_directory_path() / ("z7k4_vm_fuzz_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(kData + "/FuzzDriver.class", dir / "FuzzDriver.class", fs::copy_options::overwrite_existing);

  Clock clock;
  VmConfig cfg;
  cfg.class_path = {dir.string()};
  cfg.heap_size = 256 * 1024;
  cfg.max_frames = 200;
  cfg.stack_slots = 4096;
  cfg.max_slices = 5000;  // mutants that loop for ever end here
  cfg.port.ctx = &clock;
  // Time runs fast, so sleeps and timed waits end at once.
  cfg.port.clock_ms = [](void* c) { return static_cast<Clock*>(c)->now += 50; };
  cfg.port.handle_events = [](void*, int64_t) { return 0; };
  cfg.port.alert = [](void*, const char*) {};

  std::mt19937 rng(20261221);
  int ran = 0, refused = 0, limited = 0;
  for (int i = 0; i < kMutants; i++) {
    Kind kind = static_cast<Kind>(i % kKinds);
    testutil::write_file((dir / "FuzzTarget.class").string(), mutate(good, map, rng, kind));
    const char* argv[] = {"FuzzDriver"};
    testing::internal::CaptureStdout();
    int rc = vm_start(cfg, 1, argv);
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(rc == kExitOk || rc == kExitUncaught || rc == kExitLimit || rc == kExitDeadlock)
        << "mutant " << i << " rc " << rc;
    if (rc == kExitLimit) limited++;
    else if (out.rfind("ran", 0) == 0) ran++;
    else refused++;
  }
  fs::remove_all(dir);
  // The mix shows the mutants reach the interpreter as well as the loader.
  EXPECT_GT(ran, kMutants / 20);
  EXPECT_GT(refused, kMutants / 4);
  std::printf("fuzz: %d ran, %d refused, %d hit the slice limit\n", ran, refused, limited);
}

}  // namespace
}  // namespace jvm
