// The debugger agent: the connection's life, the IDs of the machine's things, the event
// requests and the events, and the command handlers (debugger_commands.cpp).
//
// Everything here runs on the machine's thread, except start, reset and the attached flag,
// which any thread may use: they share only the socket, under the agent's mutex.
#include "java/vm/debugger.h"

#include <algorithm>
#include <mutex>

#include "java/vm/debugger_agent.h"

namespace jvm {

std::atomic<bool> g_dbg_on{false};

namespace dbg {

using namespace kdwp;

Agent& agent() {
  static Agent a;
  return a;
}

// ---- IDs ----

Class* class_by_id(Vm& vm, uint64_t id) {
  if (id == 0 || id > vm.classes.size()) return nullptr;
  Class* c = vm.classes[id - 1].get();
  if (c->broken || (!c->is_array && c->state == CS_LOADED)) return nullptr;
  return c;
}

uint8_t type_tag(const Class* c) {
  if (c->is_array) return 3;
  return (c->flags & ACC_INTERFACE) ? 2 : 1;
}

std::string signature(const Class* c) { return c->is_array ? c->name : "L" + c->name + ";"; }

int32_t class_status(const Class* c) {
  constexpr int32_t kVerified = 1, kPrepared = 2, kInitialized = 4, kError = 8;
  if (c->is_array || c->state == CS_INITIALIZED) return kVerified | kPrepared | kInitialized;
  if (c->state == CS_ERROR) return kVerified | kPrepared | kError;
  return kVerified | kPrepared;
}

uint64_t method_id(const Method* m) {
  return (static_cast<uint64_t>(m->owner->id) + 1) << 32 |
         static_cast<uint64_t>(m - m->owner->methods.data() + 1);
}

Method* method_by_id(Vm& vm, uint64_t id) {
  Class* c = class_by_id(vm, id >> 32);
  uint64_t i = id & 0xffffffffu;
  if (!c || i == 0 || i > c->methods.size()) return nullptr;
  return &c->methods[i - 1];
}

uint64_t field_id(const Field* f) {
  return (static_cast<uint64_t>(f->owner->id) + 1) << 32 |
         static_cast<uint64_t>(f - f->owner->fields.data() + 1);
}

Field* field_by_id(Vm& vm, uint64_t id) {
  Class* c = class_by_id(vm, id >> 32);
  uint64_t i = id & 0xffffffffu;
  if (!c || i == 0 || i > c->fields.size()) return nullptr;
  return &c->fields[i - 1];
}

// Only the start of an allocated chunk is an object: a walk of the heap says so.
bool object_ok(Vm& vm, uint64_t id) {
  if (id == 0 || id > UINT32_MAX || (id & 3) || id >= static_cast<uint64_t>(vm.heap_words) * 4)
    return false;
  const uint32_t* h = reinterpret_cast<const uint32_t*>(vm.heap);
  uint32_t want = static_cast<uint32_t>(id / 4);
  for (uint32_t w = 1; w < vm.heap_words;) {
    uint32_t size = h[w] >> 2;
    if (w == want) {
      if ((h[w] & kFree) || size < 1) return false;
      uint32_t cid = h[w + 1];
      return cid < vm.classes.size() && !vm.classes[cid]->broken;
    }
    if (w > want) return false;
    w += size + 1;
  }
  return false;
}

VmThread* thread_by_id(Vm& vm, uint64_t id) {
  if (id == 0) return nullptr;
  for (auto& t : vm.threads)
    if (t->jthread == id && t->state != TS_DEAD) return t.get();
  return nullptr;
}

uint64_t thread_id(const VmThread* t) { return t ? t->jthread : 0; }

uint8_t object_tag(Vm& vm, Ref r, char fallback) {
  if (!r) return static_cast<uint8_t>(fallback == '[' ? '[' : 'L');
  Class* c = class_of(vm, r);
  if (c->is_array) return '[';
  if (c == vm.c_string) return 's';
  if (c == vm.c_class) return 'c';
  if (vm.c_thread && is_subclass(c, vm.c_thread)) return 't';
  return 'L';
}

// ---- the connection ----

void send_packet(const std::vector<uint8_t>& p) {
  Agent& a = agent();
  int fd;
  {
    std::lock_guard<std::mutex> lock(a.mu);
    fd = a.fd;
  }
  if (fd < 0) return;
  if (!send_all(fd, p)) a.lost = true;
}

void detach(Vm* vm) {
  Agent& a = agent();
  {
    std::lock_guard<std::mutex> lock(a.mu);
    close_socket(a.fd);
    a.fd = -1;
    a.reset_asked = false;
    g_dbg_on.store(false, std::memory_order_relaxed);
  }
  a.lost = false;
  a.rx.clear();
  a.requests.clear();
  // The code gets its own instructions back and every thread runs on.
  for (auto& [where, bp] : a.breakpoints) {
    where.first->code[where.second] = bp.own;
    code_changed(where.first, where.second);
  }
  a.breakpoints.clear();
  if (vm) {
    for (auto& t : vm->threads) {
      if (t->dbg_suspend > 0) t->dbg_resumes++;
      t->dbg_suspend = 0;
      t->bp_rerun_pc = -1;
    }
  }
}

// ---- requests and events ----

namespace {

std::string dotted(const std::string& slashed) {
  std::string s = slashed;
  for (char& c : s)
    if (c == '/') c = '.';
  return s;
}

// "java.lang.*", "*.Main" or a whole name.
bool pattern_match(const std::string& pattern, const std::string& name) {
  if (pattern.empty()) return false;
  if (pattern.front() == '*') {
    std::string tail = pattern.substr(1);
    return name.size() >= tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
  }
  if (pattern.back() == '*') {
    std::string head = pattern.substr(0, pattern.size() - 1);
    return name.compare(0, head.size(), head) == 0;
  }
  return pattern == name;
}

bool class_passes(const Request& r, Class* c) {
  if (!c) return r.class_only.empty() && r.match.empty() && r.source_match.empty();
  std::string name = dotted(c->name);
  for (uint64_t k : r.class_only) {
    Class* want = g_vm ? class_by_id(*g_vm, k) : nullptr;
    if (!want || !(c == want || is_subclass(c, want))) return false;
  }
  for (const std::string& p : r.match)
    if (!pattern_match(p, name)) return false;
  for (const std::string& p : r.exclude)
    if (pattern_match(p, name)) return false;
  for (const std::string& p : r.source_match)
    if (!pattern_match(p, c->source_file)) return false;
  return true;
}

}  // namespace

// The requests of kind that this event passes, counted down; their IDs and the strongest
// suspend policy.
std::vector<uint32_t> matching(uint8_t kind, VmThread* t, Class* c, const Method* m, uint32_t pc,
                               uint8_t* policy) {
  std::vector<uint32_t> ids;
  for (Request& r : agent().requests) {
    if (r.kind != kind || r.expired) continue;
    bool ok = true;
    for (uint64_t th : r.threads)
      if (th != thread_id(t)) ok = false;
    if (ok && r.has_location && (r.loc_method != m || r.loc_pc != pc)) ok = false;
    if (ok && (kind == EK_CLASS_PREPARE || kind == EK_BREAKPOINT) && !class_passes(r, c)) ok = false;
    if (!ok) continue;
    if (r.count > 0 && --r.count > 0) continue;
    if (r.count == 0 && r.had_count) r.expired = true;
    ids.push_back(r.id);
    *policy = std::max(*policy, r.policy);
  }
  return ids;
}

void suspend_thread(Vm& vm, VmThread* t) {
  if (!t || t->state == TS_DEAD) return;
  t->dbg_suspend++;
  if (t == vm.current) vm.dbg_yield = true;
}

void resume_thread(VmThread* t) {
  if (!t || t->dbg_suspend <= 0) return;
  if (--t->dbg_suspend == 0) t->dbg_resumes++;
}

void apply_policy(Vm& vm, uint8_t policy, VmThread* t) {
  if (policy == SP_ALL) {
    for (auto& th : vm.threads) suspend_thread(vm, th.get());
  } else if (policy == SP_EVENT_THREAD) {
    suspend_thread(vm, t);
  }
}

// One composite event packet for several requests (kind and ID each); each event's data
// after its request ID is the same.
void send_mixed(Vm& vm, const std::vector<std::pair<uint8_t, uint32_t>>& events, uint8_t policy,
                const Writer& data, VmThread* t) {
  if (events.empty()) return;
  Agent& a = agent();
  Writer w;
  w.u1(policy);
  w.u4(static_cast<uint32_t>(events.size()));
  for (auto [kind, id] : events) {
    w.u1(kind);
    w.u4(id);
    w.bytes(data.data().data(), data.size());
  }
  send_packet(encode_command(a.next_packet++, CS_EVENT, 100, w));
  if (a.lost) {
    detach(&vm);
    return;
  }
  apply_policy(vm, policy, t);
}

void send_events(Vm& vm, uint8_t kind, const std::vector<uint32_t>& ids, uint8_t policy,
                 const Writer& data, VmThread* t) {
  std::vector<std::pair<uint8_t, uint32_t>> events;
  for (uint32_t id : ids) events.emplace_back(kind, id);
  send_mixed(vm, events, policy, data, t);
}

}  // namespace dbg

using namespace dbg;
using namespace kdwp;

// ---- hooks of the machine ----

void dbg_vm_started(Vm& vm) {
  Agent& a = agent();
  {
    std::lock_guard<std::mutex> lock(a.mu);
    a.vm = &vm;
  }
  if (!debugger_attached()) return;
  a.started = true;
  VmThread* main = vm.threads.empty() ? nullptr : vm.threads.front().get();
  Writer w;
  w.id(thread_id(main));
  send_events(vm, EK_VM_START, {0}, a.mode == kDebuggerModeSuspend ? SP_ALL : SP_NONE, w, main);
}

void dbg_vm_ended(Vm& vm) {
  Agent& a = agent();
  if (debugger_attached() && a.started) {
    uint8_t policy = SP_NONE;
    std::vector<uint32_t> ids = matching(EK_VM_DEATH, nullptr, nullptr, nullptr, 0, &policy);
    ids.insert(ids.begin(), 0);  // the one every debugger gets
    Writer w;
    send_events(vm, EK_VM_DEATH, ids, SP_NONE, w, nullptr);
  }
  if (debugger_attached()) detach(&vm);
  a.started = false;
  std::lock_guard<std::mutex> lock(a.mu);
  a.vm = nullptr;
}

void dbg_class_prepared(Vm& vm, Class* c) {
  Agent& a = agent();
  if (!a.started || c->is_array) return;
  step_class_prepared(c);
  VmThread* t = vm.current;
  if (!t && !vm.threads.empty()) t = vm.threads.front().get();
  uint8_t policy = SP_NONE;
  std::vector<uint32_t> ids = matching(EK_CLASS_PREPARE, t, c, nullptr, 0, &policy);
  Writer w;
  w.id(thread_id(t));
  w.u1(type_tag(c));
  w.id(c->id + 1);
  w.str(signature(c));
  w.u4(static_cast<uint32_t>(class_status(c)));
  send_events(vm, EK_CLASS_PREPARE, ids, policy, w, t);
}

void dbg_thread_started(Vm& vm, VmThread* t) {
  if (!agent().started) return;
  uint8_t policy = SP_NONE;
  std::vector<uint32_t> ids = matching(EK_THREAD_START, t, nullptr, nullptr, 0, &policy);
  Writer w;
  w.id(thread_id(t));
  send_events(vm, EK_THREAD_START, ids, policy, w, t);
}

void dbg_thread_ended(Vm& vm, VmThread* t) {
  if (!agent().started) return;
  uint8_t policy = SP_NONE;
  std::vector<uint32_t> ids = matching(EK_THREAD_DEATH, t, nullptr, nullptr, 0, &policy);
  Writer w;
  w.id(thread_id(t));
  // A dead thread is no one to hold: only the others are suspended.
  send_events(vm, EK_THREAD_DEATH, ids, policy == SP_EVENT_THREAD ? uint8_t{SP_NONE} : policy, w, t);
}

void dbg_rerun_mark(VmThread* t, std::size_t frame, uint32_t pc) {
  t->bp_rerun_pc = static_cast<int32_t>(pc);
  t->bp_rerun_frame = static_cast<uint32_t>(frame);
}

uint8_t dbg_breakpoint(Vm& vm, VmThread* t, uint32_t pc) {
  Agent& a = agent();
  Method* m = t->frames.back().m;
  auto it = a.breakpoints.find({m, pc});
  if (it == a.breakpoints.end()) return kOpBreakpoint;
  uint8_t own = it->second.own;
  uint32_t fi = static_cast<uint32_t>(t->frames.size() - 1);
  if (t->bp_rerun_pc == static_cast<int32_t>(pc) && t->bp_rerun_frame == fi) {
    t->bp_rerun_pc = -1;
    return own;
  }
  t->bp_rerun_pc = -1;
  uint8_t policy = SP_NONE;
  std::vector<std::pair<uint8_t, uint32_t>> events;
  std::vector<Request*> stepped;
  for (Request& q : a.requests)
    if (step_ends(vm, q, t, pc)) {
      events.emplace_back(EK_SINGLE_STEP, q.id);
      policy = std::max(policy, q.policy);
      stepped.push_back(&q);
    }
  for (uint32_t id : matching(EK_BREAKPOINT, t, m->owner, m, pc, &policy))
    events.emplace_back(EK_BREAKPOINT, id);
  // A step that ended lets go of its places; one that goes on starts again from here.
  for (Request* q : stepped) {
    disarm_step(vm, *q);
    if (!q->expired) arm_step(vm, *q);
  }
  if (events.empty()) return own;
  Writer w;
  w.id(thread_id(t));
  write_location(w, m, pc);
  send_mixed(vm, events, policy, w, t);
  if (t->dbg_suspend > 0 && m->code[pc] == kOpBreakpoint) dbg_rerun_mark(t, fi, pc);
  return own;
}

void dbg_serve(Vm& vm, int64_t wait_ms) {
  Agent& a = agent();
  int fd;
  bool reset;
  {
    std::lock_guard<std::mutex> lock(a.mu);
    fd = a.fd;
    reset = a.reset_asked;
  }
  if (fd < 0 || reset) {
    detach(&vm);
    return;
  }
  // Commands already here first; only without them a wait for more (bounded, so that a
  // reset is seen soon).
  uint32_t served = a.served;
  if (!serve_buffered(vm) || a.served != served) return;
  int rc = receive(fd, static_cast<int>(std::clamp<int64_t>(wait_ms, 0, 1000)), &a.rx);
  if (rc < 0) {
    detach(&vm);
    return;
  }
  if (rc > 0) serve_buffered(vm);
}

bool dbg::serve_buffered(Vm& vm) {
  Agent& a = agent();
  for (;;) {
    Packet p;
    int rc = take_packet(&a.rx, &p);
    if (rc < 0) {
      detach(&vm);
      return false;
    }
    if (rc == 0) return true;
    if (p.flags & kFlagReply) continue;  // the agent asks nothing that needs an answer
    Writer body;
    a.served++;
    uint16_t err = handle_command(vm, p, &body);
    if (err != ERR_NONE) body = Writer();
    send_packet(encode_reply(p.id, err, body));
    if (a.lost || a.close_after_reply) {
      a.close_after_reply = false;
      detach(&vm);
      return false;
    }
    if (!debugger_attached()) return false;
  }
}

// ---- the public side ----

bool vm_debugger_start(int mode, uint16_t port, unsigned wait_ms, bool (*cancelled)()) {
  Agent& a = agent();
  {
    std::lock_guard<std::mutex> lock(a.mu);
    if (a.fd >= 0 || a.vm) return false;  // one debugger, attached before a run
    a.port = port;
  }
  int fd = connect_proxy(port, wait_ms, cancelled);
  if (fd < 0) return false;
  std::lock_guard<std::mutex> lock(a.mu);
  a.fd = fd;
  a.mode = mode;
  a.reset_asked = false;
  g_dbg_on.store(true, std::memory_order_relaxed);
  return true;
}

void vm_debugger_reset() {
  Agent& a = agent();
  std::lock_guard<std::mutex> lock(a.mu);
  a.port = kDebuggerDefaultPort;
  if (a.fd < 0) return;
  if (a.vm) {
    // The run's own thread lets go of the socket and of its threads.
    a.reset_asked = true;
    interrupt_socket(a.fd);
  } else {
    close_socket(a.fd);
    a.fd = -1;
    g_dbg_on.store(false, std::memory_order_relaxed);
  }
}

bool vm_debugger_attached() { return debugger_attached(); }

uint16_t vm_debugger_port() {
  Agent& a = agent();
  std::lock_guard<std::mutex> lock(a.mu);
  return a.port;
}

}  // namespace jvm
