// Single steps without a cost to the interpreter: a step patches the instructions where it
// may end (its method, the caller's, and for a step into calls the entry of every method)
// and each patched instruction asks whether the stepping thread got there.
#include "java/vm/debugger_agent.h"

namespace jvm::dbg {

namespace {

constexpr int32_t kStepMin = 0;
constexpr int32_t kStepInto = 0, kStepOut = 2;

int32_t line_of(const Method* m, uint32_t pc) {
  int32_t line = -1;
  for (const LineEntry& e : m->lines) {
    if (e.pc > pc) break;
    line = e.line;
  }
  return line;
}

void trap(Request& q, Method* m, uint32_t pc) {
  patch(m, pc);
  q.traps.emplace_back(m, pc);
}

void trap_method(Request& q, Method* m) {
  if (!m->has_code) return;
  for (uint32_t pc = 0; pc < m->starts.size(); pc++)
    if (m->starts[pc]) trap(q, m, pc);
}

bool passes(const Request& q, const Class* c);

}  // namespace

void patch(Method* m, uint32_t pc) {
  Agent& a = agent();
  auto key = std::make_pair(m, pc);
  auto it = a.breakpoints.find(key);
  if (it != a.breakpoints.end()) {
    it->second.refs++;
    return;
  }
  a.breakpoints[key] = Breakpoint{m->code[pc], 1};
  m->code[pc] = kOpBreakpoint;
  code_changed(m, pc);
}

void unpatch(Vm& vm, Method* m, uint32_t pc) {
  Agent& a = agent();
  auto it = a.breakpoints.find({m, pc});
  if (it == a.breakpoints.end() || --it->second.refs > 0) return;
  m->code[pc] = it->second.own;
  code_changed(m, pc);
  a.breakpoints.erase(it);
  for (auto& t : vm.threads)
    if (t->bp_rerun_pc == static_cast<int32_t>(pc)) t->bp_rerun_pc = -1;
}

void arm_step(Vm& vm, Request& q) {
  VmThread* t = thread_by_id(vm, q.step_thread);
  if (!t || t->frames.empty()) return;
  const Frame& top = t->frames.back();
  q.from_depth = t->frames.size();
  q.from_method = top.m;
  q.from_pc = top.pc;
  q.from_line = line_of(top.m, top.pc);
  if (q.step_depth != kStepOut) trap_method(q, top.m);
  if (t->frames.size() >= 2) trap_method(q, t->frames[t->frames.size() - 2].m);
  if (q.step_depth == kStepInto)
    for (auto& c : vm.classes)
      if (!c->broken && !c->is_array && c->state != CS_LOADED)
        for (Method& m : c->methods)
          if (m.has_code) trap(q, &m, 0);
}

void disarm_step(Vm& vm, Request& q) {
  for (auto& [m, pc] : q.traps) unpatch(vm, m, pc);
  q.traps.clear();
}

void step_class_prepared(Class* c) {
  for (Request& q : agent().requests)
    if (q.is_step && !q.expired && q.step_depth == kStepInto)
      for (Method& m : c->methods)
        if (m.has_code) trap(q, &m, 0);
}

bool step_ends(Vm& vm, Request& q, VmThread* t, uint32_t pc) {
  if (!q.is_step || q.expired || q.step_thread != thread_id(t)) return false;
  std::size_t depth = t->frames.size();
  const Method* m = t->frames.back().m;
  bool end;
  if (depth < q.from_depth) {
    end = true;
  } else if (depth == q.from_depth) {
    if (m != q.from_method) end = true;
    else if (q.step_depth == kStepOut) end = false;
    else if (q.step_size == kStepMin || q.from_line < 0) end = pc != q.from_pc;
    else end = line_of(m, pc) != q.from_line;
  } else {
    end = q.step_depth == kStepInto;
  }
  if (!end) return false;
  if (!passes(q, m->owner)) {
    // Code the debugger does not want to see: out of it, on to where it returns.
    if (depth <= q.from_depth) {
      disarm_step(vm, q);
      q.step_depth = kStepOut;
      arm_step(vm, q);
    }
    return false;
  }
  if (q.count > 0 && --q.count > 0) {
    disarm_step(vm, q);
    arm_step(vm, q);
    return false;
  }
  if (q.had_count) q.expired = true;
  return true;
}

namespace {

bool pattern(const std::string& p, const std::string& name) {
  if (p.empty()) return false;
  if (p.front() == '*') return name.size() >= p.size() - 1 && name.compare(name.size() - (p.size() - 1), p.size() - 1, p, 1) == 0;
  if (p.back() == '*') return name.compare(0, p.size() - 1, p, 0, p.size() - 1) == 0;
  return p == name;
}

bool passes(const Request& q, const Class* c) {
  std::string name = c->name;
  for (char& ch : name)
    if (ch == '/') ch = '.';
  for (const std::string& p : q.match)
    if (!pattern(p, name)) return false;
  for (const std::string& p : q.exclude)
    if (pattern(p, name)) return false;
  return true;
}

}  // namespace

}  // namespace jvm::dbg
