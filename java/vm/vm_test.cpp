/*
 * Runs small compiled Java programs through vm_start and checks what a host can see: the exit
 * code, the captured standard output, the alert text and the heap figures. Tests fill in a
 * VmConfig, usually through with_path, and pass it to run; programs print their findings, which
 * are compared with expected text. Loader tests damage or build class bytes, and Sandbox places
 * them beside a driver class that reports how loading went. Port hooks are plain function
 * pointers, so their lambdas capture nothing and reach test state through ctx or, for the
 * asynchronous natives, through the global g_async. The trace switches and g_async outlive a
 * single run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "java/vm/class_walk_testutil.h"
#include "java/vm/jar_testutil.h"
#include "java/vm/native_api.h"
#include "java/vm/vm.h"

namespace jvm {
namespace {

namespace fs = std::filesystem;
// The build must define this macro as a string: the folder that holds the compiled Java test
// classes.
const std::string kData = Z7K4_VM_TESTDATA;

struct RunResult {
  int code;
  std::string out;
};

// Only standard output is captured. Alerts go to the port's alert hook, or to standard error
// without one, so a test that wants their text must set the hook. Trace lines do land in out.
// Captures cannot nest, so a caller must not have one open already.
RunResult run(VmConfig cfg, std::vector<const char*> argv) {
  testing::internal::CaptureStdout();
  int rc = vm_start(cfg, static_cast<int>(argv.size()), argv.data());
  return {rc, testing::internal::GetCapturedStdout()};
}

// The folder goes on the suite's path, not the system path, so its classes count as suite classes:
// natives do not bind to them.
VmConfig with_path(const std::string& dir) {
  VmConfig c;
  c.class_path = {dir};
  return c;
}

// A folder with the driver and one (possibly damaged) FuzzTarget.
struct Sandbox {
  fs::path dir;
  explicit Sandbox(const std::string& name) {
    // The process id keeps test processes that run at the same time out of each other's folders,
    // and the name does the same for tests within one process.
    dir = fs::temp_directory_path() / ("z7k4_vm_" + name + "_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(kData + "/FuzzDriver.class", dir / "FuzzDriver.class", fs::copy_options::overwrite_existing);
  }
  ~Sandbox() { fs::remove_all(dir); }
  // Each call overwrites the previous target and starts a fresh machine, so one Sandbox serves
  // many variants. Only the output comes back: the driver prints the Java error of a refused class
  // there, and the exit code is dropped.
  std::string load(const std::vector<uint8_t>& target) {
    testutil::write_file((dir / "FuzzTarget.class").string(), target);
    RunResult r = run(with_path(dir.string()), {"FuzzDriver", "v"});
    return r.out;
  }
};

TEST(VmRun, NativesPropertiesAndErrors) {
  RunResult r = run(with_path(kData), {"Probe"});
  EXPECT_EQ(r.code, 7);  // System.exit(7)
  // The comparison is exact, so order and line count matter too. With no hooks set these are the
  // host defaults: locale en, empty brackets after the platform, and a heap of 1024 * 1024 =
  // 1048576 bytes.
  const char* expected =
      "microedition.profiles=MIDP-1.0\n"
      "microedition.configuration=CLDC-1.0\n"
      "microedition.encoding=ISO-8859-1\n"
      "microedition.locale=en\n"
      "microedition.platform=OrvelZ7K4/1.0 ()\n"
      "microedition.i18npath=com.sun.cldc.i18n.j2me\n"
      "microedition.timezone=UTC\n"
      "microedition.implpath=com.sun.cldc\n"
      "java.lang.Character.caseConverter=com.sun.cldc.i18n.uclc.DefaultCaseConverter\n"
      "no.such.key=null\n"
      "java.lang.String\n"
      "[I [Ljava.lang.String;\n"
      "forName slashes: java.lang.RuntimeException\n"
      "forName null: java.lang.NullPointerException\n"
      "wait negative: java.lang.IllegalArgumentException\n"
      "sleep negative: java.lang.IllegalArgumentException\n"
      "newInstance interface: Probe$IllegalStateExceptionX\n"
      "newInstance private: Probe$IllegalStateExceptionX\n"
      "internal class: Probe$IllegalStateExceptionX\n"
      "stack overflow: java.lang.Error\n"
      "unbound native: java.lang.Error\n"
      "resource cafe true\n"
      "heap 1048576 true\n"
      "string switch 96354\n";
  EXPECT_EQ(r.out, expected);
}

TEST(VmRun, PortHooksGiveLocalePlatformHeapAndClock) {
  struct State {
    std::vector<uint8_t> block;
    uint32_t seen_size = 0, seen_free = 0;
    int events = 0;
    int resource_bytes[3] = {0, 0, 0};
  } st;
  VmConfig c = with_path(kData);
  c.heap_size = 200000;
  c.port.ctx = &st;
  c.port.heap_alloc = [](void* ctx, uint32_t* size, void** raw) -> void* {
    auto* s = static_cast<State*>(ctx);
    *size = 150000;  // less than asked, as the port's allocator may give
    // assign fills with zeros, which the heap_alloc contract demands of the block. The vector
    // lives in st, so the memory outlasts the run.
    s->block.assign(*size, 0);
    *raw = s->block.data();
    return s->block.data();
  };
  // Emptying the vector is the evidence that the hook ran: the block held 150000 bytes before, and
  // the test checks for an empty one afterwards.
  c.port.heap_free = [](void* ctx, void* raw) { static_cast<State*>(ctx)->block.clear(); };
  c.port.ui_language = [](void*) { return 3; };
  c.port.platform = [](void*) { return "OrvelZ7K4/1.0 (05.04)"; };
  // The machine is running while this hook is called, so the heap figures are nonzero here and
  // resources can be opened through the native interface.
  c.port.handle_events = [](void* ctx, int64_t) {
    auto* s = static_cast<State*>(ctx);
    s->events++;
    s->seen_size = java_heap_size();
    s->seen_free = java_heap_free();
    int h = native_resource_open("/Probe.class");
    // The first two bytes of a class file are 0xCA and 0xFE, so two reads prove both the content
    // and that the position advances. A missing name gives -1 instead of a handle.
    s->resource_bytes[0] = native_resource_read(h);
    s->resource_bytes[1] = native_resource_read(h);
    native_resource_close(h);
    s->resource_bytes[2] = native_resource_open("missing");
    return 5;
  };
  RunResult r = run(c, {"Probe"});
  EXPECT_NE(r.out.find("microedition.locale=fr\n"), std::string::npos);
  EXPECT_NE(r.out.find("microedition.platform=OrvelZ7K4/1.0 (05.04)\n"), std::string::npos);
  EXPECT_NE(r.out.find("heap 150000 true\n"), std::string::npos);
  EXPECT_GT(st.events, 0);
  // The figure follows the 150000 bytes the hook handed back, not the 200000 the configuration
  // asked for.
  EXPECT_EQ(st.seen_size, 150000u);
  EXPECT_GT(st.seen_free, 0u);
  EXPECT_LT(st.seen_free, 150000u);
  EXPECT_EQ(java_heap_size(), 0u);  // no machine, no heap
  EXPECT_TRUE(st.block.empty());
  EXPECT_EQ(st.resource_bytes[0], 0xCA);
  EXPECT_EQ(st.resource_bytes[1], 0xFE);
  EXPECT_EQ(st.resource_bytes[2], -1);
}

TEST(VmRun, HeapFiguresReadableFromAnotherThread) {
  std::atomic<bool> stop{false};
  std::atomic<uint32_t> max_size{0};
  std::thread reader([&] {
    while (!stop) {
      uint32_t s = java_heap_size(), f = java_heap_free();
      // A size of 0 means no machine is running, before the start or after the end, and there is
      // nothing to compare. The free figure is read second; should the machine end in between, a
      // free figure of 0 still passes.
      if (s) {
        EXPECT_LE(f, s);
        max_size = std::max(max_size.load(), s);
      }
    }
  });
  VmConfig c = with_path(kData);
  c.heap_size = 64 * 1024;
  RunResult r = run(c, {"FuzzDriver"});
  // The flag must be set before the join, or the reader would loop for ever. Both atomics are
  // captured by reference and have to outlive the thread.
  stop = true;
  reader.join();
  EXPECT_EQ(r.out, "ran");
}

TEST(VmRun, ClassPathJarWithDeflatedAndStoredClasses) {
  std::vector<testutil::Entry> es;
  for (const char* n : {"FuzzDriver.class", "FuzzTarget.class"}) {
    std::vector<uint8_t> d = testutil::read_file(kData + "/" + n);
    // Index 4 is 'D' in FuzzDriver and 'T' in FuzzTarget, so the two entries get opposite flags:
    // one is deflated and the other stored, and a run needs both.
    es.push_back({n, std::string(d.begin(), d.end()), n[4] == 'D'});
  }
  fs::path jar = fs::temp_directory_path() / ("z7k4_vm_cp_" + std::to_string(::getpid()) + ".jar");
  testutil::write_file(jar.string(), testutil::make_zip(es));
  VmConfig c;
  // The first entry does not exist; the search has to pass over it and reach the JAR.
  c.class_path = {"/nonexistent/folder", jar.string()};
  RunResult r = run(c, {"FuzzDriver"});
  fs::remove(jar);
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out, "ran");
}

TEST(VmRun, DeadlockEndsTheRun) {
  std::string alert;
  VmConfig c = with_path(kData);
  c.port.ctx = &alert;
  c.port.alert = [](void* ctx, const char* text) { *static_cast<std::string*>(ctx) += text; };
  EXPECT_EQ(run(c, {"Deadlock"}).code, kExitDeadlock);
  // The hook appends, so an exact match also shows that nothing else was alerted.
  EXPECT_EQ(alert, "Deadlock: no thread can run");
}

// A lock taken in a loop goes to the thread blocked on it as soon as it is let go.
TEST(VmRun, AFreedMonitorGoesToTheThreadBlockedOnIt) {
  const RunResult r = run(with_path(kData), {"Barging"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "entered\n");
}

// Forty diamonds of interfaces: 2^40 paths from the top class to the bottom interface. A type
// test that fails, and a call whose receiver check goes the long way, cost the graph's size.
TEST(VmRun, InterfaceDiamondsCostTheirSizeNotTheirPaths) {
  // No clock is read here: following each of the 2^40 paths would simply never finish in practice.
  RunResult r = run(with_path(kData), {"Diamonds"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out, "true false\nright 39\n");
}

TEST(VmRun, StartFailures) {
  EXPECT_EQ(run(with_path(kData), {"NoSuchMain"}).code, kExitStartFailed);
  VmConfig c = with_path(kData);
  const uint8_t junk[] = {'P', 'K', 1, 2};
  // A non-null image replaces the built-in library, so these four bytes leave the machine without
  // system classes although Probe itself is present.
  c.system_image = junk;
  c.system_image_size = sizeof junk;
  EXPECT_EQ(run(c, {"Probe"}).code, kExitStartFailed);
}

// A main whose frame cannot fit the thread stack: the start fails with a message.
TEST(VmRun, MainFrameLargerThanTheStackEndsTheStartCleanly) {
  std::vector<uint8_t> d = testutil::read_file(kData + "/FuzzDriver.class");
  testutil::ClassMap map = testutil::walk(d);
  ASSERT_TRUE(map.ok);
  // 0 can stand for "not found" because a class file starts with its magic number, so no method's
  // max_stack lies at offset 0.
  std::size_t at = 0;
  for (auto& m : map.methods)
    if (m.name == "main") at = m.max_stack;
  ASSERT_NE(at, 0u);
  struct Case {
    uint16_t max_stack, max_locals;
    uint32_t stack_slots;
    const char* wanted;
  };
  // A frame needs max_stack + max_locals slots. 0x8000 + 0x8001 = 65537 is one more than 65536,
  // and would be 1 if the sum were cut to 16 bits; 300 + 2 = 302 exceeds 256. The last case needs
  // 3000 + 1000 = 4000 of 4096 slots and must still run with the 96 left.
  const Case cases[] = {
      {0xffff, 0xffff, 16384, "frame larger than a thread stack"},
      {0x8000, 0x8001, 65536, "frame larger than a thread stack"},
      {300, 2, 256, "frame larger than a thread stack"},
      {3000, 1000, 4096, "ran"},
  };
  fs::path dir = fs::temp_directory_path() / ("z7k4_vm_bigframe_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::copy_file(kData + "/FuzzTarget.class", dir / "FuzzTarget.class", fs::copy_options::overwrite_existing);
  for (const Case& c : cases) {
    std::vector<uint8_t> e = d;
    // Class files are big-endian, and max_locals directly follows max_stack in the Code attribute,
    // so four bytes set both. The file keeps its length and the other offsets stay valid.
    e[at] = static_cast<uint8_t>(c.max_stack >> 8);
    e[at + 1] = static_cast<uint8_t>(c.max_stack);
    e[at + 2] = static_cast<uint8_t>(c.max_locals >> 8);
    e[at + 3] = static_cast<uint8_t>(c.max_locals);
    testutil::write_file((dir / "FuzzDriver.class").string(), e);
    std::string alert;
    VmConfig cfg = with_path(dir.string());
    cfg.stack_slots = c.stack_slots;
    cfg.port.ctx = &alert;
    cfg.port.alert = [](void* ctx, const char* text) { *static_cast<std::string*>(ctx) += text; };
    RunResult r = run(cfg, {"FuzzDriver"});
    if (std::string(c.wanted) == "ran") {
      EXPECT_EQ(r.code, kExitOk) << alert;
      EXPECT_EQ(r.out, "ran");
    } else {
      EXPECT_EQ(r.code, kExitStartFailed) << c.max_stack;
      EXPECT_NE(alert.find(c.wanted), std::string::npos) << c.max_stack << ": " << alert;
    }
  }
  fs::remove_all(dir);
}

// Call depth is bounded by the thread stack's memory: the default holds 5,000 small frames,
// a smaller stack holds fewer, and running out is a catchable error naming the overflow.
TEST(VmRun, StackDepthFollowsTheStackSize) {
  struct Case {
    uint32_t stack_slots;  // 0: the default
    const char* depth;
    bool fits;
  };
  // The default 65536 slots allow at most 65536 / 4 = 16384 frames, so 12000 calls fit if each
  // takes no more than 5 slots. A stack of 4096 slots allows at most 1024 frames: 5000 calls
  // cannot fit, while 500 have about 8 slots each.
  const Case cases[] = {
      {0, "5000", true},
      {0, "12000", true},
      {4096, "5000", false},
      {4096, "500", true},
  };
  for (const Case& c : cases) {
    VmConfig cfg = with_path(kData);
    if (c.stack_slots) cfg.stack_slots = c.stack_slots;
    std::string alert;
    cfg.port.ctx = &alert;
    cfg.port.alert = [](void* ctx, const char* text) { *static_cast<std::string*>(ctx) += text; };
    RunResult r = run(cfg, {"DeepCalls", c.depth});
    if (c.fits) {
      EXPECT_EQ(r.code, kExitOk) << c.depth << ": " << alert;
      // After reaching the wanted depth the program also overflows on purpose, catches the error
      // and makes 100 more calls, which shows that the thread stays usable after an overflow.
      EXPECT_EQ(r.out, std::string("depth ") + c.depth +
                           "\ncaught java.lang.StackOverflowError\nagain 100\n");
    } else {
      // Here the overflow comes in the first descent, where the program does not catch it, so it
      // ends the main thread and reaches the alert hook.
      EXPECT_EQ(r.code, kExitUncaught) << c.depth;
      EXPECT_NE(alert.find("StackOverflowError"), std::string::npos) << alert;
    }
  }
}

TEST(VmRun, TraceSwitchesWriteTheirLines) {
  // The switches are global and their lines go to standard output. They are cleared here and again
  // after the run, or they would add lines to the exact output other tests expect.
  vm_trace = VmTraceSwitches{};
  for (const char* o : {"-traceclassloading", "-tracegc", "-traceexceptions", "-tracethreading"})
    EXPECT_TRUE(vm_trace_set(o, true)) << o;
  EXPECT_FALSE(vm_trace_set("-tracenothing", true));
  EXPECT_FALSE(vm_trace.methods);
  VmConfig c = with_path(kData);
  c.heap_size = 64 * 1024;  // small enough to collect
  RunResult r = run(c, {"HeapProbe"});  // a suite class here: its natives stay unbound
  vm_trace = VmTraceSwitches{};
  for (const char* line : {"Loading class java/lang/Object\n", "Loading class HeapProbe\n", "Thread 1 ended\n",
                           "Exception java.lang.Error: java.lang.UnsatisfiedLinkError: HeapProbe.check()V thrown"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  RunResult quiet = run(with_path(kData), {"FuzzDriver"});
  EXPECT_EQ(quiet.out, "ran");
  EXPECT_TRUE(vm_trace_set("-traceall", true));
  EXPECT_TRUE(vm_trace.networking && vm_trace.allocation);
  vm_trace_set("-traceall", false);
  EXPECT_FALSE(vm_trace.gc);
}

// Damage of a known kind gets a Java error that says what is wrong.
TEST(VmLoad, BrokenClassFilesAreRefusedWithTheReason) {
  const std::vector<uint8_t> good = testutil::read_file(kData + "/FuzzTarget.class");
  const testutil::ClassMap map = testutil::walk(good);
  ASSERT_TRUE(map.ok);
  const testutil::ClassMap::Method* runm = nullptr;
  for (auto& m : map.methods)
    if (m.name == "run") runm = &m;
  ASSERT_NE(runm, nullptr);
  std::size_t methodref = 0, goto_at = 0;
  // Tag 10 is a method reference. Slot 0 of the pool is unused, and an index without an entry of
  // its own has offset 0 and is skipped; the first match is kept.
  for (std::size_t i = 1; i < map.cp_offset.size(); i++)
    if (map.cp_offset[i] && good[map.cp_offset[i]] == 10 && !methodref) methodref = map.cp_offset[i];
  for (std::size_t i = 0; i < runm->code_len; i++)
    if (good[runm->code + i] == 0xa7) goto_at = runm->code + i;  // a goto (loop back edge)

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* wanted;
  };
  // Overwrites bytes in a copy of the good file without changing its length, so offsets from the
  // walk hold for each patch and a case carries just its own damage.
  auto patch = [&](std::size_t at, std::initializer_list<uint8_t> v) {
    std::vector<uint8_t> d = good;
    std::size_t k = at;
    for (uint8_t b : v) d[k++] = b;
    return d;
  };
  // The major version sits at offset 6, after four magic and two minor bytes. Turning tag 10 into
  // 9 keeps the entry's size, so the pool still parses but a method descriptor now stands where a
  // field's belongs. The goto gets the offset 0x7ff0, 32752 bytes forward. If no goto was found
  // the good file is used, prints no such error, and the case fails.
  std::vector<Case> cases = {
      {"good", good, "ran"},
      {"bad magic", patch(0, {0xCA, 0xFE, 0xBA, 0xBF}), "bad magic"},
      {"version 44", patch(6, {0, 44}), "unsupported class version"},
      {"version 53", patch(6, {0, 53}), "unsupported class version"},
      {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2), "ClassFormatError"},
      {"extra byte", [&] { auto d = good; d.push_back(0); return d; }(), "extra bytes"},
      {"method ref as field ref", patch(methodref, {9}), "bad field descriptor"},
      {"branch out of code", goto_at ? patch(goto_at + 1, {0x7f, 0xf0}) : good, "branch out of code"},
      {"no operand stack", patch(runm->max_stack, {0, 0}), "operand stack out of bounds"},
      {"too few locals", patch(runm->max_stack + 2, {0, 1}), "bad local"},
      {"unknown opcode", patch(runm->code, {0xe0}), "bad opcode"},
  };
  Sandbox box("load");
  for (const Case& c : cases) {
    std::string out = box.load(c.bytes);
    EXPECT_NE(out.find(c.wanted), std::string::npos) << c.name << ": " << out;
  }
}

// A class with as many members as the format allows loads in time linear in their count
// (duplicates are found and methods placed without comparing each with every other).
TEST(VmLoad, ClassWithTensOfThousandsOfMembersLoads) {
  // Each member needs a name in the constant pool, whose count is a 16-bit number: 6 fixed entries
  // and 32000 names make 32006, well below 65535. Fields and methods share the same names, which
  // is legal because the two are looked up separately.
  constexpr int kEach = 32000;
  std::vector<uint8_t> o = {0xCA, 0xFE, 0xBA, 0xBE, 0, 3, 0, 45};
  auto u2 = [&](uint32_t v) {
    o.push_back(static_cast<uint8_t>(v >> 8));
    o.push_back(static_cast<uint8_t>(v));
  };
  // The pool is built apart from the file because its count comes first in the output and is known
  // only once the last entry is in.
  std::vector<uint8_t> pool;
  int count = 0;
  // Returns the new entry's index. Pool indices start at 1, hence the increment before the value
  // is taken.
  auto utf = [&](const std::string& t) {
    pool.push_back(1);
    pool.push_back(static_cast<uint8_t>(t.size() >> 8));
    pool.push_back(static_cast<uint8_t>(t.size()));
    pool.insert(pool.end(), t.begin(), t.end());
    return ++count;
  };
  auto cls = [&](int name) {
    pool.insert(pool.end(), {7, static_cast<uint8_t>(name >> 8), static_cast<uint8_t>(name)});
    return ++count;
  };
  // The initialisers run from left to right and an inner call before its outer one, so the indices
  // are self 2, super 4, v 5 and i 6, and the member names start at 7.
  int self = cls(utf("FuzzTarget")), super = cls(utf("java/lang/Object")), v = utf("()V"), i = utf("I");
  int first = count + 1;
  for (int k = 0; k < kEach; k++) utf("m" + std::to_string(k));
  // The format stores one more than the number of entries, here 32007.
  u2(static_cast<uint32_t>(count + 1));
  o.insert(o.end(), pool.begin(), pool.end());
  u2(0x21);
  u2(static_cast<uint32_t>(self));
  u2(static_cast<uint32_t>(super));
  u2(0);
  u2(kEach);  // static int fields m0..
  for (int k = 0; k < kEach; k++) {
    u2(0x0008);
    u2(static_cast<uint32_t>(first + k));
    u2(static_cast<uint32_t>(i));
    u2(0);
  }
  u2(kEach);  // static native methods m0()V..
  for (int k = 0; k < kEach; k++) {
    // Public, static and native together make 0x0109. A native method has no Code attribute, so
    // its attribute count can be 0.
    u2(0x0108 | 1);
    u2(static_cast<uint32_t>(first + k));
    u2(static_cast<uint32_t>(v));
    u2(0);
  }
  u2(0);
  Sandbox box("members");
  std::string out = box.load(o);
  // It has no constructor: the driver's newInstance fails once the class is in.
  EXPECT_EQ(out.find("ClassFormatError"), std::string::npos) << out;
  EXPECT_EQ(out.find("VerifyError"), std::string::npos) << out;
  EXPECT_NE(out.find("refused"), std::string::npos) << out;
}

TEST(VmLoad, FloatingPointAndProtectedPackagesAreRefused) {
  Sandbox box("float");
  for (const char* cls : {"UsesFloat", "FloatField"}) {
    std::vector<uint8_t> d = testutil::read_file(kData + "/" + cls + ".class");
    // Renamed into FuzzTarget so the driver loads it: only the class name constant changes.
    testutil::ClassMap m = testutil::walk(d);
    ASSERT_TRUE(m.ok);
    std::string out;
    for (std::size_t i = 1; i < m.utf8.size(); i++) {
      if (m.utf8[i] != cls) continue;
      std::vector<uint8_t> e(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(m.cp_offset[i]));
      const std::string name = "FuzzTarget";
      e.push_back(1);
      e.push_back(0);
      e.push_back(static_cast<uint8_t>(name.size()));
      e.insert(e.end(), name.begin(), name.end());
      // Skips the old entry: one tag byte, two length bytes and the old name. UsesFloat is one
      // byte shorter than FuzzTarget, so what follows moves by one; that does no harm, because the
      // rest of the file refers to the constant by index and not by offset.
      e.insert(e.end(), d.begin() + static_cast<std::ptrdiff_t>(m.cp_offset[i] + 3 + m.utf8[i].size()), d.end());
      out = box.load(e);
    }
    EXPECT_NE(out.find("floating point is not supported"), std::string::npos) << cls << ": " << out;
  }
  // A suite class may not be defined in java/.
  fs::create_directories(box.dir / "java" / "lang");
  fs::copy_file(kData + "/Probe.class", box.dir / "java" / "lang" / "Probe.class");
  EXPECT_EQ(run(with_path(box.dir.string()), {"java.lang.Probe"}).code, kExitStartFailed);
}

// The asynchronous-native pattern: park the thread in a global root, suspend it, and let
// the port's event hook push the result and resume it (or resume it with an exception).
struct Async {
  // Doubles as the flag that a thread is parked: the event hook does nothing while it is null.
  VmThread* waiter = nullptr;
  // Registered as a global root by its address, so the collector keeps the thread object while the
  // native waits. It must stay at this address until the root is removed.
  Ref cell = 0;
  int completed = 0;
} g_async;

// Returns without pushing the int its descriptor promises; the event hook supplies the value or an
// exception later. The root is added before the thread is suspended, so the object is held for the
// whole wait.
void wait_value() {
  g_async.waiter = native_current_thread();
  g_async.cell = native_thread_object(g_async.waiter);
  native_global_root_add(&g_async.cell);
  native_suspend_current();
}

const NativeEntry kAsyncNatives[] = {{"AsyncProbe", "waitValue", "()I", wait_value}};

TEST(VmNatives, SuspendedThreadIsResumedWithAValueOrAnException) {
  native_register(kAsyncNatives, 1);
  VmConfig c;
  c.system_path = {kData};  // natives bind to system classes only
  c.port.handle_events = [](void*, int64_t) {
    // 5 tells the machine there is nothing to wait for.
    if (!g_async.waiter) return 5;
    EXPECT_EQ(native_thread_of(g_async.cell), g_async.waiter);
    // The count before the increment picks the outcome: 0 on the first wait gives the value 42,
    // and 1 on the second gives the exception.
    if (g_async.completed++ == 0) {
      // The result goes onto the waiter's stack before the resume, so it is there when the
      // invoke's caller continues.
      native_push_int_to(g_async.waiter, 42);
      native_resume(g_async.waiter);
    } else {
      native_resume_with_exception(g_async.waiter, "java/io/IOException", "gone");
    }
    native_global_root_remove(&g_async.cell);
    // Without this the next call of the hook would resume the same thread a second time. The
    // following wait_value sets it again and adds the root anew.
    g_async.waiter = nullptr;
    return 0;
  };
  RunResult r = run(c, {"AsyncProbe"});
  EXPECT_EQ(r.code, kExitOk);
  EXPECT_EQ(r.out, "first 42\nworker ran true\nsecond gone\n");
  EXPECT_EQ(g_async.completed, 2);
}

TEST(VmNatives, NativesOfSuiteClassesStayUnbound) {
  native_register(kAsyncNatives, 1);
  std::string alert;
  VmConfig c = with_path(kData);
  c.max_slices = 2000;  // the worker spins for ever once the main thread is gone
  c.port.ctx = &alert;
  c.port.alert = [](void* ctx, const char* text) { *static_cast<std::string*>(ctx) += text; };
  RunResult r = run(c, {"AsyncProbe"});
  // The main thread does end with an uncaught error, but the worker keeps the machine running, so
  // the pass limit decides the exit code and not kExitUncaught.
  EXPECT_EQ(r.code, kExitLimit);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(alert.find("UnsatisfiedLinkError: AsyncProbe.waitValue()I"), std::string::npos) << alert;
}

}  // namespace
}  // namespace jvm
