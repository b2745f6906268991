// The collector's invariants, checked from inside a run by natives of the test.
#include <gtest/gtest.h>

#include <cstdlib>

#include "java/vm/vm_internal.h"

namespace jvm {
namespace {

// Runs two Java programs on the VM and compares what they print with fixed text. The heap test's
// natives walk the whole block from inside the run and count clean-up calls, while the text test's
// natives pass strings and an int array across the native interface. The natives must be
// registered before vm_start, and they report through the file's two counters, which the heap test
// resets for each heap size.
const std::string kData = Z7K4_VM_TESTDATA;
int g_cleaned = 0;
int g_checks = 0;

// Walks every chunk: headers tile the heap exactly, the free list holds exactly the free
// chunks in address order, and the free figure is the sum of (size in words + 1) x 4.
void check() {
  Vm& vm = *g_vm;
  g_checks++;
  auto* w = reinterpret_cast<uint32_t*>(vm.heap);
  uint32_t sum = 0, free_chunks = 0, at = 1;
  while (at < vm.heap_words) {
    uint32_t h = w[at];
    ASSERT_EQ(h & kMark, 0u) << "mark left at " << at;
    uint32_t size = h >> 2;
    ASSERT_GT(size, 0u);
    // The sum is made in 64 bits, so a damaged size cannot wrap round and pass.
    ASSERT_LE(static_cast<uint64_t>(at) + size + 1, vm.heap_words);
    if (h & kFree) {
      sum += (size + 1) * 4;
      free_chunks++;
    } else {
      // The first body word of a chunk in use is its class id, which must index the class table.
      ASSERT_LT(w[at + 1], vm.classes.size()) << "bad class id at " << at;
    }
    at += size + 1;
  }
  ASSERT_EQ(at, vm.heap_words);
  EXPECT_EQ(sum, vm.free_bytes);
  EXPECT_EQ(sum, java_heap_free());
  uint32_t listed = 0, last = 0;
  for (uint32_t r = vm.free_head; r; r = w[r / 4 + 1]) {
    ASSERT_TRUE(w[r / 4] & kFree);
    // Strictly rising offsets also rule out a cycle in the list.
    ASSERT_GT(r, last);
    last = r;
    listed++;
  }
  EXPECT_EQ(listed, free_chunks);
}

void on_clean(Ref, void* data) { ++*static_cast<int*>(data); }
void track() { native_cleanup_register(native_pop_ref(), on_clean, &g_cleaned); }
void cleaned() { native_push_int(g_cleaned); }

const NativeEntry kNatives[] = {{"HeapProbe", "check", "()V", check},
                                {"HeapProbe", "track", "(Ljava/lang/Object;)V", track},
                                {"HeapProbe", "cleaned", "()I", cleaned}};

TEST(Heap, CollectorKeepsTheHeapTiledAndRunsCleanups) {
  native_register(kNatives, 3);
  // A small heap and a larger one must give the same output.
  for (uint32_t heap : {48u * 1024, 300u * 1024}) {
    g_cleaned = 0;
    g_checks = 0;
    VmConfig c;
    c.system_path = {kData};
    c.heap_size = heap;
    const char* argv[] = {"HeapProbe"};
    testing::internal::CaptureStdout();
    int rc = vm_start(c, 1, argv);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, kExitOk) << heap;
    EXPECT_EQ(out, "cleaned 10\nfreed true\ncleaned 11\n") << heap;
    // Shows that the walk really ran, as the program is expected to call it 12 times.
    EXPECT_EQ(g_checks, 12);
  }
}

void round_trip() {
  Ref s = native_pop_ref();
  if (!s) return native_push_ref(0);
  native_temp_root(&s);
  std::string shared = native_string_text(s);
  // Room for two characters and the terminator, so "abc" is expected to come back as "ab".
  char small[3];
  std::string cut = native_string_text(s, small, sizeof small);
  char* copy = native_string_copy(s, [](void*, std::size_t n) { return std::malloc(n); }, nullptr);
  // The last two bytes are one character in UTF-8, which the expected output shows as the single
  // byte E9.
  std::string text = "[" + shared + "|" + cut + "|" + copy + "|" + std::to_string(native_string_length(s)) + "|\xC3\xA9]";
  std::free(copy);
  native_push_ref(native_string_from_utf8(text.data(), text.size()));
}

void numbers() {
  int32_t n = native_pop_int();
  Ref a = native_new_array('I', n);
  // Without an array nothing is pushed. The last expected line, "negative", covers a negative
  // length.
  if (!a) return;
  auto* d = static_cast<int32_t*>(native_array_data(a));
  for (int32_t i = 0; i < native_array_length(a); i++) d[i] = i * 10 + 1;
  native_push_ref(a);
}

const NativeEntry kTextNatives[] = {{"TextProbe", "roundTrip", "(Ljava/lang/String;)Ljava/lang/String;", round_trip},
                                    {"TextProbe", "numbers", "(I)[I", numbers}};

TEST(NativeApi, StringsAndArraysFromNatives) {
  native_register(kTextNatives, 2);
  VmConfig c;
  c.system_path = {kData};
  const char* argv[] = {"TextProbe"};
  testing::internal::CaptureStdout();
  int rc = vm_start(c, 1, argv);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(rc, kExitOk);
  EXPECT_EQ(out, "[abc|ab|abc|3|\xE9]\nnull\n4 1 31\nnegative\n");
}

}  // namespace
}  // namespace jvm
