// The debugger agent's inner state, shared by its connection and event code
// (debugger.cpp) and its command handlers (debugger_commands.cpp). Machine's thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "java/vm/debugger.h"
#include "java/vm/kdwp_wire.h"
#include "java/vm/vm_internal.h"

namespace jvm::dbg {

enum EventKind : uint8_t {
  EK_SINGLE_STEP = 1, EK_BREAKPOINT = 2, EK_EXCEPTION = 4, EK_THREAD_START = 6,
  EK_THREAD_DEATH = 7, EK_CLASS_PREPARE = 8, EK_CLASS_UNLOAD = 9, EK_VM_START = 90,
  EK_VM_DEATH = 99,
};
enum SuspendPolicy : uint8_t { SP_NONE = 0, SP_EVENT_THREAD = 1, SP_ALL = 2 };

// The one thread group: an ID no heap reference can have.
constexpr uint64_t kThreadGroupId = 0x100000001ull;

struct Request {
  uint32_t id = 0;
  uint8_t kind = 0, policy = SP_NONE;
  int32_t count = 0;
  bool had_count = false, expired = false;
  std::vector<uint64_t> threads, class_only;
  std::vector<std::string> match, exclude, source_match;
  bool has_location = false;
  Method* loc_method = nullptr;
  uint32_t loc_pc = 0;
  // SINGLE_STEP: the thread, size (0 instruction, 1 line) and depth (0 into, 1 over, 2 out),
  // where the step began, and the places patched to catch its end.
  bool is_step = false;
  uint64_t step_thread = 0;
  int32_t step_size = 1, step_depth = 1;
  std::size_t from_depth = 0;
  Method* from_method = nullptr;
  uint32_t from_pc = 0;
  int32_t from_line = -1;
  std::vector<std::pair<Method*, uint32_t>> traps;
};

struct Breakpoint {
  uint8_t own;  // the instruction's opcode under kOpBreakpoint
  int refs;     // requests at this place
};

struct Agent {
  std::mutex mu;  // fd, port, reset_asked and vm: start and reset come from other threads
  int fd = -1;
  uint16_t port = kDebuggerDefaultPort;
  bool reset_asked = false;
  Vm* vm = nullptr;  // the run under way
  int mode = 0;
  // The machine's thread only.
  bool started = false;  // VM_START sent
  bool lost = false;     // a send failed
  bool close_after_reply = false;
  std::vector<uint8_t> rx;
  uint32_t next_request = 1, next_packet = 1;
  uint32_t served = 0;  // commands answered
  std::vector<Request> requests;
  std::map<std::pair<Method*, uint32_t>, Breakpoint> breakpoints;
};

Agent& agent();

// IDs: a class is its number + 1, a method or field its class's ID above 32 bits and its
// index + 1 below, an object its heap reference, a thread its Thread object, a frame the
// thread's resume count above 32 bits and its index from the bottom below.
Class* class_by_id(Vm& vm, uint64_t id);
Method* method_by_id(Vm& vm, uint64_t id);
Field* field_by_id(Vm& vm, uint64_t id);
uint64_t method_id(const Method* m);
uint64_t field_id(const Field* f);
bool object_ok(Vm& vm, uint64_t id);
VmThread* thread_by_id(Vm& vm, uint64_t id);
uint64_t thread_id(const VmThread* t);
uint8_t type_tag(const Class* c);
std::string signature(const Class* c);
int32_t class_status(const Class* c);
uint8_t object_tag(Vm& vm, Ref r, char fallback);
void write_location(kdwp::Writer& w, const Method* m, uint32_t pc);

// Puts kOpBreakpoint over the instruction at pc (counted: breakpoints and steps share it)
// and takes it away again.
void patch(Method* m, uint32_t pc);
void unpatch(Vm& vm, Method* m, uint32_t pc);
// Steps: catch places from the thread's present stop; let them go; whether the thread at
// pc of its top frame ends the step (re-armed when it is to go on).
void arm_step(Vm& vm, Request& q);
void disarm_step(Vm& vm, Request& q);
bool step_ends(Vm& vm, Request& q, VmThread* t, uint32_t pc);
// A class came: steps into calls catch its methods too.
void step_class_prepared(Class* c);

void suspend_thread(Vm& vm, VmThread* t);
void resume_thread(VmThread* t);
void detach(Vm* vm);
bool serve_buffered(Vm& vm);
std::vector<uint32_t> matching(uint8_t kind, VmThread* t, Class* c, const Method* m, uint32_t pc,
                               uint8_t* policy);

// Answers one command: the error code, the reply's data in body.
uint16_t handle_command(Vm& vm, const kdwp::Packet& p, kdwp::Writer* body);

}  // namespace jvm::dbg
