// The debugger agent against a proxy of the test's own on a loopback port: the handshake,
// the start event, breakpoints, frames and values, resume to the end, and hostile packets.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "java/vm/debugger.h"
#include "java/vm/kdwp_wire.h"
#include "java/vm/vm.h"

namespace jvm {
namespace {

using namespace kdwp;

const std::string kDebugData = Z7K4_VM_DEBUG_TESTDATA;
// Hang guard only: every wait ends as soon as its bytes are there.
constexpr int kGuardMs = 20000;

// The debug proxy: listens on an ephemeral loopback port and speaks packets.
class Proxy {
 public:
  Proxy() {
    lfd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lfd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lfd_, 1);
    socklen_t n = sizeof a;
    ::getsockname(lfd_, reinterpret_cast<sockaddr*>(&a), &n);
    port_ = ntohs(a.sin_port);
  }
  ~Proxy() {
    hang_up();
    ::close(lfd_);
  }
  // Closes the connection: the agent sees the debugger gone.
  void hang_up() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  uint16_t port() const { return port_; }

  bool accept_and_handshake() {
    pollfd p{lfd_, POLLIN, 0};
    if (::poll(&p, 1, kGuardMs) != 1) return false;
    fd_ = ::accept(lfd_, nullptr, nullptr);
    if (fd_ < 0) return false;
    send_raw(std::vector<uint8_t>(kHandshake, kHandshake + kHandshakeSize));
    // The first packet may come in the same read as the handshake: it stays for next().
    while (rx_.size() < kHandshakeSize)
      if (receive(fd_, kGuardMs, &rx_) <= 0) return false;
    bool ok = std::memcmp(rx_.data(), kHandshake, kHandshakeSize) == 0;
    rx_.erase(rx_.begin(), rx_.begin() + kHandshakeSize);
    return ok;
  }

  void send_raw(const std::vector<uint8_t>& b) { ASSERT_TRUE(fd_ >= 0 && send_all(fd_, b)); }

  // The next packet, or none when the agent closed the connection.
  std::optional<Packet> next() {
    for (;;) {
      Packet p;
      int rc = take_packet(&rx_, &p);
      if (rc == 1) return p;
      if (rc < 0 || fd_ < 0 || receive(fd_, kGuardMs, &rx_) <= 0) return std::nullopt;
    }
  }

  // Sends a command and waits for its reply (events that come first are kept).
  Packet command(uint8_t set, uint8_t cmd, const Writer& body = Writer()) {
    uint32_t id = next_id_++;
    send_raw(encode_command(id, set, cmd, body));
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
         std::chrono::steady_clock::now() < until;) {
      std::optional<Packet> p = next();
      if (!p) return Packet{0, 0, 0, 0, 0xffff, {}};  // gone
      if ((p->flags & kFlagReply) && p->id == id) return *p;
      events_.push_back(*p);
    }
    ADD_FAILURE() << "no reply to " << int(set) << "/" << int(cmd) << " within " << kGuardMs << " ms";
    return Packet{0, 0, 0, 0, 0xffff, {}};
  }

  // The next event packet from the agent.
  std::optional<Packet> event() {
    if (!events_.empty()) {
      Packet p = events_.front();
      events_.erase(events_.begin());
      return p;
    }
    return next();
  }

  // True when the agent closed the connection.
  bool closed() {
    if (fd_ < 0) return true;
    for (auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGuardMs);
         std::chrono::steady_clock::now() < until;) {
      int rc = receive(fd_, kGuardMs, &rx_);
      if (rc < 0) return true;
      if (rc == 0) return false;
      rx_.clear();
    }
    return false;
  }

 private:
  int lfd_ = -1, fd_ = -1;
  uint16_t port_ = 0;
  uint32_t next_id_ = 1;
  std::vector<uint8_t> rx_;
  std::vector<Packet> events_;
};

// The program runs on its own thread; the agent connects first. Its standard output is
// captured from the start. However a case ends, the teardown cannot wait for ever: the
// proxy hangs up first (a program held for the debugger runs on), then the join is bounded.
class DebuggedRun {
 public:
  DebuggedRun(Proxy& px, int mode = kDebuggerModeSuspend) : px_(px) {
    testing::internal::CaptureStdout();
    capturing_ = true;
    uint16_t port = px.port();
    th_ = std::thread([this, port, mode] {
      attached_ = vm_debugger_start(mode, port, kGuardMs);
      VmConfig cfg;
      cfg.class_path = {kDebugData};
      const char* argv[] = {"DebugTarget"};
      code_ = vm_start(cfg, 1, argv);
      std::lock_guard<std::mutex> lock(mu_);
      done_ = true;
      cv_.notify_all();
    });
  }
  ~DebuggedRun() {
    px_.hang_up();
    vm_debugger_reset();
    join();
    // Failures reported while capturing went into the capture: they are shown here.
    std::string rest = output();
    if (testing::Test::HasFailure()) std::fprintf(stderr, "%s", rest.c_str());
  }
  // The run's exit code, or -1 (a failure) when it does not end within the guard.
  int join() {
    if (!th_.joinable()) return code_;
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(3 * kGuardMs), [this] { return done_; })) {
      // Nothing can end the machine's thread from here, and the next case needs the machine.
      std::fprintf(stderr, "the debugged program did not end within %d ms\n", 3 * kGuardMs);
      std::abort();
    }
    lock.unlock();
    th_.join();
    return code_;
  }
  // What the program printed; ends the capture.
  std::string output() {
    if (!capturing_) return {};
    capturing_ = false;
    return testing::internal::GetCapturedStdout();
  }
  bool attached() const { return attached_; }

 private:
  Proxy& px_;
  std::thread th_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool capturing_ = false;
  std::atomic<bool> attached_{false};
  int code_ = -1;
};

struct Event {
  uint8_t policy, kind;
  uint32_t request;
  uint64_t thread;
  Packet raw;
};

// Reads one composite event holding one event.
Event parse_event(const Packet& p) {
  Reader r(p.data.data(), p.data.size());
  Event e{};
  e.raw = p;
  EXPECT_EQ(p.set, CS_EVENT);
  EXPECT_EQ(p.cmd, 100);
  e.policy = r.u1();
  EXPECT_EQ(r.u4(), 1u);
  e.kind = r.u1();
  e.request = r.u4();
  if (e.kind != 99) e.thread = r.id();
  EXPECT_FALSE(r.bad());
  return e;
}

Writer ids(std::initializer_list<uint64_t> v) {
  Writer w;
  for (uint64_t x : v) w.id(x);
  return w;
}

struct Located {
  uint64_t cls, method, pc;
};

// Finds a method by name and the first pc of a source line in it.
Located locate(Proxy& px, uint64_t cls, const std::string& name, uint32_t line) {
  Packet ms = px.command(CS_REFERENCE_TYPE, 5, ids({cls}));
  EXPECT_EQ(ms.error, 0);
  Reader r(ms.data.data(), ms.data.size());
  uint64_t mid = 0;
  for (uint32_t n = r.u4(), i = 0; i < n; i++) {
    uint64_t id = r.id();
    std::string nm = r.str();
    r.str();
    r.u4();
    if (nm == name) mid = id;
  }
  EXPECT_NE(mid, 0u) << name;
  Packet lt = px.command(CS_METHOD, 1, ids({cls, mid}));
  EXPECT_EQ(lt.error, 0);
  Reader l(lt.data.data(), lt.data.size());
  l.u8();
  l.u8();
  uint64_t pc = UINT64_MAX;
  for (uint32_t n = l.u4(), i = 0; i < n; i++) {
    uint64_t at = l.u8();
    if (l.u4() == line && pc == UINT64_MAX) pc = at;
  }
  EXPECT_NE(pc, UINT64_MAX) << name << " line " << line;
  return {cls, mid, pc};
}

uint32_t set_breakpoint(Proxy& px, const Located& at) {
  Writer w;
  w.u1(2);  // BREAKPOINT
  w.u1(2);  // suspend all
  w.u4(1);
  w.u1(7);  // LocationOnly
  w.u1(1);
  w.id(at.cls);
  w.id(at.method);
  w.u8(at.pc);
  Packet rp = px.command(CS_EVENT_REQUEST, 1, w);
  EXPECT_EQ(rp.error, 0);
  Reader r(rp.data.data(), rp.data.size());
  return r.u4();
}

// The class of a signature, which the debuggee has loaded.
uint64_t class_id(Proxy& px, const char* signature) {
  Writer sig;
  sig.str(signature);
  Packet found = px.command(CS_VIRTUAL_MACHINE, 2, sig);
  EXPECT_EQ(found.error, 0);
  Reader fr(found.data.data(), found.data.size());
  EXPECT_EQ(fr.u4(), 1u);
  fr.u1();
  return fr.id();
}

// Resumes until the program ends (event 99), counting the hits of the breakpoint `request`;
// with `pc` every hit must stand there. -1 when an event is missing.
int breakpoint_hits_to_end(Proxy& px, uint32_t request, std::optional<uint64_t> pc = std::nullopt) {
  int hits = 0;
  for (;;) {
    EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
    std::optional<Packet> p = px.event();
    if (!p) {
      ADD_FAILURE() << "no event after " << hits << " hits";
      return -1;
    }
    Event e = parse_event(*p);
    if (e.kind != 2) {
      EXPECT_EQ(e.kind, 99);
      return hits;
    }
    EXPECT_EQ(e.request, request);
    if (pc) {
      Reader r(e.raw.data.data() + 1 + 4 + 1 + 4 + 8, e.raw.data.size() - 18);
      r.u1();
      r.id();
      r.id();
      EXPECT_EQ(r.u8(), *pc);
    }
    hits++;
  }
}

void expect_breakpoint(Proxy& px, uint32_t request, uint64_t thread, const Located& at) {
  std::optional<Packet> p = px.event();
  ASSERT_TRUE(p);
  Event e = parse_event(*p);
  // Another event (the program's end) is too short to read a location from.
  ASSERT_EQ(e.kind, 2);
  EXPECT_EQ(e.request, request);
  EXPECT_EQ(e.policy, 2);
  EXPECT_EQ(e.thread, thread);
  ASSERT_GE(e.raw.data.size(), 18u);
  Reader r(e.raw.data.data() + 1 + 4 + 1 + 4 + 8, e.raw.data.size() - 18);
  EXPECT_EQ(r.u1(), 1);
  EXPECT_EQ(r.id(), at.cls);
  EXPECT_EQ(r.id(), at.method);
  EXPECT_EQ(r.u8(), at.pc);
}

// Connected, and stopped at DebugTarget.compute's line 8, after the classes the run's first
// part loads and runs (Machine's decoded forms among them).
::testing::AssertionResult stopped_in_compute(Proxy& px, uint64_t* thread = nullptr) {
  if (!px.accept_and_handshake()) return ::testing::AssertionFailure() << "no handshake";
  std::optional<Packet> start = px.event();
  if (!start) return ::testing::AssertionFailure() << "no start event";
  const uint64_t main_thread = parse_event(*start).thread;
  Located in_compute = locate(px, class_id(px, "LDebugTarget;"), "compute", 8);
  uint32_t r_compute = set_breakpoint(px, in_compute);
  EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
  expect_breakpoint(px, r_compute, main_thread, in_compute);
  if (thread) *thread = main_thread;
  return ::testing::AssertionSuccess();
}

TEST(Debugger, BreakpointFramesLocalsAndTheEnd) {
  Proxy px;
  DebuggedRun run(px);
  ASSERT_TRUE(px.accept_and_handshake());

  std::optional<Packet> start = px.event();
  ASSERT_TRUE(start);
  Event vs = parse_event(*start);
  EXPECT_EQ(vs.kind, 90);
  EXPECT_EQ(vs.policy, 2);  // mode 1 holds the program for the debugger
  uint64_t main_thread = vs.thread;

  Packet sizes = px.command(CS_VIRTUAL_MACHINE, 7);
  ASSERT_EQ(sizes.error, 0);
  Reader sr(sizes.data.data(), sizes.data.size());
  for (int i = 0; i < 5; i++) EXPECT_EQ(sr.u4(), 8u);
  Packet version = px.command(CS_VIRTUAL_MACHINE, 1);
  ASSERT_EQ(version.error, 0);
  Reader vr(version.data.data(), version.data.size());
  vr.str();
  EXPECT_EQ(vr.u4(), 1u);

  Writer sig;
  sig.str("LDebugTarget;");
  Packet found = px.command(CS_VIRTUAL_MACHINE, 2, sig);
  ASSERT_EQ(found.error, 0);
  Reader fr(found.data.data(), found.data.size());
  ASSERT_EQ(fr.u4(), 1u);
  EXPECT_EQ(fr.u1(), 1);  // a class
  uint64_t cls = fr.id();

  // The call of Lazy.value() initialises Lazy first and so runs twice: one hit all the same.
  Located lazy_call = locate(px, cls, "main", 19);
  Located first_line = locate(px, cls, "compute", 8);
  EXPECT_EQ(first_line.pc, 0u);
  uint32_t r1 = set_breakpoint(px, lazy_call);
  uint32_t r2 = set_breakpoint(px, first_line);
  EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
  expect_breakpoint(px, r1, main_thread, lazy_call);
  EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
  expect_breakpoint(px, r2, main_thread, first_line);

  Writer fq;
  fq.id(main_thread);
  fq.u4(0);
  fq.u4(static_cast<uint32_t>(-1));
  Packet frames = px.command(CS_THREAD_REFERENCE, 6, fq);
  ASSERT_EQ(frames.error, 0);
  Reader fra(frames.data.data(), frames.data.size());
  ASSERT_EQ(fra.u4(), 2u);  // compute, main
  uint64_t top = fra.id();
  EXPECT_EQ(fra.u1(), 1);
  EXPECT_EQ(fra.id(), cls);
  EXPECT_EQ(fra.id(), first_line.method);
  EXPECT_EQ(fra.u8(), 0u);
  fra.id();
  fra.u1();
  fra.id();
  EXPECT_EQ(fra.id(), lazy_call.method);
  Packet count = px.command(CS_THREAD_REFERENCE, 7, ids({main_thread}));
  ASSERT_EQ(count.error, 0);
  EXPECT_EQ(Reader(count.data.data(), count.data.size()).u4(), 2u);

  Writer gv = ids({main_thread, top});
  gv.u4(1);
  gv.u4(0);  // slot 0: the argument base
  gv.u1('I');
  Packet vals = px.command(CS_STACK_FRAME, 1, gv);
  ASSERT_EQ(vals.error, 0);
  Reader vl(vals.data.data(), vals.data.size());
  EXPECT_EQ(vl.u4(), 1u);
  EXPECT_EQ(vl.u1(), 'I');
  EXPECT_EQ(vl.u4(), 21u);

  // The other thread has run: the static shows its increment.
  Packet fields = px.command(CS_REFERENCE_TYPE, 4, ids({cls}));
  Reader fl(fields.data.data(), fields.data.size());
  uint64_t counter = 0;
  for (uint32_t n = fl.u4(), i = 0; i < n; i++) {
    uint64_t id = fl.id();
    if (fl.str() == "counter") counter = id;
    fl.str();
    fl.u4();
  }
  Writer sq = ids({cls});
  sq.u4(1);
  sq.id(counter);
  Packet statics = px.command(CS_REFERENCE_TYPE, 6, sq);
  ASSERT_EQ(statics.error, 0);
  Reader st(statics.data.data(), statics.data.size());
  EXPECT_EQ(st.u4(), 1u);
  EXPECT_EQ(st.u1(), 'I');
  EXPECT_EQ(st.u4(), 41u);

  EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
  std::optional<Packet> death = px.event();
  ASSERT_TRUE(death);
  EXPECT_EQ(parse_event(*death).kind, 99);
  EXPECT_TRUE(px.closed());
  EXPECT_EQ(run.join(), 0);
  EXPECT_EQ(run.output(), "result 88\n");
  EXPECT_FALSE(vm_debugger_attached());
}

// The loop in sum runs in runs of several instructions each. sum has run once (its decoded
// form is made) when the breakpoints go on instructions inside its runs: they are hit on every
// pass, and a cleared one lets its run go whole again.
TEST(Debugger, BreakpointsInsideRunsOfInstructions) {
  Proxy px;
  DebuggedRun run(px);
  ASSERT_TRUE(px.accept_and_handshake());
  std::optional<Packet> start = px.event();
  ASSERT_TRUE(start);
  uint64_t main_thread = parse_event(*start).thread;
  Writer sig;
  sig.str("LDebugTarget;");
  Packet found = px.command(CS_VIRTUAL_MACHINE, 2, sig);
  ASSERT_EQ(found.error, 0);
  Reader fr(found.data.data(), found.data.size());
  ASSERT_EQ(fr.u4(), 1u);
  fr.u1();
  uint64_t cls = fr.id();
  Located sum = locate(px, cls, "sum", 6);
  ASSERT_EQ(sum.pc, 0u);
  Located after_first_sum = locate(px, cls, "compute", 8);
  uint32_t r_compute = set_breakpoint(px, after_first_sum);
  EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
  expect_breakpoint(px, r_compute, main_thread, after_first_sum);
  // 7: iload_1 iload_2 iadd istore_1, 11: iinc, 14: iload_2 iload_0 if_icmplt 7.
  Located in_add = sum, in_compare = sum;
  in_add.pc = 8;
  in_compare.pc = 15;
  uint32_t r_add = set_breakpoint(px, in_add);
  uint32_t r_compare = set_breakpoint(px, in_compare);
  for (int pass = 0; pass < 2; pass++) {
    EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
    expect_breakpoint(px, r_compare, main_thread, in_compare);
    EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
    expect_breakpoint(px, r_add, main_thread, in_add);
  }
  Writer clear;
  clear.u1(2);
  clear.u4(r_add);
  EXPECT_EQ(px.command(CS_EVENT_REQUEST, 2, clear).error, 0);
  for (int pass = 0; pass < 2; pass++) {
    EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
    expect_breakpoint(px, r_compare, main_thread, in_compare);
  }
  EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
  std::optional<Packet> death = px.event();
  ASSERT_TRUE(death);
  EXPECT_EQ(parse_event(*death).kind, 99);
  EXPECT_EQ(run.join(), 0);
  EXPECT_EQ(run.output(), "result 88\n");
}

// Machine.steps has run once (its cases' jumps back to the switch run the switch themselves)
// when a breakpoint goes inside the switch's run (on the load of pc, after that of prog): it is
// hit from each of them.
TEST(Debugger, BreakpointOnASwitchReachedFromItsCases) {
  Proxy px;
  DebuggedRun run(px);
  ASSERT_TRUE(stopped_in_compute(px));
  Located on_switch = locate(px, class_id(px, "LMachine;"), "steps", 39);
  on_switch.pc++;
  uint32_t r_switch = set_breakpoint(px, on_switch);
  // The second run's program {1, 0, 2}: the switch runs three times, then the program ends.
  EXPECT_EQ(breakpoint_hits_to_end(px, r_switch, on_switch.pc), 3);
  EXPECT_EQ(run.join(), 0);
  EXPECT_EQ(run.output(), "result 88\n");
}

// Machine.mix's loop runs whole once its decoded form is made (by mix(0)): a breakpoint on the
// last statement of its body, far from the loop's start, is hit on every pass of mix(3).
TEST(Debugger, BreakpointInALoopThatRunsWhole) {
  Proxy px;
  DebuggedRun run(px);
  ASSERT_TRUE(stopped_in_compute(px));
  Located last = locate(px, class_id(px, "LMachine;"), "mix", 57);
  Located first = locate(px, class_id(px, "LMachine;"), "mix", 51);
  EXPECT_GT(last.pc, first.pc + 48);
  uint32_t r_last = set_breakpoint(px, last);
  EXPECT_EQ(breakpoint_hits_to_end(px, r_last), 3);
  EXPECT_EQ(run.join(), 0);
  EXPECT_EQ(run.output(), "result 88\n");
}

// Machine.calls(3) made its calls of twice and times quickened before the breakpoints go on
// twice's first instruction and on one inside times: calls(4) hits them in turn, four times each.
TEST(Debugger, BreakpointsInMethodsReachedByQuickenedCalls) {
  Proxy px;
  DebuggedRun run(px);
  uint64_t main_thread = 0;
  ASSERT_TRUE(stopped_in_compute(px, &main_thread));
  uint64_t machine = class_id(px, "LMachine;");
  Located twice = locate(px, machine, "twice", 64);
  Located times = locate(px, machine, "times", 65);
  ASSERT_EQ(twice.pc, 0u);
  times.pc = 4;  // aload_0 getfield scale, then iload_1 here
  uint32_t r_twice = set_breakpoint(px, twice);
  uint32_t r_times = set_breakpoint(px, times);
  for (int pass = 0; pass < 4; pass++) {
    EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
    expect_breakpoint(px, r_twice, main_thread, twice);
    EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
    expect_breakpoint(px, r_times, main_thread, times);
  }
  EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
  std::optional<Packet> death = px.event();
  ASSERT_TRUE(death);
  EXPECT_EQ(parse_event(*death).kind, 99);
  EXPECT_EQ(run.join(), 0);
  EXPECT_EQ(run.output(), "result 88\n");
}

std::vector<uint8_t> raw_header(uint32_t len, uint32_t id, uint8_t set, uint8_t cmd) {
  Writer w;
  w.u4(len);
  w.u4(id);
  w.u1(0);
  w.u1(set);
  w.u1(cmd);
  return w.data();
}

TEST(Debugger, BadCommandsAreAnsweredWithErrors) {
  Proxy px;
  DebuggedRun run(px);
  ASSERT_TRUE(px.accept_and_handshake());
  ASSERT_TRUE(px.event());  // VM_START
  Writer truncated;
  truncated.u4(7);  // half an ID
  Writer bad_frame = ids({0, 0});
  Writer many_mods;
  many_mods.u1(2);
  many_mods.u1(2);
  many_mods.u4(0x7fffffff);
  Writer step;
  step.u1(1);
  step.u1(0);
  step.u4(0);
  struct Case {
    const char* what;
    uint8_t set, cmd;
    Writer body;
    uint16_t error;
  } cases[] = {
      {"unknown command set", 99, 1, Writer(), ERR_NOT_IMPLEMENTED},
      {"unknown command", CS_VIRTUAL_MACHINE, 200, Writer(), ERR_NOT_IMPLEMENTED},
      {"unknown class", CS_REFERENCE_TYPE, 1, ids({0xdeadbeefull}), ERR_INVALID_CLASS},
      {"class 0", CS_REFERENCE_TYPE, 5, ids({0}), ERR_INVALID_CLASS},
      {"truncated ID", CS_REFERENCE_TYPE, 1, truncated, ERR_ILLEGAL_ARGUMENT},
      {"unknown object", CS_OBJECT_REFERENCE, 1, ids({0x12345677}), ERR_INVALID_OBJECT},
      {"object inside a chunk", CS_STRING_REFERENCE, 1, ids({8}), ERR_INVALID_OBJECT},
      {"unknown method", CS_METHOD, 1, ids({1, 0x77}), ERR_INVALID_METHODID},
      {"unknown thread", CS_THREAD_REFERENCE, 6, bad_frame, ERR_INVALID_OBJECT},
      {"unknown group", CS_THREAD_GROUP_REFERENCE, 1, ids({4}), ERR_INVALID_THREAD_GROUP},
      {"truncated thread ID", CS_STACK_FRAME, 1, truncated, ERR_ILLEGAL_ARGUMENT},
      {"modifier count past the data", CS_EVENT_REQUEST, 1, many_mods, ERR_ILLEGAL_ARGUMENT},
      {"step without its thread", CS_EVENT_REQUEST, 1, step, ERR_ILLEGAL_ARGUMENT},
  };
  for (Case& c : cases) {
    Packet p = px.command(c.set, c.cmd, c.body);
    EXPECT_EQ(p.error, c.error) << c.what;
  }
  // A reply from the proxy is no command: nothing answers it, the next command still is.
  px.send_raw(encode_reply(77, 0, Writer()));
  EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 7).error, 0);
  // A frame ID of a thread the debugger does not hold.
  Packet threads = px.command(CS_VIRTUAL_MACHINE, 4);
  Reader tr(threads.data.data(), threads.data.size());
  ASSERT_GE(tr.u4(), 1u);
  uint64_t main_thread = tr.id();
  Writer stale = ids({main_thread, 0x500000000ull});
  stale.u4(0);
  EXPECT_EQ(px.command(CS_STACK_FRAME, 1, stale).error, ERR_INVALID_FRAMEID);
  Writer slot = ids({main_thread, 0});
  slot.u4(1);
  slot.u4(60000);
  slot.u1('I');
  EXPECT_EQ(px.command(CS_STACK_FRAME, 1, slot).error, ERR_INVALID_SLOT);

  EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
  std::optional<Packet> death = px.event();
  ASSERT_TRUE(death);
  EXPECT_EQ(parse_event(*death).kind, 99);
  EXPECT_EQ(run.join(), 0);
  EXPECT_EQ(run.output(), "result 88\n");
}

// Every command of every set with junk for its data (seeded, so the same each run): each is
// answered, none harms the machine, and the program still runs to its end afterwards.
TEST(Debugger, EveryCommandWithJunkIsAnswered) {
  Proxy px;
  DebuggedRun run(px);
  ASSERT_TRUE(px.accept_and_handshake());
  std::optional<Packet> start = px.event();
  ASSERT_TRUE(start);
  uint64_t main_thread = parse_event(*start).thread;
  Writer sig;
  sig.str("LDebugTarget;");
  Packet found = px.command(CS_VIRTUAL_MACHINE, 2, sig);
  Reader fr(found.data.data(), found.data.size());
  fr.u4();
  fr.u1();
  uint64_t cls = fr.id();
  Located compute = locate(px, cls, "compute", 8);
  // Real IDs open the commands' deeper paths: junk follows them.
  const uint64_t real[] = {main_thread, cls, compute.method, 0, 1, 0x100000001ull, (cls << 32) | 1};
  uint32_t seed = 12345;
  auto rnd = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  int answered = 0;
  for (uint8_t set = 1; set <= 17; set++) {
    for (uint8_t cmd = 1; cmd <= 21; cmd++) {
      // Those that end the session or suspend and resume the program are left out.
      if (set == CS_VIRTUAL_MACHINE && (cmd == 6 || cmd == 8 || cmd == 9 || cmd == 10)) continue;
      if (set == CS_THREAD_REFERENCE && (cmd == 2 || cmd == 3)) continue;
      for (int k = 0; k < 4; k++) {
        Writer w;
        for (int i = 0; i < k; i++) w.id(real[rnd() % (sizeof real / sizeof real[0])]);
        uint32_t n = rnd() % 40;
        for (uint32_t i = 0; i < n; i++) w.u1(static_cast<uint8_t>(k == 0 ? 0 : rnd() % 4 == 0 ? 0xff : rnd()));
        Packet p = px.command(set, cmd, w);
        ASSERT_NE(p.error, 0xffff) << "no answer to " << int(set) << "/" << int(cmd);
        answered++;
      }
    }
  }
  EXPECT_GT(answered, 1000);
  // Whatever the junk asked for (events that hold the program), resumes take it to its end.
  bool died = false;
  for (int i = 0; i < 200 && !died; i++) {
    EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 9).error, 0);
    std::optional<Packet> e = px.event();
    ASSERT_TRUE(e);
    died = parse_event(*e).kind == 99;
  }
  EXPECT_TRUE(died);
  EXPECT_EQ(run.join(), 0);
  EXPECT_EQ(run.output(), "result 88\n");
}

// A broken stream, a reset from another thread or a debugger that leaves: the debugger is
// gone and the program, held at its start, runs to its end.
TEST(Debugger, LostDebuggerLetsTheProgramRunOn) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;  // sent after VM_START; empty: the test resets the agent
    bool dispose = false;
  } cases[] = {
      {"length below the header", raw_header(5, 1, 1, 1)},
      {"length above the limit", raw_header(2 * 1024 * 1024, 1, 1, 1)},
      {"reset from another thread", {}},
      {"dispose", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Proxy px;
    DebuggedRun run(px);
    ASSERT_TRUE(px.accept_and_handshake());
    ASSERT_TRUE(px.event());
    if (c.dispose) {
      EXPECT_EQ(px.command(CS_VIRTUAL_MACHINE, 6).error, 0);
    } else if (c.bytes.empty()) {
      vm_debugger_reset();
    } else {
      px.send_raw(c.bytes);
    }
    EXPECT_TRUE(px.closed());
    EXPECT_EQ(run.join(), 0);
    EXPECT_EQ(run.output(), "result 88\n");
    EXPECT_FALSE(vm_debugger_attached());
  }
}

// A case that ends while the program is held for the debugger (as a failed assertion ends
// it) tears down without waiting for commands that never come.
TEST(Debugger, ACaseEndingEarlyLetsTheHeldProgramGo) {
  Proxy px;
  {
    DebuggedRun run(px);
    ASSERT_TRUE(px.accept_and_handshake());
    std::optional<Packet> start = px.event();
    ASSERT_TRUE(start);
    EXPECT_EQ(parse_event(*start).policy, 2);  // everything suspended
  }
  EXPECT_FALSE(vm_debugger_attached());
}

TEST(Debugger, StartWithNobodyListeningFailsAfterTheWait) {
  uint16_t port;
  {
    Proxy gone;  // a port that was free a moment ago, closed again
    port = gone.port();
  }
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(vm_debugger_start(kDebuggerModeSuspend, port, 300));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(300));
  EXPECT_FALSE(vm_debugger_attached());
  EXPECT_EQ(vm_debugger_port(), port);
  vm_debugger_reset();
  EXPECT_EQ(vm_debugger_port(), kDebuggerDefaultPort);
}

}  // namespace
}  // namespace jvm
