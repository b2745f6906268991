// The CLDC 1.0 virtual machine: start, exit and the port hooks.
//
// One machine runs at a time in a process; it runs on the caller's thread (the Java task's
// fiber on the handset, the main thread in vmrun) until its last thread ends or the port
// asks it to stop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace jvm {

// What the machine asks of the handset. Every hook may be left null for a plain host
// default (malloc, a monotonic clock, a sleeping wait, standard error).
struct VmPort {
  void* ctx = nullptr;
  // Start and finish hooks of each run.
  void (*natives_init)(void* ctx) = nullptr;
  void (*natives_finalize)(void* ctx) = nullptr;
  // The heap block: size in bytes in and out (the size reached), the raw block to free
  // out; returns the start (aligned to 4, zero-filled) or null.
  void* (*heap_alloc)(void* ctx, uint32_t* size, void** raw) = nullptr;
  void (*heap_free)(void* ctx, void* raw) = nullptr;
  // Called when the interpreter looks for events; wakeup_ms is when a sleeping thread is
  // due (0: none). Returns 5 when there is nothing to wait for, else 0.
  int (*handle_events)(void* ctx, int64_t wakeup_ms) = nullptr;
  int64_t (*clock_ms)(void* ctx) = nullptr;
  // The alert output (uncaught exceptions and the like).
  void (*alert)(void* ctx, const char* text) = nullptr;
  // "microedition.platform" and the user-interface language number of the locale.
  const char* (*platform)(void* ctx) = nullptr;
  int (*ui_language)(void* ctx) = nullptr;
  // A property another task supplies (the SMS service centre): pushes the value or suspends
  // the calling thread; false for a key it does not own.
  bool (*property_native)(void* ctx, const char* key) = nullptr;
};

// Bytes of one stack slot (a 32-bit value and its kind), the slots a frame's record counts
// for, and the default stack: 512 KB, several thousand small frames deep.
constexpr uint32_t kSlotBytes = 8;
constexpr uint32_t kFrameSlots = 4;
constexpr uint32_t kDefaultStackSlots = 65536;

struct VmConfig {
  VmPort port;
  // Java heap in bytes.
  uint32_t heap_size = 1024 * 1024;
  // The suite's class path: folders and JARs, searched after the system classes.
  std::vector<std::string> class_path;
  // The suite's JAR in memory (searched first of the suite's class path; copied at start).
  const uint8_t* suite_image = nullptr;
  std::size_t suite_image_size = 0;
  // The system class library as a JAR in memory; null takes the built-in image.
  const uint8_t* system_image = nullptr;
  std::size_t system_image_size = 0;
  // Further folders or JARs of system classes, searched after the image (test fixtures).
  std::vector<std::string> system_path;
  // Green-thread stack of each Java thread in slots (kSlotBytes each): it bounds the call
  // depth, as a native stack does. Every frame takes its locals and operand stack from it,
  // and a thread holds at most one frame per kFrameSlots slots (a frame's record is memory
  // too). Running out is a StackOverflowError in Java.
  uint32_t stack_slots = kDefaultStackSlots;
  // A frame count below what the stack allows (0: the stack alone decides).
  uint32_t max_frames = 0;
  // A run ends with kExitLimit after this many scheduler passes (0: no limit): the guard of
  // tests that run code which may loop for ever.
  uint64_t max_slices = 0;
};

// Exit codes of a run besides those the program chooses.
constexpr int kExitOk = 0;
constexpr int kExitUncaught = 1;     // the main thread ended with an exception
constexpr int kExitStartFailed = 2;  // no heap, no main class or a broken system image
constexpr int kExitLimit = 3;        // max_slices reached
constexpr int kExitDeadlock = 4;     // threads are left that nothing can wake

// The machine's trace switches, one per trace option of the shell's command line
// ("-traceallocation" .. "-tracenetworking"; "-traceall" sets them all). Set them before a
// run; the lines go to standard output. Switches without lines of the machine's own
// (events, networking) are read by the port.
struct VmTraceSwitches {
  bool allocation = false, gc = false, gcverbose = false, classloading = false,
       classloadingverbose = false, verifier = false, stackmaps = false, bytecodes = false,
       methods = false, methodsverbose = false, stackchunks = false, frames = false,
       exceptions = false, events = false, monitors = false, threading = false,
       networking = false;
};
extern VmTraceSwitches vm_trace;
// Sets the switch of a command-line option ("-tracegc"; "-traceall" sets every one); false
// for a name that is no trace option.
bool vm_trace_set(const char* option, bool on);

// Runs argv[0] (a class name, dots or slashes) with String[] args from argv[1..]; returns
// the exit code. Runs on the caller's thread.
int vm_start(const VmConfig& config, int argc, const char* const* argv);

// Ends the running machine with this code at the next safe point (the port's exit).
void vm_exit(int code);

// The built-in class library image (a JAR), empty when the build had none.
const uint8_t* vm_builtin_image(std::size_t* size);

}  // namespace jvm

// Heap figures of the running machine, readable from any thread (0 when none runs).
uint32_t java_heap_size();
uint32_t java_heap_free();
